#include "tools/replay.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/driving/frame_record.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/engine_clock.h"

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

}  // namespace
}  // namespace velmora
