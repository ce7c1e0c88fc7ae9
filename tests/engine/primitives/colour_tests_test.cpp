#include "engine/primitives/colour_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/cmp.h"
#include "engine/primitives/my_car.h"
#include "engine/primitives/scene_tables.h"
#include "tests/engine/primitives/component_pictures.h"

namespace {

class ColourTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

// A B, G, R, A picture.
struct Colour {
  int width, height;
  std::vector<unsigned char> bytes;
  Colour(int w, int h, int r, int g, int b) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {
    rect(0, 0, w, h, r, g, b);
  }
  void set(int x, int y, int r, int g, int b) {
    unsigned char* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = static_cast<unsigned char>(b);
    p[1] = static_cast<unsigned char>(g);
    p[2] = static_cast<unsigned char>(r);
    p[3] = 255;
  }
  void rect(int x0, int y0, int w, int h, int r, int g, int b) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) set(x, y, r, g, b);
  }
  CmpIplImage view() { return makeFullView(bytes.data(), width, height, 4); }
};

TEST_F(ColourTest, TailLightRule) {
  struct Case {
    int r, g, b;
    bool want;
  };
  for (const Case c : {Case{60, 20, 20, true}, Case{128, 128, 128, false}, Case{19, 0, 0, false},
                       Case{25, 3, 5, true}, Case{120, 100, 30, false}, Case{101, 26, 26, true},
                       Case{100, 26, 26, true}, Case{230, 160, 170, true}})
    EXPECT_EQ(isRedLightCar(static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                            static_cast<unsigned char>(c.b)),
              c.want)
        << c.r << "," << c.g << "," << c.b;
}

TEST_F(ColourTest, RedFlooded) {
  Colour pic(40, 40, 60, 60, 60);
  pic.rect(10, 10, 10, 10, 200, 20, 20);
  EXPECT_TRUE(isRedFlooded(pic.view(), createRect(10, 10, 10, 10)));
  EXPECT_FALSE(isRedFlooded(pic.view(), createRect(10, 10, 20, 20)));
}

// The tail-light rule's cascade, one row per rule: each pixel passes that
// rule and no other, so the answer changes if the rule is taken out. Four
// rules have no such pixel (checked over every colour they accept):
// red-twice-green-dim takes every colour of blue-below-green-dark and
// green-blue-under-25, red-over-gb-warm every colour of red-over-190-rich,
// and pale-bright-red every colour of red-over-210-gb-114; their rows only
// show that the pixel is red.
TEST_F(ColourTest, TailLightRuleCascade) {
  struct Row {
    const char* rule;
    int r, g, b;
    bool red;
  };
  const Row rows[] = {
      {"dim-red-over-green-and-blue", 60, 30, 30, true},
      {"red-twice-green-dim", 90, 40, 20, true},
      {"no-green-little-blue", 30, 4, 9, true},
      {"red-over-green-warm", 80, 46, 40, true},
      {"R <= 100 cut (blue-below-green-dark below it)", 100, 50, 60, false},
      {"blue-below-green-dark", 101, 50, 60, true},
      {"green-blue-under-25 (also red-twice-green-dim)", 120, 20, 20, true},
      {"red-over-200-gb-99 (also red-twice-green-dim)", 220, 90, 90, true},
      {"red-over-210-gb-114 (also pale-bright-red)", 211, 114, 75, true},
      {"red-over-gb-no-green-cast", 170, 112, 112, true},
      {"red-over-110-gb-99", 120, 80, 85, true},
      {"red-over-130-g-99-b-109", 150, 85, 100, true},
      {"red-over-190-rich (also red-over-gb-no-green-cast)", 200, 110, 130, true},
      {"pale-bright-red", 230, 180, 150, true},
      {"none", 180, 150, 100, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(isRedLightCar(static_cast<unsigned char>(row.r), static_cast<unsigned char>(row.g),
                            static_cast<unsigned char>(row.b)),
              row.red);
  }
}

TEST_F(ColourTest, HueSaturationValue) {
  struct Case {
    int r, g, b;
    float h, s, v;
  };
  for (const Case c : {Case{0, 0, 0, 0, 0, 0}, Case{255, 0, 0, 0, 1, 1}, Case{0, 0, 255, 240, 1, 1},
                       Case{0, 255, 0, 120, 1, 1}, Case{255, 0, 255, 300, 1, 1},
                       Case{100, 100, 100, 0, 0, 100.0f / 255.0f}}) {
    float h = -1, s = -1, v = -1;
    RGB_TO_HSV1(c.r, c.g, c.b, h, s, v);
    EXPECT_FLOAT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(v, c.v);
  }
}

TEST_F(ColourTest, RedRectCountsOneSamplePerBlock) {
  Colour pic(720, 404, 90, 90, 90);
  pic.rect(200, 200, 16, 16, 220, 30, 30);  // 4 x 4 samples of 4 each
  pic.set(400, 300, 5, 20, 1);              // blue byte exactly 1
  pic.rect(600, 100, 16, 16, 220, 30, 30);  // right of the road funnel
  int total = -1, inArea = -1;
  // No funnel built yet: nothing lies in it.
  EXPECT_EQ(getRedRect(pic.view(), 3, total, createRect(150, 0, 10, 10), 0, inArea), 0);
  EXPECT_EQ(total, 2 * 16 * 4 + 4);
  EXPECT_EQ(inArea, 0);
  // With the funnel, only the samples between its outer bounds count there.
  initAreaOfInterest(720, 404, 360, 52, 394);
  ASSERT_TRUE(isInAreaOfInterest(215, 215, 0, 0));
  ASSERT_FALSE(isInAreaOfInterest(600, 100, 0, 0));
  getRedRect(pic.view(), 3, total, createRect(150, 0, 10, 10), 0, inArea);
  EXPECT_EQ(total, 2 * 16 * 4 + 4);
  EXPECT_EQ(inArea, 16 * 4 + 4);
  // Too green: never counted.
  Colour green(720, 404, 90, 90, 90);
  green.set(400, 300, 250, 130, 100);
  getRedRect(green.view(), 3, total, createRect(150, 0, 10, 10), 0, inArea);
  EXPECT_EQ(total, 0);
}

TEST_F(ColourTest, BoxOverlapGrades) {
  struct Case {
    MyRect a, b;
    int want;
  };
  for (const Case c : {Case{{10, 10, 20, 5}, {10, 10, 20, 5}, 3},
                       Case{{10, 10, 20, 5}, {30, 10, 20, 5}, 0},   // edge to edge
                       Case{{10, 10, 20, 5}, {14, 10, 40, 5}, 1},   // a covered
                       Case{{10, 10, 40, 5}, {12, 10, 20, 5}, 2},   // b covered
                       Case{{10, 10, 0, 5}, {10, 10, 20, 5}, 0}})
    EXPECT_EQ(checkOverlapRectsLine(c.a, c.b), c.want)
        << c.a.x << "," << c.a.width << " vs " << c.b.x << "," << c.b.width;
}

TEST_F(ColourTest, ComponentOverlapGrades) {
  Plane p(100, 60);
  p.fillRect(20, 20, 30, 3, 200);  // a flat band: grown by 3 before measuring
  p.fillRect(20, 40, 30, 10, 200);
  auto a = labelAll(p);
  ASSERT_EQ(a->compCount, 2);
  Cmp* flat = a->comps[0];
  Cmp* tall = a->comps[1];
  ASSERT_EQ(flat->miny, 20);
  // The box lies in the grown margin only: overlap thanks to the growth.
  EXPECT_GT(checkOverlap(flat, createRect(20, 23, 29, 2)), 0);
  EXPECT_EQ(checkOverlap(tall, createRect(20, 50, 29, 2)), 0);
  EXPECT_EQ(checkOverlap(tall, createRect(20, 40, 29, 9)), 3);
  EXPECT_EQ(checkOverlap(tall, createRect(0, 0, 100, 60)), 1);

  EXPECT_EQ(checkOverlapLine(flat, createRect(20, 20, 29, 4)), 3);
  EXPECT_EQ(checkOverlapLine(flat, createRect(20, 30, 29, 4)), 0);  // rows too far apart
  EXPECT_EQ(checkOverlapLine(tall, createRect(20, 40, 29, 9)), 3);
  EXPECT_EQ(checkOverlapLine(flat, createRect(-50, 20, 200, 4)), 1);
}

TEST_F(ColourTest, RoadBrightnessStatistics) {
  Plane zero(360, 202, 0);
  float dark = -1, mean = -1, above = -1;
  int bright = -1;
  imageAvg(zero.fullView(), dark, mean, bright, 50, above);
  EXPECT_EQ(dark, 0.0f);
  EXPECT_EQ(mean, 0.0f);
  EXPECT_EQ(bright, 0);
  EXPECT_EQ(above, 0.0f);

  // A full-resolution dark road: enough samples for a trusted mean.
  Plane road(720, 404, 60);
  road.fillRect(0, 0, 720, 40, 230);
  imageAvg(road.fullView(), dark, mean, bright, 100, above);
  EXPECT_FLOAT_EQ(dark, 60.0f);
  EXPECT_FLOAT_EQ(mean, 60.0f);
  EXPECT_EQ(bright, 3 * 45);  // rows 0, 16, 32 over 45 columns
  EXPECT_GT(above, 60.0f);

  // The same road seen through a half-resolution view.
  CmpIplImage half = makeHalfGrayView(road.pixels.data(), 720, 404);
  imageAvg(half, dark, mean, bright, 50, above);
  EXPECT_FLOAT_EQ(dark, 60.0f);
  EXPECT_FLOAT_EQ(mean, 60.0f);
}

TEST_F(ColourTest, HueComparisonNeedsMatchingMode) {
  Colour pic(360, 202, 200, 40, 40);
  MY_CAR car{};
  car.frameStartMode = 2;
  car.hueBoxDay = createRect(50, 50, 30, 20);
  int stored[90] = {};
  EXPECT_EQ(compareImgHSV(pic.view(), &car, stored, 1), 0.0);
  EXPECT_EQ(car.hueBoxUsed.width, -1);
  // Shadow mode: the box is doubled into the record on a small view.
  car.frameStartMode = 0;
  car.hueBoxShadow = createRect(20, 20, 10, 10);
  compareImgHSV(pic.view(), &car, stored, 0);
  EXPECT_EQ(car.hueBoxUsed.x, 40);
  EXPECT_EQ(car.hueBoxUsed.width, 20);
}

TEST_F(ColourTest, HueComparisonOfTheSameColours) {
  Colour pic(360, 202, 30, 30, 30);
  pic.rect(50, 50, 15, 20, 200, 40, 40);   // red: bin 0
  pic.rect(65, 50, 15, 20, 40, 40, 200);   // blue: bin 60
  MY_CAR car{};
  car.frameStartMode = 2;
  car.hueBoxDay = createRect(50, 50, 30, 20);
  int stored[90] = {};
  stored[0] = 15 * 19;
  stored[60] = 14 * 19;
  const double r = compareImgHSV(pic.view(), &car, stored, 2);
  EXPECT_NEAR(r, 1.0, 1e-9);
  EXPECT_FLOAT_EQ(car.hueCorrelation, static_cast<float>(r));
  // A box reaching past the picture is refused.
  car.hueBoxDay = createRect(350, 50, 30, 20);
  EXPECT_EQ(compareImgHSV(pic.view(), &car, stored, 2), 0.0);
}

TEST_F(ColourTest, FrameCorrelationKeepsItsPrecision) {
  // Bright reds that differ by a unit or two: single-precision sums of such
  // samples cancel to noise.
  Colour a(720, 404, 0, 0, 0), b(720, 404, 0, 0, 0);
  for (int y = 0; y < 404; ++y)
    for (int x = 0; x < 720; ++x) {
      const int v = 240 + ((x / 16 + 2 * (y / 16)) % 3);
      a.set(x, y, v, 0, 0);
      b.set(x, y, 2 * v - 250, 0, 0);
    }
  EXPECT_NEAR(compareImgC(a.view(), b.view()), 1.0, 1e-9);
  EXPECT_NEAR(compareImgRect(a.view(), b.view(), createRect(100, 100, 200, 100)), 1.0, 1e-9);
  // No spread: not a number for the whole frame, 0 for a box.
  Colour flat(720, 404, 100, 100, 100);
  EXPECT_TRUE(std::isnan(compareImgC(flat.view(), a.view())));
  EXPECT_EQ(compareImgRect(flat.view(), a.view(), createRect(10, 10, 50, 50)), 0.0);
}

TEST_F(ColourTest, ShadowBoxAgainstTheBoxAbove) {
  Plane p(200, 100, 80);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) p.at(x, y) = static_cast<unsigned char>(50 + (x * 7 + (y % 20) * 3) % 60);
  EXPECT_NEAR(compareImgShadow(p.fullView(), createRect(40, 40, 30, 20)), 1.0, 1e-9);
  EXPECT_EQ(compareImgShadow(p.fullView(), createRect(40, 25, 30, 20)), 0.0);  // nothing above
  Plane flat(200, 100, 80);
  EXPECT_EQ(compareImgShadow(flat.fullView(), createRect(40, 40, 30, 20)), 0.0);
}

}  // namespace
