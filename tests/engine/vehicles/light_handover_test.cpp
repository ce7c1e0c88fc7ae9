// The light stage's hand-over: the bright box, the distance of a reported
// car by day and at night, and what a frame without a new car leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_detection.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;
using lightrig::light;

// A stable car of the two lamps, confirmed again by this frame's lamps.
Cart handOver(Rig& rig, const MyRect& left, const MyRect& right, LightScanResult scan = {}) {
  rig.keepEveryCandidate();  // the hand-over is under test, not the cascade
  CCarIdentifier& id = *rig.id;
  id.CombineRects(left, right, id.stableCar);
  id.lastCar = id.stableCar;
  id.stableCount = 5;
  id.stableCountUnlimited = 10;
  std::vector<carLight> lights = {light(left.x, left.y, left.width, left.height, 0),
                                  light(right.x, right.y, right.width, right.height, 1)};
  int count = 2;
  return handOverLightCar(&id, rig.work.data(), rig.picture.data(), lights.data(), count, scan,
                          rig.w / 2, 0, rig.h - 1, 30.0f, &rig.results, nullptr);
}

// By day a far car (more than 36 m by its width) takes the lane distance;
// the lane row, its last row plus its width less 22, lies past the scene
// tables here, so only their last row may be read.
TEST(LightHandOver, ByDayALaneRowPastTheTablesIsTheirLastRow) {
  Rig rig(320, 1100, false);
  rig.id->laneTopY = 200.0f;
  rig.id->speed = 30;  // below the speed of the lane checks
  lanesOfInterest[kSceneRows - 1][0] = 100;
  lanesOfInterest[kSceneRows - 1][1] = 200;
  // Straddling the horizon column 160 the car stays in.
  const Cart c = handOver(rig, MyRect{155, 1080, 4, 4}, MyRect{162, 1080, 4, 4});
  ASSERT_EQ(c.rect.width, 10);
  ASSERT_TRUE(rig.car.newCar);
  float lane = 0.0f;
  const double byWidth = calcDistance(10, 320, 1100 - (1083 + 10), 1100, lane, 1);
  ASSERT_GT(byWidth, 36.0);
  ASSERT_GT(lane, 1.0f);
  ASSERT_LT(lane, 40.0f);
  EXPECT_FLOAT_EQ(rig.results.distance, lane);
  EXPECT_TRUE(rig.id->lightStageFlag);
}

// The choice of the lane distance: each rule on either side of its bounds.
TEST(LightHandOver, LaneOrWidthDistance) {
  struct Case {
    const char* rule;
    bool night;
    int speed;
    bool lanes;
    float byWidth, lane;
    bool takesLane;
  };
  const Case cases[] = {
      {"at speed: lane 2.5x and a bit", false, 50, true, 10.0f, 25.01f, true},
      {"at speed: lane just 2.5x", false, 50, true, 10.0f, 25.0f, false},
      {"at speed: 49 km/h", false, 49, true, 10.0f, 26.0f, false},
      {"at speed: lane 40 m", false, 50, true, 10.0f, 40.0f, false},
      {"at speed: lane 39.9 m", false, 50, true, 10.0f, 39.9f, true},
      {"at speed: no lanes", false, 50, false, 10.0f, 26.0f, false},
      {"at speed: width distance 0", false, 50, true, 0.0f, 5.0f, true},
      {"at speed: both 0", false, 50, true, 0.0f, 0.0f, false},
      {"far by day: width 36.01 m", false, 0, true, 36.01f, 20.0f, true},
      {"far by day: width 36 m", false, 0, true, 36.0f, 20.0f, false},
      {"far by day: lane 1 m", false, 0, true, 37.0f, 1.0f, false},
      {"far by day: lane 1.01 m", false, 0, true, 37.0f, 1.01f, true},
      {"far by day: lane 40 m", false, 0, true, 37.0f, 40.0f, false},
      {"far by day: no lanes", false, 0, false, 37.0f, 20.0f, false},
      {"far at night", true, 0, true, 37.0f, 20.0f, false},
      {"night: lane 2.3x and a bit", true, 40, true, 10.0f, 23.01f, true},
      {"night: lane just 2.3x", true, 40, true, 10.0f, 23.0f, false},
      {"night: 39 km/h", true, 39, true, 10.0f, 24.0f, false},
      {"night: lane 40 m", true, 40, true, 10.0f, 40.0f, false},
      {"night: width distance 0", true, 40, true, 0.0f, 5.0f, true},
      {"by day 2.3x is not enough", false, 49, true, 10.0f, 24.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(takesLaneDistance(c.night, c.speed, c.lanes, c.byWidth, c.lane), c.takesLane);
  }
}

// Which source gave the distance carries over; a change of source, or no
// previous distance, starts a new impact-time history.
TEST(LightHandOver, AChangeOfSourceResetsTheImpactTime) {
  struct Step {
    float lastDistance;
    int speed;  // 60: the lane (far in lane terms) is taken; 0: the width
    bool flag, reset;
  };
  const Step steps[] = {{0.0f, 60, true, true},  {8.0f, 60, true, false}, {8.0f, 0, false, true},
                        {8.0f, 0, false, false}, {8.0f, 60, true, true},  {0.0f, 0, false, true}};
  Rig rig(320, 240, false);
  rig.id->laneTopY = 120.0f;
  // A lane 30 px wide at every row: about 30 m in lane terms, 10.7 m by
  // the car's width.
  for (int r = 0; r < kSceneRows; ++r) {
    lanesOfInterest[r][0] = 145;
    lanesOfInterest[r][1] = 175;
  }
  int k = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(k++);
    rig.car.lastDistance = s.lastDistance;
    rig.id->speed = s.speed;
    const Cart c = handOver(rig, MyRect{140, 150, 8, 8}, MyRect{172, 150, 8, 8});
    ASSERT_EQ(c.rect.width, 39);
    EXPECT_EQ(rig.id->lightStageFlag, s.flag);
    EXPECT_EQ(rig.id->resetImpactTime, s.reset);
  }
}

TEST(LightHandOver, AtNightUnequalLampsAreEvenedOut) {
  struct Case {
    int leftW, rightW, width;  // the width the distance is measured on
  };
  for (const Case& c : {Case{10, 25, 59 + 10 - 25}, Case{10, 15, 59}, Case{25, 10, 59 - 25 + 10}}) {
    SCOPED_TRACE(c.rightW);
    Rig rig(320, 240, true);
    const MyRect left{100, 150, c.leftW, 8};
    const MyRect right{159 - c.rightW + 1, 150, c.rightW, 8};
    const Cart car = handOver(rig, left, right);
    ASSERT_EQ(car.rect.width, 59);
    float lane = 0.0f;
    const int rows = truncToInt(240.0 - (157 + 2.5 * 8));
    const double want = calcDistance(c.width, 320, rows, 240, lane, 1);
    EXPECT_NEAR(rig.results.distance, want, 1e-4);
    EXPECT_TRUE(rig.id->resetImpactTime);  // no previous distance
  }
}

TEST(LightHandOver, WithoutANewCarTheDistanceStaysZero) {
  Rig rig(320, 240, true);
  rig.results.distance = 9.0f;
  CCarIdentifier& id = *rig.id;
  int count = 0;
  const Cart c = handOverLightCar(&id, rig.work.data(), rig.picture.data(), nullptr, count,
                                  LightScanResult{}, 160, 0, 239, 30.0f, &rig.results, nullptr);
  EXPECT_EQ(c.rect.width, 0);
  EXPECT_EQ(rig.results.distance, 0.0f);
  EXPECT_FALSE(rig.car.newCar);
}

TEST(LightHandOver, TheBrightBoxNeedsHalfTheMiddleRowBlue) {
  struct Case {
    int brightPixels, width;
  };
  for (const Case& c : {Case{5, 10}, Case{4, 0}}) {
    SCOPED_TRACE(c.brightPixels);
    Rig rig(320, 240, false);
    for (int k = 0; k < c.brightPixels; ++k) rig.fill(60 + k, 101, 1, 1, lightrig::bgr(0, 0, 230));
    LightScanResult scan;
    scan.widestLight = MyRect{60, 100, 10, 3};
    int count = 0;
    handOverLightCar(rig.id.get(), rig.work.data(), rig.picture.data(), nullptr, count, scan, 160,
                     0, 239, 30.0f, &rig.results, nullptr);
    EXPECT_EQ(rig.id->brightRect.width, c.width);
    EXPECT_EQ(rig.id->brightRect.x, 60);
  }
}

}  // namespace
