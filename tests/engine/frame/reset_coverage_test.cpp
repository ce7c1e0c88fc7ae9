// A replay must be able to run a drive twice and get the same results: the
// engine reset has to bring back every piece of state the frame path keeps.

#include <gtest/gtest.h>

#include <vector>

#include "bench/synthetic_road.h"
#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/frame/frame_driver.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"

namespace {

// Draws a road that shifts five columns per frame, with the second drawing argument stepping
// through 30..108. The clock starts at 1000000 and steps 100000 per frame, so every replay sees
// the same timestamps. Each frame's record is appended in order: 90 frames give 90 *
// VELMORA_RESULTS_COUNT values, and comparing two vectors compares every frame.
std::vector<float> replay(int w, int h, int frames) {
  velmora_bench::RoadFrame f(w, h);
  std::vector<float> out;
  float rec[VELMORA_RESULTS_COUNT] = {};
  for (int i = 0; i < frames; ++i) {
    velmora_bench::drawRoad(f, i * 5, 30 + (i % 40) * 2);
    setEngineClock(1000000 + static_cast<int64_t>(i) * 100000);
    // The record is re-prepared each frame so that no frame reads the previous frame's outputs as
    // inputs.
    velmora_bench::prepareRecord(rec);
    AnalyzeImage(f.gray.data(), w, h, 10.0f, 80, 0, 2, 0, 0, nullptr, rec, 120, 0);
    out.insert(out.end(), rec, rec + VELMORA_RESULTS_COUNT);
  }
  return out;
}

TEST(EngineResetCoverage, ReplayingADriveTwiceGivesTheSameResults) {
  // Resets first so that state left by an earlier test cannot make the first run differ from the
  // second.
  engineReset();
  const std::vector<float> first = replay(720, 404, 90);
  engineReset();
  const std::vector<float> second = replay(720, 404, 90);
  EXPECT_EQ(first, second);
  // Even after a drive of another size.
  engineReset();
  // A drive of another frame size leaves state sized for 640x480. The reset must clear it too, or
  // the next 720x404 drive would not match `first`.
  replay(640, 480, 20);
  engineReset();
  EXPECT_EQ(replay(720, 404, 90), first);
  engineReset();
}

TEST(EngineResetCoverage, EveryPieceOfFramePathStateStartsAgain) {
  engineReset();
  replay(720, 404, 35);
  // Leave state behind in every module.
  float scratch[kParamsCount];
  // `params` is pointed at a local array, so the later check that reset nulls it keeps a pointer
  // to this stack memory from outliving the test.
  params = scratch;
  isNight = true;
  kalmanSetShadow(true);
  kalmanIt(20.0f);
  // Feeding the filter again after KalmanReset leaves it past its first sample. `kalman.first` can
  // then only come back true through engineReset.
  KalmanReset();
  kalmanIt(20.0f);
  setLanesOfInterest(100, 200, 300, 200, 200, 100, 404);
  ResultsData r{};
  r.distance = 3.0f;
  MY_CAR car;
  applyDistanceGates(&r, &car, 404, 360, 60.0f);
  DetectCrash->alertOfImpact(nullptr, 0, 0, 50, true, false, false, 10.0f,
                             MyRect{}, 0, 0, 0, &r, &car);
  // These asserts prove that the state exists before the reset, so the nullptr checks after it are
  // not passing vacuously.
  ASSERT_NE(DetectCrash, nullptr);
  ASSERT_NE(internalBuffer, nullptr);

  engineReset();

  EXPECT_EQ(DetectCrash, nullptr);
  EXPECT_EQ(internalBuffer, nullptr);
  EXPECT_EQ(params, nullptr);
  EXPECT_FALSE(isNight);
  EXPECT_FALSE(drawOnImage);
  const FrameDriverState& s = frameDriverState();
  EXPECT_EQ(s.horizonX, -1);
  EXPECT_EQ(s.horizonY, -1);
  EXPECT_EQ(s.ringIndex, 0);
  EXPECT_EQ(s.lastGatedDistance, 0.0f);
  for (float v : s.distanceRing) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(impactDistanceCount(), 0);
  EXPECT_EQ(impactLaneCount(), 0);
  // The smoothing window keeps its size of 12 and is only emptied.
  EXPECT_EQ(smoothDistance.size, 12);
  EXPECT_EQ(smoothDistance.count, 0);
  EXPECT_TRUE(kalman.first);
  EXPECT_FALSE(kalmanGetShadow());
  EXPECT_EQ(shadowLaneFilter.shadowWindow.count, 0);
  EXPECT_EQ(widthOffset, 0);
  EXPECT_EQ(centerOfInterest, 0);
  EXPECT_EQ(lanesOfInterest[300][0], 0);
  EXPECT_EQ(areaOfInterest[300][0], 0);
  EXPECT_EQ(timeOfDayDecisionCount(), 0);
  // The hood row is estimated afresh: a first night call gives the estimate.
  isNight = true;
  ResultsData none{};
  // With no cached hood row, a 404-row night frame must give the fresh estimate, 337.
  EXPECT_EQ(getBottom(2, 404, nullptr, &none), 337);
  // isNight and the hood row were changed just above, so the engine is reset again.
  engineReset();
}

}  // namespace
