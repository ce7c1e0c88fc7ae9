#include "tools/replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "app/driving/frame_record.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/engine_clock.h"
#include "scene/scene.h"

namespace velmora {
namespace {

// Each camera pixel says where it came from: B = column % 256, G = column /
// 256, R = row % 256.
CaptureFrame labelledFrame(int w, int h) {
  CaptureFrame f;
  f.width = w;
  f.height = h;
  f.bgra.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &f.bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x % 256);
      p[1] = static_cast<uint8_t>(x / 256);
      p[2] = static_cast<uint8_t>(y % 256);
      p[3] = 255;
    }
  return f;
}

// Frame times are offsets on the replay's own origin: after the reset the
// distance filter must not hold the time of day, or its first interval would
// span years and change from one run to the next.
TEST(ReplayReset, DistanceFilterStartsOnTheReplayOrigin) {
  setEngineClock(kReplayEpochMicros + 123456789);
  kalman.reset();
  resetEngineForReplay();
  EXPECT_EQ(engineClockMicros(), kReplayEpochMicros);
  EXPECT_EQ(kalman.lastMicros, kReplayEpochMicros);
  useSystemClock();
}

TEST(FillFrameRecord, TakesRows136To539AndTheCroppedColumns) {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> rec(allocVLMImage(false), destroyVLMImage);
  ASSERT_TRUE(rec);
  const CaptureFrame f = labelledFrame(960, 540);
  for (int cropX : {0, 1, 120, 240}) {
    ASSERT_TRUE(fillFrameRecord(f, cropX, rec.get())) << cropX;
    for (int r : {0, 200, 403})
      for (int c : {0, 359, 719}) {
        const auto* p = reinterpret_cast<const uint8_t*>(rec->pixels + r * 720 + c);
        const int col = p[0] + 256 * p[1];
        EXPECT_EQ(col, c + cropX) << "crop " << cropX;
        EXPECT_EQ(p[2], (r + 136) % 256) << "crop " << cropX;
        EXPECT_EQ(rec->gray[r * 720 + c], (28 * p[0] + 151 * p[1] + 77 * p[2]) >> 8);
      }
  }
}

TEST(FillFrameRecord, RefusesFramesWithoutTheCut) {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> rec(allocVLMImage(false), destroyVLMImage);
  ASSERT_TRUE(rec);
  EXPECT_FALSE(fillFrameRecord(labelledFrame(960, 540), 241, rec.get()));
  EXPECT_FALSE(fillFrameRecord(labelledFrame(960, 540), -1, rec.get()));
  EXPECT_FALSE(fillFrameRecord(labelledFrame(700, 540), 0, rec.get()));
  EXPECT_FALSE(fillFrameRecord(labelledFrame(960, 500), 0, rec.get()));
  CaptureFrame shortData = labelledFrame(960, 540);
  shortData.bgra.resize(100);
  EXPECT_FALSE(fillFrameRecord(shortData, 0, rec.get()));
}

// The distance filter measures its interval on the engine clock; a replay
// runs that clock on the frames' own time stamps, so with every third frame
// of a 30 fps drive analysed each filter step spans 0.1 s (or a whole number
// of such steps from a reset), however fast the replay runs.
TEST(EngineFeed, DistanceFilterStepsOnTheAnalysedFramesTimes) {
  SceneParams p;
  ASSERT_TRUE(scenePreset("fcw-braking", p));  // a car 30 m ahead from the start
  EngineFeed engine;
  ASSERT_TRUE(engine.ready());
  CaptureFrame frame;
  frame.width = kCameraWidth;
  frame.height = kCameraHeight;
  frame.bgra.resize(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
  int tenthSteps = 0;
  for (long f = 0; f < 45; f += 3) {
    const SceneState s = sceneStateAt(p, f);
    renderScene(p, s, frame.bgra.data());
    frame.index = f;
    frame.timeMicros = std::llround(s.time * 1e6);
    ReplayRow row;
    row.speedKmh = roundSpeed(s.egoSpeedKmh);
    bool ran = false;
    ASSERT_TRUE(engine.feed(frame, 120, static_cast<float>(p.fps / 3), row, ran));
    ASSERT_TRUE(ran);
    const int64_t now = kReplayEpochMicros + frame.timeMicros;
    EXPECT_EQ(engineClockMicros(), now) << "frame " << f;
    if (kalman.first || kalman.lastMicros != now) continue;  // no step this frame
    SCOPED_TRACE(f);
    const double steps = kalman.dt / 0.1;
    EXPECT_GE(steps, 0.99);
    EXPECT_NEAR(steps, std::round(steps), 1e-4);
    if (std::fabs(kalman.dt - 0.1f) < 1e-6f) ++tenthSteps;
  }
  // The filter follows the car on most frames.
  EXPECT_GE(tenthSteps, 8);
}

}  // namespace
}  // namespace velmora
