// Which markings may start a lane departure: the departure stage run on its
// own over markings painted by hand, each row of a table moving one rule
// just across its bound. Every marking here is steep and its side's angle
// has been growing, so it raises a departure unless the rule drops it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/lanes/lane_frame.h"
#include "engine/primitives/components.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/scene_tables.h"
#include "tests/engine/lanes/marking_bench.h"

namespace {

// A steep left marking about 30 rows long (short enough not to be taken for
// a continuous line by itself), its upper end at row 110.
Piece steepLeft(int gray, double shift) {
  return Piece{112, 110, 97, 136, 110, 136, shift, 1, gray};
}

// The lines meet at (180, 98) of the work image; the lane of interest is
// the wide lane the car is in, so that the lower ends of the markings lie
// inside it.
struct DepartureBench {
  MarkingBench b;
  FindLanes& l = b.rig.lanes;
  LaneFrame f;

  DepartureBench() {
    b.rig.setLanes(40, 330, 180, 98);
    l.laneAngle[0] = l.laneAngle[1] = 40;
    setLanesOfInterest(-150, 201, 500, 201, 180, 98, DetectorRig::kH);
    f.work = makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
  }

  // Labels the painted mask; the components in the order they were painted
  // from the bottom up, each with its segment measured as the candidate
  // choice leaves it.
  Analyze& label() {
    Analyze& a = b.label();
    f.labels = &a;
    for (int i = 0; i < a.compCount; ++i) {
      float x1, y1, x2, y2;
      a.comps[i]->getDirection(f.work, x1, y1, x2, y2);
      settleSide(a.comps[i]);
    }
    return a;
  }

  // Both sides' angles grew by `perFrame` degrees per accepted frame up to
  // `ang` in the newest entry.
  void growingHistory(double ang, double perFrame) {
    for (int age = 6; age >= 0; --age) {
      LANES_HISTORY& h = l.history[l.historyNext];
      h.angleLeft = h.angleRight = static_cast<float>(ang - perFrame * age);
      l.appendHistory();
    }
  }

  // The bright steep left marking as the only candidate; null when the
  // labelling does not give it so.
  Cmp* loneSteepLeft(int gray = 230) {
    b.paint(steepLeft(gray, 0));
    Analyze& a = label();
    if (a.compCount != 1 || a.comps[0]->laneSide != 0) return nullptr;
    l.candidates[0] = a.comps[0];
    return a.comps[0];
  }

  // Every pixel of the marking's lowest row at `gray`, and the ten road
  // pixels left and right of the marking on that row at `left` and `right`.
  void paintLowestRow(const Cmp& m, int gray, int left = 90, int right = 90) {
    int first = -1, last = -1;
    for (int x = m.minx; x <= m.maxx; ++x)
      if (m.isMarked(m.maxy, x)) {
        b.setWork(x, m.maxy, gray);
        if (first < 0) first = x;
        last = x;
      }
    ASSERT_GE(first, 0);
    for (int k = 1; k <= 10; ++k) {
      b.setWork(first - k, m.maxy, left);
      b.setWork(last + k, m.maxy, right);
    }
  }

  double angleOf(const Cmp* m) const {
    return getLaneAngle(m->lineY1, m->lineX1, m->lineY2, m->lineX2);
  }

  bool raised(int candidates) {
    f.candCount = candidates;
    b.rig.results.ldw = 0;
    l.laneDeparture(f);
    return b.rig.results.ldw != 0;
  }
};

// Rows of the first pass's eligibility for one marking alone.
struct EligibilityCase {
  const char* name;
  bool used;              // the marking carried this frame's lane geometry
  int framesSinceSolid;   // of its side
  float prevLineDistance;
  float rowsBelowTop;     // from the top point to its upper end
  bool raised;
  int lowestGray = 0;     // the gray of its lowest row (0: its paint, 230)
  int roadLeft = 90, roadRight = 90;  // the road on that row left and right of it
};

class DepartureEligibility : public ::testing::TestWithParam<EligibilityCase> {};

TEST_P(DepartureEligibility, SteepGrowingMarkingRaisesOnlyWhileEligible) {
  const EligibilityCase& c = GetParam();
  DepartureBench d;
  Cmp* m = d.loneSteepLeft();
  ASSERT_NE(m, nullptr);
  ASSERT_GT(d.angleOf(m), 53);
  d.l.topY = m->lineY1 - c.rowsBelowTop;
  m->used = c.used;
  m->prevLineDistance = c.prevLineDistance;
  d.l.tracks[0].framesSinceSolid = c.framesSinceSolid;
  if (c.lowestGray > 0) {
    d.paintLowestRow(*m, c.lowestGray, c.roadLeft, c.roadRight);
    ASSERT_EQ(m->MaxCmp(d.f.work), 230);
  }
  d.growingHistory(d.angleOf(m), 1);
  EXPECT_EQ(d.raised(1), c.raised);
  EXPECT_EQ(m->role == 2, c.raised);
  if (c.raised) {
    // The marking that raised it, at full resolution.
    const ResultsData& r = d.b.rig.results;
    EXPECT_EQ(r.ldwX1, static_cast<int>(2 * m->lineX1));
    EXPECT_EQ(r.ldwY1, static_cast<int>(2 * m->lineY1));
    EXPECT_EQ(r.ldwX2, static_cast<int>(2 * m->lineX2));
    EXPECT_EQ(r.ldwY2, static_cast<int>(2 * m->lineY2));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DepartureEligibility,
    ::testing::Values(
        // The line that carried the lanes counts while it was continuous
        // within the last six frames.
        EligibilityCase{"CarriedLineContinuousSixFramesAgo", true, 6, 0, 12, true},
        EligibilityCase{"CarriedLineContinuousSevenFramesAgo", true, 7, 0, 12, false},
        // A new marking on a side that lost its continuous line must lie
        // near the line it would continue.
        EligibilityCase{"NewMarkingNearTheLostLine", false, 7, 30, 12, true},
        EligibilityCase{"NewMarkingFarFromTheLostLine", false, 7, 31, 12, false},
        EligibilityCase{"NewMarkingFarFromALineStillContinuous", false, 6, 31, 12, true},
        // Its upper end may lie up to 40 rows below the top point.
        EligibilityCase{"UpperEndFortyRowsBelowTheTop", false, 999, 0, 40, true},
        EligibilityCase{"UpperEndFortyOneRowsBelowTheTop", false, 999, 0, 41, false},
        // Its lowest point must stand 10 above the road (90) beside it,
        // however bright the paint above it.
        EligibilityCase{"LowestPointTenAboveTheRoad", false, 999, 0, 12, true, 100},
        EligibilityCase{"LowestPointNineAboveTheRoad", false, 999, 0, 12, false, 99},
        // The road beside it is the darker side: a bright patch on one side
        // does not hide the paint.
        EligibilityCase{"LowestPointTenAboveTheRoadRightOfABrightLeft", false, 999, 0, 12, true,
                        100, 150, 90},
        EligibilityCase{"LowestPointTenAboveTheRoadLeftOfABrightRight", false, 999, 0, 12, true,
                        100, 90, 150},
        EligibilityCase{"LowestPointNineAboveTheDarkerSide", false, 999, 0, 12, false, 100, 150,
                        91}),
    [](const ::testing::TestParamInfo<EligibilityCase>& i) { return std::string(i.param.name); });

// A short left marking whose paint barely differs from the road just inside
// its upper end, with a bright spot over 130, is a reflection rather than
// paint: it raises nothing. The spot is its lowest row, which so stands
// out from the road as paint does.
TEST(DepartureReflection, ShortLeftMarkingWithOnlyABrightSpotRaisesNothing) {
  for (const int spot : {130, 131}) {
    SCOPED_TRACE(spot);
    DepartureBench d;
    d.b.paint(steepLeft(92, 0));
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* m = a.comps[0];
    ASSERT_EQ(m->laneSide, 0);
    d.l.candidates[0] = m;
    // The spot: the marking's lowest row.
    d.paintLowestRow(*m, spot);
    ASSERT_EQ(m->MaxCmp(d.f.work), spot);
    ASSERT_LT(m->laneUpIn(d.f.work), 2.5);
    ASSERT_LT(m->Distance(), 70);
    d.l.topY = m->lineY1 - 12;
    m->prevLineDistance = 0;
    d.l.tracks[0].framesSinceSolid = 999;
    d.growingHistory(d.angleOf(m), 1);
    EXPECT_EQ(d.raised(1), spot == 130);
  }
}

// A marking whose angle grew enough still raises nothing once it is more
// than half a degree flatter than its side's newest accepted angle.
TEST(DepartureGrowthNewest, MarkingMayLieHalfADegreeUnderTheNewestAngle) {
  for (const double under : {0.49, 0.51}) {
    SCOPED_TRACE(under);
    DepartureBench d;
    Cmp* m = d.loneSteepLeft();
    ASSERT_NE(m, nullptr);
    m->prevLineDistance = 0;
    d.l.topY = m->lineY1 - 12;
    const double ang = d.angleOf(m);
    ASSERT_GT(ang, 53);
    // Grown by 6 degrees over the last three frames, the newest entry
    // `under` degrees steeper than the marking.
    for (const double a : {ang - 6, ang - 6, ang - 6, ang - 6, ang - 4, ang - 2, ang + under}) {
      LANES_HISTORY& h = d.l.history[d.l.historyNext];
      h.angleLeft = h.angleRight = static_cast<float>(a);
      d.l.appendHistory();
    }
    EXPECT_EQ(d.raised(1), under < 0.5);
  }
}

// While a crossing is reported, a continuous steep marking seen again among
// all the components (no candidate raised it) goes on raising it at 60 km/h
// and over, when its own side's line is steeper than 38 degrees and it lies
// on the side being crossed.
TEST(DepartureSeenAgain, ContinuousMarkingGoesOnRaisingTheCrossing) {
  struct Case {
    const char* name;
    int speed;
    float leftAngle, rightAngle;  // of last frame's lines
    bool continuous;
    int departureSide;
    bool topAtItsLeftEnd;  // the lines meet above its leftmost column
    int gray = 230;        // of the marking's paint
    int level = 0;         // the paint level last accepted on its side
    bool raised;
  };
  const Case cases[] = {
      {"at 80", 80, 40, 40, true, 0, false, 230, 0, true},
      {"at 60", 60, 40, 40, true, 0, false, 230, 0, true},
      {"at 59", 59, 40, 40, true, 0, false, 230, 0, false},
      {"own line 38.5 degrees", 80, 38.5f, 40, true, 0, false, 230, 0, true},
      {"own line 38 degrees", 80, 38, 40, true, 0, false, 230, 0, false},
      {"own line steep, the other 38 degrees", 80, 40, 38, true, 0, false, 230, 0, true},
      {"not continuous", 80, 40, 40, false, 0, false, 230, 0, false},
      {"crossing to the right, marking left of the meeting point", 80, 40, 40, true, 1, false, 230, 0, false},
      {"crossing to the right, marking from the meeting column on", 80, 40, 40, true, 1, true, 230, 0, true},
      // Paint much dimmer than its side's line was is not that line.
      {"side's paint at 201, marking at 150", 80, 40, 40, true, 0, false, 150, 201, true},
      {"side's paint at 201, marking at 149", 80, 40, 40, true, 0, false, 149, 201, false},
      {"side's paint at 200, marking at 149", 80, 40, 40, true, 0, false, 149, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepartureBench d;
    Cmp* m = d.loneSteepLeft(c.gray);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->label, 1);
    d.l.acceptedLevel[0] = c.level;
    ASSERT_GE(m->Distance(), 28);
    d.l.topY = m->lineY1 - 12;
    if (c.topAtItsLeftEnd) d.l.topX = static_cast<float>(m->minx);
    d.l.laneAngle[0] = c.leftAngle;
    d.l.laneAngle[1] = c.rightAngle;
    d.l.speed = c.speed;
    d.l.departing = true;
    d.l.departureSide = c.departureSide;
    m->solid = c.continuous;
    EXPECT_EQ(d.raised(0), c.raised);
  }
}

// With no crossing reported yet, a continuous marking whose lower end lies
// inside the lane the car is in raises one when that end is more than 30
// and at most 60 columns (full resolution) from the lane's border; further
// in, only a flat marking (34 degrees or less) would. The lane of interest
// is moved so that the marking's lower end lies at the given distance.
TEST(DepartureUnderTheCar, ContinuousMarkingRaisesAtItsDistanceFromTheBorder) {
  struct Case {
    int laneLeftX;  // of the lane of interest at row 201
    int border;     // the marking's lower end from the lane's border
    bool raised;
    double angle = 0;  // the segment turned about its lower end (0: as painted)
  };
  for (const Case& c : {Case{-127, 61, false}, Case{-126, 60, true}, Case{-86, 31, true},
                        Case{-85, 30, false},
                        // Far inside the lane, a flat marking still raises.
                        Case{-127, 61, true, 33.5}, Case{-127, 61, false, 34.5}}) {
    SCOPED_TRACE(c.border);
    SCOPED_TRACE(c.angle);
    DepartureBench d;
    setLanesOfInterest(c.laneLeftX, 201, 500, 201, 180, 98, DetectorRig::kH);
    Cmp* m = d.loneSteepLeft();
    ASSERT_NE(m, nullptr);
    const int lx = static_cast<int>(2 * m->lineX2), ly = static_cast<int>(2 * m->lineY2);
    ASSERT_EQ(DistLaneOfInterest(lx, ly), c.border);
    if (c.angle > 0) {
      m->lineY1 = m->lineY2 - 10;
      m->lineX1 = m->lineX2 + static_cast<float>(10 / std::tan(c.angle * 3.14159265358979 / 180));
      ASSERT_NEAR(d.angleOf(m), c.angle, 1e-3);
    } else {
      ASSERT_GT(d.angleOf(m), 34);
    }
    d.l.topY = m->lineY1 - 12;
    m->solid = true;
    EXPECT_EQ(d.raised(0), c.raised);
    if (c.raised) {
      // By the marking's own side: a left marking gives a negative value.
      EXPECT_LT(d.b.rig.results.ldw, 0);
    }
  }
}

// While a crossing is reported, a long marking whose lower end lies inside
// the lane the car is in goes on raising it by day, without any growth of
// its angle, when it is narrower than 130 columns (work image) and taller
// than wide. The marking runs from (200, top) down to the left over `rows`
// rows and `span` columns, three pixels wide. So it does at night too: it
// reaches right of the lines' meeting column, off the left side being
// crossed, so the pass over all the components skips it, and it is the
// candidate that raises the crossing.
TEST(DepartureUnderTheCarWhileDeparting, TallMarkingInTheLaneGoesOnRaising) {
  struct Case {
    const char* name;
    int span, rows;
    int width, height;  // of its box
    bool raised;
    bool night = false;
  };
  const Case cases[] = {
      {"129 wide, 135 high", 127, 135, 129, 135, true},
      {"130 wide, 135 high", 128, 135, 130, 135, false},
      {"129 wide, 130 high", 127, 130, 129, 130, true},
      {"129 wide, 129 high", 127, 129, 129, 129, false},
      {"129 wide, 135 high, at night", 127, 135, 129, 135, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepartureBench d;
    d.b.paint({200, 60, 200.0 - c.span, 60.0 + c.rows, 60, 60 + c.rows, 0});
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* m = a.comps[0];
    ASSERT_EQ(m->laneSide, 0);
    ASSERT_EQ(m->Dx(), c.width);
    ASSERT_EQ(m->Dy(), c.height);
    ASSERT_TRUE(isInLaneOfInterest(static_cast<int>(2 * m->lineX2),
                                   static_cast<int>(2 * m->lineY2)));
    d.l.candidates[0] = m;
    d.l.topY = m->lineY1 - 12;
    m->prevLineDistance = 0;
    d.l.departing = true;
    d.l.departureSide = 0;
    d.f.isNightFrame = c.night;
    // No history: its angle cannot have grown.
    ASSERT_EQ(d.l.historyCount, 0);
    EXPECT_EQ(d.raised(1), c.raised);
    EXPECT_EQ(m->role == 2, c.raised);
  }
}

// A marking is paint when its own lowest pixel stands out from the road,
// wherever its fitted segment ends: here the segment runs on along the
// marking's line 12 rows below its last pixel, onto the road (as the edge
// fit can leave it), and the marking still raises the crossing. The
// marking, a left one or its mirror image on the right, ends in a foot of
// one pixel on the next row.
TEST(DepartureLowestPoint, SegmentEndingOffThePaintKeepsTheMarking) {
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right" : "left");
    DepartureBench d;
    const Piece p = right ? Piece{248, 110, 263, 136, 110, 136, 0} : steepLeft(230, 0);
    d.b.paint(p);
    const int footX = static_cast<int>(columnOn(p.topX, p.topY, p.bottomX, p.bottomY, 137) + 0.5);
    d.b.mask[137 * MarkingBench::kWW + footX] = 253;
    d.b.setWork(footX, 137, 230);
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* m = a.comps[0];
    ASSERT_EQ(m->laneSide, right ? 1 : 0);
    ASSERT_EQ(m->maxy, 137);
    ASSERT_EQ(right ? m->maxx : m->minx, footX);
    d.l.candidates[0] = m;
    m->prevLineDistance = 0;
    d.l.topY = m->lineY1 - 12;
    const float run = (m->lineX2 - m->lineX1) / (m->lineY2 - m->lineY1);
    m->lineX2 += 12 * run + (m->maxy - m->lineY2) * run;
    m->lineY2 = static_cast<float>(m->maxy + 12);
    const int endX = static_cast<int>(m->lineX2), endY = static_cast<int>(m->lineY2);
    ASSERT_FALSE(m->isMarked(endY, endX));
    ASSERT_EQ(grayAt(d.f.work, endX, endY), 90);
    ASSERT_GT(d.angleOf(m), 53);
    d.growingHistory(d.angleOf(m), 1);
    EXPECT_TRUE(d.raised(1));
    EXPECT_EQ(m->role, 2);
  }
}

// Of the pixels on the marking's lowest row (three, across its width),
// its lowest point is the middle one: the paint there decides, not at the
// row's ends.
TEST(DepartureLowestPoint, TheMiddleOfTheLowestRowDecides) {
  for (const bool middleBright : {true, false}) {
    SCOPED_TRACE(middleBright ? "middle bright" : "ends bright");
    DepartureBench d;
    Cmp* m = d.loneSteepLeft();
    ASSERT_NE(m, nullptr);
    m->prevLineDistance = 0;
    d.l.topY = m->lineY1 - 12;
    std::vector<int> row;
    for (int x = m->minx; x <= m->maxx; ++x)
      if (m->isMarked(m->maxy, x)) row.push_back(x);
    ASSERT_EQ(row.size(), 3u);
    for (size_t i = 0; i < row.size(); ++i)
      d.b.setWork(row[i], m->maxy, (i == 1) == middleBright ? 230 : 95);
    d.growingHistory(d.angleOf(m), 1);
    EXPECT_EQ(d.raised(1), middleBright);
  }
}

// At night a candidate raises only a crossing already reported, by lying
// under the car (its lower end inside the lane, narrower than 130 columns
// and taller than wide), and only when it passes the night's rules for a
// marking without a lane separator ahead of it: not dark (brightest pixel
// 69 or under, at most 99 pixels, under 40 long), not dim (59 or under, at
// most 89 pixels, under 90 long), and not a bright marking under a lit
// stretch of road 60 or 80 rows above its lower end in the lines' meeting
// column (over 20 and 240, over 40 and 190, over 40 and 160). The markings
// run down to the left from right of that column, so that the passes over
// all the components, which look for the left line being crossed, skip
// them.
TEST(DepartureAtNight, MarkingUnderTheCarGoesOnRaisingUnlessANightRuleDropsIt) {
  enum Shape { kTall, kDim, kDark };
  struct Case {
    const char* name;
    Shape shape;
    int paint, road;
    bool raised;
    bool night = true;
  };
  const Case cases[] = {
      // 3 pixels wide, 135 rows: neither dark nor dim however faint.
      {"tall, 160 under a road of 90", kTall, 160, 90, true},
      {"tall, 161 under a road of 90 (over 40 at 80 rows)", kTall, 161, 90, false},
      {"tall, 161 under a road of 90, by day", kTall, 161, 90, true, false},
      {"tall, 240 under a road of 21", kTall, 240, 21, true},
      {"tall, 241 under a road of 21 (over 20 at 60 rows)", kTall, 241, 21, false},
      {"tall, 241 under a road of 20", kTall, 241, 20, true},
      // Two pixels wide, 41 rows (82 pixels, about 48 long).
      {"dim, 60", kDim, 60, 20, true},
      {"dim, 59", kDim, 59, 20, false},
      {"dim, 59, by day", kDim, 59, 20, true, false},
      // Two pixels wide, 31 rows (62 pixels, about 36 long).
      {"dark, 70", kDark, 70, 20, true},
      {"dark, 69", kDark, 69, 20, false},
      {"dark, 69, by day", kDark, 69, 20, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepartureBench d;
    std::fill(d.b.rig.gray.begin(), d.b.rig.gray.end(), static_cast<unsigned char>(c.road));
    switch (c.shape) {
      case kTall: d.b.paint({200, 60, 73, 195, 60, 195, 0, 1, c.paint}); break;
      case kDim:
        for (const double shift : {0.0, 1.0})
          d.b.paint({200, 75, 175, 115, 75, 115, shift, 0, c.paint});
        break;
      case kDark:
        for (const double shift : {0.0, 1.0})
          d.b.paint({200, 80, 180, 110, 80, 110, shift, 0, c.paint});
        break;
    }
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* m = a.comps[0];
    ASSERT_EQ(m->laneSide, 0);
    ASSERT_EQ(m->MaxCmp(d.f.work), c.paint);
    ASSERT_GT(m->maxx, d.l.topX);
    ASSERT_LT(m->Dx(), m->Dy());
    ASSERT_TRUE(isInLaneOfInterest(static_cast<int>(2 * m->lineX2),
                                   static_cast<int>(2 * m->lineY2)));
    if (c.shape == kDim) {
      ASSERT_LE(m->Size(), 89);
      ASSERT_GE(m->Distance(), 40);
      ASSERT_LT(m->Distance(), 90);
    } else if (c.shape == kDark) {
      ASSERT_LE(m->Size(), 99);
      ASSERT_LT(m->Distance(), 40);
    }
    d.l.candidates[0] = m;
    // The lines meet 30 rows above it: nothing bright between, no
    // separator.
    d.l.topY = m->lineY1 - 30;
    ASSERT_EQ(m->laneUpCheckSeperator(d.f.work, static_cast<int>(d.l.topY),
                                      static_cast<int>(d.l.topX), 0.625f),
              0);
    m->prevLineDistance = 0;
    d.l.departing = true;
    d.l.departureSide = 0;
    d.f.isNightFrame = c.night;
    EXPECT_EQ(d.raised(1), c.raised);
    EXPECT_EQ(m->role == 2, c.raised);
  }
}

// A steep marking whose angle has been growing starts a crossing by day
// only: at night, with no crossing reported, it raises none. Its paint is
// dim enough (150) that no night rule for glare drops it.
TEST(DepartureAtNight, SteepGrowingMarkingStartsACrossingByDayOnly) {
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night ? "night" : "day");
    DepartureBench d;
    Cmp* m = d.loneSteepLeft(150);
    ASSERT_NE(m, nullptr);
    m->prevLineDistance = 0;
    d.l.topY = m->lineY1 - 12;
    ASSERT_GT(d.angleOf(m), 53);
    d.growingHistory(d.angleOf(m), 1);
    d.f.isNightFrame = night;
    EXPECT_EQ(d.raised(1), !night);
  }
}

// The first crossing a candidate raises stands for the frame, and the
// candidates after it are still weighed: a long thin marking after it
// shows its side's line continuous, which the next frames read; a second
// steep marking that would raise a crossing as well does not replace it.
TEST(DepartureFirstRaise, CandidatesAfterTheRaiseAreStillWeighed) {
  DepartureBench d;
  d.b.paint(steepLeft(230, 0));
  // A second steep marking of the left line, higher up.
  d.b.paint({112, 110, 97, 136, 84, 108, 0});
  // A long thin vertical bar, one pixel wide, 46 rows.
  d.b.paint({300, 0, 300, 201, 140, 185, 0, 0});
  Analyze& a = d.label();
  ASSERT_EQ(a.compCount, 3);
  Cmp* bar = a.comps[0];
  Cmp* first = a.comps[1];
  Cmp* second = a.comps[2];
  ASSERT_EQ(bar->minx, 300);
  ASSERT_LT(second->maxy, first->miny);
  ASSERT_EQ(first->laneSide, 0);
  ASSERT_EQ(second->laneSide, 0);
  d.l.candidates[0] = first;
  d.l.candidates[1] = second;
  d.l.candidates[2] = bar;
  d.l.topY = second->lineY1 - 12;
  first->prevLineDistance = second->prevLineDistance = 0;
  // Even rows above the bar.
  bar->laneUpOutSpecialMin = 2.0f;
  bar->laneUpOutSpecialMax = 3.4f;
  d.f.roadTexture = 5.0f;
  const int barSide = bar->laneSide == 0 ? 0 : 1;
  d.l.tracks[barSide].framesSinceSolid = 999;
  ASSERT_GT(d.angleOf(first), 53);
  ASSERT_GT(d.angleOf(second), 53);
  d.growingHistory(std::min(d.angleOf(first), d.angleOf(second)), 1.5);
  ASSERT_TRUE(d.raised(3));
  EXPECT_EQ(first->role, 2);
  EXPECT_NE(second->role, 2);
  const ResultsData& r = d.b.rig.results;
  EXPECT_EQ(r.ldwY1, static_cast<int>(2 * first->lineY1));
  EXPECT_EQ(r.ldwY2, static_cast<int>(2 * first->lineY2));
  EXPECT_TRUE(bar->solid);
  EXPECT_EQ(d.l.tracks[barSide].framesSinceSolid, 1);
}

// Of two continuous markings seen again on the side being crossed, the
// lowest reports the crossing, also when its value is the least one (1).
TEST(DepartureSeenAgain, LowestMarkingReportsTheCrossing) {
  struct Case {
    const char* name;
    float rightAngle;  // of last frame's right line; the left one is at 40
    bool leastValue;
  };
  const Case cases[] = {
      {"least value", 80, true},
      {"greater value", 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepartureBench d;
    d.b.paint(steepLeft(230, 0));
    // A second piece of the same line, higher up.
    d.b.paint({112, 110, 97, 136, 60, 86, 0});
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 2);
    Cmp* lowest = a.comps[0];
    ASSERT_GT(lowest->miny, a.comps[1]->maxy);
    d.l.topY = a.comps[1]->lineY1 - 12;
    d.l.laneAngle[0] = 40;
    d.l.laneAngle[1] = c.rightAngle;
    d.l.departing = true;
    d.l.departureSide = 0;
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(a.comps[i]->Distance(), 28);
      a.comps[i]->solid = true;
    }
    ASSERT_TRUE(d.raised(0));
    const ResultsData& r = d.b.rig.results;
    EXPECT_EQ(r.ldw == 1, c.leastValue) << r.ldw;
    EXPECT_EQ(r.ldw, departureValue(d.angleOf(lowest), c.rightAngle));
    EXPECT_EQ(r.ldwY1, static_cast<int>(2 * lowest->lineY1));
    EXPECT_EQ(r.ldwY2, static_cast<int>(2 * lowest->lineY2));
    EXPECT_NE(a.comps[1]->role, 2);
  }
}

// A third candidate beside the two lines of the lane, neither of which is a
// continuous line that carried the lanes: a short marking that stands out
// only weakly from the road above it counts only with its upper end near
// its own side of the picture (and its lower end inside the lane).
struct ThirdMarkingCase {
  const char* name;
  int stepAbove;       // gray step of one pixel just above its upper end
  double shift;        // columns the marking is moved right
  bool lineContinuous; // the first candidate is a continuous line
  bool raised;
};

class ThirdMarking : public ::testing::TestWithParam<ThirdMarkingCase> {};

TEST_P(ThirdMarking, WeakShortMarkingCountsOnlyNearItsOwnSide) {
  const ThirdMarkingCase& c = GetParam();
  DepartureBench d;
  // The two lines, broken: short pieces low in the picture, too flat to
  // raise anything themselves.
  d.b.paint({180, 98, 40, 201, 172, 190, 0});
  d.b.paint({180, 98, 330, 201, 172, 190, 0});
  // The marking: faint paint, so that the road's gradient just inside its
  // upper end stays low.
  d.b.paint(steepLeft(105, c.shift));
  Analyze& a = d.label();
  ASSERT_EQ(a.compCount, 3);
  Cmp* m = nullptr;
  for (int i = 0; i < 3; ++i) {
    Cmp* k = a.comps[i];
    if (k->miny < 150) {
      m = k;
    } else {
      k->used = true;
      d.l.candidates[k->laneSide == 0 ? 0 : 1] = k;
    }
  }
  ASSERT_NE(m, nullptr);
  ASSERT_NE(d.l.candidates[0], d.l.candidates[1]);
  d.l.candidates[0]->solid = c.lineContinuous;
  d.l.candidates[2] = m;
  ASSERT_LT(m->Distance(), 40);
  // One brighter pixel on the line two rows above the upper end: the mean
  // gradient over the ten columns there is a tenth of the step.
  const int row = m->miny - 2;
  const int col = static_cast<int>((row - m->intercept) / m->slope);
  d.b.setWork(col, row, 90 + c.stepAbove);
  ASSERT_NEAR(m->laneUpOut(d.f.work), c.stepAbove / 10.0, 1e-4);
  ASSERT_NEAR(m->laneUpOut1(d.f.work), c.stepAbove / 10.0, 1e-4);
  ASSERT_LT(m->laneUpIn(d.f.work), 3.5);
  m->prevLineDistance = 0;
  d.growingHistory(d.angleOf(m), 1);
  EXPECT_EQ(d.raised(3), c.raised);
  EXPECT_EQ(m->role == 2, c.raised);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ThirdMarking,
    ::testing::Values(
        ThirdMarkingCase{"WeakNearItsOwnSide", 14, 0, false, true},
        ThirdMarkingCase{"WeakAwayFromItsOwnSide", 14, 25, false, false},
        ThirdMarkingCase{"StandsOutAwayFromItsOwnSide", 16, 25, false, true},
        // Beside a continuous line that carried the lanes no other marking
        // starts a departure.
        ThirdMarkingCase{"BesideACarriedContinuousLine", 16, 25, true, false}),
    [](const ::testing::TestParamInfo<ThirdMarkingCase>& i) { return std::string(i.param.name); });

// How much the angle of a steep marking must have grown over the last three
// accepted frames: less for a steeper marking, less again when the other
// line is much flatter, more when the two stand alike. The marking's
// segment is set to the angle of the row; the lines meet low in the
// picture, where a marking counts as steep from 46 degrees.
struct GrowthCase {
  const char* name;
  double ang, opp;  // degrees from the horizontal
  double growth;    // over the last three accepted frames
  bool raised;
};

class DepartureGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(DepartureGrowth, SteepMarkingRaisesOnlyWhenItsAngleGrewEnough) {
  const GrowthCase& c = GetParam();
  DepartureBench d;
  Cmp* m = d.loneSteepLeft();
  ASSERT_NE(m, nullptr);
  d.l.topY = 175;
  m->lineY1 = 187;
  m->lineY2 = 213;
  m->lineX2 = m->lineX1 - static_cast<float>(26 / std::tan(c.ang * 3.14159265358979 / 180));
  ASSERT_NEAR(d.angleOf(m), c.ang, 1e-3);
  d.l.laneAngle[1] = static_cast<float>(c.opp);
  m->prevLineDistance = 0;  // on the line it continues
  d.growingHistory(d.angleOf(m), c.growth / 3);
  EXPECT_EQ(d.raised(1), c.raised);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DepartureGrowth,
    ::testing::Values(
        GrowthCase{"Upto47Needs3_35", 46.8, 35, 3.2, false},
        GrowthCase{"Past47Needs2_76", 47.5, 35, 2.9, true},
        GrowthCase{"Past47Under2_76", 47.5, 35, 2.6, false},
        GrowthCase{"Past60Needs2_2", 60.5, 40, 2.3, true},
        GrowthCase{"Past60Under2_2", 60.5, 40, 2.1, false},
        // Ratio of the two angles above 2.1: four fifths of the bound.
        GrowthCase{"FlatOtherLineNeeds1_76", 60.5, 28, 1.9, true},
        GrowthCase{"FlatOtherLineUnder1_76", 60.5, 28, 1.6, false},
        // Ratio below 1.3: half as much again.
        GrowthCase{"AlikeLinesNeed4_14", 50, 40, 4.3, true},
        GrowthCase{"AlikeLinesUnder4_14", 50, 40, 4.0, false}),
    [](const ::testing::TestParamInfo<GrowthCase>& i) { return std::string(i.param.name); });

// At night a long marking that carried the lanes counts as a continuous
// line while it lies on the line it continues (under 3 pixels from it),
// its side's continuous line was seen at most 2 frames ago, and it is over
// 45 pixels long. The marking is a vertical bar one pixel wide, a little
// longer than its row count (a length is the square root of an integer
// plus 1, so never exactly 45).
TEST(DepartureContinuity, AtNightALongCarriedMarkingOnItsLineIsContinuous) {
  struct Case {
    const char* name;
    bool night;
    float prevLineDistance;
    int framesSinceSolid;
    int rows;  // the marking's length
    bool continuous;
  };
  const Case cases[] = {
      {"night, on the line, seen 2 frames ago, 46 long", true, 2.9f, 2, 46, true},
      {"3 pixels from the line", true, 3.0f, 2, 46, false},
      {"seen 3 frames ago", true, 2.9f, 3, 46, false},
      {"44 long", true, 2.9f, 2, 44, false},
      {"by day", false, 2.9f, 2, 46, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepartureBench d;
    d.b.paint({120, 0, 120, 201, 140, 140 + c.rows, 0, 0});
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* m = a.comps[0];
    d.l.candidates[0] = m;
    // The lines meet just above it: no stretch of road above it to compare
    // (that comparison would make it continuous by itself).
    d.l.topY = 137;
    m->used = true;
    m->prevLineDistance = c.prevLineDistance;
    const int side = m->laneSide == 0 ? 0 : 1;
    d.l.tracks[side].framesSinceSolid = c.framesSinceSolid;
    d.f.isNightFrame = c.night;
    d.raised(1);
    EXPECT_EQ(m->solid != 0, c.continuous);
  }
}


// A long thin marking becomes a continuous line when the road above its
// upper end looks the same all along (the strongest and weakest of those
// rows' edge strengths differ by less than 1.5) or stands out from the
// road's texture by more than 1.5 everywhere. The rows' measures are given
// to the marking; the marking is a vertical bar, one pixel wide (size over
// length about 1) or three (about 3.06), 35 to 46 rows long. It is so also
// on a frame without lanes, where it raises nothing.
TEST(DepartureContinuity, EvenOrOutstandingRoadAboveALongThinMarkingMakesItContinuous) {
  struct Case {
    const char* name;
    float weakest, strongest;  // edge strength of the rows above it
    float texture;             // of the road
    int rows, width;
    bool continuous;
    bool lanes = true;  // last frame's lanes, with their top point
  };
  const Case cases[] = {
      {"rows differ by 1.4", 2.0f, 3.4f, 5.0f, 46, 1, true},
      {"rows differ by 1.5", 2.0f, 3.5f, 5.0f, 46, 1, false},
      {"rows 1.6 over the texture", 2.0f, 9.0f, 0.4f, 46, 1, true},
      {"rows 1.5 over the texture", 2.0f, 9.0f, 0.5f, 46, 1, false},
      {"three pixels wide", 2.0f, 3.4f, 5.0f, 46, 3, false},
      {"36 rows long (length 35.01)", 2.0f, 3.4f, 5.0f, 36, 1, true},
      {"35 rows long (length 34.01)", 2.0f, 3.4f, 5.0f, 35, 1, false},
      {"no rows above it", 999.0f, 0.0f, 0.4f, 46, 1, false},
      {"rows differ by 1.4, no lanes", 2.0f, 3.4f, 5.0f, 46, 1, true, false},
      {"rows differ by 1.5, no lanes", 2.0f, 3.5f, 5.0f, 46, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DepartureBench d;
    d.b.paint({120, 0, 120, 201, 140, 140 + c.rows - 1, 0, (c.width - 1) / 2});
    Analyze& a = d.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* m = a.comps[0];
    d.l.candidates[0] = m;
    m->laneUpOutSpecialMin = c.weakest;
    m->laneUpOutSpecialMax = c.strongest;
    d.f.roadTexture = c.texture;
    const int side = m->laneSide == 0 ? 0 : 1;
    d.l.tracks[side].framesSinceSolid = 999;
    if (!c.lanes) d.b.rig.setLanes(-1, -1, -1, -1);
    const bool raised = d.raised(1);
    if (!c.lanes) {
      EXPECT_FALSE(raised);
    }
    EXPECT_EQ(m->solid != 0, c.continuous);
    EXPECT_EQ(d.l.tracks[side].framesSinceSolid == 1, c.continuous);
  }
}

}  // namespace
