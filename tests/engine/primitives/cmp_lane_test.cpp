#include <gtest/gtest.h>

#include <cmath>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/cmp.h"
#include "engine/primitives/hood_row.h"
#include "tests/engine/primitives/component_pictures.h"

namespace {

constexpr unsigned char kRoad = 90;
constexpr unsigned char kPaint = 220;

// A gray road at the lane detector's working size with one painted bar,
// 5 pixels wide, from (x0, y0) to (x1, y1).
class LaneBarTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }

  Plane road{360, 202, kRoad};
  std::unique_ptr<Analyze> analyze;

  void bar(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y) {
      const int x = x0 + (x1 - x0) * (y - y0) / std::max(y1 - y0, 1);
      road.fillRect(x - 2, y, 5, 1, kPaint);
    }
  }

  Cmp* label() {
    analyze = labelAll(road);
    EXPECT_EQ(analyze->compCount, 1);
    return analyze->comps[0];
  }

  CmpIplImage view() { return road.fullView(); }
};

struct SlantCase {
  int x0, y0, x1, y1;
  int side;       // expected laneSide
  bool positive;  // expected sign of the slope
};

class SlantTable : public LaneBarTest, public ::testing::WithParamInterface<SlantCase> {};

TEST_P(SlantTable, DirectionOfASlantedBar) {
  const SlantCase& k = GetParam();
  bar(k.x0, k.y0, k.x1, k.y1);
  Cmp* c = label();
  float x1, y1, x2, y2;
  const float s = c->getDirection(view(), x1, y1, x2, y2);
  EXPECT_EQ(s > 0, k.positive);
  EXPECT_NE(s, kSlopeVertical);
  EXPECT_EQ(c->laneSide, k.side);
  EXPECT_LE(y1, y2);
  EXPECT_NEAR(c->slopeAngle, std::atan(s) * 180.0f / 3.1415927f, 1e-3);
  // The line passes within a few pixels of the bar's middle.
  const int midY = (k.y0 + k.y1) / 2;
  const int midX = (k.x0 + k.x1) / 2;
  EXPECT_NEAR(c->lineXAt(midY), midX, 4);
  // A segment along the bar runs inside it; one beside it does not.
  EXPECT_TRUE(c->insideLine(k.x0, k.y0, k.x1, k.y1));
  EXPECT_TRUE(c->insideLineDx(k.x0, k.y0, k.x1, k.y1, 0.7f, 3));
  EXPECT_FALSE(c->insideLineDx(k.x0 + 30, k.y0, k.x1 + 30, k.y1, 0.1f, 3));
  // The edge fits agree on the sign.
  EXPECT_EQ(c->getSpecialDirectionBig() > 0, k.positive);
  EXPECT_EQ(c->getSpecialDirection1() > 0, k.positive);
}

INSTANTIATE_TEST_SUITE_P(Bars, SlantTable,
                         ::testing::Values(SlantCase{150, 60, 200, 160, 1, true},
                                           SlantCase{200, 60, 150, 160, 0, false},
                                           SlantCase{100, 80, 180, 140, 1, true}));

TEST_F(LaneBarTest, InsideLineOffTheBarIsFalseAndCached) {
  bar(150, 60, 200, 160);
  Cmp* c = label();
  EXPECT_FALSE(c->insideLine(100, 60, 120, 160));
  EXPECT_EQ(c->insideLineCache, 0);
  // The cached answer decides from now on.
  EXPECT_FALSE(c->insideLine(150, 60, 200, 160));
}

TEST_F(LaneBarTest, InsideLineCountsOnlyTheLowerPartOfLongSegments) {
  road.fillRect(100, 0, 3, 31, kPaint);  // rows 0..30
  Cmp* c = label();
  struct Case {
    int y2;
    bool inside;
  };
  // Up to 50 rows every inner point below row 0 counts (30 of 40 hit); on
  // a longer segment only rows past 20 do (10 of 80).
  for (const Case k : {Case{40, true}, Case{100, false}}) {
    c->insideLineCache = -1;
    EXPECT_EQ(c->insideLine(101, 0, 101, k.y2), k.inside) << k.y2;
  }
}

TEST_F(LaneBarTest, OneRowComponentHasNoMeasurableSlope) {
  road.fillRect(100, 100, 30, 1, kPaint);
  Cmp* c = label();
  float x1, y1, x2, y2;
  EXPECT_EQ(c->getDirection(view(), x1, y1, x2, y2), kSlopeVertical);
  EXPECT_EQ(c->lineXAt(50), static_cast<int>(c->lineX1));
}

TEST_F(LaneBarTest, FlatSixteenRowBarGetsTheVerticalSentinel) {
  // Solid and bright, 17 rows (Dy 16) and about 42 long: the edge refinement
  // takes both points on the same row, which leaves no slope to divide by.
  road.fillRect(100, 80, 40, 17, 200);
  road.fillRect(110, 80, 10, 17, 245);
  Cmp* c = label();
  ASSERT_EQ(c->Dy(), 16.0f);
  ASSERT_GT(c->Distance(), 40.0f);
  float x1, y1, x2, y2;
  const float s = c->getDirection(view(), x1, y1, x2, y2);
  EXPECT_EQ(s, kSlopeVertical);
  EXPECT_EQ(c->insideLineCache, 1);
  EXPECT_TRUE(std::isfinite(c->intercept));
  // Every use of x(y) stays on the picture's scale, and the scans above the
  // bar see the plain road there: no gradient, no marking going on.
  EXPECT_LT(std::abs(c->lineXAt(0)), 1000);
  EXPECT_GE(c->laneUpOut(view()), 0.0f);
  float mx = -1.0f;
  EXPECT_EQ(c->laneUpOutSpecial(view(), 10, mx), 0.0f);
  EXPECT_EQ(mx, 0.0f);
  EXPECT_EQ(c->laneUpCheckSeperator(view(), 60, 0, 0.5f), 0);
  // Paint continuing straight up from the bar is found by both.
  Plane up = road;
  up.fillRect(100, 40, 40, 40, 200);
  up.fillRect(110, 40, 10, 40, 245);
  Cmp fresh(360, 202, nullptr, analyze->labelImage, nullptr, nullptr);
  fresh.resetStat(c->label);
  for (int y = 80; y < 97; ++y)
    for (int x = 100; x < 140; ++x) fresh.updateStat(y * 360 + x);
  fresh.getDirection(up.fullView(), x1, y1, x2, y2);
  EXPECT_EQ(fresh.laneUpCheckSeperator(up.fullView(), 60, 0, 0.5f), 1);
  EXPECT_GT(fresh.laneUpOutSpecial(up.fullView(), 10, mx), 0.0f);
}

TEST_F(LaneBarTest, GradientAboveAndBelowTheTop) {
  bar(150, 60, 200, 160);
  Cmp* c = label();
  float x1, y1, x2, y2;
  c->getDirection(view(), x1, y1, x2, y2);
  // Plain road above the top, the painted edge below it.
  EXPECT_GT(c->laneUpIn(view()), 20.0f);
  const float out = c->laneUpOut(view());
  EXPECT_GE(out, 0.0f);
  EXPECT_LT(out, c->laneUpIn(view()));
  EXPECT_GE(c->laneUpOutUpper(view()), 0.0f);
  float mx = -5;
  const float mn = c->laneUpOutSpecial(view(), 10, mx);
  EXPECT_LE(mn, mx);
  // Looking up to row 30: plain road above, the marking does not continue.
  EXPECT_EQ(c->laneUpCheckSeperator(view(), 10, 0, 0.8f), 0);
  // The cached answer holds only for the same factor.
  road.fillRect(135, 20, 30, 40, kPaint);
  EXPECT_EQ(c->laneUpCheckSeperator(view(), 10, 0, 0.8f), 0);
  EXPECT_EQ(c->laneUpCheckSeperator(view(), 10, 0, 0.7f), 1);
}

TEST_F(LaneBarTest, ShortComponentTakesTheShortEdgeFit) {
  // 19 rows high, about 45 long: the long fit hands over to the short one,
  // which uses every row and shifts the line by Size / h + 3 uncapped.
  bar(100, 100, 140, 118);
  Cmp* c = label();
  ASSERT_EQ(c->maxy + 1 - c->miny, 19);
  ASSERT_LT(c->Distance(), 50.0f);
  float x1, y1, x2, y2;
  c->getDirection(view(), x1, y1, x2, y2);
  const float big = c->getSpecialDirectionBig();
  const float bigX1 = c->lineX1;
  c->slope = kSlopeUnset;
  const float small = c->getSpecialDirectionSmall();
  EXPECT_EQ(big, small);
  EXPECT_EQ(bigX1, c->lineX1);
  EXPECT_GT(small, 0.0f);
  EXPECT_EQ(c->lineY1, static_cast<float>(c->miny));
  EXPECT_EQ(c->lineY2, static_cast<float>(c->maxy));
}

TEST_F(LaneBarTest, EdgeFitsOfAnUprightBarLeaveTheDirection) {
  // Every edge point in one column: no finite fitted slope exists.
  road.fillRect(100, 60, 5, 80, kPaint);
  Cmp* c = label();
  float x1, y1, x2, y2;
  const float before = c->getDirection(view(), x1, y1, x2, y2);
  EXPECT_EQ(c->getSpecialDirectionBig(), before);
  EXPECT_EQ(c->getSpecialDirectionSmall(), before);
  EXPECT_EQ(c->getSpecialDirection1(), before);
  EXPECT_TRUE(std::isfinite(c->lineX1));
  EXPECT_TRUE(std::isfinite(c->lineX2));
  EXPECT_EQ(c->getUpperAngle(), c->slopeAngle);
}

TEST_F(LaneBarTest, UpperAngleOfATallBar) {
  bar(150, 40, 200, 160);
  Cmp* c = label();
  float x1, y1, x2, y2;
  c->getDirection(view(), x1, y1, x2, y2);
  const float upper = c->getUpperAngle();
  EXPECT_GT(upper, 40.0f);
  EXPECT_LT(upper, 80.0f);
  // Short components keep the angle they have.
  Plane p(360, 202, kRoad);
  p.fillRect(100, 100, 20, 30, kPaint);
  auto a = labelAll(p);
  a->comps[0]->slopeAngle = 12.5f;
  EXPECT_EQ(a->comps[0]->getUpperAngle(), 12.5f);
}

TEST_F(LaneBarTest, BrightnessExtremes) {
  bar(150, 60, 200, 160);
  road.at(175, 110) = 250;
  Cmp* c = label();
  EXPECT_EQ(c->MaxCmp(view()), 250);
  EXPECT_EQ(c->maxCmpX, 175);
  EXPECT_EQ(c->maxCmpY, 110);
  EXPECT_EQ(c->MinCmp(view()), kPaint);
  EXPECT_EQ(c->Max(view()), 250);
  EXPECT_EQ(c->Min(view()), kRoad);
  EXPECT_EQ(c->MaxCmpExt(view()), 250);
}

TEST_F(LaneBarTest, ReflectionTestIsRecomputedAtEveryCall) {
  bar(150, 60, 200, 160);
  Cmp* c = label();
  float x1, y1, x2, y2;
  c->getDirection(view(), x1, y1, x2, y2);
  // The row looked at: first a light road, then a dark one around the bar.
  const int y = 110, x = c->lineXAt(y);
  road.fillRect(x - 40, y, 80, 1, 150);
  road.fillRect(x - 2, y, 5, 1, kPaint);
  const int first = c->checkIfReflectionLane(view(), 120);
  road.fillRect(x - 40, y, 80, 1, 10);
  road.fillRect(x - 2, y, 5, 1, kPaint);
  const int second = c->checkIfReflectionLane(view(), 120);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(LaneBarTest, ThinThickOfAShortComponentIsZero) {
  road.fillRect(100, 100, 4, 20, kPaint);
  Cmp* c = label();
  ASSERT_LT(c->Distance(), 35.0f);
  EXPECT_EQ(c->thinThickCheckSeperator(view()), 0);
}

// The level is 0.7 of the brightest pixel: at 200 a pixel of exactly 140 is
// not above it. A bar whose rows five above and five below its top are at
// the level therefore stands alone (1); one gray level more and it does not
// (0).
TEST_F(LaneBarTest, ThinThickLevelAtAnExactShareOfTheBrightest) {
  for (const int level : {140, 141}) {
    SCOPED_TRACE(level);
    Plane mask(360, 202, 0);
    mask.fillRect(100, 60, 10, 50, 255);
    road = Plane(360, 202, kRoad);
    road.fillRect(100, 60, 10, 50, 200);
    road.fillRect(100, 65, 10, 1, static_cast<unsigned char>(level));  // miny + 5
    road.fillRect(95, 55, 20, 1, static_cast<unsigned char>(level));   // miny - 5
    auto a = labelAll(mask);
    ASSERT_EQ(a->compCount, 1);
    Cmp* c = a->comps[0];
    ASSERT_GE(c->Distance(), 35.0f);
    ASSERT_EQ(c->MaxCmp(view()), 200);
    EXPECT_EQ(c->thinThickCheckSeperator(view()), level == 140 ? 1 : 0);
  }
}

TEST_F(LaneBarTest, VisorTestIsOffAtNight) {
  road.fillRect(100, 100, 30, 30, 20);  // a dark hole: a visor-like shape
  road.fillRect(105, 105, 20, 20, kPaint);
  Cmp* c = label();
  Plane colour(360 * 4, 202, 90);
  const CmpIplImage col = makeFullView(colour.pixels.data(), 360, 202, 4);
  int hist[26] = {};
  isNight = true;
  EXPECT_EQ(c->isVisher(view(), hist, 70, col), 0);
  EXPECT_EQ(c->isVisherCache, -1);
  isNight = false;
  c->isVisher(view(), hist, 70, col);
  EXPECT_NE(c->isVisherCache, -1);
}

TEST_F(LaneBarTest, DarkPatchWithABrightSpotIsAVisorByDay) {
  // The component marks a dark patch of the picture (a visor's shadow);
  // its box holds one bright pixel that is not its own.
  Plane mask(360, 202, 0);
  mask.fillRect(100, 100, 6, 8, 255);   // an L: upright part
  mask.fillRect(106, 106, 10, 2, 255);  // and foot
  road.fillRect(100, 100, 16, 8, 15);
  road.at(113, 102) = 200;  // eight columns from the nearest own pixel
  auto a = labelAll(mask);
  ASSERT_EQ(a->compCount, 1);
  Cmp* c = a->comps[0];
  ASSERT_GT(c->Size(), 59);
  Plane colour(360 * 4, 202, 90);
  const CmpIplImage col = makeFullView(colour.pixels.data(), 360, 202, 4);
  int hist[26] = {};
  EXPECT_EQ(c->isVisher(view(), hist, 30, col), 1);
  EXPECT_EQ(c->isVisherCache, 1);
  // The road histogram says this darkness is common: no verdict.
  auto b = labelAll(mask);
  hist[1] = 9001;
  EXPECT_EQ(b->comps[0]->isVisher(view(), hist, 30, col), 0);
  // A bright surrounding within five columns ends the test with 0.
  auto d = labelAll(mask);
  hist[1] = 0;
  road.at(96, 101) = 190;
  EXPECT_EQ(d->comps[0]->isVisher(view(), hist, 30, col), 0);
}

TEST_F(LaneBarTest, VisorTestOnAComponentWithNoPixelsLeft) {
  road.fillRect(100, 100, 20, 10, kPaint);
  Cmp* c = label();
  c->cancel(c->label);  // count stays, the box holds none of its pixels
  ASSERT_EQ(c->MinCmp(view()), 999);
  Plane colour(360 * 4, 202, 90);
  const CmpIplImage col = makeFullView(colour.pixels.data(), 360, 202, 4);
  int hist[26] = {};
  hist[25] = 9500;  // the last bin stands for every level beyond it
  EXPECT_EQ(c->isVisher(view(), hist, 70, col), 0);
}

}  // namespace

namespace {

// The bend check of the five-row edge fit, one row per condition. The bar
// runs from row 40 to row 140, so the five rows are 65, 73, 90, 115 and 135;
// `xs` are its centre columns on those rows (straight in between), and the
// slopes K, L, M and X (rows over columns) join consecutive rows.
struct BendCase {
  const char* name;
  int xs[5];
  int side;  // 1 leaning right going down, 0 left
  bool curved;
};

void PrintTo(const BendCase& c, std::ostream* os) { *os << c.name; }

class BendTable : public LaneBarTest, public ::testing::WithParamInterface<BendCase> {};

TEST_P(BendTable, BendOfTheFiveRowFit) {
  const BendCase& c = GetParam();
  const int rows[5] = {65, 73, 90, 115, 135};
  auto centre = [&](int y) {
    if (y <= rows[0]) return c.xs[0] - (c.xs[1] - c.xs[0]) * (rows[0] - y) / (rows[1] - rows[0]);
    if (y >= rows[4]) return c.xs[4] + (c.xs[4] - c.xs[3]) * (y - rows[4]) / (rows[4] - rows[3]);
    int j = 0;
    while (y > rows[j + 1]) ++j;
    return c.xs[j] + (c.xs[j + 1] - c.xs[j]) * (y - rows[j]) / (rows[j + 1] - rows[j]);
  };
  for (int y = 40; y <= 140; ++y) road.fillRect(centre(y) - 2, y, 5, 1, kPaint);
  Cmp* cmp = label();
  ASSERT_EQ(cmp->miny, 40);
  ASSERT_EQ(cmp->maxy, 140);
  ASSERT_GE(cmp->Distance(), 60.0f);
  cmp->laneSide = static_cast<int16_t>(c.side);
  cmp->getSpecialDirection1();
  EXPECT_EQ(cmp->curved, c.curved);
  if (c.curved) {
    const double X = (rows[3] - rows[4]) / static_cast<double>(c.xs[3] - c.xs[4]);
    EXPECT_FLOAT_EQ(cmp->curveAngle, static_cast<float>(std::atan(X) * 180.0 / M_PI));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, BendTable,
    ::testing::Values(
        // K 8 > L 4.25 > M 2.5 > X 2, K / X 4: flattening towards the bottom.
        BendCase{"flattening_right", {100, 101, 105, 115, 125}, 1, true},
        // The same leaning left: K -8 < L < M < X -2.
        BendCase{"flattening_left", {200, 199, 195, 185, 175}, 0, true},
        // Flattening, but K / X only 1.2.
        BendCase{"gentle", {100, 104, 113, 127, 139}, 1, false},
        // K / X above 2, but M steeper than L.
        BendCase{"s_bend", {100, 101, 109, 113, 120}, 1, false},
        // K > L > M, K / X 2.4, but X steeper than L.
        BendCase{"lower_end_steepens", {100, 101, 107, 119, 125}, 1, false},
        // Two rows on one column: no bend is measured.
        BendCase{"upright_middle", {100, 101, 105, 105, 115}, 1, false}),
    [](const ::testing::TestParamInfo<BendCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The visor cascade by day, one row per step: each picture is one that step
// decides, so taking the step out changes the answer. A 10 x 10 component
// (the mask) over a gray road; `paint` draws the view, `prepare` sets what
// the lane detector would have set on the component before asking.
struct VisorCase {
  const char* name;
  bool big;         // a picture of 60 histogram entries or more
  int darkBinFill;  // road histogram entry of the component's darkest value
  void (*paint)(Plane& mask, Plane& view, Plane& colour);
  void (*prepare)(Cmp* c);
  int visor;
};

void PrintTo(const VisorCase& c, std::ostream* os) { *os << c.name; }

void block(Plane& mask) { mask.fillRect(100, 100, 10, 10, 255); }
void traceOutline(Cmp* c) { c->ChainCode(); }
void nothing(Cmp*) {}

class VisorTable : public LaneBarTest, public ::testing::WithParamInterface<VisorCase> {};

TEST_P(VisorTable, DecidedByItsStep) {
  const VisorCase& c = GetParam();
  Plane mask(360, 202, 0);
  Plane colour(360 * 4, 202, 90);
  c.paint(mask, road, colour);
  auto a = labelAll(mask);
  ASSERT_EQ(a->compCount, 1);
  Cmp* cmp = a->comps[0];
  c.prepare(cmp);
  int hist[26] = {};
  hist[cmp->MinCmp(view()) / 10] = c.darkBinFill;
  const CmpIplImage col = makeFullView(colour.pixels.data(), 360, 202, 4);
  EXPECT_EQ(cmp->isVisher(view(), hist, c.big ? 70 : 30, col), c.visor);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, VisorTable,
    ::testing::Values(
        // A dark component (none of its pixels above 24) whose box holds a
        // brighter patch: a visor, near the left edge where the column
        // tests do not look.
        VisorCase{"dark_in_a_brighter_box",
                  false, 0,
                  [](Plane& m, Plane& v, Plane&) {
                    m.fillRect(10, 100, 10, 10, 255);
                    m.fillRect(16, 100, 4, 4, 0);
                    v.fillRect(0, 0, 360, 202, 100);
                    v.fillRect(10, 100, 10, 10, 20);
                    v.fillRect(16, 100, 4, 4, 60);
                  },
                  nothing, 1},
        // A dim outline under a bright blue sky: no visor, whatever the
        // later steps would say.
        VisorCase{"bright_blue_sky",
                  true, 0,
                  [](Plane& m, Plane& v, Plane& col) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 100);
                    v.at(105, 100) = 26;  // the outline's darkest pixel
                    v.fillRect(170, 15, 20, 10, 200);
                    for (int x = 170; x < 190; ++x) {
                      col.at(4 * x, 20) = 200;
                      col.at(4 * x + 2, 20) = 50;
                    }
                  },
                  traceOutline, 0},
        // A black point on a bright outline, in a big picture.
        VisorCase{"black_point_on_the_outline",
                  true, 0,
                  [](Plane& m, Plane& v, Plane&) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 50);
                    v.fillRect(100, 100, 10, 10, 100);
                    v.at(105, 100) = 5;
                  },
                  traceOutline, 1},
        // A dark road patch 20 columns left of the centroid beside a light
        // one 20 columns right.
        VisorCase{"dark_to_light_across_the_centroid",
                  false, 0,
                  [](Plane& m, Plane& v, Plane&) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 100);
                    v.at(84, 104) = 30;
                  },
                  nothing, 1},
        // The same with a bright pixel five columns beside the component:
        // too bright around for a visor.
        VisorCase{"bright_beside_the_component",
                  false, 0,
                  [](Plane& m, Plane& v, Plane&) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 100);
                    v.at(84, 104) = 30;
                    v.at(114, 100) = 200;
                  },
                  nothing, 0},
        // A dim outline with a light road to the right of the centroid.
        VisorCase{"dim_outline_light_road_right",
                  false, 0,
                  [](Plane& m, Plane& v, Plane&) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 100);
                    v.at(105, 100) = 30;
                  },
                  traceOutline, 1},
        // A marking leaning right whose centre row starts dark and gets
        // brighter, with lighter road after it: the verdict so far stands,
        // though the darkness is common on this road.
        VisorCase{"dark_edge_of_a_marking",
                  true, 3000,
                  [](Plane& m, Plane& v, Plane&) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 100);
                    v.fillRect(100, 100, 10, 10, 70);
                    v.fillRect(100, 100, 1, 10, 20);
                  },
                  [](Cmp* c) {
                    c->ChainCode();
                    c->laneSide = 1;
                  },
                  1},
        // A dark left column on a mid-gray component, nothing else to go
        // by: the spread of its values makes it a visor.
        VisorCase{"spread_of_a_dark_component",
                  true, 0,
                  [](Plane& m, Plane& v, Plane&) {
                    block(m);
                    v.fillRect(0, 0, 360, 202, 80);
                    v.fillRect(100, 100, 1, 10, 20);
                  },
                  nothing, 1}),
    [](const ::testing::TestParamInfo<VisorCase>& i) { return std::string(i.param.name); });

}  // namespace
