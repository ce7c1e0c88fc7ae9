// The lead car by day shows a camera what a real one does: a dark band of
// shadow under it, as wide as the car and darker than any road, tyres as
// dark as that shadow, a body in shade low down and lit towards the top.

#include "scene/car.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/scene.h"

namespace velmora {
namespace {

int luma(const SceneColour& c) { return static_cast<int>((28 * c.b + 151 * c.g + 77 * c.r) / 256); }

TEST(SceneDayCar, ColoursOfTheRear) {
  const double half = 0.775;
  const int road = 98;  // the asphalt's gray
  const int shadow = luma(dayLeadColour(0.1, 0.0, half, false));
  const int tyre = luma(dayLeadColour(0.1, half - 0.05, half, false));
  EXPECT_LT(shadow, road - 60);
  EXPECT_LE(std::abs(shadow - tyre), 4);  // one dark band, tyres included
  // Shaded low, lit towards the belt line, the bumper between band and body.
  const int bumper = luma(dayLeadColour(0.4, 0.0, half, false));
  const int low = luma(dayLeadColour(0.47, 0.5, half, false));
  const int high = luma(dayLeadColour(0.93, 0.1, half, false));
  EXPECT_GT(bumper, shadow + 20);
  EXPECT_GT(high, low + 15);
  // Lamps at the sides, red; brighter while braking.
  const SceneColour lamp = dayLeadColour(0.8, half - 0.1, half, false);
  const SceneColour brake = dayLeadColour(0.8, half - 0.1, half, true);
  EXPECT_GT(lamp.r, lamp.g + 100);
  EXPECT_GT(brake.r, lamp.r);
}

// In a rendered frame the band under the car spans the car's whole width,
// 1.55 m as the engine takes a car to be, and the road beside it is bright.
TEST(SceneDayCar, TheBandUnderTheCarSpansItsWidth) {
  SceneParams p;
  ASSERT_TRUE(scenePreset("follow", p));
  EXPECT_DOUBLE_EQ(p.leadWidthM, 1.55);
  std::vector<uint8_t> px(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4);
  const SceneState s = sceneStateAt(p, 0);
  renderScene(p, s, px.data());
  const SceneTruth t = sceneTruth(p, s);
  auto gray = [&](int x, int y) {
    const uint8_t* q = px.data() + (static_cast<size_t>(y) * kSceneWidth + x) * 4;
    return (28 * q[0] + 151 * q[1] + 77 * q[2]) / 256;
  };
  const int row = t.leadY + t.leadH - 3;
  for (int x = t.leadX; x < t.leadX + t.leadW; ++x) ASSERT_LT(gray(x, row), 40) << x;
  EXPECT_GT(gray(t.leadX - 3, row), 70);
  EXPECT_GT(gray(t.leadX + t.leadW + 2, row), 70);
  const SceneCamera cam;
  EXPECT_NEAR(t.leadW, cam.focal * 1.55 / (s.gap + cam.hood), 1.0);
}

}  // namespace
}  // namespace velmora
