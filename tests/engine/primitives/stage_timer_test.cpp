#include "engine/primitives/stage_timer.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/frame/engine_reset.h"

namespace {

void busy(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

TEST(StageTimer, OffCountsNothing) {
  engineReset();
  {
    StageScope s(EngineStage::kLanes);
    busy(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(stageNanos(EngineStage::kLanes), 0);
}

// A stage opened inside another counts for itself only: the outer stage
// keeps its own time, and the two add up to the whole.
TEST(StageTimer, NestedStageIsTakenOutOfItsParent) {
  engineReset();
  setStageTiming(true);
  const auto start = std::chrono::steady_clock::now();
  {
    StageScope outer(EngineStage::kStrategies);
    busy(std::chrono::milliseconds(5));
    {
      StageScope inner(EngineStage::kLights);
      busy(std::chrono::milliseconds(20));
    }
  }
  const int64_t whole = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
  const int64_t outer = stageNanos(EngineStage::kStrategies);
  const int64_t inner = stageNanos(EngineStage::kLights);
  EXPECT_GE(inner, 20'000'000);
  EXPECT_GE(outer, 5'000'000);
  // Had the outer stage kept the inner 20 ms, the two would add up to more
  // than the time the whole block took. (Comparing the outer stage with the
  // inner one instead fails whenever the machine pauses the outer 5 ms.)
  EXPECT_LE(outer + inner, whole);
}

TEST(StageTimer, StopEndsTheScopeEarlyAndResetClears) {
  engineReset();
  setStageTiming(true);
  {
    StageScope s(EngineStage::kDarkMask);
    busy(std::chrono::milliseconds(2));
    s.stop();
    const int64_t stopped = stageNanos(EngineStage::kDarkMask);
    EXPECT_GE(stopped, 2'000'000);
    busy(std::chrono::milliseconds(10));
    EXPECT_EQ(stageNanos(EngineStage::kDarkMask), stopped);
  }
  engineReset();
  EXPECT_FALSE(stageTimingOn());
  EXPECT_EQ(stageNanos(EngineStage::kDarkMask), 0);
}

TEST(StageTimer, EveryStageHasAName) {
  for (int s = 0; s < static_cast<int>(EngineStage::kCount); ++s)
    EXPECT_STRNE(engineStageName(static_cast<EngineStage>(s)), "?");
  EXPECT_STREQ(engineStageName(EngineStage::kCount), "?");
}

}  // namespace
