// Pixel tests of a candidate car: colour of one pixel, mirror symmetry, the
// brightness profile's swings and boxes that mix black and white.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/primitives/red_light_model.h"
#include "engine/vehicles/car_identifier.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;
using lightrig::bgr;

TEST(CandidateCarTests, ColourOfOnePixel) {
  struct Case {
    int r, g, b;
    bool red, redcid, white;
  };
  const Case cases[] = {
      {200, 20, 10, true, true, false},  // passes the second red line
      {150, 120, 120, false, false, false},
      {150, 95, 20, false, false, false},  // orange is never red under a lamp
      {150, 150, 150, false, false, true},
      {60, 150, 150, false, false, false},
      {210, 205, 200, false, false, true},
      // The third red line starts above 85 for isRed, at 85 for isRedcid.
      {85, 60, 60, false, true, false},
      {86, 60, 60, true, true, false},
      // White: each line on its own, and the first line's limits of 20.
      {210, 200, 180, false, false, false},
      {220, 200, 200, false, false, false},
      {219, 200, 200, false, false, true},
      {150, 138, 138, false, false, true},
      {90, 82, 69, false, false, true},
      // The second line's limits: G and R 10 apart, G and B 15 apart.
      {130, 121, 121, false, false, true},
      {130, 120, 120, false, false, false},
      {130, 130, 116, false, false, true},
      {130, 130, 115, false, false, false},
      // The first line's G and B 20 apart.
      {210, 210, 191, false, false, true},
      {210, 210, 190, false, false, false},
  };
  Rig rig(8, 8, true);
  const CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(rig.picture.data()), 8, 8, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
    rig.picture[0] = bgr(c.r, c.g, c.b);
    EXPECT_EQ(rig.id->isRed(view, 0, 0), c.red);
    EXPECT_EQ(rig.id->isRedcid(view, 0, 0), c.redcid);
    EXPECT_EQ(rig.id->isWhite(view, 0, 0), c.white);
  }
}

// Rows [y0, y1) of columns 10..53 of a 64-wide rig: left and right halves
// mirror each other; every row differs.
void paintMirror(Rig& rig, int y0, int y1) {
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 22; ++x) {
      const uint8_t v = static_cast<uint8_t>((x * 7 + y * 3) % 200);
      rig.gray[static_cast<size_t>(y) * 64 + 10 + x] = v;
      rig.gray[static_cast<size_t>(y) * 64 + 53 - x] = v;
    }
}

TEST(CandidateCarTests, MirrorSymmetry) {
  Rig rig(64, 64, false);
  paintMirror(rig, 0, 64);
  EXPECT_NEAR(rig.id->SymetrySimple(MyRect{10, 10, 44, 30}), 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(rig.id->SymetrySimple(MyRect{10, 10, 1, 30}), 1.0f);
  std::fill(rig.gray.begin(), rig.gray.end(), 90);
  EXPECT_FLOAT_EQ(rig.id->SymetrySimple(MyRect{10, 10, 40, 30}), 0.0f);
  // Outside the 50..120 band a size bonus is added.
  EXPECT_GE(rig.id->Symetry(rig.picture.data(), MyRect{4, 4, 40, 20}), 2.0f);
  // Only rows 4 to H - 5 are read: the rows outside, painted lopsided, do
  // not spoil a mirror-symmetric box that reaches them.
  for (int y : {0, 1, 2, 3, 60, 61, 62, 63})
    for (int x = 10; x < 54; ++x) rig.gray[static_cast<size_t>(y) * 64 + x] = x < 32 ? 250 : 0;
  paintMirror(rig, 4, 60);
  EXPECT_NEAR(rig.id->SymetrySimple(MyRect{10, 50, 44, 30}), 1.0f, 1e-5);
  EXPECT_NEAR(rig.id->SymetrySimple(MyRect{10, 0, 44, 20}), 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(rig.id->SymetrySimple(MyRect{10, 61, 44, 30}), 1.0f);  // no rows at all
}

// Sums of 8000 pixels near 200 lose their last digits in single
// precision, and a flat box then scores far outside -1..1; the sums are
// kept exact so a flat box has no correlation at all.
TEST(CandidateCarTests, AFlatWideBoxHasNoMirrorCorrelation) {
  Rig rig(240, 60, false);
  for (int v : {200, 203, 251}) {
    SCOPED_TRACE(v);
    std::fill(rig.gray.begin(), rig.gray.end(), static_cast<uint8_t>(v));
    const float s = rig.id->SymetrySimple(MyRect{20, 10, 200, 40});
    EXPECT_GE(s, -1.0f);
    EXPECT_LE(s, 1.0f);
    EXPECT_FLOAT_EQ(s, 0.0f);
    EXPECT_FLOAT_EQ(rig.id->Symetry(rig.picture.data(), MyRect{20, 10, 200, 40}), 3.0f);
  }
}

// Symetry adds 3 to any box outside 50..120 wide, or when the frame's left
// edge is more than 60 brighter than its right edge at the middle row.
TEST(CandidateCarTests, SymetrySizeAndSideBonus) {
  struct Case {
    int width, side;
    float value;
  };
  const Case cases[] = {{49, 0, 3.0f},  {50, 0, 0.0f},  {120, 0, 0.0f}, {121, 0, 3.0f},
                        {80, 60, 0.0f}, {80, 61, 3.0f}, {80, -90, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, side " << c.side);
    Rig rig(200, 64, false);
    std::fill(rig.gray.begin(), rig.gray.end(), 100);
    rig.gray[32 * 200 + 0] = static_cast<uint8_t>(100 + c.side);
    EXPECT_FLOAT_EQ(rig.id->Symetry(rig.picture.data(), MyRect{20, 5, c.width, 20}), c.value);
  }
}

TEST(CandidateCarTests, ProfileSwings) {
  Rig rig(64, 16, false);
  const int profile[] = {10, 200, 10, 200, 10, 10};  // the last column is not read
  for (int x = 0; x < 6; ++x)
    for (int y = 2; y < 6; ++y) rig.gray[static_cast<size_t>(y) * 64 + 20 + x] = static_cast<uint8_t>(profile[x]);
  const MyRect box{20, 2, 6, 5};
  EXPECT_EQ(rig.id->simplerIsMaxMinCount(box), 3);
  EXPECT_EQ(rig.id->isMaxMinCount(box), 4);
  EXPECT_EQ(rig.id->isMaxMinCountSimple(box), 4);
  // Flat: nothing swings.
  EXPECT_EQ(rig.id->simplerIsMaxMinCount(MyRect{40, 2, 10, 5}), 0);
  // A box reaching past the frame is read inside it only: columns 60..63.
  const int edge[] = {10, 200, 10, 200};
  for (int x = 0; x < 4; ++x)
    for (int y = 10; y < 16; ++y) rig.gray[static_cast<size_t>(y) * 64 + 60 + x] = static_cast<uint8_t>(edge[x]);
  EXPECT_EQ(rig.id->simplerIsMaxMinCount(MyRect{60, 10, 40, 30}), 2);
  EXPECT_EQ(rig.id->isMaxMinCount(MyRect{60, 10, 40, 30}), 3);
}

// The alternation counts: bright once above the entry level, dark again
// below the exit level; the first column starts bright above the start.
TEST(CandidateCarTests, ProfileAlternationLevels) {
  struct Case {
    std::vector<int> profile;  // the last column is not read
    int simple;                // isMaxMinCountSimple: 120 / 110 / 90
    int full;                  // isMaxMinCount: 180 / 180 / 100
  };
  const Case cases[] = {
      {{0, 111, 89, 111, 89, 0}, 4, 0},
      {{0, 110, 89, 110, 89, 0}, 0, 0},
      {{0, 111, 90, 111, 90, 0}, 1, 0},
      {{121, 89, 0}, 1, 0},
      {{120, 89, 0}, 0, 0},
      {{0, 181, 99, 181, 0}, 1, 3},
      {{0, 180, 99, 0}, 1, 0},
      {{0, 181, 100, 0}, 1, 1},
      {{181, 99, 0}, 0, 1},
      {{180, 99, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    Rig rig(64, 16, false);
    std::fill(rig.gray.begin(), rig.gray.end(), 0);
    const int n = static_cast<int>(c.profile.size());
    SCOPED_TRACE(testing::Message() << c.profile[0] << "," << c.profile[1] << "," << c.profile[2]
                                    << " (" << n << ")");
    for (int x = 0; x < n; ++x)
      for (int y = 2; y < 6; ++y)
        rig.gray[static_cast<size_t>(y) * 64 + 20 + x] = static_cast<uint8_t>(c.profile[x]);
    const MyRect box{20, 2, n, 5};
    EXPECT_EQ(rig.id->isMaxMinCountSimple(box), c.simple);
    EXPECT_EQ(rig.id->isMaxMinCount(box), c.full);
  }
}

TEST(CandidateCarTests, WrongRedLightsMixesBlackAndWhite) {
  Rig rig(64, 64, false);
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect = MyRect{10, 10, 20, 10};
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 30; ++x) rig.gray[static_cast<size_t>(y) * 64 + x] = x < 20 ? 0 : 255;
  EXPECT_TRUE(rig.id->WrongRedLights(rig.picture.data(), car));
  std::fill(rig.gray.begin(), rig.gray.end(), 120);
  EXPECT_FALSE(rig.id->WrongRedLights(rig.picture.data(), car));
  // Half outside the frame only the inside is read, against the whole box's
  // area: 18 dark and 2 bright columns of 20 inside give 0.225 and 0.025.
  // Read as the nearest pixels, the outside would add both.
  car.rect = MyRect{44, 44, 40, 40};
  for (int y = 44; y < 64; ++y)
    for (int x = 44; x < 64; ++x) rig.gray[static_cast<size_t>(y) * 64 + x] = x < 62 ? 0 : 255;
  EXPECT_FALSE(rig.id->WrongRedLights(rig.picture.data(), car));
  // The same pixels in a box inside the frame: 342 dark and 38 bright of 420.
  car.rect = MyRect{44, 44, 21, 20};
  EXPECT_TRUE(rig.id->WrongRedLights(rig.picture.data(), car));
}

// The two mixes on either side of their bounds, in a 20x10 box (area 200,
// of which 19x9 pixels are read). The fractions are single precision, so
// 60 / 200 already lies above 0.3.
TEST(CandidateCarTests, WrongRedLightsFractions) {
  struct Case {
    int dark, bright;
    bool wrong;
  };
  const Case cases[] = {{60, 60, true},  {59, 60, false}, {60, 59, false}, {101, 14, true},
                        {100, 14, false}, {101, 13, false}, {0, 171, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dark << " dark, " << c.bright << " bright");
    Rig rig(64, 64, false);
    std::fill(rig.gray.begin(), rig.gray.end(), 120);
    int k = 0;
    for (int y = 10; y < 19; ++y)
      for (int x = 10; x < 29; ++x, ++k)
        rig.gray[static_cast<size_t>(y) * 64 + x] =
            k < c.dark ? 14 : k < c.dark + c.bright ? 201 : 120;
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{10, 10, 20, 10};
    EXPECT_EQ(rig.id->WrongRedLights(rig.picture.data(), car), c.wrong);
  }
}

TEST(CandidateCarTests, RoadBelowNeedsAWideCarAndALaneTop) {
  Rig rig(320, 240, false);
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect = MyRect{100, 100, 49, 10};
  std::fill(rig.gray.begin(), rig.gray.end(), 100);
  rig.id->laneTopX = 160.0f;
  EXPECT_FALSE(rig.id->nothingBelow(rig.picture.data(), car));
  car.rect.width = 60;
  EXPECT_TRUE(rig.id->nothingBelow(rig.picture.data(), car));
  rig.id->laneTopX = 50.0f;
  EXPECT_FALSE(rig.id->nothingBelow(rig.picture.data(), car));
}

// The road below a wide car is looked at from 10 rows below it up to 100
// wide, from 20 rows below it beyond: an edge between rows 119 and 120 of a
// gray road is seen under a 100-wide car at row 100 (10 high), not under a
// 101-wide one, which sees one at row 130.
TEST(CandidateCarTests, RoadBelowIsLookedAtFromAnOffsetByWidth) {
  struct Case {
    int width, edgeRow;
    bool nothing;
  };
  for (const Case& c : {Case{100, 120, false}, Case{101, 120, true}, Case{101, 130, false}}) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, edge at " << c.edgeRow);
    Rig rig(320, 240, false);
    rig.fill(0, 0, 320, 240, bgr(100, 100, 100));
    rig.fill(0, c.edgeRow, 320, 240 - c.edgeRow, bgr(150, 150, 150));
    rig.id->laneTopX = 160.0f;
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, 100, c.width, 10};
    EXPECT_EQ(rig.id->nothingBelow(rig.picture.data(), car), c.nothing);
  }
}

// A fence: sky blue 20 rows above a wide car lower than row 30, and fewer
// than 3 dark pixels on the centre column from 9 rows below the car, and no
// bright pixel on its centre row.
TEST(CandidateCarTests, IsFenceNeedsSkyAboveAndRoadBelow) {
  struct Case {
    const char* what;
    int y, width, blue, darkBelow;
    bool brightCentre, fence;
  };
  const Case cases[] = {
      {"sky above", 100, 60, 180, 0, false, true},
      {"row 30", 30, 60, 180, 0, false, false},
      {"row 31", 31, 60, 180, 0, false, true},
      {"50 wide", 100, 50, 180, 0, false, false},
      {"51 wide", 100, 51, 180, 0, false, true},
      {"B 140 above", 100, 60, 140, 0, false, false},
      {"B 141 above", 100, 60, 141, 0, false, true},
      {"2 dark pixels below", 100, 60, 180, 2, false, true},
      {"3 dark pixels below", 100, 60, 180, 3, false, false},
      {"a bright pixel on the centre row", 100, 60, 180, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.fill(0, 0, 320, 240, bgr(100, 100, 100));
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, c.y, c.width, 10};
    const int cx = 100 + c.width / 2;
    rig.fill(cx, c.y - 20, 1, 1, bgr(c.blue - 100, c.blue - 100, c.blue));
    // The dark pixels start 9 rows below the car's last row.
    rig.fill(cx, c.y + 10 + 9, 1, c.darkBelow, bgr(20, 20, 20));
    if (c.brightCentre) rig.fill(cx + 5, c.y + 5, 1, 1, lightrig::kWhite);
    EXPECT_EQ(rig.id->IsFence(rig.picture.data(), car), c.fence);
  }
}

// Sky above the lamps: the pixel 4 rows above the car's centre is blue
// enough (B at least 100) and the car is at least 71 wide; then either,
// below row 70, one of three columns is flat (no light pixel over 80 that
// differs by more than 3 from the one above it) for 60 rows, or, above 80
// wide, more than 0.4 x (width x 10) of the samples every second row and
// column up to 90 rows above are sky blue.
TEST(CandidateCarTests, SkyAboveTheLights) {
  struct Fill {
    int x, y, w, h;
    uint32_t colour;
  };
  const uint32_t sky = bgr(100, 100, 200);
  struct Case {
    const char* what;
    int y, width;
    std::vector<Fill> paint;
    bool sky;
    bool stripes = false;  // every second row above the car 20 gray levels lighter
  };
  const Case cases[] = {
      {"dark and flat above a car at row 100", 100, 71, {{135, 96, 1, 1, bgr(0, 0, 100)}}, true},
      {"B 99 four rows above", 100, 71, {{135, 96, 1, 1, bgr(0, 0, 99)}}, false},
      {"70 wide", 100, 70, {{135, 96, 1, 1, bgr(0, 0, 100)}}, false},
      {"light gray and flat above", 100, 71,
       {{0, 30, 320, 70, bgr(100, 100, 100)}, {135, 96, 1, 1, bgr(0, 0, 100)}}, true},
      {"light gray stripes above", 100, 71,
       {{0, 30, 320, 70, bgr(100, 100, 100)}, {135, 96, 1, 1, bgr(0, 0, 100)}}, false, true},
      // At row 60 the samples are rows 40..58 and 40 columns: 400 of them.
      {"sky over 9 rows of 40 samples", 60, 81, {{100, 40, 80, 17, sky}}, true},
      {"sky over 8 rows", 60, 81, {{100, 40, 80, 15, sky}, {140, 56, 1, 1, sky}}, false},
      {"324 sky samples (0.4)", 60, 81, {{100, 40, 72, 17, sky}}, false},
      {"325 sky samples", 60, 81, {{100, 40, 72, 17, sky}, {172, 40, 1, 1, sky}}, true},
      {"white above", 60, 81, {{100, 40, 80, 17, lightrig::kWhite}}, false},
      {"80 wide", 60, 80, {{100, 40, 80, 17, sky}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    for (const Fill& f : c.paint) rig.fill(f.x, f.y, f.w, f.h, f.colour);
    if (c.stripes)
      for (int y = 31; y < 96; y += 2) rig.fill(0, y, 320, 1, bgr(120, 120, 120));
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, c.y, c.width, 10};
    EXPECT_EQ(rig.id->isSkyAboveLights(rig.picture.data(), car, 0, 0), c.sky);
  }
}

// The structure tests must stay inside the frame for any box: the sanitizer
// build catches a read outside it. On a uniform dark picture each answers
// as for no structure at all (no edge, swing, bright pavement, sky or road
// lighter than the car's shadow), whatever part of the box lies outside;
// Symetry has no variance (0) and adds its size bonus of 3 outside widths
// 50..120. Asked again, each gives the same answer and the picture is
// untouched, so nothing outside was written or left behind for the next call.
TEST(CandidateCarTests, BoxesAtTheFrameBorder) {
  Rig rig(160, 120, false);
  const CmpIplImage view =
      makeFullView(reinterpret_cast<unsigned char*>(rig.picture.data()), 160, 120, 4);
  rig.id->pairHorizonX = 80;
  rig.id->pairHorizonY = 10;
  rig.id->laneTopX = 80.0f;
  const std::vector<unsigned int> before = rig.picture;
  struct Case {
    MyRect box;
    double symmetry;
  };
  for (const Case& c : {Case{{-30, -20, 100, 40}, 0.0}, Case{{120, 100, 90, 60}, 0.0},
                        Case{{0, 0, 160, 120}, 3.0}, Case{{70, 60, 0, 0}, 3.0}}) {
    const MyRect& r = c.box;
    SCOPED_TRACE(std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) +
                 "x" + std::to_string(r.height));
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = r;
    rig.id->fixCar(car);
    CCarIdentifier& id = *rig.id;
    auto answers = [&] {
      return std::vector<double>{
          static_cast<double>(id.isMaxMin(rig.picture.data(), car)),
          static_cast<double>(id.specialNothingBelow(car)),
          static_cast<double>(id.carShadowBelow(view, car)),
          static_cast<double>(id.IsBadShadow(rig.picture.data(), car)),
          static_cast<double>(id.IsVerticalDerivative(rig.picture.data(), car)),
          static_cast<double>(id.IsFence(rig.picture.data(), car)),
          static_cast<double>(id.isBigerCarInCenter(rig.picture.data(), car)),
          static_cast<double>(id.isSkyAboveLights(rig.picture.data(), car, 0, 0)),
          static_cast<double>(id.twoCarsDay(rig.picture.data(), car, 0, 10)),
          static_cast<double>(id.isPavement(rig.picture.data(), car)),
          static_cast<double>(id.Symetry(rig.picture.data(), car.rect))};
    };
    const std::vector<double> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c.symmetry};
    EXPECT_EQ(answers(), expected);
    EXPECT_EQ(answers(), expected);
    EXPECT_TRUE(rig.picture == before) << "a structure test wrote into the picture";
  }
}

// The car's shadow on the road: the darkest row of the centre column, from
// 9 rows below a 41..100-wide car, must be dark across the car's width.
TEST(CandidateCarTests, CarShadowBelowSpansTheCar) {
  struct Case {
    const char* what;
    int row;             // the shadow's row, below the car's last row + 1
    int from, to;        // its columns
    bool shadow;
    int carX = 100;  // the 60-wide car's first column
  };
  const Case cases[] = {
      {"first row searched, across the car", 9, 100, 159, true},
      {"a row above the search", 8, 100, 159, false},
      {"starting 11 columns in", 9, 111, 159, true},
      {"starting 12 columns in", 9, 112, 159, false},
      {"ending at column 148", 9, 100, 148, true},
      {"ending at column 147", 9, 100, 147, false},
      // The walks end at the first brighter column, but not 10 columns or
      // fewer from the frame's edge: there the shadow is not measured.
      {"ending 12 columns from the right edge", 9, 249, 308, true, 249},
      {"ending 11 columns from the right edge", 9, 250, 309, false, 250},
      {"starting 12 columns from the left edge", 9, 12, 71, true, 12},
      {"starting 11 columns from the left edge", 9, 11, 70, false, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    std::fill(rig.gray.begin(), rig.gray.end(), 120);
    rig.id->laneTopX = 160.0f;
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{c.carX, 100, 60, 10};
    for (int x = c.from; x <= c.to; ++x) rig.gray[static_cast<size_t>(110 + c.row) * 320 + x] = 20;
    const CmpIplImage view = makeFullView(rig.gray.data(), 320, 240, 1);
    EXPECT_EQ(rig.id->carShadowBelow(view, car), c.shadow);
  }
}

TEST(RedLightModel, PixelTestsTakeTheNearestPixelOutsideThePicture) {
  Rig rig(4, 4, true);
  initRedLightTables();
  rig.picture[0] = lightrig::kRed;                 // top-left corner
  rig.picture[15] = lightrig::kWhite;              // bottom-right corner
  EXPECT_EQ(isRedLight(rig.picture.data(), 4, 4, -3, -2), 1);
  EXPECT_EQ(isLight(rig.picture.data(), 4, 4, 9, 7), 1);
  // The square around the corner counts the corner for each outside pixel.
  EXPECT_EQ(RedLightCountAroundPoint(rig.picture.data(), 4, 4, 0, 0, 1), 4);
}

// A face striped 4 rows by 4 in mean + 50 and mean - 50 from 2 rows above
// the band read (w rows above the car) to a row below it, so that every
// column changes between rows r - 2 and r + 2, with one flat band of `run`
// columns of the mean. The car's height makes the rows read a whole number
// of stripe pairs, so the mean is exact.
struct EdgeFaceCase {
  int width, run, mean;
  bool edges;
  int peak = 0;  // a gray painted inside the box (0: none)
};

bool verticalEdgesOnFace(const EdgeFaceCase& c) {
  Rig rig(260, 300, false);
  const int x = 10, y = 220;
  int h = 8 - (c.width - 1) % 8;
  if (h < 4) h += 8;
  for (int r = y - c.width - 2; r <= y + h; ++r) {
    const int g = ((r - (y - c.width) + 800) / 4) % 2 == 0 ? c.mean + 50 : c.mean - 50;
    rig.fill(x, r, c.width, 1, bgr(g, g, g));
  }
  rig.fill(x + 10, y - c.width - 2, c.run, c.width + h + 3, bgr(c.mean, c.mean, c.mean));
  if (c.peak > 0) rig.fill(x + c.width / 2, y + 2, 1, 1, bgr(c.peak, c.peak, c.peak));
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect = MyRect{x, y, c.width, h};
  return rig.id->IsVerticalDerivative(rig.picture.data(), car);
}

// Short edge-free runs on a bright face: the width table (when the mean is
// at least 131), the three rules for the widest boxes (from a mean of 105),
// and no pixel above 250 in the box.
TEST(CandidateCarTests, VerticalEdgesByWidthRunAndMean) {
  const EdgeFaceCase cases[] = {
      {81, 14, 131, true},
      {81, 14, 130, false},
      {81, 15, 150, false},
      {80, 14, 150, false},
      {91, 19, 150, true},
      {91, 20, 150, false},
      {90, 15, 150, false},
      {106, 29, 150, true},
      {106, 30, 150, false},
      {105, 20, 150, false},
      {141, 34, 150, true},
      {141, 35, 150, false},
      {140, 30, 150, false},
      {161, 39, 150, true},
      {161, 40, 150, false},
      {160, 35, 150, false},
      {171, 44, 150, true},
      {171, 45, 150, false},
      {170, 40, 150, false},
      {181, 49, 150, true},
      {181, 50, 150, false},
      {180, 45, 150, false},
      {201, 59, 150, true},
      {201, 60, 150, false},
      {200, 50, 150, false},
      // Below a mean of 131.
      {171, 39, 105, true},
      {171, 39, 104, false},
      {171, 40, 120, false},
      {170, 39, 120, false},
      {181, 44, 120, true},
      {181, 45, 120, false},
      {180, 40, 120, false},
      {81, 14, 120, false},
      {201, 44, 120, true},
      // A glare in the box.
      {81, 14, 150, true, 250},
      {81, 14, 150, false, 251},
  };
  for (const EdgeFaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " wide, run " << c.run << ", mean " << c.mean
                                    << ", peak " << c.peak);
    EXPECT_EQ(verticalEdgesOnFace(c), c.edges);
  }
}

// A bigger car near the horizon column: a row across at least 21 of the 40
// columns around it that changes by more than 15 between the rows above and
// below, between the stop row (the pairing horizon + W / 15) and 20 rows
// above the frame's end; some lit pixels on the first columns; and the
// candidate dark at its centre and at least 20 columns to the side.
struct BiggerCarSetup {
  int hx = 160, hy = 100;  // stop row 121
  MyRect car{20, 130, 40, 10};
  int centre = 0;               // gray at the candidate's centre
  int edgeColumns = 40;         // from hx - 20
  int top = 150, bottom = 219;  // rows of the bigger car (gray 100)
  bool litColumns = true;       // columns 0 and 1 lit on every row
  int litRowOfColumn0 = -1;     // else column 0 lit on this row only
};

bool biggerCarInCentre(const BiggerCarSetup& b) {
  Rig rig(320, 240, false);
  std::fill(rig.gray.begin(), rig.gray.end(), 0);
  rig.id->pairHorizonX = b.hx;
  rig.id->pairHorizonY = b.hy;
  auto set = [&](int x, int y, int g) {
    rig.gray[static_cast<size_t>(y) * 320 + x] = static_cast<uint8_t>(g);
  };
  for (int y = b.top; y <= b.bottom; ++y)
    for (int x = b.hx - 20; x < b.hx - 20 + b.edgeColumns; ++x) set(x, y, 100);
  for (int y = 0; y < 240; ++y)
    if (b.litColumns) set(0, y, 50), set(1, y, 50);
  if (b.litRowOfColumn0 >= 0) set(0, b.litRowOfColumn0, 50);
  set(b.car.x + b.car.width / 2, b.car.y + b.car.height / 2, b.centre);
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect = b.car;
  return rig.id->isBigerCarInCenter(rig.picture.data(), car);
}

TEST(CandidateCarTests, BiggerCarInTheCentre) {
  struct Case {
    const char* what;
    std::function<void(BiggerCarSetup&)> set;
    bool bigger;
  };
  const Case cases[] = {
      {"the candidate far left", [](BiggerCarSetup&) {}, true},
      {"its right end 20 columns left of the horizon column",
       [](BiggerCarSetup& b) {
         b.car = MyRect{20, 130, 120, 10};
       },
       true},
      {"19 columns left",
       [](BiggerCarSetup& b) {
         b.car = MyRect{20, 130, 121, 10};
       },
       false},
      {"its left end 21 columns right of it",
       [](BiggerCarSetup& b) {
         b.car = MyRect{181, 130, 40, 10};
       },
       true},
      {"20 columns right",
       [](BiggerCarSetup& b) {
         b.car = MyRect{180, 130, 40, 10};
       },
       false},
      {"a centre of 35", [](BiggerCarSetup& b) { b.centre = 35; }, true},
      {"a centre of 36", [](BiggerCarSetup& b) { b.centre = 36; }, false},
      {"the horizon column at 40",
       [](BiggerCarSetup& b) {
         b.hx = 40, b.car = MyRect{61, 130, 40, 10};
       },
       true},
      {"at 39",
       [](BiggerCarSetup& b) {
         b.hx = 39, b.car = MyRect{61, 130, 40, 10};
       },
       false},
      {"at 280", [](BiggerCarSetup& b) { b.hx = 280; }, true},
      {"at 281", [](BiggerCarSetup& b) { b.hx = 281; }, false},
      {"the bigger car across 21 columns", [](BiggerCarSetup& b) { b.edgeColumns = 21; }, true},
      {"across 20", [](BiggerCarSetup& b) { b.edgeColumns = 20; }, false},
      {"its top on the row after the stop row",
       [](BiggerCarSetup& b) { b.top = 122, b.bottom = 239; }, true},
      {"its top on the stop row", [](BiggerCarSetup& b) { b.top = 121, b.bottom = 239; }, false},
      {"its top 19 rows above the frame's end",
       [](BiggerCarSetup& b) { b.top = 221, b.bottom = 239; }, true},
      {"18 rows above", [](BiggerCarSetup& b) { b.top = 222, b.bottom = 239; }, false},
      // Columns hx - 20 up to 50 read column 0, the rest column 1.
      {"11 lit samples",
       [](BiggerCarSetup& b) {
         b.hx = 60, b.car = MyRect{101, 130, 40, 10}, b.litColumns = false, b.litRowOfColumn0 = 150;
       },
       true},
      {"10 lit samples",
       [](BiggerCarSetup& b) {
         b.hx = 61, b.car = MyRect{101, 130, 40, 10}, b.litColumns = false, b.litRowOfColumn0 = 150;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BiggerCarSetup b;
    c.set(b);
    EXPECT_EQ(biggerCarInCentre(b), c.bigger);
  }
}

// A second car's brightness: over 220 nine columns right of the car two
// rows down (a car above the horizon band over 40 wide, or any car under 40
// wide); or, for a car over 45 wide and under 7 high, over 220 in the band
// of rows 2..6 above it (columns 5 in from each side) and two columns left
// of it on its first five rows.
TEST(CandidateCarTests, TwoCarsByDay) {
  struct Px {
    int x, y, g;
  };
  struct Case {
    const char* what;
    MyRect car;
    std::vector<Px> paint;
    bool two;
  };
  const Case cases[] = {
      {"41 wide above the band, bright at the right", {100, 110, 41, 10}, {{150, 112, 221}}, true},
      {"220 there", {100, 110, 41, 10}, {{150, 112, 220}}, false},
      {"on the band's row", {100, 121, 41, 10}, {{150, 123, 221}}, false},
      {"40 wide", {100, 110, 40, 10}, {{149, 112, 221}}, false},
      {"39 wide below the band", {100, 150, 39, 10}, {{148, 152, 221}}, true},
      {"at the frame's right edge the column is clamped",
       {280, 110, 41, 10},
       {{318, 112, 221}},
       true},
      {"46 wide, 6 high, bright above and left",
       {100, 150, 46, 6},
       {{105, 148, 221}, {98, 154, 221}},
       true},
      {"7 high", {100, 150, 46, 7}, {{105, 148, 221}, {98, 154, 221}}, false},
      {"45 wide", {100, 150, 45, 6}, {{105, 148, 221}, {98, 154, 221}}, false},
      {"bright above at the band's last column",
       {100, 150, 46, 6},
       {{139, 148, 221}, {98, 154, 221}},
       true},
      {"a column past it", {100, 150, 46, 6}, {{140, 148, 221}, {98, 154, 221}}, false},
      {"a column before its first", {100, 150, 46, 6}, {{104, 148, 221}, {98, 154, 221}}, false},
      {"bright 6 rows above", {100, 150, 46, 6}, {{105, 144, 221}, {98, 154, 221}}, true},
      {"7 rows above", {100, 150, 46, 6}, {{105, 143, 221}, {98, 154, 221}}, false},
      {"1 row above", {100, 150, 46, 6}, {{105, 149, 221}, {98, 154, 221}}, false},
      {"bright left on the car's sixth row",
       {100, 150, 46, 6},
       {{105, 148, 221}, {98, 155, 221}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    std::fill(rig.gray.begin(), rig.gray.end(), 100);
    for (const Px& p : c.paint)
      rig.gray[static_cast<size_t>(p.y) * 320 + p.x] = static_cast<uint8_t>(p.g);
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = c.car;
    EXPECT_EQ(rig.id->twoCarsDay(rig.picture.data(), car, 0, 100), c.two);
  }
}

// Bright road right above and below a narrow candidate: B + 3R + 6G in the
// centre column 4 rows below the car (S0), 5 rows above it (S1), 9 and 19
// rows below it (S2, S3), against the three lines of limits.
TEST(CandidateCarTests, BadShadowBrightAboveAndBelow) {
  struct Case {
    int s0, s1, s2, s3;
    bool bad;
    int width = 40, y = 100;
  };
  const Case cases[] = {
      {2010, 1510, 1510, 1510, true},
      {2009, 1510, 1510, 1510, false},
      {2010, 1509, 1510, 1510, false},
      {2010, 1510, 1509, 1510, false},
      {2010, 1510, 1510, 1509, false},
      {1210, 2010, 810, 1010, true},
      {1209, 2010, 810, 1010, false},
      {1210, 2009, 810, 1010, false},
      {1210, 2010, 809, 1010, false},
      {1210, 2010, 810, 1009, false},
      {1210, 2110, 510, 1210, true},
      {1209, 2110, 510, 1210, false},
      {1210, 2109, 510, 1210, false},
      {1210, 2110, 509, 1210, false},
      {1210, 2110, 510, 1209, false},
      {2010, 1510, 1510, 1510, true, 49},
      {2010, 1510, 1510, 1510, false, 50},
      // The bottom row at H - 30 and at H - 29.
      {2010, 1510, 1510, 1510, true, 40, 201},
      {2010, 1510, 1510, 1510, false, 40, 202},
  };
  auto ofBrightness = [](int n) { return bgr(n / 10, n / 10, n / 10 + n % 10); };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s0 << " " << c.s1 << " " << c.s2 << " " << c.s3 << ", "
                                    << c.width << " wide at row " << c.y);
    Rig rig(320, 240, false);
    const int cx = 100 + c.width / 2, below = c.y + 10;
    rig.fill(cx, below + 4, 1, 1, ofBrightness(c.s0));
    rig.fill(cx, c.y - 5, 1, 1, ofBrightness(c.s1));
    rig.fill(cx, below + 9, 1, 1, ofBrightness(c.s2));
    rig.fill(cx, below + 19, 1, 1, ofBrightness(c.s3));
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, c.y, c.width, 10};
    EXPECT_EQ(rig.id->IsBadShadow(rig.picture.data(), car), c.bad);
  }
}

// The stricter plain-road test: rows 2 apart from 2 rows below the car, in
// the lanes' top column and the centre column, differ by at most 12, over
// at least 21 rows; the car 50 wide or more, centre 60 or brighter, the
// lanes' top right of column 50.
TEST(CandidateCarTests, SpecialNothingBelow) {
  struct Case {
    const char* what;
    std::function<void(Rig&, Cart&)> set;
    bool nothing;
  };
  // The car is (100, 100) 60 x 10; pairs of rows (112, 114) to (171, 173).
  const Case cases[] = {
      {"a plain road", [](Rig&, Cart&) {}, true},
      {"a step of 12 down the centre column",
       [](Rig& r, Cart&) { r.fill(130, 150, 1, 90, bgr(112, 112, 112)); }, true},
      {"a step of 13", [](Rig& r, Cart&) { r.fill(130, 150, 1, 90, bgr(113, 113, 113)); }, false},
      {"a step of 13 down the lanes' top column",
       [](Rig& r, Cart&) { r.fill(200, 150, 1, 90, bgr(113, 113, 113)); }, false},
      {"a step from row 174", [](Rig& r, Cart&) { r.fill(0, 174, 320, 66, bgr(150, 150, 150)); },
       true},
      {"a step from row 173", [](Rig& r, Cart&) { r.fill(0, 173, 320, 67, bgr(150, 150, 150)); },
       false},
      {"lighter down to row 111", [](Rig& r, Cart&) { r.fill(0, 0, 320, 112, bgr(150, 150, 150)); },
       true},
      {"lighter down to row 112", [](Rig& r, Cart&) { r.fill(0, 0, 320, 113, bgr(150, 150, 150)); },
       false},
      {"21 rows before the frame's last 20", [](Rig&, Cart& c) { c.rect.y = 186; }, true},
      {"20 rows", [](Rig&, Cart& c) { c.rect.y = 187; }, false},
      {"a centre of 60", [](Rig& r, Cart&) { r.fill(130, 105, 1, 1, bgr(60, 60, 60)); }, true},
      {"a centre of 59", [](Rig& r, Cart&) { r.fill(130, 105, 1, 1, bgr(59, 59, 59)); }, false},
      {"50 wide", [](Rig&, Cart& c) { c.rect.width = 50; }, true},
      {"49 wide", [](Rig&, Cart& c) { c.rect.width = 49; }, false},
      {"the lanes' top at 51", [](Rig& r, Cart&) { r.id->laneTopX = 51.0f; }, true},
      {"at 50", [](Rig& r, Cart&) { r.id->laneTopX = 50.0f; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.fill(0, 0, 320, 240, bgr(100, 100, 100));
    rig.id->laneTopX = 200.0f;
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, 100, 60, 10};
    c.set(rig, car);
    EXPECT_EQ(rig.id->specialNothingBelow(car), c.nothing);
  }
}

// Pavement below the car, by its counts: over the rows from the car's last
// row down 39 rows (ending 10 above the frame's end) and its columns but
// the last, dark pixels (gray 80 or less) and bright ones. The bright road
// here is green enough to be neither white nor red paint.
TEST(CandidateCarTests, PavementByTheDarkAndBrightCountsBelow) {
  struct Case {
    const char* what;
    int width, gap, dark;
    bool pavement;
    int y = 100;
  };
  // 40 rows x (w - 1) columns are counted; 21 rows for a car at row 200.
  const Case cases[] = {
      {"81 wide, 202 dark (under 2.5 w)", 81, 0, 202, true},
      {"203 dark", 81, 0, 203, false},
      {"80 wide, 79 dark (under w)", 80, 0, 79, true},
      {"80 dark", 80, 0, 80, false},
      {"all dark under a 50-wide car with a 19 gap", 50, 19, 1960, true},
      {"49 bright", 50, 19, 1911, true},
      {"50 bright", 50, 19, 1910, false},
      {"a 20 gap (0.4 in single precision lies above 0.4)", 50, 20, 1960, false},
      {"1001 dark of 1029", 50, 19, 1001, true, 200},
      {"1000 dark", 50, 19, 1000, false, 200},
      {"the bottom row at H - 19", 50, 19, 1960, false, 212},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.fill(0, 0, 320, 240, bgr(60, 120, 60));
    const int bottom = c.y + 9;
    int k = 0;
    for (int y = bottom; y < std::min(c.y + 49, 230) && k < c.dark; ++y)
      for (int x = 100; x <= 100 + c.width - 2 && k < c.dark; ++x, ++k)
        rig.fill(x, y, 1, 1, lightrig::kDark);
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, c.y, c.width, 10};
    car.gapStart = 105;
    car.gapWidth = c.gap;
    EXPECT_EQ(rig.id->isPavement(rig.picture.data(), car), c.pavement);
  }
}

// Red paint on the car's centre column, dark 5 rows above the car and bright
// 4 rows below it.
TEST(CandidateCarTests, PavementByRedPaintOnTheCar) {
  struct Case {
    int above, below;
    bool pavement;
  };
  for (const Case& c : {Case{59, 101, true}, Case{60, 101, false}, Case{59, 100, false}}) {
    SCOPED_TRACE(testing::Message() << c.above << " above, " << c.below << " below");
    Rig rig(320, 240, false);
    rig.fill(0, 0, 320, 240, bgr(60, 120, 60));
    rig.fill(125, 102, 1, 1, lightrig::kRed);
    rig.fill(125, 95, 1, 1, bgr(c.above, c.above, c.above));
    rig.fill(125, 114, 1, 1, bgr(c.below, c.below, c.below));
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, 100, 50, 10};
    car.gapStart = 105;
    car.gapWidth = 25;
    EXPECT_EQ(rig.id->isPavement(rig.picture.data(), car), c.pavement);
  }
}

// Red-and-white road paint on the car's centre row, on a dark picture. The
// car is (100, 150), 10 high with lamps 10 wide unless a case says more.
struct PaintCase {
  const char* what;
  std::function<void(Rig&, Cart&)> set;
  bool paint;
};

void paintColumns(Rig& rig, const Cart& car, std::initializer_list<int> columns, uint32_t colour) {
  const int cy = car.rect.y + car.rect.height / 2;
  for (int c : columns) rig.fill(car.rect.x + c, cy, 1, 1, colour);
}
// Runs from the car's first column along its centre row: `ref` columns of
// the reference gray 30, `white` of white, `ref2` of the reference again;
// the rest stays dark (34.6 from the reference: not near it).
void paintRuns(Rig& rig, const Cart& car, int ref, int white, int ref2) {
  const int cy = car.rect.y + car.rect.height / 2, x = car.rect.x;
  rig.fill(x, cy, ref, 1, bgr(30, 30, 30));
  rig.fill(x + ref, cy, white, 1, lightrig::kWhite);
  rig.fill(x + ref + white, cy, ref2, 1, bgr(30, 30, 30));
}
// Rows of bright green above the car's centre column, from 50 rows above.
void greenAbove(Rig& rig, const Cart& car, int rows) {
  rig.fill(car.rect.x + car.rect.width / 2, car.rect.y - 50, 1, rows, bgr(20, 100, 20));
}

const uint32_t kPaintWhite = bgr(200, 200, 200);

const PaintCase kPaintCases[] = {
    // Red, white, red, white, red at tenths 1, 3, 5, 7, 9.
    {"red and white in turn",
     [](Rig& r, Cart& c) {
       paintColumns(r, c, {10, 50, 90}, lightrig::kRed);
       paintColumns(r, c, {30, 70}, kPaintWhite);
     },
     true},
    {"the last red missing",
     [](Rig& r, Cart& c) {
       paintColumns(r, c, {10, 50}, lightrig::kRed);
       paintColumns(r, c, {30, 70}, kPaintWhite);
     },
     false},
    {"the same with the bottom row at H - 30",
     [](Rig& r, Cart& c) {
       c.rect.y = 201;
       paintColumns(r, c, {10, 50, 90}, lightrig::kRed);
       paintColumns(r, c, {30, 70}, kPaintWhite);
     },
     true},
    {"at H - 29",
     [](Rig& r, Cart& c) {
       c.rect.y = 202;
       paintColumns(r, c, {10, 50, 90}, lightrig::kRed);
       paintColumns(r, c, {30, 70}, kPaintWhite);
     },
     false},
    {"131 wide with lamps of 20",
     [](Rig& r, Cart& c) {
       c.rect.width = 131, c.leftLight.width = 20, c.rightLight.width = 19;
       paintColumns(r, c, {13, 65, 117}, lightrig::kRed);
       paintColumns(r, c, {39, 91}, kPaintWhite);
     },
     true},
    {"131 wide with lamps under 20",
     [](Rig& r, Cart& c) {
       c.rect.width = 131, c.leftLight.width = 19, c.rightLight.width = 19;
       paintColumns(r, c, {13, 65, 117}, lightrig::kRed);
       paintColumns(r, c, {39, 91}, kPaintWhite);
     },
     false},
    // Both lamps wider than 25 (22 when under 12 high) over a bright road
    // 19 and 59 rows below (the lower row clamped to H - 20).
    {"lamps of 26, 12 high, bright below",
     [](Rig& r, Cart& c) {
       c.rect.height = 12, c.gapStart = 126, c.gapWidth = 48;
       r.fill(150, 181, 1, 1, bgr(81, 81, 81));
       r.fill(150, 220, 1, 1, bgr(81, 81, 81));
     },
     true},
    {"809 at the lower row",
     [](Rig& r, Cart& c) {
       c.rect.height = 12, c.gapStart = 126, c.gapWidth = 48;
       r.fill(150, 181, 1, 1, bgr(81, 81, 81));
       r.fill(150, 220, 1, 1, bgr(80, 80, 89));
     },
     false},
    {"a left lamp of 25",
     [](Rig& r, Cart& c) {
       c.rect.height = 12, c.gapStart = 125, c.gapWidth = 49;
       r.fill(150, 181, 1, 1, bgr(81, 81, 81));
       r.fill(150, 220, 1, 1, bgr(81, 81, 81));
     },
     false},
    {"lamps of 23, 11 high",
     [](Rig& r, Cart& c) {
       c.rect.height = 11, c.gapStart = 123, c.gapWidth = 54;
       r.fill(150, 180, 1, 1, bgr(81, 81, 81));
       r.fill(150, 220, 1, 1, bgr(81, 81, 81));
     },
     true},
    {"a right lamp of 22, 11 high",
     [](Rig& r, Cart& c) {
       c.rect.height = 11, c.gapStart = 123, c.gapWidth = 55;
       r.fill(150, 180, 1, 1, bgr(81, 81, 81));
       r.fill(150, 220, 1, 1, bgr(81, 81, 81));
     },
     false},
    // A wide gap: red at tenths 1, 3, 9, white at 4 and at 65 hundredths.
    {"61 wide, a 22 gap",
     [](Rig& r, Cart& c) {
       c.rect.width = 61, c.gapWidth = 22;
       paintColumns(r, c, {6, 18, 54}, lightrig::kRed);
       paintColumns(r, c, {24, 39}, kPaintWhite);
     },
     true},
    {"60 wide",
     [](Rig& r, Cart& c) {
       c.rect.width = 60, c.gapWidth = 22;
       paintColumns(r, c, {6, 18, 54}, lightrig::kRed);
       paintColumns(r, c, {24, 39}, kPaintWhite);
     },
     false},
    {"a 21 gap",
     [](Rig& r, Cart& c) {
       c.rect.width = 61, c.gapWidth = 21;
       paintColumns(r, c, {6, 18, 54}, lightrig::kRed);
       paintColumns(r, c, {24, 39}, kPaintWhite);
     },
     false},
    // Alternations from the reference at (x + 3, cy), white first: four
    // under a bright centre on a car over 95 wide.
    {"96 wide, 4 alternations, a centre of 710",
     [](Rig& r, Cart& c) {
       c.rect.width = 96;
       paintRuns(r, c, 20, 10, 10);
       r.fill(140, 155, 55, 1, lightrig::kWhite);
       r.fill(148, 155, 1, 1, bgr(60, 80, 50));
     },
     true},
    {"a centre of 709",
     [](Rig& r, Cart& c) {
       c.rect.width = 96;
       paintRuns(r, c, 20, 10, 10);
       r.fill(140, 155, 55, 1, lightrig::kWhite);
       r.fill(148, 155, 1, 1, bgr(60, 80, 49));
     },
     false},
    {"3 alternations",
     [](Rig& r, Cart& c) {
       c.rect.width = 96;
       paintRuns(r, c, 20, 10, 65);
       r.fill(148, 155, 1, 1, bgr(60, 80, 50));
     },
     false},
    {"95 wide",
     [](Rig& r, Cart& c) {
       c.rect.width = 95;
       paintRuns(r, c, 20, 10, 10);
       r.fill(140, 155, 54, 1, lightrig::kWhite);
       r.fill(147, 155, 1, 1, bgr(60, 80, 50));
     },
     false},
    // Three alternations under a green verge above the car.
    {"3 alternations, 5 green rows",
     [](Rig& r, Cart& c) {
       c.rect.width = 60;
       paintRuns(r, c, 10, 21, 1);
       greenAbove(r, c, 5);
     },
     true},
    {"4 green rows",
     [](Rig& r, Cart& c) {
       c.rect.width = 60;
       paintRuns(r, c, 10, 21, 1);
       greenAbove(r, c, 4);
     },
     false},
    {"2 alternations",
     [](Rig& r, Cart& c) {
       c.rect.width = 60;
       paintRuns(r, c, 13, 21, 0);
       greenAbove(r, c, 5);
     },
     false},
    {"10 near the reference (not above w / 6)",
     [](Rig& r, Cart& c) {
       c.rect.width = 60;
       paintRuns(r, c, 9, 21, 1);
       greenAbove(r, c, 5);
     },
     false},
    {"the car at row 100",
     [](Rig& r, Cart& c) {
       c.rect.width = 60, c.rect.y = 100;
       paintRuns(r, c, 10, 21, 1);
       greenAbove(r, c, 5);
     },
     false},
    {"51 wide",
     [](Rig& r, Cart& c) {
       c.rect.width = 51;
       paintRuns(r, c, 10, 21, 1);
       greenAbove(r, c, 5);
     },
     true},
    {"50 wide",
     [](Rig& r, Cart& c) {
       c.rect.width = 50;
       paintRuns(r, c, 10, 21, 1);
       greenAbove(r, c, 5);
     },
     false},
};

class RedPavementCase : public ::testing::TestWithParam<PaintCase> {};

TEST_P(RedPavementCase, ReadsTheCarsCentreRow) {
  Rig rig(320, 240, false);
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect = MyRect{100, 150, 100, 10};
  car.leftLight.width = car.rightLight.width = 10;
  car.gapStart = 105;
  car.gapWidth = 10;
  GetParam().set(rig, car);
  const CmpIplImage view =
      makeFullView(reinterpret_cast<unsigned char*>(rig.picture.data()), 320, 240, 4);
  EXPECT_EQ(rig.id->isRedPaveMent(view, car), GetParam().paint);
}

void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.what; }

INSTANTIATE_TEST_SUITE_P(Steps, RedPavementCase, ::testing::ValuesIn(kPaintCases),
                         [](const ::testing::TestParamInfo<PaintCase>& i) {
                           return "case_" + std::to_string(i.index);
                         });

}  // namespace
