// The consistency tests a new lane geometry must pass against the previous
// frames and the followed car, one rule per row: a rendered road whose
// lines the detector would take as they are, and a change to the state the
// detector carries from earlier frames that makes one rule reject them.

#include <gtest/gtest.h>

#include <string>

#include "engine/primitives/hood_row.h"
#include "tests/engine/lanes/detector_rig.h"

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
                     false, 624}),
    [](const ::testing::TestParamInfo<TrackingCase>& i) { return std::string(i.param.name); });

}  // namespace
