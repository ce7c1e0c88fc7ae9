// The day strategy's gates and its frame-to-frame state: which rule lets
// the red-lights search run, when the red count is taken, and what a frame
// full of red does to the shadow stage.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/day_strategy.h"
#include "engine/vehicles/hue_histogram.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

TEST(RedLightsGate, FirstDecidingRuleWins) {
  struct Row {
    const char* what;
    void (*set)(RedLightsGateInput&);
    const char* rule;
    bool runs;
  } rows[] = {
      // A dark road (shadow threshold below 20) drops the red-near floor to 0.
      {"nothing known: mode -1 runs at the last rule",
       [](RedLightsGateInput& in) {
         in.redNear = 10;
         in.redNearMin = 0;
       },
       "no-car-mode", true},
      {"nothing known in shadow mode",
       [](RedLightsGateInput& in) {
         in.redNear = 10;
         in.redNearMin = 0;
         in.detectionMode = 0;
       },
       "no-car-mode", false},
      {"no red near at all", [](RedLightsGateInput& in) { in.redNearMin = 0; }, "little-red-near",
       false},
      {"lanes and no history", [](RedLightsGateInput& in) { in.laneTopY = 80; },
       "lanes-without-near-car", true},
      {"lanes and a hue state decide before the red counts",
       [](RedLightsGateInput& in) {
         in.laneTopY = 80;
         in.lastDistance = 15;
         in.hueState = 1;
       },
       "lanes-without-near-car", true},
      {"red near equal to its floor",
       [](RedLightsGateInput& in) {
         in.lastDistance = 15;
         in.laneTopY = 80;
         in.redNear = 20;
         in.redNearMin = 20;
       },
       "little-red-near", false},
      {"a shadow car on a dark road",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.frameStartMode = 0;
         in.lastDistance = 15;
         in.shadowThreshold = 21;
       },
       "shadow-car-little-red-near", false},
      {"shadow threshold 20 goes on",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.frameStartMode = 0;
         in.lastDistance = 15;
         in.shadowThreshold = 20;
         in.detectionMode = 0;
       },
       "no-car-mode", false},
      {"red without a rectangle and no shadow box",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.redNoRect = 1;
         in.detectionMode = 0;
       },
       "red-without-box", true},
      {"red without a rectangle beside a followed shadow",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.redNoRect = 1;
         in.detectionMode = 0;
         in.shadowBoxWidth = 40;
       },
       "no-car-mode", false},
      {"lights found last frame",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 0;
         in.lightsFound = true;
       },
       "lights-found", true},
      {"hold 7 from a lights frame",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 0;
         in.carHold = 7;
         in.frameStartMode = 2;
       },
       "car-held", true},
      {"hold 1 with much red",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 0;
         in.carHold = 1;
         in.redTotal = 301;
       },
       "car-held", true},
      {"hold 6 with some red",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 0;
         in.carHold = 6;
         in.redTotal = 151;
       },
       "car-held", true},
      {"hold 5 with some red",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 0;
         in.carHold = 5;
         in.redTotal = 151;
       },
       "no-car-mode", false},
      {"a stable lights car",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 2;
         in.stableCarWidth = 40;
         in.stableCountUnlimited = 13;
         in.redTotal = 21;
       },
       "stable-lights-car", true},
      {"much red near a close car",
       [](RedLightsGateInput& in) {
         in.redNear = 81;
         in.detectionMode = 0;
         in.lastDistance = 9.9f;
       },
       "much-red-near-close-car", true},
      {"a light distance",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 0;
         in.lightsDistance = 12;
       },
       "lights-distance", true},
      // Each rule just missed: the next one decides.
      {"lanes and a last distance of 0.05 m",
       [](RedLightsGateInput& in) {
         in.laneTopY = 80;
         in.lastDistance = 0.05f;
         in.redNearMin = 0;
         in.redNear = 10;
       },
       "no-car-mode", true},
      {"no history and the lanes' top at row 0",
       [](RedLightsGateInput& in) {
         in.laneTopY = 0;
         in.redNear = 10;
         in.redNearMin = 0;
         in.detectionMode = 0;
       },
       "no-car-mode", false},
      {"a shadow car 0.05 m ahead on a dark road",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.frameStartMode = 0;
         in.lastDistance = 0.05f;
         in.shadowThreshold = 21;
       },
       "shadow-car-little-red-near", false},
      {"a shadow car with a lights distance of 0.05 m",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.frameStartMode = 0;
         in.lastDistance = 15;
         in.shadowThreshold = 21;
         in.lightsDistance = 0.05f;
       },
       "lights-distance", true},
      {"lanes meeting on row 0.05 and no history",
       [](RedLightsGateInput& in) {
         in.laneTopY = 0.05f;
         in.redNear = 10;
         in.redNearMin = 0;
         in.detectionMode = 0;
       },
       "lanes-without-near-car", true},
      {"a lights car that is not stable",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 2;
         in.stableCarWidth = 0;
         in.stableCountUnlimited = 13;
         in.redTotal = 21;
       },
       "no-car-mode", false},
      {"a stable lights car seen 12 times",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 2;
         in.stableCarWidth = 40;
         in.stableCountUnlimited = 12;
         in.redTotal = 21;
       },
       "no-car-mode", false},
      {"a stable car with red total 20",
       [](RedLightsGateInput& in) {
         in.redNear = 50;
         in.detectionMode = 2;
         in.stableCarWidth = 40;
         in.stableCountUnlimited = 13;
         in.redTotal = 20;
       },
       "no-car-mode", false},
      {"much red near a car 10 m ahead",
       [](RedLightsGateInput& in) {
         in.redNear = 81;
         in.detectionMode = 0;
         in.lastDistance = 10.0f;
       },
       "no-car-mode", false},
      {"much red near and no last distance",
       [](RedLightsGateInput& in) {
         in.redNear = 81;
         in.detectionMode = 0;
       },
       "no-car-mode", false},
      {"red near 80 near a close car",
       [](RedLightsGateInput& in) {
         in.redNear = 80;
         in.detectionMode = 0;
         in.lastDistance = 9.9f;
       },
       "no-car-mode", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RedLightsGateInput in;
    row.set(in);
    const char* rule = nullptr;
    EXPECT_EQ(redLightsSearchRuns(in, &rule), row.runs);
    EXPECT_STREQ(rule, row.rule);
  }
}

// An engine object over a 720x404 day frame.
struct DayRig {
  const int w = 720, h = 404;
  std::unique_ptr<detectCrash> engine;
  ResultsData results{};
  std::vector<unsigned int> frame;
  std::vector<unsigned char> gray;

  explicit DayRig(unsigned int colour)
      : frame(static_cast<size_t>(w) * h, colour), gray(static_cast<size_t>(w) * h, 90) {
    engineReset();
    isNight = false;
    engine.reset(new detectCrash(w, h, 2));
    engine->results = &results;
    engine->carIdentifier->results = &results;
    engine->carIdentifier->gray = gray.data();
    engine->gray = gray.data();
    engine->shadowDet->gray = gray.data();
    results.bottomY = h - 1;
    initAreaOfInterest(w, h, w / 2, 150, h - 1);
  }
  ~DayRig() {
    engine.reset();
    engineReset();
  }
  void run() { engine->detectCrashOnDay(frame.data(), 360, 200, 10.0f, false); }
};

const unsigned int kGrey = 0xff787878u;
const unsigned int kRed = 0xffd21414u;

TEST(DayStrategy, RedIsCountedOnEveryFourthDayFrame) {
  DayRig rig(kGrey);
  rig.run();  // frame 1: counted on a grey frame
  EXPECT_EQ(rig.engine->redTotal, 0);
  EXPECT_EQ(dayRedCountPhase(), 1);
  std::fill(rig.frame.begin(), rig.frame.end(), kRed);
  for (int f = 2; f <= 4; ++f) {
    rig.run();
    EXPECT_EQ(rig.engine->redTotal, 0) << "frame " << f << " keeps the last count";
  }
  EXPECT_EQ(dayRedCountPhase(), 0);
  rig.run();  // frame 5
  EXPECT_GT(rig.engine->redTotal, 3000);
  EXPECT_EQ(rig.engine->myCar->redTotal, rig.engine->redTotal);
  EXPECT_EQ(rig.engine->shadowDet->countRed1, rig.engine->redTotal);
}

TEST(DayStrategy, AFrameFullOfRedKeepsTheShadowStageOff) {
  DayRig rig(kRed);
  // The shadow stage copies the detector's track count here whenever it runs.
  rig.engine->shadowDet->trackCount = 5;
  rig.engine->myCar->shadowConfirmCount = -7;
  rig.run();
  EXPECT_EQ(rig.engine->myCar->shadowConfirmCount, -7) << "the shadow stage ran";
  EXPECT_FALSE(rig.engine->impactDone);
  EXPECT_GT(rig.engine->redTotal, rig.engine->redLimit);
  EXPECT_TRUE(rig.engine->lightsOnly);
  EXPECT_EQ(rig.results.distance, 0.0f);
  // No lights car: the hold counts down from 0.
  EXPECT_EQ(dayCarHold(), -1);
  EXPECT_EQ(rig.engine->frameView, nullptr) << "the frame view lives for one frame";
}

// A frame whose red-lights stage kept the shadow stage off and gave no
// distance still gives the time to impact its last chance when the lights
// stage was called by the strategy (with lights found the frame before or
// not) and no stable lights car was known at the frame's start: with no
// distance that call clears the histories.
TEST(DayStrategy, TheTimeToImpactsLastChance) {
  struct Row {
    const char* name;
    bool lightsFound, stableCar;
    int caller;
    bool cleared;
  } rows[] = {
      {"no lights the frame before", false, false, 2, true},
      {"lights found the frame before", true, false, 1, true},
      {"a stable lights car at the frame's start", true, true, 1, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    DayRig rig(kRed);
    MY_CAR* car = rig.engine->myCar;
    car->lightsFound = k.lightsFound;
    if (k.stableCar) rig.engine->carIdentifier->stableCar.rect = MyRect{300, 250, 60, 8};
    rig.results.distance = 20.0f;
    for (int i = 0; i < 3; ++i)
      rig.engine->alertOfImpact(nullptr, 0, 0, 100, true, false, false, 10.0f, MyRect{}, 0, 0, 0,
                                &rig.results, car);
    ASSERT_EQ(impactDistanceCount(), 3);
    rig.results.distance = 0.0f;
    rig.run();
    ASSERT_TRUE(rig.engine->lightsOnly);
    ASSERT_FALSE(rig.engine->impactDone);
    EXPECT_EQ(car->lightsCaller, k.caller);
    EXPECT_EQ(impactDistanceCount() == 0, k.cleared);
  }
}

// The shadow cascade's in-area flag speaks of one day frame: cleared when
// the frame begins, also on a frame whose shadow stage does not run.
TEST(DayStrategy, TheShadowInAreaFlagIsClearedEachDayFrame) {
  DayRig rig(kRed);
  rig.engine->shadowDet->candidateInArea = 1;
  rig.run();
  EXPECT_TRUE(rig.engine->lightsOnly);
  EXPECT_EQ(rig.engine->shadowDet->candidateInArea, 0);
}

TEST(DayStrategy, RedWithoutRectangleNeedsMoreBesideAWideShadowBox) {
  struct Row {
    int shadowWidth;
    bool noRect;
  } rows[] = {{60, true}, {61, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shadowWidth);
    DayRig rig(kGrey);
    // 70 red samples' worth: a small red patch in the counted area.
    for (int y = 260; y < 276; ++y)
      for (int x = 300; x < 316; ++x) rig.frame[static_cast<size_t>(y) * rig.w + x] = kRed;
    rig.engine->myCar->shadowBox.width = row.shadowWidth;
    rig.engine->myCar->detectionMode = 0;
    rig.run();
    ASSERT_GT(rig.engine->redTotal, 60);
    ASSERT_LE(rig.engine->redTotal, 88);
    EXPECT_EQ(rig.engine->redNoRect == 1, row.noRect);
    EXPECT_EQ(rig.engine->redMin, row.noRect ? 60 : 88);
  }
}

// A car lost by the lights stage, its last box a two-coloured patch whose hue
// picture was taken when it was last measured.
struct LostLightsCar : DayRig {
  const MyRect box;
  explicit LostLightsCar(const MyRect& lost = MyRect{330, 250, 60, 30})
      : DayRig(kGrey), box(lost) {
    for (int y = box.y; y < box.y + box.height; ++y)
      for (int x = box.x; x < box.x + box.width; ++x)
        frame[static_cast<size_t>(y) * w + x] = x < box.x + box.width / 2 ? kRed : 0xff1428c8u;
    MY_CAR* car = engine->myCar;
    car->detectionMode = 2;
    car->frameStartMode = 2;
    car->lastLightsBox = box;
    car->hueBoxDay = box;
    car->trackHits = 31;
    car->lastDistance = 12.0f;
    engine->currentCart.rect.width = 0;
    results.distance = 0.0f;
    CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(frame.data()), w, h, 4);
    std::fill(engine->lightsHueHist, engine->lightsHueHist + kHueBins, 0);
    countHues(view, box.y, box.y + box.height - 2, box.x, box.x + box.width - 2,
              engine->lightsHueHist, true);
    engine->stableCopy.rect = box;
    engine->stableCount = 6;
  }
  void correlate() {
    CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(frame.data()), w, h, 4);
    engine->frameView = &view;
    engine->detectCrashOnDayCorrelation(frame.data(), 360, 200, 10.0f, false);
    engine->frameView = nullptr;
  }
};

TEST(DayCorrelation, KeepsALostLightsCarWhoseColoursStillMatch) {
  LostLightsCar rig;
  rig.correlate();
  EXPECT_EQ(rig.engine->correlationTried, 1);
  EXPECT_GT(rig.results.distance, 0.0f);
  EXPECT_EQ(rig.results.carX, rig.box.x + rig.box.width / 2);
  EXPECT_EQ(rig.engine->myCar->correlationRun, 1);
  EXPECT_EQ(rig.engine->myCar->reidentified, 1);
  EXPECT_EQ(rig.engine->myCar->dayLightsBox.x, rig.box.x);
}

TEST(DayCorrelation, RefusesWhenTheCarCannotBeVouchedFor) {
  struct Case {
    const char* what;
    void (*set)(LostLightsCar&);
    bool tried;
  } cases[] = {
      {"five frames carried already", [](LostLightsCar& r) { r.engine->myCar->correlationRun = 5; },
       false},
      {"not a lights car", [](LostLightsCar& r) { r.engine->myCar->detectionMode = 0; }, false},
      {"no track", [](LostLightsCar& r) { r.engine->myCar->trackHits = 0; }, true},
      {"25 m without a crop", [](LostLightsCar& r) { r.engine->myCar->lastDistance = 25.0f; },
       true},
      {"other colours now",
       [](LostLightsCar& r) {
         std::fill(r.engine->lightsHueHist, r.engine->lightsHueHist + kHueBins, 0);
         r.engine->lightsHueHist[60] = 50;
         r.engine->lightsHueHist[61] = 10;
       },
       true},
      {"neither a stable nor a last car to restore",
       [](LostLightsCar& r) { r.engine->stableCopy.rect.width = 0; }, true},
      {"a lights car of this frame one column wide",
       [](LostLightsCar& r) { r.engine->currentCart.rect.width = 1; }, false},
      {"a distance of 0.05 m found already",
       [](LostLightsCar& r) { r.results.distance = 0.05f; }, false},
      // Two more frames leave the count below the five a stable car needs.
      {"only a last copy, its track too young to restore",
       [](LostLightsCar& r) {
         r.engine->stableCopy.rect.width = 0;
         r.engine->lastCopy.rect = r.box;
         r.engine->stableCount = 2;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LostLightsCar rig;
    c.set(rig);
    const int run = rig.engine->myCar->correlationRun;
    const float before = rig.results.distance;
    rig.correlate();
    EXPECT_EQ(rig.engine->correlationTried, c.tried ? 1 : 0);
    EXPECT_EQ(rig.results.distance, before);
    EXPECT_EQ(rig.engine->myCar->correlationRun, run);
  }
}

// The box's centre must lie inside the area of interest, which here starts
// on row 150: a box on rows [140, 160) has its centre on row 150, one on
// rows [138, 158) on row 148.
TEST(DayCorrelation, TheBoxCentreLiesInTheArea) {
  for (int top : {140, 138}) {
    SCOPED_TRACE(top);
    LostLightsCar rig(MyRect{330, top, 60, 20});
    rig.correlate();
    EXPECT_EQ(rig.results.distance > 0.0f, top == 140);
  }
}

// Each test of the stage at its limit on the side that keeps the car.
TEST(DayCorrelation, KeepsTheCarAtEachLimit) {
  struct Case {
    const char* what;
    void (*set)(LostLightsCar&);
  } cases[] = {
      {"four frames carried already", [](LostLightsCar& r) { r.engine->myCar->correlationRun = 4; }},
      {"a track of one frame, a mirror-symmetric box",
       [](LostLightsCar& r) {
         r.engine->myCar->trackHits = 1;
         const MyRect& b = r.box;
         for (int y = b.y; y < b.y + b.height; ++y)
           for (int j = 0; j < b.width; ++j)
             r.gray[static_cast<size_t>(y) * r.w + b.x + j] =
                 static_cast<unsigned char>(50 + 3 * std::min(j, b.width - 1 - j));
       }},
      {"a stable copy one column wide",
       [](LostLightsCar& r) { r.engine->stableCopy.rect.width = 1; }},
      {"only a last copy, one column wide",
       [](LostLightsCar& r) {
         r.engine->stableCopy.rect.width = 0;
         r.engine->lastCopy.rect = MyRect{330, 250, 1, 30};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LostLightsCar rig;
    c.set(rig);
    rig.correlate();
    EXPECT_GT(rig.results.distance, 0.0f);
    EXPECT_GT(rig.engine->carIdentifier->stableCar.rect.width, 0);
  }
}

// A stored hue picture whose correlation with a box of one hue (bin 0) is
// `p` = 50: exactly 0.8 (the other 89 bins average 10 with a spread of 890
// about it); 51: about 0.807.
std::vector<int> hueTableAgainstOneBin(int p) {
  std::vector<int> h(kHueBins, 0);
  h[0] = p;
  int i = 1;
  auto put = [&](int count, int value) {
    for (int k = 0; k < count; ++k) h[i++] = value;
  };
  put(17, 15);
  put(17, 5);
  put(1, 14);
  put(1, 6);
  put(1, 12);
  put(1, 8);
  put(51, 10);
  return h;
}

// The colour test passes only above 0.8: the box made all red (one hue bin)
// against a stored picture that correlates with it exactly 0.8, then a
// little more.
TEST(DayCorrelation, ACorrelationOfExactly08IsNotEnough) {
  for (int p : {50, 51}) {
    SCOPED_TRACE(p);
    LostLightsCar rig;
    for (int y = rig.box.y; y < rig.box.y + rig.box.height; ++y)
      for (int x = rig.box.x; x < rig.box.x + rig.box.width; ++x)
        rig.frame[static_cast<size_t>(y) * rig.w + x] = kRed;
    const std::vector<int> stored = hueTableAgainstOneBin(p);
    std::copy(stored.begin(), stored.end(), rig.engine->lightsHueHist);
    CmpIplImage view =
        makeFullView(reinterpret_cast<unsigned char*>(rig.frame.data()), rig.w, rig.h, 4);
    MY_CAR probe = *rig.engine->myCar;
    const double c = compareImgHSV(view, &probe, rig.engine->lightsHueHist, 2);
    if (p == 50) {
      ASSERT_EQ(c, 0.8);
    } else {
      ASSERT_GT(c, 0.8);
    }
    rig.correlate();
    EXPECT_EQ(rig.engine->correlationTried, 1);
    EXPECT_EQ(rig.results.distance > 0.0f, p == 51);
  }
}

// A box with little mirror symmetry (0.15 or less by the identifier's gray)
// is kept only on a track of more than 30 frames.
TEST(DayCorrelation, LittleSymmetryNeedsALongTrack) {
  struct Row {
    int rowsOfNine;  // rows from the top with 9 alike column pairs, the rest 8
    float above, atMost;  // where the box's symmetry lies
    int trackHits;
    bool kept;
  } rows[] = {
      {0, 0.05f, 0.15f, 30, false},  // 1/15
      {0, 0.05f, 0.15f, 31, true},
      {20, 0.15f, 0.165f, 30, true},  // just above 0.15
      {30, 0.15f, 0.25f, 30, true},   // 0.2
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.rowsOfNine * 100 + k.trackHits);
    LostLightsCar rig;
    const MyRect& b = rig.box;
    // Of the 30 column pairs of a row, `alike` are bright on both sides and
    // as many dark on both; the others bright on one side only, half of
    // them on each.
    for (int y = b.y; y < b.y + b.height; ++y) {
      const int alike = y - b.y < k.rowsOfNine ? 9 : 8;
      for (int j = 0; j < b.width / 2; ++j) {
        const bool left = j < 15, right = j < alike || (j >= 15 && j < 30 - alike);
        rig.gray[static_cast<size_t>(y) * rig.w + b.x + j] = left ? 150 : 50;
        rig.gray[static_cast<size_t>(y) * rig.w + b.x + b.width - 1 - j] = right ? 150 : 50;
      }
    }
    const float sym = rig.engine->carIdentifier->SymetrySimple(b);
    ASSERT_GT(sym, k.above);
    ASSERT_LE(sym, k.atMost);
    rig.engine->myCar->trackHits = k.trackHits;
    rig.correlate();
    EXPECT_EQ(rig.results.distance > 0.0f, k.kept);
  }
}

// A box whose gray is half black and half white is no car's: the stable
// count goes to 0, no distance is given, the car stays a lights car.
TEST(DayCorrelation, ABoxWithWrongLightsIsDropped) {
  LostLightsCar rig;
  const MyRect& b = rig.box;
  for (int y = b.y; y < b.y + b.height; ++y)
    for (int x = b.x; x < b.x + b.width; ++x)
      rig.gray[static_cast<size_t>(y) * rig.w + x] = x < b.x + b.width / 2 ? 5 : 250;
  rig.engine->carIdentifier->SetStableCount(6);
  rig.results.distance = 0.0f;
  rig.correlate();
  EXPECT_EQ(rig.engine->correlationTried, 1);
  EXPECT_EQ(rig.engine->myCar->reidentified, 1);
  EXPECT_EQ(rig.engine->carIdentifier->GetStableCount(), 0);
  EXPECT_EQ(rig.results.distance, 0.0f);
  EXPECT_EQ(rig.engine->myCar->detectionMode, 2);
  EXPECT_EQ(rig.engine->myCar->correlationRun, 0);
}

// A box so wide and low that the row its lane width is read on lies past the
// 1000 rows of the lane tables: the nearest row is read, and the distance is
// the box width's.
TEST(DayCorrelation, ALaneRowPastTheTablesIsTheirLastRow) {
  LostLightsCar rig(MyRect{10, 370, 700, 20});
  const MyRect& b = rig.box;
  ASSERT_GE(b.width + b.y + b.height - 1 - 22, 1000);
  rig.correlate();
  float lane = 0.0f;
  const double d = calcDistance(b.width, rig.w, 0, rig.h, lane, 1);
  ASSERT_GT(d, 0.0);
  EXPECT_EQ(rig.results.distance, static_cast<float>(d));
  EXPECT_EQ(rig.results.carX, b.x + b.width / 2);
  // However near, a distance restores the identifier's stable car.
  EXPECT_EQ(rig.engine->carIdentifier->stableCar.rect.width, b.width);
}

TEST(DayCorrelation, A25mCarIsKeptWhenTheFrameIsCropped) {
  LostLightsCar rig;
  rig.engine->myCar->lastDistance = 25.0f;
  setWidthOffset(120);
  rig.correlate();
  EXPECT_GT(rig.results.distance, 0.0f);
}

// The hue picture counts only coloured pixels: value above 0.1 and
// saturation above 0.15, both quotients of the bytes taken in float and
// compared in double, so a pixel whose saturation is 0.15 in float counts.
TEST(HueHistogram, ColouredPixelsAtTheLimits) {
  struct Row {
    int r, g, b;
    bool counted;
  } rows[] = {
      {40, 34, 34, true},   // saturation 6/40, value 40/255
      {40, 35, 35, false},  // saturation 5/40
      {26, 0, 0, true},     // value 26/255
      {25, 0, 0, false},    // value 25/255
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.r * 10000 + k.g * 100 + k.b);
    std::vector<unsigned int> px(4, 0xff000000u | (k.r << 16) | (k.g << 8) | k.b);
    const CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(px.data()), 2, 2, 4);
    std::vector<int> hist(360, 0);
    countHues(view, 0, 0, 0, 0, hist.data(), true);
    EXPECT_EQ(hist[0], k.counted ? 1 : 0);
    countHues(view, 0, 0, 0, 0, hist.data(), false);
    EXPECT_EQ(hist[0], k.counted ? 2 : 1) << "every pixel counts without the colour test";
  }
}

}  // namespace


// The column of the car the shadow stage published. A band too far to follow
// is published without a shadow box: its column is that of the box its
// distance came from, not the picture's left edge.
TEST(DayStrategy, TheShadowCarsColumn) {
  struct Row {
    const char* name;
    MyRect shadowBox, distanceBox;
    int scale, column;
  } rows[] = {
      {"a followed band", {170, 100, 20, 6}, {0, 0, 0, 0}, 2, 360},
      {"a followed band one column wide", {170, 100, 1, 6}, {10, 100, 20, 6}, 1, 170},
      {"a far band, no shadow box", {0, 0, 0, 0}, {355, 140, 12, 7}, 1, 361},
      {"a far band at half scale", {0, 0, 0, 0}, {177, 103, 6, 7}, 2, 360},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(shadowCarColumn(k.shadowBox, k.distanceBox, k.scale), k.column);
  }
}

// Which stage goes first: the lights stages unless the frame starts in
// shadow mode with no stable lights car, or with one at most 0.04 as high as
// wide. The shadow-first order turns the filter's shadow input on before the
// shadow stage; on a frame with no car nothing turns it off again.
TEST(DayStrategy, TheStageOrder) {
  struct Row {
    const char* name;
    int mode;
    MyRect stable;  // the car identifier's stable car
    bool shadowFirst;
  } rows[] = {
      {"nothing followed", -1, {0, 0, 0, 0}, false},
      {"a lights car followed", 2, {0, 0, 0, 0}, false},
      {"a shadow car, no stable lights car", 0, {0, 0, 0, 0}, true},
      {"a shadow car, a stable car 100 x 4", 0, {300, 200, 100, 4}, false},
      {"a shadow car, a stable car 100 x 5", 0, {300, 200, 100, 5}, true},
      {"a shadow car, a stable car of no height", 0, {300, 200, 100, 0}, true},
      {"a shadow car, a stable car 100 x 1", 0, {300, 200, 100, 1}, false},
      {"a shadow car, a stable car of no width", 0, {300, 200, 0, 4}, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    DayRig rig(kGrey);
    rig.engine->myCar->detectionMode = k.mode;
    rig.engine->carIdentifier->stableCar.rect = k.stable;
    kalmanSetShadow(!k.shadowFirst);
    rig.run();
    EXPECT_EQ(kalmanGetShadow(), k.shadowFirst);
    EXPECT_EQ(rig.engine->myCar->frameStartMode, k.mode);
  }
}

// What a day frame resets before its stages, and the floor of red near the
// car below which the light search is not worth running: 20, but 0 in a
// frame that starts with a lights car or on a road whose dark threshold is
// below 20.
TEST(DayStrategy, TheFramesStartAndTheRedNearFloor) {
  struct Row {
    int startMode, shadowThreshold, floor;
  } rows[] = {{0, 20, 20}, {0, 19, 0}, {2, 20, 0}, {-1, 40, 20}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.startMode * 100 + k.shadowThreshold);
    DayRig rig(kGrey);
    rig.engine->myCar->detectionMode = k.startMode;
    rig.engine->myCar->shadowThreshold = k.shadowThreshold;
    rig.engine->carIdentifier->lightCount = 5;  // last frame's lights
    rig.results.carX = 77;
    rig.run();
    EXPECT_EQ(rig.engine->redNearMin, k.floor);
    EXPECT_EQ(rig.engine->carIdentifier->lightCount, 0);
    EXPECT_EQ(rig.results.carX, 0);
  }
}

// Every frame in which the correlation stage is tried costs the lights car's
// hue picture one unit of life; the last unit flattens it.
TEST(DayStrategy, EachCorrelationAttemptCostsTheHuesALife) {
  for (int life : {2, 1}) {
    SCOPED_TRACE(life);
    DayRig rig(kGrey);
    MY_CAR* car = rig.engine->myCar;
    car->detectionMode = 2;  // a lights car, its last box unknown
    car->lightsHueLife = life;
    std::fill(rig.engine->lightsHueHist, rig.engine->lightsHueHist + 360, 3);
    rig.run();
    EXPECT_EQ(rig.engine->correlationTried, 1);
    EXPECT_EQ(car->lightsHueLife, life - 1);
    EXPECT_EQ(rig.engine->lightsHueHist[0], life == 1 ? 0x08080808 : 3);
    EXPECT_EQ(rig.engine->lightsHueHist[359], life == 1 ? 0x08080808 : 3);
  }
}
