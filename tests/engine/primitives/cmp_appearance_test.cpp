#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/cmp.h"
#include "engine/primitives/hood_row.h"
#include "tests/engine/primitives/component_pictures.h"

namespace {

// The shadow detector's view of a road: a gray picture, and a mask in which
// the dark band under a car is bright (the labelling marks pixels above 120).
class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }

  Plane gray{360, 202, 120};
  Plane mask{360, 202, 0};
  std::unique_ptr<Analyze> analyze;

  // A dark band: dark in the gray picture, marked in the mask.
  void band(int x, int y, int w, int h, unsigned char darkness = 20) {
    gray.fillRect(x, y, w, h, darkness);
    mask.fillRect(x, y, w, h, 255);
  }

  Cmp* label(int expected = 1) {
    analyze = labelAll(mask);
    EXPECT_EQ(analyze->compCount, expected);
    return analyze->comps[0];
  }
};

TEST_F(AppearanceTest, BrightnessOfTheBand) {
  band(100, 100, 40, 8);
  gray.at(120, 104) = 5;
  gray.at(121, 104) = 70;
  Cmp* c = label();
  const CmpIplImage v = gray.fullView();
  EXPECT_NEAR(c->grayAvg(v), (318 * 20 + 5 + 70) / 320.0f, 1e-4);
  EXPECT_EQ(c->grayMax(v), 70);  // computed, not stored
  EXPECT_EQ(c->grayMaxCache, -1);
  EXPECT_EQ(c->grayMin(v), 5);
  EXPECT_EQ(c->grayMaxCache, 70);
  EXPECT_FLOAT_EQ(c->AvrEcv(v), c->grayAvg(v));
  EXPECT_GT(c->textureAllFinall(v), 0.0f);
  // Above the band lies plain road at 120.
  EXPECT_FLOAT_EQ(c->avgUpOut(v), 120.0f);
  EXPECT_FLOAT_EQ(c->highUpOut(v), 10.0f * 39.0f);
}

TEST_F(AppearanceTest, EmptyComponentGivesItsFixedValues) {
  band(100, 100, 40, 8);
  Cmp* c = label();
  c->cancel(c->label);
  const CmpIplImage v = gray.fullView();
  EXPECT_EQ(c->grayAvg(v), 0.0f);
  EXPECT_EQ(c->grayMin(v), 255);
  EXPECT_EQ(c->AvrEcv(v), 1.0f);
  EXPECT_EQ(c->ShmoneA(v), 0.0f);
  Cmp none(360, 202, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(std::isnan(none.textureAllFinall(v)));
}

TEST_F(AppearanceTest, BandAboveTheTopRowsIsEmpty) {
  band(100, 1, 40, 6);
  Cmp* c = label();
  const CmpIplImage v = gray.fullView();
  const float up = c->avgUpOut(v);
  EXPECT_TRUE(std::isnan(up));
  EXPECT_FALSE(up > 0.0f);
  EXPECT_FALSE(up < 1000.0f);
}

TEST_F(AppearanceTest, DarkShareOfTheBox) {
  struct Case {
    int w, h;
    unsigned char darkness;
    float want;
  };
  for (const Case k : {Case{2, 2, 20, 1.0f}, Case{2, 2, 200, 0.2f}, Case{1, 1, 20, 1.0f}}) {
    Plane g(60, 40, 120), m(60, 40, 0);
    g.fillRect(20, 20, k.w, k.h, k.darkness);
    m.fillRect(20, 20, k.w, k.h, 255);
    auto a = labelAll(m);
    EXPECT_FLOAT_EQ(a->comps[0]->boxBySizeRTreshold(g.fullView(), 50), k.want)
        << k.w << "x" << k.h << " at " << int(k.darkness);
  }
}

TEST_F(AppearanceTest, ShadowLineAcrossThePicture) {
  band(100, 100, 40, 8);
  Cmp* c = label();
  EXPECT_FALSE(c->shadowLine(gray.fullView(), 50));
  gray.fillRect(0, 103, 300, 1, 10);
  EXPECT_TRUE(c->shadowLine(gray.fullView(), 50));
}

TEST_F(AppearanceTest, VerticalEdgesAboveTheBand) {
  band(100, 100, 40, 8);
  Cmp* c = label();
  // On plain road only the band's own top edge steps: one run over the
  // sampled columns 102, 104, ... 136, counting 2 each.
  EXPECT_EQ(c->verUpOut(gray.fullView()), 36.0f);
  const float plainAcc = c->verUpOutAcc(gray.fullView());
  // A car body above: strong vertical steps on every column.
  Plane striped = gray;
  for (int y = 40; y < 100; ++y)
    for (int x = 100; x < 140; ++x) striped.at(x, y) = (y / 4) % 2 ? 200 : 40;
  Cmp fresh(360, 202, nullptr, analyze->labelImage, nullptr, nullptr);
  fresh.resetStat(c->label);
  for (int y = 100; y < 108; ++y)
    for (int x = 100; x < 140; ++x) fresh.updateStat(y * 360 + x);
  EXPECT_EQ(fresh.verUpOut(striped.fullView()), 36.0f);
  EXPECT_GT(fresh.verUpOutAcc(striped.fullView()), 5 * plainAcc);
}

// Half the step above the band is a fraction: a step of 61 gray levels is
// 30.5, above 30, and strong; a step of 60 is not.
TEST_F(AppearanceTest, StrongStepIsHalfTheStepAsAFraction) {
  for (const int above : {81, 80}) {
    SCOPED_TRACE(above);
    gray = Plane(360, 202, static_cast<unsigned char>(above));
    mask = Plane(360, 202, 0);
    band(100, 100, 40, 8);
    Cmp* c = label();
    EXPECT_EQ(c->verUpOut(gray.fullView()), above == 81 ? 36.0f : 0.0f);
  }
}

TEST_F(AppearanceTest, ReddishBelow) {
  band(100, 100, 40, 8);
  Cmp* c = label();
  Plane colour(360 * 4, 202, 90);
  CmpIplImage col = makeFullView(colour.pixels.data(), 360, 202, 4);
  EXPECT_FALSE(c->IsColoredBelow(col));
  for (int y = 107; y < 117; ++y)
    for (int x = 100; x < 140; ++x) colour.at(4 * x + 2, y) = 200;  // red byte
  Cmp* again = label();
  EXPECT_TRUE(again->IsColoredBelow(col));

  // At the bottom of the picture there is nothing below to look at.
  Plane m(360, 202, 0);
  m.fillRect(100, 195, 40, 6, 255);
  auto a = labelAll(m);
  EXPECT_FALSE(a->comps[0]->IsColoredBelow(col));
}

TEST_F(AppearanceTest, LightsAtBothEnds) {
  band(100, 100, 40, 4);
  Cmp* c = label();
  Plane colour(360 * 4, 202, 60);
  CmpIplImage col = makeFullView(colour.pixels.data(), 360, 202, 4);
  EXPECT_FALSE(c->isCarWithLights(col, 0, 0));
  auto light = [&](int x0, int x1) {
    for (int y = 92; y < 100; ++y)
      for (int x = x0; x <= x1; ++x) {
        colour.at(4 * x, y) = 250;
        colour.at(4 * x + 1, y) = 250;
        colour.at(4 * x + 2, y) = 250;
      }
  };
  light(100, 103);
  light(132, 137);
  Cmp* lit = label();
  EXPECT_TRUE(lit->isCarWithLights(col, 0, 0));
  EXPECT_EQ(lit->isCarWithLightsCache, 1);

  // Near the top: false without looking.
  Plane m(360, 202, 0);
  m.fillRect(100, 12, 40, 4, 255);
  auto a = labelAll(m);
  EXPECT_FALSE(a->comps[0]->isCarWithLights(col, 0, 0));
}

TEST_F(AppearanceTest, RecentWidthsAtItsPlace) {
  band(100, 100, 41, 8);  // Dx 40
  Cmp* c = label();
  std::vector<unsigned char> planes(5 * 360 * 202, 0);
  CmpIplImage hist = makeFullView(planes.data(), 360, 5 * 202, 1);
  EXPECT_FALSE(c->IsGoodHist(hist, 0, false));  // every plane missing
  for (int k = 1; k < 5; ++k) planes[(k * 202 + 105) * 360 + 110] = 41;  // on the sampling grid
  EXPECT_TRUE(c->IsGoodHist(hist, 0, false));  // 4 planes, 4 * 4 * 1 < 24
  for (int k = 1; k < 5; ++k) planes[(k * 202 + 105) * 360 + 110] = 60;
  EXPECT_FALSE(c->IsGoodHist(hist, 0, false));
}

TEST_F(AppearanceTest, SlantedBandIsDiagonal) {
  // A band 6 rows thick falling from left to right over 60 columns.
  for (int x = 0; x < 60; ++x) band(100 + x, 80 + x / 2, 1, 6);
  Cmp* c = label();
  EXPECT_TRUE(c->IsDiag());
  EXPECT_EQ(c->isDiagCache, 1);

  Plane m(360, 202, 0);
  m.fillRect(100, 100, 40, 10, 255);  // compact, filled
  auto a = labelAll(m);
  EXPECT_FALSE(a->comps[0]->IsDiag());
  EXPECT_EQ(a->comps[0]->isDiagCache, 0);
}

TEST_F(AppearanceTest, FollowMaskSaturates) {
  band(100, 100, 40, 8);
  Cmp* c = label();
  Plane follow(360, 202, 0);
  follow.at(95, 90) = 29;
  follow.at(96, 90) = 30;
  CmpIplImage fv = follow.fullView();
  for (int i = 0; i < 20; ++i) c->markCmp(fv);
  EXPECT_TRUE(c->marked);
  EXPECT_EQ(follow.at(120, 104), 30);
  EXPECT_EQ(follow.at(95, 90), 31);
  EXPECT_EQ(follow.at(96, 90), 30);
  EXPECT_EQ(follow.at(94, 90), 0);  // outside the widened box
  // The marked component is followed by its mask.
  EXPECT_TRUE(c->toFollow(fv, fv, createRect(0, 0, 0, 0), 20));
}

TEST_F(AppearanceTest, FollowByPreviousBox) {
  band(100, 100, 40, 8);
  Cmp* c = label();
  Plane follow(360, 202, 0);
  CmpIplImage fv = follow.fullView();
  EXPECT_TRUE(c->toFollow(fv, fv, createRect(102, 102, 37, 8), 20));
  EXPECT_FALSE(c->toFollow(fv, fv, createRect(110, 102, 37, 8), 20));
  EXPECT_FALSE(c->toFollowl(gray.fullView(), 50));
}

}  // namespace

namespace {

// A component drawn column by column: column i of the box holds the rows
// top[i]..bottom[i] (relative to the box's top row; a column with
// top > bottom is empty), placed with its top-left corner at (x0, y0).
struct ColumnShape {
  std::vector<int> top, bottom;
  int x0 = 40, y0 = 40;
  // Extra filled rectangles, relative to the corner: {x, y, w, h}.
  std::vector<std::array<int, 4>> blocks;

  void column(int t, int b) {
    top.push_back(t);
    bottom.push_back(b);
  }
  void draw(Plane& p) const {
    for (size_t i = 0; i < top.size(); ++i)
      for (int y = top[i]; y <= bottom[i]; ++y) p.at(x0 + static_cast<int>(i), y0 + y) = 255;
    for (const auto& b : blocks) p.fillRect(x0 + b[0], y0 + b[1], b[2], b[3], 255);
  }
};

ColumnShape blockShape(int w, int h) {
  ColumnShape s;
  s.blocks.push_back({0, 0, w, h});
  return s;
}

// A band `thick` rows deep whose top row is row(i) in column i.
template <class Row>
ColumnShape band(int columns, int thick, Row row) {
  ColumnShape s;
  for (int i = 0; i < columns; ++i) s.column(row(i), row(i) + thick - 1);
  return s;
}

// A band 10 rows deep over the profile columns whose top row follows the
// running sum of `steps` (+1 one row lower, -1 one row higher), and a last
// column reaching one row below all of it, so every profile column has its
// lowest pixel above the box's bottom row.
ColumnShape steppedBand(const std::vector<int>& steps) {
  std::vector<int> s{0};
  for (int d : steps) s.push_back(s.back() + d);
  const int lo = *std::min_element(s.begin(), s.end());
  const int hi = *std::max_element(s.begin(), s.end()) - lo;
  ColumnShape shape;
  shape.x0 = 20;
  for (int v : s) shape.column(v - lo, v - lo + 9);
  shape.column(hi - 8, hi + 10);
  return shape;
}

// `n` pairs of (a, b), then `tail` steps of a, then level to `total` steps.
std::vector<int> stepPattern(int n, int a, int b, int tail, int total) {
  std::vector<int> steps;
  for (int i = 0; i < n; ++i) {
    steps.push_back(a);
    steps.push_back(b);
  }
  for (int i = 0; i < tail; ++i) steps.push_back(a);
  steps.resize(static_cast<size_t>(total), 0);
  return steps;
}

struct DiagCase {
  const char* name;
  ColumnShape shape;
  int rule;  // the rule that decides
  bool diagonal;
};

void PrintTo(const DiagCase& c, std::ostream* os) { *os << c.name; }

class DiagTable : public AppearanceTest, public ::testing::WithParamInterface<DiagCase> {};

// Each row is decided by its own rule: with that rule gone, a later rule
// (or none) would decide it.
TEST_P(DiagTable, DecidedByItsRule) {
  const DiagCase& c = GetParam();
  c.shape.draw(mask);
  Cmp* cmp = label();
  const Cmp::DiagDecision d = cmp->diagDecision();
  EXPECT_EQ(d.rule, c.rule);
  EXPECT_EQ(d.diagonal, c.diagonal);
  EXPECT_EQ(cmp->IsDiag(), c.diagonal);
}

std::vector<DiagCase> diagCases() {
  std::vector<DiagCase> v;
  v.push_back({"narrow_block", blockShape(15, 10), 1, false});
  v.push_back({"full_block", blockShape(30, 10), 1, false});
  // Wide, low and sparse: a dashed road edge rather than a band.
  v.push_back({"wide_low_sparse",
               band(150, 3, [](int i) { return i % 20 < 10 ? i % 10 : 10 - i % 10; }), 1, false});
  // Full bottom row, a point at the top: a wedge.
  {
    ColumnShape wedge;
    for (int i = 0; i < 50; ++i) wedge.column(29 - 29 * i / 49, 29);
    v.push_back({"wedge", wedge, 2, true});
  }
  {
    ColumnShape cross;
    cross.blocks = {{0, 9, 41, 2}, {19, 0, 2, 21}};
    v.push_back({"cross", cross, 3, false});
  }
  v.push_back({"band_falling_right", band(60, 6, [](int i) { return i / 2; }), 5, true});
  {
    // Bottom 12 rows up on the left half, 4 on the right, right of column 101.
    ColumnShape step;
    step.x0 = 120;
    for (int i = 0; i < 41; ++i) step.column(i < 20 ? 0 : 2, i < 20 ? 2 : (i == 40 ? 14 : 10));
    v.push_back({"bottom_step", step, 6, true});
  }
  v.push_back({"band_rising_right", band(60, 6, [](int i) { return 30 - i / 2; }), 7, true});
  {
    // A triangle on a flat base, its top rising to the right (too small for
    // a wedge).
    ColumnShape tri;
    for (int i = 0; i < 31; ++i) tri.column(20 - 20 * i / 30, 20);
    v.push_back({"top_falling", tri, 8, true});
    ColumnShape mirrored;
    for (int i = 0; i < 31; ++i) mirrored.column(20 * i / 30, 20);
    v.push_back({"top_rising", mirrored, 9, true});
  }
  // Top edge dips in the first quarter and climbs after it.
  v.push_back({"valley", band(41, 4, [](int i) { return i <= 10 ? 10 - i : (i - 10) * 12 / 29; }), 10, false});
  // A zigzag band: no column rises far above or below the others.
  v.push_back({"zigzag", band(41, 3, [](int i) { return i % 8 < 4 ? i % 4 : 4 - i % 4; }), 11, false});
  {
    ColumnShape u;
    u.blocks = {{0, 0, 8, 21}, {33, 0, 8, 21}, {8, 16, 25, 5}};
    v.push_back({"u_filled", u, 12, false});
    ColumnShape thin;
    thin.blocks = {{0, 0, 3, 21}, {38, 0, 3, 21}, {3, 19, 35, 2}};
    v.push_back({"u_thin", thin, 13, false});
    ColumnShape hook;  // a bar along the top and down the right side
    hook.blocks = {{0, 0, 41, 3}, {38, 3, 3, 18}};
    v.push_back({"top_right_hook", hook, 14, true});
    ColumnShape ell;  // down the left side and along the bottom, a bump at the end
    ell.blocks = {{0, 0, 3, 21}, {3, 19, 38, 2}, {35, 14, 5, 5}};
    v.push_back({"bottom_left_ell", ell, 14, false});
  }
  // Wide bands with rises at an exact share of their D columns: the share
  // is taken in double precision, so 30 rises of the bottom edge (0.15 of
  // 200) and 27 of the top edge (0.18 of 150) are not fewer than it.
  v.push_back({"wide_bottom_falling_29_rises", steppedBand(stepPattern(29, 1, -1, 11, 198)), 5, true});
  v.push_back({"wide_bottom_falling_30_rises", steppedBand(stepPattern(30, 1, -1, 10, 198)), 11, false});
  v.push_back({"wide_top_falling_26_rises", steppedBand(stepPattern(26, -1, 1, 12, 148)), 8, true});
  v.push_back({"wide_top_falling_27_rises", steppedBand(stepPattern(27, -1, 1, 11, 148)), 11, false});
  return v;
}

INSTANTIATE_TEST_SUITE_P(Shapes, DiagTable, ::testing::ValuesIn(diagCases()),
                         [](const ::testing::TestParamInfo<DiagCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Agreement with the widths seen at the component's place in the last
// frames, one row per rule. The band's box is `w` x `h` pixels at (60, 100);
// `planes[k]` are the widths written into the k-th plane after the current
// one (plane 0), at the first sampled row and successive sampled columns.
struct HistCase {
  const char* name;
  int w, h;
  bool inLane;
  std::vector<std::vector<int>> planes;
  bool good;
};

void PrintTo(const HistCase& c, std::ostream* os) { *os << c.name; }

class HistTable : public AppearanceTest, public ::testing::WithParamInterface<HistCase> {};

TEST_P(HistTable, AgreesWithRecentWidths) {
  const HistCase& c = GetParam();
  band(60, 100, c.w, c.h);
  Cmp* cmp = label();
  cmp->inLane = c.inLane;
  const int s = (cmp->Dx() > 20 && cmp->Dy() > 6) ? 2 : 1;
  std::vector<unsigned char> buffer(5 * 360 * 202, 0);
  for (size_t k = 0; k < c.planes.size(); ++k)
    for (size_t i = 0; i < c.planes[k].size(); ++i)
      buffer[((k + 1) * 202 + (cmp->miny - 5)) * 360 + cmp->minx + s * i] =
          static_cast<unsigned char>(c.planes[k][i]);
  const CmpIplImage hist = makeFullView(buffer.data(), 360, 5 * 202, 1);
  EXPECT_EQ(cmp->IsGoodHist(hist, 0, false), c.good);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, HistTable,
    ::testing::Values(
        // The width looked for is capped at 200.
        HistCase{"target_capped_at_200", 241, 8, false, {{200}, {200}, {200}, {200}}, true},
        // Sampled every second pixel, each difference stands for four.
        HistCase{"step_two_weighs_four", 41, 8, false, {{42}, {42}, {42}, {42}}, false},
        // Of a plane's widths the one nearest the band's counts.
        HistCase{"nearest_width_of_a_plane", 41, 8, false, {{90, 40}, {90, 40}, {90, 40}, {90, 40}}, true},
        HistCase{"one_plane_missing", 41, 8, false, {{40}, {40}, {40}, {}}, true},
        HistCase{"two_planes_missing", 41, 8, false, {{40}, {40}, {}, {}}, false},
        // Thresholds: 1.6 Dx for narrow bands, 48 for wide ones, 60 for
        // narrow ones in the lane; the sum must stay below it.
        HistCase{"narrow_band_threshold", 11, 4, false, {{15}, {15}, {15}, {15}}, false},
        HistCase{"wide_band_threshold", 71, 8, false, {{72}, {72}, {72}, {72}}, true},
        HistCase{"narrow_band_in_lane_threshold", 11, 4, true, {{20}, {20}, {20}, {20}}, true},
        HistCase{"sum_at_the_threshold", 41, 8, false, {{41}, {41}, {42}, {42}}, false}),
    [](const ::testing::TestParamInfo<HistCase>& i) { return std::string(i.param.name); });

}  // namespace
