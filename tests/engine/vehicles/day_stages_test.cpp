// The day strategy's shadow stage on an engine object: its distrust of a
// shadow distance much nearer than the lights car the frame began with, the
// distance filter of a confirmed track that loses its distance, and the
// shadow car's box in the debug drawing.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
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

// A confirmed track whose frame ends without a distance starts the distance
// filter afresh, whether the pass rejected its band (published as 0) or found
// none (-1): the next distance is not pulled towards the lost car's. The
// band here is a far flat narrow one on the lane-width distance, which a
// lane 800 columns wide on its bottom row makes too near (about 2.2 m); that
// rejection leaves the filter to the stage.
TEST(DayShadowStage, AConfirmedTrackWithoutADistanceStartsTheFilterAfresh) {
  struct Row {
    const char* name;
    bool band;
    float published;
  } rows[] = {{"a band rejected as too near", true, 0.0f}, {"no band", false, -1.0f}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    DayStageRig rig;
    MY_CAR& car = *rig.engine->myCar;
    shadowDetector& d = *rig.engine->shadowDet;
    // The lane lines from (100, 403) and (620, 403) to the horizon point,
    // given to the tables at the lane detector's half resolution.
    setLanesOfInterest(50.0f, 201.5f, 310.0f, 201.5f, 180.0f, 67.0f, DayStageRig::kH - 1);
    setLanesOfInterestCur(50.0f, 201.5f, 310.0f, 201.5f, 180.0f, 67.0f, DayStageRig::kH - 1);
    d.leftX = 100.0f, d.leftY = 403.0f, d.rightX = 620.0f, d.rightY = 403.0f;
    d.topX = DayStageRig::kHorizonX, d.topY = DayStageRig::kHorizonY;
    car.leftLaneAngle = car.rightLaneAngle = 30.0f;
    car.leftLaneAge = car.rightLaneAge = 30;
    lanesOfInterest[180][0] = 0;
    lanesOfInterest[180][1] = 800;
    areaOfInterest[180][2] = 0;
    areaOfInterest[180][3] = 800;
    car.hueState = 15;  // nothing to look for again
    if (k.band) {
      // 20 x 5, its bottom on row 180; it needs a few frames of width
      // history before the choice takes it.
      rig.paint(345, 176, 365, 181, 20, 20, 20);
      for (int i = 0; i < 12; ++i) {
        car.lastDistance = 0.0f;
        rig.shadowStage();
        if (rig.results.distance == 0.0f) break;
      }
      ASSERT_EQ(rig.results.distance, 0.0f) << "the band was never taken";
    }
    // The filter holds a car followed at 20 m, the track is confirmed.
    KalmanReset();
    for (int i = 0; i < 3; ++i) kalmanIt(20.0f);
    car.shadowConfirmed = true;
    car.lastDistance = 0.0f;
    rig.shadowStage();
    EXPECT_EQ(rig.results.distance, k.published);
    EXPECT_TRUE(car.shadowConfirmed);
    EXPECT_EQ(kalmanIt(30.0f), 30.0f) << "the filter still holds the lost car";
  }
}

// With debug drawing on, a day frame that ends with the shadow car outlines
// its box in white, on top of the pass's own drawing. The pass outlines the
// band halfway between the last box and this one, so a band that moved 4
// columns shows the stage's own left edge apart from the pass's.
TEST(DayShadowStage, DebugDrawingOutlinesTheShadowCarsBox) {
  for (bool drawing : {true, false}) {
    SCOPED_TRACE(drawing);
    DayStageRig rig;
    rig.paintCar();
    MY_CAR& car = *rig.engine->myCar;
    ASSERT_GT(rig.followShadowCar(), 0.0);
    // The car 4 columns to the right.
    const int dx = 4;
    rig.paint(PassRig::kCarLeft, PassRig::kBodyTop, PassRig::kCarRight + dx, PassRig::kBandBottom,
              110, 110, 110);
    rig.paint(PassRig::kCarLeft + dx, PassRig::kBodyTop, PassRig::kCarRight + dx,
              PassRig::kBandTop, 120, 120, 120);
    rig.paint(PassRig::kCarLeft + dx, PassRig::kStripeTop, PassRig::kCarRight + dx,
              PassRig::kStripeBottom, 40, 180, 60);
    rig.paint(PassRig::kCarLeft + dx, PassRig::kBandTop, PassRig::kCarRight + dx,
              PassRig::kBandBottom, 20, 20, 20);
    const std::vector<unsigned int> painted = rig.frame;
    car.detectionMode = 0;
    rig.results.distance = 0.0f;
    drawOnImage = drawing;
    rig.engine->detectCrashOnDay(rig.frame.data(), DayStageRig::kHorizonX,
                                 DayStageRig::kHorizonY, 10.0f, false);
    drawOnImage = false;
    ASSERT_GT(rig.results.distance, 0.0f);
    ASSERT_EQ(car.detectionMode, 0);
    const MyRect b = car.shadowBox;  // working scale 1
    ASSERT_EQ(b.x, PassRig::kCarLeft + dx);
    ASSERT_EQ(b.width, PassRig::kCarRight - PassRig::kCarLeft);
    auto at = [](const std::vector<unsigned int>& picture, int x, int y) {
      return picture[static_cast<size_t>(y) * DayStageRig::kW + x];
    };
    for (int y = b.y; y <= b.y + b.height - 2; ++y) {
      SCOPED_TRACE(y);
      EXPECT_EQ(at(rig.frame, b.x, y), drawing ? 0xffffffffu : at(painted, b.x, y));
      EXPECT_EQ(at(rig.frame, b.x + b.width - 1, y),
                drawing ? 0xffffffffu : at(painted, b.x + b.width - 1, y));
    }
    for (int x = b.x; x <= b.x + b.width - 2; ++x) {
      SCOPED_TRACE(x);
      EXPECT_EQ(at(rig.frame, x, b.y), drawing ? 0xffffffffu : at(painted, x, b.y));
      EXPECT_EQ(at(rig.frame, x, b.y + b.height - 1),
                drawing ? 0xffffffffu : at(painted, x, b.y + b.height - 1));
    }
  }
}

}  // namespace
