#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/hood_row.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/primitives/my_car.h"

namespace {

const float kInf = std::numeric_limits<float>::infinity();

// The collision rule on an engine object built as on a first frame, with the
// frame's scratch array as a frame sets it up.
class TimeToImpactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    engine = new detectCrash(720, 404, 1);
    DetectCrash = engine;
    car = engine->myCar;
    car->detectionMode = 2;
    for (float& v : scratch) v = 0.0f;
    scratch[kParamsFilterImpactTime] = kInf;
    params = scratch;
  }
  void TearDown() override {
    params = nullptr;
    engineReset();
  }
  // Feeds distances in order with the lights caller's arguments.
  void feed(const std::vector<float>& ds, float fps = 10.0f, int width = 50,
            bool track = true, bool suppress = false) {
    for (float d : ds) {
      r.distance = d;
      engine->alertOfImpact(nullptr, 0, 0, width, track, false, suppress, fps,
                            MyRect{}, 0, 0, 0, &r, car);
    }
  }
  detectCrash* engine = nullptr;
  MY_CAR* car = nullptr;
  ResultsData r{};
  float scratch[kParamsCount];
};

TEST_F(TimeToImpactTest, WorkedExamples) {
  struct Case {
    const char* name;
    std::vector<float> ds;
    float cap;        // slot 45
    bool night;
    bool laneTop;     // the lanes' meeting point was found, angle 15 degrees
    float speed;      // expected relativeSpeed (NAN: not written)
    float impact;     // expected impactTime (NAN: not written)
  } cases[] = {
      {"closing", {30, 29, 28, 27, 26}, kInf, false, false, 10.0f, 2.6f},
      {"capped by filter", {30, 29, 28, 27, 26}, 1.5f, false, false, 10.0f, 1.5f},
      {"steep lanes", {30, 29, 28, 27, 26}, kInf, false, true, 10.0f, 0.0f},
      {"four only", {30, 29, 28, 27}, kInf, false, false, NAN, NAN},
      {"beyond 60 m by day", {61, 29, 28, 27, 26}, kInf, false, false, 10.0f, NAN},
      {"beyond 24 m at night", {30, 29, 28, 27, 26}, kInf, true, false, 10.0f, NAN},
      {"outlier left out", {30, 25, 24, 23, 22}, kInf, false, false, 10.0f, 2.2f},
      {"receding", {26, 27, 28, 29, 30}, kInf, false, false, -10.0f, NAN},
      {"standing", {20, 20, 20, 20, 20}, kInf, false, false, 0.0f, NAN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearImpactHistories();
    r.relativeSpeed = -99.0f;
    r.impactTime = -99.0f;
    scratch[kParamsFilterImpactTime] = c.cap;
    isNight = c.night;
    engine->topY = c.laneTop ? 60.0f : -1.0f;
    car->leftLaneAngle = c.laneTop ? 15.0f : 30.0f;
    car->rightLaneAngle = 30.0f;
    feed(c.ds);
    if (std::isnan(c.speed))
      EXPECT_EQ(r.relativeSpeed, -99.0f);
    else
      EXPECT_NEAR(r.relativeSpeed, c.speed, 1e-4);
    if (std::isnan(c.impact))
      EXPECT_EQ(r.impactTime, -99.0f);
    else
      EXPECT_NEAR(r.impactTime, c.impact, 1e-4);
  }
}

TEST_F(TimeToImpactTest, NarrowWidthOrSuppressRecordsWithoutAnswering) {
  for (bool suppress : {false, true}) {
    SCOPED_TRACE(suppress);
    clearImpactHistories();
    r.relativeSpeed = -99.0f;
    r.impactTime = -99.0f;
    feed({30, 29, 28, 27, 26}, 10.0f, suppress ? 50 : 5, true, suppress);
    EXPECT_EQ(r.relativeSpeed, -99.0f);
    EXPECT_EQ(r.impactTime, -99.0f);
    EXPECT_EQ(impactDistanceCount(), 5);
  }
}

TEST_F(TimeToImpactTest, LostCarOrNoTrackRestartsTheHistory) {
  feed({30, 29, 28});
  EXPECT_EQ(impactDistanceCount(), 3);
  feed({0});
  EXPECT_EQ(impactDistanceCount(), 0);
  feed({30, 29, 28});
  feed({27}, 10.0f, 50, false);
  EXPECT_EQ(impactDistanceCount(), 0);
  feed({NAN});
  EXPECT_EQ(impactDistanceCount(), 0);
}

TEST_F(TimeToImpactTest, HistoryKeepsTheLastTen) {
  std::vector<float> ds;
  for (int i = 0; i < 15; ++i) ds.push_back(60.0f - static_cast<float>(i));
  feed(ds);
  EXPECT_EQ(impactDistanceCount(), 10);
  // The 60 m value has dropped out, so a time to impact is given.
  EXPECT_GT(r.impactTime, 0.0f);
}

TEST_F(TimeToImpactTest, LaneTermRejectsADivergingLaneDistance) {
  car->detectionMode = 0;
  struct Case {
    float laneStep;
    bool accepted;
  } cases[] = {{-1.0f, true},    // lane distance closing with the car
               {1.0f, false},    // lane distance growing: e > 0
               {0.0f, true}};    // steady lane distance: e = 0
  for (const Case& c : cases) {
    SCOPED_TRACE(c.laneStep);
    clearImpactHistories();
    r.impactTime = -99.0f;
    for (int i = 0; i < 5; ++i) {
      car->laneDistance = 30.0f + c.laneStep * static_cast<float>(i);
      feed({30.0f - static_cast<float>(i)});
    }
    EXPECT_EQ(impactLaneCount(), 5);
    EXPECT_EQ(r.impactTime != -99.0f, c.accepted);
  }
  car->detectionMode = 2;
  feed({25});
  EXPECT_EQ(impactLaneCount(), 0);
}

TEST_F(TimeToImpactTest, ZeroFrameRateGivesNoTimeToImpact) {
  r.impactTime = -99.0f;
  feed({30, 29, 28, 27, 26}, 0.0f);
  EXPECT_EQ(r.impactTime, -99.0f);
}

// A frame rate that is not a finite number is taken as no rate at all: the
// results keep finite values, exactly as with a rate of 0.
TEST_F(TimeToImpactTest, NonFiniteFrameRateCountsAsZero) {
  for (const float fps : {std::numeric_limits<float>::quiet_NaN(), kInf, -kInf}) {
    SCOPED_TRACE(fps);
    engineReset();
    SetUp();
    r.impactTime = -99.0f;
    r.relativeSpeed = -99.0f;
    car->detectionMode = 0;  // the lane term divides by the rate too
    car->laneDistance = 30.0f;
    feed({30, 29, 28, 27, 26}, fps);
    EXPECT_EQ(r.relativeSpeed, 0.0f);
    EXPECT_EQ(r.impactTime, -99.0f);
  }
}

// Exact distances through the distance filter and this rule, one filter step
// per analysed frame at 10 frames a second, as the day shadow stage feeds
// them while it follows a car: the forward-collision test drives at 72.4 km/h
// towards a stopped car (first measured at 60 m), a car at 32.2 km/h (also
// from 60 m) and a car 30 m ahead that brakes at 0.3 g after 2 s. The
// filter's velocity starts from 0 after every reset and the rule averages
// the differences of up to ten smoothed distances, so the first answer of
// 2.5 s or less lags the true time to collision; the frame at which it comes
// moves when the filter's interval, its smoothing window or the rule's
// history go wrong.
TEST_F(TimeToImpactTest, ExactDistancesFirstWarnWhenTheFilterHasCaughtUp) {
  struct Case {
    const char* name;
    double gap0, leadKmh, brakeG;
    double warnAt;   // s, first impactTime in (0, 2.5]
    double trueTtc;  // gap over closing speed then
  } cases[] = {
      {"stopped", 100.0, 0.0, 0.0, 2.9, 2.07},
      {"slower", 100.0, 32.2, 0.0, 6.5, 2.46},
      {"braking", 30.0, 72.4, 0.3, 5.1, 1.74},
  };
  const double ego = 72.4 / 3.6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearImpactHistories();
    setEngineClock(0);
    KalmanReset();  // the first reset of a drive also shortens the smoothing window
    double warnAt = -1.0, ttcThen = -1.0;
    for (int frame = 0; frame < 120 && warnAt < 0.0; ++frame) {
      const double t = frame * 0.1;
      double lead = c.leadKmh / 3.6, travel = lead * t;
      if (c.brakeG > 0.0 && t > 2.0) {
        const double a = c.brakeG * 9.81, tau = std::min(t - 2.0, lead / a);
        travel = lead * t - 0.5 * a * tau * tau;
        lead = std::max(0.0, lead - a * (t - 2.0));
      }
      const double gap = c.gap0 + travel - ego * t;
      setEngineClock(static_cast<int64_t>(frame) * 100000);
      if (gap > 60.0) {
        KalmanReset();  // no car yet: the stage keeps the filter reset
        continue;
      }
      scratch[kParamsFilterImpactTime] = kInf;
      r.impactTime = 0.0f;
      r.distance = kalmanIt(static_cast<float>(gap));
      engine->alertOfImpact(nullptr, 0, 0, 720, true, false, false, 10.0f, MyRect{}, 0, 0, 0,
                            &r, car);
      if (r.impactTime > 0.0f && r.impactTime <= 2.5f) {
        warnAt = t;
        ttcThen = gap / (ego - lead);
      }
    }
    EXPECT_NEAR(warnAt, c.warnAt, 1e-6);
    EXPECT_NEAR(ttcThen, c.trueTtc, 0.01);
  }
}

}  // namespace
