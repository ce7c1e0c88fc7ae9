// The distance and track rules of the day shadow pass with the lane lines
// found, so that the lane-width distance and the lane branches take part: a
// band is labelled from a painted frame and handed to the distance choice and
// the results stage as the pass hands it its best candidate.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_pass_frame.h"
#include "tests/engine/vehicles/pass_rig.h"

namespace {

// The band of the rig's car, 49 columns wide on rows [178, 188): about
// 28.5 m by its width and 30 m by the lane width at its bottom row.
constexpr int kBandLeft = 336, kBandRight = 385, kBandTop = 178, kBandBottom = 188;

// The pass rig's road with its lane lines found: from (100, 403) and
// (620, 403) to the horizon point (360, 134), full resolution.
struct LaneTrackRig : PassRig {
  static constexpr float kLeftX = 100.0f, kRightX = 620.0f, kBottomRow = 403.0f;
  Analyze* labels = nullptr;
  int top = 0, bottom = 0;

  explicit LaneTrackRig(int scale = 1) : PassRig(scale) {
    // The tables take the lane detector's half-resolution points.
    setLanesOfInterest(kLeftX / 2, kBottomRow / 2, kRightX / 2, kBottomRow / 2, kHorizonX / 2.0f,
                       kHorizonY / 2.0f, kHeight - 1);
    setLanesOfInterestCur(kLeftX / 2, kBottomRow / 2, kRightX / 2, kBottomRow / 2,
                          kHorizonX / 2.0f, kHorizonY / 2.0f, kHeight - 1);
    // The detector keeps the lane points at its working scale.
    shadowDetector& d = *det;
    const float s = static_cast<float>(scale);
    d.leftX = kLeftX / s, d.leftY = kBottomRow / s;
    d.rightX = kRightX / s, d.rightY = kBottomRow / s;
    d.topX = kHorizonX / s, d.topY = kHorizonY / s;
    d.refScale = static_cast<float>(2 / scale) * 1.25f;  // the rig's frame is cropped
    d.widthFactor = 1.25f;
    d.threshold = 60;
    d.horizonRow = kHorizonY / scale;
    d.horizonCol = kHorizonX / scale;
    const int W = kWidth / scale, H = kHeight / scale;
    top = d.horizonRow - W / 15;
    bottom = getBottom(top, H, nullptr, &results) / scale;
    d.topLimit = top;
    d.bottomLimit = bottom;
    d.bandHeight = H - top - 1;
    car.leftLaneAngle = car.rightLaneAngle = 30.0f;
    car.leftLaneAge = car.rightLaneAge = 30;
  }
  ~LaneTrackRig() { det->deleteTmpImages(); }

  // A dark band over full-resolution columns [x0, x1) and rows [y0, y1),
  // labelled; the pass's widest component.
  Cmp* band(int x0, int y0, int x1, int y1) {
    paint(x0, y0, x1, y1, 20, 20, 20);
    det->deleteTmpImages();
    det->buildTmpImages(bgra.data());
    det->doAnalyze(&labels, top, bottom, nullptr, 0);
    if (labels == nullptr || labels->compCount < 1) return nullptr;
    return labels->comps[0];
  }
  // The rig's band labelled, then given the box [minx, maxx] x [miny, maxy]
  // (inclusive), so that a rule's limit can be met to the column.
  Cmp* shapedBand(int minx, int maxx, int miny, int maxy) {
    Cmp* b = band(kBandLeft, kBandTop, kBandRight, kBandBottom);
    if (b == nullptr) return nullptr;
    b->minx = minx;
    b->maxx = maxx;
    b->miny = miny;
    b->maxy = maxy;
    return b;
  }
  // The distance choice and the results stage for `best` against the
  // previous box `prev`; returns the frame's distance.
  double decide(Cmp* best, const MyRect& prev, bool lightSearchRun = false) {
    shadowDetector::Frame f;
    f.identifier = identifier.get();
    f.lightSearchRun = lightSearchRun;
    f.pixels = bgra.data();
    f.fps = 10.0f;
    f.results = &results;
    f.prev = prev;
    f.best = best;
    det->lastBox = prev;
    results.distance = 0.0f;
    det->chooseDistance(f);
    det->publishResults(f);
    return f.dist;
  }
};

const MyRect kBandBox{kBandLeft, kBandTop, kBandRight - kBandLeft, kBandBottom - kBandTop};

// Two offsets a, b for which a window of the values v - a, v + a, v - b,
// v + b and v, pushed in that order, has exactly the spread `target` in
// single precision (a about 1.5 times the target, b about half of it);
// false when none lies near.
bool offsetsForSpread(float v, float target, float& a, float& b) {
  const float step = std::nextafter(v, 100.0f) - v;  // the values' own step
  for (int i = 0; i < 400; ++i)
    for (int j = 0; j < 400; ++j) {
      a = target * 1.5f + static_cast<float>(i - 200) * step;
      b = target * 0.5f + static_cast<float>(j) * step;
      MovingAverage m;
      m.clear(5);
      for (float x : {v - a, v + a, v - b, v + b, v}) m.push(x);
      if (m.spread() == target) return true;
    }
  return false;
}

// 331 columns low in the picture: 3 m by its width and narrower than the
// lane at its bottom row, so that its own distance is the one kept.
const MyRect kNearBand{195, 320, 331, 11};

// A rejected distance publishes 0 and ends the track, but the band is still
// the box to follow: `lastBox` stays and the lost count goes back to 0. The
// jump and the dark top also start the filters afresh; the too-near rule
// does not, and spares a band the choice split off.
TEST(ShadowTrackLanes, ARejectedDistanceKeepsItsBox) {
  struct Row {
    const char* name;
    MyRect band;  // full resolution
    void (*set)(LaneTrackRig&, Cmp*);
    bool rejected, jump;
  } rows[] = {
      {"a jump of more than 10 m from the last distance", kBandBox,
       [](LaneTrackRig& r, Cmp* b) {
         r.det->speed = 30;
         r.car.lastDistance = 45.0f;
         b->overlapCode = 1;
       },
       true, true},
      {"the same jump from a band that does not overlap the last box", kBandBox,
       [](LaneTrackRig& r, Cmp*) {
         r.det->speed = 30;
         r.car.lastDistance = 45.0f;
       },
       false, false},
      {"a dark top of the picture on a new track", kBandBox,
       [](LaneTrackRig& r, Cmp*) { r.paint(0, 0, PassRig::kWidth, 12, 30, 30, 30); }, true, true},
      {"a dark top of the picture at one column of the two", kBandBox,
       [](LaneTrackRig& r, Cmp*) { r.paint(0, 0, PassRig::kWidth / 2 - 1, 12, 30, 30, 30); }, false,
       false},
      {"a band under 3 m", kNearBand, [](LaneTrackRig&, Cmp*) {}, true, false},
      {"a band under 3 m that the choice split off", kNearBand,
       [](LaneTrackRig&, Cmp* b) { b->strong = 1; }, false, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.band(k.band.x, k.band.y, k.band.x + k.band.width, k.band.y + k.band.height);
    ASSERT_NE(b, nullptr);
    k.set(rig, b);
    rig.det->lostCount = 4;
    rig.det->trackCount = 0;
    rig.car.carDist = 7.0f;
    const MyRect prev{b->minx, b->miny, truncToInt(b->Dx1()), truncToInt(b->Dy1())};
    const double dist = rig.decide(b, prev);
    if (k.rejected) {
      EXPECT_EQ(dist, 0.0);
      EXPECT_EQ(rig.results.distance, 0.0f);
      EXPECT_EQ(rig.car.carDist, 0.0f);
      EXPECT_EQ(rig.det->current.width, 0);
    } else {
      EXPECT_GT(dist, 0.0);
      EXPECT_EQ(rig.results.distance, static_cast<float>(dist));
      EXPECT_EQ(rig.det->current.width, prev.width);
    }
    EXPECT_EQ(rig.car.distanceJump, k.jump);
    EXPECT_EQ(rig.det->lostCount, 0);
    EXPECT_EQ(rig.det->lastBox.x, prev.x);
    EXPECT_EQ(rig.det->lastBox.width, prev.width);
    EXPECT_EQ(rig.det->lastBox.height, prev.height);
  }
}

// The choice between the two distances starts at the steady-shadow test
// only from 51 km/h: with a steady band series and a steadier lane series,
// that test hands over to the lane width; below, the band's own width holds.
TEST(ShadowTrackLanes, TheLaneChoiceStartsAt51) {
  for (int speed : {50, 51}) {
    SCOPED_TRACE(speed);
    LaneTrackRig rig;
    Cmp* b = rig.band(kBandLeft, kBandTop, kBandRight, kBandBottom);
    ASSERT_NE(b, nullptr);
    rig.det->speed = speed;
    rig.car.lastDistance = 29.0f;
    kalmanSetShadow(false);
    // Two earlier frames of the same band: its width distance wavers by a
    // metre, its lane distance not at all.
    rig.decide(b, kBandBox);
    const float S = static_cast<float>(rig.det->current.shadowDistance);
    const float L = static_cast<float>(rig.det->current.laneDistance);
    ASSERT_GT(L - S, 1.0f);
    shadowLaneVaraiations.reset();
    shadowLaneVaraiations.predict(S - 0.5f, L);
    shadowLaneVaraiations.predict(S + 0.5f, L);
    kalmanSetShadow(false);
    rig.det->trackCount = 0;
    EXPECT_EQ(rig.decide(b, kBandBox), speed >= 51 ? L : S);
  }
}

// A band confirms the track against the previous box only when it is wider
// than `minWidth`; one exactly that wide leaves the confirmation as it was.
TEST(ShadowTrackLanes, ConfirmationNeedsABandWiderThanTheMinimum) {
  struct Row {
    int minWidth, width;
    bool overlaps, before, after;
  } rows[] = {
      {10, 10, true, false, false}, {10, 11, true, false, true},
      {10, 10, false, true, true},  {10, 11, false, true, false},
      {7, 7, true, false, false},   {7, 8, true, false, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.minWidth * 100 + k.width * 10 + k.overlaps);
    LaneTrackRig rig;
    Cmp* b = rig.band(355, kBandTop, 355 + k.width, kBandBottom);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(truncToInt(b->Dx1()), k.width);
    rig.det->minWidth = k.minWidth;
    rig.car.shadowConfirmed = k.before;
    const MyRect prev = k.overlaps ? MyRect{355, kBandTop, k.width, 10} : MyRect{100, 300, 20, 5};
    EXPECT_GT(rig.decide(b, prev), 0.0);
    EXPECT_EQ(rig.car.shadowConfirmed, k.after);
  }
}

// Far from a distance above 42 m, a band more than 12 m nearer loses its
// likeness to the ring's band, and with it the exemption of a like band at
// speed from the jump test.
TEST(ShadowTrackLanes, AJumpFromBeyond42mClearsTheLikeness) {
  struct Row {
    float last;
    bool cleared;
  } rows[] = {{45.0f, true}, {42.0f, false}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.last);
    LaneTrackRig rig;
    Cmp* b = rig.band(kBandLeft, kBandTop, kBandRight, kBandBottom);
    ASSERT_NE(b, nullptr);
    b->overlapCode = 1;
    rig.car.lastDistance = k.last;
    // The ring's entry: the same band, published by its width.
    ShadowDistance& old = rig.det->distanceHistory[0];
    old.shadowDistance = old.distance = 28.5;
    old.laneDistance = 30.0;
    kalmanSetShadow(true);
    const double dist = rig.decide(b, kBandBox);
    const double S = rig.det->current.shadowDistance;
    ASSERT_GT(std::fabs(S - k.last), 12.0);
    if (k.cleared) {
      EXPECT_EQ(rig.det->shadowRatio, 0.0);
      EXPECT_EQ(dist, 0.0);
    } else {
      EXPECT_NEAR(rig.det->shadowRatio, 1.0, 0.01);
      EXPECT_EQ(dist, S);
    }
  }
}

// A flat band near the top of the dark band is taken only inside the road
// corridor (columns 216 .. 504 here, the band's top row 86): the flatter and
// the higher, the wider the margin it must keep from the corridor's sides.
TEST(ShadowTrackLanes, TheCorridorGatesOfFlatHighBands) {
  struct Row {
    const char* name;
    int minx, maxx, below, height;  // `below`: rows of the top under row 86
    bool taken;
  } rows[] = {
      {"2.8 high, 9 down, 70 from the right side", 434, 474, 9, 7, true},
      {"2.8 high, 9 down, 69 from the right side", 435, 475, 9, 7, false},
      {"2.8 high, 9 down, ending 70 inside the left side", 246, 286, 9, 7, true},
      {"2.8 high, 9 down, ending 69 inside the left side", 245, 285, 9, 7, false},
      {"2.8 high, 10 down", 440, 480, 10, 7, true},
      {"3.2 high, 9 down", 440, 480, 9, 8, true},
      {"0.8 high, 13 down", 440, 480, 13, 2, false},
      {"0.8 high, 14 down", 440, 480, 14, 2, true},
      {"1.2 high, 13 down", 440, 480, 13, 3, true},
      {"narrow, 4.8 high, 13 down, 50 from the right side", 454, 473, 13, 12, true},
      {"narrow, 4.8 high, 13 down, 49 from the right side", 455, 474, 13, 12, false},
      {"narrow, 4.8 high, 14 down", 460, 479, 14, 12, true},
      {"narrow, 6 high, 13 down", 460, 479, 13, 15, true},
      {"8 wide, 4.8 high, 13 down", 460, 480, 13, 12, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.shapedBand(k.minx, k.maxx, rig.top + k.below, rig.top + k.below + k.height);
    ASSERT_NE(b, nullptr);
    const double dist = rig.decide(b, MyRect{0, 0, 0, 0});
    EXPECT_EQ(dist != -1.0, k.taken) << dist;
    if (!k.taken) {
      EXPECT_EQ(rig.det->lastBox.width, 0);
    }
  }
}

// A far distance after a long near track is another object: with at least 31
// detections and the last three of the ring under 6 m, a distance above 9 m
// is dropped and the track lost.
TEST(ShadowTrackLanes, AFarDistanceAfterALongNearTrackIsDropped) {
  struct Row {
    const char* name;
    double dist;
    int trackCount;
    int farEntry;  // the ring entry (0..2 back from the newest) at 7 m; -1 none
    bool dropped;
  } rows[] = {
      {"10 m after 31 near detections", 10.0, 31, -1, true},
      {"10 m after 30", 10.0, 30, -1, false},
      {"9 m after 31", 9.0, 31, -1, false},
      {"the newest entry far", 10.0, 31, 0, false},
      {"the one before far", 10.0, 31, 1, false},
      {"two before far", 10.0, 31, 2, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    shadowDetector& d = *rig.det;
    for (ShadowDistance& e : d.distanceHistory) e.distance = 5.0;
    if (k.farEntry >= 0) d.distanceHistory[(k.trackCount + 10 - k.farEntry) % 10].distance = 7.0;
    d.trackCount = k.trackCount;
    d.lastBox = kBandBox;
    d.lostCount = 0;
    shadowDetector::Frame f;
    f.results = &rig.results;
    f.dist = k.dist;
    rig.results.distance = static_cast<float>(k.dist);
    d.publishResults(f);
    EXPECT_EQ(f.dist, k.dropped ? -1.0 : k.dist);
    EXPECT_EQ(rig.results.distance, k.dropped ? 0.0f : static_cast<float>(k.dist));
    EXPECT_EQ(d.lostCount, k.dropped ? 1 : 0);
    EXPECT_EQ(d.lastBox.width, k.dropped ? 0 : kBandBox.width);
  }
}

// The track goes on when the band overlaps the previous box by any of its
// three grades, the weaker two only on a track already a few frames long;
// otherwise it starts again.
TEST(ShadowTrackLanes, WhichOverlapContinuesTheTrack) {
  struct Row {
    int ov1, ov2, ov3, trackCount;
    bool continues;
  } rows[] = {
      {1, 0, 0, 0, true},  {0, 1, 0, 3, true},  {0, 2, 0, 3, true}, {0, 1, 0, 2, false},
      {0, 0, 1, 4, true},  {0, 0, 1, 3, false}, {0, 0, 0, 9, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.ov1 * 1000 + k.ov2 * 100 + k.ov3 * 10 + k.trackCount);
    LaneTrackRig rig;
    Cmp* b = rig.band(kBandLeft, kBandTop, kBandRight, kBandBottom);
    ASSERT_NE(b, nullptr);
    b->overlapCode = static_cast<int16_t>(k.ov1);
    b->overlapLineCode = static_cast<int16_t>(k.ov2);
    b->overlapRectsCode = static_cast<int16_t>(k.ov3);
    shadowDetector& d = *rig.det;
    d.trackCount = k.trackCount;
    rig.car.trackHits = 5;
    d.current.distance = 21.0;
    d.keepTrack(b);
    EXPECT_EQ(d.trackCount, k.continues ? k.trackCount + 1 : 0);
    EXPECT_EQ(rig.car.trackHits, k.continues ? 6 : 0);
    EXPECT_EQ(d.distanceHistory[k.continues ? (k.trackCount + 1) % 10 : 0].distance, 21.0);
  }
}

// A band more than once and less than four times as wide as the lane at its
// bottom row (51 columns on row 160) is not one car's shadow: the lane width's
// distance is taken.
TEST(ShadowTrackLanes, ABandWiderThanTheLaneTakesTheLaneDistance) {
  struct Row {
    int width;  // Dx, working columns
    bool lane;
  } rows[] = {{51, false}, {52, true}, {203, true}, {204, false}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.width);
    LaneTrackRig rig;
    ASSERT_EQ(getLaneOfInterest(160, 1) - getLaneOfInterest(160, 0), 51);
    Cmp* b = rig.shapedBand(360 - k.width / 2, 360 - k.width / 2 + k.width, 150, 160);
    ASSERT_NE(b, nullptr);
    const double dist = rig.decide(b, MyRect{0, 0, 0, 0});
    EXPECT_EQ(dist, k.lane ? rig.det->current.laneDistance : rig.det->current.shadowDistance);
  }
}

// Against the last distance, below 40 km/h: a jump of more than 10 m, or of
// more than 3 m to less than 0.4 of the larger, is rejected.
TEST(ShadowTrackLanes, TheJumpAgainstTheLastDistance) {
  struct Row {
    const char* name;
    int width;  // working columns of the band, about 28.5 m at 49 and 5.7 at 205
    int top;    // narrower than the lane at its bottom row
    float last;
    bool rejected;
  } rows[] = {
      {"28.5 m after 33 m: 4.5 m, 0.86", 49, kBandTop, 33.0f, false},
      {"28.5 m after 39 m: 10.5 m", 49, kBandTop, 39.0f, true},
      {"5.7 m after 2 m: 3.7 m, 0.35", 205, 290, 2.0f, true},
      {"5.7 m after 3 m: 2.7 m, 0.53", 205, 290, 3.0f, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.shapedBand(360 - k.width / 2, 360 - k.width / 2 + k.width - 1, k.top, k.top + 9);
    ASSERT_NE(b, nullptr);
    b->overlapCode = 1;
    rig.det->speed = 30;
    rig.car.lastDistance = k.last;
    kalmanSetShadow(true);
    // The ring's entry: the band published by its width, so that its own
    // distance is kept.
    ShadowDistance& old = rig.det->distanceHistory[0];
    old.distance = old.shadowDistance = 20.0;
    old.laneDistance = 25.0;
    const double dist = rig.decide(b, MyRect{b->minx, b->miny, k.width, 10});
    EXPECT_EQ(dist == 0.0, k.rejected) << dist << " S " << rig.det->current.shadowDistance;
  }
}

// A flat narrow band far below the lanes' meeting point is more likely a
// mark on the road than a car's shadow: its lane width's distance is taken.
TEST(ShadowTrackLanes, AFarFlatNarrowBandTakesTheLaneDistance) {
  struct Row {
    const char* name;
    int width, height, bottom;  // Dx1, Dy1 and maxy
    bool lane;
  } rows[] = {
      {"29 wide, 4 high, 41 rows below", 30, 4, 175, true},
      {"30 wide", 31, 4, 175, false},
      {"5 high", 30, 5, 175, true},
      {"6 high", 30, 6, 175, false},
      {"20 wide, 5 high", 20, 5, 175, true},
      {"18 wide, 5 high", 18, 5, 175, false},
      {"40 rows below", 30, 4, 174, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.shapedBand(345, 345 + k.width - 1, k.bottom - k.height + 1, k.bottom);
    ASSERT_NE(b, nullptr);
    const double dist = rig.decide(b, MyRect{0, 0, 0, 0});
    EXPECT_EQ(dist, k.lane ? rig.det->current.laneDistance : rig.det->current.shadowDistance);
  }
}

// A band that jumps from the ring's band distance while its lane distance
// stays near the ring's own marks a jump: the band distance moved by more
// than the tolerance (2 m below 24 m, 3 m below 32 m) and more than the lane
// distance, and the two distances agree within 1.5 m or the lane distance
// moved less than 1.5 m.
TEST(ShadowTrackLanes, AJumpOfTheBandWhileTheLaneStays) {
  struct Row {
    const char* name;
    int width;          // 49: 28.5 m by width and 30.0 by lane; 60: 23.0 and 30.0
    double moved, laneMoved;
    bool jump;
  } rows[] = {
      {"28.5 m, moved 5, lane 3, the two within 1.5", 49, 5.0, 3.0, true},
      {"28.5 m, moved 2.9, lane 1", 49, 2.9, 1.0, false},
      {"28.5 m, moved 3.1, lane 1", 49, 3.1, 1.0, true},
      {"28.5 m, moved 5, lane 5.5", 49, 5.0, 5.5, false},
      {"23 m, moved 2.5, lane 1", 60, 2.5, 1.0, true},
      {"23 m, moved 2.5, lane 1.6", 60, 2.5, 1.6, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.shapedBand(360 - k.width / 2, 360 - k.width / 2 + k.width - 1, kBandTop,
                            kBandBottom - 1);
    ASSERT_NE(b, nullptr);
    float L = 0.0f;
    const double S = static_cast<float>(
        calcDistance(k.width, PassRig::kWidth, 0, PassRig::kHeight, L, 0));
    calcDistance(k.width, PassRig::kWidth, PassRig::kHeight - b->maxy, PassRig::kHeight, L, 0);
    ASSERT_EQ(std::fabs(S - L) < 1.5, k.width == 49) << S << " " << L;
    shadowDetector& d = *rig.det;
    d.trackCount = 1;
    ShadowDistance& old = d.distanceHistory[1];
    old.shadowDistance = S - k.moved;
    old.laneDistance = L - k.laneMoved;
    old.distance = old.shadowDistance;
    rig.car.lastDistance = static_cast<float>(S);
    kalmanSetShadow(true);
    EXPECT_EQ(rig.decide(b, MyRect{b->minx, b->miny, k.width, 10}), S);
    EXPECT_EQ(rig.car.distanceJump, k.jump);
  }
}

// After the lane distance was taken in the ring's newest entry, a lane series
// that wavers by more than a metre beside a steady band series hands back to
// the band and marks a jump.
TEST(ShadowTrackLanes, AWaveringLaneSeriesAfterALaneEntryHandsBackToTheBand) {
  struct Row {
    const char* name;
    bool laneEntry;  // the newest ring entry published its lane distance
    float laneSpread, bandSpread;
    bool jump;
  } rows[] = {
      {"lane entry, lane wavers, band steady", true, 2.0f, 0.3f, true},
      {"band entry", false, 2.0f, 0.3f, false},
      {"lane steadier", true, 0.8f, 0.3f, false},
      {"band wavers too", true, 2.0f, 0.5f, false},
      {"band spread exactly 0.4", true, 2.0f, 0.4f, false},
      {"band spread 0.399", true, 2.0f, 0.399f, true},
      {"lane spread exactly 1", true, 1.0f, 0.3f, false},
      {"lane spread just over 1", true, 1.0000001f, 0.3f, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.band(kBandLeft, kBandTop, kBandRight, kBandBottom);
    ASSERT_NE(b, nullptr);
    rig.det->speed = 50;  // the choice starts at the band's own distance
    rig.car.lastDistance = 29.0f;
    kalmanSetShadow(false);
    rig.decide(b, kBandBox);
    const float S = static_cast<float>(rig.det->current.shadowDistance);
    const float L = static_cast<float>(rig.det->current.laneDistance);
    ShadowDistance& old = rig.det->distanceHistory[0];
    old.shadowDistance = S;
    old.laneDistance = L;
    old.distance = k.laneEntry ? L : S;
    // Four earlier frames, pairs below and above this frame's values.
    float sa = 0.0f, sb = 0.0f, la = 0.0f, lb = 0.0f;
    ASSERT_TRUE(offsetsForSpread(S, k.bandSpread, sa, sb));
    ASSERT_TRUE(offsetsForSpread(L, k.laneSpread, la, lb));
    shadowLaneVaraiations.reset();
    shadowLaneVaraiations.predict(S - sa, L - la);
    shadowLaneVaraiations.predict(S + sa, L + la);
    shadowLaneVaraiations.predict(S - sb, L - lb);
    shadowLaneVaraiations.predict(S + sb, L + lb);
    kalmanSetShadow(false);
    rig.det->trackCount = 0;
    rig.car.distanceJump = false;
    rig.decide(b, kBandBox);
    EXPECT_EQ(shadowLaneVaraiations.shadowWindow.spread(), k.bandSpread);
    EXPECT_EQ(shadowLaneVaraiations.laneWindow.spread(), k.laneSpread);
    EXPECT_EQ(rig.car.distanceJump, k.jump);
  }
}

// The lane distance is preferred (and the jump test of the band skipped) only
// with the lanes' meeting row above 0, when the last distance lies nearer the
// lane distance than the band's.
TEST(ShadowTrackLanes, TheLanePreferenceNeedsTheLanes) {
  struct Row {
    const char* name;
    float topY;
    bool lastAtLane;  // the last distance the lane's, else the band's
    bool jump;
  } rows[] = {
      {"lanes meeting on row 134, the last distance the lane's", 134.0f, true, false},
      {"lanes meeting on row 0.05", 0.05f, true, false},
      {"no lanes (row 0)", 0.0f, true, true},
      {"lanes meeting on row 134, the last distance the band's", 134.0f, false, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.shapedBand(336, 384, kBandTop, kBandBottom - 1);
    ASSERT_NE(b, nullptr);
    float L = 0.0f;
    const double S =
        static_cast<float>(calcDistance(49, PassRig::kWidth, 0, PassRig::kHeight, L, 0));
    calcDistance(49, PassRig::kWidth, PassRig::kHeight - b->maxy, PassRig::kHeight, L, 0);
    shadowDetector& d = *rig.det;
    d.topY = k.topY;
    rig.car.leftLaneAge = 10;  // a young left line
    // The ring's band moved 5 m, its lane 3 m: a jump of the band.
    d.trackCount = 1;
    ShadowDistance& old = d.distanceHistory[1];
    old.shadowDistance = S - 5.0;
    old.laneDistance = L - 3.0;
    old.distance = old.shadowDistance;
    rig.car.lastDistance = k.lastAtLane ? L : static_cast<float>(S);
    kalmanSetShadow(true);
    EXPECT_EQ(rig.decide(b, MyRect{b->minx, b->miny, 49, 10}), S);
    EXPECT_EQ(rig.car.distanceJump, k.jump);
  }
}

// Without lanes (meeting row 0) the chosen distance stands; with them, a
// near band high up by the lanes' meeting row whose lane distance is far
// takes the lane distance.
TEST(ShadowTrackLanes, ANearBandUnderTheMeetingRowTakesAFarLaneDistance) {
  struct Row {
    float topY;
    bool lane;
  } rows[] = {{0.0f, false}, {1.0f, true}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.topY);
    LaneTrackRig rig;
    // A band 75 columns wide (18 m) on rows [3, 19]; on its bottom row a
    // lane 100 columns wide, 34 m by the lane width.
    Cmp* b = rig.shapedBand(320, 394, 3, 19);
    ASSERT_NE(b, nullptr);
    lanesOfInterest[19][0] = 310;
    lanesOfInterest[19][1] = 410;
    rig.det->topY = k.topY;
    kalmanSetShadow(true);
    const double dist = rig.decide(b, MyRect{0, 0, 0, 0});
    const double S = rig.det->current.shadowDistance, L = rig.det->current.laneDistance;
    ASSERT_LT(S, 20.0);
    ASSERT_GT(L, 30.0);
    EXPECT_EQ(dist, k.lane ? L : S);
  }
}

// A band nearer than 3 m by the distance kept is rejected, 3 m exactly
// included; here a far flat narrow band takes its lane distance, which a
// lane 800 columns wide on its bottom row makes exactly 3 m.
TEST(ShadowTrackLanes, ADistanceOfExactly3mIsTooNear) {
  struct Row {
    int laneWidth;
    bool rejected;
  } rows[] = {{800, true}, {799, false}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.laneWidth);
    LaneTrackRig rig;
    setWidthOffset(146);  // 1012 columns in the distance model
    // 20 x 5, its bottom 46 rows under the lanes' meeting row.
    Cmp* b = rig.shapedBand(345, 364, 176, 180);
    ASSERT_NE(b, nullptr);
    lanesOfInterest[180][0] = 0;
    lanesOfInterest[180][1] = k.laneWidth;
    areaOfInterest[180][2] = 0;
    areaOfInterest[180][3] = k.laneWidth;
    kalmanSetShadow(true);
    const double dist = rig.decide(b, MyRect{0, 0, 0, 0});
    const float L = static_cast<float>(rig.det->current.laneDistance);
    ASSERT_EQ(L == 3.0f, k.rejected) << L;
    EXPECT_EQ(dist, k.rejected ? 0.0 : static_cast<double>(L));
    EXPECT_EQ(rig.results.distance, k.rejected ? 0.0f : L);
  }
}

// At working scale 2 a far flat narrow band (22 working columns, 46 at full
// resolution) is about 30 m by its width. The lane distance replaces it
// unless it is above 30 m and within 1.5 m of the last distance.
TEST(ShadowTrackLanes, AFarNarrowBandNearTheLastDistanceKeepsItsOwn) {
  struct Row {
    const char* name;
    int width;  // Dx1, working columns
    float last;
    bool own;
  } rows[] = {
      {"30.5 m after 30.5 m", 23, 30.5f, true},
      {"30.5 m after 32.5 m", 23, 32.5f, false},
      {"29.1 m after 29.1 m", 24, 29.1f, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig(2);
    // 5 rows high, its bottom 53 working rows under the meeting row 67.
    Cmp* b = rig.shapedBand(170, 170 + k.width - 1, 116, 120);
    ASSERT_NE(b, nullptr);
    rig.car.lastDistance = k.last;
    kalmanSetShadow(true);
    const double dist = rig.decide(b, MyRect{0, 0, 0, 0});
    const double S = rig.det->current.shadowDistance, L = rig.det->current.laneDistance;
    ASSERT_GT(std::fabs(S - L), 1.0);
    EXPECT_EQ(dist, k.own ? S : L) << "S " << S << " L " << L;
  }
}

// With no lights distance of its own, the lights bound takes the identifier's
// last car once the identifier has seen it in one frame: a car 34 columns
// wide (40 m) farther than both measures of the rig's band pulls the lane
// input of the distance filter to the nearest earlier band distance below it.
TEST(ShadowTrackLanes, TheLightsBoundReadsALastCarSeenOnce) {
  struct Row {
    const char* name;
    int stableCount;
    bool searched;         // the light search around the band ran
    float lightsDistance;  // the lights stage's own, 0 when it has none
    bool pulled;
  } rows[] = {
      {"seen once, searched", 1, true, 0.0f, true},
      {"never seen", 0, true, 0.0f, false},
      {"never seen, a lights distance of 40 m", 0, true, 40.0f, true},
      {"seen once, no search", 1, false, 0.0f, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LaneTrackRig rig;
    Cmp* b = rig.band(kBandLeft, kBandTop, kBandRight, kBandBottom);
    ASSERT_NE(b, nullptr);
    b->overlapCode = 1;
    Cart lastCar = CCarIdentifier::GetEmptyCar();
    lastCar.rect = MyRect{343, 150, 34, 20};
    rig.identifier->SetLastCar(lastCar);
    rig.identifier->stableCount = k.stableCount;
    rig.car.lightsDistance = k.lightsDistance;
    const double carDistance = calcDistanceSimple(34, PassRig::kWidth);
    ASSERT_GT(carDistance, 35.0);
    ASSERT_LT(carDistance, 41.0);
    // Earlier band distances: 35 m is the nearest at or under the car's
    // distance; 41 m lies nearer to it but beyond it, 20 m farther below.
    rig.det->distanceHistory[3].shadowDistance = 20.0;
    rig.det->distanceHistory[4].shadowDistance = 35.0;
    rig.det->distanceHistory[5].shadowDistance = 41.0;
    kalmanSetShadow(true);
    rig.decide(b, kBandBox, k.searched);
    const float L = static_cast<float>(rig.det->current.laneDistance);
    ASSERT_LT(L, 39.0f);
    ASSERT_LT(rig.det->current.shadowDistance, 39.0);
    EXPECT_EQ(shadowLaneFilter.laneDistance, k.pulled ? 35.0f : L);
  }
}

}  // namespace

namespace {

// Any positive distance is a car found, however near: a strong band whose
// lane lines lie so far apart at its row that the lane width puts it a few
// centimetres away still ends a run of misses and keeps the track, where a
// seventh miss would have ended it.
TEST(ShadowTrackLanes, ADistanceOfAFewCentimetresEndsARunOfMisses) {
  LaneTrackRig rig;
  // A flat narrow band far below the lanes' meeting point (its lane width's
  // distance is the one kept), the identifier's last car over it and
  // corners on it, so that it is strong and the too-near rule spares it.
  constexpr int x0 = 347, x1 = 373, y0 = 183, y1 = 188;
  rig.paint(x0, y0, x1, y1, 20, 20, 20);
  Cart lastCar = CCarIdentifier::GetEmptyCar();
  lastCar.rect = MyRect{x0, 150, x1 - x0, 20};
  auto frame = [&] {
    rig.identifier->SetLastCar(lastCar);
    for (int i = 0; i < 6; ++i) {
      rig.det->points[i].x = static_cast<float>(x0 + 2 + 3 * i);
      rig.det->points[i].y = static_cast<float>(y0 + 1);
    }
    rig.det->pointCount = 6;
    return rig.frame();
  };
  // Followed for two frames with the rig's lanes.
  int published = 0;
  for (int n = 0; n < PassRig::kSettleFrames + 2 && published < 2; ++n)
    if (frame() > 0.0f) ++published;
  ASSERT_EQ(published, 2);
  const int track = rig.det->trackCount;
  ASSERT_GE(track, 1);
  ASSERT_TRUE(rig.det->lastCarMatched);

  // Six frames in a row without a distance, then the lane lines found about
  // 2.3 picture widths apart at the band's row.
  rig.det->missCount = 6;
  setLanesOfInterest(-5490 / 2.0f, LaneTrackRig::kBottomRow / 2, 6210 / 2.0f,
                     LaneTrackRig::kBottomRow / 2, PassRig::kHorizonX / 2.0f,
                     PassRig::kHorizonY / 2.0f, PassRig::kHeight - 1);
  const float d = frame();
  ASSERT_GT(d, 0.0f);
  ASSERT_LE(d, 0.1f);
  EXPECT_EQ(rig.det->missCount, 0);
  EXPECT_EQ(rig.det->trackCount, track + 1);
}

}  // namespace
