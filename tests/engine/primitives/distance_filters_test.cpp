/*
 * Tests the distance smoothing code: a moving-average window, the Kalman filter reached through
 * kalmanIt and predict, and the shadow/lane filter that can replace the distance fed to the Kalman
 * filter. The fixture resets engine state around each test and points the global params at a
 * scratch array filled with a sentinel, so a test can tell whether kalmanIt wrote the impact-time
 * slot. Each test sets the engine clock before each filter call, because the interval the filter
 * uses comes from that clock.
 */
#include "engine/primitives/distance_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/engine_clock.h"

namespace {

// Engine clock units per second: a reset at 100 s followed by a call 600000 units later gives a dt
// of 0.6.
const int64_t kSecond = 1000000;

// A frame's scratch array for filter calls made outside a frame.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    // The sentinel marks every slot as unwritten, so a test can check that kalmanIt left the
    // impact-time slot alone.
    for (float& v : scratch) v = -12345.0f;
    params = scratch;
  }
  void TearDown() override {
    // Cleared before the reset so no later code writes into this fixture's array once the test
    // object is gone.
    params = nullptr;
    engineReset();
  }
  float& slot45() { return scratch[kParamsFilterImpactTime]; }
  float scratch[kParamsCount];
};

// With a window of 3, pushing 3, 6, 9, 12 leaves 6, 9, 12 in the window, so the average is 27/3 =
// 9. count and total still cover all four pushes (3+6+9+12 = 30). The spread is the population
// deviation of the window: the squared deviations are 9, 0 and 9, their mean is 6, and the spread
// is sqrt(6).
TEST(MovingAverageTest, AveragesOverTheFilledPartOfTheWindow) {
  MovingAverage m;
  m.clear(3);
  // An empty window reports 0 for both values rather than dividing by zero.
  EXPECT_EQ(m.average(), 0.0f);
  EXPECT_EQ(m.spread(), 0.0f);
  m.push(3.0f);
  EXPECT_FLOAT_EQ(m.average(), 3.0f);
  m.push(6.0f);
  EXPECT_FLOAT_EQ(m.average(), 4.5f);
  m.push(9.0f);
  m.push(12.0f);  // drops the 3
  EXPECT_FLOAT_EQ(m.average(), 9.0f);
  EXPECT_EQ(m.count, 4);
  EXPECT_DOUBLE_EQ(m.total, 30.0);
  EXPECT_NEAR(m.spread(), std::sqrt(6.0f), 1e-5);
}

TEST(MovingAverageTest, ClearKeepsLengthWithinCapacity) {
  MovingAverage m;
  // Requested lengths are clamped, from above to the capacity and from below to 1.
  m.clear(5000);
  EXPECT_EQ(m.size, kMovingAverageCapacity);
  m.clear(0);
  EXPECT_EQ(m.size, 1);
  // A window nobody cleared behaves as one value long instead of dividing by 0.
  MovingAverage raw{};
  raw.push(4.0f);
  raw.push(8.0f);
  EXPECT_FLOAT_EQ(raw.average(), 8.0f);
}

// engineReset leaves a 12-value window. Each KalmanReset sets it to 3, and a second reset leaves
// it at 3.
TEST_F(FilterTest, SmoothingWindowIsTwelveUntilTheFirstReset) {
  EXPECT_EQ(smoothDistance.size, 12);
  KalmanReset();
  EXPECT_EQ(smoothDistance.size, 3);
  KalmanReset();
  EXPECT_EQ(smoothDistance.size, 3);
}

TEST_F(FilterTest, DistancesOutsideTheRangePassThroughUntouched) {
  // These values are all outside the accepted range, so 70 and 0 are both excluded. For each one
  // the test checks that the value is returned as is, that the first flag and the window count do
  // not change, and that nothing is written to the impact-time slot.
  for (float z : {75.0f, 70.0f, 0.0f, -1.0f, NAN}) {
    SCOPED_TRACE(z);
    const bool wasFirst = kalman.first;
    const int count = smoothDistance.count;
    const float out = kalmanIt(z);
    if (std::isnan(z)) {
      EXPECT_TRUE(std::isnan(out));
    } else {
      EXPECT_EQ(out, z);
    }
    EXPECT_EQ(kalman.first, wasFirst);
    EXPECT_EQ(smoothDistance.count, count);
    EXPECT_EQ(slot45(), -12345.0f);
  }
}

TEST_F(FilterTest, FirstMeasurementAfterResetIsReturnedAndIntervalRunsFromReset) {
  setEngineClock(100 * kSecond);
  KalmanReset();
  setEngineClock(100 * kSecond + 500000);
  EXPECT_EQ(kalmanIt(20.0f), 20.0f);
  EXPECT_EQ(slot45(), -12345.0f);
  setEngineClock(100 * kSecond + 600000);
  kalmanIt(19.0f);
  // The second call comes 0.1 s after the first and 0.6 s after the reset. The expected 0.6 shows
  // the interval is measured from the reset.
  EXPECT_NEAR(kalman.dt, 0.6f, 1e-6);  // from the reset, not from the first call
}

TEST_F(FilterTest, ClosingWritesPositiveAndRecedingNegativeTimeToImpact) {
  struct Case {
    float start, step;
    bool positive;
  } cases[] = {{30.0f, -1.0f, true}, {10.0f, 1.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    setEngineClock(10 * kSecond);
    KalmanReset();
    // Set again for each case, because the closing case writes a positive value into this slot.
    slot45() = -12345.0f;
    for (int i = 0; i < 8; ++i) {
      // Eight readings, 0.1 s apart, that step by 1 m each: 30 down to 23 for the closing case and
      // 10 up to 17 for the receding case.
      setEngineClock(10 * kSecond + (i + 1) * 100000);
      kalmanIt(c.start + c.step * static_cast<float>(i));
    }
    if (c.positive) {
      EXPECT_LT(kalman.velocity, 0.0f);
      EXPECT_GT(slot45(), 0.0f);
    } else {
      EXPECT_GT(kalman.velocity, 0.0f);
      EXPECT_LT(slot45(), 0.0f);
      EXPECT_NE(slot45(), -12345.0f);
    }
  }
}

TEST_F(FilterTest, LongTrackIntervalDoesNotWrapAndClockStepBackCountsAsZero) {
  struct Case {
    int64_t later;
    float dt;
  } cases[] = {
      {40LL * 60 * kSecond, 2400.0f},  // past the 32-bit microsecond range
      {-5 * kSecond, 0.0f},            // clock stepped back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    const int64_t t0 = 1000 * kSecond;
    setEngineClock(t0);
    KalmanReset();
    kalmanIt(30.0f);
    setEngineClock(t0 + c.later);
    const float out = kalmanIt(29.0f);
    EXPECT_FLOAT_EQ(kalman.dt, c.dt);
    EXPECT_TRUE(std::isfinite(out));
  }
}

TEST_F(FilterTest, ZeroMeasurementResetsTheKalmanFilter) {
  setEngineClock(kSecond);
  float v = 0.0f;
  kalman.predict(20.0f, v);
  kalman.predict(19.0f, v);
  EXPECT_FALSE(kalman.first);
  // A zero measurement returns 0 and puts the filter back in its first state, with the covariance
  // diagonal back at 9 and 25.
  EXPECT_EQ(kalman.predict(0.0f, v), 0.0f);
  EXPECT_TRUE(kalman.first);
  EXPECT_EQ(kalman.P00, 9.0f);
  EXPECT_EQ(kalman.P11, 25.0f);
}

TEST_F(FilterTest, ShadowLaneFilterActsOnlyAfterItsWindowIsFull) {
  ShadowLaneFilter f(4);
  const float shadows[] = {10, 14, 10, 14, 10};
  const float lanes[] = {10.0f, 10.1f, 10.2f, 10.3f, 10.4f};
  // For the first four calls the window is still filling, so each call returns its shadow distance
  // unchanged.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.predict(shadows[i], lanes[i]), shadows[i]);
  const float fifth = f.predict(shadows[4], lanes[4]);
  EXPECT_NE(fifth, shadows[4]);
  // The fifth result is the previous output (14) plus a lane trend of 0.0375.
  EXPECT_NEAR(fifth, 14.0f + 0.0375f, 1e-4);
  f.reset();
  EXPECT_EQ(f.predict(3.0f, 3.0f), 3.0f);
  EXPECT_EQ(f.shadowWindow.count, 1);
}

TEST_F(FilterTest, LaneTrendOfThreeLeavesTheShadowDistance) {
  struct Case {
    float lastLane;
    bool replaced;
  } cases[] = {{16.0f, false},  // trend exactly 3.0
               {12.0f, true}};  // trend 2.25
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastLane);
    ShadowLaneFilter f(4);
    const float shadows[] = {1, 0, 100, 0, 100};
    const float lanes[] = {5, 0, 0, 0, c.lastLane};
    float out = 0.0f;
    for (int i = 0; i < 5; ++i) out = f.predict(shadows[i], lanes[i]);
    if (c.replaced) {
      EXPECT_FLOAT_EQ(out, 0.0f + 2.25f);  // the previous output plus the trend
    } else {
      EXPECT_EQ(out, 100.0f);
    }
  }
}

// In shadow mode the Kalman filter is fed the shadow/lane filter's output
// whenever it differs from the shadow distance: the run matches a plain run
// fed those outputs, and differs from a plain run fed the raw distances.
TEST_F(FilterTest, ShadowModeFeedsTheFilterOutputIntoTheKalman) {
  const float shadows[] = {10, 14, 10, 14, 10, 14};
  const float lanes[] = {10.0f, 10.1f, 10.2f, 10.3f, 10.4f, 10.5f};
  const int n = 6;
  auto run = [&](bool shadowMode, const float* inputs) {
    std::vector<float> out;
    kalmanSetShadow(shadowMode);
    KalmanReset();
    for (int i = 0; i < n; ++i) {
      setEngineClock((i + 1) * kSecond / 10);
      kalmanSetShadowDistance(shadows[i]);
      kalmanSetLaneDistance(lanes[i]);
      out.push_back(kalmanIt(inputs[i]));
    }
    return out;
  };
  ShadowLaneFilter reference(4);
  float fed[n];
  int replaced = 0;
  for (int i = 0; i < n; ++i) {
    const float y = reference.predict(shadows[i], lanes[i]);
    // fed holds the filter output whenever it differs from the shadow distance, which is what
    // shadow mode is expected to hand to the Kalman filter.
    fed[i] = y != shadows[i] ? y : shadows[i];
    if (y != shadows[i]) ++replaced;
  }
  // Without at least one replacement, fedRun and rawRun would be the same and the comparison would
  // prove nothing.
  ASSERT_GT(replaced, 0);
  const std::vector<float> shadowRun = run(true, shadows);
  // run sets the mode and then calls KalmanReset, so this check shows that a reset keeps shadow
  // mode.
  EXPECT_TRUE(kalmanGetShadow());  // a reset keeps the mode
  const std::vector<float> fedRun = run(false, fed);
  const std::vector<float> rawRun = run(false, shadows);
  EXPECT_EQ(shadowRun, fedRun);
  EXPECT_NE(shadowRun, rawRun);
  // Out of shadow mode the filter is left alone.
  EXPECT_EQ(shadowLaneFilter.shadowWindow.count, 0);
}

}  // namespace
