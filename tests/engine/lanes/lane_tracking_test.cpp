// The consistency tests a new lane geometry must pass against the previous
// frames and the followed car, one rule per row: a rendered road whose
// lines the detector would take as they are, and a change to the state the
// detector carries from earlier frames that makes one rule reject them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/primitives/hood_row.h"
#include "engine/lanes/lane_frame.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/image_view.h"
#include "tests/engine/lanes/detector_rig.h"
#include "tests/engine/lanes/marking_bench.h"

namespace {

// The rendered road in work-image pixels: both lines meet at (180, 98) and
// reach row 201 at columns 65 and 295.
constexpr float kTopX = 180, kTopY = 98, kLeftX = 65, kRightX = 295;

struct TrackingCase {
  const char* name;
  bool singleLine;  // only the right line is painted
  bool night;
  bool coldStart;   // no lanes from the last frame
  void (*prepare)(DetectorRig&);
  bool accepted;
  double rightBottom = 590;  // painted right line's column on the last row
  double leftBottom = 130;   // and the left one's
  int vpX = 360, vpY = 196;  // where the painted lines meet (full resolution)
};

void nothing(DetectorRig&) {}

class LaneTracking : public ::testing::TestWithParam<TrackingCase> {};

TEST_P(LaneTracking, NewGeometryPassesOnlyTheRulesItMeets) {
  const TrackingCase& c = GetParam();
  DetectorRig rig;
  isNight = c.night;
  RoadScene s;
  s.night = c.night;
  s.rightBottom = c.rightBottom;
  s.leftBottom = c.leftBottom;
  s.vpX = c.vpX;
  s.vpY = c.vpY;
  if (c.singleLine) {
    s.leftDashed = true;
    s.dashLength = 0;  // a dashed line without dashes: not painted
  }
  rig.show(renderRoad(s));
  if (!c.coldStart) rig.setLanes(kLeftX, kRightX, kTopX, kTopY);
  rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = 3;
  c.prepare(rig);
  const int before = rig.lanes.historyCount;
  rig.frame();
  const bool accepted = rig.lanes.historyCount == before + 1;
  EXPECT_EQ(accepted, c.accepted);
  if (accepted) {
    // The pair path stores side 0, the single right line side 2.
    EXPECT_EQ(rig.lanes.history[rig.lanes.historyLast].side, c.singleLine ? 2 : 0);
  }
}

// Last frame's lines met at (180, 98) at an angle `topAngle` (180 minus
// both lines' angles from the vertical), its left line 56 degrees from the
// vertical; the right side's last continuous line reached row 201 at
// column 270. The painted right line (47 degrees from the vertical) then
// opens the lines by more than 20 degrees and lies over 20 columns outside
// that continuous line: a jump.
void jumpFrom(DetectorRig& r, double topAngle, bool departing) {
  const double kDeg = 3.14159265358979 / 180;
  const float lx = static_cast<float>(180 - 103 * std::tan(56 * kDeg));
  const float rx = static_cast<float>(180 + 103 * std::tan((180 - topAngle - 56) * kDeg));
  r.setLanes(lx, rx, kTopX, kTopY);
  LANES_HISTORY& h = r.lanes.history[r.lanes.historyNext];
  h.setLane(lx, 201, 270, 201, kTopX, kTopY, 80, 0, 0, 90);
  h.rightSolid = true;
  r.lanes.appendHistory();
  r.lanes.departing = departing;
}
void jumpFrom80Point5(DetectorRig& r) { jumpFrom(r, 80.5, false); }
void jumpFrom79Point5(DetectorRig& r) { jumpFrom(r, 79.5, false); }
void departingJumpFrom80Point5(DetectorRig& r) { jumpFrom(r, 80.5, true); }
void departingJumpFrom79Point5(DetectorRig& r) { jumpFrom(r, 79.5, true); }

// Road columns (full resolution) of a car box centred on work column `x`.
MyRect carAround(int x, int row) { return MyRect{2 * x - 40, row, 80, 60}; }

INSTANTIATE_TEST_SUITE_P(
    Rules, LaneTracking,
    ::testing::Values(
        TrackingCase{"PairAsBefore", false, false, false, nothing, true},
        TrackingCase{"SingleLineAsBefore", true, false, false, nothing, true},
        TrackingCase{"PairAtNight", false, true, false, nothing, true},
        // The road cannot vanish well inside the sky, also on a cold start.
        TrackingCase{"ColdStartBelowTheSky", false, false, true,
                     [](DetectorRig& r) { r.lanes.skyHorizonY = 190; }, true},
        TrackingCase{"ColdStartInsideTheSky", false, false, true,
                     [](DetectorRig& r) { r.lanes.skyHorizonY = 380; }, false},
        // The top point keeps to the followed car's column.
        TrackingCase{"PairAboveTheFollowedCar", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(180, 200);
                     },
                     true},
        TrackingCase{"PairSwingsAwayFromTheFollowedCar", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(225, 200);
                     },
                     false},
        // Last frame's top point 30 columns from the car's middle was still
        // on the car; 31 columns from it, the car held it no longer.
        TrackingCase{"PairSwingsAwayFromTheCarLastThirtyColumnsOff", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(230, 200);
                     },
                     false},
        TrackingCase{"PairSwingsAwayFromTheCarLastThirtyOneColumnsOff", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(231, 200);
                     },
                     true},
        // The top row keeps near the long-term row.
        TrackingCase{"PairNearTheLongTermRow", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, kTopX, 84);
                       for (int i = 0; i < 150; ++i) r.lanes.longTopY.push(2 * kTopY);
                     },
                     true},
        TrackingCase{"PairJumpsOffTheLongTermRow", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, kTopX, 84);
                       for (int i = 0; i < 150; ++i) r.lanes.longTopY.push(2 * 67);
                     },
                     false},
        // At night the top point lies above the rear lights followed.
        TrackingCase{"PairAboveTheFollowedLights", false, true, false,
                     [](DetectorRig& r) {
                       r.car.frameStartMode = 1;
                       r.car.nightLightsBox = MyRect{330, 190, 60, 20};
                     },
                     true},
        TrackingCase{"PairBelowTheFollowedLights", false, true, false,
                     [](DetectorRig& r) {
                       r.car.frameStartMode = 1;
                       r.car.nightLightsBox = MyRect{330, 154, 60, 20};
                     },
                     false},
        TrackingCase{"SingleBelowTheFollowedLights", true, true, false,
                     [](DetectorRig& r) {
                       r.car.frameStartMode = 1;
                       r.car.nightLightsBox = MyRect{330, 154, 60, 20};
                     },
                     false},
        // After more than 50 accepted frames, a single line keeps the top
        // point within 50 columns of the long-term top column.
        TrackingCase{"SingleNearTheLongTermColumn", true, false, false,
                     [](DetectorRig& r) {
                       for (int i = 0; i < 60; ++i) r.lanes.longTopX.push(2 * (kTopX + 48));
                     },
                     true},
        TrackingCase{"SingleOffTheLongTermColumn", true, false, false,
                     [](DetectorRig& r) {
                       for (int i = 0; i < 60; ++i) r.lanes.longTopX.push(2 * (kTopX + 52));
                     },
                     false},
        // A side carried by a continuous line keeps its angle.
        TrackingCase{"ContinuousSideKeepsItsAngle", false, false, false,
                     [](DetectorRig& r) {
                       r.lanes.tracks[0].solid = true;
                       r.lanes.tracks[0].angle = 40;
                     },
                     true},
        TrackingCase{"ContinuousSideTurnsSharply", false, false, false,
                     [](DetectorRig& r) {
                       r.lanes.tracks[0].solid = true;
                       r.lanes.tracks[0].angle = 10;
                     },
                     false},
        // A side found in the last two frames cannot lift the top point
        // by more than 10 rows (last frame's left line meets the painted
        // right one 13 rows above last frame's top).
        TrackingCase{"SingleLiftsTheTopOnASettledSide", true, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(130, kRightX, kTopX, 118);
                       r.lanes.framesSinceSide[1] = 5;
                     },
                     true},
        TrackingCase{"SingleLiftsTheTopOnAFreshSide", true, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(130, kRightX, kTopX, 118);
                       r.lanes.framesSinceSide[1] = 1;
                     },
                     false},
        // A right line painted at 30 degrees where last frame's stood at 49.
        TrackingCase{"SingleFlatLineOnASettledSide", true, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, 270, kTopX, kTopY);
                       r.lanes.framesSinceSide[1] = 10;
                     },
                     true, 717},
        TrackingCase{"SingleFlatLineOnAFreshSide", true, false, false,
                     [](DetectorRig& r) { r.setLanes(kLeftX, 270, kTopX, kTopY); }, false,
                     717},
        // The right line painted at 38 degrees where last frame's stood at
        // 50: the angle between the lines grows by 12 degrees.
        TrackingCase{"SingleTurnsLongAfterAJoin", true, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, 265, kTopX, kTopY);
                       r.lanes.leftLaneAge = 5;
                       r.lanes.rightLaneAge = 10;
                     },
                     true, 624},
        TrackingCase{"SingleTurnsRightAfterAJoin", true, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, 265, kTopX, kTopY);
                       r.lanes.leftLaneAge = 5;
                       r.lanes.rightLaneAge = 0;
                     },
                     false, 624},
        // Last frame's left line lay 23 degrees from the horizontal: with a
        // line that flat, the top point may move more than 12 columns or
        // more than 12 rows, not both. The painted lines meet near
        // (179.4, 94.5); last frame's top lay 13 columns right of that, on
        // the same row or 13 rows higher, and its left side was joined 10
        // frames ago (so that its line may lie far from the new one).
        TrackingCase{"FlatLineTopMovesThirteenColumns", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(-58.5f, kRightX, 192.4f, 94.5f);
                       r.lanes.framesSinceSide[0] = 10;
                     },
                     true},
        TrackingCase{"FlatLineTopMovesThirteenColumnsAndRows", false, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(-89.1f, kRightX, 192.4f, 81.5f);
                       r.lanes.framesSinceSide[0] = 10;
                     },
                     false},
        // The top point must lie below the top 404 / 5.33 (75.8) rows of
        // the picture (work image); the lines painted to meet at row 75.5
        // or 86 are found meeting at about row 70 or 83.
        TrackingCase{"PairTopTooHighInThePicture", false, false, false,
                     [](DetectorRig& r) { r.setLanes(kLeftX, kRightX, kTopX, 75.5f); },
                     false, 590, 130, 360, 151},
        TrackingCase{"PairTopLowEnoughInThePicture", false, false, false,
                     [](DetectorRig& r) { r.setLanes(kLeftX, kRightX, kTopX, 86); },
                     true, 590, 130, 360, 172},
        // A single line that jumps away from its side's last continuous
        // line is refused when last frame's lines met at 80 degrees or
        // more, by day whether departing or not.
        TrackingCase{"SingleJumpFromATopAngleOf80Point5", true, false, false, jumpFrom80Point5,
                     false},
        TrackingCase{"SingleJumpFromATopAngleOf79Point5", true, false, false, jumpFrom79Point5,
                     true},
        TrackingCase{"SingleJumpWhileDepartingFrom80Point5", true, false, false,
                     departingJumpFrom80Point5, false},
        TrackingCase{"SingleJumpWhileDepartingFrom79Point5", true, false, false,
                     departingJumpFrom79Point5, true}),
    [](const ::testing::TestParamInfo<TrackingCase>& i) { return std::string(i.param.name); });

// A short marking of a line is lengthened by a second marking higher on
// the same line when the angle the lines then make at their new meeting
// point stays within 20 degrees of the angle the caller measured. The
// markings lie on last frame's left line of the rendered road.
TEST(SecondMarking, JoinsOnlyWithinTwentyDegreesOfTheMeasuredAngle) {
  struct Case {
    const char* name;
    double off;  // the caller's angle minus the joined lines' angle
    bool joined;
  };
  const Case cases[] = {
      {"19.5 over", 19.5, true},
      {"20.5 over", 20.5, false},
      {"19.5 under", -19.5, true},
      {"20.5 under", -20.5, false},
  };
  // The angle between the lines once joined: measured on a first join.
  double joinedAngle = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MarkingBench b;
      FindLanes& l = b.rig.lanes;
      b.rig.setLanes(kLeftX, kRightX, kTopX, kTopY);
      const float start[6] = {kLeftX, 201, kRightX, 201, kTopX, kTopY};
      std::copy(start, start + 6, l.startLanes);
      b.paint({kTopX, kTopY, kLeftX, 201, 160, 195, 0});  // the marking
      b.paint({kTopX, kTopY, kLeftX, 201, 120, 140, 0});  // higher up
      Analyze& a = b.label();
      ASSERT_EQ(a.compCount, 2);
      const CmpIplImage work =
          makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
      Cmp* k = a.comps[0];
      for (int i = 0; i < 2; ++i) {
        float x1, y1, x2, y2;
        a.comps[i]->getDirection(work, x1, y1, x2, y2);
        settleSide(a.comps[i]);
      }
      ASSERT_EQ(k->laneSide, 0);
      l.leftLaneAge = 7;
      if (pass == 0) {
        l.getAnotherComp(work, k, &a, 96);
        ASSERT_TRUE(l.joined[0]);
        joinedAngle = 180 - getLaneAngle(l.topY, l.topX, l.leftY, l.leftX) -
                      getLaneAngle(l.topY, l.topX, l.rightY, l.rightX);
        ASSERT_NEAR(joinedAngle, 96, 5);
        break;
      }
      l.getAnotherComp(work, k, &a, joinedAngle + c.off);
      EXPECT_EQ(l.joined[0], c.joined);
      EXPECT_EQ(l.leftLaneAge == 0, c.joined);
      EXPECT_EQ(l.topY != kTopY, c.joined);
    }
  }
}

}  // namespace
