// The dark threshold as a whole and its first three parts: the lane
// candidate's walks, the road estimate and its corrections, the followed
// box's statistics; the lane lookups it makes, the lane-border level, counts
// that outgrow 16 bits at scale 1, and any picture and detector state read
// safely.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/primitives/components.h"
#include "engine/primitives/day_night.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_threshold.h"
#include "tests/engine/vehicles/shadow_pass.h"

using shadow_threshold::buildHistograms;
using shadow_threshold::followedBoxStatistics;
using shadow_threshold::getLaneTresh;
using shadow_threshold::Histograms;
using shadow_threshold::laneBordersAt;
using shadow_threshold::laneCandidate;
using shadow_threshold::LevelHistogram;
using shadow_threshold::probeGrays;
using shadow_threshold::roadEstimate;
using shadow_threshold::RuleInputs;

namespace {

void fillLanes(int firstRow, int lastRow, int left, int right) {
  for (int r = 0; r < kSceneRows; ++r) {
    const bool in = r >= firstRow && r <= lastRow;
    lanesOfInterest[r][0] = in ? left : 1000;
    lanesOfInterest[r][1] = in ? right : -1000;
  }
}

TEST(ShadowThreshold, LaneBordersComeFromTheFullResolutionRowOfTheWorkingRow) {
  engineReset();
  fillLanes(0, 299, 100, 300);
  lanesOfInterest[150][0] = 120;
  int l = 0, r = 0;
  ASSERT_TRUE(laneBordersAt(150, 1, l, r));  // scale 1: the same row
  EXPECT_EQ(l, 120);
  EXPECT_EQ(r, 300);
  ASSERT_TRUE(laneBordersAt(75, 2, l, r));  // scale 2: row 150, halved
  EXPECT_EQ(l, 60);
  EXPECT_EQ(r, 150);
  EXPECT_FALSE(laneBordersAt(300, 1, l, r));   // empty row
  EXPECT_FALSE(laneBordersAt(600, 2, l, r));   // past the table
  EXPECT_FALSE(laneBordersAt(-1, 1, l, r));
  // Either border's empty mark alone empties the row.
  lanesOfInterest[160][0] = 1000;
  EXPECT_FALSE(laneBordersAt(160, 1, l, r));
  lanesOfInterest[170][1] = -1000;
  EXPECT_FALSE(laneBordersAt(170, 1, l, r));
  engineReset();
}

// Levels outside 0..255 are neither counted nor read: the gray view gives
// 0..255 only, so such a level is a caller's slip and must not write beside
// the counters.
TEST(ShadowThreshold, LevelHistogramKeepsOnlyLevels0To255) {
  struct Guarded {
    int before[4] = {};
    LevelHistogram h;
    int after[4] = {};
  } g;
  g.h.add(0, 7);
  g.h.add(255, 3);
  g.h.add(-1, 5);
  g.h.add(256, 5);
  g.h.accumulate();
  EXPECT_EQ(g.h.at(0), 7);
  EXPECT_EQ(g.h.at(255), 3);
  EXPECT_EQ(g.h.at(-1), 0);
  EXPECT_EQ(g.h.at(256), 0);
  EXPECT_EQ(g.h.cumulative[0], 7);
  EXPECT_EQ(g.h.cumulative[255], 10);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g.before[i], 0);
    EXPECT_EQ(g.after[i], 0);
  }
}

// Scale 1, 320 x 240: lane borders 100..220 on every row, road of gray 30
// above row 80 and 100 below it, lane top at row 40.
struct LaneStep {
  ShadowRig rig{320, 240, 1, 100};
  LaneStep() {
    engineReset();
    fillLanes(0, 239, 100, 220);
    rig.paint(0, 0, 320, 80, 30);
    rig.car.detectionMode = -1;
  }
  ~LaneStep() { engineReset(); }
  int level(int shadowThreshold, int hint = -1, float topRow = 40.0f) {
    rig.car.shadowThreshold = shadowThreshold;
    return getLaneTresh(rig.view, 0, 0, 0, 0, 160.0f, topRow, rig.car, hint, 1);
  }
};

TEST(ShadowThreshold, LaneBorderLevelFollowsTheSharpestDarkToBrightStep) {
  LaneStep s;
  // A rise from gray 30 to 100: the upper gray plus half the rise (capped at 20).
  EXPECT_EQ(s.level(0), 50);
  // A remembered threshold above it but below the lower gray + 10 wins...
  EXPECT_EQ(s.level(60), 60);
  // ...halfway when far above a strong step.
  EXPECT_EQ(s.level(80), 65);
}

// A black road (15) above the step: a hint within 5 of the upper gray takes
// over, limited to the upper gray + 3.
TEST(ShadowThreshold, LaneBorderLevelTakesANearHintOverABlackRoad) {
  LaneStep s;
  s.rig.paint(0, 0, 320, 80, 15);
  const int proposal = s.level(0);
  ASSERT_NE(proposal, 18);
  EXPECT_EQ(s.level(0, 18), 18);
  EXPECT_EQ(s.level(0, 20), 18);
  EXPECT_EQ(s.level(0, 10), 10);
  EXPECT_EQ(s.level(0, 21), proposal);
  EXPECT_EQ(s.level(0, 9), proposal);
  s.rig.paint(0, 0, 320, 80, 20);  // the darkest gray must be below 20
  EXPECT_EQ(s.level(0, 23), s.level(0));
}

// The step's own row decides the margin: at gray 20 or more the proposal is
// the upper gray + 20 (a rise of 70), below 20 the upper gray alone.
TEST(ShadowThreshold, LaneBorderLevelMarginNeedsTheStepRowAt20) {
  LaneStep s;
  s.rig.paint(0, 79, 320, 80, 20);
  EXPECT_EQ(s.level(0), 50);
  s.rig.paint(0, 79, 320, 80, 19);
  EXPECT_EQ(s.level(0), 30);
}

// A followed box found by its shadow (mode 0) scans its own rows, here a
// flat road below the step; any other mode, or no box, scans from the lane top.
TEST(ShadowThreshold, LaneBorderLevelScansTheShadowBoxRows) {
  LaneStep s;
  s.rig.car.shadowBox = MyRect{150, 100, 1, 20};
  s.rig.car.detectionMode = 0;
  EXPECT_EQ(s.level(0), 0);
  s.rig.car.detectionMode = 1;
  EXPECT_EQ(s.level(0), 50);
  s.rig.car.detectionMode = 0;
  s.rig.car.shadowBox.width = 0;
  EXPECT_EQ(s.level(0), 50);
}

TEST(ShadowThreshold, LaneBorderLevelIsZeroWithoutRowsOrSteps) {
  LaneStep s;
  fillLanes(0, 0, 100, 220);  // no lane rows under the top
  EXPECT_EQ(s.level(0), 0);
  fillLanes(0, 239, 100, 220);
  s.rig.paint(0, 0, 320, 240, 100);  // flat road: no step
  EXPECT_EQ(s.level(0), 0);
}

// A histogram from (level, count) pairs.
LevelHistogram histogram(std::initializer_list<std::pair<int, int>> counts) {
  LevelHistogram h;
  for (const auto& c : counts) h.add(c.first, c.second);
  h.accumulate();
  return h;
}

// Scale 2, a 160 x 120 working view; lane borders at full-resolution
// columns 40..280 (working 20..140) on full rows 0..`lastRow`.
struct LaneRig {
  ShadowRig rig{320, 240, 2, 100};
  explicit LaneRig(int lastRow) {
    engineReset();
    fillLanes(0, lastRow, 40, 280);
    rig.det->topY = 30.0f;
  }
  ~LaneRig() { engineReset(); }
  int laneRows() {
    const Histograms h = buildHistograms(*rig.det, rig.view, 40, 20);
    return h.lane.cumulative[255] / 120;
  }
};

// The lane histogram's end bound is a full-resolution row compared with the
// working row: at scale 2 it runs past the last box's bottom and past the
// view's last rows but 10, and only the lanes table's empty rows stop it.
TEST(ShadowThreshold, LaneHistogramEndsAtAFullResolutionRow) {
  {
    LaneRig l(239);
    l.rig.det->lastBox = MyRect{60, 40, 20, 10};  // bottom row 49: bound 106
    l.rig.paint(0, 60, 160, 120, 50);
    const Histograms h = buildHistograms(*l.rig.det, l.rig.view, 40, 20);
    EXPECT_EQ(h.lane.cumulative[255], (106 - 35) * 120);  // rows 35..105
    EXPECT_EQ(h.lane.at(50), (106 - 60) * 120);
    EXPECT_EQ(h.box.cumulative[255], 9 * 19);  // the box but its last row and column
  }
  {
    LaneRig l(199);  // rows from 100 on are empty
    l.rig.det->lastBox = MyRect{60, 40, 20, 10};
    EXPECT_EQ(l.laneRows(), 100 - 35);
  }
  {
    LaneRig l(239);  // no box: rows 32..119, the empty table rows end it
    EXPECT_EQ(l.laneRows(), 120 - 32);
    l.rig.det->topY = 0.0f;  // no lane top: no lane and no box histogram
    l.rig.det->lastBox = MyRect{60, 40, 20, 10};
    const Histograms h = buildHistograms(*l.rig.det, l.rig.view, 40, 20);
    EXPECT_EQ(h.lane.cumulative[255], 0);
    EXPECT_EQ(h.box.cumulative[255], 0);
  }
}

// The road band is not clipped to the view: a band starting above or left of
// it reads the first row or column again for each row or column outside.
TEST(ShadowThreshold, RoadBandOutsideTheViewReadsTheNearestRowOrColumn) {
  engineReset();
  ShadowRig rig(320, 240, 2, 100);  // rows 0..99 and columns 0..113 at most
  rig.paint(0, 0, 160, 1, 50);
  Histograms h = buildHistograms(*rig.det, rig.view, -4, 0);
  EXPECT_EQ(h.road.at(50), 5 * 114);  // row 0 and the four rows above it
  EXPECT_EQ(h.roadWeight, 104 * 114);
  rig.paint(0, 1, 1, 120, 60);
  h = buildHistograms(*rig.det, rig.view, 0, -3);
  EXPECT_EQ(h.road.at(60), 99 * 4);  // column 0 and the three left of it
  EXPECT_EQ(h.roadWeight, 100 * 117);
  engineReset();
}

struct RoadCase {
  const char* what;
  std::initializer_list<std::pair<int, int>> road;
  float mDark;
  int expectedT;
  float previous = 0.0f;
  int C = -1;
  float mLong = 80.0f;
  float mAbove = 100.0f;
  int lostCount = 0;
};

// The road estimate's first T and its corrections, each branch with a case
// that takes it and one just beside it. m_long 80 is neither long-term bright
// nor dark; without a previous result (C = -1) no memory rule applies.
TEST(ShadowThreshold, RoadEstimateBranchesAndCorrections) {
  const RoadCase cases[] = {
      // Few samples at the dark level: 5 (or 10) below the lower of D and m_dark.
      {"the worked example: 15, raised to max(D, m_dark - 10)", {{20, 201}, {200, 1000}}, 30.0f, 20},
      {"D = 19: max(30, m_dark - 15)", {{19, 201}, {200, 1000}}, 30.0f, 30},
      {"m_dark 31 needs 201 samples", {{100, 300}}, 31.0f, 26},
      {"m_dark 32 needs 501: D = 0, 30 halfway to 10", {{100, 300}}, 32.0f, 20},
      {"m_dark 49, no dark level: max(30, m_dark - 15) halfway to 10", {{100, 300}}, 49.0f, 22},
      {"m_dark 60: the same", {{100, 300}}, 60.0f, 27},
      // Enough samples: by how far D lies below m_dark.
      {"D above m_dark: m_dark - 10", {{80, 600}}, 70.0f, 60},
      {"D = m_dark: D - 5", {{80, 600}}, 80.0f, 75},
      {"m_dark below 70 and within 15 of D", {{55, 600}}, 69.5f, 59},
      {"m_dark 70: D + 5", {{55, 600}}, 70.0f, 60},
      {"D more than 20 below: + 15", {{79, 600}}, 100.0f, 94},
      {"D 20 below: + 10", {{80, 600}}, 100.0f, 90},
      {"D 16 below: + 10", {{84, 600}}, 100.0f, 94},
      {"D 11 below: + 5", {{89, 600}}, 100.0f, 94},
      {"D 15 below: + 5", {{85, 600}}, 100.0f, 90},
      {"D 10 below: D", {{90, 600}}, 100.0f, 90},
      {"D 5 below: - 5", {{95, 600}}, 100.0f, 90},
      {"D 6 below: D", {{94, 600}}, 100.0f, 94},
      // Corrections.
      {"m_dark above 85 lifts a T below 60", {{40, 600}}, 86.0f, 56},
      {"m_dark 85 does not", {{40, 600}}, 85.0f, 55},
      {"a rise of 9 over the last result is halved", {{80, 600}}, 70.0f, 55, 51.0f, 60},
      {"a rise of 8 is kept", {{80, 600}}, 70.0f, 60, 52.0f, 60},
      {"a rise of 11 is halved", {{80, 600}}, 70.0f, 54, 49.0f, 60},
      {"a rise of 12 is kept", {{80, 600}}, 70.0f, 60, 48.0f, 60},
      {"not after a lost frame", {{80, 600}}, 70.0f, 60, 51.0f, 60, 80.0f, 100.0f, 1},
      {"not without a previous result", {{80, 600}}, 70.0f, 60, 51.0f, -1},
      {"long-term bright road, bright above: + 10", {{40, 600}}, 45.0f, 45, 0.0f, -1, 81.0f, 136.0f},
      {"above 135 only", {{40, 600}}, 45.0f, 35, 0.0f, -1, 81.0f, 135.0f},
      {"above 130 with a result of 51: that result", {{40, 600}}, 45.0f, 51, 0.0f, 51, 81.0f, 131.0f},
      {"a long-term mean of 80 is not bright", {{40, 600}}, 45.0f, 35, 0.0f, -1, 80.0f, 136.0f},
      {"above 130 takes a previous result of 51 over 42", {{50, 600}}, 52.0f, 51, 0.0f, 51, 81.0f, 131.0f},
      {"130 does not", {{50, 600}}, 52.0f, 42, 0.0f, 51, 81.0f, 130.0f},
      {"long-term dark road: a T above 60 - 10", {{90, 600}}, 80.0f, 60, 0.0f, -1, 79.0f},
      {"a long-term mean of 80 is not dark", {{90, 600}}, 80.0f, 70, 0.0f, -1, 80.0f},
      {"far above D: the previous result of 6", {{100, 300}}, 50.0f, 6, 0.0f, 6},
      {"a previous result of 5 is not used", {{100, 300}}, 50.0f, 22, 0.0f, 5},
      {"a T below 25 takes a previous result of 31", {{20, 201}, {200, 1000}}, 30.0f, 31, 20.0f, 31},
      {"but not one of 30", {{20, 201}, {200, 1000}}, 30.0f, 20, 20.0f, 30},
      {"a T of 31..39 takes a previous result of 51", {{40, 600}}, 45.0f, 51, 35.0f, 51},
      {"but not one of 50", {{40, 600}}, 45.0f, 35, 35.0f, 50},
      {"D 15.5 below m_dark 65.5: + 10", {{50, 600}}, 65.5f, 60},
      {"m_dark 70 is not below 70: D 14 below, + 5", {{56, 600}}, 70.0f, 61},
      {"D 50 is too high for the dark-level lift", {{50, 600}}, 44.0f, 34},
      {"m_dark 100: min(70, 65), then halfway to D", {{40, 600}}, 100.0f, 52},
  };
  engineReset();
  ShadowRig rig(160, 120, 1);
  for (const RoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Histograms h;
    h.road = histogram(c.road);
    h.roadWeight = h.road.cumulative[255];
    rig.det->chosenThreshold = c.C;
    rig.det->lostCount = c.lostCount;
    RuleInputs in;
    roadEstimate(*rig.det, h, c.mDark, c.previous, c.mAbove, c.mLong, in);
    EXPECT_EQ(in.T, c.expectedT);
  }
  engineReset();
}

TEST(ShadowThreshold, RoadLevelsDarkMedianAndDarkest) {
  engineReset();
  ShadowRig rig(160, 120, 1);
  Histograms h;
  h.road = histogram({{5, 1}, {20, 200}, {30, 400}, {200, 1000}});
  h.roadWeight = h.road.cumulative[255];
  RuleInputs in;
  roadEstimate(*rig.det, h, 31.0f, 0.0f, 100.0f, 80.0f, in);
  EXPECT_EQ(in.D, 20);   // 201 samples reached at 20
  EXPECT_EQ(in.M, 200);  // more than half of 1601 only at 200
  EXPECT_EQ(in.E, 4);    // one below the first level holding a sample
  roadEstimate(*rig.det, h, 32.0f, 0.0f, 100.0f, 80.0f, in);
  EXPECT_EQ(in.D, 30);   // 501 samples reached at 30
  h.road = histogram({{0, 10}});
  h.roadWeight = 10;
  roadEstimate(*rig.det, h, 32.0f, 0.0f, 100.0f, 80.0f, in);
  EXPECT_EQ(in.D, 0);    // no level reaches 501
  EXPECT_EQ(in.E, 0);    // level 0 counts from level 1 on
  EXPECT_EQ(in.M, 0);
  engineReset();
}

// The followed box 30 x 20 at (40, 30) on a road of gray 100, scale 1.
struct FollowedBox {
  ShadowRig rig{160, 120, 1, 100};
  RuleInputs in;
  FollowedBox() {
    engineReset();
    rig.car.shadowBox = MyRect{40, 30, 30, 20};
    rig.car.detectionMode = 0;
  }
  ~FollowedBox() { engineReset(); }
  void run() { followedBoxStatistics(*rig.det, rig.view, in); }
  void dot(int x, int y, unsigned char v) { rig.paint(x, y, x + 1, y + 1, v); }
};

TEST(ShadowThreshold, FollowedBoxCentreAndTopBrightness) {
  FollowedBox f;
  f.dot(45, 40, 180);  // centre row, first of the 20 columns (55 - 10)
  f.dot(44, 40, 250);  // one column further: not read
  f.dot(64, 32, 170);  // top row, last of the 20 columns (55 + 9)
  f.dot(65, 32, 250);
  f.run();
  EXPECT_EQ(f.in.Bmid, 180);
  EXPECT_EQ(f.in.Btop, 170);
  f.rig.car.shadowBox.width = 20;  // below 21 wide: not measured
  f.run();
  EXPECT_EQ(f.in.Bmid, -1);
  EXPECT_EQ(f.in.Btop, -1);
}

TEST(ShadowThreshold, CarMinGrayRowRanges) {
  {
    // Shadow mode: the centre column from the row above the box down to the
    // row above its last.
    FollowedBox f;
    f.dot(55, 48, 20);  // last row but one: read
    f.dot(55, 49, 5);   // last row: not read
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 20);
    f.dot(55, 29, 10);  // the row above the box
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 10);
    f.dot(55, 28, 1);
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 10);
  }
  {
    // Lights mode: rows y + W/2 + 5 .. y + W/2 + 20, here 50..65.
    FollowedBox f;
    f.rig.car.detectionMode = 1;
    f.dot(55, 50, 30);
    f.dot(55, 66, 5);  // past the range
    f.dot(55, 49, 4);  // before it
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 30);
    f.dot(55, 65, 25);
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 25);
  }
  {
    // Lights mode near the bottom (y + W/2 + 6 >= 85): from the row above the
    // box's last row down to 20 rows above the view's bottom.
    FollowedBox f;
    f.rig.car.detectionMode = 1;
    f.rig.car.shadowBox = MyRect{40, 64, 30, 10};  // 64 + 15 + 6 = 85
    f.dot(55, 72, 40);
    f.dot(55, 99, 35);
    f.dot(55, 100, 2);  // 20 rows above the bottom: not read
    f.dot(55, 71, 3);   // above the range
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 35);
    f.rig.car.shadowBox.y = 63;  // 84: back to rows 83..98
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 100);
    f.dot(55, 83, 30);
    f.run();
    EXPECT_EQ(f.rig.det->carMinGray, 30);
  }
}

TEST(ShadowThreshold, CarMeanGrayIsTheBoxMean) {
  FollowedBox f;
  f.rig.paint(40, 30, 55, 50, 40);  // left half 40, right half 100
  f.run();
  EXPECT_EQ(f.rig.det->carMeanGray, 70);
  f.rig.paint(40, 30, 55, 50, 41);  // 70.5, cut to 70
  f.run();
  EXPECT_EQ(f.rig.det->carMeanGray, 70);
  f.rig.car.shadowBox.width = 0;
  f.run();
  EXPECT_EQ(f.rig.det->carMeanGray, 70);  // no followed car: left as it was
}

struct LaneCase {
  const char* what;
  std::initializer_list<std::pair<int, int>> lane;
  int expectedL;
  int C = -1;
  int largestLaneArea = 0;
  int lostCount = 0;
  float topY = 10.0f;
};

// The lane candidate without a last box: the peak walk, the valley walk and
// the checks against the previous result, each with a case just beside it.
TEST(ShadowThreshold, LaneCandidateWalksWithoutABox) {
  const LaneCase cases[] = {
      {"peak at 20, valley at 22 (next count within 10): 22 + 2",
       {{18, 40}, {19, 80}, {20, 100}, {21, 80}, {22, 50}, {23, 45}, {24, 45}}, 24},
      {"56 is not below the peak / 1.8: the valley moves on to 25",
       {{18, 40}, {19, 80}, {20, 100}, {21, 80}, {22, 56}, {23, 45}, {24, 45}}, 25},
      {"a valley count of 1 still adds a tenth of its level",
       {{18, 40}, {19, 80}, {20, 100}, {21, 80}, {22, 1}, {23, 1}}, 24},
      {"an empty valley does not", {{18, 40}, {19, 80}, {20, 100}, {21, 80}, {23, 1}}, 22},
      // A second, higher peak at 12 whose spread over its peak is exactly
      // 0.24 (of 6307): past more than 10000 samples the valley divisor stays
      // 1.6, so 13 and 14 are no valley and the empty 15 is; a spread just
      // below 0.24 takes 1.3 and makes 13 the valley.
      {"a spread of 0.24: 1.6", {{10, 3096}, {11, 3096}, {12, 6307}, {13, 4500}, {14, 4495}}, 15},
      {"just below 0.24: 1.3", {{10, 3097}, {11, 3097}, {12, 6307}, {13, 4500}, {14, 4495}}, 14},
      {"a peak of 45 six times the next count stops the walk there",
       {{10, 45}, {11, 44}, {12, 6}}, 13, 44},
      {"five times does not: one level later", {{10, 45}, {11, 44}, {12, 7}}, 14, 44},
      {"a peak of 40 never stops the walk: 31 below C, C",
       {{10, 40}, {11, 39}, {12, 6}}, 44, 44},
      {"and 30 below C keeps the lane", {{10, 40}, {11, 39}, {12, 6}}, 13, 43},
      // The peak's cumulative count (240) against a share of the largest lane.
      {"a tenth of 2399", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 23, -1, 2399, 11},
      {"a tenth of 2400", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 22, -1, 2400, 11},
      {"a fifth of 2000", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 22, -1, 2000, 11},
      {"a tenth of 2001", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 23, -1, 2001, 11},
      {"a fifth of 1199", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 23, -1, 1199, 11},
      {"half of 1000", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 22, -1, 1000, 11},
      {"a fifth of 1001", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 23, -1, 1001, 11},
      {"half of 479", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 23, -1, 479, 11},
      {"half of 480", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 22, -1, 480, 11},
      // Levels are examined only past a third of the largest lane (or after
      // more than 10 lost frames).
      {"a third of 749 lies below the 250 samples", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, 22, -1, 749},
      {"a third of 750 does not", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, -1, -1, 750},
      {"10 lost frames are not enough", {{18, 60}, {19, 80}, {20, 100}, {21, 10}}, -1, -1, 750, 10},
      // Without a lane top the lane is not read.
      {"no lane top: a previous result of 30", {{20, 100}}, 30, 30, 0, 0, 0.0f},
      {"no lane top: 29 is not kept", {{20, 100}}, -1, 29, 0, 0, 0.0f},
  };
  engineReset();
  ShadowRig rig(160, 120, 1);
  for (const LaneCase& c : cases) {
    SCOPED_TRACE(c.what);
    Histograms h;
    h.lane = histogram(c.lane);
    h.box = histogram({});
    rig.det->chosenThreshold = c.C;
    rig.det->lostCount = c.lostCount;
    rig.det->topY = c.topY;
    rig.det->lastBox = MyRect{0, 0, 0, 0};
    rig.car.largestLaneArea = c.largestLaneArea;
    EXPECT_EQ(laneCandidate(*rig.det, h, rig.view), c.expectedL);
  }
  engineReset();
}

struct BoxLaneCase {
  const char* what;
  std::initializer_list<std::pair<int, int>> lane, box;
  MyRect lastBox;
  int C;
  int expectedL;
  int darkAt = 255;  // the gray at (80, 5) when below 255
  int trackCount = 0;
  int largestLaneArea = 0;
};

// The lane histograms the box cases walk: a clear peak at 20 whose valley is
// 22 (+ 2), the same at 40 (valley 42, + 4), a peak at 33 whose walk reaches
// 35, and peaks at 5 whose valley 7 lies at the bottom of the levels.
#define BOXLANE_PEAK20 {{18, 40}, {19, 80}, {20, 100}, {21, 80}, {22, 50}, {23, 45}, {24, 45}}
#define BOXLANE_PEAK40 {{38, 40}, {39, 80}, {40, 100}, {41, 80}, {42, 50}, {43, 45}, {44, 45}}

// The lane candidate with a last box, scale 1 on a 160 x 120 road of gray 100
// inside the lanes. A tall box 20 x 30 at (60, 40) has B = 600, is "much
// darker" than a level past 181.8 samples and cut short at levels up to 59
// past 375; a short one 20 x 10 has B = 200, 90.9 and 125. Its column 70
// reads 100 under the box, 52 under the low boxes at rows 82 and 83; the
// walk also compares the level with the gray at (80, 5).
TEST(ShadowThreshold, LaneCandidateAgainstTheLastBox) {
  const MyRect tall{60, 40, 20, 30}, shortBox{60, 40, 20, 10}, low{60, 82, 20, 10};
  const BoxLaneCase cases[] = {
      // The walk cut short: much of the box is darker than the level.
      {"200 dark samples alone do not cut: valley 24, raised by the gray under the box "
       "(+10) and by the sparse box (+3)",
       BOXLANE_PEAK20, {{21, 200}, {90, 300}}, tall, 100, 37},
      {"the top-middle gray 21 is not below level 21, but below 22: a cut there",
       BOXLANE_PEAK20, {{21, 200}, {90, 300}}, tall, 100, 26, 21},
      {"the top-middle gray 20 cuts at 21: a tall box puts L 4 above", BOXLANE_PEAK20,
       {{21, 200}, {90, 300}}, tall, 100, 25, 20},
      {"a level above the memory 20 cuts at 21", BOXLANE_PEAK20, {{21, 200}, {90, 300}}, tall,
       20, 25},
      {"the memory 21 lets 21 pass, 22 cuts", BOXLANE_PEAK20, {{21, 200}, {90, 300}}, tall, 21,
       26},
      {"376 samples up to 21 cut there", BOXLANE_PEAK20, {{21, 376}, {90, 300}}, tall, 100, 25},
      {"375 do not", BOXLANE_PEAK20, {{21, 375}, {90, 300}}, tall, 100, 37},
      {"the whole box (600) dark at 21 is not more than B: L 4 above", BOXLANE_PEAK20,
       {{21, 600}}, tall, 100, 25},
      {"601 is: L is the level", BOXLANE_PEAK20, {{21, 601}}, tall, 100, 21},
      {"a box 21 rows high still puts L 4 above", BOXLANE_PEAK20, {{21, 200}},
       MyRect{60, 40, 20, 21}, 100, 25, 20},
      // A short box: L from the gray under it.
      {"cut at the memory itself: no raise", BOXLANE_PEAK20, {{21, 150}}, shortBox, 21, 21},
      {"cut below the memory 30: the gray 100 under the box raises 21 by 79 / 7",
       BOXLANE_PEAK20, {{21, 150}}, shortBox, 30, 32},
      {"the gray 52 just under a low box raises 21 by 31 / 7", BOXLANE_PEAK20, {{21, 150}}, low,
       30, 25},
      {"a box one row lower: the row 7 under it is 20 above the bottom, no raise",
       BOXLANE_PEAK20, {{21, 150}}, MyRect{60, 83, 20, 10}, 30, 21},
      {"a raised level past the memory where the box is full falls back to the memory",
       BOXLANE_PEAK20, {{21, 150}, {32, 60}}, shortBox, 30, 30},
      {"a sparse box at 35 moves L down the lane's falling counts to 38",
       {{31, 40}, {32, 80}, {33, 100}, {34, 90}, {35, 95}, {36, 60}, {37, 70}, {38, 5}},
       {{35, 100}}, shortBox, 30, 38},
      {"115 samples are not sparse (B / 1.75 = 114.3)",
       {{31, 40}, {32, 80}, {33, 100}, {34, 90}, {35, 95}, {36, 60}, {37, 70}, {38, 5}},
       {{35, 115}}, shortBox, 30, 35},
      // After the valley.
      {"the gray 52 under a low box lifts the valley 24 by 28 / 7, then + 3", BOXLANE_PEAK20,
       {{39, 150}}, low, 40, 31},
      {"one row lower the gray under it is not read: + 3 only", BOXLANE_PEAK20, {{39, 150}},
       MyRect{60, 83, 20, 10}, 40, 27},
      {"L 7 at the bottom of the levels moves to the next lower count, 8, and no further",
       {{3, 40}, {4, 80}, {5, 100}, {6, 80}, {7, 50}, {8, 45}, {9, 45}, {10, 60}, {11, 60},
        {12, 60}, {13, 60}, {14, 60}},
       {}, shortBox, -1, 8},
      {"a count of 1 on the way is not the end: 7, 8, 9 and the empty 10",
       {{3, 40}, {4, 80}, {5, 100}, {6, 80}, {7, 50}, {8, 45}, {9, 1}}, {}, shortBox, -1, 10},
      // A small tracked box does not trust a lane level far above the memory.
      {"L 46, memory 15, tracked 11 frames: the memory", BOXLANE_PEAK40, {}, shortBox, 15, 15,
       255, 11},
      {"tracked 10 frames: the lane", BOXLANE_PEAK40, {}, shortBox, 15, 46, 255, 10},
      {"30 above the memory: the lane", BOXLANE_PEAK40, {}, shortBox, 16, 46, 255, 11},
      {"a box of 1000 pixels is not small", BOXLANE_PEAK40, {}, MyRect{60, 40, 20, 50}, 15, 46,
       255, 11},
      // A one-column box is a box: its levels are examined whatever the lane area.
      {"a one-column box", BOXLANE_PEAK20, {}, MyRect{60, 40, 1, 10}, -1, 24, 255, 0, 3000},
  };
  for (const BoxLaneCase& c : cases) {
    SCOPED_TRACE(c.what);
    engineReset();
    fillLanes(0, 299, 0, 320);
    ShadowRig rig(160, 120, 1);
    if (c.lastBox.y >= 82) rig.paint(70, 99, 71, 100, 52);
    if (c.darkAt != 255) rig.paint(80, 5, 81, 6, static_cast<unsigned char>(c.darkAt));
    Histograms h;
    h.lane = histogram(c.lane);
    h.box = histogram(c.box);
    rig.det->chosenThreshold = c.C;
    rig.det->trackCount = c.trackCount;
    rig.det->topY = 10.0f;
    rig.det->lastBox = c.lastBox;
    rig.car.largestLaneArea = c.largestLaneArea;
    EXPECT_EQ(laneCandidate(*rig.det, h, rig.view), c.expectedL);
  }
  engineReset();
}
#undef BOXLANE_PEAK20
#undef BOXLANE_PEAK40

// The probe rig: 160 x 120 at scale 1 on a road of gray 100, lane top at
// (topX, topY).
struct ProbeRig {
  ShadowRig rig{160, 120, 1, 100};
  RuleInputs in;
  ProbeRig() { engineReset(); }
  ~ProbeRig() { engineReset(); }
  void run(float topX, float topY, float mDark = 60.0f) {
    rig.det->topX = topX;
    rig.det->topY = topY;
    in = RuleInputs{};
    in.mDark = mDark;
    probeGrays(*rig.det, rig.view, 80, 110, in);
  }
};

// The bright-road grid: rows 66, 62, ... while above topY + 10 (here 30),
// columns 40, 44, ... below 120; its darkest gray is q.
TEST(ShadowThreshold, RoadGridTakesItsDarkestGray) {
  struct Case {
    const char* what;
    int x, y, expectedQ;
  };
  const Case cases[] = {
      {"a grid point", 44, 66, 10},
      {"between its columns", 42, 66, 100},
      {"left of its first column", 36, 66, 100},
      {"its last column and row", 116, 34, 10},
      {"past its columns", 120, 66, 100},
      {"row 30 is not above topY + 10", 40, 30, 100},
      {"between its rows", 40, 64, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeRig p;
    p.rig.paint(c.x, c.y, c.x + 1, c.y + 1, 10);
    p.run(80.0f, 20.0f);
    EXPECT_EQ(p.in.q, c.expectedQ);
  }
}

// The lane-top column's darkest gray near a bright-above-dark step: rows from
// view height - 20 (100) up to below topY, a row counting when half the fall
// from the row above to the row below exceeds 20 (25 when m_dark >= 75).
TEST(ShadowThreshold, LaneTopColumnDarkestGrayNearAFall) {
  struct Case {
    const char* what;
    int slope;  // 0: rows 99, 100, 101 at 150, 70, 60; else a ramp falling
                // `slope` per row from 230 at row 50 for `rows` rows
    int rows;
    float topX, topY, mDark;
    int expectedV;
  };
  const Case cases[] = {
      {"a fall of 45 at row 100, the scan's first", 0, 0, 80.0f, 30.0f, 60.0f, 70},
      {"topY 20 is too high", 0, 0, 80.0f, 20.0f, 60.0f, 999},
      {"topY 20.5 is not", 0, 0, 80.0f, 20.5f, 60.0f, 70},
      {"topX 10 is too far left", 0, 0, 10.0f, 30.0f, 60.0f, 999},
      {"topX 11 is not", 0, 0, 11.0f, 30.0f, 60.0f, 70},
      {"topX 150 is too far right", 0, 0, 150.0f, 30.0f, 60.0f, 999},
      {"topX 149 is not", 0, 0, 149.0f, 30.0f, 60.0f, 70},
      {"a fall of 20 per row is no step", 20, 10, 80.0f, 30.0f, 60.0f, 999},
      {"21 per row is: the last row of the ramp but one", 21, 10, 80.0f, 30.0f, 60.0f, 41},
      {"with m_dark 75, 25 per row is no step", 25, 8, 80.0f, 30.0f, 75.0f, 999},
      {"with m_dark 74.9 it is", 25, 8, 80.0f, 30.0f, 74.9f, 55},
      {"with m_dark 75, 26 per row is", 26, 8, 80.0f, 30.0f, 75.0f, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeRig p;
    if (c.slope == 0) {
      p.rig.paint(0, 99, 160, 100, 150);
      p.rig.paint(0, 100, 160, 101, 70);
      p.rig.paint(0, 101, 160, 102, 60);
    } else {
      p.rig.paint(0, 0, 160, 50, 230);
      for (int r = 50; r <= 50 + c.rows; ++r)
        p.rig.paint(0, r, 160, r + 1, static_cast<unsigned char>(230 - c.slope * (r - 50)));
      p.rig.paint(0, 51 + c.rows, 160, 120, static_cast<unsigned char>(230 - c.slope * c.rows));
    }
    p.run(c.topX, c.topY, c.mDark);
    EXPECT_EQ(p.in.v, c.expectedV);
  }
}

// A flat road of gray 100 gives the same threshold at both scales: at scale 1
// its road histogram holds about 96,000 weighted samples.
TEST(ShadowThreshold, AFlatRoadGivesTheSameThresholdAtBothScales) {
  int t[2];
  for (int scale : {1, 2}) {
    engineReset();
    ShadowRig rig(720, 404, scale, 100);
    rig.det->calculateThreshold(12, 360 / scale, 100 / scale, 384 / scale, 150 / scale, 0,
                                100.0f, 0.0f, 100.0f, 100.0f, 100.0f, 100.0f);
    t[scale - 1] = rig.det->threshold;
    EXPECT_EQ(rig.det->chosenThreshold, rig.det->threshold);
    EXPECT_EQ(rig.car.shadowThreshold, rig.det->threshold);
  }
  EXPECT_EQ(t[0], t[1]);
  EXPECT_GE(t[0], 5);
  engineReset();
}

// A first frame (no previous result) at scale 1, 160 x 120, without lanes,
// with the lane top at (80, topY): the road band is rows 30..79, columns
// 20..113; the bright-road grid runs from row 66 up to topY + 10.
int firstFrameThreshold(ShadowRig& rig, float topY, float mDark) {
  rig.det->topX = 80.0f;
  rig.det->topY = topY;
  rig.det->calculateThreshold(12, 80, 30, 110, 20, 0, mDark, 0.0f, mDark, mDark, mDark, mDark);
  return rig.det->threshold;
}

// The reconciliation can end outside 5..152; the result is limited to it.
TEST(ShadowThreshold, ResultIsLimitedTo5To152) {
  engineReset();
  {
    // All bright: the bright-road rule lifts T to (200 + 200) / 2 + 15 = 215
    // and no later rule lowers it.
    ShadowRig rig(160, 120, 1, 200);
    EXPECT_EQ(firstFrameThreshold(rig, 20.0f, 100.0f), 152);
    EXPECT_EQ(rig.det->chosenThreshold, 152);
    EXPECT_EQ(rig.car.shadowThreshold, 152);
  }
  {
    // A black road over a bright bottom: the road estimate's 30 drops to 15,
    // the bright bottom (an empty grid above row 66) lifts it to 242, and
    // the high-T rule takes the previous result, -1 on a first frame.
    ShadowRig rig(160, 120, 1, 10);
    rig.paint(0, 80, 160, 120, 200);
    EXPECT_EQ(firstFrameThreshold(rig, 56.0f, 10.0f), 5);
    EXPECT_EQ(rig.det->chosenThreshold, 5);
  }
  engineReset();
}

// Random pictures and random detector state at both scales: the band lies in
// the picture, and the sanitizer build catches any read outside a histogram,
// a table or the picture.
TEST(ShadowThreshold, AnyPictureAndStateGivesAThresholdIn5To152) {
  engineReset();
  std::mt19937 rng(20261214);
  auto uni = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&rng](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto mean = [&]() { return uni(0, 40) == 0 ? nan : real(-20.0f, 280.0f); };

  struct Size {
    int w, h, scale;
  };
  const Size sizes[] = {{160, 120, 1}, {160, 120, 2}, {320, 240, 2}, {240, 180, 1}};
  std::vector<std::unique_ptr<ShadowRig>> rigs;
  for (const Size& s : sizes) {
    rigs.emplace_back(new ShadowRig(s.w, s.h, s.scale));
    ShadowRig& rig = *rigs.back();
    // Noise with dark blobs.
    for (unsigned char& p : rig.gray) p = static_cast<unsigned char>(uni(0, 255));
    for (int b = 0; b < 6; ++b) {
      const int x = uni(0, rig.W()), y = uni(0, rig.H());
      rig.paint(x, y, x + uni(5, 60), y + uni(3, 20), static_cast<unsigned char>(uni(0, 40)));
    }
  }

  carLight lights[4];
  for (int i = 0; i < 10000; ++i) {
    ShadowRig& rig = *rigs[i % rigs.size()];
    shadowDetector& d = *rig.det;
    const int W = rig.W(), H = rig.H();
    auto box = [&]() {
      if (uni(0, 4) == 0) return MyRect{0, 0, 0, 0};
      return MyRect{uni(-40, W + 40), uni(-40, H + 40), uni(-5, W + 20), uni(-5, H + 20)};
    };
    // Scene tables: sometimes sound, sometimes anything.
    if (uni(0, 1) == 0) {
      initAreaOfInterest(rig.width, rig.height, uni(-50, rig.width + 50), uni(-50, rig.height),
                         uni(-20, rig.height + 50));
      setLanesOfInterest(real(-100, 400), real(-50, 300), real(-100, 400), real(-50, 300),
                         real(-100, 400), real(-50, 300), rig.height);
    } else {
      for (int r = 0; r < kSceneRows; r += uni(1, 40)) {
        for (int k = 0; k < 4; ++k) {
          areaOfInterest[r][k] = uni(-2000, 2000);
          lanesOfInterest[r][k] = uni(-2000, 2000);
        }
      }
    }
    d.lastBox = box();
    rig.car.shadowBox = box();
    rig.car.detectionMode = uni(-1, 2);
    rig.car.frameStartMode = uni(0, 2);
    rig.car.carGrayAvg = uni(0, 20) == 0 ? nan : real(-1.0f, 300.0f);
    rig.car.carGrayMax = uni(-1, 255);
    rig.car.carFill = real(0.0f, 1.5f);
    rig.car.largestLaneArea = uni(0, 40000);
    rig.car.shadowThreshold = uni(-1, 300);
    rig.car.roadTexture = real(0.0f, 8.0f);
    rig.car.roadLuma = real(0.0f, 200.0f);
    d.chosenThreshold = uni(-1, 255);
    d.lastLaneThreshold = uni(-1, 300);
    d.carMinGray = uni(-1, 255);
    d.carMeanGray = uni(-1, 255);
    d.trackCount = uni(0, 200);
    d.lostCount = uni(0, 30);
    d.missCount = uni(0, 30);
    d.fillRatio = real(0.0f, 2.0f);
    d.candidateBoxCount = uni(0, 3);
    d.bigBlobHold = uni(0, 2);
    d.laneHold = uni(0, 15);
    d.narrowHold = uni(-1, 5);
    d.topX = uni(0, 3) == 0 ? -1.0f : real(-50.0f, W + 50.0f);
    d.topY = uni(0, 3) == 0 ? -1.0f : real(-50.0f, H + 50.0f);
    d.speed = uni(0, 150);
    d.horizonRow = uni(-40, H + 40);
    isBridge = uni(0, 5) == 0;
    setWidthOffset(uni(0, 1) * 120);
    const int lightCount = uni(0, 4);
    for (int k = 0; k < lightCount; ++k)
      lights[k] = carLight{uni(-50, rig.width + 50), uni(-50, rig.height + 50), uni(0, 60),
                           uni(0, 60), 1, -1, 0, 0};

    const int bandTop = uni(-60, H + 20), hood = uni(-20, H + 40);
    d.calculateThreshold(12, uni(-50, W + 50), bandTop, hood, uni(-80, W + 20), 0, mean(),
                         mean(), mean(), mean(), mean(), mean());
    ASSERT_EQ(d.chosenThreshold, d.threshold);

    Analyze* a = nullptr;
    d.doAnalyze(&a, bandTop, hood, lights, lightCount);
    ASSERT_NE(a, nullptr);
    ASSERT_GE(a->top, 2) << "case " << i;
    ASSERT_LE(a->bottom, H) << "case " << i;
    ASSERT_GE(d.narrowHold, -1);
  }
  isBridge = false;
  rigs.clear();
  engineReset();
}

// The threshold's memory and the two hold counters live in the detector,
// which the engine reset drops: a replay run twice starts from the same state,
// so the first frame after a reset leaves what the very first frame left.
TEST(ShadowThreshold, EngineResetStartsTheMemoryAndTheHoldsAgain) {
  std::vector<unsigned char> gray(720 * 404, 100);
  std::vector<unsigned int> bgra(720 * 404, 0xff646464u);
  float results[VELMORA_RESULTS_COUNT] = {};
  auto frame = [&] {
    AnalyzeImage(gray.data(), 720, 404, 10.0f, 80, 0, 1, 0, 0, bgra.data(), results, 120, 136);
    return DetectCrash->shadowDet;
  };
  engineReset();
  shadowDetector* d = frame();
  struct Memory {
    int chosenThreshold, lastLaneThreshold, carMinGray, carMeanGray, laneHold, narrowHold;
  };
  const Memory first{d->chosenThreshold, d->lastLaneThreshold, d->carMinGray,
                     d->carMeanGray,     d->laneHold,          d->narrowHold};
  d->chosenThreshold = 60;
  d->lastLaneThreshold = 40;
  d->carMinGray = d->carMeanGray = 30;
  d->laneHold = 9;
  d->narrowHold = 4;
  d->thresholdCalls = 12;
  engineReset();
  d = frame();
  EXPECT_EQ(d->chosenThreshold, first.chosenThreshold);
  EXPECT_EQ(d->lastLaneThreshold, first.lastLaneThreshold);
  EXPECT_EQ(d->carMinGray, first.carMinGray);
  EXPECT_EQ(d->carMeanGray, first.carMeanGray);
  EXPECT_EQ(d->laneHold, first.laneHold);
  EXPECT_EQ(d->narrowHold, first.narrowHold);
  EXPECT_EQ(d->thresholdCalls, 1);
  EXPECT_EQ(d->analyze, nullptr);
  engineReset();
}

}  // namespace
