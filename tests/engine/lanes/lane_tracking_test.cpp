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

// Which of the rendered road's lines are painted.
enum Painted { kBothLines, kRightLine, kLeftLine };

struct TrackingCase {
  const char* name;
  Painted painted;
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
  if (c.painted != kBothLines) {
    // A dashed line without dashes is not painted.
    s.leftDashed = c.painted == kRightLine;
    s.rightDashed = c.painted == kLeftLine;
    s.dashLength = 0;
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
    // The pair path stores side 0, a single left line side 1, a right one 2.
    const int side = c.painted == kBothLines ? 0 : c.painted == kLeftLine ? 1 : 2;
    EXPECT_EQ(rig.lanes.history[rig.lanes.historyLast].side, side);
  }
}

// Last frame's lines met at (180, 98) at an angle `topAngle` (the angle
// between them: the sum of both lines' angles from the vertical), its left
// line 56 degrees from the vertical; the right side's last continuous line
// reached row 201 at column 270. The painted right line (47 degrees from
// the vertical) then opens the lines to 103 degrees, by more than 20, and
// lies over 20 columns outside that continuous line: a jump.
void jumpFrom(DetectorRig& r, double topAngle, bool departing, float continuousX = 270) {
  const double kDeg = 3.14159265358979 / 180;
  const float lx = static_cast<float>(180 - 103 * std::tan(56 * kDeg));
  const float rx = static_cast<float>(180 + 103 * std::tan((topAngle - 56) * kDeg));
  r.setLanes(lx, rx, kTopX, kTopY);
  LANES_HISTORY& h = r.lanes.history[r.lanes.historyNext];
  h.setLane(lx, 201, continuousX, 201, kTopX, kTopY, 80, 0, 0, 90);
  h.rightSolid = true;
  r.lanes.appendHistory();
  r.lanes.departing = departing;
}
void jumpFrom80Point5(DetectorRig& r) { jumpFrom(r, 80.5, false); }
void jumpFrom79Point5(DetectorRig& r) { jumpFrom(r, 79.5, false); }
void departingJumpFrom80Point5(DetectorRig& r) { jumpFrom(r, 80.5, true); }
void departingJumpFrom79Point5(DetectorRig& r) { jumpFrom(r, 79.5, true); }

// Work column at row 201 of a line through last frame's top point
// (180, 98) standing `angle` degrees from the vertical, on the left (side 0)
// or the right (side 1).
float footOf(double angle, int side) {
  const double dx = 103 * std::tan(angle * 3.14159265358979 / 180);
  return static_cast<float>(side == 0 ? kTopX - dx : kTopX + dx);
}

// As found on the rendered road: the painted left and right lines reach
// row 201 at these work columns, and the painted right line stands this
// many degrees from the vertical and crosses last frame's left line
// (65, 201)-(180, 98) at this point.
constexpr float kFoundLeftFoot = 64.52f, kFoundRightFoot = 295.41f;
constexpr double kFoundRightAngle = 47.44;
constexpr float kFoundTopX = 181.64f, kFoundTopY = 96.53f;

// A single left line, mirrored from the jump above: last frame's right line
// 56 degrees from the vertical and the lines meeting at 82 degrees, so that
// the painted left line (48 degrees) opens them by more than 20. The left
// side's last continuous line reached row 201 `columns` right of where the
// painted left line reaches it.
void leftJumpOf(DetectorRig& r, float columns) {
  const float rx = footOf(56, 1);
  r.setLanes(footOf(82 - 56, 0), rx, kTopX, kTopY);
  LANES_HISTORY& h = r.lanes.history[r.lanes.historyNext];
  h.setLane(kFoundLeftFoot + columns, 201, rx, 201, kTopX, kTopY, 80, 0, 0, 82);
  h.leftSolid = true;
  r.lanes.appendHistory();
}
// The jump above, with the right side's last continuous line this many
// columns left of the painted right line.
void rightJumpOf20Point5(DetectorRig& r) { jumpFrom(r, 80.5, false, kFoundRightFoot - 20.5f); }
void rightJumpOf19Point5(DetectorRig& r) { jumpFrom(r, 80.5, false, kFoundRightFoot - 19.5f); }
void leftJumpOf20Point5(DetectorRig& r) { leftJumpOf(r, 20.5f); }
void leftJumpOf19Point5(DetectorRig& r) { leftJumpOf(r, 19.5f); }

// Last frame's lines stood wide apart: its left line such that with the
// painted right line it meets at `topAngle` (the sum of both lines' angles
// from the vertical), its right line lying flat enough that last frame's
// lines met at topAngle + 31 degrees, over 30 more.
void wideLinesNarrowedTo(DetectorRig& r, double topAngle) {
  r.setLanes(footOf(topAngle - kFoundRightAngle, 0), footOf(kFoundRightAngle + 31, 1), kTopX,
             kTopY);
}
void wideLinesNarrowedTo80Point5(DetectorRig& r) { wideLinesNarrowedTo(r, 80.5); }
void wideLinesNarrowedTo79Point5(DetectorRig& r) { wideLinesNarrowedTo(r, 79.5); }

// Last frame's top point lay `distance` from where the painted right line
// crosses last frame's left line (which runs through both points), up and
// to the right on a whole column (the reference column is truncated). So
// far from it the new top passes only by its distance to last frame's top,
// below half the pairing radius (120 after long without a pair).
void lastTopAway(DetectorRig& r, float distance) {
  const float tx = 220;
  const float dx = tx - kFoundTopX;
  const float dy = std::sqrt(distance * distance - dx * dx);
  const float lx = kFoundTopX - (201 - kFoundTopY) * dx / dy;
  r.setLanes(lx, kRightX, tx, kFoundTopY - dy);
}
void lastTopAway59(DetectorRig& r) { lastTopAway(r, 59); }
void lastTopAway61(DetectorRig& r) { lastTopAway(r, 61); }

// Last frame's lines met 25 columns right of the painted lines' meeting
// point, its left line lying flat (15 degrees from the horizontal) and the
// lanes so wide that a long-followed pair may leave the shadow car's column
// while its right line stood below 50 degrees; a shadow car confirmed at the
// right edge of the picture then holds the new top point only from 50
// degrees on. 292.266357 puts last frame's right line at 50 degrees exactly
// as measured in single precision.
void wideFlatLinesBesideAShadowCar(DetectorRig& r, float rightX, int confirmed) {
  const float tx = 205, ty = 97;
  r.setLanes(-183.13f, rightX, tx, ty);
  r.lanes.framesSinceSide[0] = r.lanes.framesSinceSide[1] = 61;
  // Sides joined long ago keep pieces far from their last lines.
  r.lanes.leftLaneAge = r.lanes.rightLaneAge = 25;
  r.car.shadowConfirmCount = confirmed;
  r.car.shadowBox = MyRect{600, 200, 80, 40};
}
void rightLineAt50BesideAShadowCar(DetectorRig& r) {
  wideFlatLinesBesideAShadowCar(r, 292.266357f, 5);
  EXPECT_EQ(static_cast<float>(getLaneAngle(97, 205, 201, 292.266357f)), 50.0f);
}
void rightLineUnder50BesideAShadowCar(DetectorRig& r) {
  wideFlatLinesBesideAShadowCar(r, 292.6f, 5);
}
void rightLineAt50WithoutAShadowCar(DetectorRig& r) {
  wideFlatLinesBesideAShadowCar(r, 292.266357f, 0);
}

// Where the painted pair meets, as found (single precision), and last
// frame's top point on the same row as before `columns` to its right: with
// short-lived sides the new top must lie under 25 columns from it.
constexpr float kFoundPairTopX = 179.394791f;
void lastTopColumnsRight(DetectorRig& r, float columns) {
  r.setLanes(kLeftX, kRightX, kFoundPairTopX + columns, kTopY);
}
void lastTop25ColumnsRight(DetectorRig& r) { lastTopColumnsRight(r, 25); }
void lastTop24Point9ColumnsRight(DetectorRig& r) { lastTopColumnsRight(r, 24.9f); }

// Road columns (full resolution) of a car box centred on work column `x`.
MyRect carAround(int x, int row) { return MyRect{2 * x - 40, row, 80, 60}; }

INSTANTIATE_TEST_SUITE_P(
    Rules, LaneTracking,
    ::testing::Values(
        TrackingCase{"PairAsBefore", kBothLines, false, false, nothing, true},
        TrackingCase{"SingleLineAsBefore", kRightLine, false, false, nothing, true},
        TrackingCase{"PairAtNight", kBothLines, true, false, nothing, true},
        // The road cannot vanish well inside the sky, also on a cold start.
        TrackingCase{"ColdStartBelowTheSky", kBothLines, false, true,
                     [](DetectorRig& r) { r.lanes.skyHorizonY = 190; }, true},
        TrackingCase{"ColdStartInsideTheSky", kBothLines, false, true,
                     [](DetectorRig& r) { r.lanes.skyHorizonY = 380; }, false},
        // The top point keeps to the followed car's column.
        TrackingCase{"PairAboveTheFollowedCar", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(180, 200);
                     },
                     true},
        TrackingCase{"PairSwingsAwayFromTheFollowedCar", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(225, 200);
                     },
                     false},
        // Last frame's top point 30 columns from the car's middle was still
        // on the car; 31 columns from it, the car held it no longer.
        TrackingCase{"PairSwingsAwayFromTheCarLastThirtyColumnsOff", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(230, 200);
                     },
                     false},
        TrackingCase{"PairSwingsAwayFromTheCarLastThirtyOneColumnsOff", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, 200, kTopY);
                       r.car.confirmedCarBox = carAround(231, 200);
                     },
                     true},
        // The top row keeps near the long-term row.
        TrackingCase{"PairNearTheLongTermRow", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, kTopX, 84);
                       for (int i = 0; i < 150; ++i) r.lanes.longTopY.push(2 * kTopY);
                     },
                     true},
        TrackingCase{"PairJumpsOffTheLongTermRow", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, kRightX, kTopX, 84);
                       for (int i = 0; i < 150; ++i) r.lanes.longTopY.push(2 * 67);
                     },
                     false},
        // At night the top point lies above the rear lights followed.
        TrackingCase{"PairAboveTheFollowedLights", kBothLines, true, false,
                     [](DetectorRig& r) {
                       r.car.frameStartMode = 1;
                       r.car.nightLightsBox = MyRect{330, 190, 60, 20};
                     },
                     true},
        TrackingCase{"PairBelowTheFollowedLights", kBothLines, true, false,
                     [](DetectorRig& r) {
                       r.car.frameStartMode = 1;
                       r.car.nightLightsBox = MyRect{330, 154, 60, 20};
                     },
                     false},
        TrackingCase{"SingleBelowTheFollowedLights", kRightLine, true, false,
                     [](DetectorRig& r) {
                       r.car.frameStartMode = 1;
                       r.car.nightLightsBox = MyRect{330, 154, 60, 20};
                     },
                     false},
        // After more than 50 accepted frames, a single line keeps the top
        // point within 50 columns of the long-term top column.
        TrackingCase{"SingleNearTheLongTermColumn", kRightLine, false, false,
                     [](DetectorRig& r) {
                       for (int i = 0; i < 60; ++i) r.lanes.longTopX.push(2 * (kTopX + 48));
                     },
                     true},
        TrackingCase{"SingleOffTheLongTermColumn", kRightLine, false, false,
                     [](DetectorRig& r) {
                       for (int i = 0; i < 60; ++i) r.lanes.longTopX.push(2 * (kTopX + 52));
                     },
                     false},
        // A side carried by a continuous line keeps its angle.
        TrackingCase{"ContinuousSideKeepsItsAngle", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.lanes.tracks[0].solid = true;
                       r.lanes.tracks[0].angle = 40;
                     },
                     true},
        TrackingCase{"ContinuousSideTurnsSharply", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.lanes.tracks[0].solid = true;
                       r.lanes.tracks[0].angle = 10;
                     },
                     false},
        // A side found in the last two frames cannot lift the top point
        // by more than 10 rows (last frame's left line meets the painted
        // right one 13 rows above last frame's top).
        TrackingCase{"SingleLiftsTheTopOnASettledSide", kRightLine, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(130, kRightX, kTopX, 118);
                       r.lanes.framesSinceSide[1] = 5;
                     },
                     true},
        TrackingCase{"SingleLiftsTheTopOnAFreshSide", kRightLine, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(130, kRightX, kTopX, 118);
                       r.lanes.framesSinceSide[1] = 1;
                     },
                     false},
        // A right line painted at 30 degrees where last frame's stood at 49.
        TrackingCase{"SingleFlatLineOnASettledSide", kRightLine, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, 270, kTopX, kTopY);
                       r.lanes.framesSinceSide[1] = 10;
                     },
                     true, 717},
        TrackingCase{"SingleFlatLineOnAFreshSide", kRightLine, false, false,
                     [](DetectorRig& r) { r.setLanes(kLeftX, 270, kTopX, kTopY); }, false,
                     717},
        // The right line painted at 38 degrees where last frame's stood at
        // 50: the angle between the lines grows by 12 degrees.
        TrackingCase{"SingleTurnsLongAfterAJoin", kRightLine, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(kLeftX, 265, kTopX, kTopY);
                       r.lanes.leftLaneAge = 5;
                       r.lanes.rightLaneAge = 10;
                     },
                     true, 624},
        TrackingCase{"SingleTurnsRightAfterAJoin", kRightLine, false, false,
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
        TrackingCase{"FlatLineTopMovesThirteenColumns", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(-58.5f, kRightX, 192.4f, 94.5f);
                       r.lanes.framesSinceSide[0] = 10;
                     },
                     true},
        TrackingCase{"FlatLineTopMovesThirteenColumnsAndRows", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(-89.1f, kRightX, 192.4f, 81.5f);
                       r.lanes.framesSinceSide[0] = 10;
                     },
                     false},
        // Only at 60 km/h and over: under it the move is taken. Last
        // frame's top lies more than 12 columns right of and more than 12
        // rows above where the painted lines are found to meet at either
        // speed, its left line again 23 degrees from the horizontal; the
        // left side was found 51 frames ago, so that both markings count
        // as long lines at either speed.
        TrackingCase{"FlatLineTopMovesAt60", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(-97.4f, kRightX, 192.4f, 78);
                       r.lanes.framesSinceSide[0] = 51;
                       r.lanes.speed = 60;
                     },
                     false},
        TrackingCase{"FlatLineTopMovesAt59", kBothLines, false, false,
                     [](DetectorRig& r) {
                       r.setLanes(-97.4f, kRightX, 192.4f, 78);
                       r.lanes.framesSinceSide[0] = 51;
                       r.lanes.speed = 59;
                     },
                     true},
        // Without last frame's lanes, lines meeting at under 77 degrees
        // (painted to reach the last row at columns 205 and 515) are taken
        // only under 60 km/h.
        TrackingCase{"ColdStartNarrowPairAt60", kBothLines, false, true,
                     [](DetectorRig& r) { r.lanes.speed = 60; }, false, 515, 205},
        TrackingCase{"ColdStartNarrowPairAt59", kBothLines, false, true,
                     [](DetectorRig& r) { r.lanes.speed = 59; }, true, 515, 205},
        // The top point must lie below the top 404 / 5.33 (75.8) rows of
        // the picture (work image); the lines painted to meet at row 75.5
        // or 86 are found meeting at about row 70 or 83.
        TrackingCase{"PairTopTooHighInThePicture", kBothLines, false, false,
                     [](DetectorRig& r) { r.setLanes(kLeftX, kRightX, kTopX, 75.5f); },
                     false, 590, 130, 360, 151},
        TrackingCase{"PairTopLowEnoughInThePicture", kBothLines, false, false,
                     [](DetectorRig& r) { r.setLanes(kLeftX, kRightX, kTopX, 86); },
                     true, 590, 130, 360, 172},
        // A single line that jumps away from its side's last continuous
        // line is refused when last frame's lines met at 80 degrees or
        // more, by day whether departing or not.
        TrackingCase{"SingleJumpFromATopAngleOf80Point5", kRightLine, false, false, jumpFrom80Point5,
                     false},
        TrackingCase{"SingleJumpFromATopAngleOf79Point5", kRightLine, false, false, jumpFrom79Point5,
                     true},
        TrackingCase{"SingleJumpWhileDepartingFrom80Point5", kRightLine, false, false,
                     departingJumpFrom80Point5, false},
        TrackingCase{"SingleJumpWhileDepartingFrom79Point5", kRightLine, false, false,
                     departingJumpFrom79Point5, true},
        // From lines that met at under 100 degrees, not departing, a single
        // line is refused for a jump only when it opens them by more than
        // 20 degrees: from 91, it opens them by about 12.
        TrackingCase{"SingleJumpFromATopAngleOf91", kRightLine, false, false,
                     [](DetectorRig& r) { jumpFrom(r, 91, false); }, true},
        // A line jumps when it lies more than 20 columns outside its side's
        // last continuous line, on either side.
        TrackingCase{"SingleRightJump20Point5ColumnsOut", kRightLine, false, false,
                     rightJumpOf20Point5, false},
        TrackingCase{"SingleRightJump19Point5ColumnsOut", kRightLine, false, false,
                     rightJumpOf19Point5, true},
        TrackingCase{"SingleLeftJump20Point5ColumnsOut", kLeftLine, false, false,
                     leftJumpOf20Point5, false},
        TrackingCase{"SingleLeftJump19Point5ColumnsOut", kLeftLine, false, false,
                     leftJumpOf19Point5, true},
        // Not departing, a single line may not close lines that met over 30
        // degrees wider to an angle under 80.
        TrackingCase{"SingleNarrowsWideLinesTo80Point5", kRightLine, false, false,
                     wideLinesNarrowedTo80Point5, true},
        TrackingCase{"SingleNarrowsWideLinesTo79Point5", kRightLine, false, false,
                     wideLinesNarrowedTo79Point5, false},
        // A top point far from last frame's is taken within half the
        // pairing radius of it.
        TrackingCase{"SingleTop59FromLastFramesTop", kRightLine, false, false, lastTopAway59,
                     true},
        TrackingCase{"SingleTop61FromLastFramesTop", kRightLine, false, false, lastTopAway61,
                     false},
        // Wide lanes with one flat line leave the shadow car's column only
        // while the other line stood below 50 degrees.
        TrackingCase{"PairLeavesTheShadowCarFromARightLineUnder50", kBothLines, false, false,
                     rightLineUnder50BesideAShadowCar, true},
        TrackingCase{"PairLeavesTheShadowCarFromARightLineAt50", kBothLines, false, false,
                     rightLineAt50BesideAShadowCar, false},
        TrackingCase{"PairFromARightLineAt50WithoutAShadowCar", kBothLines, false, false,
                     rightLineAt50WithoutAShadowCar, true},
        // The new top point keeps within 25 columns of last frame's.
        TrackingCase{"PairTop24Point9ColumnsLeftOfLastFramesTop", kBothLines, false, false,
                     lastTop24Point9ColumnsRight, true},
        TrackingCase{"PairTop25ColumnsLeftOfLastFramesTop", kBothLines, false, false,
                     lastTop25ColumnsRight, false}),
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
    float rightX = kRightX;  // last frame's right line at row 201
  };
  const Case cases[] = {
      {"19.5 over", 19.5, true},
      {"20.5 over", 20.5, false},
      {"19.5 under", -19.5, true},
      {"20.5 under", -20.5, false},
      // A right line at 45 degrees (its slope exactly 1) turns the joined
      // lines' angle by about 3 degrees: a line like any other.
      {"right line at 45 degrees", 0, true, kTopX + (201 - kTopY)},
  };
  // The angle between the lines once joined: measured on a first join.
  double joinedAngle = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MarkingBench b;
      FindLanes& l = b.rig.lanes;
      b.rig.setLanes(kLeftX, c.rightX, kTopX, kTopY);
      const float start[6] = {kLeftX, 201, c.rightX, 201, kTopX, kTopY};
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

// A single short piece of a right line, too small to say much about where
// the line runs, may not open last frame's lines wide: refused when it has
// at most 34 pixels and is under 13 long, makes an angle over 119 degrees
// with last frame's left line, opens the lines by more than 20 degrees,
// and its side was joined under 6 frames ago. The piece is handed to the
// tracking step as the only candidate; last frame's lines met at (180, 120).
// At 11.75 long it is still long enough to be chosen as a candidate (the
// choice drops pieces under 11 long).
struct ShortPieceCase {
  const char* name;
  int rows;          // the piece: 5 wide over this many rows
  int widen;         // pixels added beside its middle rows
  int size;          // pixels, as labelled
  float length;      // as labelled
  int rightAge;      // frames since the right side was joined
  double topAngle;   // the piece with last frame's left line
  double opening;    // that angle minus last frame's angle between the lines
  bool accepted;
};

const ShortPieceCase kShortPieces[] = {
    {"ShortNarrowPieceOpeningTheLines", 5, 0, 25, 11.75f, 5, 125, 25, false},
    {"OnASideJoinedSixFramesAgo", 5, 0, 25, 11.75f, 6, 125, 25, true},
    {"ThirteenLong", 6, 0, 30, 13.96f, 5, 125, 25, true},
    {"ThirtyFourPixels", 5, 9, 34, 12.41f, 5, 125, 25, false},
    {"ThirtyFivePixels", 5, 10, 35, 12.41f, 5, 125, 25, true},
    {"Opening20Point5", 5, 0, 25, 11.75f, 5, 125, 20.5, false},
    {"Opening19Point5", 5, 0, 25, 11.75f, 5, 125, 19.5, true},
    {"TopAngle119Point5", 5, 0, 25, 11.75f, 5, 119.5, 25, false},
    {"TopAngle118Point5", 5, 0, 25, 11.75f, 5, 118.5, 25, true},
};

TEST(ShortSingleLine, OpensTheLinesOnlyWhenLongEnoughOrSettled) {
  const double kDeg = 3.14159265358979 / 180;
  const float tx = 180, ty = 120;
  for (const ShortPieceCase& c : kShortPieces) {
    SCOPED_TRACE(c.name);
    MarkingBench b;
    FindLanes& l = b.rig.lanes;
    // Along a line 60 degrees from the vertical through last frame's top,
    // ending on row 196.
    const double foot = tx + (196 - ty) * std::tan(60 * kDeg);
    Piece p{tx, ty, foot, 196, 196 - c.rows + 1, 196, 0};
    p.halfWidth = 2;
    b.paint(p);
    // Widened beside the three middle rows in turn, right then left,
    // 3 columns out from the middle, then 4.
    for (int i = 0; i < c.widen; ++i) {
      const int y = p.y0 + 1 + (i / 2) % 3;
      const int out = 3 + i / 6;
      const int mid = static_cast<int>(columnOn(tx, ty, foot, 196, y) + 0.5);
      const int x = i % 2 == 0 ? mid + out : mid - out;
      b.mask[y * MarkingBench::kWW + x] = 253;
      b.setWork(x, y, p.gray);
    }
    Analyze& a = b.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    ASSERT_EQ(k->Size(), c.size);
    ASSERT_NEAR(k->Distance(), c.length, 0.01);
    const CmpIplImage work =
        makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
    float x1, y1, x2, y2;
    k->getDirection(work, x1, y1, x2, y2);
    settleSide(k);
    ASSERT_EQ(k->laneSide, 1);

    // Last frame's lines: the left one such that the piece meets it at
    // `topAngle` (the sum of both lines' angles from the vertical), the
    // right one such that last frame's lines met at an angle `opening`
    // degrees less.
    const double pieceAngle = 90 - std::atan(k->slope) / kDeg;
    const double leftAngle = c.topAngle - pieceAngle;
    const double rightAngle = (c.topAngle - c.opening) - leftAngle;
    b.rig.setLanes(static_cast<float>(tx - (201 - ty) * std::tan(leftAngle * kDeg)),
                   static_cast<float>(tx + (201 - ty) * std::tan(rightAngle * kDeg)), tx, ty);
    l.framesSinceSide[0] = l.framesSinceSide[1] = 10;
    l.leftLaneAge = 10;
    l.rightLaneAge = c.rightAge;

    LaneFrame f;
    f.work = work;
    f.labels = &a;
    f.refRow = ty;
    f.hxHalf = static_cast<int>(tx);
    l.candidates[0] = k;
    f.candCount = 1;
    int hx = -1, hy = -1;
    const int before = l.historyCount;
    EXPECT_EQ(l.trackLanes(f, hx, hy), c.accepted);
    ASSERT_EQ(l.historyCount == before + 1, c.accepted);
    if (c.accepted) {
      const LANES_HISTORY& h = l.history[l.historyLast];
      EXPECT_EQ(h.side, 2);
      EXPECT_NEAR(h.topAngle, c.topAngle, 0.01);
    }
  }
}

}  // namespace

// A pair whose top point lies too far sideways from last frame's may still
// be taken when it meets on the long-term top column, but only within 30
// rows of last frame's top row. Both lines of the rendered road are painted
// as two markings and handed to the tracking step as its candidates; last
// frame's top point lies 30 columns beside the found one (too far on its
// own) and some rows above it.
TEST(PairOnTheLongTermColumn, KeepsWithinThirtyRowsOfLastFramesTop) {
  struct Row {
    const char* name;
    float rowsAbove;  // last frame's top row above the found top row
    float longOff;    // the long-term top column right of the found one
    bool accepted;
  };
  const Row rows[] = {
      {"29.9 rows above", 29.9f, 0, true},
      {"30 rows above", 30.0f, 0, false},
      {"29.9 rows above, off the long-term column", 29.9f, 30, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MarkingBench b;
    FindLanes& l = b.rig.lanes;
    b.paint({kTopX, kTopY, kLeftX, 201, 150, 195, 0});
    b.paint({kTopX, kTopY, kRightX, 201, 150, 195, 0});
    Analyze& a = b.label();
    ASSERT_EQ(a.compCount, 2);
    const CmpIplImage work =
        makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
    const CmpIplImage colour = b.colourView();
    auto track = [&](float topX, float topY) {
      b.rig.setLanes(kLeftX, kRightX, topX, topY);
      // Sides followed for a while, joined long ago.
      l.framesSinceSide[0] = l.framesSinceSide[1] = 10;
      l.leftLaneAge = l.rightLaneAge = 25;
      LaneFrame f;
      f.work = work;
      f.colour = colour;
      f.labels = &a;
      f.refRow = kTopY;
      f.hxHalf = static_cast<int>(kTopX);
      // Last frame's lines stood steep, so the top may move both ways.
      f.prevAngleMin = 40;
      for (int i = 0; i < 2; ++i) {
        float x1, y1, x2, y2;
        a.comps[i]->getDirection(work, x1, y1, x2, y2);
        settleSide(a.comps[i]);
        l.candidates[i] = a.comps[i];
      }
      f.candCount = 2;
      int hx = -1, hy = -1;
      return l.trackLanes(f, hx, hy);
    };
    // Where the painted lines are found to meet, taken from last frame's top.
    ASSERT_TRUE(track(kTopX, kTopY));
    const float foundX = l.topX, foundY = l.topY;
    ASSERT_NEAR(foundY, kTopY, 5);
    // The long-term top column (full resolution), last frame's top beside
    // and above the found one.
    l.longTopX.clear(l.longTopX.size);
    l.longTopX.push(2 * (foundX + row.longOff));
    const float lastY = foundY - row.rowsAbove;
    if (row.rowsAbove == 30.0f) {
      ASSERT_EQ(foundY - lastY, 30.0f);
    }
    const int before = l.historyCount;
    EXPECT_EQ(track(foundX + 30, lastY), row.accepted);
    EXPECT_EQ(l.historyCount == before + 1, row.accepted);
  }
}
