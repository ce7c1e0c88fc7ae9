// The light stage on small synthetic frames: which blobs become lights by
// day and at night, the stretched picture, the list's cap, and frames of
// noise under the sanitizers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/primitives/distance_model.h"
#include "engine/primitives/red_light_model.h"
#include "engine/vehicles/light_detection.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;

Cart scan(Rig& rig, bool stretch = false, int x0 = -1) {
  return detectCrashByLights(rig.id.get(), rig.work.data(), rig.picture.data(), rig.w, rig.h,
                             x0 < 0 ? rig.w / 2 : x0, rig.horizonRow, 30.0f, &rig.results, nullptr,
                             false, stretch);
}

std::vector<carLight> found() {
  int n = 0;
  const carLight* l = lightStageLights(n);
  return std::vector<carLight>(l, l + n);
}

TEST(LightDetection, TheColourTablesAreBuiltByTheStagesFirstCall) {
  Rig rig(320, 240, true);
  EXPECT_FALSE(expInitialized);
  EXPECT_EQ(expArray[128], 0);
  scan(rig);
  EXPECT_TRUE(expInitialized);
  EXPECT_TRUE(redMapInitialized);
  EXPECT_EQ(expArray[128], 16);
  EXPECT_EQ(expArray[255], 254);
}

TEST(LightDetection, WhichBlobsBecomeLights) {
  struct Case {
    const char* what;
    bool night;
    MyRect blob;
    bool lamp;  // white core ringed with red (night), else plain red
    int lights;
    MyRect record;
    int red, confirmed;
    int frameWidth = 320;
  };
  const Case cases[] = {
      {"day: 3 wide is too narrow", false, {150, 180, 3, 6}, false, 0, {}, 0, 0},
      {"day: 4x3 is grown by one", false, {150, 180, 4, 3}, false, 1, {149, 179, 6, 5}, 1, 1},
      {"day: 2x4 is too small", false, {150, 180, 2, 4}, false, 0, {}, 0, 0},
      {"day: 12x8", false, {150, 180, 12, 8}, false, 1, {150, 180, 12, 8}, 1, 1},
      {"day: 60x10 is over-wide", false, {130, 180, 60, 10}, false, 0, {}, 0, 0},
      {"night: 50x10 lamp is not over-wide", true, {130, 180, 50, 10}, true, 1, {130, 180, 50, 10}, 0, 1},
      // Over-wide is 5 times the height by day, 8 times at night: on a
      // frame wide enough that none of these is the big light.
      {"day: 50x10 is not over-wide", false, {130, 180, 50, 10}, false, 1, {130, 180, 50, 10}, 1, 1, 640},
      {"day: 51x10 is over-wide", false, {130, 180, 51, 10}, false, 0, {}, 0, 0, 640},
      {"night: 80x10 lamp is not over-wide", true, {130, 180, 80, 10}, true, 1, {130, 180, 80, 10}, 0, 1, 640},
      {"night: 81x10 lamp is over-wide", true, {130, 180, 81, 10}, true, 0, {}, 0, 0, 640},
      {"night: white without red", true, {150, 180, 8, 8}, false, 0, {}, 0, 0},
      {"night: white ringed with red", true, {150, 180, 8, 8}, true, 1, {150, 180, 8, 8}, 0, 1},
      {"night: wider than a sixth is the big light", true, {120, 180, 60, 12}, true, 0, {}, 0, 0},
      // A sixth of 320 is 53.
      {"night: 54 wide is the big light", true, {120, 180, 54, 10}, true, 0, {}, 0, 0},
      {"night: 53 wide is a lamp", true, {120, 180, 53, 10}, true, 1, {120, 180, 53, 10}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.frameWidth, 240, c.night);
    const MyRect& b = c.blob;
    if (c.lamp)
      rig.lamp(b.x, b.y, b.width, b.height);
    else
      rig.fill(b.x, b.y, b.width, b.height, c.night ? lightrig::kWhite : lightrig::kRed);
    scan(rig);
    const std::vector<carLight> got = found();
    ASSERT_EQ(static_cast<int>(got.size()), c.lights);
    if (c.lights == 0) continue;
    EXPECT_EQ(got[0].x, c.record.x);
    EXPECT_EQ(got[0].y, c.record.y);
    EXPECT_EQ(got[0].width, c.record.width);
    EXPECT_EQ(got[0].height, c.record.height);
    EXPECT_EQ(got[0].red, c.red);
    EXPECT_EQ(got[0].confirmed, c.confirmed);
    EXPECT_EQ(rig.id->lightCount, c.lights);
  }
}

TEST(LightDetection, AtNightARedProbePointCountsAsRed) {
  Rig rig(320, 240, true);
  rig.fill(150, 180, 8, 8, lightrig::kWhite);
  rig.fill(159, 184, 2, 2, lightrig::kRed);  // two columns right of the blob
  scan(rig);
  ASSERT_EQ(found().size(), 1u);
  EXPECT_EQ(found()[0].confirmed, 1);
}

TEST(LightDetection, AtNightTheRedPassFindsSpotsDownToTheFirstColumn) {
  for (int x : {0, 150}) {
    SCOPED_TRACE(x);
    Rig rig(320, 240, true);
    initAreaOfInterest(320, 240, 10, 0, 239);  // the road reaches the left edge
    rig.fill(x, 200, 4, 4, lightrig::kRed);
    scan(rig, false, 10);
    const std::vector<carLight> got = found();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].red, 1);
    EXPECT_EQ(got[0].confirmed, 0);
    EXPECT_EQ(got[0].x, x);
  }
}

TEST(LightDetection, ANarrowFrameScansNoColumn) {
  Rig rig(20, 240, false);
  rig.fill(8, 180, 6, 6, lightrig::kRed);
  scan(rig);
  EXPECT_TRUE(found().empty());
}

TEST(LightDetection, TwoLampsOrderedAndPartnered) {
  Rig rig(320, 240, true);
  rig.lamp(100, 180, 10, 8);
  rig.lamp(200, 150, 10, 8);
  rig.lamp(140, 184, 20, 8);
  scan(rig);
  const std::vector<carLight> got = found();
  ASSERT_EQ(got.size(), 3u);
  // Lowest first.
  EXPECT_EQ(got[0].x, 140);
  EXPECT_EQ(got[2].x, 200);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i].partner, i);
}

TEST(LightDetection, TheStretchedPictureIsWrittenWhereverTheScanReads) {
  for (bool night : {false, true}) {
    SCOPED_TRACE(night);
    Rig rig(320, 240, night);
    rig.car.roadLuma = 60.0f;  // bright road: stretch at night
    std::mt19937 rng(7);
    for (uint32_t& p : rig.picture) p = 0xff000000u | (rng() & 0xffffffu);
    // Leftovers of an earlier user of the shared buffer.
    std::fill(rig.work.begin(), rig.work.end(), lightrig::kRed);
    scan(rig, true);
    long stale = 0;
    for (size_t i = 0; i < rig.picture.size(); ++i) {
      const uint32_t p = rig.picture[i];
      const uint32_t want = (p & 0xff000000u) | (uint32_t(expArray[(p >> 16) & 0xff]) << 16) |
                            (uint32_t(expArray[(p >> 8) & 0xff]) << 8) | expArray[p & 0xff];
      if (rig.work[i] != want) ++stale;
    }
    EXPECT_EQ(stale, 0);
  }
}

// Columns of short white bars, one above the other, on red: every bar is a
// light of its own and a column holds far more of them than the list's room
// left after the start-of-column check.
TEST(LightDetection, ACrowdedFrameStopsAtTheListsSize) {
  Rig rig(200, 999, true);
  rig.fill(0, 0, 200, 999, lightrig::kRed);
  for (int x : {90, 94, 98, 102, 106})
    for (int y = 20; y + 5 < 970; y += 6) rig.fill(x - 1, y, 2, 5, lightrig::kWhite);
  scan(rig);
  int n = 0;
  lightStageLights(n);
  EXPECT_EQ(n, kLightListSize);
  EXPECT_EQ(rig.id->lightCount, kLightListSize);
}

TEST(LightDetection, TheShadowDetectorsPreSearchOnlyCollects) {
  Rig rig(320, 240, true);
  rig.lamp(100, 180, 10, 8);
  rig.lamp(160, 180, 10, 8);
  rig.car.lightsCaller = 5;
  rig.car.newCar = true;
  rig.results.distance = 12.5f;
  const Cart c = scan(rig);
  EXPECT_EQ(c.rect.width, 0);
  EXPECT_EQ(found().size(), 2u);
  EXPECT_FLOAT_EQ(rig.results.distance, 12.5f);
  EXPECT_TRUE(rig.car.newCar);
  EXPECT_EQ(rig.id->GetStableCount(), 0);
}

TEST(LightDetection, ByDayASecondCallOfTheFrameReusesTheScan) {
  Rig rig(320, 240, false);
  rig.fill(100, 180, 8, 6, lightrig::kRed);
  scan(rig);
  ASSERT_EQ(found().size(), 1u);
  const int red = countRedReal;
  rig.fill(100, 180, 8, 6, lightrig::kDark);  // not looked at again
  scan(rig);
  EXPECT_EQ(found().size(), 1u);
  EXPECT_EQ(countRedReal, red);
  rig.car.lightScanDone = false;  // the red-lights stage asks for a fresh scan
  scan(rig);
  EXPECT_TRUE(found().empty());
}

// Frames of noise with bright and red spots, a track in odd places: the
// stage must stay inside every buffer (run under the sanitizers).
TEST(LightDetection, RandomFramesStayInsideTheirBuffers) {
  std::mt19937 rng(11);
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const bool night = round % 2 == 0;
    const int w = 64 + static_cast<int>(rng() % 300), h = 48 + static_cast<int>(rng() % 260);
    Rig rig(w, h, night);
    rig.horizonRow = static_cast<int>(rng() % h);
    for (uint32_t& p : rig.picture) p = 0xff000000u | (rng() & 0x3f3f3fu);
    for (int k = 0; k < 60; ++k) {
      const int x = static_cast<int>(rng() % w) - 5, y = static_cast<int>(rng() % h) - 5;
      const int bw = 1 + static_cast<int>(rng() % 20), bh = 1 + static_cast<int>(rng() % 12);
      if (rng() % 2)
        rig.lamp(x, y, bw, bh, 1 + static_cast<int>(rng() % 3));
      else
        rig.fill(x, y, bw, bh, rng() % 2 ? lightrig::kRed : lightrig::kWhite);
    }
    CCarIdentifier& id = *rig.id;
    const int sx = static_cast<int>(rng() % (w + 40)) - 20;
    id.CombineRects(MyRect{sx, h / 2, 6, 4}, MyRect{sx + 30, h / 2, 6, 4}, id.stableCar);
    id.stableCount = static_cast<int>(rng() % 6);
    id.stableCountUnlimited = static_cast<int>(rng() % 140);
    id.motionX = static_cast<int>(rng() % 80) - 40;
    id.laneTopY = rng() % 2 ? 60.0f : -1.0f;
    rig.car.roadLuma = static_cast<float>(rng() % 80);
    initAreaOfInterest(w, h, static_cast<int>(rng() % w), rig.horizonRow, h - 1);
    for (int frame = 0; frame < 3; ++frame) {
      rig.car.lightScanDone = false;
      rig.car.lightStatsDone = false;
      scan(rig, rng() % 2 == 0);
      // Every record is a box of the frame (small blobs grown by a pixel).
      int n = 0;
      const carLight* l = lightStageLights(n);
      for (int k = 0; k < n; ++k) {
        SCOPED_TRACE(k);
        EXPECT_GT(l[k].width, 0);
        EXPECT_GT(l[k].height, 0);
        EXPECT_GE(l[k].x, -1);
        EXPECT_GE(l[k].y, -1);
        EXPECT_LE(l[k].x + l[k].width, w + 1);
        EXPECT_LE(l[k].y + l[k].height, h + 1);
      }
    }
  }
}

}  // namespace

namespace {

TEST(LightDetection, EngineResetEmptiesTheListAndTheCandidates) {
  {
    Rig rig(320, 240, false);
    rig.fill(100, 180, 8, 6, lightrig::kRed);
    rig.fill(160, 180, 8, 6, lightrig::kRed);
    scan(rig);
    ASSERT_EQ(found().size(), 2u);
    ASSERT_EQ(goodCarsCount, 1);
  }  // the rig resets the engine when it goes
  EXPECT_TRUE(found().empty());
  EXPECT_EQ(goodCarsCount, 0);
  EXPECT_EQ(goodCars[0].car.rect.width, 0);
}

}  // namespace

namespace {

// A day frame is a dusky scene (the red tests then also take deep dark reds)
// when the road below the centre is dark, the sky point 50 rows down is not
// bright, and one of the sky or roadside points looks blue enough; never
// after a red count of 120 or a bright count of 20.
TEST(LightDetection, ByDayADuskyBlueSceneChoosesTheDuskRedTest) {
  using lightrig::bgr;
  // The points read on a 320 x 240 frame.
  struct Point {
    int x, y;
  };
  const Point P1{160, 190}, P2{160, 50}, P3{160, 20}, P4{20, 120}, P5{20, 40}, P6{20, 239},
      P7{20, 140};
  const uint32_t noSky = bgr(200, 101, 151);  // P3 neither blue-poor nor green-poor
  struct Case {
    const char* what;
    std::vector<std::pair<Point, uint32_t>> paint;
    int redCount, brightPixels;
    bool dusk;
  };
  const Case cases[] = {
      {"a dark frame", {}, 25, 0, true},
      {"road luma 249", {{P1, bgr(0, 41, 3)}}, 25, 0, true},
      {"road luma 250", {{P1, bgr(0, 41, 4)}}, 25, 0, false},
      {"sky 50 rows down at luma 1799", {{P2, bgr(150, 200, 149)}}, 25, 0, true},
      {"sky 50 rows down at luma 1800", {{P2, bgr(150, 200, 150)}}, 25, 0, false},
      {"top point B 150", {{P3, bgr(200, 101, 150)}}, 25, 0, true},
      {"top point G 100", {{P3, bgr(200, 100, 151)}}, 25, 0, true},
      {"no blue anywhere", {{P3, noSky}}, 25, 0, false},
      {"left middle deep blue", {{P3, noSky}, {P4, bgr(39, 94, 111)}}, 25, 0, true},
      {"left middle B 110", {{P3, noSky}, {P4, bgr(39, 94, 110)}}, 25, 0, false},
      {"left middle R 40", {{P3, noSky}, {P4, bgr(40, 94, 111)}}, 25, 0, false},
      {"left middle G 95", {{P3, noSky}, {P4, bgr(39, 95, 111)}}, 25, 0, false},
      {"80 rows higher bluish", {{P3, noSky}, {P5, bgr(108, 118, 119)}}, 25, 0, true},
      {"80 rows higher B 120", {{P3, noSky}, {P5, bgr(109, 119, 120)}}, 25, 0, false},
      {"80 rows higher B just 10 over R", {{P3, noSky}, {P5, bgr(109, 118, 119)}}, 25, 0, false},
      {"last row bluish", {{P3, noSky}, {P6, bgr(10, 10, 21)}}, 25, 0, true},
      {"last row B just 10 over R", {{P3, noSky}, {P6, bgr(10, 10, 20)}}, 25, 0, false},
      {"row 140 blue", {{P3, noSky}, {P7, bgr(108, 138, 179)}}, 25, 0, true},
      {"row 140 B 180", {{P3, noSky}, {P7, bgr(109, 139, 180)}}, 25, 0, false},
      {"row 140 B 40 over G", {{P3, noSky}, {P7, bgr(108, 139, 179)}}, 25, 0, false},
      {"row 140 B 70 over R", {{P3, noSky}, {P7, bgr(109, 138, 179)}}, 25, 0, false},
      {"red count 119", {}, 119, 0, true},
      {"red count 120", {}, 120, 0, false},
      {"one bright road sample (16)", {}, 25, 1, true},
      {"two bright road samples (32)", {}, 25, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    for (const auto& p : c.paint) rig.fill(p.first.x, p.first.y, 1, 1, p.second);
    // Road samples: every fourth column of rows that are not a multiple of 4.
    for (int k = 0; k < c.brightPixels; ++k) rig.fill(160 + 4 * k, 101, 1, 1, lightrig::kWhite);
    redCount = c.redCount;
    scan(rig);
    EXPECT_EQ(modeRedLight, c.dusk ? 2 : 0);
  }
}

// At night the brightness a light needs follows the count of bright or red
// samples on the road (4 per sample, every second row and column, 3 times
// over when the lanes are known), and is lowered to 500 under a blue top
// when the stable car is wide or the car slow.
TEST(LightDetection, AtNightTheBrightLimitFollowsTheRoad) {
  struct Case {
    const char* what;
    int samples;
    bool lanes;
    int lampHeight;  // of a stable car 59 wide; 0: none
    int stableWidth;
    int topBlue, speed;
    int limit;
    float laneTop = 60.0f;  // the lanes' top row when they are known
    int row = 101;          // of the samples
  };
  const Case cases[] = {
      {"27 samples", 27, false, 0, 0, 10, 60, 550},
      {"28 samples", 28, false, 0, 0, 10, 60, 580},
      {"32 samples", 32, false, 0, 0, 10, 60, 580},
      {"33 samples", 33, false, 0, 0, 10, 60, 650},
      {"33 samples, a stable car with lamps 5 high", 33, false, 5, 59, 10, 60, 500},
      {"33 samples, lamps 6 high", 33, false, 6, 59, 10, 60, 650},
      {"49 samples, lamps 5 high", 49, false, 5, 59, 10, 60, 500},
      {"50 samples, lamps 5 high", 50, false, 5, 59, 10, 60, 650},
      {"9 samples on known lanes (108)", 9, true, 0, 0, 10, 60, 550},
      {"10 samples on known lanes (120)", 10, true, 0, 0, 10, 60, 580},
      // Lanes that met on the first row are known lanes all the same (the
      // road is counted above row 50 then).
      {"10 samples on lanes met at row 0.05", 10, true, 0, 0, 10, 60, 580, 0.05f, 41},
      {"a blue top, 39 km/h", 50, false, 0, 0, 101, 39, 500},
      {"a blue top, 40 km/h", 50, false, 0, 0, 101, 40, 650},
      {"B 100 at the top, 39 km/h", 50, false, 0, 0, 100, 39, 650},
      {"a blue top, a stable car 101 wide", 50, false, 10, 101, 101, 60, 500},
      {"a blue top, a stable car 100 wide", 50, false, 10, 100, 101, 60, 650},
      {"a blue top keeps a lower limit", 0, false, 0, 0, 101, 39, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    id.speed = c.speed;
    const int row = c.row;
    int c0 = std::max(areaOfInterest[row][0], 0);
    if (c.lanes) {
      id.laneTopY = c.laneTop;
      for (int r = 0; r < kSceneRows; ++r) {
        lanesOfInterest[r][0] = 0;
        lanesOfInterest[r][1] = 319;
      }
      c0 = 0;
    }
    ASSERT_EQ((row - 1) % 2, 0);
    for (int k = 0; k < c.samples; ++k) rig.fill(c0 + 2 * k, row, 1, 1, lightrig::kWhite);
    ASSERT_LT(c0 + 2 * c.samples, std::min(areaOfInterest[row][1], 320));
    if (c.stableWidth > 0)
      id.CombineRects(MyRect{20, 20, 5, c.lampHeight},
                      MyRect{20 + c.stableWidth - 4, 20, 5, c.lampHeight}, id.stableCar);
    ASSERT_EQ(id.stableCar.rect.width, c.stableWidth);
    rig.fill(160, 5, 1, 1, lightrig::bgr(10, 10, c.topBlue));
    scan(rig);
    EXPECT_EQ(BRIGHT_LIMIT, c.limit);
  }
}

// At night a bright road (more than 800 in the road count) is scanned on
// the stretched copy when there is a work picture to hold it, and as it is
// when there is none.
TEST(LightDetection, AtNightABrightRoadWithoutAWorkPictureIsScannedAsItIs) {
  Rig rig(320, 240, true);
  rig.fill(0, 101, 320, 9, lightrig::kWhite);
  bool stretch = false;
  detectCrashByLights(rig.id.get(), nullptr, rig.picture.data(), rig.w, rig.h, rig.w / 2, 0, 30.0f,
                      &rig.results, nullptr, false, stretch);
  EXPECT_EQ(BRIGHT_LIMIT, 650);
}

// At night the red pass looks for red-only spots while the main scan found
// at most 14 lights: a red spot is the 15th light after 14 lamps, and
// missing after 15.
TEST(LightDetection, AtNightTheRedPassRunsUpTo14Lights) {
  for (int lamps : {14, 15}) {
    SCOPED_TRACE(lamps);
    Rig rig(320, 240, true);
    // Lamps side by side: the scan takes the lowest blob of each column.
    for (int k = 0; k < lamps; ++k) rig.lamp(36 + 16 * k, 180, 8, 6);
    rig.fill(154, 205, 4, 4, lightrig::kRed);
    scan(rig);
    const std::vector<carLight> got = found();
    int red = 0;
    for (const carLight& l : got) red += l.red;
    EXPECT_EQ(red, lamps == 14 ? 1 : 0);
    EXPECT_EQ(static_cast<int>(got.size()), 15);
  }
}

}  // namespace

namespace {

// By day each red blob up to 60 wide and at least 5 high also gives its
// white-hot core as a blob of its own (split where a row of the core is
// empty and a row of one hot pixel follows).
TEST(LightDetection, ByDayTheHotCoreOfARedBlobIsABlobToo) {
  struct Case {
    const char* what;
    MyRect blob, core;
    int coreGray;
    bool split;  // row 3 of the core empty, row 4 a single hot pixel
    std::vector<MyRect> cores;
  };
  const Case cases[] = {
      {"20 wide, white core", {100, 150, 20, 12}, {104, 152, 10, 8}, 255, false, {{104, 152, 10, 8}}},
      {"60 wide", {100, 150, 60, 12}, {104, 152, 10, 8}, 255, false, {{104, 152, 10, 8}}},
      {"61 wide", {100, 150, 61, 13}, {104, 152, 10, 8}, 255, false, {}},
      {"15 wide, core at 240", {100, 150, 15, 12}, {103, 152, 9, 8}, 240, false, {{103, 152, 9, 8}}},
      {"16 wide, core at 240", {100, 150, 16, 12}, {103, 152, 9, 8}, 240, false, {}},
      {"a core 3 columns wide", {100, 150, 20, 12}, {104, 152, 3, 8}, 255, false, {}},
      {"a core 4 columns wide", {100, 150, 20, 12}, {104, 152, 4, 8}, 255, false, {{104, 152, 4, 8}}},
      {"a split core", {100, 150, 20, 12}, {104, 152, 10, 8}, 255, true,
       {{104, 156, 10, 4}, {104, 152, 10, 4}}},  // in the list's order, lowest first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    const MyRect& b = c.blob;
    rig.fill(b.x, b.y, b.width, b.height, lightrig::kRed);
    const uint32_t hot = lightrig::bgr(c.coreGray, c.coreGray, c.coreGray);
    rig.fill(c.core.x, c.core.y, c.core.width, c.core.height, hot);
    if (c.split) {
      rig.fill(c.core.x, c.core.y + 3, c.core.width, 2, lightrig::kRed);
      rig.fill(c.core.x + 5, c.core.y + 4, 1, 1, hot);
    }
    scan(rig);
    std::vector<MyRect> cores;
    for (const carLight& l : found())
      if (!(l.x == b.x && l.y == b.y)) cores.push_back(MyRect{l.x, l.y, l.width, l.height});
    ASSERT_EQ(cores.size(), c.cores.size());
    for (size_t k = 0; k < cores.size(); ++k) {
      EXPECT_EQ(cores[k].x, c.cores[k].x);
      EXPECT_EQ(cores[k].y, c.cores[k].y);
      EXPECT_EQ(cores[k].width, c.cores[k].width);
      EXPECT_EQ(cores[k].height, c.cores[k].height);
    }
  }
}

}  // namespace

namespace {

// By day the road's red samples (R at least 171, G and B at most 69) count
// 16 each towards the identifier's red pixel count.
TEST(LightDetection, ByDayRedRoadSamplesCount16Each) {
  struct Case {
    int r, g, b;
    int count;
  };
  for (const Case& c : {Case{171, 69, 69, 16}, Case{170, 69, 69, 0}, Case{171, 70, 69, 0},
                        Case{171, 69, 70, 0}}) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    Rig rig(320, 240, false);
    rig.fill(160, 101, 1, 1, lightrig::bgr(c.r, c.g, c.b));
    scan(rig);
    EXPECT_EQ(rig.id->redPixelCount, c.count);
  }
}

}  // namespace

namespace {

using lightrig::Rig;

std::vector<carLight> stageLights() {
  int n = 0;
  const carLight* l = lightStageLights(n);
  return std::vector<carLight>(l, l + n);
}

void expectBox(const carLight& l, const MyRect& b) {
  EXPECT_EQ(l.x, b.x);
  EXPECT_EQ(l.y, b.y);
  EXPECT_EQ(l.width, b.width);
  EXPECT_EQ(l.height, b.height);
}

void scanFrame(Rig& rig) {
  bool stretch = false;
  detectCrashByLights(rig.id.get(), rig.work.data(), rig.picture.data(), rig.w, rig.h, rig.w / 2,
                      rig.horizonRow, 30.0f, &rig.results, nullptr, false, stretch);
}

// A seed of the scan (even columns, odd rows from the scan bottom 219 up)
// is taken when at least 5 pixels of the 5 x 5 square around it are lit.
// Here the seed (150, 181) is the one scanned pixel of a red blob 5 wide
// and 12 high, whose stem runs down (or up) the odd column 151 to an arm on
// an even row: the square holds the seed and three stem pixels, and the
// fifth lit pixel lies just outside it.
TEST(LightDetection, ASeedNeedsFiveLitPixelsInItsFiveByFiveSquare) {
  struct Case {
    const char* what;
    int dir;       // +1: the stem runs down from the seed's row, -1: up
    bool fifth;    // a lone pixel inside the square, below left of the seed
    int lights;
  };
  const Case cases[] = {
      {"the fifth pixel on the row below the square", +1, false, 0},
      {"the fifth pixel on the row above the square", -1, false, 0},
      {"a fifth pixel in the square", +1, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    const int x = 150, y = 181, end = y + 11 * c.dir;
    rig.fill(x, y, 1, 1, lightrig::kRed);
    rig.fill(x + 1, std::min(y, end), 1, 12, lightrig::kRed);
    rig.fill(x + 1, end, 4, 1, lightrig::kRed);
    if (c.fifth) rig.fill(x - 1, y + 2, 1, 1, lightrig::kRed);
    scanFrame(rig);
    const std::vector<carLight> got = stageLights();
    ASSERT_EQ(static_cast<int>(got.size()), c.lights);
    if (c.lights == 1) expectBox(got[0], MyRect{x, y, 5, 12});
  }
}

// At night a recorded blob at least 6 wide that lies 21 pixels or more
// inside every border and off the stable car's lamps is ignored when no
// pixel on every second row and column around it (from 6 left and above
// to 4 right and 10 below) is red. The lamps here are white with a red
// ring 1 pixel thick (found red by the ring) that misses that grid.
TEST(LightDetection, AtNightALampWithoutRedAroundItIsIgnored) {
  struct Case {
    const char* what;
    MyRect lamp;
    int ring;  // 1: thin, off the sampled grid; 2: it reaches the grid
    bool onStableLamp;
    int ignore;
  };
  const Case cases[] = {
      {"a thin ring", {150, 150, 7, 5}, 1, false, 1},
      {"a ring on the sampled grid", {150, 150, 7, 5}, 2, false, 0},
      {"on the stable car's lamp", {150, 150, 7, 5}, 1, true, 0},
      {"6 wide", {150, 150, 6, 5}, 1, false, 1},
      {"5 wide", {150, 150, 5, 5}, 1, false, 0},
      {"first column 21", {21, 150, 7, 5}, 1, false, 1},
      {"first column 20", {20, 150, 7, 5}, 1, false, 0},
      {"first row 21", {150, 21, 7, 5}, 1, false, 1},
      {"first row 20", {150, 20, 7, 5}, 1, false, 0},
      {"last column 299", {293, 150, 7, 5}, 1, false, 1},
      {"last column 300", {294, 150, 7, 5}, 1, false, 0},
      {"last row 219", {150, 215, 7, 5}, 1, false, 1},
      {"last row 220", {150, 216, 7, 5}, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    for (int r = 0; r < kSceneRows; ++r) {  // the road spans the frame
      areaOfInterest[r][0] = areaOfInterest[r][2] = 0;
      areaOfInterest[r][1] = areaOfInterest[r][3] = 319;
    }
    const MyRect& b = c.lamp;
    rig.lamp(b.x, b.y, b.width, b.height, c.ring);
    if (c.ring == 1)  // no ring pixel on the grid of the lamp's corner
      for (int y = b.y - 1; y <= b.y + b.height; y += 1)
        for (int x = b.x - 1; x <= b.x + b.width; x += 1) {
          const bool core = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
          if (!core && (x - b.x) % 2 == 0 && (y - b.y) % 2 == 0)
            rig.fill(x, y, 1, 1, lightrig::kDark);
        }
    if (c.onStableLamp)
      rig.id->CombineRects(b, MyRect{b.x + 100, b.y, b.width, b.height}, rig.id->stableCar);
    scanFrame(rig);
    std::vector<carLight> got = stageLights();
    ASSERT_FALSE(got.empty());
    expectBox(got[0], b);
    EXPECT_EQ(got[0].confirmed, 1);
    EXPECT_EQ(got[0].ignore, c.ignore);
  }
}

// At night a lamp of the stable car that no record overlaps is grown again
// from its centre when that pixel is lit: down, up, right and left along
// the centre's column and row, at most 9 past the lamp's far edges and 10
// before its near ones; it is recorded when it is more than half the lamp's
// width and height. The stable lamps are 11 x 5 at (100, 150) and
// (200, 150), centres (105, 152) and (205, 152). The crosses of lit pixels
// lie on an odd column and an even row, where the scan never seeds.
TEST(LightDetection, AtNightTheStableCarsUncoveredLampsAreRegrown) {
  struct Case {
    const char* what;
    std::vector<MyRect> lit;
    bool lampOnLeft;  // a ringed lamp the scan records on the left one
    std::vector<MyRect> records;
  };
  const Case cases[] = {
      {"crosses within reach",
       {{101, 152, 10, 1}, {105, 149, 1, 8}, {201, 152, 10, 1}, {205, 149, 1, 8}},
       false,
       {{101, 149, 10, 8}, {201, 149, 10, 8}}},
      {"a cross beyond the reach", {{80, 152, 51, 1}, {105, 130, 1, 46}}, false, {{91, 141, 29, 23}}},
      {"a dark centre", {{101, 152, 4, 1}, {106, 152, 5, 1}, {105, 149, 1, 3}, {105, 153, 1, 4}},
       false,
       {}},
      {"5 wide, not more than half the lamp", {{103, 152, 5, 1}, {105, 149, 1, 8}}, false, {}},
      {"6 wide", {{103, 152, 6, 1}, {105, 149, 1, 8}}, false, {{103, 149, 6, 8}}},
      {"2 high, not more than half the lamp", {{101, 152, 10, 1}, {105, 151, 1, 2}}, false, {}},
      {"3 high", {{101, 152, 10, 1}, {105, 151, 1, 3}}, false, {{101, 151, 10, 3}}},
      {"the left lamp recorded by the scan", {{201, 152, 10, 1}, {205, 149, 1, 8}}, true,
       {{100, 150, 11, 5}, {201, 149, 10, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    id.CombineRects(MyRect{100, 150, 11, 5}, MyRect{200, 150, 11, 5}, id.stableCar);
    if (c.lampOnLeft) rig.lamp(100, 150, 11, 5);
    for (const MyRect& r : c.lit) rig.fill(r.x, r.y, r.width, r.height, lightrig::kWhite);
    scanFrame(rig);
    const std::vector<carLight> got = stageLights();
    ASSERT_EQ(got.size(), c.records.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      expectBox(got[k], c.records[k]);
    }
    if (!got.empty()) {
      EXPECT_EQ(got.back().confirmed, 0);
    }
  }
}

// Each record names as partner a larger record holding its centre, else
// itself. By day the white core of a red blob is a record of its own
// inside the blob: listed after the blob (two records are not sorted), or
// before it when the core lies nearer the middle (three records are).
TEST(LightDetection, ARecordInsideALargerOneIsItsPartner) {
  struct Case {
    const char* what;
    MyRect blob, core, other;
    std::vector<MyRect> order;
    std::vector<int> partners;
  };
  const Case cases[] = {
      {"the core listed after its blob", {100, 150, 20, 12}, {104, 152, 10, 8}, {},
       {{100, 150, 20, 12}, {104, 152, 10, 8}}, {0, 0}},
      {"the core listed before its blob", {100, 150, 40, 12}, {128, 152, 10, 8}, {250, 180, 8, 6},
       {{128, 152, 10, 8}, {250, 180, 8, 6}, {100, 150, 40, 12}}, {2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.fill(c.blob.x, c.blob.y, c.blob.width, c.blob.height, lightrig::kRed);
    rig.fill(c.core.x, c.core.y, c.core.width, c.core.height, lightrig::kWhite);
    if (c.other.width > 0)
      rig.fill(c.other.x, c.other.y, c.other.width, c.other.height, lightrig::kRed);
    scanFrame(rig);
    const std::vector<carLight> got = stageLights();
    ASSERT_EQ(got.size(), c.order.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      expectBox(got[k], c.order[k]);
      EXPECT_EQ(got[k].partner, c.partners[k]);
    }
  }
}

// By day a blob at least 16 wide is looked above: its middle column is
// walked up from 3 rows above it to 20 rows above it, and a blob met there
// is recorded although the blob below shuts the other columns over it.
TEST(LightDetection, ByDayAWideBlobIsLookedAbove) {
  struct Case {
    const char* what;
    MyRect wide, above;
    int lights;
  };
  const Case cases[] = {
      {"16 wide", {100, 180, 16, 6}, {106, 170, 6, 4}, 2},
      {"15 wide", {100, 180, 15, 6}, {104, 170, 6, 4}, 1},
      {"the blob above ends 19 rows up", {100, 180, 16, 6}, {106, 158, 6, 4}, 2},
      {"the blob above ends 20 rows up", {100, 180, 16, 6}, {106, 157, 6, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.fill(c.wide.x, c.wide.y, c.wide.width, c.wide.height, lightrig::kRed);
    rig.fill(c.above.x, c.above.y, c.above.width, c.above.height, lightrig::kRed);
    scanFrame(rig);
    const std::vector<carLight> got = stageLights();
    ASSERT_EQ(static_cast<int>(got.size()), c.lights);
    if (c.lights == 2) expectBox(got[1], c.above);
  }
}

// At night the big light (a bright blob wider than a sixth of the frame) is
// stepped over by later columns of the scan and of the red pass, so what
// lies above it is still found; a red big light taller than 40 rows would
// otherwise end the red pass.
TEST(LightDetection, AtNightTheBigLightIsSteppedOver) {
  struct Case {
    const char* what;
    MyRect big;
    uint32_t bigColour;
    MyRect lamp;  // a ringed lamp, or a red spot when 4 x 4
    int red;      // of the one record found
  };
  const Case cases[] = {
      {"a lamp above a white big light", {100, 200, 80, 10}, lightrig::kWhite, {150, 170, 8, 6}, 0},
      {"a red spot beside a tall red big light", {100, 150, 60, 44}, lightrig::bgr(255, 160, 160),
       {200, 181, 4, 4}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    rig.fill(c.big.x, c.big.y, c.big.width, c.big.height, c.bigColour);
    if (c.lamp.width == 4)
      rig.fill(c.lamp.x, c.lamp.y, 4, 4, lightrig::kRed);
    else
      rig.lamp(c.lamp.x, c.lamp.y, c.lamp.width, c.lamp.height);
    scanFrame(rig);
    const std::vector<carLight> got = stageLights();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, c.lamp.x);
    EXPECT_EQ(got[0].red, c.red);
  }
}

// At night the red pass records a red spot once, wherever it starts, and
// not at all when it overlaps a lamp of the scan (the lamp's box grown by
// 3 on every side). The lamp is 8 x 6 at (100, 180); a spot is 4 x 4 and
// its record spans its first to its last column and row.
TEST(LightDetection, AtNightTheRedPassRecordsASpotOnceAwayFromTheLamps) {
  struct Case {
    const char* what;
    int x, y;
    int records;
  };
  const Case cases[] = {
      {"from column 110, in the lamp's grown box", 110, 181, 0},
      {"from column 111", 111, 181, 1},
      {"from row 188, in the lamp's grown box", 100, 188, 0},
      {"from row 189", 100, 189, 1},
      {"starting on an even column", 200, 181, 1},
      {"starting on an odd column", 201, 181, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    rig.lamp(100, 180, 8, 6, 1);
    rig.fill(c.x, c.y, 4, 4, lightrig::kRed);
    scanFrame(rig);
    std::vector<carLight> spots;
    for (const carLight& l : stageLights())
      if (l.red) spots.push_back(l);
    ASSERT_EQ(static_cast<int>(spots.size()), c.records);
    for (const carLight& l : spots) expectBox(l, MyRect{c.x, c.y, 3, 3});
  }
}

}  // namespace
