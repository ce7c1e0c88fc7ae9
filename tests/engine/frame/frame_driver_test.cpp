#include "engine/frame/frame_driver.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/my_car.h"

namespace {

class GatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    car.detectionMode = -1;
    r.laneLeftX = 50;
  }
  void TearDown() override { engineReset(); }
  // One frame's gates with a detection of `d` metres that also carries a time
  // to impact, a closing speed and a column.
  void gate(float d, float topY = 60.0f, int h = 404, int horizonX = 360) {
    r.distance = d;
    r.impactTime = 2.0f;
    r.relativeSpeed = 3.0f;
    r.carX = 200;
    applyDistanceGates(&r, &car, h, horizonX, topY);
  }
  void expectZeroed() {
    EXPECT_EQ(r.distance, 0.0f);
    EXPECT_EQ(r.impactTime, 0.0f);
    EXPECT_EQ(r.relativeSpeed, 0.0f);
    EXPECT_EQ(r.carX, 0);
  }
  void expectKept(float d) {
    EXPECT_EQ(r.distance, d);
    EXPECT_EQ(r.impactTime, 2.0f);
    EXPECT_EQ(r.relativeSpeed, 3.0f);
    EXPECT_EQ(r.carX, 200);
  }
  MY_CAR car;
  ResultsData r{};
};

TEST_F(GatesTest, JumpFromANearCar) {
  struct Case {
    float last, d;
    bool zeroed;
  } cases[] = {{5.0f, 12.0f, true}, {6.0f, 12.0f, false}, {0.0f, 12.0f, false},
               {5.0f, 10.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last * 100 + c.d);
    engineReset();
    car.lastDistance = c.last;
    gate(c.d);
    if (c.zeroed) {
      expectZeroed();
    } else {
      expectKept(c.d);
    }
    EXPECT_EQ(car.lastDistance, r.distance);
    EXPECT_EQ(frameDriverState().lastGatedDistance, r.distance);
  }
}

TEST_F(GatesTest, BoxTooHighWithoutALeftLane) {
  struct Case {
    int mode, row, laneLeftX;
    bool zeroed;
  } cases[] = {{2, 100, -1, true},  {2, 100, 50, false}, {2, 222, -1, false},
               {1, 100, -1, true},  {1, 221, -1, true},  {0, 111, -1, false},
               {0, 110, -1, true},  {-1, 0, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 1000 + c.row);
    engineReset();
    car = MY_CAR();
    car.detectionMode = c.mode;
    car.dayLightsBox.y = c.mode == 2 ? c.row : 400;
    car.nightLightsBox.y = c.mode == 1 ? c.row : 400;
    car.shadowBox.y = c.mode == 0 ? c.row : 400;
    r.laneLeftX = c.laneLeftX;
    gate(8.0f);
    if (c.zeroed) {
      expectZeroed();
    } else {
      expectKept(8.0f);
    }
  }
}

TEST_F(GatesTest, OffTheHorizonWithoutLanes) {
  struct Case {
    int x, width;
    bool zeroed;
  } cases[] = {{300, 40, true}, {381, 40, true}, {330, 40, false},
               {301, 40, false}, {380, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    engineReset();
    car.carBox = createRect(c.x, 300, c.width, 20);
    gate(10.0f, -1.0f);
    if (c.zeroed) {
      expectZeroed();
    } else {
      expectKept(10.0f);
    }
  }
  // With the lanes' top found the side gate does not apply.
  engineReset();
  car.carBox = createRect(0, 300, 40, 20);
  gate(10.0f, 60.0f);
  expectKept(10.0f);
}

TEST_F(GatesTest, FarWithoutLanes) {
  struct Case {
    float d, topY;
    bool zeroed;
  } cases[] = {{14.5f, -1.0f, true}, {14.0f, -1.0f, false}, {14.5f, 0.0f, true},
               {30.0f, 60.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d * 100 + c.topY);
    engineReset();
    car.carBox = createRect(340, 300, 40, 20);
    gate(c.d, c.topY);
    if (c.zeroed) {
      expectZeroed();
    } else {
      expectKept(c.d);
    }
  }
}

TEST_F(GatesTest, SuddenNearCar) {
  for (int i = 0; i < 7; ++i) gate(0.0f);
  kalman.first = false;
  smoothDistance.clear(12);
  gate(3.5f);
  expectZeroed();
  EXPECT_TRUE(kalman.first);  // the filters restart
  EXPECT_EQ(smoothDistance.size, 3);
  // The ring still holds 3.5, so the next near distance is believed.
  kalman.first = false;
  gate(3.4f);
  expectKept(3.4f);
  EXPECT_FALSE(kalman.first);
  // A distance of exactly 0 restarts the filters every frame.
  gate(0.0f);
  EXPECT_TRUE(kalman.first);
  // Seven frames later the 3.4 has left the window that is looked at.
  for (int i = 0; i < 6; ++i) gate(0.0f);
  gate(3.0f);
  expectZeroed();
}

// The shadow stage reports "no car" as -1: the filters restart as for 0, and
// the car record keeps 0, which every reader of the last distance takes as
// no car (the light stage's hand-over restarts its timing only on 0).
TEST_F(GatesTest, NoCarAsMinusOneCountsAsNone) {
  gate(12.0f);
  ASSERT_EQ(car.lastDistance, 12.0f);
  kalman.first = false;
  gate(-1.0f);
  EXPECT_TRUE(kalman.first);
  EXPECT_EQ(car.lastDistance, 0.0f);
  EXPECT_EQ(frameDriverState().lastGatedDistance, -1.0f);
}

TEST(ReprojectionTest, LaneColumnsToTheImposedHoodRow) {
  struct Case {
    int x, hx, hy, h, bottom, out;
  } cases[] = {
      {100, 360, 100, 404, 400, 103},  // the worked example
      {-1, 360, 100, 404, 400, -1},    // a missing column stays missing
      {100, 360, 404, 404, 400, 100},  // horizon on the bottom row
      {360, 360, 100, 404, 400, 360},  // column at the horizon column
      {100, 360, 100, 404, 404, 100},  // already on that row
      {620, 360, 100, 404, 300, 531},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(reprojectLaneColumn(c.x, c.hx, c.hy, c.h, c.bottom), c.out);
  }
}

TEST(ReprojectionTest, OnlyWithAnImposedRowAndAHorizon) {
  // A row outside the picture is taken as its nearest row (404 rows here):
  // the columns stay near the picture instead of running off to +-2^31, and
  // the record keeps the row as sent.
  struct Case {
    int horizonY, bottomY, left, bottomOut;
  } cases[] = {{100, 400, 103, 400}, {100, 0, 100, 0},          {100, 480, 100, 480},
               {0, 400, 100, 400},   {-1, 400, 100, 400},       {100, 999, 100, 999},
               {100, 2000000000, 100, 2000000000}, {100, -7, 100, -7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizonY * 1000 + c.bottomY);
    ResultsData r{};
    r.horizonX = 360;
    r.horizonY = c.horizonY;
    r.bottomY = c.bottomY;
    r.laneLeftX = 100;
    r.laneRightX = -1;
    reprojectLanes(&r, 404);
    EXPECT_EQ(r.laneLeftX, c.left);
    EXPECT_EQ(r.laneRightX, -1);
    EXPECT_EQ(r.horizonY, c.horizonY);
    EXPECT_EQ(r.bottomY, c.bottomOut);
  }
}

// ---- Whole frames ---------------------------------------------------------

struct Frame {
  Frame(int w, int h) : w(w), h(h), gray(w * h, 100), bgra(w * h, 0xff646464u) {}
  void run(std::vector<float>& rec, int scale = 1) {
    AnalyzeImage(gray.data(), w, h, 10.0f, 60, 0, scale, 0, 0, bgra.data(),
                 rec.data(), 0, 0);
  }
  int w, h;
  std::vector<unsigned char> gray;
  std::vector<unsigned int> bgra;
};

std::vector<float> frameDriverRecord() { return {0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 1, 0}; }

FrameStage failAt[4];
int failCount = 0;
FrameDriverState seenAtLanes;
void failingHook(FrameStage s) {
  if (s == FrameStage::kLanes) seenAtLanes = frameDriverState();
  for (int i = 0; i < failCount; ++i)
    if (failAt[i] == s) throw std::runtime_error("stage failure");
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    failCount = 0;
    setFrameStageHook(failingHook);
  }
  void TearDown() override { engineReset(); }
};

TEST_F(FrameTest, StageFailuresAreReportedAndTheFrameGoesOn) {
  struct Case {
    std::vector<FrameStage> stages;
    bool night;
    std::string message;
    bool gatesRan;
  } cases[] = {
      {{FrameStage::kLanes}, false, "Find lanes crashed", true},
      {{FrameStage::kTimeOfDay}, false, "determineTimeOfDay crashed", true},
      {{FrameStage::kStrategy}, false, "detectCrashOnDay crashed", true},
      {{FrameStage::kTimeOfDay, FrameStage::kStrategy}, true,
       "determineTimeOfDay crasheddetectCrashOnNight crashed", true},
      {{FrameStage::kGates}, false, "General algorithm crash", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    engineReset();
    setFrameStageHook(failingHook);
    failCount = 0;
    for (FrameStage s : c.stages) failAt[failCount++] = s;
    isNight = c.night;
    Frame f(640, 480);
    std::vector<float> rec = frameDriverRecord();
    rec[1] = 20.0f;  // far, without lanes: the gates would drop it
    testing::internal::CaptureStdout();
    f.run(rec);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_EQ(rec[10], 0.0f);  // skipFrame is cleared before the gates
    EXPECT_EQ(rec[1], c.gatesRan ? 0.0f : 20.0f);
    EXPECT_EQ(isNight, c.night);
  }
}

TEST_F(FrameTest, CallerHorizonSeedsOnlyTheFirstFrame) {
  Frame f(720, 404);
  std::vector<float> rec = frameDriverRecord();
  rec[5] = 300.0f;
  rec[6] = 120.0f;
  f.run(rec);
  EXPECT_EQ(seenAtLanes.horizonX, 300);
  EXPECT_EQ(seenAtLanes.horizonY, 120);
  const FrameDriverState after = frameDriverState();
  rec = frameDriverRecord();
  rec[5] = 10.0f;
  rec[6] = 200.0f;
  f.run(rec);
  EXPECT_EQ(seenAtLanes.horizonX, after.horizonX);
  EXPECT_EQ(seenAtLanes.horizonY, after.horizonY);
}

TEST_F(FrameTest, HorizonRowIsAtLeastFifty) {
  for (float callerRow : {30.0f, -1.0f, 5000.0f}) {
    SCOPED_TRACE(callerRow);
    engineReset();
    Frame f(720, 404);
    std::vector<float> rec = frameDriverRecord();
    rec[5] = 360.0f;
    rec[6] = callerRow;
    f.run(rec);
    EXPECT_GE(frameDriverState().horizonY, 50);
    EXPECT_LT(frameDriverState().horizonY, 404);
  }
}

}  // namespace
