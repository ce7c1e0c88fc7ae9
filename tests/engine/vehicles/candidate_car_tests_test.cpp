// Pixel tests of a candidate car: colour of one pixel, mirror symmetry, the
// brightness profile's swings and boxes that mix black and white.

#include <gtest/gtest.h>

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

TEST(CandidateCarTests, MirrorSymmetry) {
  Rig rig(64, 64, false);
  // Left and right halves mirror each other; every row differs.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 22; ++x) {
      const uint8_t v = static_cast<uint8_t>((x * 7 + y * 3) % 200);
      rig.gray[static_cast<size_t>(y) * 64 + 10 + x] = v;
      rig.gray[static_cast<size_t>(y) * 64 + 53 - x] = v;
    }
  EXPECT_NEAR(rig.id->SymetrySimple(MyRect{10, 10, 44, 30}), 1.0f, 1e-5);
  EXPECT_FLOAT_EQ(rig.id->SymetrySimple(MyRect{10, 10, 1, 30}), 1.0f);
  std::fill(rig.gray.begin(), rig.gray.end(), 90);
  EXPECT_FLOAT_EQ(rig.id->SymetrySimple(MyRect{10, 10, 40, 30}), 0.0f);
  // Outside the 50..120 band a size bonus is added.
  EXPECT_GE(rig.id->Symetry(rig.picture.data(), MyRect{4, 4, 40, 20}), 2.0f);
  // A box past the frame reads only the rows inside it.
  rig.id->SymetrySimple(MyRect{50, 60, 40, 30});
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
  // A box reaching past the frame is read inside it only.
  EXPECT_GE(rig.id->simplerIsMaxMinCount(MyRect{50, 10, 40, 30}), 0);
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
  // Half outside the frame: only the inside is read.
  car.rect = MyRect{50, 50, 40, 40};
  EXPECT_FALSE(rig.id->WrongRedLights(rig.picture.data(), car));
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

// The structure tests must stay inside the frame for any box: the sanitizer
// build catches a read outside it; here, each test only reads the picture and
// gives the same answers when asked again, so nothing outside was written or
// left behind for the next call.
TEST(CandidateCarTests, BoxesAtTheFrameBorder) {
  Rig rig(160, 120, false);
  const CmpIplImage view =
      makeFullView(reinterpret_cast<unsigned char*>(rig.picture.data()), 160, 120, 4);
  rig.id->pairHorizonX = 80;
  rig.id->pairHorizonY = 10;
  rig.id->laneTopX = 80.0f;
  const std::vector<unsigned int> before = rig.picture;
  for (const MyRect& r : {MyRect{-30, -20, 100, 40}, MyRect{120, 100, 90, 60}, MyRect{0, 0, 160, 120},
                          MyRect{70, 60, 0, 0}}) {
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
    const std::vector<double> first = answers();
    EXPECT_EQ(answers(), first);
    EXPECT_TRUE(rig.picture == before) << "a structure test wrote into the picture";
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
