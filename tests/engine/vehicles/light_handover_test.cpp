// The light stage's hand-over: the bright box, the distance of a reported
// car by day and at night, and what a frame without a new car leaves.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_detection.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;
using lightrig::light;

// A stable car of the two lamps, confirmed again by this frame's lamps.
Cart handOver(Rig& rig, const MyRect& left, const MyRect& right, LightScanResult scan = {},
              int age = 10) {
  rig.keepEveryCandidate();  // the hand-over is under test, not the cascade
  CCarIdentifier& id = *rig.id;
  id.CombineRects(left, right, id.stableCar);
  id.lastCar = id.stableCar;
  id.stableCount = 5;
  id.stableCountUnlimited = age;
  std::vector<carLight> lights = {light(left.x, left.y, left.width, left.height, 0),
                                  light(right.x, right.y, right.width, right.height, 1)};
  int count = 2;
  return handOverLightCar(&id, rig.work.data(), rig.picture.data(), lights.data(), count, scan,
                          rig.w / 2, 0, rig.h - 1, 30.0f, &rig.results, nullptr);
}

// By day a far car (more than 36 m by its width) takes the lane distance;
// the lane row, its last row plus its width less 22, lies past the scene
// tables here, so only their last row may be read.
TEST(LightHandOver, ByDayALaneRowPastTheTablesIsTheirLastRow) {
  Rig rig(320, 1100, false);
  rig.id->laneTopY = 200.0f;
  rig.id->speed = 30;  // below the speed of the lane checks
  lanesOfInterest[kSceneRows - 1][0] = 100;
  lanesOfInterest[kSceneRows - 1][1] = 200;
  // Straddling the horizon column 160 the car stays in.
  const Cart c = handOver(rig, MyRect{155, 1080, 4, 4}, MyRect{162, 1080, 4, 4});
  ASSERT_EQ(c.rect.width, 10);
  ASSERT_TRUE(rig.car.newCar);
  float lane = 0.0f;
  const double byWidth = calcDistance(10, 320, 1100 - (1083 + 10), 1100, lane, 1);
  ASSERT_GT(byWidth, 36.0);
  ASSERT_GT(lane, 1.0f);
  ASSERT_LT(lane, 40.0f);
  EXPECT_FLOAT_EQ(rig.results.distance, lane);
  EXPECT_TRUE(rig.id->lightStageFlag);
}

// The choice of the lane distance: each rule on either side of its bounds.
TEST(LightHandOver, LaneOrWidthDistance) {
  struct Case {
    const char* rule;
    bool night;
    int speed;
    bool lanes;
    float byWidth, lane;
    bool takesLane;
  };
  const Case cases[] = {
      {"at speed: lane 2.5x and a bit", false, 50, true, 10.0f, 25.01f, true},
      {"at speed: lane just 2.5x", false, 50, true, 10.0f, 25.0f, false},
      {"at speed: 49 km/h", false, 49, true, 10.0f, 26.0f, false},
      {"at speed: lane 40 m", false, 50, true, 10.0f, 40.0f, false},
      {"at speed: lane 39.9 m", false, 50, true, 10.0f, 39.9f, true},
      {"at speed: no lanes", false, 50, false, 10.0f, 26.0f, false},
      {"at speed: width distance 0", false, 50, true, 0.0f, 5.0f, true},
      {"at speed: both 0", false, 50, true, 0.0f, 0.0f, false},
      {"far by day: width 36.01 m", false, 0, true, 36.01f, 20.0f, true},
      {"far by day: width 36 m", false, 0, true, 36.0f, 20.0f, false},
      {"far by day: lane 1 m", false, 0, true, 37.0f, 1.0f, false},
      {"far by day: lane 1.01 m", false, 0, true, 37.0f, 1.01f, true},
      {"far by day: lane 40 m", false, 0, true, 37.0f, 40.0f, false},
      {"far by day: no lanes", false, 0, false, 37.0f, 20.0f, false},
      {"far at night", true, 0, true, 37.0f, 20.0f, false},
      {"night: lane 2.3x and a bit", true, 40, true, 10.0f, 23.01f, true},
      {"night: lane just 2.3x", true, 40, true, 10.0f, 23.0f, false},
      {"night: 39 km/h", true, 39, true, 10.0f, 24.0f, false},
      {"night: lane 40 m", true, 40, true, 10.0f, 40.0f, false},
      {"night: width distance 0", true, 40, true, 0.0f, 5.0f, true},
      {"by day 2.3x is not enough", false, 49, true, 10.0f, 24.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(takesLaneDistance(c.night, c.speed, c.lanes, c.byWidth, c.lane), c.takesLane);
  }
}

// Which source gave the distance carries over; a change of source, or no
// previous distance, starts a new impact-time history.
TEST(LightHandOver, AChangeOfSourceResetsTheImpactTime) {
  struct Step {
    float lastDistance;
    int speed;  // 60: the lane (far in lane terms) is taken; 0: the width
    bool flag, reset;
  };
  const Step steps[] = {{0.0f, 60, true, true},  {8.0f, 60, true, false}, {8.0f, 0, false, true},
                        {8.0f, 0, false, false}, {8.0f, 60, true, true},  {0.0f, 0, false, true}};
  Rig rig(320, 240, false);
  rig.id->laneTopY = 120.0f;
  // A lane 30 px wide at every row: about 30 m in lane terms, 10.7 m by
  // the car's width.
  for (int r = 0; r < kSceneRows; ++r) {
    lanesOfInterest[r][0] = 145;
    lanesOfInterest[r][1] = 175;
  }
  int k = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(k++);
    rig.car.lastDistance = s.lastDistance;
    rig.id->speed = s.speed;
    const Cart c = handOver(rig, MyRect{140, 150, 8, 8}, MyRect{172, 150, 8, 8});
    ASSERT_EQ(c.rect.width, 39);
    EXPECT_EQ(rig.id->lightStageFlag, s.flag);
    EXPECT_EQ(rig.id->resetImpactTime, s.reset);
  }
}

// Any lane top above row 0 means the lanes were found, even one within
// the first row.
TEST(LightHandOver, ALaneTopInTheFirstRowStillGivesTheLaneDistance) {
  for (float top : {0.05f, 0.0f}) {
    SCOPED_TRACE(top);
    Rig rig(320, 240, false);
    rig.id->laneTopY = top;
    rig.id->speed = 60;
    for (int r = 0; r < kSceneRows; ++r) {
      lanesOfInterest[r][0] = 145;
      lanesOfInterest[r][1] = 175;
    }
    const Cart c = handOver(rig, MyRect{140, 150, 8, 8}, MyRect{172, 150, 8, 8});
    ASSERT_EQ(c.rect.width, 39);
    EXPECT_EQ(rig.id->lightStageFlag, top > 0.0f);
  }
}

TEST(LightHandOver, AtNightUnequalLampsAreEvenedOut) {
  struct Case {
    int leftW, rightW, width;  // the width the distance is measured on
  };
  for (const Case& c : {Case{10, 25, 59 + 10 - 25}, Case{10, 15, 59}, Case{25, 10, 59 - 25 + 10}}) {
    SCOPED_TRACE(c.rightW);
    Rig rig(320, 240, true);
    const MyRect left{100, 150, c.leftW, 8};
    const MyRect right{159 - c.rightW + 1, 150, c.rightW, 8};
    const Cart car = handOver(rig, left, right);
    ASSERT_EQ(car.rect.width, 59);
    float lane = 0.0f;
    const int rows = truncToInt(240.0 - (157 + 2.5 * 8));
    const double want = calcDistance(c.width, 320, rows, 240, lane, 1);
    EXPECT_NEAR(rig.results.distance, want, 1e-4);
    EXPECT_TRUE(rig.id->resetImpactTime);  // no previous distance
  }
}

TEST(LightHandOver, WithoutANewCarTheDistanceStaysZero) {
  Rig rig(320, 240, true);
  rig.results.distance = 9.0f;
  CCarIdentifier& id = *rig.id;
  int count = 0;
  const Cart c = handOverLightCar(&id, rig.work.data(), rig.picture.data(), nullptr, count,
                                  LightScanResult{}, 160, 0, 239, 30.0f, &rig.results, nullptr);
  EXPECT_EQ(c.rect.width, 0);
  EXPECT_EQ(rig.results.distance, 0.0f);
  EXPECT_FALSE(rig.car.newCar);
}

TEST(LightHandOver, TheBrightBoxNeedsHalfTheMiddleRowBlue) {
  // The middle row of a 10-wide light: 9 pixels from its first column are
  // read, and half its width must be bright (B above 200).
  struct Case {
    const char* what;
    int x, width;        // the widest light, 3 rows from row 100
    int first, n, blue;  // n pixels of the given B byte from column `first`
    int brightWidth;
  };
  const Case cases[] = {
      {"5 of 10", 60, 10, 60, 5, 230, 10},
      {"4 of 10", 60, 10, 60, 4, 230, 0},
      {"5 up to the ninth column", 60, 10, 64, 5, 230, 10},
      {"5 up to the tenth column, which is not read", 60, 10, 65, 5, 230, 0},
      {"from the first column of the frame", 0, 10, 0, 5, 230, 10},
      {"B just 200", 60, 10, 60, 5, 200, 0},
      {"B 201", 60, 10, 60, 5, 201, 10},
      {"a light 2 wide with 1 bright pixel", 60, 2, 60, 1, 230, 2},
      {"a light 1 wide", 60, 1, 60, 1, 230, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.fill(c.first, 101, c.n, 1, lightrig::bgr(0, 0, c.blue));
    LightScanResult scan;
    scan.widestLight = MyRect{c.x, 100, c.width, 3};
    int count = 0;
    handOverLightCar(rig.id.get(), rig.work.data(), rig.picture.data(), nullptr, count, scan, 160,
                     0, 239, 30.0f, &rig.results, nullptr);
    EXPECT_EQ(rig.id->brightRect.width, c.brightWidth);
    EXPECT_EQ(rig.id->brightRect.x, c.x);
    EXPECT_EQ(rig.id->brightRect.height, 3);
  }
}

// At night without a widest light from the scan, the widest record wider
// than 110 is taken, else the widest wider than 40 and at least 11 high.
TEST(LightHandOver, AtNightTheWidestRecordStandsInForTheWidestLight) {
  struct Case {
    const char* what;
    bool night, scanned;
    std::vector<MyRect> records;
    int x, height;  // of the bright box; height 0 when none was taken
  };
  const Case cases[] = {
      {"111 wide", true, false, {{10, 20, 111, 5}}, 10, 5},
      {"110 wide, 5 high", true, false, {{10, 20, 110, 5}}, 0, 0},
      {"110 wide, 11 high", true, false, {{10, 20, 110, 11}}, 10, 11},
      {"41 wide, 11 high", true, false, {{10, 20, 41, 11}}, 10, 11},
      {"40 wide, 11 high", true, false, {{10, 20, 40, 11}}, 0, 0},
      {"41 wide, 10 high", true, false, {{10, 20, 41, 10}}, 0, 0},
      {"30 wide, 12 high", true, false, {{10, 20, 30, 12}}, 0, 0},
      {"50 wide, 5 high", true, false, {{10, 20, 50, 5}}, 0, 0},
      {"the wider of two, first", true, false, {{10, 20, 120, 5}, {12, 40, 115, 5}}, 10, 5},
      {"the wider of two, second", true, false, {{10, 20, 115, 5}, {12, 40, 120, 5}}, 12, 5},
      {"a wide one before a high one", true, false, {{10, 20, 60, 12}, {12, 40, 111, 5}}, 12, 5},
      {"the wider high one", true, false, {{10, 20, 50, 12}, {12, 40, 60, 11}}, 12, 11},
      {"by day", false, false, {{10, 20, 111, 5}}, 0, 0},
      {"the scan's light stands", true, true, {{10, 20, 111, 5}}, 200, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, c.night);
    rig.keepEveryCandidate();
    std::vector<carLight> lights;
    for (const MyRect& r : c.records)
      lights.push_back(light(r.x, r.y, r.width, r.height, static_cast<int>(lights.size())));
    LightScanResult scan;
    if (c.scanned) scan.widestLight = MyRect{200, 200, 20, 4};
    int count = static_cast<int>(lights.size());
    handOverLightCar(rig.id.get(), rig.work.data(), rig.picture.data(), lights.data(), count, scan,
                     160, 0, 239, 30.0f, &rig.results, nullptr);
    EXPECT_EQ(rig.id->brightRect.x, c.x);
    EXPECT_EQ(rig.id->brightRect.height, c.height);
  }
}

// The big light's box is drawn into the picture the driving screen gets back
// whatever the debug switch says, but only when the widest light is bright.
TEST(LightHandOver, TheBigLightsBoxIsDrawnWhenTheWidestLightIsBright) {
  struct Case {
    const char* what;
    bool debugDrawing, bright;
    int bigWidth;
    bool drawn;
  };
  const Case cases[] = {
      {"debug drawing off", false, true, 30, true},
      {"debug drawing on", true, true, 30, true},
      {"the widest light not bright", false, false, 30, false},
      {"a big light 1 wide", false, true, 1, true},
      {"no big light", false, true, 0, false},
  };
  const uint32_t kBox = 0xFFEA6F25u;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    drawOnImage = c.debugDrawing;
    if (c.bright) rig.fill(60, 101, 10, 1, lightrig::kWhite);
    LightScanResult scan;
    scan.widestLight = MyRect{60, 100, 10, 3};
    scan.bigLight = MyRect{40, 30, c.bigWidth, 6};
    int count = 0;
    handOverLightCar(rig.id.get(), rig.work.data(), rig.picture.data(), nullptr, count, scan, 160,
                     0, 239, 30.0f, &rig.results, nullptr);
    EXPECT_EQ(rig.picture[30 * 320 + 40] == kBox, c.drawn);
    EXPECT_EQ(drawOnImage, c.debugDrawing);
    drawOnImage = false;
  }
}

// The four lane checks on a car the identifier confirms, each at the rows
// and columns where it starts to drop the car. The lane of interest holds
// every column, but only on the rows from `laneFrom` to `laneTo`.
TEST(LightHandOver, LaneChecksDropACarOutsideTheDriversLane) {
  struct Case {
    const char* what;
    bool night;
    int speed, age;       // the track's age before the confirmation adds 2
    int x, width;         // the car, lamps 8 x 8 at row 150 (last row 157)
    int laneFrom, laneTo;  // rows relative to the last row
    int bigLightY;        // 0: no big light
    bool dropped;
  };
  const int b = 157;
  const Case cases[] = {
      // Below the car by 10 rows up to 54 wide, by a fifth of the width above.
      {"young, 54 wide, lane from 10 below", false, 60, 10, 140, 54, 10, 60, 0, false},
      {"young, 54 wide, lane from 11 below", false, 60, 10, 140, 54, 11, 60, 0, true},
      {"young, 55 wide, lane from 11 below", false, 60, 10, 140, 55, 11, 60, 0, false},
      {"young, 55 wide, lane from 12 below", false, 60, 10, 140, 55, 12, 60, 0, true},
      {"49 km/h", false, 49, 10, 140, 54, 11, 60, 0, false},
      // An older track is looked at again 30 rows below, a fifth of the
      // width above 154.
      {"age 19, lane from 11 below", false, 60, 17, 140, 54, 11, 60, 0, true},
      {"age 20, lane from 30 below", false, 60, 18, 140, 54, 30, 60, 0, false},
      {"age 20, lane from 31 below", false, 60, 18, 140, 54, 31, 60, 0, true},
      {"age 20, 155 wide, lane only 31 below", false, 60, 18, 80, 155, 31, 31, 0, false},
      {"age 20, 155 wide, lane only 30 below", false, 60, 18, 80, 155, 30, 30, 0, true},
      {"age 20, 154 wide, lane only 30 below", false, 60, 18, 80, 154, 30, 30, 0, false},
      // A wide young car left of the horizon column is looked at 15 rows
      // below its last row.
      {"61 wide ending 4 right of the column, lane to 15 below", false, 60, 10, 104, 61, 8, 15, 0,
       false},
      {"61 wide ending 4 right of the column, lane to 14 below", false, 60, 10, 104, 61, 8, 14, 0,
       true},
      {"60 wide", false, 60, 10, 105, 60, 8, 14, 0, false},
      {"61 wide ending 5 right of the column", false, 60, 10, 105, 61, 8, 14, 0, false},
      {"61 wide left of the column at 50 km/h", false, 50, 10, 104, 61, 8, 14, 0, true},
      {"61 wide left of the column at 49 km/h", false, 49, 10, 104, 61, 8, 14, 0, false},
      {"that row just above the big light", false, 60, 10, 104, 61, 8, 14, b + 18, true},
      {"that row at the big light's limit", false, 60, 10, 104, 61, 8, 14, b + 17, false},
      // Whatever the speed, a young car beside the horizon column must have
      // the lane 8 rows below it by day, right below it at night.
      {"right of the column, lane from 8 below", false, 30, 10, 161, 40, 8, 60, 0, false},
      {"right of the column, lane from 9 below", false, 30, 10, 161, 40, 9, 60, 0, true},
      {"on the column, lane from 9 below", false, 30, 10, 160, 40, 9, 60, 0, false},
      {"left of the column, lane from 9 below", false, 30, 10, 120, 40, 9, 60, 0, true},
      {"ending on the column, lane from 9 below", false, 30, 10, 120, 41, 9, 60, 0, false},
      {"right of the column, age 20", false, 30, 18, 161, 40, 9, 60, 0, false},
      {"at night, lane from the last row", true, 30, 10, 161, 40, 0, 60, 0, false},
      {"at night, lane from 1 below", true, 30, 10, 161, 40, 1, 60, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, c.night);
    rig.id->laneTopY = 120.0f;
    rig.id->speed = c.speed;
    for (int r = 0; r < kSceneRows; ++r) {
      const bool in = r >= b + c.laneFrom && r <= b + c.laneTo;
      lanesOfInterest[r][0] = in ? 0 : 1000;
      lanesOfInterest[r][1] = in ? 319 : -1000;
    }
    LightScanResult scan;
    if (c.bigLightY > 0) scan.bigLight = MyRect{0, c.bigLightY, 60, 5};
    const Cart car = handOver(rig, MyRect{c.x, 150, 8, 8}, MyRect{c.x + c.width - 7, 150, 8, 8}, scan,
                              c.age);
    ASSERT_TRUE(rig.car.newCar);
    ASSERT_EQ(car.rect.x, c.x);
    ASSERT_EQ(car.rect.height, 8);
    EXPECT_EQ(car.rect.width, c.dropped ? 0 : c.width);
  }
}


}  // namespace
