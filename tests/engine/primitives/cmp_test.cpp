/*
 * Tests the measures of a single labelled component on small pictures. Each test draws a shape
 * into a Plane, labels it with labelAll and checks the outline (chain code, length, twists), the
 * box and span measures, and which caches the measures fill or clear. The fixture resets the
 * engine before and after every test, so no state carries from one test to the next. Two tests
 * build a Cmp by hand, with no pictures, to reach the twist look-back and the empty case directly.
 */
#include "engine/primitives/cmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/frame/engine_reset.h"
#include "tests/engine/primitives/component_pictures.h"

namespace {

class CmpTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }

  Plane plane{60, 40};
  std::unique_ptr<Analyze> analyze;

  // Draws the rows with their top-left at (x0, y0), labels the whole plane and expects exactly one
  // component. The Analyze stays in the fixture, so the returned pointer is valid until the next
  // call.
  Cmp* only(const std::vector<std::string>& rows, int x0 = 10, int y0 = 10) {
    plane.draw(x0, y0, rows);
    analyze = labelAll(plane);
    EXPECT_EQ(analyze->compCount, 1);
    return analyze->comps[0];
  }
};

TEST_F(CmpTest, SinglePixelHasAnEmptyOutline) {
  Cmp* c = only({"#"});
  EXPECT_EQ(c->ChainCode(), 0);
  EXPECT_EQ(c->Distance(), -1.0f);
  EXPECT_EQ(c->distanceCache, -1.0f);  // not kept: recomputed on every call
  EXPECT_EQ(c->NumOfTwists(), 0);
  EXPECT_EQ(c->startX, 10);
  EXPECT_EQ(c->startY, 10);
}

TEST_F(CmpTest, BlockOutlineAndLength) {
  Cmp* c = only({"##", "##"});
  ASSERT_EQ(c->ChainCode(), 4);
  // The outline of the 2 x 2 block takes four steps from the start pixel at (10, 10), in this
  // order.
  const unsigned char expected[4] = {6, 0, 2, 4};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(c->chainCode[i], expected[i]) << i;
  EXPECT_NEAR(c->Distance(), std::sqrt(3.0f), 1e-6);
  // Top-right then bottom-left.
  EXPECT_EQ(c->lengthX1, 11);
  EXPECT_EQ(c->lengthY1, 10);
  EXPECT_EQ(c->lengthX2, 10);
  EXPECT_EQ(c->lengthY2, 11);
}

TEST_F(CmpTest, StartPixelIsFirstInRasterOrder) {
  Cmp* c = only({"..#", "###"});
  EXPECT_EQ(c->startX, 12);
  EXPECT_EQ(c->startY, 10);
}

TEST_F(CmpTest, BarMeasures) {
  Cmp* c = only({"##########"});
  EXPECT_EQ(c->Dx(), 9.0f);
  EXPECT_EQ(c->Dy(), 0.0f);
  EXPECT_FLOAT_EQ(c->X2Y(), 1.0f / 9.0f);
  EXPECT_FLOAT_EQ(c->boxBySizeR(), 1.0f);
  EXPECT_EQ(c->CenterBox().x, 14);
  EXPECT_EQ(c->Center().x, 14);
  EXPECT_EQ(c->SimpleWidth(), 0);  // the box's last row is not looked at
  // Nine columns across and one row give sqrt(81 + 1).
  EXPECT_NEAR(c->Distance(), std::sqrt(82.0f), 1e-5);
}

TEST_F(CmpTest, X2YOfTallAndSquareBoxes) {
  Cmp* tall = only({"#", "#", "#", "#", "#"});
  EXPECT_FLOAT_EQ(tall->X2Y(), 4.0f);
  Plane p(30, 30);
  p.draw(5, 5, {"###", "#.#", "###"});
  auto a = labelAll(p);
  EXPECT_FLOAT_EQ(a->comps[0]->X2Y(), 1.0f);
  // The expected value is the mean step length over the ring's eight outline steps: four straight
  // steps of 1 and four diagonal steps of sqrt 2.
  EXPECT_FLOAT_EQ(a->comps[0]->Symetry(), (4.0f * 1.0f + 4.0f * std::sqrt(2.0f)) / 8.0f);
}

TEST_F(CmpTest, OverlongOutlineOverflows) {
  // A comb of 70 one-pixel teeth, 40 rows tall: an outline of about 5600
  // steps in a box narrower than 150 columns.
  Plane p(200, 80);
  p.fillRect(10, 50, 140, 1, 200);
  for (int x = 10; x < 150; x += 2) p.fillRect(x, 10, 1, 40, 200);
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 1);
  Cmp* c = a->comps[0];
  // Once the outline overflows, ChainCode gives -1, Distance and NumOfTwists report -1 as well,
  // and the twist cache keeps -1.
  EXPECT_EQ(c->ChainCode(), -1);
  EXPECT_EQ(c->Distance(), -1.0f);
  EXPECT_EQ(c->NumOfTwists(), -1);
  EXPECT_EQ(c->numOfTwistsCache, -1);
}

TEST_F(CmpTest, TwistsOfJaggedOutlines) {
  // A saw edge: each tooth turns the outline back to the right.
  struct Case {
    int teeth;
    int rowsHigh;
  };
  for (const Case k : {Case{4, 3}, Case{6, 6}, Case{10, 9}}) {
    Plane p(80, 40);
    p.fillRect(5, 20, 4 * k.teeth, 3, 200);
    for (int t = 0; t < k.teeth; ++t) p.fillRect(5 + 4 * t, 20 - k.rowsHigh, 2, k.rowsHigh, 200);
    auto a = labelAll(p);
    ASSERT_EQ(a->compCount, 1);
    Cmp* c = a->comps[0];
    const int n = c->NumOfTwists();
    EXPECT_GT(n, 0) << k.teeth;
    // NumOfTwists returns the full count, but only up to kMaxTwists entries are stored. Every
    // stored position lies after index 0 and inside the outline.
    EXPECT_EQ(c->twistCount, std::min(n, kMaxTwists));
    for (int i = 0; i < c->twistCount; ++i) {
      EXPECT_GE(c->twists[i].position, 1);
      EXPECT_LT(c->twists[i].position, c->chainLength);
    }
  }
}

TEST_F(CmpTest, TwistLookBackWrapsToTheOutlineEnd) {
  // Large components look two and three codes back before skipping; at the
  // first index that is the end of the closed outline.
  struct Case {
    std::vector<unsigned char> codes;
    int twists;
  };
  // The two outlines differ only in the code at index 6, which raises the count from 1 to 2. Both
  // record their first twist at position 1 with direction 2.
  for (const Case& k : {Case{{1, 2, 1, 0, 3, 3, 3, 1}, 1}, Case{{1, 2, 1, 0, 3, 3, 1, 1}, 2}}) {
    // A hand-built component with no pictures: a count of 80 and a 10 x 10 box make it large
    // enough for the look-back.
    Cmp c(60, 40, nullptr, nullptr, nullptr, nullptr);
    c.label = 1;
    c.count = 80;
    c.minx = c.miny = 10;
    c.maxx = c.maxy = 20;
    c.chainLength = static_cast<int16_t>(k.codes.size());
    c.chainCode = new unsigned char[k.codes.size()];
    std::copy(k.codes.begin(), k.codes.end(), c.chainCode);
    EXPECT_EQ(c.NumOfTwists(), k.twists);
    EXPECT_EQ(c.twists[0].position, 1);
    EXPECT_EQ(c.twists[0].direction, 2);
  }
}

TEST_F(CmpTest, WideComponentsHaveNoTwists) {
  // A band 200 columns wide with a short post on it still reports no twists.
  Plane p(400, 40);
  p.fillRect(10, 10, 200, 3, 200);
  p.fillRect(10, 5, 2, 5, 200);
  auto a = labelAll(p);
  EXPECT_EQ(a->comps[0]->NumOfTwists(), 0);
}

TEST_F(CmpTest, ResetStatKeepsShapeCaches) {
  Cmp* c = only({"###", "###"});
  const float d = c->Distance();
  const int s = c->SimpleWidth();
  // resetStat clears the brightness caches (max to -1, min to 999) but keeps distance and width.
  // resetCmpHard also drops the chain code, the distance and the slope.
  c->resetStat(c->label);
  EXPECT_EQ(c->distanceCache, d);
  EXPECT_EQ(c->simpleWidthCache, s);
  EXPECT_EQ(c->maxCache, -1);
  EXPECT_EQ(c->minCache, 999);
  c->resetCmpHard(60, 40, nullptr, analyze->labelImage, nullptr, nullptr);
  EXPECT_EQ(c->distanceCache, -1.0f);
  EXPECT_EQ(c->chainCode, nullptr);
  EXPECT_EQ(c->slope, kSlopeUnset);
}

TEST_F(CmpTest, CancelAndIsMarked) {
  Cmp* c = only({"##", "##"});
  EXPECT_TRUE(c->isMarked(10, 10));
  EXPECT_FALSE(c->isMarked(9, 10));
  EXPECT_FALSE(c->isMarked(-1, 10));  // outside the picture
  c->cancel(c->label);
  // cancel writes -1 into the label image at the component's pixels, so isMarked fails there
  // afterwards.
  EXPECT_EQ(analyze->labelImage[10 * 60 + 10], -1);
  EXPECT_FALSE(c->isMarked(10, 10));
}

TEST_F(CmpTest, TrimmedSpanOfABandWithRaggedEnds) {
  // 40 wide, 10 high: the solid part is columns 15..44, the ends are thin.
  Plane p(80, 40);
  p.fillRect(10, 10, 40, 2, 200);
  p.fillRect(15, 10, 30, 10, 200);
  auto a = labelAll(p);
  Cmp* c = a->comps[0];
  c->calcmmixmminy();
  EXPECT_EQ(c->spanFirst, 15);
  EXPECT_EQ(c->spanLast, 44);
  EXPECT_EQ(c->mDx(), 29.0f);
}

TEST_F(CmpTest, TrimmedSpanOfSolidWideAndFlatBands) {
  struct Case {
    int w, h;
    int first, last;  // -1: unset
  };
  // The box's last column is outside the profile, so a solid band ends one
  // column short; a band 60 wide or at most 4 rows high is not measured.
  for (const Case k : {Case{30, 10, 10, 38}, Case{61, 10, -1, -1}, Case{30, 5, -1, -1},
                       Case{12, 10, 10, 20}, Case{11, 10, -1, -1}}) {
    // Example: a band 30 wide from column 10 spans 10..38, one short of its last column 39. At 12
    // wide the span is 10..20, and at 11 wide it stays unset. mDx is last minus first, 0 when both
    // are unset.
    Plane p(100, 40);
    p.fillRect(10, 10, k.w, k.h, 200);
    auto a = labelAll(p);
    Cmp* c = a->comps[0];
    c->calcmmixmminy();
    EXPECT_EQ(c->spanFirst, k.first) << k.w << "x" << k.h;
    EXPECT_EQ(c->spanLast, k.last) << k.w << "x" << k.h;
    EXPECT_EQ(c->mDx(), static_cast<float>(k.last - k.first));
  }
}

TEST_F(CmpTest, EmptyComponentMeasuresStayDefined) {
  // A component with no pixels and no pictures: each measure returns a fixed value instead of
  // reading an image.
  Cmp c(60, 40, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(c.Size(), 0);
  EXPECT_EQ(c.Center().x, 0);
  EXPECT_EQ(c.Symetry(), -1.0f);
  EXPECT_EQ(c.ChainCode(), 0);
  EXPECT_EQ(c.Distance(), -1.0f);
  EXPECT_EQ(c.SimpleWidth(), 0);
  c.calcmmixmminy();
  EXPECT_EQ(c.spanFirst, -1);
}

}  // namespace
