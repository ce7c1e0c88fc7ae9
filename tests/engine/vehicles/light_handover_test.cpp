// The light stage's hand-over: the bright box, the distance of a reported
// car by day and at night, and what a frame without a new car leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/primitives/distance_model.h"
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

TEST(LightHandOver, ByDayALaneRowPastTheTablesIsTheirLastRow) {
  // A wide car near the bottom of a 999-row frame: the lane row (its last
  // row plus its width) lies past the scene tables' 1000 rows.
  Rig rig(320, 999, false);
  const Cart c = handOver(rig, MyRect{100, 980, 10, 10}, MyRect{210, 980, 10, 10});
  ASSERT_EQ(c.rect.width, 119);
  EXPECT_TRUE(rig.car.newCar);
  EXPECT_NEAR(rig.results.distance, 1.5 * 160.0 / 119.0 / 0.506 - 1.5, 1e-4);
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
