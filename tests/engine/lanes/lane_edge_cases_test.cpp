// Frames that push the lane detector to the edges of its tables, its rows
// and its inputs.

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/frame/frame_driver.h"
#include "engine/lanes/find_lanes.h"
#include "engine/vehicles/detect_crash.h"
#include "tests/engine/lanes/synthetic_road.h"

namespace {

class LaneEdgeCases : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

RoadFrame flatFrame(int w, int h, int b, int g, int r) {
  RoadFrame f;
  f.bgra.assign(static_cast<size_t>(w) * h, packBgra(b, g, r));
  fillGray(f, w, h);
  return f;
}

TEST_F(LaneEdgeCases, FirstFrameWithoutAHorizonStartsInTheMiddle) {
  RoadFrame f = flatFrame(720, 404, 90, 90, 90);
  float results[12] = {0};
  analyzeLikeTheApp(f, 720, 404, 80, results);
  const FindLanes* l = DetectCrash->findLanes;
  EXPECT_EQ(l->firstHorizon[0], 202);
  EXPECT_EQ(l->firstHorizon[1], 360);
  // Frames without any lane keep that horizon: no accepted top row exists
  // whose mean could replace it.
  for (int i = 0; i < 5; ++i) analyzeLikeTheApp(f, 720, 404, 80, results);
  EXPECT_EQ(l->horizon[0], 202);
  EXPECT_EQ(l->horizon[1], 360);
  EXPECT_EQ(frameDriverState().horizonY, 202);
  EXPECT_EQ(results[kHorizonY], -1.0f);
}

TEST_F(LaneEdgeCases, HorizonSeedOutsideThePictureCountsAsNone) {
  struct Seed {
    float x, y;
  } seeds[] = {{5000, 120}, {300, 9000}, {-40, 100}, {300, -7}, {720, 100}, {300, 404}};
  for (const Seed& s : seeds) {
    engineReset();
    RoadFrame f = flatFrame(720, 404, 90, 90, 90);
    float results[12] = {0};
    results[kHorizonX] = s.x;
    results[kHorizonY] = s.y;
    AnalyzeImage(f.gray.data(), 720, 404, 8.3f, 80, 0, 1, 0, 0, f.bgra.data(),
                 results, 0, 0);
    const FindLanes* l = DetectCrash->findLanes;
    EXPECT_EQ(l->firstHorizon[0], 202) << s.x << ", " << s.y;
    EXPECT_EQ(l->firstHorizon[1], 360) << s.x << ", " << s.y;
  }
}

// A seed on the picture's first or last column or row is a horizon: the
// first frame keeps it.
TEST_F(LaneEdgeCases, HorizonSeedOnThePicturesBorderIsKept) {
  struct Seed {
    int x, y;
  } seeds[] = {{0, 120}, {719, 120}, {300, 0}, {300, 403}};
  for (const Seed& s : seeds) {
    engineReset();
    RoadFrame f = flatFrame(720, 404, 90, 90, 90);
    float results[12] = {0};
    results[kHorizonX] = static_cast<float>(s.x);
    results[kHorizonY] = static_cast<float>(s.y);
    AnalyzeImage(f.gray.data(), 720, 404, 8.3f, 80, 0, 1, 0, 0, f.bgra.data(),
                 results, 0, 0);
    const FindLanes* l = DetectCrash->findLanes;
    EXPECT_EQ(l->firstHorizon[0], s.y) << s.x << ", " << s.y;
    EXPECT_EQ(l->firstHorizon[1], s.x) << s.x << ", " << s.y;
  }
}

TEST_F(LaneEdgeCases, HoodRowOutsideThePictureIsNotARow) {
  RoadScene s;
  RoadFrame f = renderRoad(s);
  for (float bottom : {-500.0f, 100000.0f, 2e9f}) {
    float results[12] = {0};
    for (int i = 0; i < 3; ++i) {
      results[5] = results[6] = results[7] = results[8] = -1.0f;
      results[9] = bottom;
      AnalyzeImage(f.gray.data(), 720, 404, 8.3f, 80, 0, 1, 0, 0, f.bgra.data(),
                   results, 0, 0);
    }
    EXPECT_EQ(results[9], bottom);
  }
}

// Every band of rows is busy (a fence of stripes across the left half), but
// not so busy that the frame is given up: the walk past busy bands must end
// at the picture's last row.
TEST_F(LaneEdgeCases, BusyBandsEverywhereStopAtThePictureBottom) {
  for (int h : {404, 480}) {
    engineReset();
    const int w = h == 404 ? 720 : 640;
    RoadFrame f = flatFrame(w, h, 60, 60, 60);
    for (int y = 0; y < h; ++y)
      for (int x = 40; x < 240; ++x)
        if (x % 8 < 4) f.bgra[static_cast<size_t>(y) * w + x] = packBgra(210, 210, 210);
    fillGray(f, w, h);
    float results[12] = {0};
    for (int i = 0; i < 3; ++i) analyzeLikeTheApp(f, w, h, 80, results);
    EXPECT_EQ(results[kLaneLeft], -1.0f);
    const FindLanes* l = DetectCrash->findLanes;
    int busy = 0;
    for (int band = 0; band < h / 4; ++band) busy += l->rowEdgeCount[band] > 30;
    EXPECT_GT(busy, 30) << h;
  }
}

// The road patch's samples stay in their own row: bright red in the first
// columns of the next rows must not win the road's red level.
TEST_F(LaneEdgeCases, RoadRedLevelReadsOnlyTheRoadPatch) {
  const int w = 720, h = 404;
  RoadFrame f = flatFrame(w, h, 90, 90, 90);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < 40; ++x) f.bgra[static_cast<size_t>(y) * w + x] = packBgra(40, 40, 205);
    for (int x = w / 2 - 40; x < w; ++x) {
      const int red = ((x / 4) % 13) * 10 + 5;  // spread over 13 bins
      f.bgra[static_cast<size_t>(y) * w + x] = packBgra(90, 90, red);
    }
  }
  fillGray(f, w, h);
  float results[12] = {0};
  analyzeLikeTheApp(f, w, h, 80, results);
  const FindLanes* l = DetectCrash->findLanes;
  EXPECT_LT(l->roadRedLevel, 130);
  EXPECT_EQ(l->roadHistogram[20], 0);
}

}  // namespace
