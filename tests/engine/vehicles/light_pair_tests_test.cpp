// Pairing geometry: how two lamps make a candidate car (also against the
// track's lamps), when two candidates are the same car, how further lamps
// beside or inside a candidate speak against it, and degenerate boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/primitives/image_view.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/light_geometry.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;
using lightrig::light;

TEST(CombineRects, TwoEqualLevelLampsMakeACar) {
  CCarIdentifier id(640, 480);
  Cart car;
  EXPECT_TRUE(id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{150, 200, 10, 10}, car));
  EXPECT_EQ(car.rect.x, 100);
  EXPECT_EQ(car.rect.y, 200);
  EXPECT_EQ(car.rect.width, 59);
  EXPECT_EQ(car.rect.height, 10);
  EXPECT_EQ(car.gapWidth, 39);
  EXPECT_EQ(car.gapStart, 110);
  EXPECT_EQ(car.leftLight.x, 100);
  EXPECT_EQ(car.rightLight.x, 150);
  // Either order gives the same car.
  Cart swapped;
  EXPECT_TRUE(id.CombineRects(MyRect{150, 200, 10, 10}, MyRect{100, 200, 10, 10}, swapped));
  EXPECT_EQ(swapped.rect.width, 59);
  EXPECT_EQ(swapped.leftLight.x, 100);
}

TEST(CombineRects, PlainPairRule) {
  struct Case {
    const char* what;
    MyRect a, b;
    bool pair;
    int confirmations = 0;
  };
  const Case cases[] = {
      {"level", {100, 200, 10, 10}, {150, 200, 10, 10}, true},
      {"30 rows apart", {100, 200, 10, 10}, {150, 230, 10, 10}, false},
      {"6 rows apart (the tolerance on 640 columns)", {100, 200, 10, 10}, {150, 206, 10, 10}, true},
      {"7 rows apart", {100, 200, 10, 10}, {150, 207, 10, 10}, false},
      {"10 wide beside 31 wide", {100, 200, 10, 10}, {150, 200, 31, 10}, false},
      {"10 wide beside 29 wide", {100, 200, 10, 10}, {150, 200, 29, 10}, true},
      {"10 wide beside 30 wide", {100, 200, 10, 10}, {150, 200, 30, 10}, false},
      // Two lamps wider than 50 may lie 10 rows apart; one wide lamp does
      // not widen the tolerance.
      {"both wider than 50, 10 rows apart", {100, 200, 60, 10}, {200, 210, 60, 10}, true},
      {"both wider than 50, 11 rows apart", {100, 200, 60, 10}, {200, 211, 60, 10}, false},
      {"one wider than 50, 10 rows apart", {100, 200, 60, 10}, {200, 210, 21, 10}, false},
      // Lamps 20 high add 20/18 rows, after 13 confirmations 20/4.
      {"20 high, 7 rows apart", {100, 200, 10, 20}, {150, 207, 10, 20}, true, 12},
      {"20 high, 8 rows apart", {100, 200, 10, 20}, {150, 208, 10, 20}, false, 12},
      {"20 high, 11 rows apart, 13 confirmations", {100, 200, 10, 20}, {150, 211, 10, 20}, true, 13},
      {"20 high, 12 rows apart, 13 confirmations", {100, 200, 10, 20}, {150, 212, 10, 20}, false, 13},
      {"heights 10 and 25", {100, 200, 10, 10}, {150, 193, 10, 25}, false},
      {"touching lamps", {100, 200, 10, 10}, {109, 200, 10, 10}, false},
      {"gap above the height less 4", {100, 200, 10, 10}, {116, 200, 10, 10}, true},
      {"zero-sized lamp", {100, 200, 0, 0}, {150, 200, 10, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCarIdentifier id(640, 480);
    id.confirmCount = c.confirmations;
    Cart car;
    EXPECT_EQ(id.CombineRects(c.a, c.b, car), c.pair);
  }
}

TEST(CombineRects, AtNightLampsFiveTimesTheStableOnesAreNoPair) {
  Rig rig(640, 480, true);
  CCarIdentifier& id = *rig.id;
  id.CombineRects(MyRect{100, 200, 4, 4}, MyRect{150, 200, 4, 4}, id.stableCar);
  Cart car;
  EXPECT_FALSE(id.CombineRects(MyRect{100, 200, 21, 12}, MyRect{180, 200, 13, 12}, car));
  EXPECT_TRUE(id.CombineRects(MyRect{100, 200, 11, 12}, MyRect{180, 200, 11, 12}, car));
}

TEST(OverlappingCars, SameCarWithinTheTolerance) {
  CCarIdentifier id(640, 480);
  Cart a, b;
  id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{150, 200, 10, 10}, a);
  int band = -1, box = -1;
  EXPECT_TRUE(id.OverlappingCars(a, a, band, box, true));
  EXPECT_EQ(band, 0);
  EXPECT_EQ(box, 0);
  // The outer box moved by more than the tolerance, the gap stayed put: the
  // lamps grew outward.
  id.CombineRects(MyRect{93, 200, 17, 10}, MyRect{150, 200, 17, 10}, b);
  EXPECT_TRUE(id.OverlappingCars(a, b, band, box, true));
  EXPECT_FALSE(id.OverlappingCars(a, b, band, box, false));
  EXPECT_EQ(box, 7);
  // Moved as a whole.
  id.CombineRects(MyRect{110, 200, 10, 10}, MyRect{160, 200, 10, 10}, b);
  EXPECT_FALSE(id.OverlappingCars(a, b, band, box, true));
  // Same columns, rows far apart.
  id.CombineRects(MyRect{100, 260, 10, 10}, MyRect{150, 260, 10, 10}, b);
  EXPECT_FALSE(id.OverlappingCars(a, b, band, box, true));
  // The outer box moved beyond the tolerance (5): the gap may start 5
  // columns off, not 6.
  id.CombineRects(MyRect{93, 200, 22, 10}, MyRect{150, 200, 17, 10}, b);
  ASSERT_EQ(b.gapStart, 115);
  EXPECT_TRUE(id.OverlappingCars(a, b, band, box, true));
  id.CombineRects(MyRect{93, 200, 23, 10}, MyRect{150, 200, 17, 10}, b);
  EXPECT_FALSE(id.OverlappingCars(a, b, band, box, true));
}

TEST(WasJoindBefore, OnlyAWiderCandidateSharingAnEdge) {
  CCarIdentifier id(640, 480);
  Cart prev, wider, narrower;
  id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{150, 200, 10, 10}, prev);
  id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{158, 200, 10, 10}, wider);
  id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{145, 200, 10, 10}, narrower);
  id.lastCar.rightLight.width = 20;
  EXPECT_TRUE(id.wasJoindBefore(prev, wider, true));
  EXPECT_FALSE(id.wasJoindBefore(prev, wider, false));
  EXPECT_FALSE(id.wasJoindBefore(prev, narrower, true));
  id.lastCar.rightLight.width = 15;
  EXPECT_FALSE(id.wasJoindBefore(prev, wider, true));
  // Sharing the right edge, the last car's left lamp decides.
  Cart widerLeft;
  id.CombineRects(MyRect{92, 200, 10, 10}, MyRect{150, 200, 10, 10}, widerLeft);
  ASSERT_EQ(rightOf(widerLeft.rect), rightOf(prev.rect));
  id.lastCar.leftLight.width = 16;
  EXPECT_TRUE(id.wasJoindBefore(prev, widerLeft, true));
  id.lastCar.leftLight.width = 15;
  EXPECT_FALSE(id.wasJoindBefore(prev, widerLeft, true));
}

TEST(LightGeometry, SizeMismatchAndRatiosOfDegenerateBoxes) {
  EXPECT_FLOAT_EQ(sizeMismatch(MyRect{0, 0, 10, 10}, MyRect{5, 5, 10, 10}), 2.0f);
  EXPECT_FLOAT_EQ(sizeMismatch(MyRect{0, 0, 20, 10}, MyRect{5, 5, 10, 5}), 5.0f);
  // A lamp of width or height 0 is a poor match, never a division by zero.
  const float zero = sizeMismatch(MyRect{0, 0, 0, 0}, MyRect{5, 5, 10, 10});
  EXPECT_TRUE(std::isfinite(zero));
  EXPECT_FLOAT_EQ(zero, 101.0f);
  EXPECT_EQ(widthRatio(0, 10), 0.0);
  EXPECT_EQ(widthRatio(-3, 10), 0.0);
  EXPECT_DOUBLE_EQ(widthRatio(5, 10), 0.5);
  const MyRect c = clipBox(MyRect{-5, 230, 20, 30}, 320, 240);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.width, 15);
  EXPECT_EQ(c.height, 10);
  EXPECT_EQ(clipBox(MyRect{400, 10, 20, 20}, 320, 240).width, 0);
  // A box without columns keeps nothing, rows neither.
  const MyRect flat = clipBox(MyRect{10, 10, 0, 5}, 320, 240);
  EXPECT_EQ(flat.width, 0);
  EXPECT_EQ(flat.height, 0);
}

TEST(IntersectingLights, AFurtherLampInTheGap) {
  Rig rig(640, 480, false);
  CCarIdentifier& id = *rig.id;
  std::vector<carLight> lights = {light(100, 200, 10, 10, 0), light(150, 200, 10, 10, 1),
                                  light(118, 200, 8, 10, 2)};
  Cart car;
  id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{150, 200, 10, 10}, car);
  EXPECT_TRUE(id.HasIntersectingLights(lights.data(), 3, 0, 1, car));
  // A blob that belongs to one of the pair does not count.
  lights[2].partner = 0;
  EXPECT_FALSE(id.HasIntersectingLights(lights.data(), 3, 0, 1, car));
  // On the car's axis it does not count either.
  lights[2] = light(126, 200, 8, 10, 2);
  EXPECT_FALSE(id.HasIntersectingLights(lights.data(), 3, 0, 1, car));
  // A zero-wide blob counts as one pixel wide: beside 10-wide lamps it is
  // a light in the gap, beside 30-wide ones (30 / 1 > 2.5) it is not.
  lights[2] = light(118, 200, 0, 10, 2);
  EXPECT_TRUE(id.HasIntersectingLights(lights.data(), 3, 0, 1, car));
  lights[0].width = lights[1].width = 30;
  EXPECT_FALSE(id.HasIntersectingLights(lights.data(), 3, 0, 1, car));
  // The blob must share a row with the car (rows 200 to 209) beyond its
  // first and last rows.
  lights[0].width = lights[1].width = 10;
  for (const int y : {191, 192, 208, 209}) {
    SCOPED_TRACE(y);
    lights[2] = light(118, y, 8, 10, 2);
    EXPECT_EQ(id.HasIntersectingLights(lights.data(), 3, 0, 1, car), y == 192 || y == 208);
  }
}

// Two further blobs inside the car, one of them sized more like the left
// lamp than the right lamp is: the pair is doubtful. A blob counts when it
// lies strictly inside the car's columns and shares a row with it beyond
// its edge rows, or its centre row lies strictly inside the car's rows.
TEST(IntersectingLights, TwoFurtherBlobsInsideTheCar) {
  struct Case {
    const char* what;
    MyRect second;
    int count;
    bool doubtful;
  };
  const Case cases[] = {
      {"both inside", {135, 200, 10, 10}, 4, true},
      {"the second past the count", {135, 200, 10, 10}, 3, false},
      {"the second below the car's last row", {135, 213, 10, 10}, 4, false},
      {"the second one row high on the car's first row", {135, 200, 10, 1}, 4, false},
      {"the second one row high on the second row", {135, 201, 10, 1}, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(640, 480, false);
    CCarIdentifier& id = *rig.id;
    const MyRect& b = c.second;
    std::vector<carLight> lights = {light(100, 200, 10, 10, 0), light(150, 200, 10, 14, 1),
                                    light(120, 200, 10, 10, 2), light(b.x, b.y, b.width, b.height, 3)};
    Cart car;
    id.CombineRects(MyRect{100, 200, 10, 10}, MyRect{150, 200, 10, 14}, car);
    ASSERT_EQ(car.rect.height, 14);
    EXPECT_EQ(id.HasIntersectingLightsSimplePlus(lights.data(), c.count, 0, 1, car), c.doubtful);
  }
}

// A lamp that pairs with the kept lamp better than the replaced one is
// found from the first index given, the first of the list included.
TEST(LookForOtherSideLight, FromTheFirstIndexOn) {
  Rig rig(640, 480, false);
  CCarIdentifier& id = *rig.id;
  const MyRect replaced{100, 204, 12, 10}, kept{150, 200, 10, 10};
  std::vector<carLight> lights = {light(40, 200, 10, 10, 0)};
  for (int first : {0, 1}) {
    SCOPED_TRACE(first);
    Cart car = CCarIdentifier::GetEmptyCar();
    id.LookForOtherSideLight(car, lights.data(), 1, first, replaced, kept, false);
    EXPECT_EQ(car.rect.x, first == 0 ? 40 : 0);
    EXPECT_EQ(car.rect.width, first == 0 ? 119 : 0);
  }
}

TEST(IdentifyCar, NoLampsNoCar) {
  Rig rig(640, 480, true);
  Cart out;
  bool kept = true;
  int count = 0;
  EXPECT_FALSE(rig.id->IdentifyCar(nullptr, rig.picture.data(), nullptr, count, 320, 0, 0, 30.0f,
                                   out, kept, nullptr));
  EXPECT_EQ(out.rect.width, 0);
  EXPECT_FALSE(kept);
  EXPECT_EQ(rig.id->GetStableCount(), 0);
}

TEST(IdentifyCar, ExpectedWidthAndTheTenCandidateLimit) {
  struct Case {
    int expected;
    int rightX;
    int stored;
  };
  // A car of the lamps 100 and rightX (10 wide): width rightX - 91.
  for (const Case& c : {Case{60, 181, 0}, Case{60, 171, 1}, Case{0, 181, 1}}) {
    SCOPED_TRACE(c.rightX);
    Rig rig(640, 480, false);
    rig.keepEveryCandidate();  // the storing rules are under test, not the cascade
    std::vector<carLight> lights = {light(100, 200, 10, 10, 0), light(c.rightX, 200, 10, 10, 1)};
    int count = 2;
    Cart out;
    bool kept = false;
    rig.id->IdentifyCar(nullptr, rig.picture.data(), lights.data(), count, 320, 0, c.expected,
                        30.0f, out, kept, nullptr);
    EXPECT_EQ(goodCarsCount, c.stored);
  }
  // Twelve level lamps give far more than ten pairs; ten are kept.
  Rig rig(640, 480, false);
  rig.keepEveryCandidate();
  std::vector<carLight> lights;
  for (int k = 0; k < 12; ++k) lights.push_back(light(40 + 45 * k, 200, 10, 10, k));
  int count = 12;
  Cart out;
  bool kept = false;
  rig.id->IdentifyCar(nullptr, rig.picture.data(), lights.data(), count, 320, 0, 0, 30.0f, out,
                      kept, nullptr);
  EXPECT_EQ(goodCarsCount, 10);
}

}  // namespace

namespace {

using lightrig::Rig;
using lightrig::light;

// The lamps of a followed car.
struct PairTrackLamps {
  MyRect left, right;
};

// Every pair below lies 8 or more rows askew, beyond the row tolerance of
// the plain pair rule (6 on 640 columns), so it is a pair only when a match
// with the stable car's lamps stands: at night on a stable car wider than
// 200 when one lamp is the stable car's own, or after a long track wider
// than 250; by day for the stable lamps' twins (within 7 columns) named
// right lamp first. A match with the stable lamps alone decides nothing.
TEST(CombineRects, AMatchWithTheStableCarsLampsStandsOnlyWhereTheRuleKeepsIt) {
  const PairTrackLamps near{{100, 200, 10, 10}, {150, 200, 10, 10}};  // a car 59 wide
  const PairTrackLamps wide{{100, 200, 9, 10}, {320, 200, 10, 10}};   // 229 wide
  const PairTrackLamps wide200{{100, 200, 9, 10}, {291, 200, 10, 10}};
  const PairTrackLamps small{{100, 200, 4, 4}, {150, 200, 4, 4}};
  struct Case {
    const char* what;
    bool night;
    PairTrackLamps stable;
    MyRect a, b;
    bool pair;
    int lastWidth = 0, age = 0;
    int stableWidth = 0;  // the stable box's width when not 0
  };
  const Case cases[] = {
      {"night: the stable lamps matched", true, near, {100, 200, 10, 10}, {150, 208, 10, 10}, false},
      {"night: matched after a track 251 wide and 27 frames old", true, near, {100, 200, 10, 10},
       {150, 208, 10, 10}, true, 251, 27},
      {"night: a track 250 wide", true, near, {100, 200, 10, 10}, {150, 208, 10, 10}, false, 250, 27},
      {"night: a track 26 frames old", true, near, {100, 200, 10, 10}, {150, 208, 10, 10}, false, 251,
       26},
      {"day: a track 251 wide and 27 frames old", false, near, {100, 200, 10, 10},
       {150, 208, 10, 10}, false, 251, 27},
      // The stable lamps' twins 30 rows lower, 7 columns right.
      {"day: the twins, right lamp first", false, near, {157, 238, 10, 10}, {107, 230, 10, 10}, true},
      {"day: the twins, left lamp first", false, near, {107, 230, 10, 10}, {157, 238, 10, 10}, false},
      {"day: the left twin 8 columns off", false, near, {157, 238, 10, 10}, {108, 230, 10, 10}, false},
      {"day: the right twin 8 columns off", false, near, {158, 238, 10, 10}, {107, 230, 10, 10}, false},
      {"night: the twins, right lamp first", true, near, {157, 238, 10, 10}, {107, 230, 10, 10}, false},
      // A stable car wider than 200: its left lamp (9 wide) kept, the other
      // lamp within its columns and at most 19 rows below its centre row.
      {"night, wide car: its left lamp kept", true, wide, {100, 200, 7, 10}, {250, 215, 10, 10}, true},
      {"night, wide car: a left lamp 6 wide (widths + 1 at 0.7)", true, wide, {100, 200, 6, 10},
       {250, 215, 10, 10}, false},
      {"night, wide car: the other lamp 19 rows down", true, wide, {100, 200, 7, 10},
       {250, 219, 10, 10}, true},
      {"night, wide car: the other lamp 20 rows down", true, wide, {100, 200, 7, 10},
       {250, 220, 10, 10}, false},
      {"night, a car 200 wide", true, wide200, {100, 200, 7, 10}, {250, 215, 10, 10}, false},
      {"day, wide car: its left lamp kept", false, wide, {100, 200, 7, 10}, {250, 215, 10, 10}, false},
      {"night, wide car: its right lamp kept", true, wide, {120, 230, 10, 10}, {320, 200, 10, 10}, true},
      {"night, wide car: its right lamp kept, the left one 10 columns out", true, wide,
       {90, 230, 10, 10}, {320, 200, 10, 10}, false},
      // Lamps 5 and 3 times the stable ones are no pair at night, however
      // narrow the stable car's box; twice as wide they are.
      {"night: lamps 5 and 3 times the stable ones", true, small, {100, 200, 21, 12},
       {180, 200, 13, 12}, false},
      {"night: the same beside a stable car one column wide", true, small, {100, 200, 21, 12},
       {180, 200, 13, 12}, false, 0, 0, 1},
      {"night: lamps twice the stable ones", true, small, {100, 200, 8, 8}, {180, 200, 8, 8}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(640, 480, c.night);
    CCarIdentifier& id = *rig.id;
    id.CombineRects(c.stable.left, c.stable.right, id.stableCar);
    if (c.stableWidth != 0) id.stableCar.rect.width = c.stableWidth;
    id.lastCar = id.stableCar;
    if (c.lastWidth != 0) id.lastCar.rect.width = c.lastWidth;
    id.stableCountUnlimited = c.age;
    Cart car;
    EXPECT_EQ(id.CombineRects(c.a, c.b, car), c.pair);
  }
}

// Without a stable car, after at least 4 frames of a last car whose lamps
// are both more than half as wide as the pair's: a pair that matches the
// lamps the track predicts (the stable car's last lamps moved by their
// motion) stands by day; one that matches the last car's lamps decides
// nothing. The pair lies 15 rows askew.
TEST(CombineRects, WithoutAStableCarAMatchWithThePredictedLampsStandsByDay) {
  const MyRect left{100, 200, 10, 10}, right{150, 215, 11, 10};
  struct Case {
    const char* what;
    bool night;
    MyRect lastRight;  // the last car's left lamp is the pair's
    int count, motionY;
    bool lastCar, pair;
  };
  const Case cases[] = {
      {"the predicted lamps", false, {150, 200, 20, 10}, 4, 13, true, true},
      {"at night", true, {150, 200, 20, 10}, 4, 13, true, false},
      {"the last right lamp 22 wide (half again)", false, {150, 200, 22, 10}, 4, 13, true, false},
      {"without the motion the prediction misses", false, {150, 200, 20, 10}, 4, 0, true, false},
      {"after 3 frames", false, {150, 200, 20, 10}, 3, 13, true, false},
      {"without a last car", false, {150, 200, 20, 10}, 4, 13, false, false},
      {"the last car's lamps", false, {150, 215, 11, 10}, 4, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(640, 480, c.night);
    CCarIdentifier& id = *rig.id;
    if (c.lastCar) id.CombineRects(left, c.lastRight, id.lastCar);
    // The stable car's box is gone; its lamps are still where they were.
    id.stableCar.leftLight = left;
    id.stableCar.rightLight = MyRect{150, 202, 11, 10};
    ASSERT_EQ(id.stableCar.rect.width, 0);
    id.motionRightY = c.motionY;
    id.stableCount = c.count;
    Cart car;
    EXPECT_EQ(id.CombineRects(left, right, car), c.pair);
  }
}

// Lamps beside the car (more than 9 columns right of its last column or
// more than 10 left of its first) count when their centre is brighter than
// the brighter centre of the pair's lamps and they are narrower than 31.
TEST(IntersectingLights, BrightNarrowLampsBesideTheCarAreCounted) {
  struct Case {
    const char* what;
    MyRect k;
    int kGray, rightGray;  // the left lamp's gray is 150
    int partner;           // -1: its own
    int count;
  };
  const Case cases[] = {
      {"10 columns right of the car", {169, 200, 10, 10}, 200, 150, -1, 1},
      {"9 columns right", {168, 200, 10, 10}, 200, 150, -1, 0},
      {"11 columns left", {80, 200, 10, 10}, 200, 150, -1, 1},
      {"10 columns left", {81, 200, 10, 10}, 200, 150, -1, 0},
      {"as bright as the pair", {169, 200, 10, 10}, 150, 150, -1, 0},
      {"brighter than the left lamp only", {169, 200, 10, 10}, 170, 180, -1, 0},
      {"30 wide", {169, 200, 30, 10}, 200, 150, -1, 1},
      {"31 wide", {169, 200, 31, 10}, 200, 150, -1, 0},
      {"part of the right lamp", {169, 200, 10, 10}, 200, 150, 1, 0},
      {"inside the car", {120, 200, 10, 10}, 200, 150, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(640, 480, false);
    auto grey = [](int v) { return lightrig::bgr(v, v, v); };
    rig.fill(100, 200, 10, 10, grey(150));
    rig.fill(150, 200, 10, 10, grey(c.rightGray));
    rig.fill(c.k.x, c.k.y, c.k.width, c.k.height, grey(c.kGray));
    std::vector<carLight> lights = {light(100, 200, 10, 10, 0), light(150, 200, 10, 10, 1),
                                    light(c.k.x, c.k.y, c.k.width, c.k.height, 2)};
    if (c.partner >= 0) lights[2].partner = static_cast<short>(c.partner);
    Cart car;
    rig.id->CombineRects(MyRect{100, 200, 10, 10}, MyRect{150, 200, 10, 10}, car);
    ASSERT_EQ(car.rect.x + car.rect.width, 159);
    const CmpIplImage view = makeFullView(rig.gray.data(), rig.w, rig.h, 1);
    EXPECT_EQ(rig.id->HasIntersectingLightsSimpleCountLight(lights.data(), 3, 0, 1, car, view),
              c.count);
  }
}

// A further lamp inside the car that is sized like one of the pair makes a
// new pair with the other one (sized like the right lamp, the left lamp is
// dropped first); the car is doubtful when that pair's box is more
// symmetric by over 0.05 and the dropped lamp's foot (20 rows below it)
// lies off the lane. The last lamp examined decides. Lamps are white on a
// dark gray plane: the pair is a left lamp 16 x 10 at column 60 and a right
// lamp 10 x 10 at column 200.
TEST(IntersectingLights, AMoreSymmetricPairInsideTheCarOffTheLane) {
  const MyRect narrowLike{150, 200, 10, 10}, wideLike{120, 200, 16, 10};
  struct Case {
    const char* what;
    std::vector<MyRect> further;
    int laneLeft, laneRight;  // at the feet's row
    bool doubtful;
  };
  const Case cases[] = {
      {"a lamp like the right one, the left one's foot off the lane", {narrowLike}, 180, 260, true},
      {"a lamp like the right one, the left one's foot in the lane", {narrowLike}, 40, 260, false},
      {"a lamp like the left one, the right one's foot in the lane", {wideLike}, 180, 260, false},
      {"a lamp like the left one, the right one's foot off the lane", {wideLike}, 40, 100, true},
      {"both, the second dropping a lamp in the lane", {narrowLike, wideLike}, 180, 260, false},
      {"both, the second dropping a lamp off the lane", {wideLike, narrowLike}, 180, 260, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(640, 480, false);
    const MyRect P{60, 200, 16, 10}, Q{200, 200, 10, 10};
    std::vector<carLight> lights = {light(P.x, P.y, P.width, P.height, 0),
                                    light(Q.x, Q.y, Q.width, Q.height, 1)};
    rig.fill(P.x, P.y, P.width, P.height, lightrig::kWhite);
    rig.fill(Q.x, Q.y, Q.width, Q.height, lightrig::kWhite);
    for (const MyRect& k : c.further) {
      lights.push_back(light(k.x, k.y, k.width, k.height, static_cast<int>(lights.size())));
      rig.fill(k.x, k.y, k.width, k.height, lightrig::kWhite);
    }
    lanesOfInterest[229][0] = c.laneLeft;
    lanesOfInterest[229][1] = c.laneRight;
    Cart car;
    rig.id->CombineRects(P, Q, car);
    EXPECT_EQ(rig.id->HasIntersectingLightsSimplePlusSymetry(
                  lights.data(), static_cast<int>(lights.size()), 0, 1, car),
              c.doubtful);
  }
}

}  // namespace
