// The day strategy's shadow stage on an engine object: its distrust of a
// shadow distance much nearer than the lights car the frame began with.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/shadow_detector.h"
#include "tests/engine/vehicles/pass_rig.h"

namespace {

// An engine object over the shadow pass rig's road (720 x 404, horizon at
// (360, 134), no lanes, the frame cropped) at working scale 1.
struct DayStageRig {
  static constexpr int kW = 720, kH = 404, kHorizonX = 360, kHorizonY = 134;
  std::unique_ptr<detectCrash> engine;
  ResultsData results{};
  std::vector<unsigned int> frame;
  std::vector<unsigned char> gray;

  DayStageRig()
      : frame(static_cast<size_t>(kW) * kH, PassRig::word(110, 110, 110)),
        gray(static_cast<size_t>(kW) * kH, 110) {
    engineReset();
    isNight = false;
    setWidthOffset(120);
    engine.reset(new detectCrash(kW, kH, 1));
    engine->results = &results;
    engine->carIdentifier->results = &results;
    engine->carIdentifier->gray = gray.data();
    engine->gray = gray.data();
    engine->shadowDet->gray = gray.data();
    engine->shadowDet->speed = 80;
    engine->carIdentifier->speed = 80;
    PassRig::buildRoadTables(&results);
  }
  ~DayStageRig() {
    engine.reset();
    engineReset();
  }
  void paint(int x0, int y0, int x1, int y1, int b, int g, int r) {
    PassRig::paintPictures(gray, frame, x0, y0, x1, y1, b, g, r);
  }
  // The pass rig's car: a gray body with a green stripe over a dark band
  // 69 columns wide whose bottom lies on row 187.
  void paintCar() {
    paint(PassRig::kCarLeft, PassRig::kBodyTop, PassRig::kCarRight, PassRig::kBandTop, 120, 120,
          120);
    paint(PassRig::kCarLeft, PassRig::kStripeTop, PassRig::kCarRight, PassRig::kStripeBottom, 40,
          180, 60);
    paint(PassRig::kCarLeft, PassRig::kBandTop, PassRig::kCarRight, PassRig::kBandBottom, 20, 20,
          20);
  }
  // Shadow-stage frames of the painted car until one publishes a distance
  // (at most 12), its last distance kept as the frame driver keeps it.
  double followShadowCar() {
    double d = 0.0;
    for (int i = 0; i < 12 && !(d > 0.0); ++i) {
      d = shadowStage();
      engine->myCar->lastDistance = static_cast<float>(d);
    }
    return d;
  }
  // The shadow stage alone; returns the pass's own distance.
  double shadowStage() {
    results.distance = 0.0f;
    engine->lightsOnly = false;
    engine->myCar->lightsCaller = 0;
    engine->detectCrashOnDayShadow(frame.data(), kHorizonX, kHorizonY, 10.0f, false);
    return engine->shadowDet->distanceInt > 0 ? engine->shadowDet->current.distance : 0.0;
  }
};

// A shadow distance in a frame that began with a lights car, at more than
// 1.19 times nearer than the last distance, does not confirm the track.
TEST(DayShadowStage, ANearerShadowAfterALightsCarIsNotConfirmed) {
  struct Row {
    int startMode;
    double ratio;  // last distance over this frame's
    bool confirmed;
  } rows[] = {{2, 1.2, false}, {2, 1.18, true}, {0, 1.2, true}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.startMode * 1000 + k.ratio * 100);
    DayStageRig rig;
    rig.paintCar();
    MY_CAR& car = *rig.engine->myCar;
    double d = 0.0;
    for (int i = 0; i < 12 && !(d > 0.0 && car.shadowConfirmed); ++i) {
      d = rig.shadowStage();
      car.lastDistance = static_cast<float>(d);
    }
    ASSERT_GT(d, 0.0);
    ASSERT_TRUE(car.shadowConfirmed);
    car.frameStartMode = k.startMode;
    car.lastDistance = static_cast<float>(k.ratio * d);
    EXPECT_EQ(rig.shadowStage(), d);
    EXPECT_EQ(car.shadowConfirmed, k.confirmed);
  }
}

// A band the pass rejects publishes no distance: the car's column stays as
// the frame began.
TEST(DayShadowStage, ARejectedBandGivesNoColumn) {
  DayStageRig rig;
  rig.paintCar();
  MY_CAR& car = *rig.engine->myCar;
  ASSERT_GT(rig.followShadowCar(), 0.0);
  EXPECT_GT(rig.results.carX, 300);
  // A dark top of the picture on a new track rejects the band; the last
  // distance is too far for the car to be looked for by its colours.
  rig.paint(0, 0, DayStageRig::kW, 12, 30, 30, 30);
  rig.engine->shadowDet->trackCount = 0;
  car.lastDistance = 25.0f;
  rig.results.carX = 0;
  EXPECT_EQ(rig.shadowStage(), 0.0);
  EXPECT_EQ(rig.results.distance, 0.0f);
  EXPECT_EQ(rig.results.carX, 0);
}

// A frame that starts with the shadow car runs the shadow stage first; when
// it gives no distance, a band it rejected (published as 0) as much as no
// band at all (-1), the red-lights stage runs next and leaves its caller code.
TEST(DayShadowStage, NoShadowDistanceHandsTheFrameToTheLightsStage) {
  struct Row {
    const char* name;
    bool band;
    float shadowDistance;
  } rows[] = {{"a rejected band", true, 0.0f}, {"no band", false, -1.0f}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    DayStageRig rig;
    rig.paintCar();
    MY_CAR& car = *rig.engine->myCar;
    ASSERT_GT(rig.followShadowCar(), 0.0);
    if (k.band) {
      // A dark top of the picture on a new track rejects the band.
      rig.paint(0, 0, DayStageRig::kW, 12, 30, 30, 30);
      rig.engine->shadowDet->trackCount = 0;
    } else {
      rig.paint(0, 0, DayStageRig::kW, DayStageRig::kH, 110, 110, 110);
      car.hueState = 15;  // nothing to look for again
    }
    // No distance known and the lanes found: the light search is worth
    // running whatever the red counts say.
    car.lastDistance = 0.0f;
    rig.engine->carIdentifier->laneTopY = 50.0f;
    car.detectionMode = 0;
    rig.results.distance = 0.0f;
    rig.engine->detectCrashOnDay(rig.frame.data(), DayStageRig::kHorizonX,
                                 DayStageRig::kHorizonY, 10.0f, false);
    EXPECT_EQ(car.frameStartMode, 0);
    EXPECT_EQ(rig.engine->shadowDet->distanceInt, static_cast<int>(k.shadowDistance));
    EXPECT_EQ(car.lightsCaller, 2) << "the red-lights stage ran last";
  }
}

}  // namespace
