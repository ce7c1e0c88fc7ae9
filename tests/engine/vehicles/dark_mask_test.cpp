// The dark mask: where the band lies for each kind of previous box, what is
// marked, the light cuts, and the one labelling the detector keeps.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/components.h"
#include "engine/primitives/scene_tables.h"
#include "tests/engine/vehicles/shadow_pass.h"

namespace {

// A rig at working size 360 x 202 (or 720 x 404 at scale 1) with the area of
// interest over the whole road below row 100 of the full frame.
struct MaskRig : ShadowRig {
  explicit MaskRig(int scale) : ShadowRig(720, 404, scale) {
    engineReset();
    initAreaOfInterest(720, 404, 360, 100, 404);
    det->horizonRow = 100 / scale;
    det->threshold = 50;
  }
  Analyze* run(int topLimit, int bottomLimit, const carLight* l = nullptr, int n = 0) {
    Analyze* a = nullptr;
    det->doAnalyze(&a, topLimit, bottomLimit, l, n);
    return a;
  }
  ~MaskRig() { det.reset(); engineReset(); }
};

TEST(DarkMask, WithoutABoxOrAMeetingPointTheBandStartsTenRowsBelowTheHorizon) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    MaskRig rig(scale);
    const int H = rig.H();
    // Hood row far up: bottom = hood - 8.
    Analyze* a = rig.run(0, H - 40);
    EXPECT_EQ(a->top, 100 / scale + 10);
    EXPECT_EQ(a->bottom, H - 48);
    EXPECT_EQ(a->mode, 100);
    // Hood row at the picture's bottom: H - 20.
    a = rig.run(0, H);
    EXPECT_EQ(a->bottom, H - 20);
    EXPECT_EQ(a->left, 40);
    EXPECT_EQ(a->right, rig.W() - 40);
  }
}

TEST(DarkMask, PreviousBoxesPlaceTheBand) {
  struct Case {
    const char* name;
    int scale;
    MyRect box;
    float topY;
    int expectedTop;
    int expectedMode;
    int expectedHold;
  };
  const Case cases[] = {
      {"narrow and short at scale 1: inside the box", 1, {300, 200, 30, 20}, 150.0f, 206, 100, 5},
      {"60 x 20 at scale 1: the box top", 1, {300, 200, 60, 20}, 150.0f, 200, 100, -1},
      {"60 x 20 at scale 2: the box top", 2, {150, 100, 60, 20}, 75.0f, 100, 100, -1},
      {"wider than 60 with a meeting point: every second row", 2, {150, 100, 61, 20}, 75.0f, 100, 101, -1},
      {"wider than 60 without one: mode 100", 2, {150, 100, 61, 20}, -1.0f, 100, 100, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskRig rig(c.scale);
    rig.det->lastBox = c.box;
    rig.det->topY = c.topY;
    rig.det->topX = 180.0f;
    Analyze* a = rig.run(0, rig.H());
    EXPECT_EQ(a->top, c.expectedTop);
    EXPECT_EQ(a->mode, c.expectedMode);
    EXPECT_EQ(rig.det->narrowHold, c.expectedHold);
  }
}

TEST(DarkMask, ANarrowBandIsWidenedByEightRowsEachSide) {
  MaskRig rig(2);
  rig.det->horizonRow = 150;
  Analyze* a = rig.run(0, 175);  // top 160, bottom 175 - 8 after widening
  EXPECT_EQ(a->top, 152);
  EXPECT_EQ(a->bottom, 167);
}

TEST(DarkMask, TheBandNeverStartsAboveRowTwo) {
  MaskRig rig(1);
  rig.det->lastBox = MyRect{300, 0, 70, 5};  // thin, at the top
  rig.det->topY = 1.0f;
  Analyze* a = rig.run(-40, rig.H());
  EXPECT_EQ(a->top, 2);
  EXPECT_LE(a->bottom, rig.H());
}

TEST(DarkMask, TheNarrowBoxHoldStopsAtMinusOne) {
  MaskRig rig(2);
  rig.det->lastBox = MyRect{150, 100, 30, 20};
  rig.run(0, rig.H());
  EXPECT_EQ(rig.det->narrowHold, 5);
  rig.det->lastBox = MyRect{};
  for (int i = 0; i < 40; ++i) rig.run(0, rig.H());
  EXPECT_EQ(rig.det->narrowHold, -1);
}

TEST(DarkMask, MarksDarkPixelsOnTheLabellingGridAndLabelsThem) {
  MaskRig rig(2);
  rig.paint(150, 150, 210, 160, 10);  // a dark band under a car
  rig.paint(0, 150, 30, 160, 10);     // left of the labelling columns
  Analyze* a = rig.run(0, rig.H());
  ASSERT_GE(a->compCount, 1);
  const Cmp* widest = a->comps[0];
  EXPECT_EQ(widest->minx, 150);
  EXPECT_GE(widest->maxx, 208);
  EXPECT_EQ(widest->miny, 150);
  const int W = rig.W();
  // Below row top + 26 only every second pixel of every second row is decided.
  EXPECT_EQ(rig.mask[150 * W + 150], 255);
  EXPECT_EQ(rig.mask[150 * W + 151], 0);
  EXPECT_EQ(rig.mask[151 * W + 150], 0);
  EXPECT_EQ(rig.mask[155 * W + 10], 0);
  EXPECT_EQ(rig.mask[140 * W + 180], 0);  // road, brighter than the threshold
}

TEST(DarkMask, LightBlobsCutTheMaskOnTheirOuterSide) {
  MaskRig rig(2);
  rig.det->topY = 60.0f;
  rig.det->topX = 180.0f;
  rig.det->horizonRow = 50;
  rig.paint(100, 150, 260, 160, 10);
  const carLight cutting{2 * 120, 2 * 120, 20, 20, 1, -1, 0, 0};  // left of topX
  const carLight tooWide{2 * 220, 2 * 120, 50, 20, 1, -1, 0, 0};
  Analyze* a = rig.run(0, rig.H());
  const int before = a->compCount;
  ASSERT_EQ(before, 1);
  a = rig.run(0, rig.H(), &cutting, 1);
  EXPECT_EQ(a->compCount, 2);
  EXPECT_EQ(rig.mask[150 * rig.W() + 120], 0);
  a = rig.run(0, rig.H(), &tooWide, 1);
  EXPECT_EQ(a->compCount, 1);
}

// The detector keeps one labelling for its life; the lane detector's own
// labelling, made and destroyed between two frames, does not disturb it.
TEST(DarkMask, TheLabellingOutlivesTheLaneDetectorsOwnEveryFrame) {
  MaskRig rig(1);
  rig.paint(300, 250, 400, 260, 10);
  Analyze* first = rig.run(0, rig.H());
  const int count = first->compCount;
  ASSERT_GE(count, 1);
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<unsigned char> edges(360 * 202, 0);
    {
      Analyze lanes(edges.data(), 360, 202);
      lanes.markingByLines();
    }
    Analyze* again = rig.run(0, rig.H());
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->compCount, count);
    EXPECT_EQ(again->comps[0]->minx, 300);
    EXPECT_EQ(ofst[2], -rig.W());
  }
}

// Where the band starts, one rule at a time, at working scale 2 (360 x 202,
// horizon row 50, bottom 182 by default, a plain road of gray 100 against a
// threshold of 50). Each rule has a row that just moves the top and one
// that just leaves it.
TEST(DarkMask, TheBandTopFollowsEachRuleJustAcrossItsBounds) {
  struct Case {
    const char* name;
    MyRect box;          // the previous frame's box
    float topY;          // the lanes' meeting row, at column 180
    int speed;
    int widthOffset;     // getWidthOffset()
    int darkRow;         // a pixel of gray `darkGray` at column 180, or -1
    unsigned char darkGray;
    int expectedTop;
  };
  const Case cases[] = {
      // Without a box the band starts ten rows below the horizon, one row
      // below it at motorway speed with a meeting point.
      {"slow: ten rows below the horizon", {}, 40, 69, 0, -1, 0, 60},
      {"at 70 with a meeting point: one row below", {}, 40, 70, 0, -1, 0, 51},
      {"at 70 without a meeting point: ten rows below", {}, -1, 70, 0, -1, 0, 60},
      // ... or at the first dark pixel met walking up the meeting column
      // from 60 rows above the bottom, 14 rows higher but at most 35 rows
      // below the meeting row.
      {"walk: dark pixel, 14 rows above it", {}, 40, 0, 0, 80, 49, 66},
      {"walk: a pixel at the threshold is not dark", {}, 40, 0, 0, 80, 50, 60},
      {"walk: 35 rows below the meeting row at most", {}, 40, 0, 0, 100, 49, 75},
      {"walk: starts 60 rows above the bottom", {}, 40, 0, 0, 122, 49, 75},
      {"walk: nothing lower than that", {}, 40, 0, 0, 123, 49, 60},
      {"walk: stops below the meeting row", {}, 40, 0, 0, 40, 49, 60},
      {"walk: goes up to the row under it", {}, 40, 0, 0, 41, 49, 26},
      // A previous box: its top, five rows higher when it is narrow or wide
      // and very flat (at scale 2: under 22, or over 40 and under 5 high).
      {"box 21 wide: five rows higher", {150, 100, 21, 10}, -1, 0, 0, -1, 0, 91},
      {"box 22 wide: its top", {150, 100, 22, 10}, -1, 0, 0, -1, 0, 96},
      {"box 41 x 4: five rows higher", {150, 100, 41, 4}, -1, 0, 0, -1, 0, 89},
      {"box 40 x 4: its top", {150, 100, 40, 4}, -1, 0, 0, -1, 0, 94},
      {"box 41 x 5: its top", {150, 100, 41, 5}, -1, 0, 0, -1, 0, 94},
      // A wide flat box opens the band 15 rows upward; with a crop the
      // bounds are wider, and a second step needs the top well below the
      // meeting row.
      {"no crop, 91 x 19: opened", {150, 100, 91, 19}, -1, 0, 0, -1, 0, 85},
      {"no crop, 90 wide: not opened", {150, 100, 90, 19}, -1, 0, 0, -1, 0, 100},
      {"no crop, 20 high: not opened", {150, 100, 91, 20}, -1, 0, 0, -1, 0, 100},
      {"crop, 201 x 49: opened", {100, 100, 201, 49}, -1, 0, 1, -1, 0, 85},
      {"crop, 200 x 49: not opened", {100, 100, 200, 49}, -1, 0, 1, -1, 0, 100},
      {"crop, 201 x 50: not opened", {100, 100, 201, 50}, -1, 0, 1, -1, 0, 100},
      {"crop, 201 x 4: five rows higher, opened, then 6 up", {100, 100, 201, 4}, -1, 0, 1, -1, 0, 74},
      {"no crop, 201 x 49: not opened", {100, 100, 201, 49}, -1, 0, 0, -1, 0, 100},
      // (the near-wide rule then lifts the top back to ten rows over the box)
      {"crop, 101 x 29, top 52 below the meeting row twice: opened", {150, 100, 101, 29}, 24, 0, 1, -1, 0, 90},
      {"crop, 101 x 29, top 50 below it: not opened", {150, 100, 101, 29}, 25, 0, 1, -1, 0, 100},
      {"crop, 100 x 29: not opened", {150, 100, 100, 29}, 24, 0, 1, -1, 0, 100},
      {"crop, 101 x 30: not opened", {150, 100, 101, 30}, 24, 0, 1, -1, 0, 100},
      // With a meeting point, a tall previous box moves the top into it.
      {"51 to 79 wide, 31 high: 12 rows in", {150, 100, 60, 31}, 40, 0, 0, -1, 0, 112},
      {"51 wide, 31 high: 12 rows in", {150, 100, 51, 31}, 40, 0, 0, -1, 0, 112},
      {"79 wide, 31 high: 12 rows in", {150, 100, 79, 31}, 40, 0, 0, -1, 0, 112},
      {"60 wide, 30 high: its top", {150, 100, 60, 30}, 40, 0, 0, -1, 0, 100},
      {"50 wide, 31 high: its top", {150, 100, 50, 31}, 40, 0, 0, -1, 0, 100},
      {"80 wide, 31 high: its top", {150, 100, 80, 31}, 40, 0, 0, -1, 0, 100},
      {"60 x 31 without a meeting point: its top", {150, 100, 60, 31}, -1, 0, 0, -1, 0, 100},
      {"101 to 149 wide, 61 high: 25 rows in", {150, 60, 101, 61}, 40, 0, 0, -1, 0, 85},
      {"149 wide, 61 high: 25 rows in", {150, 60, 149, 61}, 40, 0, 0, -1, 0, 85},
      {"101 wide, 60 high: its top", {150, 60, 101, 60}, 40, 0, 0, -1, 0, 60},
      {"100 wide, 61 high: its top", {150, 60, 100, 61}, 40, 0, 0, -1, 0, 60},
      {"150 wide, 61 high: its top", {150, 60, 150, 61}, 40, 0, 0, -1, 0, 60},
      {"up to 49 wide, 21 high: 7 rows in", {150, 100, 49, 21}, 40, 0, 0, -1, 0, 107},
      {"49 wide, 20 high: its top", {150, 100, 49, 20}, 40, 0, 0, -1, 0, 100},
      // A short box (up to 39 wide) at least 17 high: 6 rows in; up to 34
      // wide and 13 high: 3 rows in (such a box stops the refinement).
      {"39 x 17: 6 rows in", {150, 100, 39, 17}, -1, 0, 0, -1, 0, 106},
      {"39 x 16: its top", {150, 100, 39, 16}, -1, 0, 0, -1, 0, 100},
      {"40 x 17: its top", {150, 100, 40, 17}, -1, 0, 0, -1, 0, 100},
      {"34 x 15: 3 rows in", {150, 100, 34, 15}, -1, 0, 0, -1, 0, 103},
      {"34 x 13: 3 rows in, then 4 up for a thin box", {150, 100, 34, 13}, -1, 0, 0, -1, 0, 99},
      {"34 x 12: only 4 up for a thin box", {150, 100, 34, 12}, -1, 0, 0, -1, 0, 96},
      {"35 x 15: its top", {150, 100, 35, 15}, -1, 0, 0, -1, 0, 100},
      {"34 x 21 with a meeting point: the narrow box holds the refinement back", {150, 100, 34, 21}, 40, 0, 0, -1, 0, 106},
      {"1 x 21 with a meeting point: held back too", {150, 100, 1, 21}, 40, 0, 0, -1, 0, 106},
      {"1 x 9: five rows higher, then 6 up for a thin box", {150, 100, 1, 9}, -1, 0, 0, -1, 0, 89},
      {"35 x 21 with a meeting point: 7 rows in", {150, 100, 35, 21}, 40, 0, 0, -1, 0, 107},
      // A thin box lifts the top 6 rows (up to 9 high) or 4 (up to 14).
      {"60 x 9: 6 rows up", {150, 100, 60, 9}, -1, 0, 0, -1, 0, 94},
      {"60 x 10: 4 rows up", {150, 100, 60, 10}, -1, 0, 0, -1, 0, 96},
      {"60 x 14: 4 rows up", {150, 100, 60, 14}, -1, 0, 0, -1, 0, 96},
      {"60 x 15: its top", {150, 100, 60, 15}, -1, 0, 0, -1, 0, 100},
      // A near wide box (over 60, with a meeting point): at most ten rows
      // over it, then the thin-box lift once more.
      {"61 x 10 near: lifted 4 twice", {150, 100, 61, 10}, 40, 0, 0, -1, 0, 92},
      {"60 x 10 with a meeting point is not near wide: lifted 4 once", {150, 100, 60, 10}, 40, 0, 0, -1, 0, 96},
      {"91 x 19 near, no crop: opened, then back to ten over it", {150, 100, 91, 19}, 40, 0, 0, -1, 0, 90},
      {"91 x 9 near: lifted 6, back to ten over it, lifted 6 again", {150, 100, 91, 9}, 40, 0, 0, -1, 0, 84},
      {"91 x 14 near: lifted 4 twice", {150, 100, 91, 14}, 40, 0, 0, -1, 0, 86},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskRig rig(2);
    rig.det->lastBox = c.box;
    rig.det->topY = c.topY;
    rig.det->topX = 180.0f;
    rig.det->speed = c.speed;
    widthOffset = 2 * c.widthOffset;
    if (c.darkRow >= 0) rig.paint(180, c.darkRow, 181, c.darkRow + 1, c.darkGray);
    Analyze* a = rig.run(0, rig.H());
    EXPECT_EQ(a->top, c.expectedTop);
    EXPECT_EQ(a->bottom, 182);
  }
}

// Light cuts: a blob of the right size below the meeting row clears one
// column on its outer side, away from the middle of the previous box or,
// without one, from the meeting column.
TEST(DarkMask, LightBlobsOfTheRightSizeCutBesideThemselves) {
  struct Case {
    const char* name;
    MyRect box;
    carLight blob;   // full resolution
    int cutColumn;   // working column cleared, or -1 for none
    float topY = 60;  // the lanes' meeting row
  };
  // Blob columns 120..129 at working scale; the box's middle is column 180.
  const MyRect box{150, 140, 60, 20};
  const Case cases[] = {
      {"box, blob left of its middle: cut left of the blob", box, {240, 130, 20, 20, 1, -1, 0, 0}, 116},
      {"box, blob right of its middle: cut right of it", box, {440, 130, 20, 20, 1, -1, 0, 0}, 233},
      {"box, blob at its middle counts as right", box, {360, 130, 20, 20, 1, -1, 0, 0}, 193},
      {"no box, blob left of the meeting column: its left column", {}, {240, 130, 20, 20, 1, -1, 0, 0}, 120},
      {"no box, blob at the meeting column: its right column", {}, {360, 130, 20, 20, 1, -1, 0, 0}, 189},
      {"6 x 6 cuts", box, {240, 130, 6, 6, 1, -1, 0, 0}, 116},
      {"5 wide: none", box, {240, 130, 5, 6, 1, -1, 0, 0}, -1},
      {"5 high: none", box, {240, 130, 6, 5, 1, -1, 0, 0}, -1},
      {"49 wide cuts", box, {240, 130, 49, 6, 1, -1, 0, 0}, 116},
      {"top one row under the meeting row cuts", box, {240, 122, 20, 20, 1, -1, 0, 0}, 116},
      {"top on the meeting row: none", box, {240, 120, 20, 20, 1, -1, 0, 0}, -1},
      {"no meeting point: none", box, {240, 130, 20, 20, 1, -1, 0, 0}, -1, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskRig rig(2);
    rig.det->topY = c.topY;
    rig.det->topX = 180.0f;
    rig.det->horizonRow = 50;
    rig.det->lastBox = c.box;
    rig.paint(100, 150, 260, 151, 10);  // one dark row, every column of it sampled
    Analyze* a = rig.run(0, rig.H(), &c.blob, 1);
    ASSERT_LE(a->top, 150);
    const unsigned char* row = &rig.mask[150 * rig.W()];
    const bool everyColumn = 150 < (a->top + 26) / 2 * 2;  // far rows: step 1
    for (int x = 110; x < 250; ++x) {
      if (x % 2 == 1 && !everyColumn) continue;  // not on the sampling grid
      EXPECT_EQ(row[x], x == c.cutColumn ? 0 : 255) << "column " << x;
    }
  }
}

// The band's bottom: the hood row less 8, but never below 20 rows over the
// picture's bottom once the hood row is within 8 rows of it (at scale 1,
// within 20); a band of at most 15 rows is widened by 8 rows each side.
TEST(DarkMask, TheBandBottomAndItsWidening) {
  struct Case {
    const char* name;
    int scale, horizonRow, bottomLimit;
    int expectedTop, expectedBottom;
  };
  const Case cases[] = {
      {"scale 2, hood 8 rows over the bottom", 2, 50, 194, 60, 182},
      {"scale 2, hood 9 rows over the bottom", 2, 50, 193, 60, 185},
      {"scale 1, hood 11 rows over the bottom", 1, 100, 393, 110, 384},
      {"scale 1, hood 21 rows over the bottom", 1, 100, 383, 110, 375},
      {"15 rows: widened", 2, 150, 175, 152, 167},
      {"16 rows: kept", 2, 150, 176, 160, 168},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaskRig rig(c.scale);
    rig.det->horizonRow = c.horizonRow;
    Analyze* a = rig.run(0, c.bottomLimit);
    EXPECT_EQ(a->top, c.expectedTop);
    EXPECT_EQ(a->bottom, c.expectedBottom);
  }
}

// Each call starts from a clear mask: dark road gone since the last frame
// leaves nothing behind.
TEST(DarkMask, EachCallStartsFromAClearMask) {
  MaskRig rig(2);
  rig.paint(150, 150, 210, 160, 10);
  ASSERT_GE(rig.run(0, rig.H())->compCount, 1);
  rig.paint(150, 150, 210, 160, 100);
  EXPECT_EQ(rig.run(0, rig.H())->compCount, 0);
  EXPECT_EQ(std::count(rig.mask.begin(), rig.mask.end(), 255), 0);
}

// Under a near wide vehicle every second row and column is decided, from
// the band's top on.
TEST(DarkMask, ANearWideBoxSamplesEverySecondRowAndColumn) {
  MaskRig rig(2);
  rig.det->lastBox = MyRect{150, 140, 70, 20};
  rig.det->topY = 60.0f;
  rig.det->topX = 180.0f;
  rig.paint(100, 130, 260, 180, 10);
  Analyze* a = rig.run(0, rig.H());
  ASSERT_EQ(a->mode, 101);
  const int W = rig.W(), top = a->top;
  for (int r = top; r < top + 12; ++r)
    for (int x = 150; x < 160; ++x) {
      const bool onGrid = (r - top) % 2 == 0 && x % 2 == 0;
      EXPECT_EQ(rig.mask[r * W + x], onGrid ? 255 : 0) << "row " << r << " column " << x;
    }
}

}  // namespace
