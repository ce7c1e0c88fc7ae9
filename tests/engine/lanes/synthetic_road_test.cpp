// The lane detector through the engine entry on synthetic roads whose lines
// and meeting point are known exactly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/frame/engine_reset.h"
#include "engine/lanes/find_lanes.h"
#include "engine/vehicles/detect_crash.h"
#include "tests/engine/lanes/synthetic_road.h"

namespace {

struct SizeCase {
  const char* name;
  int width, height;
  int vpX, vpY;
  double leftBottom, rightBottom;
  bool leftDashed, rightDashed;
  bool night;
};

class SyntheticRoad : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

// The published lane columns lie on the last even row of the picture.
double truthColumn(const RoadScene& s, double bottom) {
  return lineColumn(s, bottom, 2 * ((s.height - 1) / 2));
}

TEST_P(SyntheticRoad, FindsHorizonAndBothLinesAndStaysOnThem) {
  const SizeCase& c = GetParam();
  RoadScene s;
  s.width = c.width;
  s.height = c.height;
  s.vpX = c.vpX;
  s.vpY = c.vpY;
  s.leftBottom = c.leftBottom;
  s.rightBottom = c.rightBottom;
  s.leftDashed = c.leftDashed;
  s.rightDashed = c.rightDashed;
  s.night = c.night;
  float results[12] = {0};
  int found = 0;
  for (int i = 0; i < 40; ++i) {
    s.frame = i;
    RoadFrame f = renderRoad(s);
    analyzeLikeTheApp(f, s.width, s.height, 80, results);
    if (i < 15) continue;  // the published values are 12-frame means
    SCOPED_TRACE(i);
    ASSERT_EQ(results[0], c.night ? 1.0f : 0.0f);
    ASSERT_NE(results[kLaneLeft], -1.0f);
    ASSERT_NE(results[kLaneRight], -1.0f);
    ++found;
    EXPECT_NEAR(results[kHorizonX], s.vpX, 8);
    EXPECT_NEAR(results[kHorizonY], s.vpY, 10);
    EXPECT_NEAR(results[kLaneLeft], truthColumn(s, s.leftBottom), 8);
    EXPECT_NEAR(results[kLaneRight], truthColumn(s, s.rightBottom), 8);
    EXPECT_EQ(results[kLdw], 0.0f);
  }
  EXPECT_EQ(found, 25);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SyntheticRoad,
    ::testing::Values(
        SizeCase{"Phone720Solid", 720, 404, 360, 196, 130, 590, false, false, false},
        SizeCase{"Phone720Dashed", 720, 404, 350, 190, 120, 600, false, true, false},
        SizeCase{"Phone640Solid", 640, 480, 320, 235, 90, 560, false, false, false},
        SizeCase{"Phone640Dashed", 640, 480, 330, 228, 80, 570, true, false, false},
        SizeCase{"Phone720Night", 720, 404, 360, 196, 130, 590, false, false, true},
        SizeCase{"Phone640Night", 640, 480, 320, 235, 90, 560, false, false, true}),
    [](const ::testing::TestParamInfo<SizeCase>& i) { return std::string(i.param.name); });

// Lines that no road seen from a windscreen can give: they must not become
// lanes, however clearly they are painted.
struct ImplausibleCase {
  const char* name;
  int vpY;
  double leftBottom, rightBottom;
};

class ImplausibleRoad : public ::testing::TestWithParam<ImplausibleCase> {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

TEST_P(ImplausibleRoad, GivesNoLanes) {
  const ImplausibleCase& c = GetParam();
  RoadScene s;
  s.vpY = c.vpY;
  s.leftBottom = c.leftBottom;
  s.rightBottom = c.rightBottom;
  float results[12] = {0};
  for (int i = 0; i < 20; ++i) {
    s.frame = i;
    RoadFrame f = renderRoad(s);
    analyzeLikeTheApp(f, s.width, s.height, 80, results);
    ASSERT_EQ(results[kLaneLeft], -1.0f) << i;
    ASSERT_EQ(results[kLaneRight], -1.0f) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ImplausibleRoad,
    ::testing::Values(
        // 240 columns apart at the bottom: narrower than any lane.
        ImplausibleCase{"TooNarrow", 196, 240, 480},
        // Meeting above the rows where the road can vanish.
        ImplausibleCase{"VanishingTooHigh", 120, 130, 590},
        // Meeting in the bottom sixth of the picture.
        ImplausibleCase{"VanishingTooLow", 350, -300, 1020}),
    [](const ::testing::TestParamInfo<ImplausibleCase>& i) {
      return std::string(i.param.name);
    });

TEST(SyntheticRoadEmpty, FrameWithoutMarkingsPublishesMinusOne) {
  engineReset();
  RoadScene s;
  s.markings = false;
  float results[12] = {0};
  for (int i = 0; i < 5; ++i) {
    RoadFrame f = renderRoad(s);
    analyzeLikeTheApp(f, s.width, s.height, 80, results);
    EXPECT_EQ(results[kLaneLeft], -1.0f);
    EXPECT_EQ(results[kLaneRight], -1.0f);
    EXPECT_EQ(results[kHorizonX], -1.0f);
    EXPECT_EQ(results[kHorizonY], -1.0f);
    EXPECT_EQ(results[kLdw], 0.0f);
  }
  engineReset();
}

// The car drifts slowly to one side: the line on that side swings toward the
// middle of the picture and stands up; the departure value must come with
// the side's sign at highway speed and never below 60 km/h.
struct DriftCase {
  const char* name;
  double step;   // columns per frame both bottom points move
  int speed;
  int sign;      // expected sign of ldw, 0 for none
  // The crossed line is dashed with this period and painted length (see
  // RoadScene); 0 paints it solid.
  double dashPeriod = 0, dashLength = 0;
};

// Dashes as between highway lanes, and dashes whose gaps are shorter than
// the stretch above a marking that tells a continuous line from a broken one.
constexpr double kHighwayPeriod = 12, kHighwayDash = 4;
constexpr double kShortGapPeriod = 6, kShortGapDash = 3;

class LaneDrift : public ::testing::TestWithParam<DriftCase> {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

TEST_P(LaneDrift, RaisesDepartureWithTheSideSign) {
  const DriftCase& c = GetParam();
  // The line the car drifts over is the one whose side the sign names.
  const std::vector<int> ldw = driftDepartures(c.step, c.speed, c.dashPeriod, c.dashLength);
  int firstRaise = -1;
  int raisedSign = 0;
  for (int i = 0; i < static_cast<int>(ldw.size()) && firstRaise < 0; ++i) {
    if (ldw[i] != 0) {
      firstRaise = i;
      raisedSign = ldw[i] > 0 ? 1 : -1;
    }
  }
  if (c.sign == 0) {
    EXPECT_EQ(firstRaise, -1);
  } else {
    ASSERT_GE(firstRaise, 0) << "no departure raised";
    // The marking's angle must have grown over several accepted frames.
    EXPECT_GE(firstRaise, 23);
    EXPECT_EQ(raisedSign, c.sign);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Drifts, LaneDrift,
    ::testing::Values(DriftCase{"TowardRightAt90", -4.0, 90, 1},
                      DriftCase{"TowardLeftAt90", 4.0, 90, -1},
                      DriftCase{"TowardRightAt59", -4.0, 59, 0},
                      DriftCase{"TowardLeftAt60", 4.0, 60, -1},
                      // The near highway dash is long enough to be carried
                      // as a continuous line, which may start a departure.
                      DriftCase{"OverDashedLeftAt90", 4.0, 90, -1, kHighwayPeriod, kHighwayDash},
                      DriftCase{"OverDashedRightAt90", -4.0, 90, 1, kHighwayPeriod, kHighwayDash},
                      DriftCase{"OverDashedRightAt60", -4.0, 60, 1, kHighwayPeriod, kHighwayDash},
                      DriftCase{"OverDashedLeftAt59", 4.0, 59, 0, kHighwayPeriod, kHighwayDash},
                      // Short dashes with the next dash in sight above them
                      // never count as a continuous line, and a broken line
                      // alone starts no departure.
                      DriftCase{"OverShortGapDashesLeftAt90", 4.0, 90, 0, kShortGapPeriod, kShortGapDash},
                      DriftCase{"OverShortGapDashesRightAt90", -4.0, 90, 0, kShortGapPeriod, kShortGapDash}),
    [](const ::testing::TestParamInfo<DriftCase>& i) { return std::string(i.param.name); });

// Beside a line of short dashes with short gaps, the departure stage must
// never take a dash for a continuous line: the stretch above it shows the
// next dash. A side that was not carried as continuous at the frame start
// and ends the frame one frame after a continuous marking was promoted in
// that frame.
TEST(SyntheticRoadDashes, ShortGapDashesAreNeverPromotedToContinuous) {
  for (int side = 0; side < 2; ++side) {
    engineReset();
    RoadScene s;
    (side == 0 ? s.leftDashed : s.rightDashed) = true;
    s.dashPeriod = kShortGapPeriod;
    s.dashLength = kShortGapDash;
    float results[12] = {0};
    int promoted = 0, carried = 0;
    for (int i = 0; i < 60; ++i) {
      s.frame = i;
      RoadFrame f = renderRoad(s);
      analyzeLikeTheApp(f, s.width, s.height, 90, results);
      const FindLanes* l = DetectCrash->findLanes;
      promoted += !l->prevTracks[side].solid && l->tracks[side].framesSinceSolid == 1;
      carried += results[kLaneLeft] != -1.0f && results[kLaneRight] != -1.0f;
    }
    SCOPED_TRACE(side);
    EXPECT_GE(carried, 50);  // the dashed line is tracked all along
    EXPECT_EQ(promoted, 0);
  }
  engineReset();
}

TEST(SyntheticRoadLong, MoreThanTwoHundredAcceptedFramesWrapTheHistory) {
  engineReset();
  RoadScene s;
  s.rightDashed = true;
  float results[12] = {0};
  for (int i = 0; i < 230; ++i) {
    s.frame = i;
    RoadFrame f = renderRoad(s);
    analyzeLikeTheApp(f, s.width, s.height, 80, results);
  }
  const FindLanes* lanes = DetectCrash->findLanes;
  EXPECT_EQ(lanes->historyCount, 211);
  EXPECT_GE(lanes->historyNext, 0);
  EXPECT_LT(lanes->historyNext, FindLanes::kHistorySize);
  EXPECT_NEAR(results[kHorizonX], s.vpX, 8);
  EXPECT_NEAR(results[kHorizonY], s.vpY, 10);
  engineReset();
}

}  // namespace
