#include "engine/primitives/day_night.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/my_car.h"
#include "tests/engine/road_frames.h"

namespace {

struct Bgr {
  int b, g, r;
};

// A B, G, R, A frame the size the engine analyses (720 x 404 by default).
struct Frame {
  int w, h;
  std::vector<unsigned char> px;
  Frame(int w_ = 720, int h_ = 404, Bgr c = {0, 0, 0})
      : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, 255) {
    fill(0, 0, w, h, c);
  }
  // Rows y0..y1-1, columns x0..x1-1.
  void fill(int x0, int y0, int x1, int y1, Bgr c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, c);
  }
  void set(int x, int y, Bgr c) {
    unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = static_cast<unsigned char>(c.b);
    p[1] = static_cast<unsigned char>(c.g);
    p[2] = static_cast<unsigned char>(c.r);
  }
  CmpIplImage view() { return makeFullView(px.data(), w, h, 4); }
};

constexpr Bgr kSky{220, 150, 100};
constexpr Bgr kRoad{110, 110, 110};
constexpr Bgr kWhite{255, 255, 255};

// Number of values a, a + step, ... below b.
int steps(int a, int b, int step) { return a >= b ? 0 : (b - a + step - 1) / step; }

TEST(Luma10, WeighsBlueGreenRedOneSixThree) {
  const unsigned char px[3] = {10, 20, 30};
  EXPECT_EQ(luma10(px), 10 + 120 + 90);
  const unsigned char white[3] = {255, 255, 255};
  EXPECT_EQ(luma10(white), 2550);
}

TEST(BluePixel, NeedsBlueAboveEightyAndMarginsAboveEleven) {
  struct Case {
    unsigned char b, g, r;
    bool blue;
  };
  for (Case c : {Case{81, 70, 70, true}, Case{80, 60, 60, false},
                 Case{100, 90, 80, false}, Case{100, 89, 90, false},
                 Case{100, 89, 89, true}}) {
    const unsigned char px[3] = {c.b, c.g, c.r};
    EXPECT_EQ(isBluePixel(px), c.blue) << int(c.b) << "," << int(c.g) << "," << int(c.r);
  }
}

// Uniform frames: each statistic's grid gives a count that follows from its
// rows, columns and step alone.
TEST(DayNightStats, UniformBlueSkyCountsEveryGridSample) {
  Frame f(720, 404, kSky);
  const int y0 = 150;
  CmpIplImage v = f.view();
  const DayNightStats s = measureDayNightScene(v, y0);
  EXPECT_EQ(s.skyBlue, 2 * steps(0, y0 / 2, 16) * steps(0, 720, 32));
  EXPECT_EQ(s.skyDimBlue, 0);  // B 220 is above 129
  EXPECT_EQ(s.deepBlue, steps(0, 6 * 404 / 10, 4) * steps(720 / 6, 5 * 720 / 6, 32));
  EXPECT_EQ(s.blueHigh, steps(0, 404, 16) * steps(0, 720, 16));
  EXPECT_EQ(s.roadSamples, steps(y0, y0 + 3 * (404 - y0) / 4, 16) * 45);
  // luma10 = 220 + 900 + 300 = 1420: luma 142, too bright for roadLuma.
  EXPECT_FLOAT_EQ(s.roadMean, 142.0f);
  EXPECT_FLOAT_EQ(s.roadLuma, 0.0f);
  EXPECT_FLOAT_EQ(s.skyMean, 142.0f);
  EXPECT_FLOAT_EQ(s.topMean, 142.0f);
  EXPECT_FLOAT_EQ(s.rimMean, 142.0f);
  EXPECT_EQ(s.litRows, 3 * 404 / 4);  // 1420 >= 1410
  EXPECT_EQ(s.brightRows, 0);
  EXPECT_EQ(s.lowBright, 0);  // blue samples never count as bright
}

TEST(DayNightStats, BoundaryPixelsOfTheRoadBrightness) {
  struct Case {
    Bgr c;
    float roadLuma;
    bool dark;
  };
  // luma10 849 is still a dim road sample, 850 is not; 959 is dark, 960 not.
  const Case cases[] = {{{0, 100, 83}, 84.0f, true},
                        {{1, 100, 83}, 0.0f, true},
                        {{2, 100, 119}, 0.0f, true},   // luma10 959
                        {{3, 100, 119}, 0.0f, false},  // luma10 960
                        {{9, 0, 0}, 0.0f, true},        // luma10 9: too dark
                        {{10, 0, 0}, 1.0f, true}};
  for (const Case& c : cases) {
    Frame f(720, 404, c.c);
    CmpIplImage v = f.view();
    const DayNightStats s = measureDayNightScene(v, 150);
    EXPECT_FLOAT_EQ(s.roadLuma, c.roadLuma) << c.c.b << "," << c.c.g << "," << c.c.r;
    EXPECT_EQ(s.roadDark, c.dark ? s.roadSamples : 0);
  }
}

TEST(DayNightStats, GreenishSampleMeetingBothTestsCountsTwice) {
  Frame f(720, 404, {50, 100, 50});
  CmpIplImage v = f.view();
  const DayNightStats s = measureDayNightScene(v, 150);
  const int samples = steps(150 / 3, 4 * 404 / 5, 16) * 45;
  EXPECT_EQ(s.green, samples);
  EXPECT_EQ(s.greenish, 2 * samples);
}

TEST(DayNightStats, ReddishQuotientMustExceedOnePointTwoSix) {
  // R / (G + 1) with G = B = 99: 126 gives exactly 1.26 (not above), 127 does.
  for (int r : {126, 127}) {
    Frame f(720, 404, {99, 99, r});
    CmpIplImage v = f.view();
    const DayNightStats s = measureDayNightScene(v, 150);
    EXPECT_EQ(s.reddish, r == 127 ? steps(202, 4 * 404 / 5, 16) * 45 : 0) << r;
  }
}

TEST(DayNightStats, RimMeanNeedsThirtyOneBrightSamples) {
  // Rim grid: rows y0-20 .. y0-4 (step 4), every 4th column; a dark frame
  // with n bright rim samples.
  const int y0 = 150;
  for (int n : {30, 31}) {
    Frame f;
    for (int i = 0; i < n; ++i) f.set(4 * i, y0 - 20, {10, 100, 10});  // luma10 640
    CmpIplImage v = f.view();
    const DayNightStats s = measureDayNightScene(v, y0);
    EXPECT_FLOAT_EQ(s.rimMean, n == 31 ? 64.0f : 0.0f) << n;
  }
}

TEST(DayNightStats, BrightAndLitRowsCountRowsNotSamples) {
  Frame f;
  // Two rows with several bright samples in the middle third, one outside it.
  f.fill(240, 10, 480, 11, kWhite);
  f.fill(240, 20, 260, 21, {0, 200, 60});  // luma10 1380: neither
  f.fill(300, 30, 301, 31, {0, 200, 70});  // luma10 1410: lit only
  f.fill(0, 40, 200, 41, kWhite);          // outside the middle third
  f.fill(240, 350, 480, 351, kWhite);      // below three quarters
  CmpIplImage v = f.view();
  const DayNightStats s = measureDayNightScene(v, 150);
  EXPECT_EQ(s.brightRows, 1);
  EXPECT_EQ(s.litRows, 2);
}

TEST(DayNightStats, ProbesReadTheirOwnPixels) {
  // Each probe position gets a colour of its own on a black 640 x 480 frame
  // (the other frame size the engine analyses), so a swapped row and column
  // or a wrong position reads black.
  Frame f(640, 480);
  f.set(300, 200, {241, 229, 242});
  f.set(200, 200, {0, 199, 0});
  f.set(40, 100, {39, 0, 0});
  f.set(100, 100, {181, 0, 149});
  f.set(120, 100, {201, 0, 0});
  f.set(323, 257, {0, 176, 0});
  f.set(337, 217, {0, 170, 0});
  f.set(240, 360, {0, 90, 0});
  f.set(60, 240, {10, 100, 0});   // (60, h/2): luma10 610
  f.set(320, 60, {0, 200, 100});  // (w/2, 60): luma10 1500
  f.set(320, 50, {5, 250, 250});  // (w/2, 50): luma10 2255
  CmpIplImage v = f.view();
  const DayNightProbes p = measureDayNightScene(v, 150).probes;
  EXPECT_EQ(p.b300_200, 241);
  EXPECT_EQ(p.g300_200, 229);
  EXPECT_EQ(p.r300_200, 242);
  EXPECT_EQ(p.g200_200, 199);
  EXPECT_EQ(p.b40_100, 39);
  EXPECT_EQ(p.b100_100, 181);
  EXPECT_EQ(p.r100_100, 149);
  EXPECT_EQ(p.b120_100, 201);
  EXPECT_EQ(p.g323_257, 176);
  EXPECT_EQ(p.g337_217, 170);
  EXPECT_EQ(p.g240_360, 90);
  EXPECT_EQ(p.lumaLeftMiddle, 610);
  EXPECT_EQ(p.lumaTop60, 1500);
  EXPECT_EQ(p.lumaTop50, 2255);
}

// Horizon rows far outside the frame (the frame entry clamps them, but the
// statistics must stand on their own): the rows derived from them are worked
// out without overflow, and only the grid rows inside the frame are sampled.
TEST(DayNightStats, HorizonFarOutsideTheFrameIsMeasuredWithoutOverflow) {
  Frame f(64, 40, kSky);
  f.fill(0, 20, 64, 40, kRoad);
  const float skyLuma = (220 + 6 * 150 + 3 * 100) / 10;
  struct Case {
    int horizon;
    int roadSamples;
    int skyRows;  // grid rows 0, 16, ... above the horizon
  };
  for (const Case c : {Case{INT_MAX, 0, 3}, Case{INT_MAX - 8, 0, 3}, Case{800000000, 0, 3},
                       Case{-800000000, 0, 0}, Case{INT_MIN, 0, 0}}) {
    SCOPED_TRACE(c.horizon);
    const DayNightStats s = measureDayNightScene(f.view(), c.horizon);
    EXPECT_EQ(s.roadSamples, c.roadSamples);
    EXPECT_FLOAT_EQ(s.skyMean, c.skyRows == 3 ? (2 * skyLuma + 110) / 3 : 0.0f);
  }
}

TEST(BridgeFlag, CountersDecideInOrderAndTheSkyProbeVetoes) {
  struct Case {
    const char* what;
    BridgeCounters c;
    bool bridge;
  };
  // A 720-wide frame: w/5 = 144, w/6 = 120, w/4 = 180, w/7 = 102.
  auto counters = [](int darkTop, int darkRow, int brightAbove, int brightBelow,
                     int blueAbove, int topBlue) {
    BridgeCounters c;
    c.darkTop = darkTop;
    c.darkRow = darkRow;
    c.brightAbove = brightAbove;
    c.brightBelow = brightBelow;
    c.blueAbove = blueAbove;
    c.topCentreBlue = topBlue;
    return c;
  };
  const Case cases[] = {
      {"bright rim, dark row", counters(0, 101, 145, 0, 0, 0), true},
      {"bright rim at w/5 exactly", counters(0, 101, 144, 0, 0, 0), false},
      {"dark row at 100 exactly", counters(0, 100, 145, 0, 0, 0), false},
      {"blue above, dark row over 30", counters(0, 31, 121, 0, 181, 0), true},
      {"blue above at w/4 exactly", counters(0, 31, 121, 0, 180, 0), false},
      {"very dark row, rim over w/7", counters(0, 401, 103, 0, 0, 0), true},
      {"very dark row, rim at w/7", counters(0, 401, 102, 0, 0, 0), false},
      {"darkest row, bright below", counters(0, 601, 0, 71, 0, 0), true},
      {"dark row 600, bright below", counters(0, 600, 0, 71, 0, 0), false},
      {"dark top band", counters(291, 0, 131, 0, 0, 0), true},
      {"dark top band at 290", counters(290, 0, 131, 0, 0, 0), false},
      {"blue top centre vetoes", counters(291, 601, 300, 300, 0, 151), false},
      {"top centre blue at 150", counters(291, 0, 131, 0, 0, 150), true},
  };
  for (const Case& c : cases) EXPECT_EQ(bridgeFromCounters(c.c, 720), c.bridge) << c.what;
}

TEST(BridgeFlag, CountersReadTheRowsAroundTheHorizon) {
  // Black frame, horizon 150: single bright or blue rows where each counter
  // looks, across the whole width; only the middle half is counted.
  const int y0 = 150;
  Frame f;
  f.fill(0, y0 - 20, 720, y0 - 19, {10, 240, 20});  // luma10 1510
  f.fill(0, y0 + 20, 720, y0 + 21, {0, 250, 70});   // luma10 1710
  f.fill(0, y0 / 2, 720, y0 / 2 + 1, kSky);
  f.fill(0, y0 - 50, 720, y0 - 49, kSky);
  CmpIplImage v = f.view();
  BridgeCounters c = measureDayNightScene(v, y0).bridge;
  EXPECT_EQ(c.darkTop, 360);
  EXPECT_EQ(c.darkRow, 720);  // row 80 and the dark corner (20, 60)
  EXPECT_EQ(c.brightAbove, 360);
  EXPECT_EQ(c.brightBelow, 360);
  EXPECT_EQ(c.blueAbove, 360);

  // One step short of each limit: nothing counts.
  f.fill(0, y0 - 20, 720, y0 - 19, {9, 240, 20});  // luma10 1509
  f.fill(0, y0 + 20, 720, y0 + 21, {2, 250, 69});  // luma10 1709
  f.fill(0, y0 - 50, 720, y0 - 49, {0, 0, 0});
  c = measureDayNightScene(v, y0).bridge;
  EXPECT_EQ(c.brightAbove, 0);
  EXPECT_EQ(c.brightBelow, 0);
  EXPECT_EQ(c.blueAbove, 0);
}

TEST(BridgeFlag, DarkCornerPixelAddsEveryScannedColumnToTheDarkRow) {
  Frame f(720, 404, kWhite);
  f.set(20, 60, {0, 0, 0});
  CmpIplImage v = f.view();
  const DayNightStats s = measureDayNightScene(v, 150);
  EXPECT_EQ(s.bridge.darkRow, 360);  // row 80 itself is bright
  EXPECT_EQ(s.bridge.darkTop, 0);
}

// The synthetic scenes below run both stages, as the engine does.
DayNightDecision classify(Frame& f, int horizon, int previous) {
  CmpIplImage v = f.view();
  return decideDayNight(measureDayNightScene(v, horizon), previous, -1, 0);
}

TEST(DayNightScenes, BlueSkyOverGrayRoadIsDay) {
  Frame f(720, 404, kRoad);
  f.fill(0, 0, 720, 180, kSky);
  for (int previous : {0, 1}) {
    const DayNightDecision d = classify(f, 180, previous);
    EXPECT_EQ(d.verdict, 0) << "rule " << d.rule;
    EXPECT_FALSE(d.isBridge);
  }
}

TEST(DayNightScenes, BlackWithAFewBrightSpotsIsNight) {
  Frame f;
  // Street lamps above the horizon, head and tail lights on the road.
  for (int x : {100, 300, 500, 650}) f.fill(x, 120, x + 12, 130, kWhite);
  for (int x : {200, 340, 420}) f.fill(x, 230, x + 20, 240, {40, 40, 255});
  f.fill(330, 260, 400, 280, kWhite);
  for (int previous : {0, 1}) {
    const DayNightDecision d = classify(f, 180, previous);
    EXPECT_EQ(d.verdict, 1) << "rule " << d.rule;
    EXPECT_TRUE(d.duskWritten);
    EXPECT_TRUE(d.dusk);  // no dim road sample at all: road brightness 0
  }
}

TEST(DayNightScenes, DarkBandOverBrightHorizonIsABridge) {
  Frame f(720, 404, kRoad);
  f.fill(0, 0, 720, 100, {30, 30, 30});       // the deck overhead
  f.fill(0, 100, 720, 180, {230, 240, 240});  // bright daylight beyond it
  f.fill(0, 180, 720, 260, {120, 130, 125});  // road in the light
  const DayNightDecision d = classify(f, 180, 0);
  EXPECT_TRUE(d.isBridge);
  EXPECT_EQ(d.verdict, 0) << "rule " << d.rule;

  // The same scene with bright blue sky at the top centre is open sky.
  f.set(360, 10, {200, 120, 90});
  EXPECT_FALSE(classify(f, 180, 0).isBridge);
}

Frame daySceneFrame() {
  Frame f(720, 404, kRoad);
  f.fill(0, 0, 720, 180, kSky);
  return f;
}

Frame nightSceneFrame() {
  Frame f;
  for (int x : {100, 300, 500, 650}) f.fill(x, 120, x + 12, 130, kWhite);
  f.fill(330, 260, 400, 280, kWhite);
  return f;
}

// Blue sky over a green verge: decided by the very first rule.
Frame meadowFrame() {
  Frame f(720, 404, {40, 150, 60});
  f.fill(0, 0, 720, 200, kSky);
  return f;
}

TEST(NightAndDay, WritesRoadBrightnessBridgeAndDuskFlag) {
  engineReset();
  MY_CAR car;
  bool dusk = false;

  Frame night = nightSceneFrame();
  CmpIplImage v = night.view();
  EXPECT_EQ(nightAndDay(&v, 180, dusk, car), 1);
  EXPECT_TRUE(dusk);
  EXPECT_FLOAT_EQ(car.roadLuma, 0.0f);

  // A road of luma 70 is bright enough for no dusk.
  Frame day = daySceneFrame();
  day.fill(0, 180, 720, 404, {70, 70, 70});
  v = day.view();
  EXPECT_EQ(nightAndDay(&v, 180, dusk, car), 0);
  EXPECT_FALSE(dusk);
  EXPECT_FLOAT_EQ(car.roadLuma, 70.0f);
  EXPECT_FALSE(isBridge);

  // A road brighter than luma 84 has no sample for the dim-road mean: its
  // brightness reads 0 and the dusk flag is set even in plain daylight.
  Frame bright = daySceneFrame();
  v = bright.view();
  EXPECT_EQ(nightAndDay(&v, 180, dusk, car), 0);
  EXPECT_FLOAT_EQ(car.roadLuma, 0.0f);
  EXPECT_TRUE(dusk);

  // A plain blue-sky test decides before the dusk flag is touched.
  Frame meadow = meadowFrame();
  v = meadow.view();
  dusk = true;
  EXPECT_STREQ(decideDayNight(measureDayNightScene(v, 300), 0, -1, 0).rule, "blue-sky-with-greenery");
  EXPECT_EQ(nightAndDay(&v, 300, dusk, car), 0);
  EXPECT_TRUE(dusk);
}

TEST(NightAndDay, BridgeFlagLastsUntilTheNextCall) {
  engineReset();
  MY_CAR car;
  bool dusk = false;
  Frame bridge(720, 404, kRoad);
  bridge.fill(0, 0, 720, 100, {30, 30, 30});
  bridge.fill(0, 100, 720, 180, {230, 240, 240});
  CmpIplImage v = bridge.view();
  EXPECT_EQ(nightAndDay(&v, 180, dusk, car), 0);
  EXPECT_TRUE(isBridge);
  Frame day = daySceneFrame();
  v = day.view();
  nightAndDay(&v, 180, dusk, car);
  EXPECT_FALSE(isBridge);
}

TEST(NightAndDay, MissingFrameKeepsEverything) {
  engineReset();
  MY_CAR car;
  car.roadLuma = 33.0f;
  bool dusk = true;
  isNight = true;
  isBridge = true;
  Frame f;
  CmpIplImage empty = f.view();
  empty.imageData = nullptr;
  CmpIplImage zero = f.view();
  zero.width = 0;
  for (CmpIplImage* v : {static_cast<CmpIplImage*>(nullptr), &empty, &zero}) {
    EXPECT_EQ(nightAndDay(v, 180, dusk, car), 1);
    EXPECT_TRUE(dusk);
    EXPECT_TRUE(isBridge);
    EXPECT_FLOAT_EQ(car.roadLuma, 33.0f);
  }
}

// The engine re-decides on its first call and then on every 30th call, and
// only while no vehicle is followed.
TEST(DetermineTimeOfDay, DecidesEveryThirtiethCallWithoutAFollowedCar) {
  engineReset();
  MY_CAR car;
  bool dusk = false;
  Frame day = daySceneFrame();
  Frame night = nightSceneFrame();
  auto call = [&](Frame& f, int lastDistance) {
    return determineTimeOfDay(reinterpret_cast<unsigned int*>(f.px.data()), f.w, f.h, 180,
                              dusk, lastDistance, car);
  };
  EXPECT_TRUE(call(night, 0));  // call 0
  for (int i = 1; i < 30; ++i) EXPECT_TRUE(call(day, 0)) << "call " << i;
  EXPECT_TRUE(call(day, 7)) << "call 30 follows a car";
  for (int i = 31; i < 60; ++i) EXPECT_TRUE(call(day, 0)) << "call " << i;
  EXPECT_FALSE(call(day, 0)) << "call 60";
  for (int i = 61; i < 90; ++i) EXPECT_FALSE(call(night, 0)) << "call " << i;
  EXPECT_TRUE(call(night, 0)) << "call 90";
}

TEST(DayNightStats, SmallFramesAndOddHorizonsReadInsideTheFrame) {
  // Below the size the probes assume, and with horizons off the frame: every
  // read clamps to the frame (the sanitizer build checks that).
  for (int horizon : {-100, 0, 5, 49, 29, 30, 400}) {
    Frame f(40, 30, kSky);
    CmpIplImage v = f.view();
    const DayNightStats s = measureDayNightScene(v, horizon);
    EXPECT_GE(s.blueHigh, 0);
  }
}

// The engine's own crop of real day pictures.
bool cropRoadFrame(const cv::Mat& img, Frame& out) {
  cv::Mat scaled, bgra;
  const cv::Mat crop = cropCameraPicture(img, 0, scaled);
  if (crop.empty()) return false;
  cv::cvtColor(crop, bgra, cv::COLOR_BGR2BGRA);
  out = Frame(kCropWidth, kCropHeight);
  for (int y = 0; y < kCropHeight; ++y)
    std::copy(bgra.ptr<unsigned char>(y), bgra.ptr<unsigned char>(y) + kCropWidth * 4,
              &out.px[static_cast<size_t>(y) * kCropWidth * 4]);
  return true;
}

bool loadRoadFrame(const std::string& name, Frame& out) {
  return cropRoadFrame(cv::imread(roadFile(name)), out);
}

class RoadPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(RoadPictures, DayWithoutBridge) {
  Frame f;
  REQUIRE_FOOTAGE(loadRoadFrame(GetParam(), f), GetParam());
  // The lanes of these pictures meet near row 185 of the crop; the verdict
  // must hold for a lane detector's horizon anywhere near it. The engine
  // starts by day, and by design a day sky that only the day-biased rules
  // recognise does not turn an earlier night verdict, so the previous verdict
  // here is day.
  for (int horizon : {175, 185, 195}) {
    const DayNightDecision d = classify(f, horizon, 0);
    EXPECT_EQ(d.verdict, 0) << GetParam() << " horizon " << horizon << " rule " << d.rule;
    EXPECT_FALSE(d.isBridge) << GetParam() << " horizon " << horizon << " rule " << d.rule;
  }
}

INSTANTIATE_TEST_SUITE_P(
    DayPictures, RoadPictures,
    ::testing::Values("solidWhiteCurve.jpg", "solidWhiteRight.jpg", "solidYellowCurve.jpg",
                      "solidYellowCurve2.jpg", "solidYellowLeft.jpg", "whiteCarLaneSwitch.jpg",
                      "straight_lines1.jpg", "straight_lines2.jpg", "test1.jpg", "test2.jpg",
                      "test3.jpg", "test4.jpg", "test5.jpg", "test6.jpg"),
    [](const ::testing::TestParamInfo<const char*>& info) {
      std::string n = info.param;
      n = n.substr(0, n.find('.'));
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

// Every frame of the day clips, as if each were the one the engine decides on.
class RoadClips : public ::testing::TestWithParam<const char*> {};

TEST_P(RoadClips, EveryFrameIsDayWithoutBridge) {
  cv::VideoCapture clip(roadFile(GetParam()));
  REQUIRE_FOOTAGE(clip.isOpened(), GetParam());
  cv::Mat img;
  Frame f;
  int frames = 0;
  for (; clip.read(img); ++frames) {
    ASSERT_TRUE(cropRoadFrame(img, f)) << GetParam() << " frame " << frames;
    for (int horizon : {175, 185, 195}) {
      const DayNightDecision d = classify(f, horizon, 0);
      EXPECT_EQ(d.verdict, 0) << "frame " << frames << " horizon " << horizon << " rule " << d.rule;
      EXPECT_FALSE(d.isBridge) << "frame " << frames << " horizon " << horizon << " rule " << d.rule;
    }
  }
  REQUIRE_FOOTAGE(frames != 0, "no frame could be decoded from " + std::string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(DayClips, RoadClips,
                         ::testing::Values("solidWhiteRight.mp4", "test_video.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
