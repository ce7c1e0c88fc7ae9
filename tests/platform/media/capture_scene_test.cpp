#include "platform/media/capture_scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/media/capture_convert.h"

namespace velmora {
namespace {

SceneParams preset(const char* name) {
  SceneParams p;
  EXPECT_TRUE(scenePreset(name, p)) << name;
  return p;
}

TEST(SceneCamera, FocalLengthIsTheDistanceModels) {
  EXPECT_NEAR(SceneCamera().focal, 948.6, 0.1);
  EXPECT_NEAR(SceneCamera().height, 1.2, 1e-12);
  EXPECT_NEAR(modelFieldOfViewDegrees(), 53.7, 0.1);
}

TEST(SceneSource, DeliversEveryFrameWithItsTime) {
  SceneParams p = preset("empty");
  p.seconds = 0.2;
  SceneCaptureSource src(p);
  EXPECT_EQ(src.frameCount(), 6);
  CaptureFrame f;
  long n = 0;
  while (src.next(f)) {
    EXPECT_EQ(f.index, n);
    EXPECT_EQ(f.timeMicros, std::llround(n * 1e6 / 30.0));
    EXPECT_EQ(f.width, kCameraWidth);
    EXPECT_EQ(f.bgra.size(), static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
    ++n;
  }
  EXPECT_EQ(n, 6);
  EXPECT_TRUE(src.error().empty());
}

}  // namespace
}  // namespace velmora
