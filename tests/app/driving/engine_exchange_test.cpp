/*
 * Checks how engine results travel between the screen and the lane engine. EngineExchange packs
 * its fields into the `results` slots before an engine call (`prepare`, `encode`) and reads them
 * back afterwards (`decode`). `smoothVals` then averages positions and distance through
 * SmoothValue windows. `exchangeWithEngine` ties these steps to a VLMImage. The order `prepare`,
 * `encode`, engine call or hand-written slots, `decode`, `smoothVals` is the one `feed` below
 * uses.
 */
#include "app/driving/engine_exchange.h"
#include "engine/frame/engine_reset.h"
#include "tests/footage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// With a window of 9 and the pushes 1 to 10, `getValue` averages only the last nine (2..10, so 6),
// `getAverage` averages all ten (5.5), and `getCurrentCounter` counts every push.
TEST(SmoothValue, WindowMeanAverageAndLastValue) {
  SmoothValue w(9);
  EXPECT_FALSE(w.hasValue());
  EXPECT_EQ(w.getValue(), 0.0f);
  EXPECT_EQ(w.getAverage(), 0.0f);
  EXPECT_EQ(w.getLastValue(), 0.0f);  // empty window: no stale or out-of-range read
  float all = 0;
  for (int v = 1; v <= 10; ++v) {
    w.setValue(static_cast<float>(v));
    all += v;
  }
  EXPECT_TRUE(w.hasValue());
  EXPECT_EQ(w.getCurrentCounter(), 10);
  EXPECT_FLOAT_EQ(w.getValue(), (2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10) / 9.0f);
  EXPECT_FLOAT_EQ(w.getAverage(), all / 10.0f);
  EXPECT_EQ(w.getLastValue(), 10.0f);
  w.reset();
  EXPECT_EQ(w.getValue(), 0.0f);
  EXPECT_EQ(w.getLastValue(), 0.0f);
  EXPECT_EQ(w.getCurrentCounter(), 0);
  w.setValue(4.0f);
  EXPECT_EQ(w.getValue(), 4.0f);  // divides by the pushes, not the window size
  w.destroy();
  w.destroy();  // a second release does nothing
  EXPECT_EQ(w.getLastValue(), 0.0f);
}

// With a zero-size window, `getValue` is the last push (5) while `getAverage` still covers both
// pushes: (3 + 5) / 2 = 4.
TEST(SmoothValue, ZeroSizeWindowStillWorks) {
  SmoothValue w(0);
  w.setValue(3.0f);
  w.setValue(5.0f);
  EXPECT_EQ(w.getValue(), 5.0f);
  EXPECT_EQ(w.getAverage(), 4.0f);
}

// One thread pushes while this one reads. Every push is 10 or 20, so any mean outside [10, 20]
// would be a torn read.
TEST(SmoothValue, LockedWindowReadWhilePushedElsewhere) {
  LockedSmoothValue fps(10);
  std::thread capture([&fps] {
    for (int i = 0; i < 20000; ++i) fps.setValue(i % 2 ? 10.0f : 20.0f);
  });
  // Reads while pushes go on always see a consistent window.
  for (int i = 0; i < 2000; ++i) {
    const float avg = fps.getAverage();
    if (avg != 0.0f) {
      ASSERT_TRUE(avg >= 10.0f && avg <= 20.0f) << avg;
    }
  }
  capture.join();
  EXPECT_EQ(fps.getCurrentCounter(), 20000);
  // After 20000 alternating pushes, both the ten-slot window and the running mean settle at (10 +
  // 20) / 2.
  EXPECT_FLOAT_EQ(fps.getAverage(), 15.0f);
  EXPECT_FLOAT_EQ(fps.getValue(), 15.0f);
}

// The flags and `carX` go to the engine as they stand. Distance, impact time and relative speed go
// as 0, and the four horizon and lane slots go as -1, so the engine reports them fresh.
TEST(EngineExchange, PackingSendsPreviousFlagsAndClearsPositions) {
  EngineExchange ex;
  ex.isNight = true;
  ex.carX = 311;
  ex.skipFrame = true;
  ex.ldw = -4;
  ex.horizonX = 300;
  ex.laneLeftX = 100;
  ex.distance = 12.0f;
  ex.impactTime = 3.0f;
  ex.prepare(0);
  ex.encode();
  // The slots in order: night, distance, impact time, relative speed, car x, horizon x, horizon y,
  // left lane, right lane, bottom y, skip, ldw.
  const float expect[kResCount] = {1, 0, 0, 0, 311, -1, -1, -1, -1, 0, 1, -4};
  for (int i = 0; i < kResCount; ++i) EXPECT_EQ(ex.results[i], expect[i]) << "slot " << i;
}

// A flag is set only by exactly 1.0, so 0.5, 2.0 and -1 all read as false. Positions truncate
// toward zero (310.9 to 310, -3.9 to -3). The horizon row gets `yOffset` added: 100.2 gives 100 +
// 136 = 236.
TEST(EngineExchange, UnpackingReadsFlagsOnlyAtOneAndTruncates) {
  struct Case { float night, skip; bool isNight, skipFrame; };
  const Case cases[] = {{1.0f, 1.0f, true, true}, {0.5f, 2.0f, false, false},
                        {0.0f, 0.0f, false, false}, {-1.0f, 1.0f, false, true}};
  for (const Case& c : cases) {
    EngineExchange ex;
    ex.yOffset = 136;
    const float in[kResCount] = {c.night, 20.5f, 1.25f, 3.5f, 310.9f, 300.7f, 100.2f,
                                 -1.0f,   620.9f, 0.0f,  c.skip, -3.9f};
    std::copy(in, in + kResCount, ex.results);
    ex.decode();
    EXPECT_EQ(ex.isNight, c.isNight) << c.night;
    EXPECT_EQ(ex.skipFrame, c.skipFrame) << c.skip;
    EXPECT_EQ(ex.distance, 20.5f);
    EXPECT_EQ(ex.rawDistance, 20.5f);
    EXPECT_EQ(ex.impactTime, 1.25f);
    EXPECT_EQ(ex.relativeSpeed, 3.5f);
    EXPECT_EQ(ex.carX, 310);
    EXPECT_EQ(ex.horizonX, 300);
    EXPECT_EQ(ex.horizonY, 236);
    EXPECT_EQ(ex.laneLeftX, -1);
    EXPECT_EQ(ex.laneRightX, 620);
    EXPECT_EQ(ex.ldw, -3);
  }
}

// NaN, infinity and 1e20 all fall back to the not-found value -1 rather than wrapping when cast to
// int.
TEST(EngineExchange, UnpackingNonFiniteValuesGivesNotFound) {
  EngineExchange ex;
  std::fill(ex.results, ex.results + kResCount, std::nanf(""));
  ex.results[kResCarX] = INFINITY;
  ex.results[kResHorizonX] = 1e20f;
  ex.decode();
  EXPECT_EQ(ex.carX, -1);
  EXPECT_EQ(ex.horizonX, -1);
  EXPECT_EQ(ex.laneRightX, -1);
  EXPECT_FALSE(ex.isNight);
}

// One analysed frame's engine output fed through decode and smoothing.
struct EngineFrame { float distance; int carX, horizonX, horizonY, left, right; };

// Stands in for one engine call. `lastCarX` is taken before `decode` overwrites `carX`, as the
// vehicle hold compares the two.
void feed(EngineExchange& ex, const EngineFrame& f) {
  ex.prepare(0);
  ex.encode();
  ex.results[kResDistance] = f.distance;
  ex.results[kResCarX] = static_cast<float>(f.carX);
  ex.results[kResHorizonX] = static_cast<float>(f.horizonX);
  ex.results[kResHorizonY] = static_cast<float>(f.horizonY);
  ex.results[kResLaneLeftX] = static_cast<float>(f.left);
  ex.results[kResLaneRightX] = static_cast<float>(f.right);
  ex.lastCarX = ex.carX;
  ex.decode();
  ex.smoothVals();
}

// Each position is the truncated mean of its window: horizon x 300 and 301 give 300.5, so 300;
// right lane 600 and 602 give 601.
TEST(EngineExchange, SmoothingOfPositions) {
  EngineExchange ex;
  feed(ex, {0, -1, 300, 200, 100, 600});
  feed(ex, {0, -1, 301, 201, -1, 602});
  EXPECT_EQ(ex.horizonX, 300);  // 300.5 truncated
  EXPECT_EQ(ex.horizonY, 200);
  EXPECT_EQ(ex.laneRightX, 601);
  EXPECT_EQ(ex.laneLeftX, 49);  // the missing left line pulls the mean down: (100 - 1) / 2
  // The horizon disappears: the engine's -1 stays and the window restarts.
  feed(ex, {0, -1, -1, -1, -1, -1});
  EXPECT_EQ(ex.horizonX, -1);
  EXPECT_EQ(ex.laneRightX, -1);
  EXPECT_EQ(ex.laneLeftX, -1);
  EXPECT_FALSE(ex.mHorizonX.hasValue());
  EXPECT_FALSE(ex.mLaneRightX.hasValue());
  EXPECT_FALSE(ex.mLaneLeftX.hasValue());
  feed(ex, {0, -1, 320, 210, 90, 590});
  EXPECT_EQ(ex.horizonX, 320);
  EXPECT_EQ(ex.laneLeftX, 90);
}

// The offset is added before the push, so a lost row (-1) becomes 135 and is counted as found.
TEST(EngineExchange, HorizonRowWithOffsetIsPushedShifted) {
  EngineExchange ex;
  ex.yOffset = 136;
  feed(ex, {0, -1, 300, 100, -1, -1});
  EXPECT_EQ(ex.horizonY, 236);
  EXPECT_EQ(ex.mHorizonY.getLastValue(), 236.0f);
  feed(ex, {0, -1, 300, -1, -1, -1});  // -1 + 136 counts as a found row
  EXPECT_EQ(ex.mHorizonY.getCurrentCounter(), 2);
}

// Each step sets the engine's distance and car x, then checks the smoothed distance, the held car
// x, `lastDistance`, and whether `bChangedCar` was raised. `bChangedCar` is cleared before every
// step, so each check sees only that step's decision.
TEST(EngineExchange, VehicleLostHoldTable) {
  struct Step { float engineDistance; int engineCarX; float distance; int carX;
                float lastDistance; bool changedCar; };
  struct Case { const char* name; std::vector<Step> steps; };
  const Case cases[] = {
      {"seen twice then lost: held once at the mean with a 0 added",
       {{20, 300, 20, 300, 20, false},
        {20, 310, 20, 310, 20, false},
        {0, -1, 16, 310, -1, true},
        {0, -1, 0, -1, -1, true}}},
      {"seen once then lost: not held",
       {{20, 300, 20, 300, 20, false}, {0, -1, 0, -1, -1, true}}},
      {"nothing in the first frame",
       {{0, -1, 0, -1, -1, true}}},
      {"closing vehicle: last distance lags by one push",
       {{30, 300, 30, 300, 30, false}, {20, 300, 25, 300, 80.0f / 3, false}}},
  };
  for (const Case& c : cases) {
    EngineExchange ex;
    ex.bChangedCar = false;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      ex.bChangedCar = false;
      feed(ex, {s.engineDistance, s.engineCarX, -1, -1, -1, -1});
      EXPECT_FLOAT_EQ(ex.distance, s.distance) << c.name << " step " << i;
      EXPECT_EQ(ex.carX, s.carX) << c.name << " step " << i;
      EXPECT_FLOAT_EQ(ex.lastDistance, s.lastDistance) << c.name << " step " << i;
      EXPECT_EQ(ex.bChangedCar, s.changedCar) << c.name << " step " << i;
    }
  }
}

// At 6 km/h the call returns false without touching the positions. Distance is still cleared and
// the slots still carry the prepared -1. A null image fails even at 50 km/h.
TEST(EngineExchange, BelowSevenKmhTheEngineIsNotCalled) {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> rec(allocVLMImage(false), destroyVLMImage);
  ASSERT_TRUE(rec);
  EngineExchange ex;
  ex.horizonX = 300;
  ex.distance = 14.0f;
  EXPECT_FALSE(exchangeWithEngine(ex, rec.get(), 10.0f, 6, 1, 120, 136));
  EXPECT_EQ(ex.horizonX, 300);  // positions stay as they were
  EXPECT_EQ(ex.distance, 0.0f);
  EXPECT_EQ(ex.results[kResHorizonX], -1.0f);
  EXPECT_FALSE(exchangeWithEngine(ex, nullptr, 10.0f, 50, 1, 120, 136));
}

// A real road photo, scaled to the 960x540 capture size and turned into BGRA as the camera
// delivers it. Skipped when the footage is absent.
TEST(EngineExchange, RoadFrameThroughTheEngineAndBack) {
  const std::string path = std::string(VELMORA_ROAD_DATA) + "/test1.jpg";
  cv::Mat road = cv::imread(path, cv::IMREAD_COLOR);
  REQUIRE_FOOTAGE(!road.empty(), path);
  cv::Mat cam;
  cv::resize(road, cam, cv::Size(960, 540), 0, 0, cv::INTER_AREA);
  cv::cvtColor(cam, cam, cv::COLOR_BGR2BGRA);
  // The engine as a drive starts it: what an earlier drive in this process
  // tracked would move the lanes it finds here.
  engineReset();
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> rec(allocVLMImage(false), destroyVLMImage);
  ASSERT_TRUE(rec);
  EngineExchange ex;
  ex.yOffset = 136;
  // Five frames in a row, so the engine's tracking across frames is exercised. Every slot must
  // come back finite, each flag exactly 0 or 1, and each position a whole number.
  for (int frame = 0; frame < 5; ++frame) {
    ASSERT_TRUE(createVLMImage(cam.data, cam.step, cam.cols, cam.rows, rec.get(), false));
    ASSERT_TRUE(exchangeWithEngine(ex, rec.get(), 10.0f, 60, 1, 120, 136));
    for (int i = 0; i < kResCount; ++i) ASSERT_TRUE(std::isfinite(ex.results[i])) << i;
    for (int slot : {kResIsNight, kResSkipFrame})
      EXPECT_TRUE(ex.results[slot] == 0.0f || ex.results[slot] == 1.0f) << slot;
    for (int slot : {kResCarX, kResHorizonX, kResHorizonY, kResLaneLeftX, kResLaneRightX,
                     kResBottomY, kResLdw})
      EXPECT_EQ(ex.results[slot], std::trunc(ex.results[slot])) << slot;
    EXPECT_EQ(ex.results[kResBottomY], 0.0f);  // the engine leaves the hood row alone
    EXPECT_GE(ex.distance, 0.0f);
    // Found horizon and right lane x stay below 720 on this frame.
    EXPECT_LT(ex.horizonX, 720);
    EXPECT_LT(ex.laneRightX, 720);
  }
}

}  // namespace
