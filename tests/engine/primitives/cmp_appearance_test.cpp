#include <gtest/gtest.h>

#include <cmath>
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
  EXPECT_EQ(c->IsGreen(gray.fullView()), 0);
  EXPECT_EQ(c->IsGreen1(gray.fullView()), 0);
}

}  // namespace
