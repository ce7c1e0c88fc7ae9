// The night strategy's own decisions: the single distant red light near the
// lanes' meeting point, the refusal of a car that appears too close, and
// where the strategy's state goes on the first night frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/hue_histogram.h"
#include "engine/vehicles/night_strategy.h"
#include "engine/vehicles/rejection_cascade.h"

namespace {

TEST(NightNewCar, RefusedWhenItAppearsTooCloseForTheSpeed) {
  struct Row {
    int speed;
    float distance, lastDistance;
    bool refused;
  } rows[] = {
      {61, 5.0f, 0.0f, true},    // the 7 m gate from 61 km/h
      {60, 5.0f, 0.0f, false},   // not below 61 km/h
      {61, 7.0f, 0.0f, false},   // 7 m itself passes
      {60, 3.9f, 0.0f, true},    // the 4 m gate at any speed
      {0, 3.9f, 0.0f, true},
      {60, 4.0f, 0.0f, false},
      {61, 5.0f, -1.0f, true},   // a lost shadow track's -1 is no car too
      {61, 5.0f, 6.0f, false},   // a car already followed may come close
      {10, 3.0f, 4.5f, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.speed << " km/h, " << r.distance << " m after "
                                    << r.lastDistance << " m");
    EXPECT_EQ(nightNewCarRefused(r.speed, r.distance, r.lastDistance), r.refused);
  }
}

TEST(SingleLightBox, RejectionRowsAtTheirBoundaries) {
  struct Row {
    const char* what;
    MyRect b;
    float t, lane2, luma;
    int maxMin;
    bool inLane, rejected;
  } rows[] = {
      {"plain car-sized span", {300, 200, 40, 10}, 20, 30, 20, 5, true, false},
      {"narrower than 21", {300, 200, 20, 10}, 20, 30, 20, 5, true, true},
      {"21 wide", {300, 200, 21, 10}, 20, 30, 20, 5, true, false},
      {"road not dark", {300, 200, 40, 10}, 20, 30, 35.0f, 5, true, true},
      {"road just dark", {300, 200, 40, 10}, 20, 30, 34.9f, 5, true, false},
      {"busy profile", {300, 200, 40, 10}, 20, 30, 20, 40, true, true},
      {"profile at 39", {300, 200, 40, 10}, 20, 30, 20, 39, true, false},
      {"far by the lane", {300, 200, 40, 10}, 20, 60.0f, 20, 5, true, true},
      {"out of the lane", {300, 200, 40, 10}, 20, 30, 20, 5, false, true},
      {"flat wide strip near the lane top", {300, 200, 76, 7}, 9.9f, 30, 20, 5, true, true},
      {"flat wide strip lower down", {300, 200, 76, 7}, 10.0f, 30, 20, 5, true, false},
      {"61 wide, 9 high, close to the top", {300, 200, 61, 9}, 5.9f, 30, 20, 5, true, true},
      {"61 wide, 9 high, busy", {300, 200, 61, 9}, 14.9f, 30, 20, 26, true, true},
      {"61 wide, 9 high, calm", {300, 200, 61, 9}, 14.9f, 30, 20, 25, true, false},
      {"61 wide, 7 high, busy near the top", {300, 200, 61, 7}, 8.9f, 30, 20, 19, true, true},
      {"61 wide, 10 high", {300, 200, 61, 10}, 1.0f, 30, 20, 30, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(singleLightBoxRejected(r.b, r.t, r.lane2, r.luma, r.maxMin, r.inLane), r.rejected);
  }
}

// An engine object on a dark 720x404 frame whose lanes meet at (360, 200).
// The engine's clock is the rig's: the distance filter then smooths by the
// frames' own times, however slowly a build runs them.
struct NightRig {
  const int w = 720, h = 404;
  std::unique_ptr<detectCrash> engine;
  ResultsData results{};
  std::vector<unsigned int> frame;
  std::vector<unsigned char> gray;
  int64_t clockMicros = 1000000;

  NightRig() : frame(static_cast<size_t>(w) * h, 0xff0a0a0au), gray(static_cast<size_t>(w) * h, 10) {
    engineReset();
    setEngineClock(clockMicros);
    isNight = true;
    engine.reset(new detectCrash(w, h, 2));
    engine->results = &results;
    engine->carIdentifier->results = &results;
    engine->carIdentifier->gray = gray.data();
    engine->gray = gray.data();
    results.bottomY = h - 1;
    initAreaOfInterest(w, h, w / 2, 100, h - 1);
  }
  ~NightRig() {
    engine.reset();
    engineReset();
  }
  void knowLanes() {
    setLanesOfInterest(60, 202, 300, 202, 180, 100, h);
    for (int i = 0; i < 5; ++i) {
      engine->findLanes->avgTopX.push(180.0f);
      engine->findLanes->avgTopY.push(100.0f);
    }
    engine->topY = 100.0f;
  }
  void addLight(int x, int y, int bw, int bh) {
    carLight& l = engine->carIdentifier->lights[engine->carIdentifier->lightCount++];
    l = carLight{x, y, bw, bh, 0, 0, 0, 1};
  }
  Cart singleLight() {
    bool unused = false;
    return engine->detectOnlyRedOneLight(frame.data(), w, h, 0, 0, 10.0f, &results, false,
                                         unused);
  }
};

TEST(SingleRedLight, TwoLightsNearTheMeetingPointSpanWithoutThePlusOne) {
  NightRig rig;
  rig.knowLanes();
  rig.addLight(340, 220, 10, 8);
  rig.addLight(370, 220, 10, 8);
  const Cart c = rig.singleLight();
  EXPECT_EQ(c.rect.x, 340);
  EXPECT_EQ(c.rect.y, 220);
  EXPECT_EQ(c.rect.width, 39);   // from the first x to the second's last column
  EXPECT_EQ(c.rect.height, 7);
  float lane = 0.0f;
  calcDistance(39, rig.w, rig.h - (220 + 7 - 1), rig.h, lane, 0);
  ASSERT_GT(lane, 0.0f);
  // The lane-width distance, never the width distance.
  EXPECT_FLOAT_EQ(rig.results.distance, lane);
}

TEST(SingleRedLight, NothingWithoutQualifyingLights) {
  struct Case {
    const char* what;
    void (*setUp)(NightRig&);
  } cases[] = {
      {"a single light is narrower than 21", [](NightRig& r) { r.addLight(350, 220, 10, 8); }},
      {"the road is not dark",
       [](NightRig& r) {
         r.addLight(340, 220, 10, 8);
         r.addLight(370, 220, 10, 8);
         r.engine->myCar->roadLuma = 35.0f;
       }},
      {"the lights lie outside the search box",
       [](NightRig& r) {
         r.addLight(100, 220, 10, 8);
         r.addLight(130, 220, 10, 8);
       }},
      {"red-pass blobs do not count",
       [](NightRig& r) {
         r.addLight(340, 220, 10, 8);
         r.addLight(370, 220, 10, 8);
         for (int i = 0; i < 2; ++i) r.engine->carIdentifier->lights[i].red = 1;
       }},
      {"lights taller than 19",
       [](NightRig& r) {
         r.addLight(340, 220, 10, 20);
         r.addLight(370, 220, 10, 20);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightRig rig;
    rig.knowLanes();
    c.setUp(rig);
    const Cart before = rig.engine->currentCart;
    const Cart got = rig.singleLight();
    EXPECT_EQ(rig.results.distance, 0.0f);
    EXPECT_EQ(got.rect.width, before.rect.width);
  }
}

// A span of lights 61 wide and 7 high is rejected when its top lies less
// than 6 rows below twice the lanes' top row (the top at full resolution).
TEST(SingleRedLight, AWideFlatSpanCloseToTheLaneTopIsRejected) {
  for (float top : {107.0f, 107.5f}) {
    SCOPED_TRACE(top);
    NightRig rig;
    rig.knowLanes();
    rig.engine->topY = top;
    for (int x : {320, 340, 360, 372}) rig.addLight(x, 220, 10, 8);
    const Cart c = rig.singleLight();
    EXPECT_EQ(rig.results.distance > 0.0f, top == 107.0f);
    EXPECT_EQ(c.rect.width, top == 107.0f ? 61 : 0);
  }
}

TEST(SingleRedLight, NeverReportsByDay) {
  NightRig rig;
  rig.knowLanes();
  rig.addLight(340, 220, 10, 8);
  rig.addLight(370, 220, 10, 8);
  isNight = false;
  rig.results.distance = 12.0f;
  rig.singleLight();
  EXPECT_EQ(rig.results.distance, 0.0f);
}

TEST(NightStrategy, FirstCallWithoutALightEndsInTheSearchStateTheLanesAllow) {
  for (const bool lanes : {true, false}) {
    SCOPED_TRACE(lanes ? "lanes known" : "no lanes");
    NightRig rig;
    if (lanes) rig.knowLanes();
    EXPECT_EQ(rig.engine->myCar->nightState, 1);
    rig.engine->detectCrashOnNight(rig.frame.data(), 360, 200, 10.0f);
    EXPECT_EQ(rig.engine->myCar->nightState, lanes ? 4 : 2);
    EXPECT_EQ(rig.results.distance, 0.0f);
    // Frames without a car count on from 10: no hold before a first car.
    EXPECT_EQ(rig.engine->nightCounter, 11);
    rig.engine->detectCrashOnNight(rig.frame.data(), 360, 200, 10.0f);
    EXPECT_EQ(rig.engine->nightCounter, 12);
    EXPECT_EQ(rig.results.carX, 0);
  }
}

// A lost car whose box may not be held (here: no frame with overlapping
// boxes before it) uses up one of the hue picture's three lives per frame;
// the third loss invalidates the picture. A frame past the two-frame hold,
// or without a previous box, costs no life.
TEST(NightStrategy, FailedHoldsUseUpTheHueLife) {
  NightRig rig;
  detectCrash& e = *rig.engine;
  MY_CAR& car = *e.myCar;
  e.detectCrashOnNight(rig.frame.data(), 360, 200, 10.0f);  // the first call starts the box
  std::fill(e.nightHueHist, e.nightHueHist + 360, 5);
  car.lightsHueLife = 3;
  car.trackHits = 0;
  struct Step {
    int counterBefore;
    int boxWidth;
    int life;
    bool invalid;
  };
  const Step steps[] = {{0, 60, 2, false}, {2, 60, 2, false}, {0, 0, 2, false},
                        {1, 60, 1, false}, {0, 60, 0, true}};
  int k = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(k++);
    e.nightCounter = s.counterBefore;
    car.nightLightsBox = MyRect{330, 250, s.boxWidth, 10};
    e.detectCrashOnNight(rig.frame.data(), 360, 200, 10.0f);
    EXPECT_EQ(car.lightsHueLife, s.life);
    int marker;
    std::memset(&marker, kNightHueMarker, sizeof marker);
    EXPECT_EQ(e.nightHueHist[0] == marker && e.nightHueHist[359] == marker, s.invalid);
    EXPECT_EQ(rig.results.distance, 0.0f);
  }
}

}  // namespace
namespace {

// Two rear lamps 12 x 8 on the night frame, the left one at (320, 260),
// followed by the light stage (its rejection rows off: the strategy is under
// test). The car, 81 x 8 with the right lamp at column 390, is reported from
// the fourth frame on.
struct NightLampRig : NightRig {
  detectCrash& e;
  MY_CAR& car;
  CCarIdentifier& id;
  const MyRect carBox;

  explicit NightLampRig(int rightLampX = 390, int leftLampX = 320, int row = 260)
      : e(*engine), car(*engine->myCar), id(*engine->carIdentifier),
        carBox{leftLampX, row, rightLampX + 11 - leftLampX, 8} {
    knowLanes();
    id.speed = 60;
    rejectionCascadeEnabled = false;
    lamp(leftLampX, row, 12, 8);
    lamp(rightLampX, row, 12, 8);
  }
  void fill(int x, int y, int bw, int bh, unsigned int c) {
    for (int r = y; r < y + bh; ++r)
      for (int k = x; k < x + bw; ++k) {
        frame[static_cast<size_t>(r) * w + k] = c;
        const int v = (28 * (c & 0xff) + 151 * ((c >> 8) & 0xff) + 77 * ((c >> 16) & 0xff)) >> 8;
        gray[static_cast<size_t>(r) * w + k] = static_cast<unsigned char>(v);
      }
  }
  void lamp(int x, int y, int bw, int bh) {
    fill(x - 3, y - 3, bw + 6, bh + 6, 0xffc80a0au);
    fill(x, y, bw, bh, 0xffffffffu);
  }
  void frameAt(int x0 = 360) {
    clockMicros += 100000;  // 10 frames a second
    setEngineClock(clockMicros);
    e.detectCrashOnNight(frame.data(), x0, 200, 10.0f);
  }
  // Frames until the car has been reported on two frames in a row.
  void follow() {
    for (int f = 0; f < 5; ++f) frameAt();
    ASSERT_GT(results.distance, 0.0f);
    ASSERT_EQ(car.nightLightsBox.x, carBox.x);
    ASSERT_EQ(car.nightLightsBox.width, carBox.width);
    ASSERT_EQ(car.trackHits, 1);
  }
};

// A found car: its hue box reaches 7/20 of its width above it, the hue
// picture counts every pixel of that box but its last row and column, and
// the track grows while the box overlaps the previous one.
TEST(NightStrategy, AFoundCarSetsItsHueBoxAndHistogram) {
  NightLampRig rig;
  for (int f = 0; f < 4; ++f) rig.frameAt();
  ASSERT_GT(rig.results.distance, 0.0f);
  EXPECT_EQ(rig.results.carX, 320 + 81 / 2);
  EXPECT_EQ(rig.e.nightCounter, 0);
  EXPECT_EQ(rig.car.detectionMode, 1);
  EXPECT_EQ(rig.car.nightState, 2);
  EXPECT_EQ(rig.car.lightsHueLife, 3);
  const int d = 7 * 81 / 20;
  EXPECT_EQ(rig.car.hueBoxNight.x, 320);
  EXPECT_EQ(rig.car.hueBoxNight.y, 260 - d);
  EXPECT_EQ(rig.car.hueBoxNight.width, 81);
  EXPECT_EQ(rig.car.hueBoxNight.height, d - 1 + 2 * 8);
  long counted = 0;
  for (int b = 0; b < 91; ++b) counted += rig.e.nightHueHist[b];
  EXPECT_EQ(counted, static_cast<long>(d - 1 + 2 * 8 - 1) * (81 - 1));
}

TEST(NightStrategy, TheTrackGrowsWhileTheBoxOverlapsThePreviousOne) {
  struct Case {
    const char* what;
    MyRect previous;
    int hits;
  };
  const Case cases[] = {
      {"the same box", {320, 260, 81, 8}, 2},
      {"a box inside the car's", {330, 260, 20, 8}, 2},
      {"a box around the car's", {300, 250, 140, 30}, 2},
      {"a box beside it", {100, 260, 81, 8}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightLampRig rig;
    rig.follow();
    rig.car.nightLightsBox = c.previous;
    rig.frameAt();
    EXPECT_EQ(rig.car.trackHits, c.hits);
  }
}

// A long, flat stable car hands its box to the lane detector while that box
// is at most 159 wide; a wider one already held stays.
TEST(NightStrategy, AConfirmedBoxIsTakenFromALongTrack) {
  struct Case {
    const char* what;
    int age, confirmedWidth;
    int confirmedAfter;
  };
  const Case cases[] = {
      {"age 31", 29, 0, 81},  // the frame's confirmation adds 2
      {"age 30", 28, 0, 0},
      {"a confirmed box 159 wide", 40, 159, 81},
      {"a confirmed box 160 wide", 40, 160, 160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightLampRig rig;
    rig.follow();
    rig.id.stableCountUnlimited = c.age;
    rig.car.confirmedCarBox = MyRect{300, 200, c.confirmedWidth, 10};
    rig.frameAt();
    EXPECT_EQ(rig.car.confirmedCarBox.width, c.confirmedAfter);
  }
}

// A lights car after a frame that ended in the single-light search starts
// the distance filter afresh: the distance is the measurement itself. After
// a lights frame the filter goes on smoothing.
TEST(NightStrategy, ALightsCarAfterTheSingleLightSearchResetsTheFilter) {
  struct Case {
    int stateBefore;
    bool reset;
  };
  for (const Case& c : {Case{4, true}, Case{1, true}, Case{2, false}, Case{0, false}}) {
    SCOPED_TRACE(c.stateBefore);
    NightLampRig rig;
    for (int f = 0; f < 3; ++f) rig.frameAt();
    ASSERT_EQ(rig.results.distance, 0.0f);
    KalmanReset();
    for (int k = 0; k < 5; ++k) kalmanIt(30.0f);
    rig.car.nightState = c.stateBefore;
    rig.car.lastDistance = 30.0f;
    rig.frameAt();
    float lane = 0.0f;
    const int rows = truncToInt(404.0 - (267 + 2.5 * 8));
    const float measured = static_cast<float>(calcDistance(81, 720, rows, 404, lane, 1));
    if (c.reset) {
      EXPECT_FLOAT_EQ(rig.results.distance, measured);
    } else {
      EXPECT_GT(rig.results.distance, measured + 1.0f);
    }
  }
}

// A frame whose single-light search finds nothing goes on with the light
// stage's (empty) car, not with the single-light car of an earlier frame.
TEST(NightStrategy, AnEarlierSingleLightCarIsNotReportedAgain) {
  NightRig rig;
  rig.knowLanes();
  rig.engine->detectCrashOnNight(rig.frame.data(), 360, 200, 10.0f);
  rig.engine->nightCounter = 0;
  rig.engine->currentCart.rect = MyRect{330, 240, 50, 8};
  rig.engine->detectCrashOnNight(rig.frame.data(), 360, 200, 10.0f);
  EXPECT_EQ(rig.engine->myCar->nightLightsBox.width, 0);
  EXPECT_EQ(rig.engine->nightCounter, 1);
  EXPECT_EQ(rig.results.distance, 0.0f);
}

// A car refused this frame while the identifier still tracks it is held
// only when the tracked car spans the horizon column by 5 columns on
// either side. The car is 141 wide from column 320 (last column 460), and
// under 7 m away: at 61 km/h it may not appear from nowhere.
TEST(NightStrategy, ALostCarIsHeldOnlyWhileTheTrackSpansTheHorizonColumn) {
  struct Case {
    int x0;
    bool held;
  };
  for (const Case& c : {Case{325, true}, Case{324, false}, Case{455, true}, Case{456, false}}) {
    SCOPED_TRACE(c.x0);
    NightLampRig rig(450);
    rig.follow();
    ASSERT_LT(rig.results.distance, 7.0f);
    rig.car.lastDistance = 0.0f;
    rig.id.speed = 61;
    rig.frameAt(c.x0);
    ASSERT_EQ(rig.id.stableCar.rect.width, 141);
    EXPECT_EQ(rig.results.distance > 0.0f, c.held);
    EXPECT_EQ(rig.car.nightRun, c.held ? 1 : 0);
    EXPECT_EQ(rig.car.lightsHueLife, 3);
  }
}

// A car lost from a track is held on its last box for at most two frames,
// and only while its hue picture still matches. The hold measures the last
// box's width on the row of this frame's empty car, which lies below the
// tables (the nearest row is read).
TEST(NightStrategy, ALostCarIsHeldOnItsLastBox) {
  struct Case {
    const char* what;
    int counterBefore, hits;
    float lastDistance;
    int widthOffset;
    bool recolour;          // the car's box turned green: the hue picture no longer matches
    bool noStable, noLast;  // the identifier's track before the frame
    int countBefore;
    bool held;
    int life, countAfter;
    bool wideBox = false;  // the last box 684 wide: its distance is 0.06 m
    int lastWidth = 0;     // the last car's width when not 0
  };
  const Case cases[] = {
      {"held", 0, 1, 11.0f, 0, false, false, false, 1, true, 3, 1},
      {"second frame in a row", 1, 1, 11.0f, 0, false, false, false, 1, true, 3, 1},
      {"third frame in a row", 2, 1, 11.0f, 0, false, false, false, 1, false, 3, 0},
      {"no overlapping frame before", 0, 0, 11.0f, 0, false, false, false, 1, false, 2, 0},
      {"last distance 19.9", 0, 1, 19.9f, 0, false, false, false, 1, true, 3, 1},
      {"last distance 20", 0, 1, 20.0f, 0, false, false, false, 1, false, 2, 0},
      {"cropped: last distance 29.9", 0, 1, 29.9f, 2, false, false, false, 1, true, 3, 1},
      {"cropped: last distance 30", 0, 1, 30.0f, 2, false, false, false, 1, false, 2, 0},
      {"the hue picture changed", 0, 1, 11.0f, 0, true, false, false, 1, false, 2, 0},
      {"no stable car, the last car promoted", 0, 1, 11.0f, 0, false, true, false, 3, true, 3,
       5},
      {"no stable car, the last car too young", 0, 1, 11.0f, 0, false, true, false, 2, false,
       3, 4},
      {"no track at all", 0, 1, 11.0f, 0, false, true, true, 0, false, 2, 0},
      {"a last box nearly as wide as the frame", 0, 1, 11.0f, 0, false, false, false, 1, true, 3,
       1, true},
      {"no stable car, a last car one column wide promoted", 0, 1, 11.0f, 0, false, true, false, 3,
       true, 3, 5, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NightLampRig rig;
    rig.follow();
    if (c.wideBox) rig.car.nightLightsBox = MyRect{18, 260, 684, 8};
    const MyRect P = rig.car.nightLightsBox;
    // The pair now fails the rejection rows, and the track ends this frame.
    rejectionCascadeEnabled = true;
    rig.id.stableCount = c.countBefore;
    if (c.noStable) rig.id.stableCar = CCarIdentifier::GetEmptyCar();
    if (c.noLast) rig.id.lastCar = CCarIdentifier::GetEmptyCar();
    if (c.lastWidth != 0) rig.id.lastCar.rect.width = c.lastWidth;
    rig.e.nightCounter = c.counterBefore;
    rig.car.trackHits = c.hits;
    rig.car.lastDistance = c.lastDistance;
    widthOffset = c.widthOffset;
    if (c.recolour) rig.fill(300, 220, 120, 60, 0xff0ac80au);
    rig.frameAt();
    float lane = 0.0f;
    // The empty car's last row is -1 and its lamps 0 high: 405 rows from
    // the bottom of a 404-row frame.
    const float dist = static_cast<float>(calcDistance(P.width, 720, 405, 404, lane, 1));
    widthOffset = 0;
    ASSERT_GT(dist, 0.0f);
    if (c.wideBox) {
      ASSERT_LT(dist, 0.1f);
    }
    if (c.held) {
      EXPECT_FLOAT_EQ(rig.results.distance, dist);
      EXPECT_EQ(rig.results.carX, P.x + P.width / 2);
      EXPECT_EQ(rig.car.trackHits, c.hits + 1);
      EXPECT_EQ(rig.car.nightRun, 1);
      EXPECT_EQ(rig.car.nightLightsBox.width, P.width);
    } else {
      EXPECT_EQ(rig.results.distance, 0.0f);
      EXPECT_EQ(rig.results.carX, 0);
      EXPECT_EQ(rig.car.nightRun, 0);
      EXPECT_EQ(rig.car.nightLightsBox.width, 0);
    }
    EXPECT_EQ(rig.car.lightsHueLife, c.life);
    EXPECT_EQ(rig.id.GetStableCount(), c.countAfter);
  }
}

// A lights car whose box nearly fills the frame (lamps at columns 18 and
// 690, low in the picture where the road is that wide) measures under
// 0.1 m by its width; it is a car all the same, and its column and box are
// reported with it.
TEST(NightStrategy, ACarNearlyAsWideAsTheFrameIsReportedWithItsColumn) {
  NightLampRig rig(690, 18, 370);
  for (int f = 0; f < 6 && !(rig.results.distance > 0.0f); ++f) {
    rig.car.lastDistance = 5.0f;  // followed already: not refused as too close
    rig.frameAt();
  }
  ASSERT_GT(rig.results.distance, 0.0f);
  EXPECT_LT(rig.results.distance, 0.1f);
  EXPECT_EQ(rig.results.carX, 18 + 683 / 2);
  EXPECT_EQ(rig.car.carBox.x, 18);
  EXPECT_EQ(rig.car.carBox.width, 683);
}

}  // namespace
