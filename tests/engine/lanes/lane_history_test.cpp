// The lane detector's record, its history ring, the debug overlay, the sky
// horizon and the departure value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/my_car.h"
#include "engine/primitives/results_data.h"

namespace {

struct Detector {
  std::vector<unsigned char> mask;
  FindLanes lanes;
  Detector(int w = 720, int h = 404)
      : mask(static_cast<size_t>(w / 2) * (h / 2)), lanes(w, h, mask.data()) {}
};

TEST(FindLanesRecord, FreshObjectHasNoLanesAndEmptyWindows) {
  Detector d;
  const FindLanes& l = d.lanes;
  EXPECT_EQ(l.leftLaneAge, 200);
  EXPECT_EQ(l.rightLaneAge, 200);
  for (float v : {l.leftX, l.rightX, l.topX, l.leftY, l.rightY, l.topY})
    EXPECT_EQ(v, -1.0f);
  for (const MovingAverage* w :
       {&l.avgPubTopY, &l.avgPubTopX, &l.avgPubLeftX, &l.avgPubRightX, &l.longTopY,
        &l.longTopX, &l.avgHorizonY, &l.avgHorizonX, &l.avgLeftY, &l.avgLeftX,
        &l.avgRightY, &l.avgRightX, &l.avgTopY, &l.avgTopX})
    EXPECT_EQ(w->average(), 0.0f);
  EXPECT_EQ(l.avgPubTopY.size, 12);
  EXPECT_EQ(l.longTopX.size, 1000);
  EXPECT_EQ(l.avgHorizonY.size, 64);
  EXPECT_EQ(l.avgHorizonX.size, 8);
  EXPECT_EQ(l.avgTopX.size, 40);
  EXPECT_EQ(l.maxTopY, 185);  // (404 / 2) * 92 / 100
  EXPECT_EQ(l.historyLast, -1);
  EXPECT_EQ(l.departureSide, 2);
  EXPECT_FALSE(l.departing);
  // Every history entry is fully defined, angles included.
  for (const LANES_HISTORY& e : l.history) {
    EXPECT_EQ(e.topY, -1.0f);
    EXPECT_EQ(e.angleLeft, 0.0f);
    EXPECT_FALSE(e.leftSolid);
  }
}

struct SetLaneCase {
  float leftX, leftY, topX, topY;
  float slope, angle;
};

TEST(LanesHistory, SetLaneSlopesAndAngles) {
  const SetLaneCase cases[] = {
      {100, 200, 150, 100, -2.0f, 63.435f},  // ordinary left line
      {150, 200, 150, 100, -999.0f, 90.0f},  // vertical: no slope
      {0, 100, 200, 100, 0.0f, 0.0f},        // flat
  };
  for (const SetLaneCase& c : cases) {
    LANES_HISTORY e;
    e.leftSolid = e.rightSolid = true;
    e.setLane(c.leftX, c.leftY, 300, 200, c.topX, c.topY, 80, 0, 1, 95.0f);
    EXPECT_FLOAT_EQ(e.slopeLeft, c.slope);
    EXPECT_NEAR(e.angleLeft, c.angle, 1e-3);
    EXPECT_FALSE(e.leftSolid);
    EXPECT_FALSE(e.rightSolid);
    EXPECT_EQ(e.side, 1);
    EXPECT_EQ(e.speed, 80);
    // The same line as the right one, beside a left line that is never
    // vertical.
    e.setLane(0, 200, c.leftX, c.leftY, c.topX, c.topY, 80, 0, 2, 95.0f);
    EXPECT_FLOAT_EQ(e.slopeRight, c.slope);
    EXPECT_NEAR(e.angleRight, c.angle, 1e-3);
  }
}

TEST(LanesHistory, ResetKeepsDerivedFields) {
  LANES_HISTORY e;
  e.setLane(100, 200, 300, 200, 150, 100, 80, 0, 0, 90.0f);
  e.reset();
  EXPECT_EQ(e.leftX, -1.0f);
  EXPECT_EQ(e.topAngle, -1.0f);
  EXPECT_EQ(e.speed, -1);
  EXPECT_FLOAT_EQ(e.slopeLeft, -2.0f);
}

TEST(LanesHistory, RingWrapsAndLookBacksStayInsideWhatWasWritten) {
  Detector d;
  FindLanes& l = d.lanes;
  EXPECT_EQ(l.historySlot(0), -1);  // nothing written yet
  l.appendHistory();
  EXPECT_EQ(l.historySlot(0), 0);
  EXPECT_EQ(l.historySlot(1), -1);  // would be the slot before the first
  for (int i = 1; i < 201; ++i) l.appendHistory();
  EXPECT_EQ(l.historyCount, 211);
  EXPECT_EQ(l.historyNext, 1);
  EXPECT_EQ(l.historyLast, 0);
  EXPECT_EQ(l.historySlot(1), 199);
  EXPECT_EQ(l.historySlot(19), 181);
  EXPECT_EQ(l.historySlot(20), -1);  // never further back than 20
  for (int i = 0; i < 50; ++i) l.appendHistory();
  EXPECT_EQ(l.historyCount, 211);
}

TEST(LanesDebug, DrawsOnlyWithATopPointAndARightLine) {
  Detector d;
  FindLanes& l = d.lanes;
  std::vector<unsigned int> picture(720 * 404, 0);
  const bool saved = drawOnImage;
  drawOnImage = true;
  l.leftX = 50;
  l.leftY = 200;
  l.rightX = 300;
  l.rightY = 200;
  l.topX = 180;
  l.topY = 0;
  l.drawLanesDebug(picture.data(), 720);
  l.topY = 100;
  l.rightY = -1;
  l.drawLanesDebug(picture.data(), 720);
  for (unsigned int p : picture) ASSERT_EQ(p, 0u);
  l.rightY = 200;
  l.joined[0] = true;
  l.drawLanesDebug(picture.data(), 720);
  int magenta = 0, yellow = 0;
  for (unsigned int p : picture) {
    magenta += p == 0xFFFF00FFu;
    yellow += p == 0xFFFFFF00u;
  }
  EXPECT_GT(magenta, 100);
  EXPECT_GT(yellow, 100);
  // A top point on row 1 is a top point.
  std::fill(picture.begin(), picture.end(), 0u);
  l.topY = 1;
  l.drawLanesDebug(picture.data(), 720);
  int drawn = 0;
  for (unsigned int p : picture) drawn += p != 0u;
  EXPECT_GT(drawn, 100);
  drawOnImage = saved;
}

// A frame call missing any of its inputs (the picture, the gray plane, the
// results record, the followed-car record or the work buffer) does nothing
// and still answers 1.
TEST(FindLanesRecord, FrameWithAMissingInputDoesNothing) {
  for (int missing = 0; missing < 5; ++missing) {
    SCOPED_TRACE(missing);
    engineReset();
    std::vector<unsigned char> gray(720 * 404, 90), mask(360 * 202);
    std::vector<unsigned int> picture(720 * 404, 0xFF5A5A5Au);
    MY_CAR car;
    ResultsData results{};
    FindLanes l(720, 404, missing == 4 ? nullptr : mask.data());
    l.gray = missing == 1 ? nullptr : gray.data();
    l.results = missing == 2 ? nullptr : &results;
    l.car = missing == 3 ? nullptr : &car;
    l.speed = 80;
    int hx = -1, hy = -1;
    EXPECT_EQ(l.findLanes(missing == 0 ? nullptr : picture.data(), hx, hy), 1);
    EXPECT_EQ(l.frameCount, 0);
    EXPECT_TRUE(l.firstFrame);
    EXPECT_EQ(hx, -1);
    EXPECT_EQ(hy, -1);
  }
  engineReset();
}

TEST(DepartureValue, StrengthAndItsFailureValue) {
  struct Case {
    double ang, opp;
    int value;
  } cases[] = {
      {70, 35, 16},   // 6 + 10
      {41, 40, 1},    // 0.45 is raised to 1
      {30, 60, 1},    // negative strength still reports 1
      {60, 1, 594},   // the other line at its least angle still counts
      {60, 0, 0},     // no top point: no other line, no value
      {60, -1, 0},
      {std::numeric_limits<double>::quiet_NaN(), 40, 0},
      {60, std::numeric_limits<double>::infinity(), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(departureValue(c.ang, c.opp), c.value) << c.ang << " / " << c.opp;
}

// Sky of B 200, G 150, R 120 down to row 150 and gray road below.
TEST(SkyHorizon, PreLaneCenterYFindsTheEndOfSmoothSky) {
  Detector d;
  const int w = 720, h = 404;
  std::vector<unsigned int> picture(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture[y * w + x] = y <= 150 ? (200u | (150u << 8) | (120u << 16) | 0xFF000000u)
                                    : (90u | (90u << 8) | (90u << 16) | 0xFF000000u);
  const CmpIplImage view =
      makeFullView(reinterpret_cast<unsigned char*>(picture.data()), w, h, 4);
  EXPECT_EQ(d.lanes.preLaneCenterY(view, 0), 0.0f);
  const float row = d.lanes.preLaneCenterY(view, 100);
  EXPECT_GT(row, 50.0f);
  EXPECT_LE(row, 150.0f);
  EXPECT_EQ(static_cast<int>(row) % 2, 0);
  // A start row below the picture's last row but one finds nothing.
  EXPECT_EQ(d.lanes.preLaneCenterY(view, h - 1), 0.0f);
}

// Sky counts as blue when its blue byte exceeds the red one by more than 6
// and the green one by more than 10.
TEST(SkyHorizon, BlueSkyIsBlueBySevenOverRedAndElevenOverGreen) {
  struct Case {
    int g, r;
    bool found;
  } cases[] = {{139, 143, true}, {139, 144, false}, {140, 143, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.g);
    SCOPED_TRACE(c.r);
    Detector d;
    const int w = 720, h = 404;
    const unsigned int sky = 150u | (unsigned(c.g) << 8) | (unsigned(c.r) << 16) | 0xFF000000u;
    std::vector<unsigned int> picture(w * h, sky);
    for (int y = 151; y < h; ++y)
      for (int x = 0; x < w; ++x) picture[y * w + x] = 0xFF5A5A5Au;
    const CmpIplImage view =
        makeFullView(reinterpret_cast<unsigned char*>(picture.data()), w, h, 4);
    EXPECT_EQ(d.lanes.preLaneCenterY(view, 100) > 0, c.found);
  }
}

}  // namespace
