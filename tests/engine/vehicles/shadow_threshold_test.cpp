// The dark threshold as a whole: its range on any picture and any detector
// state, the lane lookups it makes, the lane-border level, and counts that
// outgrow 16 bits at scale 1.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/primitives/components.h"
#include "engine/primitives/day_night.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_threshold.h"
#include "tests/engine/vehicles/shadow_pass.h"

using shadow_threshold::getLaneTresh;
using shadow_threshold::laneBordersAt;

namespace {

void fillLanes(int firstRow, int lastRow, int left, int right) {
  for (int r = 0; r < kSceneRows; ++r) {
    const bool in = r >= firstRow && r <= lastRow;
    lanesOfInterest[r][0] = in ? left : 1000;
    lanesOfInterest[r][1] = in ? right : -1000;
  }
}

TEST(ShadowThreshold, LaneBordersComeFromTheFullResolutionRowOfTheWorkingRow) {
  engineReset();
  fillLanes(0, 299, 100, 300);
  lanesOfInterest[150][0] = 120;
  int l = 0, r = 0;
  ASSERT_TRUE(laneBordersAt(150, 1, l, r));  // scale 1: the same row
  EXPECT_EQ(l, 120);
  EXPECT_EQ(r, 300);
  ASSERT_TRUE(laneBordersAt(75, 2, l, r));  // scale 2: row 150, halved
  EXPECT_EQ(l, 60);
  EXPECT_EQ(r, 150);
  EXPECT_FALSE(laneBordersAt(300, 1, l, r));   // empty row
  EXPECT_FALSE(laneBordersAt(600, 2, l, r));   // past the table
  EXPECT_FALSE(laneBordersAt(-1, 1, l, r));
  engineReset();
}

// Scale 1, 320 x 240: lane borders 100..220 on every row, road of gray 30
// above row 80 and 100 below it, lane top at row 40.
struct LaneStep {
  ShadowRig rig{320, 240, 1, 100};
  LaneStep() {
    engineReset();
    fillLanes(0, 239, 100, 220);
    rig.paint(0, 0, 320, 80, 30);
    rig.car.detectionMode = -1;
  }
  ~LaneStep() { engineReset(); }
  int level(int shadowThreshold, int hint = -1, float topRow = 40.0f) {
    rig.car.shadowThreshold = shadowThreshold;
    return getLaneTresh(rig.view, 0, 0, 0, 0, 160.0f, topRow, rig.car, hint, 1);
  }
};

TEST(ShadowThreshold, LaneBorderLevelFollowsTheSharpestDarkToBrightStep) {
  LaneStep s;
  // Step 30 -> 100: the upper gray plus half the rise (capped at 20).
  EXPECT_EQ(s.level(0), 50);
  // A remembered threshold above it but below the lower gray + 10 wins...
  EXPECT_EQ(s.level(60), 60);
  // ...halfway when far above a strong step.
  EXPECT_EQ(s.level(80), 65);
}

TEST(ShadowThreshold, LaneBorderLevelIsZeroWithoutRowsOrSteps) {
  LaneStep s;
  fillLanes(0, 0, 100, 220);  // no lane rows under the top
  EXPECT_EQ(s.level(0), 0);
  fillLanes(0, 239, 100, 220);
  s.rig.paint(0, 0, 320, 240, 100);  // flat road: no step
  EXPECT_EQ(s.level(0), 0);
}

// A flat road of gray 100 gives the same threshold at both scales: at scale 1
// its road histogram holds about 96,000 weighted samples.
TEST(ShadowThreshold, AFlatRoadGivesTheSameThresholdAtBothScales) {
  int t[2];
  for (int scale : {1, 2}) {
    engineReset();
    ShadowRig rig(720, 404, scale, 100);
    rig.det->calculateThreshold(12, 360 / scale, 100 / scale, 384 / scale, 150 / scale, 0,
                                100.0f, 0.0f, 100.0f, 100.0f, 100.0f, 100.0f);
    t[scale - 1] = rig.det->threshold;
    EXPECT_EQ(rig.det->chosenThreshold, rig.det->threshold);
    EXPECT_EQ(rig.car.shadowThreshold, rig.det->threshold);
  }
  EXPECT_EQ(t[0], t[1]);
  EXPECT_GE(t[0], 5);
  engineReset();
}

// Random pictures and random detector state at both scales: the threshold
// always lies in 5..152 and the band in the picture; the sanitizer build
// catches any read outside a histogram, a table or the picture.
TEST(ShadowThreshold, AnyPictureAndStateGivesAThresholdIn5To152) {
  engineReset();
  std::mt19937 rng(20261214);
  auto uni = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&rng](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto mean = [&]() { return uni(0, 40) == 0 ? nan : real(-20.0f, 280.0f); };

  struct Size {
    int w, h, scale;
  };
  const Size sizes[] = {{160, 120, 1}, {160, 120, 2}, {320, 240, 2}, {240, 180, 1}};
  std::vector<std::unique_ptr<ShadowRig>> rigs;
  for (const Size& s : sizes) {
    rigs.emplace_back(new ShadowRig(s.w, s.h, s.scale));
    ShadowRig& rig = *rigs.back();
    // Noise with dark blobs.
    for (unsigned char& p : rig.gray) p = static_cast<unsigned char>(uni(0, 255));
    for (int b = 0; b < 6; ++b) {
      const int x = uni(0, rig.W()), y = uni(0, rig.H());
      rig.paint(x, y, x + uni(5, 60), y + uni(3, 20), static_cast<unsigned char>(uni(0, 40)));
    }
  }

  carLight lights[4];
  for (int i = 0; i < 10000; ++i) {
    ShadowRig& rig = *rigs[i % rigs.size()];
    shadowDetector& d = *rig.det;
    const int W = rig.W(), H = rig.H();
    auto box = [&]() {
      if (uni(0, 4) == 0) return MyRect{0, 0, 0, 0};
      return MyRect{uni(-40, W + 40), uni(-40, H + 40), uni(-5, W + 20), uni(-5, H + 20)};
    };
    // Scene tables: sometimes sound, sometimes anything.
    if (uni(0, 1) == 0) {
      initAreaOfInterest(rig.width, rig.height, uni(-50, rig.width + 50), uni(-50, rig.height),
                         uni(-20, rig.height + 50));
      setLanesOfInterest(real(-100, 400), real(-50, 300), real(-100, 400), real(-50, 300),
                         real(-100, 400), real(-50, 300), rig.height);
    } else {
      for (int r = 0; r < kSceneRows; r += uni(1, 40)) {
        for (int k = 0; k < 4; ++k) {
          areaOfInterest[r][k] = uni(-2000, 2000);
          lanesOfInterest[r][k] = uni(-2000, 2000);
        }
      }
    }
    d.lastBox = box();
    rig.car.shadowBox = box();
    rig.car.detectionMode = uni(-1, 2);
    rig.car.frameStartMode = uni(0, 2);
    rig.car.carGrayAvg = uni(0, 20) == 0 ? nan : real(-1.0f, 300.0f);
    rig.car.carGrayMax = uni(-1, 255);
    rig.car.carFill = real(0.0f, 1.5f);
    rig.car.largestLaneArea = uni(0, 40000);
    rig.car.shadowThreshold = uni(-1, 300);
    rig.car.roadTexture = real(0.0f, 8.0f);
    rig.car.roadLuma = real(0.0f, 200.0f);
    d.chosenThreshold = uni(-1, 255);
    d.lastLaneThreshold = uni(-1, 300);
    d.carMinGray = uni(-1, 255);
    d.carMeanGray = uni(-1, 255);
    d.trackCount = uni(0, 200);
    d.lostCount = uni(0, 30);
    d.missCount = uni(0, 30);
    d.fillRatio = real(0.0f, 2.0f);
    d.candidateBoxCount = uni(0, 3);
    d.bigBlobHold = uni(0, 2);
    d.laneHold = uni(0, 15);
    d.narrowHold = uni(-1, 5);
    d.topX = uni(0, 3) == 0 ? -1.0f : real(-50.0f, W + 50.0f);
    d.topY = uni(0, 3) == 0 ? -1.0f : real(-50.0f, H + 50.0f);
    d.speed = uni(0, 150);
    d.horizonRow = uni(-40, H + 40);
    isBridge = uni(0, 5) == 0;
    setWidthOffset(uni(0, 1) * 120);
    const int lightCount = uni(0, 4);
    for (int k = 0; k < lightCount; ++k)
      lights[k] = carLight{uni(-50, rig.width + 50), uni(-50, rig.height + 50), uni(0, 60),
                           uni(0, 60), 1, -1, 0, 0};

    const int bandTop = uni(-60, H + 20), hood = uni(-20, H + 40);
    d.calculateThreshold(12, uni(-50, W + 50), bandTop, hood, uni(-80, W + 20), 0, mean(),
                         mean(), mean(), mean(), mean(), mean());
    ASSERT_GE(d.threshold, 5) << "case " << i;
    ASSERT_LE(d.threshold, 152) << "case " << i;
    ASSERT_EQ(d.chosenThreshold, d.threshold);

    Analyze* a = nullptr;
    d.doAnalyze(&a, bandTop, hood, lights, lightCount);
    ASSERT_NE(a, nullptr);
    ASSERT_GE(a->top, 2) << "case " << i;
    ASSERT_LE(a->bottom, H) << "case " << i;
    ASSERT_GE(d.narrowHold, -1);
  }
  isBridge = false;
  rigs.clear();
  engineReset();
}

// The threshold's memory and the two hold counters live in the detector,
// which the engine reset drops: a replay run twice starts from the same state,
// so the first frame after a reset leaves what the very first frame left.
TEST(ShadowThreshold, EngineResetStartsTheMemoryAndTheHoldsAgain) {
  std::vector<unsigned char> gray(720 * 404, 100);
  std::vector<unsigned int> bgra(720 * 404, 0xff646464u);
  float results[VELMORA_RESULTS_COUNT] = {};
  auto frame = [&] {
    AnalyzeImage(gray.data(), 720, 404, 10.0f, 80, 0, 1, 0, 0, bgra.data(), results, 120, 136);
    return DetectCrash->shadowDet;
  };
  engineReset();
  shadowDetector* d = frame();
  struct Memory {
    int chosenThreshold, lastLaneThreshold, carMinGray, carMeanGray, laneHold, narrowHold;
  };
  const Memory first{d->chosenThreshold, d->lastLaneThreshold, d->carMinGray,
                     d->carMeanGray,     d->laneHold,          d->narrowHold};
  d->chosenThreshold = 60;
  d->lastLaneThreshold = 40;
  d->carMinGray = d->carMeanGray = 30;
  d->laneHold = 9;
  d->narrowHold = 4;
  d->thresholdCalls = 12;
  engineReset();
  d = frame();
  EXPECT_EQ(d->chosenThreshold, first.chosenThreshold);
  EXPECT_EQ(d->lastLaneThreshold, first.lastLaneThreshold);
  EXPECT_EQ(d->carMinGray, first.carMinGray);
  EXPECT_EQ(d->carMeanGray, first.carMeanGray);
  EXPECT_EQ(d->laneHold, first.laneHold);
  EXPECT_EQ(d->narrowHold, first.narrowHold);
  EXPECT_EQ(d->thresholdCalls, 1);
  EXPECT_EQ(d->analyze, nullptr);
  engineReset();
}

}  // namespace
