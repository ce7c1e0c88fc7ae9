// The shadow candidates' rules one by one, with the lanes found: for each
// rule a band that just meets its limit and one that just misses it, taken
// from the rule list as written (sizes, rows and measures at their limits),
// at scale 1 and, where a size is written N/s, at scale 2 as well. A lane
// rule stays silent on the same band once the lanes are lost (topY <= 0).
// Measures that need a textured picture (texture and structure above the
// band, twists, the diagonal and lights tests) are set in the band's caches,
// and its fill by its pixel count; everything else is painted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tests/engine/vehicles/shadow_cascade_rig.h"

namespace {

// The rig's road with its lanes found: lines from full-resolution columns
// 60 and 660 of the bottom row to the horizon point (360, 134), which is
// their meeting point; the car's band lies in the lane. Both lane angles
// are 48 degrees, so neither line is the steeper.
struct CascadeLaneRig : CascadeRig {
  int s;
  explicit CascadeLaneRig(int scale) : CascadeRig(scale), s(scale) {
    setLanesOfInterest(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, kHeight - 1);
    setLanesOfInterestCur(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, kHeight - 1);
    det->topX = static_cast<float>(kHorizonX / s);
    det->topY = static_cast<float>(kHorizonY / s);
    car.leftLaneAngle = car.rightLaneAngle = 48.0f;
    car.shadowThreshold = 40;
    det->setCountRed1(25);
  }
  // A dark band on full-resolution columns [x0, x1) and rows [y0, y1),
  // under a plain car body unless `body` is false; labelled, with its lane
  // flag as the candidate choice sets it.
  Cmp* band(int x0, int x1, int y0 = kBandTop, int y1 = kBandBottom, bool body = true) {
    if (body) paint(x0, std::min(y0 - 40, kBodyTop), x1, y0, 120, 120, 120);
    paint(x0, y0, x1, y1, 20, 20, 20);
    // The mask's band starts two rows above the band's top, whatever the
    // lanes and the horizon: its first 26 rows are sampled every row and
    // column, so the band is labelled exactly as painted.
    const float laneTop = det->topY;
    const int horizon = det->horizonRow;
    det->topY = 0.0f;
    det->horizonRow = std::max(y0 / s - 12, 0);
    Cmp* c = label();
    det->topY = laneTop;
    det->horizonRow = horizon;
    if (c == nullptr) throw std::runtime_error("no band in the dark mask");
    const Pixel p = c->CenterBox();
    c->inLane = det->topY > 0.0f ? (isInLaneOfInterest(s * p.x, s * c->maxy) ? 1 : 0) : 1;
    return c;
  }
  Cmp* carBand() { return band(kCarLeft, kCarRight); }
  // The band's fill: its pixel count over its box.
  static void fill(Cmp* c, double f) {
    c->count = static_cast<int32_t>(std::ceil(f * c->Dx1() * c->Dy1()));
  }
  // Texture of the road above the band as its caches hold it.
  static void structureAbove(Cmp* c, float ver, float verAcc = 512.0f) {
    c->verUpOutCache = ver;
    c->verUpOutAccCache = verAcc;
  }
  // Gray at working (x, y) painted in the full-resolution picture.
  void grayAtWork(int x, int y, int v) { paint(s * x, s * y, s * x + s, s * y + s, v, v, v); }
  // A previous box that the band overlaps, on a track of `tc`; 5 columns
  // to the right, so that the band does not lie on the followed shadow.
  void overlapping(Cmp* c, int tc) {
    det->lastBox =
        MyRect{c->minx + 5, c->miny, static_cast<int>(c->Dx()), static_cast<int>(c->Dy())};
    det->trackCount = tc;
    m.ov1 = m.ov2 = m.ov3 = 3;
  }
  // Full-resolution column or row of the rig at working scale.
  int w(int full) const { return full / s; }
  // The best of the call when the band is judged, if any.
  Cmp* heldBest = nullptr;
  // One working column [y0, y1) of gray v.
  void column(int x, int y0, int y1, int v) { paint(s * x, s * y0, s * x + s, s * y1, v, v, v); }
  // A mirror pattern on working columns [x, x + width) and rows [y0, y1):
  // of the column pairs x + j and x + width - 1 - j, pairs 0 and 1 agree
  // (mid + a on both sides, then mid - a), pairs 2 and 3 disagree (mid + b
  // against mid - b, then the reverse), the others are mid. Its mirror
  // symmetry is (a^2 - b^2) / (a^2 + b^2).
  void mirror(int x, int width, int y0, int y1, int mid, int a, int b) {
    const int sides[4][2] = {{mid + a, mid + a}, {mid - a, mid - a}, {mid + b, mid - b},
                             {mid - b, mid + b}};
    for (int j = 0; j < width / 2; ++j) {
      column(x + j, y0, y1, j < 4 ? sides[j][0] : mid);
      column(x + width - 1 - j, y0, y1, j < 4 ? sides[j][1] : mid);
    }
  }
  // The band's own symmetry (its box, dark values about 30), painted after
  // labelling.
  static void bandSymmetry(CascadeLaneRig& r, Cmp* c, int a, int b) {
    r.mirror(c->minx, static_cast<int>(c->Dx()), c->miny, c->maxy + 1, 30, a, b);
  }
  // The symmetry of the region above the band, where the car's rear stands
  // (every row above the band's top but the last, about `mid`).
  static void symmetryAbove(CascadeLaneRig& r, Cmp* c, int a, int b, int mid = 120) {
    r.mirror(c->minx, static_cast<int>(c->Dx()), 0, c->miny - 1, mid, a, b);
  }
  // The band's box among the previous call's candidates.
  void persisted(Cmp* c) {
    det->candidateBoxes[0] =
        MyRect{c->minx, c->miny, static_cast<int>(c->Dx1()), static_cast<int>(c->Dy1())};
    det->candidateBoxCount = 1;
  }
  // Columns of the band in blocks of four alternately `lo` and `hi` (the
  // first block `phase` columns short), every row: horizontal texture.
  static void texture(CascadeLaneRig& r, Cmp* c, int phase, int lo, int hi) {
    for (int x = c->minx; x <= c->maxx; ++x)
      r.column(x, c->miny, c->maxy + 1, ((x - c->minx + phase) / 4) % 2 == 0 ? lo : hi);
  }
};

enum class Kind { Rejects, Supports, EndsTurn };

struct RulePair {
  const char* rule;
  Kind kind;
  bool laneRule;  // silent without lanes
  bool scale2;    // a size written N/s: also at scale 2
  // Paints and labels the band and sets the values, on the rule's firing
  // side when `fire`.
  Cmp* (*make)(CascadeLaneRig& r, bool fire);
};

constexpr Kind kRej = Kind::Rejects, kSup = Kind::Supports, kEnd = Kind::EndsTurn;

std::string idText(const char* id) { return id != nullptr ? id : "-"; }

// A wide car band in the lane: 180 full-resolution columns (72 reference
// pixels at scale 1), with enough red and corners for the wide-band rules.
Cmp* wideBand(CascadeLaneRig& r, int width = 180) {
  // Low enough that it does not lie in the picture's upper half.
  Cmp* c = r.band(360 - width / 2, 360 - width / 2 + width, 200, 214);
  r.m.corners = 25;
  return c;
}

const RulePair kRules[] = {
    // ---- lane position, size and surroundings ----
    {"sparse-wide-bright-above-left-end", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 420);
       CascadeLaneRig::fill(c, 0.37);
       // The body above the left end brighter than above the centre by 41.
       r.grayAtWork(c->minx, c->miny - 3, fire ? 161 : 160);
       return c;
     }},
    {"fresh-sparse-wide-bright-above-left", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 420);
       CascadeLaneRig::fill(c, 0.37);
       r.grayAtWork(c->minx + 10, c->miny - 3, fire ? 161 : 160);
       return c;
     }},
    {"sparse-left-end-outside-lane", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       // The lane's left line passes column 309 at the band's centre row.
       Cmp* c = r.band(280, 380);
       CascadeLaneRig::fill(c, fire ? 0.26 : 0.27);
       c->symetryCache = 0.0f;
       return c;
     }},
    {"sparse-wide-bottom-outside-lane", kRej, true, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(200, 280);
       CascadeLaneRig::fill(c, fire ? 0.39 : 0.4);
       return c;
     }},
    {"asymmetric-sparse-bottom-left-outside-lane", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       // Its bottom centre just inside the lane, 10 columns left of it not.
       Cmp* c = r.band(260, 352);
       CascadeLaneRig::fill(c, 0.39);
       c->symetryCache = fire ? 12.5f : 12.0f;
       return c;
     }},
    {"asymmetric-sparse-left-end-outside-lane", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(280, 400);
       CascadeLaneRig::fill(c, 0.28);
       c->symetryCache = fire ? 14.5f : 14.0f;
       return c;
     }},
    {"young-outside-lane-above-meeting-point", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->inLane = 0;
       r.det->topY = static_cast<float>(c->miny + (fire ? 1 : 0));
       return c;
     }},
    {"full-box-light-inside", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       // Its pixels are 20: with the threshold at 20 none counts as dark.
       Cmp* c = r.band(326, 395, 174, 174 + r.s * (10 / r.s + (fire ? 1 : 0)) + 1);
       r.det->threshold = 20;
       return c;
     }},
    {"wide-and-thin", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       return r.band(300, 300 + r.s * (fire ? 122 : 121), 240, 240 + r.s * (6 / r.s - 1) + 1);
     }},
    {"tall-above-meeting-point", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       // 22 rows (21 at scale 2) whose top lies 4 rows above the meeting row.
       Cmp* c = r.band(326, 395, 150, 172);
       r.det->topY = static_cast<float>(c->miny + 4);
       r.car.shadowThreshold = fire ? 19 : 20;
       return c;
     }},
    {"young-sparse-right-of-centre", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(380, 440);
       r.det->topY = 0.0f;
       CascadeLaneRig::fill(c, fire ? 0.39 : 0.4);
       return c;
     }},
    {"far-from-meeting-column", kRej, true, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(400, 500);
       r.det->topX = static_cast<float>(c->minx - 40 / r.s - (fire ? 1 : 0));
       return c;
     }},
    {"young-off-meeting-column", kRej, true, true,
     [](CascadeLaneRig& r, bool fire) {
       // 40 columns at scale 2 (20 working) 13 right of the meeting column
       // is past 25/2 = 12; 12 right is not.
       Cmp* c = r.band(400, 440);
       r.det->topX = static_cast<float>(c->minx - 25 / r.s - (fire ? 1 : 0));
       return c;
     }},
    {"high-right-band", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       r.det->horizonRow = 80;
       Cmp* c = r.band(330, 410, fire ? 114 : 115, 128);
       r.det->topY = 100.0f;
       return c;
     }},
    {"green-band-over-road", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       // A greenish band (dark enough for the mask) over a road a hair
       // bluer than green halfway down to the bottom row.
       r.paint(326, 174, 395, 188, 10, 31, 10);
       Cmp* c = r.label();
       const int row = (c->maxy + PassRig::kHeight / r.s - 1) / 2;
       const int x = r.s * c->CenterBox().x;
       r.paint(x, r.s * row, x + r.s, r.s * row + r.s, fire ? 112 : 111, 110, 110);
       return c;
     }},
    {"bright-left-dark-right", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       const int cy = c->CenterBox().y;
       r.grayAtWork(c->minx - 4 / r.s, cy, fire ? 161 : 160);
       r.grayAtWork(c->maxx + 8 / r.s, cy, 99);
       return c;
     }},
    {"dark-mark-between-bright-rows", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(350, 370, 174, 188, false);
       r.det->wideFilledInLane = 1;
       const int cx = c->CenterBox().x;
       r.grayAtWork(cx, c->maxy + 3, fire ? 151 : 150);
       r.grayAtWork(cx, c->miny - 2, 151);
       return c;
     }},
    {"thin-after-huge-band", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 390, 180, fire ? 183 : 184);
       r.det->wideFilledInLane = 1;
       return c;
     }},
    // Rows b and c of the dark-frame family ask for a fill under 0.5.
    {"dark-frame-sparse-correlated", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(280, 440, 200, 262, false);
       r.det->topY = 160.0f;  // lanes meeting low: the hood rule of narrow bands is off
       r.call.bottomLimit = c->maxy + 4;
       r.det->threshold = 24;
       r.call.darkMean = r.call.bandMean = 27.0f;
       r.m.corr = 0.2;
       CascadeLaneRig::fill(c, fire ? 0.49 : 0.5);
       return c;
     }},
    {"young-narrow-outside-lane", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(340, 340 + (fire ? 40 : 41));
       c->inLane = 0;
       r.det->trackCount = 3;
       return c;
     }},
    // ---- symmetry, texture, shape ----
    {"wide-right-at-hood-plain-above", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(420, 610, 290, 304);
       r.det->topY = 0.0f;
       r.call.bottomLimit = c->maxy + 10 / r.s - 1;
       c->shmoneUpOutCache = fire ? 2.9f : 3.0f;
       r.m.corners = 25;
       return c;
     }},
    {"wide-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r, 260);
       CascadeLaneRig::fill(c, fire ? 0.59 : 0.6);
       return c;
     }},
    // Left of the axis under a steeper right line: only on a track of up to
    // 20 (within the meeting point's corridor, and narrow enough that the
    // lanes count as wide).
    {"narrow-sparse-left-of-centre", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(325, 349);
       r.car.rightLaneAngle = 30.0f;
       r.det->trackCount = fire ? 20 : 21;
       CascadeLaneRig::fill(c, 0.39);
       return c;
     }},
    {"asymmetric-high-contrast", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(290, 430);
       CascadeLaneRig::fill(c, 0.44);
       c->grayMinCache = 20;
       c->grayMaxCache = static_cast<int16_t>(fire ? 91 : 90);
       c->symetryCache = 0.0f;
       return c;
     }},
    {"flat-sparse-at-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r);
       CascadeLaneRig::fill(c, 0.5);
       r.call.bottomLimit = c->maxy + (fire ? 4 : 5);
       r.det->threshold = 24;
       return c;
     }},
    {"small-twisted-sparse", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::fill(c, 0.24);
       c->numOfTwistsCache = static_cast<int16_t>(fire ? 15 : 14);
       c->shmoneACache = 21.0f;
       return c;
     }},
    {"left-of-meeting-column-right-steeper", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(fire ? 305 : 306, fire ? 350 : 351);
       r.car.rightLaneAngle = 30.0f;
       r.det->trackCount = 21;
       return c;
     }},
    {"fresh-right-of-meeting-few-corners", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) { return r.band(fire ? 371 : 370, fire ? 396 : 395); }},
    {"fresh-tiny-far", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(352, 368);
       r.m.dist = fire ? 61.0 : 60.0;
       r.det->topY = static_cast<float>(c->miny - 21);
       return c;
     }},
    {"fresh-no-corners-left-of-meeting", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) { return r.band(300, fire ? 360 : 361); }},
    {"long-track-off-meeting-column", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       // Steep lanes on a long track keep the meeting-column corridors off.
       Cmp* c = r.band(fire ? 441 : 440, 540);
       r.overlapping(c, 101);
       r.car.leftLaneAngle = 30.0f;
       return c;
     }},
    {"wide-in-upper-half", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       return r.band(245, 475, fire ? 188 : 189, fire ? 202 : 203);
     }},
    {"small-plain-compact", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(340, 380, 163, 188);
       c->shmoneACache = fire ? 19.0f : 20.0f;
       c->verUpOutAccCache = 14.0f;
       return c;
     }},
    {"small-wide-no-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(335, 381);
       c->verUpOutAccCache = fire ? 4.9f : 5.0f;
       return c;
     }},
    {"small-little-structure", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(340, 380, 163, 188);
       c->shmoneACache = 9.0f;
       CascadeLaneRig::structureAbove(c, fire ? 6.9f : 7.0f, 20.0f);
       return c;
     }},
    {"small-sparse-little-structure", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(335, 395);
       CascadeLaneRig::structureAbove(c, 7.5f);
       c->shmoneACache = 15.0f;
       CascadeLaneRig::fill(c, fire ? 0.29 : 0.3);
       return c;
     }},
    {"wide-few-red-few-corners", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r);
       r.det->setCountRed1(fire ? 13 : 14);
       r.m.corners = 24;
       return c;
     }},
    {"very-wide-few-red", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r, 290);
       r.det->setCountRed1(fire ? 19 : 20);
       return c;
     }},
    {"compact-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400, 140, 188);
       CascadeLaneRig::structureAbove(c, 7.0f, fire ? 44.0f : 45.0f);
       return c;
     }},
    {"narrow-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.det->topY = 160.0f;
       r.call.bottomLimit = c->miny + (fire ? 19 : 20);
       return c;
     }},
    {"no-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(324, 396);
       CascadeLaneRig::structureAbove(c, fire ? 1.9f : 2.0f);
       return c;
     }},
    {"off-meeting-column", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(fire ? 441 : 440, fire ? 481 : 480);
       r.car.leftLaneAngle = 30.0f;
       r.det->trackCount = 21;
       return c;
     }},
    {"wide-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r);
       CascadeLaneRig::structureAbove(c, fire ? 15.9f : 16.0f);
       return c;
     }},
    {"textured-flat-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::structureAbove(c, fire ? 2.9f : 3.0f);
       return c;
     }},
    {"sparse-same-road-beside", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::fill(c, 0.32);
       // Beside the band the road is 110, above its centre the body 120.
       r.grayAtWork(c->maxx + 10, c->miny - 5, fire ? 111 : 110);
       return c;
     }},
    {"some-width-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400);
       CascadeLaneRig::structureAbove(c, fire ? 4.9f : 5.0f);
       return c;
     }},
    {"some-width-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       // 30.4 and 30 reference pixels wide.
       Cmp* c = r.band(322, fire ? 399 : 398);
       CascadeLaneRig::structureAbove(c, 4.9f);
       return c;
     }},
    {"tall-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 390, 148, 188);
       CascadeLaneRig::structureAbove(c, 8.9f, fire ? 44.0f : 45.0f);
       return c;
     }},
    {"wide-low-plain-away-from-last-box", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(150, 590, 320, 334);
       r.det->topY = 0.0f;
       c->avgUpOutCache = fire ? 173.0f / r.s : 174.0f / r.s;
       return c;
     }},
    // A narrow band whose top right corner lies outside the inner area of
    // interest (its right edge at row 174 is column 457), 5.2 and 4.8
    // reference pixels high.
    {"narrow-top-corner-outside-area", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(440, 480, fire ? 174 : 175, 188);
       r.det->topY = 0.0f;
       r.det->trackCount = 20;
       return c;
     }},
    {"wide-reaching-above-horizon", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r);
       r.det->horizonRow = c->miny + (fire ? 1 : 0);
       return c;
     }},
    {"sparse-bright-left", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(295, 425);
       CascadeLaneRig::fill(c, fire ? 0.31 : 0.32);
       r.grayAtWork(c->CenterBox().x - 10, c->miny, 241);
       c->grayMinCache = c->grayMaxCache = 20;
       c->symetryCache = 0.0f;
       return c;
     }},
    {"little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::structureAbove(c, fire ? 6.9f : 7.0f);
       return c;
     }},
    // Left of the axis, narrow and sparse: its right end 11 columns left of
    // the axis (6 at scale 2, 10/2 = 5), then 10 (5); 29 columns wide, then
    // 30.
    {"narrow-sparse-left-of-centre", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       const int shift = fire ? 0 : r.s;
       Cmp* c = r.band(320 + shift, 350 + shift);
       CascadeLaneRig::fill(c, 0.39);
       return c;
     }},
    {"narrow-sparse-left-of-centre", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(fire ? 320 : 319, 350);
       CascadeLaneRig::fill(c, 0.39);
       return c;
     }},
    // ---- symmetry and texture at their limits ----
    // The band's mirror symmetry: (27^2 - 20^2) / (27^2 + 20^2) = 0.291,
    // (26^2 - 19^2) / (26^2 + 19^2) = 0.304, against "under 0.3".
    {"wide-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r, 260);
       CascadeLaneRig::fill(c, 0.59);
       CascadeLaneRig::bandSymmetry(r, c, fire ? 27 : 26, fire ? 20 : 19);
       return c;
     }},
    // 0.0998 and 0.105 against "under 0.1"; reference pixels as wide as
    // working ones, so a band 90 wide and 33 high is 90 x 33 of them.
    {"large-asymmetric-sparse", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(315, 406, 150, 184);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.39);
       CascadeLaneRig::bandSymmetry(r, c, fire ? 21 : 20, fire ? 19 : 18);
       return c;
     }},
    // 0.385 and 0.415 against "under 0.4".
    {"asymmetric-high-contrast", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(290, 430);
       CascadeLaneRig::fill(c, 0.44);
       c->grayMinCache = 20;
       c->grayMaxCache = 91;
       CascadeLaneRig::bandSymmetry(r, c, fire ? 27 : 28, 18);
       return c;
     }},
    // 0.415 and 0.444 against "under 0.42", filled too well for the rule
    // before it (60 x 17 reference pixels).
    {"young-asymmetric-contrast", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(300, 361, 170, 188);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.46);
       c->grayMinCache = 20;
       c->grayMaxCache = 106;
       CascadeLaneRig::bandSymmetry(r, c, fire ? 28 : 29, 18);
       return c;
     }},
    // 0.257 and 0.291 against "under 0.27" (60 x 34 reference pixels).
    {"young-tall-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 391, 150, 185);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.9);
       CascadeLaneRig::bandSymmetry(r, c, fire ? 26 : 27, 20);
       return c;
     }},
    // Horizontal texture inside the band, its variance 1300.5 and 1299.6,
    // against "above 1300", under a coloured row with structure above.
    {"coloured-below-textured", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->isColoredBelowCache = 1;
       CascadeLaneRig::structureAbove(c, 26.0f);
       CascadeLaneRig::texture(r, c, 3, fire ? 17 : 16, fire ? 90 : 89);
       return c;
     }},
    {"coloured-below-textured", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->isColoredBelowCache = 1;
       CascadeLaneRig::structureAbove(c, fire ? 25.5f : 25.0f);
       CascadeLaneRig::texture(r, c, 3, 17, 90);
       return c;
     }},
    // 900.4 and 899.0 against "above 900" on a band 39.6 reference pixels
    // wide.
    {"coloured-below-textured-wide", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(310, 410);
       c->isColoredBelowCache = 1;
       CascadeLaneRig::structureAbove(c, 36.0f);
       CascadeLaneRig::texture(r, c, fire ? 0 : 1, 9, 66);
       return c;
     }},
    {"coloured-below-textured-wide", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(310, 410);
       c->isColoredBelowCache = 1;
       CascadeLaneRig::structureAbove(c, fire ? 35.5f : 35.0f);
       CascadeLaneRig::texture(r, c, 0, 9, 66);
       return c;
     }},
    // ---- more limits: sizes, rows and counts of rules a changed constant
    // would otherwise slip past ----
    // Three red pixels under the band reject; two do not.
    {"red-below-band", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.paint(350, c->maxy + 2, 350 + (fire ? 3 : 2), c->maxy + 3, 40, 40, 220);
       return c;
     }},
    // The hood pixel's green over blue: 111 / 101 = 1.099 rejects, 110 / 100
    // (1.1 in float, a hair above 1.1) does not.
    {"red-below-band", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.paint(350, c->maxy + 2, 360, c->maxy + 3, 40, 40, 220);
       const int hx = PassRig::kWidth / 2, hy = PassRig::kHeight - 20;
       r.paint(hx, hy, hx + 1, hy + 1, fire ? 101 : 100, fire ? 111 : 110, 100);
       return c;
     }},
    // 76 columns (38 at scale 2) against "wider than 75/s".
    {"sparse-wide-bright-above-left-end", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       const int width = r.s * (75 / r.s + (fire ? 1 : 0)) + 1;
       Cmp* c = r.band(330, 330 + width);
       CascadeLaneRig::fill(c, 0.37);
       r.grayAtWork(c->minx, c->miny - 3, 161);
       return c;
     }},
    // 51 columns (26 at scale 2) against "wider than 50/s".
    {"full-box-light-inside", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       const int width = r.s * (50 / r.s + (fire ? 1 : 0)) + 1;
       Cmp* c = r.band(330, 330 + width, 174, 188);
       r.det->threshold = 20;
       return c;
     }},
    // A dark frame and a band more than 10 rows taller than a previous box
    // more than 10 high: threshold 14 against 15, 11 rows taller against 10,
    // a previous box 11 high against 10 (22 and 21 reference pixels high).
    {"low-threshold-taller-than-previous-box", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 391, 160, 183);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.9);
       r.det->lastBox = MyRect{10, 300, 20, 11};
       r.det->threshold = fire ? 14 : 15;
       return c;
     }},
    {"low-threshold-taller-than-previous-box", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 391, 160, 183);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.9);
       r.det->lastBox = MyRect{10, 300, 20, fire ? 11 : 12};
       r.det->threshold = 14;
       return c;
     }},
    {"low-threshold-taller-than-previous-box", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(330, 391, 160, fire ? 183 : 182);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.9);
       r.det->lastBox = MyRect{10, 300, 20, fire ? 11 : 10};
       r.det->threshold = 14;
       return c;
     }},
    // Wider than the previous box by more than 1.12 (68 over 60 and 56, not
    // over 61), wholly more than 7 rows below it, little texture above (under
    // 4), on a track of at least 10; a band less than 1.3 times as wide
    // escapes the rule before.
    {"widened-below-previous-box-plain-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->shmoneUpOutCache = 3.9f;
       r.det->lastBox = MyRect{c->minx, c->miny - 21, 56, 13};
       r.det->trackCount = fire ? 10 : 9;
       return c;
     }},
    {"widened-below-previous-box-plain-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->shmoneUpOutCache = 3.9f;
       r.det->lastBox = MyRect{c->minx, c->miny - (fire ? 21 : 20), 56, 13};
       r.det->trackCount = 10;
       return c;
     }},
    {"widened-below-previous-box-plain-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->shmoneUpOutCache = fire ? 3.9f : 4.0f;
       r.det->lastBox = MyRect{c->minx, c->miny - 21, 56, 13};
       r.det->trackCount = 10;
       return c;
     }},
    {"widened-below-previous-box-plain-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->shmoneUpOutCache = 3.9f;
       r.det->lastBox = MyRect{c->minx, c->miny - 21, fire ? 60 : 61, 13};
       r.det->trackCount = 10;
       return c;
     }},
    // Little structure above a band wider than 19 reference pixels (20
    // against 19) and higher than 13 (14 against 13), reference pixels as
    // wide as working ones.
    {"tall-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, fire ? 366 : 365, 170, 185);
       r.det->refScale = 1.0f;
       CascadeLaneRig::structureAbove(c, 8.9f, 40.0f);
       c->shmoneACache = 20.0f;
       return c;
     }},
    {"tall-little-structure-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 366, fire ? 170 : 171, 185);
       r.det->refScale = 1.0f;
       CascadeLaneRig::structureAbove(c, 8.9f, 40.0f);
       c->shmoneACache = 20.0f;
       return c;
     }},
    // 100.4 reference pixels wide against "wider than 100".
    {"wide-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(235, 235 + (fire ? 252 : 251), 200, 214);
       r.m.corners = 25;
       CascadeLaneRig::fill(c, 0.59);
       return c;
     }},
    // 71 reference pixels wide against "wider than 70" (reference pixels as
    // wide as working ones). The mask samples every second column below the
    // band's first 26 rows, so its lower rows are narrower and its first
    // rows alone give its width.
    {"large-asymmetric-sparse", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       r.paint(330, 174, 390, 185, 20, 20, 20);
       Cmp* c = r.band(325, 325 + (fire ? 72 : 71), 150, 174);
       r.det->refScale = 1.0f;
       CascadeLaneRig::fill(c, 0.39);
       CascadeLaneRig::bandSymmetry(r, c, 20, 20);  // symmetry 0
       return c;
     }},
    // A small square band on a young track, little structure above it but
    // a bright region there (above 50) and dark inside: 51 against 50.
    {"small-bright-above", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 375, 163, 188);
       CascadeLaneRig::structureAbove(c, 8.0f, 20.0f);
       c->shmoneACache = 15.0f;
       c->highUpOutCache = fire ? 51.0f : 50.0f;
       return c;
     }},
    // Structure above under 8 (7.9 against 8) and narrower than 25
    // reference pixels (24.8 against 25.2).
    {"small-sparse-little-structure", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(335, 395);
       CascadeLaneRig::structureAbove(c, fire ? 7.9f : 8.0f);
       c->shmoneACache = 15.0f;
       CascadeLaneRig::fill(c, 0.29);
       return c;
     }},
    {"small-sparse-little-structure", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(335, 335 + (fire ? 63 : 64));
       CascadeLaneRig::structureAbove(c, 7.5f);
       c->shmoneACache = 15.0f;
       CascadeLaneRig::fill(c, 0.29);
       return c;
     }},
    // A fresh wide tall band whose bottom lies 15 rows below the meeting
    // point, bright at its bottom centre: 21 above the threshold against 20,
    // 21 rows high against 20.
    {"fresh-wide-tall-bright-near-meeting-point", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400, 160, 183);
       setWidthOffset(0);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->topY = static_cast<float>(c->maxy - 15);
       r.grayAtWork(c->CenterBox().x, c->maxy - 1, fire ? 81 : 80);
       return c;
     }},
    {"fresh-wide-tall-bright-near-meeting-point", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400, fire ? 161 : 162, 183);
       setWidthOffset(0);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->topY = static_cast<float>(c->maxy - 15);
       r.grayAtWork(c->CenterBox().x, c->maxy - 1, 81);
       return c;
     }},
    // Narrower than 15 reference pixels (14.8 against 15.2) and lower than
    // 5 (4.8 against 5.2), near the hood.
    {"small-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 345 + (fire ? 38 : 39), 178, 188);
       r.det->trackCount = 20;
       r.call.bottomLimit = c->miny + 32;
       return c;
     }},
    {"small-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 375, fire ? 175 : 174, 188);
       r.det->trackCount = 20;
       r.call.bottomLimit = c->miny + 32;
       return c;
     }},
    // Its top 64 rows below the window's top, against 63.
    {"small-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 375, 178, 188);
       r.det->trackCount = 20;
       r.call.bottomLimit = c->miny + 32;
       r.call.topLimit = c->miny - (fire ? 64 : 63);
       return c;
     }},
    // The hood 29 rows below the band's bottom, against 28.
    {"young-thin-off-axis", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(361, 422, 180, 190);
       r.det->trackCount = 1;
       r.call.bottomLimit = c->maxy + (fire ? 29 : 28);
       return c;
     }},
    // A compact band with little structure above, its right end on the
    // window's centre (column 360), against one column past it.
    {"compact-one-side-of-window-centre", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(337 + (fire ? 0 : 1), 361 + (fire ? 0 : 1), 174, 195);
       CascadeLaneRig::structureAbove(c, 64.0f, 60.0f);
       r.det->trackCount = 1;
       return c;
     }},
    // A fresh band 291 full-resolution columns wide (against 290) and more
    // than 30 rows high that did not persist (its lower rows, sampled every
    // second column, narrower).
    {"fresh-huge-unpersisted", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       r.paint(230, 224, 490, 234, 20, 20, 20);
       Cmp* c = r.band(215, 215 + (fire ? 292 : 291), 200, 224);
       CascadeLaneRig::structureAbove(c, 64.0f);
       CascadeLaneRig::fill(c, 0.9);
       r.m.corners = 25;
       return c;
     }},
    // A fresh band over 110 wide whose top lies 7 rows below the meeting
    // point and its bottom 29 (against 30).
    {"fresh-wide-at-meeting-row", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(300, 420, 165, 188);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->topY = static_cast<float>(c->maxy - (fire ? 29 : 30));
       return c;
     }},
    // A fresh tiny band under a steeper right line: 17 wide against 18 (it
    // stood among the previous candidates, so its plain region above is no
    // reason to drop it).
    {"fresh-tiny-right-steeper", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(352, fire ? 370 : 371);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.persisted(c);
       r.car.rightLaneAngle = 24.0f;
       return c;
     }},
    // The same under a steeper left line.
    {"fresh-tiny-left-steeper", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(352, fire ? 370 : 371);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.persisted(c);
       r.car.leftLaneAngle = 24.0f;
       return c;
     }},
    // A band 2 rows high (against 3) above best.
    {"thin-above-best", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       r.band(340, 380, 190, 204);
       Cmp* c = r.band(330, 391, 174, fire ? 176 : 177);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.heldBest = r.labels->comps[1];
       return c;
     }},
    // Support from the followed shadow (the band where the previous box
    // was, overlapping it): on a track of 1 only without a jump.
    {"support", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.det->lastBox = MyRect{c->minx, c->miny, static_cast<int>(c->Dx()), static_cast<int>(c->Dy())};
       r.m.ov1 = r.m.ov2 = r.m.ov3 = 3;
       r.det->trackCount = 1;
       r.det->jumpCount = fire ? 0 : 1;
       return c;
     }},
    // After a jump, from a track of 4 (against 3).
    {"support", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.det->lastBox = MyRect{c->minx, c->miny, static_cast<int>(c->Dx()), static_cast<int>(c->Dy())};
       r.m.ov1 = r.m.ov2 = r.m.ov3 = 3;
       r.det->trackCount = fire ? 4 : 3;
       r.det->jumpCount = 1;
       return c;
     }},
    // ---- support, last rejections, final gates ----
    {"support", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->isCarWithLightsCache = fire ? 1 : 0;
       return c;
     }},
    // The region above the band, where the car's rear stands: its mirror
    // symmetry 0.822 and 0.788 against "above 0.8", for a band that stood
    // among the previous call's candidates, on a dark frame.
    {"persisted-very-symmetric", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(310, 410);
       CascadeLaneRig::structureAbove(c, 64.0f);
       CascadeLaneRig::fill(c, 0.9);
       r.persisted(c);
       r.m.corners = 6;
       r.det->threshold = 19;
       CascadeLaneRig::symmetryAbove(r, c, fire ? 32 : 29, 10);
       return c;
     }},
    // Support for a band without a previous box, on the marks of the
    // followed car, persisted and in the current lane: filled 0.61 against
    // 0.59 ("above 0.6").
    {"in-lane-followed-persisted", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400);
       CascadeLaneRig::structureAbove(c, 64.0f);
       for (int y = c->miny; y <= c->maxy; ++y)
         for (int x = c->minx; x <= c->maxx; ++x)
           r.det->followMask[static_cast<size_t>(y) * PassRig::kWidth + x] = 10;
       r.persisted(c);
       CascadeLaneRig::fill(c, fire ? 0.61 : 0.59);
       return c;
     }},
    // A fresh narrow band that did not persist: 0.257 and 0.291 against
    // "under 0.27" 54 columns wide; 55 wide it is not narrow.
    {"fresh-narrow-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(340, 394);
       CascadeLaneRig::structureAbove(c, 64.0f);
       CascadeLaneRig::symmetryAbove(r, c, fire ? 26 : 27, 20);
       return c;
     }},
    {"fresh-narrow-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(340, fire ? 394 : 395);
       CascadeLaneRig::structureAbove(c, 64.0f);
       CascadeLaneRig::symmetryAbove(r, c, 26, 20);
       return c;
     }},
    // On a young track the band is rejected only when its symmetry is
    // slightly negative: -0.161 against -0.190 ("above -0.18") and +0.161,
    // 49 columns wide against 50.
    {"fresh-narrow-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 394);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->trackCount = 1;
       CascadeLaneRig::symmetryAbove(r, c, fire ? 17 : 33, fire ? 20 : 40);
       return c;
     }},
    {"fresh-narrow-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 394);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->trackCount = 1;
       CascadeLaneRig::symmetryAbove(r, c, fire ? 17 : 20, fire ? 20 : 17);
       return c;
     }},
    {"fresh-narrow-asymmetric", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, fire ? 394 : 395);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->trackCount = 1;
       CascadeLaneRig::symmetryAbove(r, c, 17, 20);
       return c;
     }},
    // The road as bright just below the band as just above it (110), the
    // region above 0.291 and 0.304 symmetric against "under 0.3".
    {"fresh-wide-same-brightness-around", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::structureAbove(c, 64.0f);
       CascadeLaneRig::symmetryAbove(r, c, fire ? 27 : 26, fire ? 20 : 19, 110);
       return c;
     }},
    {"long-overlapping-track", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.overlapping(c, fire ? 9 : 8);
       r.m.ov2 = r.m.ov3 = 0;
       return c;
     }},
    {"overlaps-lost-car-box", kSup, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.m.ov4 = 1;
       r.det->lostCount = fire ? 1 : 2;
       return c;
     }},
    {"bright-road-below-plain", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(305, 415);
       r.det->threshold = fire ? 91 : 90;
       c->shmoneACache = 0.5f;
       c->shmoneUpOutCache = 1.1f;
       return c;
     }},
    {"fresh-wide-bright-near-meeting-point", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400);
       setWidthOffset(0);
       r.det->topY = static_cast<float>(c->maxy - 11);
       r.grayAtWork(c->CenterBox().x, c->maxy - 1, fire ? 81 : 80);
       return c;
     }},
    {"fresh-narrow-far-below-meeting-point", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       r.det->topY = static_cast<float>(c->miny - (fire ? 51 : 50));
       return c;
     }},
    {"fresh-bright-inside", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       const int cx = c->CenterBox().x;
       r.grayAtWork(cx, c->maxy - 1, fire ? 111 : 110);
       r.grayAtWork(cx, c->miny + 1, 111);
       return c;
     }},
    {"narrow-far-below-meeting-point", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(338, 383);
       r.det->trackCount = 1;
       r.det->topY = static_cast<float>(c->maxy - (fire ? 66 : 65));
       return c;
     }},
    {"flat-farther-than-lane-distance", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(305, 415, 180, 189);
       // 9 rows, so its box is less than a tenth as high as wide.
       r.det->topY = static_cast<float>(c->miny - 61);
       r.m.laneDist = 10.0f;
       r.m.dist = fire ? 14.0 : 13.0;
       return c;
     }},
    {"narrow-at-hood-no-overlap", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = wideBand(r);
       r.det->trackCount = 11;
       r.call.bottomLimit = c->maxy + (fire ? 4 : 5);
       return c;
     }},
    {"tall-plain-at-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(340, 380, 158, 188);
       r.det->topY = 160.0f;
       r.det->trackCount = 20;
       r.call.bottomLimit = c->maxy + (fire ? 9 : 10);
       return c;
     }},
    {"textured-near-top", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(305, 415, fire ? 134 : 135, 149);
       r.call.topLimit = 120;
       r.det->horizonRow = 100;
       return c;
     }},
    {"small-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(345, 375, 178, 188);
       r.det->trackCount = 20;
       r.call.bottomLimit = c->miny + (fire ? 32 : 33);
       return c;
     }},
    {"too-wide", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(195, 525, 200, 214);
       r.det->refScale = 2.0f;
       r.det->distanceInt = -1;
       r.det->frameCount = fire ? 11 : 10;
       return c;
     }},
    {"thin-at-window-top", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 400, 150, 160);
       r.call.topRow = c->miny - (fire ? 6 : 7);
       return c;
     }},
    {"off-axis-above-hood", kRej, false, true,
     [](CascadeLaneRig& r, bool fire) {
       // 91 columns (45.5 at scale 2, taken as 46) off the axis: past
       // 1.25 x 72 / s.
       const int off = r.s == 1 ? (fire ? 91 : 90) : (fire ? 46 : 45);
       Cmp* c = r.band(r.s * (r.w(360) + off) - 30, r.s * (r.w(360) + off) + 31);
       r.det->topY = 0.0f;
       return c;
     }},
    {"narrow-or-off-axis-at-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       const int left = fire ? 451 : 450;
       Cmp* c = r.band(left, left + 181, 320, 334);
       r.det->topY = 0.0f;
       r.m.corners = 25;
       r.call.bottomLimit = c->maxy + 2;
       return c;
     }},
    {"left-of-meeting-column", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(300, fire ? 359 : 360);
       r.det->trackCount = 3;
       return c;
     }},
    {"fresh-thin-off-axis", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       return r.band(fire ? 376 : 375, fire ? 437 : 436, 180, 190);
     }},
    {"young-thin-off-axis", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(fire ? 361 : 360, fire ? 422 : 421, 180, 190);
       r.det->trackCount = 1;
       return c;
     }},
    {"narrow-sparse-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(326, 395, 180, 186);
       r.det->topY = 160.0f;
       r.overlapping(c, 5);
       CascadeLaneRig::fill(c, 0.59);
       r.call.bottomLimit = c->miny + (fire ? 14 : 15);
       return c;
     }},
    {"diagonal-sparse", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       c->isDiagCache = 1;
       CascadeLaneRig::fill(c, fire ? 0.59 : 0.6);
       return c;
     }},
    // Both top corners outside the inner area: rejected unless the band is
    // 90 to 140 reference pixels wide with both corners in the outer area
    // (its left edge at row 200 is column 130; lower rows reach farther).
    {"outside-area-of-interest", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(fire ? 100 : 140, fire ? 490 : 530, 200, 241);
       r.det->refScale = 3.0f;
       r.det->topY = 0.0f;
       CascadeLaneRig::structureAbove(c, 64.0f);
       return c;
     }},
    // A band wider than 100 whose bottom centre has left the area (the
    // area ends at the hood row, here 200) is kept only when it overlaps the
    // previous box, lies in the outer area and on the marks of the followed
    // car, no frame lost.
    {"outside-area-of-interest", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(255, 466, 190, 206);
       r.det->refScale = 2.0f;
       r.det->topY = 0.0f;
       CascadeLaneRig::structureAbove(c, 64.0f);
       initAreaOfInterest(PassRig::kWidth, PassRig::kHeight, PassRig::kHorizonX, r.top, 200);
       for (int y = c->miny; y <= c->maxy; ++y)
         for (int x = c->minx; x <= c->maxx; ++x)
           r.det->followMask[static_cast<size_t>(y) * PassRig::kWidth + x] = 10;
       r.m.ov1 = fire ? 0 : 1;
       return c;
     }},
    {"very-flat-below-meeting-point", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(310, fire ? 412 : 411, 178, 188);
       r.det->trackCount = 2;
       return c;
     }},
    {"narrow-low-without-lanes", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       // The mask samples every other row there.
       Cmp* c = r.band(326, 395, fire ? 320 : 318, 334);
       r.det->topY = 0.0f;
       return c;
     }},
    {"far-beyond-lane-distance", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(fire ? 357 : 356, fire ? 426 : 425);
       r.m.dist = 50.0;
       r.m.laneDist = 10.0f;
       return c;
     }},
    {"tiny-far-under-wider-light", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(351, 370);
       r.m.dist = 61.0;
       r.m.laneDist = 20.0f;
       r.identifier->lightCount = 1;
       r.identifier->lights[0].width = fire ? 10 : 9;
       return c;
     }},
    {"sparse", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::fill(c, fire ? 0.189 : 0.191);
       return c;
     }},
    {"very-sparse", kEnd, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.carBand();
       CascadeLaneRig::fill(c, fire ? 0.179 : 0.18);
       return c;
     }},
    {"sparse-plain-much-wider", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       // 68 columns over a previous box 12 (13) wide, plus one: 5.2 (4.9).
       Cmp* c = r.carBand();
       CascadeLaneRig::fill(c, 0.34);
       c->shmoneACache = 3.9f;
       c->shmoneUpOutCache = 3.4f;
       r.det->lastBox = MyRect{10, 300, fire ? 12 : 13, 5};
       return c;
     }},
    {"plain-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(280, 440);
       r.det->topY = 160.0f;  // lanes meeting low: the hood rule of narrow bands is off
       c->shmoneACache = 2.4f;
       c->shmoneUpOutCache = 2.9f;
       r.call.bottomLimit = c->miny + (fire ? 14 : 15);
       return c;
     }},
    {"fresh-wide-thin-plain-near-hood", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(255, 465, 200, 214);  // inside the inner area
       CascadeLaneRig::structureAbove(c, 64.0f);
       c->shmoneACache = 0.5f;
       c->shmoneUpOutCache = 0.5f;
       r.call.bottomLimit = c->miny + (fire ? 29 : 30);
       return c;
     }},
    // Wider than 190 (then 160) after a narrower (wider) previous box whose
    // top lies 21 rows above the band's and its bottom more than 9 above
    // the band's bottom.
    {"wider-and-lower-than-previous-box", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(264, fire ? 456 : 455);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->lastBox = MyRect{c->minx, c->miny - 21, 164, 5};
       return c;
     }},
    {"wider-and-lower-than-previous-box", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(264, 456);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->lastBox = MyRect{c->minx, c->miny - 21, fire ? 164 : 165, 5};
       return c;
     }},
    {"lower-inside-wide-previous-box", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       // The previous box reaches 32 columns past the band's right end.
       Cmp* c = r.band(280, 441);
       CascadeLaneRig::structureAbove(c, 64.0f);
       r.det->lastBox = MyRect{c->minx + 2, c->miny - 21, fire ? 191 : 190, 5};
       if (!fire) r.det->lastBox.x += 1;  // the same right end
       return c;
     }},
    {"wide-thin-not-overlapping", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(320, 382, 180, 184);
       r.det->trackCount = fire ? 7 : 6;
       r.det->topY = static_cast<float>(c->miny - 30);
       return c;
     }},
    {"sparse-unmarked-after-filled-car", kRej, false, false,
     [](CascadeLaneRig& r, bool fire) {
       // A notch in the band's top row at its centre.
       r.paint(326, PassRig::kBodyTop, 395, 174, 120, 120, 120);
       r.paint(326, 174, 395, 188, 20, 20, 20);
       r.paint(358, 174, 363, 176, 110, 110, 110);
       Cmp* c = r.label();
       r.car.carFill = fire ? 0.4f : 0.39f;  // 0.4 in float is a hair above 0.4
       CascadeLaneRig::fill(c, 0.34);
       return c;
     }},
    {"wide-near-high-meeting-point", kRej, true, false,
     [](CascadeLaneRig& r, bool fire) {
       Cmp* c = r.band(305, 410);
       r.det->topY = static_cast<float>(c->maxy - (fire ? 34 : 35));
       return c;
     }},
};

}  // namespace

// Each rule on both sides of its limit: on the firing side it is the first
// to reject the band (or gives it support, or ends its turn), on the other
// it does not; a lane rule's firing band passes it once the lanes are lost.
TEST(ShadowCascadeRules, EachRuleAtItsLimit) {
  for (const RulePair& k : kRules) {
    for (int s : {1, 2}) {
      if (s == 2 && !k.scale2) continue;
      for (int lanes = 1; lanes >= (k.laneRule ? 0 : 1); --lanes) {
        for (bool fire : {true, false}) {
          if (!lanes && !fire) continue;
          SCOPED_TRACE(std::string(k.rule) + (fire ? " fires" : " misses") + " at scale " +
                       std::to_string(s) + (lanes ? "" : " without lanes"));
          CascadeLaneRig rig(s);
          Cmp* c = nullptr;
          try {
            c = k.make(rig, fire);
          } catch (const std::runtime_error& e) {
            ADD_FAILURE() << k.rule << ": " << e.what();
            continue;
          }
          ASSERT_NE(c, nullptr);
          if (!lanes) rig.det->topY = 0.0f;
          const bool survived = rig.judge(c, rig.heldBest);
          const bool fires = fire && lanes;
          switch (k.kind) {
            case Kind::Rejects:
              if (fires)
                EXPECT_EQ(idText(rig.m.rejectedBy), k.rule)
                    << c->Dx() << "x" << c->Dy() << " ended at " << idText(rig.m.turnEndedAt);
              else
                EXPECT_NE(idText(rig.m.rejectedBy), k.rule) << c->Dx() << "x" << c->Dy();
              break;
            case Kind::Supports:
              EXPECT_EQ(rig.m.supported, fires) << k.rule << " " << idText(rig.m.rejectedBy);
              break;
            case Kind::EndsTurn:
              EXPECT_EQ(idText(rig.m.turnEndedAt) == k.rule, fires);
              if (fires) {
                EXPECT_FALSE(survived);
              }
              break;
          }
        }
      }
    }
  }
}

namespace {

// A band `width` full-resolution columns wide that matches the car
// identifier's last car and fails one rule.
struct RescueRow {
  const char* name;
  int width;
  void (*failOne)(CascadeLaneRig& r, Cmp* c);
  const char* rejectedBy;  // the rule it fails
  bool survives;
  const char* endedAt;  // "-" when it survives
  int top = 174, bottom = 188;  // its rows
};

void twistedSparse(CascadeLaneRig&, Cmp* c) {
  CascadeLaneRig::fill(c, 0.24);
  c->numOfTwistsCache = 15;
  c->shmoneACache = 21.0f;
}
void noStructureAbove(CascadeLaneRig&, Cmp* c) { CascadeLaneRig::structureAbove(c, 1.0f); }
void brightInside(CascadeLaneRig& r, Cmp* c) {
  const int cx = c->CenterBox().x;
  r.grayAtWork(cx, c->maxy - 1, 111);
  r.grayAtWork(cx, c->miny + 1, 111);
}
// With the lanes meeting on row 160 the first stage's hood rule stays off,
// and the band (rows 172 to 195) ends 35 rows below them, clear of the rule
// for wide bands near a high meeting point.
void atHoodNoOverlap(CascadeLaneRig& r, Cmp* c) {
  r.det->topY = 160.0f;
  r.det->trackCount = 11;
  r.det->setCountRed1(25);
  r.m.corners = 25;
  r.call.bottomLimit = c->maxy + 4;
}
void thinAbovePrevious(CascadeLaneRig& r, Cmp* c) {
  r.det->lastBox = MyRect{c->minx - 40, c->maxy + 1, 30, 7};
}

}  // namespace

// A band matching the last car is rescued at the first checkpoint after the
// rule it fails when it is wide enough there: wider than 110 full-resolution
// columns at the size checkpoint, than 100 at the later ones (where the
// rescue also gives support); one at the limit is dropped there.
TEST(ShadowCascadeRules, TheLastCarIsRescuedAtTheNextCheckpoint) {
  const RescueRow rows[] = {
      {"twisted, 112 wide", 112, twistedSparse, "-", true, "-"},
      {"twisted, 110 wide", 110, twistedSparse, "small-twisted-sparse", false, "size-checkpoint"},
      {"no structure above, 101 wide", 101, noStructureAbove, "-", true, "-"},
      {"no structure above, 100 wide", 100, noStructureAbove, "no-structure-above", false,
       "shape-checkpoint"},
      {"bright inside, 101 wide", 101, brightInside, "-", true, "-"},
      {"bright inside, 100 wide", 100, brightInside, "fresh-bright-inside", false,
       "support-checkpoint"},
      {"at the hood, 101 wide", 101, atHoodNoOverlap, "-", true, "-", 172, 196},
      {"at the hood, 100 wide", 100, atHoodNoOverlap, "narrow-at-hood-no-overlap", false,
       "final-checkpoint", 172, 196},
      {"thin above the previous box, 101 wide", 101, thinAbovePrevious, "-", true, "-", 174, 177},
      {"thin above the previous box, 100 wide", 100, thinAbovePrevious, "thin-above-previous-box",
       false, "window-checkpoint", 174, 177},
  };
  for (const RescueRow& k : rows) {
    SCOPED_TRACE(k.name);
    CascadeLaneRig rig(1);
    Cmp* c = rig.band(360 - k.width / 2, 360 - k.width / 2 + k.width + 1, k.top, k.bottom);
    ASSERT_EQ(c->Dx(), static_cast<float>(k.width));
    rig.m.matchLast = true;
    k.failOne(rig, c);
    EXPECT_EQ(rig.judge(c), k.survives);
    EXPECT_EQ(idText(rig.m.rejectedBy), k.rejectedBy);
    EXPECT_EQ(idText(rig.m.turnEndedAt), k.endedAt);
    if (k.survives && k.failOne != twistedSparse && k.failOne != noStructureAbove) {
      EXPECT_TRUE(rig.m.supported);
    }
  }
}

// Support for a band without a previous box that stood among the previous
// call's candidates, with at least 31 corners, filled above 0.6 and a
// mirror-symmetric region above it (above 0.45): each condition just met,
// then each just missed.
TEST(ShadowCascadeRules, APersistedFilledSymmetricBandIsSupported) {
  struct Row {
    const char* name;
    int previousWidth;
    bool persisted;
    int corners;
    double fill;
    int a, b;  // the region above: (a^2 - b^2) / (a^2 + b^2)
    bool supported;
  } rows[] = {
      {"every condition just met (symmetry 0.455)", 0, true, 31, 0.61, 49, 30, true},
      {"a previous box 1 column wide", 1, true, 31, 0.61, 49, 30, false},
      {"not among the previous candidates", 0, false, 31, 0.61, 49, 30, false},
      {"30 corners", 0, true, 30, 0.61, 49, 30, false},
      {"filled 0.59", 0, true, 31, 0.59, 49, 30, false},
      {"symmetry 0.438 above it", 0, true, 31, 0.61, 48, 30, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    CascadeLaneRig rig(1);
    Cmp* c = rig.carBand();
    CascadeLaneRig::structureAbove(c, 64.0f);
    CascadeLaneRig::fill(c, k.fill);
    if (k.persisted) rig.persisted(c);
    if (k.previousWidth > 0) rig.det->lastBox = MyRect{10, 300, k.previousWidth, 5};
    rig.m.corners = k.corners;
    CascadeLaneRig::symmetryAbove(rig, c, k.a, k.b);
    rig.judge(c);
    EXPECT_EQ(rig.m.supported, k.supported) << idText(rig.m.rejectedBy);
    EXPECT_EQ(rig.m.persisted, k.persisted);
  }
}

// A band near the picture's top, wider than its bottom row lies below it:
// the region above it then starts at row 5 (and reaches as far below as
// the band is wide, less its height). One row of mirror-opposite pairs
// makes that region asymmetric where it lies on row 5, and changes nothing
// on row 60, the first row past the region; the rest of the region is plain
// (road and body 60, the band 59, just under the threshold), so a fresh wide
// band with the same road above and below it is rejected for the asymmetry
// alone.
TEST(ShadowCascadeRules, TheRegionAboveABandAtThePicturesTopStartsAtRowFive) {
  for (int stripe : {5, 60}) {
    SCOPED_TRACE(stripe);
    CascadeLaneRig rig(1);
    rig.det->topY = 0.0f;
    // A horizon near the top: the mask and the area of interest reach it.
    rig.top = 0;
    initAreaOfInterest(PassRig::kWidth, PassRig::kHeight, PassRig::kHorizonX, 0, rig.bottom);
    Cmp* c = rig.band(325, 396, 20, 34);
    ASSERT_EQ(c->Dx(), 70.0f);
    ASSERT_EQ(c->maxy, 33);
    rig.det->horizonRow = 10;
    CascadeLaneRig::structureAbove(c, 64.0f);
    rig.paint(325, 0, 396, 80, 60, 60, 60);
    rig.paint(325, 20, 396, 34, 59, 59, 59);
    for (int j = 0; j < 35; ++j) {
      rig.column(325 + j, stripe, stripe + 1, j % 2 == 0 ? 235 : 0);
      rig.column(394 - j, stripe, stripe + 1, j % 2 == 0 ? 0 : 235);
    }
    rig.judge(c);
    EXPECT_EQ(idText(rig.m.rejectedBy) == "fresh-wide-same-brightness-around", stripe == 5)
        << idText(rig.m.rejectedBy);
  }
}

// A band persisted when a box of the previous call's candidates overlaps it
// at about its left column and width: within 12 columns for a band wider than
// 100 full-resolution columns, within 5 for a narrower one.
TEST(ShadowCascadeRules, PersistenceAllowsMoreOffsetForAWideBand) {
  struct Row {
    int width;       // the band's, full resolution
    int dx, dwidth;  // the box's left column and width off the band's
    bool persisted;
  } rows[] = {
      {101, 11, 0, true}, {101, 12, 0, false}, {101, 0, 11, true}, {101, 0, 12, false},
      {100, 4, 0, true},  {100, 5, 0, false},  {100, 0, 4, true},  {100, 0, 5, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.width * 10000 + k.dx * 100 + k.dwidth);
    CascadeLaneRig rig(1);
    Cmp* c = rig.band(310, 310 + k.width + 1);
    ASSERT_EQ(c->Dx(), static_cast<float>(k.width));
    CascadeLaneRig::structureAbove(c, 64.0f);
    rig.det->candidateBoxes[0] = MyRect{c->minx + k.dx, c->miny,
                                        static_cast<int>(c->Dx1()) + k.dwidth,
                                        static_cast<int>(c->Dy1())};
    rig.det->candidateBoxCount = 1;
    rig.judge(c);
    EXPECT_EQ(rig.m.persisted, k.persisted) << idText(rig.m.turnEndedAt);
  }
}

// Nothing is judged without a candidate, without one of the pictures the
// rules read, or for a component without pixels: the call says no and the
// candidate keeps its role.
TEST(ShadowCascadeRules, NothingIsJudgedWithoutTheCandidateOrItsPictures) {
  for (int missing = 0; missing < 6; ++missing) {
    SCOPED_TRACE(missing);
    CascadeLaneRig rig(1);
    Cmp* c = rig.carBand();
    CascadeLaneRig::structureAbove(c, 64.0f);
    const int16_t role = c->role;
    Cmp* judged = c;
    switch (missing) {
      case 0: judged = nullptr; break;
      case 1: rig.det->grayView = nullptr; break;
      case 2: rig.det->colourView = nullptr; break;
      case 3: rig.det->followMaskView = nullptr; break;
      case 4: rig.det->widthHistoryView = nullptr; break;
      default: c->maxx = c->minx - 1; break;
    }
    EXPECT_FALSE(rig.judge(judged));
    EXPECT_EQ(c->role, role);
  }
  // The same band with everything at hand survives.
  CascadeLaneRig rig(1);
  Cmp* c = rig.carBand();
  CascadeLaneRig::structureAbove(c, 64.0f);
  EXPECT_TRUE(rig.judge(c)) << idText(rig.m.rejectedBy);
}

// Red under the band, either a bright red (R at least 201, G and B at most
// 129) or a dark one (R at least 121, G and B at most 89): three pixels of
// each colour at the limits reject the band, one step past a limit they do
// not.
TEST(ShadowCascadeRules, RedBelowTheBandIsEitherShadeOfRed) {
  struct Row {
    int b, g, r;
    bool red;
  } rows[] = {
      {129, 129, 201, true}, {129, 129, 200, false}, {129, 130, 201, false},
      {130, 129, 201, false}, {89, 89, 121, true},   {89, 89, 120, false},
      {89, 90, 121, false},  {90, 89, 121, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(testing::Message() << k.b << "," << k.g << "," << k.r);
    CascadeLaneRig rig(1);
    Cmp* c = rig.carBand();
    rig.paint(350, c->maxy + 2, 353, c->maxy + 3, k.b, k.g, k.r);
    rig.judge(c);
    EXPECT_EQ(idText(rig.m.rejectedBy) == "red-below-band", k.red) << idText(rig.m.rejectedBy);
  }
}
