// The day strategy with a car that its light search finds: a grey day frame
// with two red tail lights under the horizon, followed by the car identifier
// until it reports the car with a distance. What the red-lights stage makes of
// such a car, and the boxes the strategy keeps for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/day_strategy.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/hue_histogram.h"
#include "engine/vehicles/rejection_cascade.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

const unsigned int kTailRoad = 0xff6e6e6eu;  // gray 110
const unsigned int kTailRed = 0xffc80a0au;   // R 200, G 10, B 10

// An engine object (working scale 2) over a 720 x 404 day frame of grey road
// with two red tail lights; the area of interest opens from just above the
// horizon row down to the hood row at the bottom of the frame.
struct TailLightsRig {
  static constexpr int kW = 720, kH = 404, kHorizonX = 360;
  const int horizonY;
  std::unique_ptr<detectCrash> engine;
  ResultsData results{};
  std::vector<unsigned int> frame;
  std::vector<unsigned char> gray;

  TailLightsRig(const MyRect& left, const MyRect& right, int horizonRow = 200)
      : horizonY(horizonRow),
        frame(static_cast<size_t>(kW) * kH, kTailRoad),
        gray(static_cast<size_t>(kW) * kH, 110) {
    engineReset();
    isNight = false;
    // The car's picture is not under test here, the stages are: every pair
    // of lights is a candidate car.
    rejectionCascadeEnabled = false;
    engine.reset(new detectCrash(kW, kH, 2));
    engine->results = &results;
    engine->carIdentifier->results = &results;
    engine->carIdentifier->gray = gray.data();
    engine->gray = gray.data();
    engine->shadowDet->gray = gray.data();
    results.bottomY = kH - 1;
    initAreaOfInterest(kW, kH, kHorizonX, horizonRow - kW / 15, kH - 1);
    paint(left, kTailRed);
    paint(right, kTailRed);
  }
  ~TailLightsRig() {
    engine.reset();
    engineReset();
  }
  void paint(const MyRect& b, unsigned int colour) {
    const int r = (colour >> 16) & 0xff, g = (colour >> 8) & 0xff, bl = colour & 0xff;
    const unsigned char luma = static_cast<unsigned char>((28 * bl + 151 * g + 77 * r) / 256);
    for (int y = std::max(b.y, 0); y < std::min(b.y + b.height, kH); ++y)
      for (int x = std::max(b.x, 0); x < std::min(b.x + b.width, kW); ++x) {
        frame[static_cast<size_t>(y) * kW + x] = colour;
        gray[static_cast<size_t>(y) * kW + x] = luma;
      }
  }
  MY_CAR& car() { return *engine->myCar; }
  CCarIdentifier& identifier() { return *engine->carIdentifier; }

  // The red-lights stage on its own, its gate opened by the red near the
  // horizon; the record's distance starts at 0 as the app sends it.
  void lightsStage() {
    CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(frame.data()), kW, kH, 4);
    engine->frameView = &view;
    engine->redNear = 50;
    engine->redNearMin = 0;
    engine->holdFrames = 8;  // as every day frame sets it
    results.distance = 0.0f;
    engine->detectCrashOnDayRedLights(frame.data(), kHorizonX, horizonY, 10.0f, false);
    engine->frameView = nullptr;
  }
  // The stage on three frames of the car: the identifier follows it without
  // reporting it yet; the next matching frame reports it.
  void followThreeFrames() {
    for (int i = 0; i < 3; ++i) lightsStage();
  }
  // One whole day frame.
  void dayFrame() {
    results.distance = 0.0f;
    engine->detectCrashOnDay(frame.data(), kHorizonX, horizonY, 10.0f, false);
  }
};

// Tail lights 12 x 8 at columns 324 and 384 on rows [260, 268): a car 71
// columns wide, 13.5 m by its width.
const MyRect kTailLampLeft{324, 260, 12, 8}, kTailLampRight{384, 260, 12, 8};

// The fourth frame of the car: a distance, the car box as the frame's car,
// the light's track and the hue picture of the box above and around the lights.
TEST(DayRedLightsCar, ACarWithADistanceBecomesTheFramesLightsCar) {
  TailLightsRig rig(kTailLampLeft, kTailLampRight);
  rig.followThreeFrames();
  ASSERT_EQ(rig.results.distance, 0.0f);
  MY_CAR& car = rig.car();
  ASSERT_FALSE(car.lightsFound) << "no car before the fourth frame";
  car.correlationRun = 3;
  car.nightRun = 2;
  car.trackHits = 4;
  rig.engine->impactDone = false;
  std::fill(rig.engine->lightsHueHist, rig.engine->lightsHueHist + 360, 7);
  rig.lightsStage();

  const MyRect box = rig.engine->currentCart.rect;
  ASSERT_EQ(box.x, 324);
  ASSERT_EQ(box.y, 260);
  ASSERT_GE(box.width, 70);
  float lane = 0.0f;
  const double byWidth =
      calcDistance(box.width, TailLightsRig::kW,
                   TailLightsRig::kH - (box.y + box.height - 1 + box.width), TailLightsRig::kH, lane,
                   1);
  // The filter's first value after a start is the measurement itself.
  EXPECT_EQ(rig.results.distance, static_cast<float>(byWidth));
  EXPECT_EQ(car.carDist, rig.results.distance);
  EXPECT_EQ(car.detectionMode, 2);
  EXPECT_EQ(car.trackHits, 5);
  EXPECT_EQ(car.correlationRun, 0);
  EXPECT_EQ(car.nightRun, 0);
  EXPECT_EQ(rig.results.carX, box.x + box.width / 2);
  EXPECT_EQ(car.dayLightsBox.x, box.x);
  EXPECT_EQ(car.dayLightsBox.width, box.width);
  EXPECT_EQ(car.carBox.x, box.x);
  EXPECT_EQ(car.carBox.width, box.width);
  EXPECT_EQ(car.lightsCaller, 2);
  EXPECT_TRUE(car.lightsFound);
  EXPECT_EQ(dayCarHold(), 8);
  EXPECT_TRUE(rig.engine->impactDone);
  EXPECT_EQ(car.lightsHueLife, 3);
  // The shadow detector takes the car over at its working scale.
  EXPECT_EQ(car.shadowBox.x, box.x / 2);
  EXPECT_EQ(car.shadowBox.width, box.width / 2);

  // The hue box: 7/20 of the width above the box, twice its height below.
  const int top = box.y - (7 * box.width) / 20;
  const int height = (box.y - 1 - top) + 2 * box.height;
  EXPECT_EQ(car.hueBoxDay.x, box.x);
  EXPECT_EQ(car.hueBoxDay.y, top);
  EXPECT_EQ(car.hueBoxDay.width, box.width);
  EXPECT_EQ(car.hueBoxDay.height, height);
  std::vector<int> expected(1000, 0);
  const CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(rig.frame.data()),
                                        TailLightsRig::kW, TailLightsRig::kH, 4);
  countHues(view, top, top + height - 2, box.x, box.x + box.width - 2, expected.data(), true);
  ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0);
  for (int i = 0; i < 360; ++i) EXPECT_EQ(rig.engine->lightsHueHist[i], expected[i]) << i;
}

// A car found without a distance (its lights gone for a frame, the followed
// car carried on) keeps the lights found and the hold, and leaves the mode,
// the track and the hue picture alone.
TEST(DayRedLightsCar, ACarWithoutADistanceChangesNeitherModeNorHues) {
  TailLightsRig rig(kTailLampLeft, kTailLampRight);
  rig.followThreeFrames();
  rig.lightsStage();
  ASSERT_GT(rig.results.distance, 0.0f);
  MY_CAR& car = rig.car();
  car.frameStartMode = 2;
  car.detectionMode = 0;
  const int hits = car.trackHits;
  std::fill(rig.engine->lightsHueHist, rig.engine->lightsHueHist + 360, 7);
  setDayCarHold(3);
  rig.paint(kTailLampLeft, kTailRoad);
  rig.paint(kTailLampRight, kTailRoad);
  rig.lightsStage();
  ASSERT_GE(rig.engine->currentCart.rect.width, 1) << "the followed car is carried on";
  EXPECT_EQ(rig.results.distance, 0.0f);
  EXPECT_TRUE(car.lightsFound);
  EXPECT_EQ(dayCarHold(), 8);
  EXPECT_EQ(car.detectionMode, 0);
  EXPECT_EQ(car.trackHits, hits);
  EXPECT_EQ(rig.engine->lightsHueHist[0], 7);
  EXPECT_EQ(rig.engine->lightsHueHist[359], 7);
}

// Above 70 km/h a car may not appear out of nothing nearer than 5 m: one 165
// columns wide (4.97 m) is dropped with its distance and time to impact; at
// 70 km/h, 164 columns wide (5.01 m) or with a distance known, it is taken.
TEST(DayRedLightsCar, ANearCarAppearingAtSpeedIsDropped) {
  struct Row {
    const char* name;
    int speed, width;
    float lastDistance;
    bool dropped;
  } rows[] = {
      {"71 km/h, 4.97 m", 71, 165, 0.0f, true},
      {"70 km/h, 4.97 m", 70, 165, 0.0f, false},
      {"71 km/h, 5.01 m", 71, 164, 0.0f, false},
      {"71 km/h, 4.97 m, a car known 6 m ahead", 71, 165, 6.0f, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    // Lamps 16 rows high: a wide flat car without a distance would never be
    // reported at all.
    const MyRect left{278, 260, 12, 16};
    TailLightsRig rig(left, MyRect{left.x + k.width - 11, 260, 12, 16});
    rig.identifier().speed = k.speed;
    rig.followThreeFrames();
    ASSERT_EQ(rig.results.distance, 0.0f);
    rig.car().lastDistance = k.lastDistance;
    rig.results.impactTime = 2.5f;
    setDayCarHold(5);
    rig.lightsStage();
    EXPECT_EQ(rig.car().dayLightsBox.width, k.width);
    const double byWidth = calcDistanceSimple(k.width, TailLightsRig::kW);
    ASSERT_EQ(byWidth < 5.0, k.width == 165) << byWidth;
    if (k.dropped) {
      EXPECT_EQ(rig.results.distance, 0.0f);
      EXPECT_EQ(rig.results.impactTime, 0.0f);
      EXPECT_EQ(rig.engine->currentCart.rect.width, 0);
      EXPECT_FALSE(rig.car().lightsFound);
      EXPECT_EQ(dayCarHold(), 4);
      EXPECT_NE(rig.car().detectionMode, 2);
    } else {
      EXPECT_GT(rig.results.distance, 0.0f);
      EXPECT_EQ(rig.engine->currentCart.rect.width, k.width);
      EXPECT_TRUE(rig.car().lightsFound);
      EXPECT_EQ(dayCarHold(), 8);
      EXPECT_EQ(rig.car().detectionMode, 2);
    }
  }
}

// The hue box starts 7/20 of the car's width above it; when that lies above
// the picture it starts at the horizon row instead, and its height is still
// counted from where it would have started.
TEST(DayRedLightsCar, AHueBoxAboveThePictureStartsAtTheHorizonRow) {
  struct Row {
    int lampRow, top;
  } rows[] = {
      {20, 60},  // 20 - 25 is above the picture: the horizon row 60
      {25, 0},   // 25 - 25 is the first row
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.lampRow);
    // A car 72 columns wide: 7/20 of it is 25 rows.
    TailLightsRig rig(MyRect{324, k.lampRow, 12, 8}, MyRect{385, k.lampRow, 12, 8}, 60);
    rig.followThreeFrames();
    rig.lightsStage();
    ASSERT_GT(rig.results.distance, 0.0f);
    const MyRect box = rig.engine->currentCart.rect;
    ASSERT_EQ(box.y, k.lampRow);
    ASSERT_EQ((7 * box.width) / 20, 25);
    const MyRect& hue = rig.car().hueBoxDay;
    EXPECT_EQ(hue.y, k.top);
    EXPECT_EQ(hue.height, (box.y - 1 - (box.y - 25)) + 2 * box.height);
    EXPECT_EQ(hue.x, box.x);
    EXPECT_EQ(hue.width, box.width);
  }
}

// The box of the followed lights car that the lane detector is given: in a
// frame that began with a lights car and found it again with a distance, the
// car box replaces it when the identifier's car is at most 14 rows high and
// seen at least 31 times, and the car box is wider than it or at least 36
// wide. A frame that began with the shadow car goes to the shadow stage
// first, and then neither box changes whatever the lights stage finds.
TEST(DayStrategyLightsCar, TheConfirmedCarBox) {
  struct Row {
    const char* name;
    int startMode;
    MyRect left, right;  // the lamps
    int seen;             // the identifier's unlimited count after the frame
    int confirmedWidth;   // the confirmed box before the frame
    bool replaced;
  } rows[] = {
      {"seen 31 times", 2, kTailLampLeft, kTailLampRight, 31, 0, true},
      {"seen 30 times", 2, kTailLampLeft, kTailLampRight, 30, 0, false},
      {"71 wide, a wider confirmed box", 2, kTailLampLeft, kTailLampRight, 31, 200, true},
      {"36 wide, a wider confirmed box", 2, {342, 260, 8, 8}, {371, 260, 8, 8}, 31, 200, true},
      {"35 wide, a confirmed box as wide", 2, {342, 260, 8, 8}, {370, 260, 8, 8}, 31, 35, false},
      {"35 wide, a confirmed box 34 wide", 2, {342, 260, 8, 8}, {370, 260, 8, 8}, 31, 34, true},
      {"14 rows high", 2, {324, 260, 12, 14}, {384, 260, 12, 14}, 31, 0, true},
      {"15 rows high", 2, {324, 260, 12, 15}, {384, 260, 12, 15}, 31, 0, false},
      {"a frame that began with the shadow car", 0, kTailLampLeft, kTailLampRight, 31, 0, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    TailLightsRig rig(k.left, k.right);
    rig.followThreeFrames();
    rig.lightsStage();
    ASSERT_GT(rig.results.distance, 0.0f);
    MY_CAR& car = rig.car();
    CCarIdentifier& id = rig.identifier();
    car.detectionMode = k.startMode;
    const MyRect before{10, 20, k.confirmedWidth, 5};
    car.confirmedCarBox = before;
    car.lastLightsBox = MyRect{1, 2, 3, 4};
    // Each matching frame counts twice.
    id.stableCountUnlimited = k.seen - 2;
    // Lanes found and no distance known: the red-lights stage runs in either
    // order, whatever the red counts say.
    id.laneTopY = 200.0f;
    rig.dayFrame();
    ASSERT_EQ(id.GetStableCountUnlimited(), k.seen);
    ASSERT_GE(rig.engine->currentCart.rect.width, 1);
    ASSERT_GT(rig.results.distance, 0.0f);
    const MyRect carBox = car.carBox;
    ASSERT_EQ(carBox.width, k.right.x + k.right.width - 1 - k.left.x);
    ASSERT_EQ(id.stableCar.rect.height, k.left.height);
    if (k.replaced) {
      EXPECT_EQ(car.confirmedCarBox.x, carBox.x);
      EXPECT_EQ(car.confirmedCarBox.width, carBox.width);
    } else {
      EXPECT_EQ(car.confirmedCarBox.x, before.x);
      EXPECT_EQ(car.confirmedCarBox.width, before.width);
    }
    // The lights box is kept for the correlation stage in every frame that
    // began with the lights car and found it again.
    const bool kept = k.startMode == 2;
    EXPECT_EQ(car.lastLightsBox.x, kept ? car.dayLightsBox.x : 1);
    EXPECT_EQ(car.lastLightsBox.width, kept ? car.dayLightsBox.width : 3);
  }
}

// Any positive distance of the lights car counts as one: a car as wide as
// the frame, some centimetres ahead by its width, keeps its box for the
// correlation stage.
TEST(DayStrategyLightsCar, AnyDistanceOfTheLightsCarKeepsItsBox) {
  TailLightsRig rig(MyRect{10, 364, 12, 16}, MyRect{698, 364, 12, 16});
  rig.followThreeFrames();
  rig.lightsStage();
  ASSERT_GT(rig.results.distance, 0.0f);
  MY_CAR& car = rig.car();
  car.detectionMode = 2;
  car.lastLightsBox = MyRect{1, 2, 3, 4};
  // The lamps lie outside the columns the red count reads; lanes found and
  // no distance known let the red-lights stage run all the same.
  rig.identifier().laneTopY = 300.0f;
  rig.dayFrame();
  ASSERT_GT(rig.results.distance, 0.0f);
  ASSERT_LE(rig.results.distance, 0.1f);
  EXPECT_EQ(car.lastLightsBox.x, car.dayLightsBox.x);
  EXPECT_EQ(car.lastLightsBox.width, car.dayLightsBox.width);
  EXPECT_EQ(rig.engine->correlationTried, 0);
}

// A whole day frame reads the car's hues from the frame as it is, four
// bytes a pixel.
TEST(DayStrategyLightsCar, TheHuesAreReadFromTheFrame) {
  TailLightsRig rig(kTailLampLeft, kTailLampRight);
  rig.followThreeFrames();
  rig.car().detectionMode = -1;
  rig.dayFrame();
  ASSERT_GT(rig.results.distance, 0.0f);
  const MyRect& hue = rig.car().hueBoxDay;
  std::vector<int> expected(1000, 0);
  const CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(rig.frame.data()),
                                        TailLightsRig::kW, TailLightsRig::kH, 4);
  countHues(view, hue.y, hue.y + hue.height - 2, hue.x, hue.x + hue.width - 2, expected.data(),
            true);
  ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 0);
  for (int i = 0; i < 360; ++i) EXPECT_EQ(rig.engine->lightsHueHist[i], expected[i]) << i;
  EXPECT_EQ(rig.engine->frameView, nullptr);
}

}  // namespace
