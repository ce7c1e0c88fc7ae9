// The dark mask: where the band lies for each kind of previous box, what is
// marked, the light cuts, and the one labelling the detector keeps.

#include <gtest/gtest.h>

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

}  // namespace
