#include "engine/frame/call_arguments.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// What the driving screen and the replay send goes through unchanged.
TEST(CallArguments, ValidCallersPassUnchanged) {
  const CallArguments cases[] = {
      {720, 404, 10.0f, 60, 1, 120, 136},  // the replay
      {720, 404, 8.3f, 7, 2, 120, 136},    // a cropped device
      {640, 480, 30.0f, 250, 2, 0, 0},     // a 640x480 device
      {640, 480, 0.0f, 0, 1, 0, 0},        // no rate yet
  };
  for (const CallArguments& c : cases) {
    SCOPED_TRACE(c.fps);
    CallArguments a = c;
    ASSERT_TRUE(acceptCallArguments(a));
    EXPECT_EQ(a.width, c.width);
    EXPECT_EQ(a.height, c.height);
    EXPECT_EQ(a.fps, c.fps);
    EXPECT_EQ(a.speedKmh, c.speedKmh);
    EXPECT_EQ(a.scale, c.scale);
    EXPECT_EQ(a.cropWidth, c.cropWidth);
    EXPECT_EQ(a.cropHeight, c.cropHeight);
  }
}

TEST(CallArguments, PicturesOutsideTheLimitsAreRefused) {
  struct Case {
    int w, h;
    bool accepted;
  } cases[] = {{1, 1, true},       {999, 999, true},    {1000, 404, false},
               {720, 1000, false}, {0, 404, false},     {720, -1, false},
               {INT_MAX, 1, false}, {INT_MIN, INT_MIN, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    CallArguments a{c.w, c.h, 10.0f, 60, 1, 0, 0};
    EXPECT_EQ(acceptCallArguments(a), c.accepted);
  }
}

TEST(CallArguments, RatesSpeedsScalesAndCropsAreClamped) {
  struct Case {
    float fps;
    int speed, scale, crop;
    float fpsOut;
    int speedOut, scaleOut, cropOut;
  } cases[] = {
      {kNaN, INT_MIN, INT_MIN, INT_MIN, 0.0f, 0, 1, 0},
      {kInf, INT_MAX, INT_MAX, INT_MAX, 0.0f, kMaxSpeedKmh, 2, kMaxCrop},
      {-kInf, -1, -1, -1, 0.0f, 0, 1, 0},
      {-10.0f, 401, 0, 10001, 0.0f, kMaxSpeedKmh, 1, kMaxCrop},
      {1e30f, 400, 3, 10000, kMaxFramesPerSecond, 400, 2, 10000},
      {1000.5f, 0, 2, 0, kMaxFramesPerSecond, 0, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    CallArguments a{720, 404, c.fps, c.speed, c.scale, c.crop, c.crop};
    ASSERT_TRUE(acceptCallArguments(a));
    EXPECT_EQ(a.fps, c.fpsOut);
    EXPECT_FALSE(std::signbit(a.fps));
    EXPECT_EQ(a.speedKmh, c.speedOut);
    EXPECT_EQ(a.scale, c.scaleOut);
    EXPECT_EQ(a.cropWidth, c.cropOut);
    EXPECT_EQ(a.cropHeight, c.cropOut);
  }
}

TEST(CallArguments, PreviousResultsOutsideTheirRangeCountAsNone) {
  struct Case {
    float distance;
    int carX, horizonX, horizonY;
    float distanceOut;
    int carXOut, horizonXOut, horizonYOut;
  } cases[] = {
      {12.5f, 300, 360, 120, 12.5f, 300, 360, 120},  // kept
      {kNaN, 720, 720, 120, 0.0f, 0, -1, -1},
      {kInf, -5, 360, 404, 0.0f, 0, -1, -1},
      {-kInf, 719, 0, 0, 0.0f, 719, 0, 0},
      {-1.0f, INT_MIN, INT_MAX, INT_MAX, -1.0f, 0, -1, -1},  // -1 is "none" already
      {0.0f, 0, -1, 120, 0.0f, 0, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carX);
    ResultsData r{};
    r.distance = c.distance;
    r.impactTime = c.distance;
    r.relativeSpeed = c.distance;
    r.carX = c.carX;
    r.horizonX = c.horizonX;
    r.horizonY = c.horizonY;
    r.laneLeftX = INT_MIN;
    r.bottomY = INT_MAX;
    r.ldw = 7;
    acceptIncomingResults(r, 720, 404);
    EXPECT_EQ(r.distance, c.distanceOut);
    EXPECT_EQ(r.impactTime, c.distanceOut);
    EXPECT_EQ(r.relativeSpeed, c.distanceOut);
    EXPECT_EQ(r.carX, c.carXOut);
    EXPECT_EQ(r.horizonX, c.horizonXOut);
    EXPECT_EQ(r.horizonY, c.horizonYOut);
    // Left to the stages that write them first, and the hood row as sent.
    EXPECT_EQ(r.laneLeftX, INT_MIN);
    EXPECT_EQ(r.bottomY, INT_MAX);
    EXPECT_EQ(r.ldw, 7);
  }
}

// Through the entry: the engine's parts see the clamped values.
TEST(CallArguments, TheEntryHandsOnTheClampedValues) {
  engineReset();
  std::vector<unsigned char> gray(720 * 404, 90);
  std::vector<unsigned int> bgra(720 * 404, 0xff5a5a5au);
  float rec[VELMORA_RESULTS_COUNT] = {0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0};
  AnalyzeImage(gray.data(), 720, 404, kNaN, INT_MIN, 0, INT_MAX, 0, 0, bgra.data(), rec,
               INT_MAX, INT_MIN);
  ASSERT_NE(DetectCrash, nullptr);
  EXPECT_EQ(DetectCrash->scale, 2);
  EXPECT_EQ(DetectCrash->speed, 0);
  EXPECT_EQ(DetectCrash->cropWidth, kMaxCrop);
  EXPECT_EQ(DetectCrash->cropHeight, 0);
  EXPECT_EQ(DetectCrash->findLanes->cropHeight, 0);
  EXPECT_EQ(widthOffset, 2 * kMaxCrop);
  // A crop height of 0 puts the first horizon in the middle row.
  EXPECT_EQ(DetectCrash->findLanes->firstHorizon[0], 202);
  AnalyzeImage(gray.data(), 720, 404, 10.0f, INT_MAX, 0, 1, 0, 0, bgra.data(), rec, -7, 136);
  EXPECT_EQ(DetectCrash->speed, kMaxSpeedKmh);
  EXPECT_EQ(DetectCrash->cropWidth, 0);
  EXPECT_EQ(DetectCrash->cropHeight, 136);
  engineReset();
}

}  // namespace
