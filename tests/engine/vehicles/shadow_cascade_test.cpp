// The rules that judge one shadow candidate: synthetic bands under a car on
// the pass rig's road, each changed on one side of a rule's limit, and the
// rule that rejected it (or where its turn ended). A plain car band on a
// fresh track survives them all.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/primitives/colour_tests.h"
#include "tests/engine/vehicles/shadow_cascade_rig.h"

namespace {

std::string text(const char* id) { return id != nullptr ? id : "-"; }

struct Case {
  const char* name;
  std::function<void(CascadeRig&)> scene;  // paints the frame and sets the values
  bool survives;
  const char* rejectedBy;  // "-" when nothing holds it rejected
  const char* endedAt;     // "-" when it survived
  int horizonRow = PassRig::kHorizonY;  // the pass's horizon once the band is labelled
};

void carBand(CascadeRig& r) { r.paintCar(); }

// The rig's band with the lanes' meeting point at (x, 130).
std::function<void(CascadeRig&)> meetingAt(float x) {
  return [x](CascadeRig& r) {
    r.paintCar();
    r.det->topX = x;
    r.det->topY = 130.0f;
  };
}

// A band that matches the car identifier's last car.
std::function<void(CascadeRig&)> lastCarBand(int width, int minWidth) {
  return [=](CascadeRig& r) {
    r.paintCarBand(360 - width / 2, 360 - width / 2 + width);
    r.m.matchLast = true;
    r.det->minWidth = minWidth;
  };
}

// Rules at their limits: for each rule, a scene where it just holds (it is
// the first to reject the band) and one where it just misses (it does not
// reject; a later rule may). The rig's car band is 69 columns wide and 13
// rows high at scale 1, in reference pixels 27.6 x 5.2.
struct LimitRow {
  const char* name;
  std::function<void(CascadeRig&, Cmp*)> set;  // after labelling, before judging
  const char* rule;
  bool fires;
  int bandWidth = 0;  // a bare band this wide instead of the car (columns)
  int bandRows = 13;
};

// Lane angles of the followed car.
std::function<void(CascadeRig&, Cmp*)> angles(float left, float right) {
  return [=](CascadeRig& r, Cmp*) {
    r.car.leftLaneAngle = left;
    r.car.rightLaneAngle = right;
  };
}
// Lanes meeting `rowsAbove` rows above the band's top row.
std::function<void(CascadeRig&, Cmp*)> meetingRowsAbove(int rowsAbove) {
  return [=](CascadeRig& r, Cmp* c) {
    r.det->topX = static_cast<float>(c->CenterBox().x);
    r.det->topY = static_cast<float>(c->miny - rowsAbove);
  };
}
// The hood row `below` rows under the band's bottom row.
std::function<void(CascadeRig&, Cmp*)> hoodBelow(int below) {
  return [=](CascadeRig& r, Cmp* c) { r.call.bottomLimit = c->maxy + below; };
}
// A previous box `width` wide far from the band, on a track of `tc`.
std::function<void(CascadeRig&, Cmp*)> previousBox(int width, int tc) {
  return [=](CascadeRig& r, Cmp*) {
    r.det->lastBox = MyRect{10, 300, width, 5};
    r.det->trackCount = tc;
  };
}
// A previous box `width` wide, a track of `tc` and the last distance.
std::function<void(CascadeRig&, Cmp*)> nearJump(int width, int tc, float lastDistance) {
  return [=](CascadeRig& r, Cmp* c) {
    r.det->lastBox = MyRect{c->minx, c->miny, width, 13};
    r.det->trackCount = tc;
    r.car.lastDistance = lastDistance;
  };
}

// A previous box `width` wide and 13 high whose bottom lies `gap` rows above
// the band's top, on a track of `tc`.
std::function<void(CascadeRig&, Cmp*)> boxAbove(int width, int gap, int tc) {
  return [=](CascadeRig& r, Cmp* c) {
    r.det->lastBox = MyRect{c->minx, c->miny - 13 - gap, width, 13};
    r.det->trackCount = tc;
  };
}

}  // namespace

TEST(ShadowCascade, WhichRuleRejectsABand) {
  const Case cases[] = {
      {"a car's band on a fresh track", carBand, true, "-", "-"},
      // Its width is 69 working columns.
      {"as wide as the least width", [](CascadeRig& r) { r.paintCar(), r.det->minWidth = 69; },
       true, "-", "-"},
      {"narrower than the least width", [](CascadeRig& r) { r.paintCar(), r.det->minWidth = 70; },
       false, "narrower-than-least-width", "size-checkpoint"},
      // With lanes: more than 40 columns right of their meeting point, then
      // more than 25 on a young track.
      {"41 columns right of the meeting point", meetingAt(285.0f), false, "far-from-meeting-column",
       "size-checkpoint"},
      {"40 columns right of the meeting point", meetingAt(286.0f), false,
       "young-off-meeting-column", "size-checkpoint"},
      {"25 columns right of the meeting point", meetingAt(301.0f), true, "-", "-"},
      {"wholly above the horizon", carBand, false, "above-horizon", "shape-checkpoint", 188},
      {"its bottom row on the horizon", carBand, true, "-", "-", 187},
      {"red tail lights under it, neutral hood",
       [](CascadeRig& r) {
         r.paintCar();
         r.paint(330, 188, 340, 192, 40, 40, 220);
       },
       false, "red-below-band", "size-checkpoint"},
      {"red under it, greenish hood",
       [](CascadeRig& r) {
         r.paintCar();
         r.paint(330, 188, 340, 192, 40, 40, 220);
         r.paint(0, PassRig::kHeight - 30, PassRig::kWidth, PassRig::kHeight, 100, 120, 100);
       },
       true, "-", "-"},
      // The last car rescues a band wider than 110 full-resolution columns
      // at the first checkpoint, one of 105 is dropped there.
      {"matches the last car, 120 wide", lastCarBand(120, 200), true, "-", "-"},
      {"matches the last car, 105 wide", lastCarBand(105, 200), false, "narrower-than-least-width",
       "size-checkpoint"},
      {"while the light stage follows a narrower car",
       [](CascadeRig& r) {
         lastCarBand(260, 10)(r);
         r.car.detectionMode = 2;
         r.car.lastLightsBox = MyRect{300, 120, 60, 20};
       },
       false, "-", "lights-car-narrower"},
      // A long track without lanes: the rule about the distance from their
      // meeting point does not apply (it was -1).
      {"a long track without lanes",
       [](CascadeRig& r) {
         r.paintCar();
         r.det->trackCount = 101;
         r.det->lastBox = MyRect{326, 174, 68, 13};
         r.m.ov1 = 1;
       },
       true, "-", "-"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CascadeRig rig;
    k.scene(rig);
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    rig.det->horizonRow = k.horizonRow;
    EXPECT_EQ(rig.judge(c), k.survives);
    EXPECT_EQ(text(rig.m.rejectedBy), k.rejectedBy);
    EXPECT_EQ(text(rig.m.turnEndedAt), k.endedAt);
    if (k.survives) {
      EXPECT_EQ(c->role, 2);
    }
  }
}

TEST(ShadowCascade, RulesAtTheirLimits) {
  const LimitRow rows[] = {
      // A band thinner than 3 rows, narrower than 35 columns, more than 30
      // rows below the lanes' meeting point.
      {"thin band 31 rows below", meetingRowsAbove(31), "thin-narrow-far-below-meeting-point",
       true, 30, 2},
      {"thin band 30 rows below", meetingRowsAbove(30), "thin-narrow-far-below-meeting-point",
       false, 30, 2},
      // A fresh band narrower than 24 columns under flat lanes (one angle
      // below 20, both below 30).
      {"angles 19 and 29", angles(19, 29), "fresh-narrow-on-flat-lanes", true, 20},
      {"angles 29 and 19", angles(29, 19), "fresh-narrow-on-flat-lanes", true, 20},
      {"angles 20 and 29", angles(20, 29), "fresh-narrow-on-flat-lanes", false, 20},
      {"angles 29 and 20", angles(29, 20), "fresh-narrow-on-flat-lanes", false, 20},
      {"angles 19 and 30", angles(19, 30), "fresh-narrow-on-flat-lanes", false, 20},
      {"angles 30 and 19", angles(30, 19), "fresh-narrow-on-flat-lanes", false, 20},
      {"angles 19 and 29 on a track",
       [](CascadeRig& r, Cmp* c) {
         angles(19, 29)(r, c);
         r.det->trackCount = 1;
       },
       "fresh-narrow-on-flat-lanes", false, 20},
      // Narrower than 70 reference pixels with its bottom within 8 rows of
      // the hood row.
      {"hood 7 rows below", hoodBelow(7), "narrow-at-hood", true},
      {"hood 8 rows below", hoodBelow(8), "narrow-at-hood", false},
      // Narrower than 120 columns after a box wider than 200, on a track of
      // at least 11.
      {"after a box 201 wide, track 11", previousBox(201, 11), "narrow-after-wide-box", true},
      {"after a box 200 wide, track 11", previousBox(200, 11), "narrow-after-wide-box", false},
      {"after a box 201 wide, track 10", previousBox(201, 10), "narrow-after-wide-box", false},
      // Width off the previous box by more than 10 columns on a young track
      // while the car was nearer than 4 m (then 6 m).
      {"11 columns off at 3.9 m", nearJump(58, 9, 3.9f), "width-jump-under-4m", true},
      {"10 columns off at 3.9 m", nearJump(59, 9, 3.9f), "width-jump-under-4m", false},
      {"11 columns off at 3.9 m, track 10", nearJump(58, 10, 3.9f), "width-jump-under-4m", false},
      {"11 columns off at 4 m", nearJump(58, 9, 4.0f), "width-jump-under-6m", true},
      {"11 columns off at 5.9 m", nearJump(58, 9, 5.9f), "width-jump-under-6m", true},
      {"11 columns off at 6 m", nearJump(58, 9, 6.0f), "width-jump-under-6m", false},
      // More than 1.3 times as wide as the previous box and wholly more than
      // 5 rows below it, on a track of at least 9, without overlap.
      {"69 over 53, 6 rows below, track 9", boxAbove(53, 6, 9), "widened-below-previous-box",
       true},
      {"69 over 54", boxAbove(54, 6, 9), "widened-below-previous-box", false},
      {"69 over 1", boxAbove(1, 6, 9), "widened-below-previous-box", true},
      {"5 rows below", boxAbove(53, 5, 9), "widened-below-previous-box", false},
      {"track 8", boxAbove(53, 6, 8), "widened-below-previous-box", false},
  };
  for (const LimitRow& k : rows) {
    SCOPED_TRACE(k.name);
    CascadeRig rig;
    if (k.bandWidth > 0) {
      rig.paintCar(0, false);
      rig.paint(PassRig::kCarLeft, PassRig::kBandBottom - k.bandRows,
                PassRig::kCarLeft + k.bandWidth, PassRig::kBandBottom, 20, 20, 20);
    } else {
      rig.paintCar();
    }
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    if (k.bandWidth == 0) {
      ASSERT_EQ(c->Dx(), 69.0f);
    }
    k.set(rig, c);
    rig.judge(c);
    const std::string by = text(rig.m.rejectedBy);
    if (k.fires)
      EXPECT_EQ(by, k.rule) << c->Dx() << "x" << c->Dy();
    else
      EXPECT_NE(by, k.rule) << c->Dx() << "x" << c->Dy();
  }
}

// The dark-frame rows: a big band reaching the hood while the threshold and
// both road means are low.
TEST(ShadowCascade, DarkFrameRows) {
  struct Row {
    const char* name;
    float means;
    int threshold;
    int frameStartMode;
    const char* rejectedBy;
  } rows[] = {
      {"means 24", 24.0f, 20, 0, "dark-frame-wide"},
      {"means 25: the rows that ask more do not hold", 25.0f, 20, 0, "-"},
      {"threshold 25", 24.0f, 25, 0, "-"},
      {"the frame began with the lights stage", 24.0f, 20, 2, "-"},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    CascadeRig rig;
    rig.paint(260, rig.bottom - 70, 460, rig.bottom + 1, 10, 10, 10);
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    // The dark mask ends 8 rows above the hood row; the band reaches within
    // 5 rows of the call's.
    rig.call.bottomLimit = c->maxy + 4;
    // Reference pixels of an uncropped frame: the band is 99 wide, 30 high.
    rig.det->refScale = 2.0f;
    rig.det->threshold = k.threshold;
    rig.call.darkMean = rig.call.bandMean = k.means;
    rig.car.frameStartMode = k.frameStartMode;
    rig.judge(c);
    const std::string by = text(rig.m.rejectedBy);
    if (std::strcmp(k.rejectedBy, "-") != 0)
      EXPECT_EQ(by, k.rejectedBy);
    else
      EXPECT_EQ(by.rfind("dark-frame-", 0), std::string::npos) << by;
  }
}

// A band in the lane records its box for the next frame; the rule that
// compares widths with the previous frame's box reads the width the call
// began with, not the one an earlier candidate of the same call wrote.
TEST(ShadowCascade, TheLaneBoxOfThePreviousFrameIsKeptForTheCall) {
  struct Row {
    int startWidth, writtenWidth;
    const char* rejectedBy;
  } rows[] = {
      {68, 20, "-"},     // the band is as wide as the previous frame's
      {20, 68, "width-off-previous-lane-box"},   // 48 columns apart
      {27, 68, "width-off-previous-lane-box"},   // 41 apart
      {28, 20, "-"},     // 40 apart
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.startWidth);
    CascadeRig rig;
    rig.paintCar();
    rig.det->topX = 360.0f;
    rig.det->topY = 165.0f;  // the band's top 9 rows below the meeting point
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    rig.call.previousLaneWidth = k.startWidth;
    rig.car.laneCandidateBox = MyRect{0, 0, k.writtenWidth, 5};
    rig.judge(c);
    EXPECT_EQ(text(rig.m.rejectedBy), k.rejectedBy);
    // The band itself records its box, rejected or not.
    EXPECT_EQ(rig.car.laneCandidateBox.x, c->minx);
    EXPECT_EQ(rig.car.laneCandidateBox.width, static_cast<int>(c->Dx()));
    EXPECT_EQ(rig.car.largestLaneArea, static_cast<int>(c->Dx1() * c->Dy1()));
  }
  // The call takes its copy from the record when it begins.
  CascadeRig rig;
  rig.car.laneCandidateBox = MyRect{10, 10, 37, 5};
  rig.det->buildTmpImages(rig.bgra.data());
  Cmp *best = nullptr, *second = nullptr, *third = nullptr, *fourth = nullptr;
  rig.det->takeCmp(rig.bgra.data(), nullptr, &best, &second, &third, &fourth, 360, 86, 353, 216,
                   86, 317, 288, 0, 10.0f, 110.0f, 110.0f, rig.identifier.get());
  EXPECT_EQ(rig.car.laneCandidateBox.width, 37);
}

// Support: a band whose box stood among the previous call's candidates
// persisted, and a fresh narrow band without a symmetric body above it is
// rejected only when it did not persist.
TEST(ShadowCascade, PersistenceSparesAFreshNarrowBand) {
  struct Row {
    MyRect previous;  // a box of the previous call's candidates
    bool persisted;
    const char* rejectedBy;
  } rows[] = {
      {{0, 0, 0, 0}, false, "fresh-narrow-asymmetric"},
      {{341, 174, 40, 13}, true, "-"},
      {{346, 174, 40, 13}, false, "fresh-narrow-asymmetric"},  // its left end 5 columns off
      {{341, 174, 45, 13}, false, "fresh-narrow-asymmetric"},  // 5 columns wider
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.previous.x * 100 + k.previous.width);
    CascadeRig rig;
    rig.paint(341, PassRig::kBandTop, 381, PassRig::kBandBottom, 20, 20, 20);
    // With lanes whose meeting point lies 57 rows above its bottom: a band
    // this narrow far below it would be rejected for that.
    rig.det->topX = 360.0f;
    rig.det->topY = 130.0f;
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    rig.det->candidateBoxes[0] = k.previous;
    rig.det->candidateBoxCount = k.previous.width > 0 ? 1 : 0;
    rig.judge(c);
    EXPECT_EQ(rig.m.persisted, k.persisted);
    EXPECT_EQ(text(rig.m.rejectedBy), k.rejectedBy);
  }
}

// The in-area flag: raised by a band that stands at the evaluated mark with
// its top centre in the inner area, not by one rejected before it (both are
// marked evaluated).
TEST(ShadowCascade, TheInAreaFlagComesFromAStandingBand) {
  for (bool rejected : {false, true}) {
    SCOPED_TRACE(rejected);
    CascadeRig rig;
    rig.paintCar();
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    if (rejected) rig.det->horizonRow = 188;  // the band lies above it
    rig.judge(c);
    EXPECT_EQ(rig.det->candidateInArea, rejected ? 0 : 1);
    EXPECT_EQ(c->role, rejected ? 1 : 2);
  }
}

// A band much taller than the previous box on a young overlapping track:
// the quotient of the heights is taken in float and compared with 1.7 in
// double, so 17 over 10 (1.7 in float, a hair above 1.7) rejects. A previous
// box of no height makes any band taller.
TEST(ShadowCascade, TallerThanThePreviousBox) {
  struct Row {
    const char* name;
    int ph, tc, ov1;
    bool rejected;
  } rows[] = {
      {"17 over 10", 10, 0, 1, true},
      {"17 over 11", 11, 0, 1, false},
      {"a previous box of no height", 0, 0, 1, true},
      {"no overlap with the previous box", 10, 0, 0, false},
      {"a track of 9", 10, 9, 1, true},
      {"a track of 10", 10, 10, 1, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    CascadeRig rig;
    rig.paintCar(0, false);
    rig.paint(PassRig::kCarLeft, PassRig::kBandTop, PassRig::kCarRight, PassRig::kBandTop + 18, 20,
              20, 20);
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Dy(), 17.0f);
    // Reference pixels small enough that 17 rows are more than 20 of them.
    rig.det->refScale = 0.5f;
    rig.det->lastBox = MyRect{c->minx, c->miny - 20, static_cast<int>(c->Dx()), k.ph};
    rig.det->trackCount = k.tc;
    rig.m.ov1 = k.ov1;
    rig.judge(c);
    EXPECT_EQ(text(rig.m.rejectedBy) == "taller-than-previous-box", k.rejected)
        << text(rig.m.rejectedBy);
  }
}

// ---- the candidate's column span ---------------------------------------------

namespace {

// A band about 160 columns wide on rows [174, 187): a low strip of `strip`
// rows along its bottom, `leftStrip` rows on its columns left of 300, and a
// full-height block on columns [260, 271), in its left half. Reference pixels of an uncropped frame, so the band is about
// 80 of them wide (no trim from the centre) and 6.5 high (trim from the
// sides: a column is dense above 3.25 pixels).
struct SpanRig : CascadeRig {
  static constexpr int kLeft = 200, kRight = 361, kTop = 174, kBottom = 187;
  static constexpr int kBlock = 260;
  Cmp* band = nullptr;
  SpanRig(int strip, int leftStrip) {
    paint(kLeft, kBottom - strip, kRight, kBottom, 20, 20, 20);
    paint(kLeft, kBottom - leftStrip, 300, kBottom, 20, 20, 20);
    paint(kBlock, kTop, kBlock + 11, kBottom, 20, 20, 20);
    band = label();
    det->refScale = 2.0f;
  }
  unsigned char& mark(int x, int y) {
    return det->followMask[static_cast<size_t>(y) * kWidth + x];
  }
};

}  // namespace

// The span is kept only when both ends are set, at least 10 columns apart,
// and not the band's own ends, also once the previous box has moved it; when
// the previous box lies inside a wide band whose span is unset, the marks
// under the band are cleared except in columns the mask holds strongly.
TEST(ShadowSpan, SpansTheRulesClearAndTheMarksUnderThePreviousBox) {
  struct Row {
    const char* name;
    int strip, leftStrip;
    MyRect prev;  // y and height relative to the band's top
    int first, last;
    bool marksCleared;
  } rows[] = {
      // The left walk stops at the block, the right one finds no dense
      // column: the span has no right end.
      {"a dense column in the left half only", 2, 2, {0, 0, 0, 0}, -1, -1, false},
      // The previous box (overlap grade 2) starts at the block; with no span
      // the marks go and the span becomes the previous box.
      {"a thin previous box inside the band", 2, 2, {SpanRig::kBlock, 0, 90, 1}, SpanRig::kBlock, SpanRig::kBlock + 90, true},
      // Every column up to the previous box dense: the previous box, right
      // of the band's left end (grade 1), widens the span to the whole
      // band, which is no span.
      {"a band dense up to the previous box", 2, 5, {SpanRig::kBlock, 0, 30, 13}, -1, -1, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    SpanRig rig(k.strip, k.leftStrip);
    Cmp* c = rig.band;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->minx, SpanRig::kLeft);
    const float Dx = c->Dx(), Dy = c->Dy(), ref = rig.det->refScale;
    ASSERT_TRUE(Dx / ref >= 70 && Dx / ref < 110 && Dy / ref > 4 && Dy / ref < 8) << Dx << Dy;
    ASSERT_LT(c->boxBySizeR(), 0.45f);
    for (int x = 220; x < 240; ++x)
      for (int y = c->miny; y < c->maxy; ++y) rig.mark(x, y) = 10;
    MyRect prev = k.prev;
    prev.y += c->miny;
    if (prev.width > 0) {
      ASSERT_EQ(checkOverlap(c, prev), k.leftStrip == 2 ? 2 : 1);
    }
    rig.det->refineCandidateSpan(c, prev);
    EXPECT_EQ(c->spanFirst, k.first);
    EXPECT_EQ(c->spanLast, k.last);
    EXPECT_EQ(rig.mark(230, c->miny + 1), k.marksCleared ? 0 : 10);
  }
}

// ---- the competition for best ------------------------------------------------

// A survivor is weighed with its overlap code as the crops left it, the code
// best is read with: a band cropped off the previous box (working code 1,
// stored 0) no longer overlaps it, one cropped onto it (0, stored 1) does.
TEST(ShadowCompetition, ABandBidsWithTheOverlapItsCropsLeft) {
  struct Row {
    const char* name;
    bool bestHeld;      // a band above already holds best, off the previous box
    int working, stored;
    bool takesBest;
  } rows[] = {
      {"best held, cropped onto the previous box", true, 0, 1, true},
      {"best held, cropped off the previous box", true, 1, 0, false},
      {"no best, cropped onto the previous box", false, 0, 1, true},
      {"no best, cropped off the previous box", false, 1, 0, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    CascadeRig rig;
    rig.paintCarBand(PassRig::kCarLeft, PassRig::kCarRight);
    rig.paint(PassRig::kCarLeft, 150, PassRig::kCarRight, 157, 20, 20, 20);
    ASSERT_NE(rig.label(), nullptr);
    ASSERT_GE(rig.labels->compCount, 2);
    Cmp* upper = rig.labels->comps[0];
    Cmp* lower = rig.labels->comps[1];
    if (upper->miny > lower->miny) std::swap(upper, lower);
    ASSERT_LT(upper->maxy, lower->miny);
    rig.det->trackCount = 20;
    rig.car.carDist = 20.0f;
    upper->overlapCode = 0;
    lower->overlapCode = static_cast<int16_t>(k.stored);
    lower->rejected = 0;
    rig.m.ov1 = k.working;
    rig.m.supported = k.bestHeld;  // without best, the bid rests on the overlap
    rig.m.corners = 21;
    Cmp* best = k.bestHeld ? upper : nullptr;
    Cmp* second = nullptr;
    rig.det->compete(lower, rig.m, rig.call, best, second);
    EXPECT_EQ(best == lower, k.takesBest);
  }
}
