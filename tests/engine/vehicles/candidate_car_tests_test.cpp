// Pixel tests of a candidate car: colour of one pixel, mirror symmetry, the
// brightness profile's swings and boxes that mix black and white.

#include <gtest/gtest.h>

#include <algorithm>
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
      {200, 20, 10, true, true, false},    // passes the second red line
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
  };
  const Case cases[] = {
      {"first row searched, across the car", 9, 100, 159, true},
      {"a row above the search", 8, 100, 159, false},
      {"starting 11 columns in", 9, 111, 159, true},
      {"starting 12 columns in", 9, 112, 159, false},
      {"ending at column 148", 9, 100, 148, true},
      {"ending at column 147", 9, 100, 147, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    std::fill(rig.gray.begin(), rig.gray.end(), 120);
    rig.id->laneTopX = 160.0f;
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = MyRect{100, 100, 60, 10};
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

}  // namespace
