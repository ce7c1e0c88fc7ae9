// The identifier's track: promotion after matching frames, reset on a jump,
// decay, coasting by day, the single-light rebuild and the box helpers.

#include <gtest/gtest.h>

#include <vector>

#include "engine/vehicles/car_identifier.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;
using lightrig::light;

const MyRect kLeft{100, 150, 10, 10};
const MyRect kRight{150, 150, 10, 10};

struct Frame {
  bool reported;
  Cart out;
  bool kept;
};

Frame runFrame(Rig& rig, std::vector<carLight> lights, float fps = 30.0f) {
  rig.keepEveryCandidate();  // the track is under test, not the cascade
  Frame f{};
  int count = static_cast<int>(lights.size());
  f.reported = rig.id->IdentifyCar(nullptr, rig.picture.data(), lights.data(), count, rig.w / 2, 0,
                                   0, fps, f.out, f.kept, nullptr);
  return f;
}

std::vector<carLight> pair(int dx = 0, int dy = 0) {
  return {light(kLeft.x + dx, kLeft.y + dy, 10, 10, 0), light(kRight.x + dx, kRight.y + dy, 10, 10, 1)};
}

void promote(Rig& rig) {
  for (int i = 0; i < 4; ++i) runFrame(rig, pair());
  ASSERT_EQ(rig.id->GetStableCount(), 5);
}

class ByTimeOfDay : public ::testing::TestWithParam<bool> {};

TEST_P(ByTimeOfDay, ACarIsReportedOnTheFourthMatchingFrame) {
  Rig rig(320, 240, GetParam());
  const int counts[4] = {0, 2, 4, 5};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Frame f = runFrame(rig, pair());
    EXPECT_EQ(rig.id->GetStableCount(), counts[i]);
    EXPECT_EQ(f.reported, i == 3);
    EXPECT_EQ(f.out.rect.width, i == 3 ? 59 : 0);
  }
  EXPECT_EQ(rig.id->GetStableCountUnlimited(), 6);
  EXPECT_EQ(rig.id->stableCar.rect.x, 100);
  EXPECT_EQ(rig.id->stableCar.gapStart, 110);
  EXPECT_EQ(rig.id->stableCar.gapWidth, 39);
}

TEST_P(ByTimeOfDay, AJumpBeyondTheToleranceStartsTheCountAgain) {
  struct Case {
    int shift;
    int count;
  };
  // 5 pixels is the tolerance at 30 frames per second.
  for (const Case& c : {Case{5, 4}, Case{6, 0}, Case{-6, 0}}) {
    SCOPED_TRACE(c.shift);
    Rig rig(320, 240, GetParam());
    runFrame(rig, pair());
    runFrame(rig, pair());
    runFrame(rig, pair(c.shift));
    EXPECT_EQ(rig.id->GetStableCount(), c.count);
    EXPECT_EQ(rig.id->GetStableCountUnlimited(), c.count);
    EXPECT_EQ(rig.id->lastCar.rect.x, 100 + c.shift);
  }
}

TEST_P(ByTimeOfDay, WithoutLightsTheStableCarDecaysAndIsDropped) {
  Rig rig(320, 240, GetParam());
  rig.car.frameStartMode = 2;  // a lights car was followed
  promote(rig);
  for (int expected = 4; expected >= 0; --expected) {
    SCOPED_TRACE(expected);
    const Frame f = runFrame(rig, {});
    EXPECT_FALSE(f.reported);
    EXPECT_EQ(rig.id->GetStableCount(), expected);
    // The predicted car goes out while the track lasts.
    EXPECT_EQ(f.out.rect.width, expected > 0 ? 59 : 0);
  }
  EXPECT_EQ(rig.id->stableCar.rect.width, 0);
  EXPECT_EQ(rig.id->lastCar.rect.width, 0);
  runFrame(rig, {});
  EXPECT_EQ(rig.id->GetStableCount(), 0);
  EXPECT_EQ(rig.id->GetStableCountUnlimited(), 0);
}

// A cleared track takes its age with it. Kept, the age of a long track
// would go to the next car: four frames old, it would already be held on
// one light by day, as only a track of more than 100 frames is. Nor does a frame
// without a track age anything: the age is lowered only with the count.
TEST(StableCarTracking, ALostTrackLeavesNoAgeForTheNextCar) {
  Rig rig(320, 240, false);
  rig.car.frameStartMode = 2;  // a lights car was followed
  promote(rig);
  rig.id->stableCountUnlimited = 300;
  for (int k = 0; k < 5; ++k) runFrame(rig, {});
  ASSERT_EQ(rig.id->stableCar.rect.width, 0);
  EXPECT_EQ(rig.id->GetStableCountUnlimited(), 0);
  for (int k = 0; k < 10; ++k) runFrame(rig, {});
  EXPECT_EQ(rig.id->GetStableCountUnlimited(), 0);

  for (int k = 0; k < 4; ++k) runFrame(rig, pair(60));
  ASSERT_EQ(rig.id->GetStableCount(), 5);
  EXPECT_EQ(rig.id->GetStableCountUnlimited(), 6);
  const Frame f = runFrame(rig, {light(kLeft.x + 60, kLeft.y, 10, 10, 0)});
  EXPECT_FALSE(f.kept);
  EXPECT_EQ(rig.id->GetStableCount(), 4);
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, ByTimeOfDay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "Night" : "Day");
                         });

TEST(StableCarTracking, ByDayTheStableCarCoastsAtMostTwoFrames) {
  Rig rig(320, 240, false);
  rig.car.frameStartMode = 2;
  rig.car.visorCount = 11;
  promote(rig);
  rig.id->stableCountUnlimited = 30;
  for (int i = 0; i < 2; ++i) {
    const Frame f = runFrame(rig, {});
    EXPECT_TRUE(f.reported);
    EXPECT_EQ(f.out.rect.x, 100);
    EXPECT_EQ(rig.id->GetStableCount(), 5);
    EXPECT_EQ(rig.id->coastCount, i + 1);
  }
  const Frame third = runFrame(rig, {});
  EXPECT_FALSE(third.reported);
  EXPECT_EQ(rig.id->GetStableCount(), 4);
  // A confirmation ends the coasting.
  runFrame(rig, pair());
  EXPECT_EQ(rig.id->coastCount, 0);
}

// A day frame without a chosen car takes the first path that applies:
// coasting, the empty report, the single-light rebuild, or the decay. Each
// row moves one value of the coasting or rebuilding row by one step.
TEST(StableCarTracking, ADayFrameWithoutACarTakesTheFirstPathThatApplies) {
  struct Case {
    const char* what;
    int visor, unlimited, count, coast, startMode;
    float lastDistance;
    bool oneLamp;
    bool reported, kept;
    int countAfter, coastAfter;
  };
  const Case cases[] = {
      {"coasts", 11, 21, 3, 1, 2, 5.0f, false, true, false, 3, 2},
      {"visor count 10", 10, 21, 3, 1, 2, 5.0f, false, false, false, 2, 1},
      {"U 20", 11, 20, 3, 1, 2, 5.0f, false, false, false, 2, 1},
      {"count 2", 11, 21, 2, 1, 2, 5.0f, false, false, false, 1, 1},
      {"coasted twice", 11, 21, 3, 2, 2, 5.0f, false, false, false, 2, 2},
      {"no distance, started by shadow", 0, 21, 3, 0, 0, 0.0f, false, false, false, 3, 0},
      {"a distance, started by shadow", 0, 21, 3, 0, 0, 0.5f, false, false, false, 2, 0},
      {"no distance, started by lights", 0, 21, 3, 0, 1, 0.0f, false, false, false, 2, 0},
      {"one lamp, U 101", 0, 101, 3, 0, 2, 5.0f, true, true, true, 5, 0},
      {"one lamp, U 100", 0, 100, 3, 0, 2, 5.0f, true, false, false, 2, 0},
      {"one lamp, count 2", 0, 101, 2, 0, 2, 5.0f, true, false, false, 1, 0},
      // A track started by the shadow is held on one lamp too, once a
      // distance is known; without one the frame reports nothing.
      {"one lamp, started by shadow", 0, 101, 3, 0, 0, 5.0f, true, true, true, 5, 0},
      {"one lamp, started by shadow, no distance", 0, 101, 3, 0, 0, 0.0f, true, false, false, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.car.frameStartMode = 2;
    promote(rig);
    CCarIdentifier& id = *rig.id;
    rig.car.visorCount = c.visor;
    rig.car.frameStartMode = c.startMode;
    rig.car.lastDistance = c.lastDistance;
    id.stableCountUnlimited = c.unlimited;
    id.stableCount = c.count;
    id.coastCount = c.coast;
    std::vector<carLight> lights;
    if (c.oneLamp) lights.push_back(light(kLeft.x, kLeft.y, 10, 10, 0));
    const Frame f = runFrame(rig, lights);
    EXPECT_EQ(f.reported, c.reported);
    EXPECT_EQ(f.kept, c.kept);
    EXPECT_EQ(id.GetStableCount(), c.countAfter);
    EXPECT_EQ(id.coastCount, c.coastAfter);
    if (c.reported) {
      EXPECT_EQ(f.out.rect.x, kLeft.x);
    }
  }
}

TEST(StableCarTracking, AtNightTheStableCarNeverCoasts) {
  Rig rig(320, 240, true);
  rig.car.visorCount = 11;
  promote(rig);
  rig.id->stableCountUnlimited = 30;
  EXPECT_FALSE(runFrame(rig, {}).reported);
  EXPECT_EQ(rig.id->GetStableCount(), 4);
}

TEST(StableCarTracking, SingleLightRebuild) {
  struct Case {
    bool night;
    bool partner;
    bool reported;
    bool kept;
  };
  const Case cases[] = {
      {false, true, true, false},
      {true, true, true, false},
      {false, false, true, true},   // kept by day without a partner
      {true, false, false, false},  // never at night
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "night " << c.night << " partner " << c.partner);
    Rig rig(320, 240, c.night);
    rig.car.frameStartMode = 2;
    promote(rig);
    rig.id->stableCountUnlimited = 120;
    // The left lamp as before; the right one seen as a tall blob that does
    // not pair with it.
    std::vector<carLight> lights = {light(100, 150, 10, 10, 0)};
    if (c.partner) lights.push_back(light(146, 146, 10, 30, 1));
    const Frame f = runFrame(rig, lights);
    EXPECT_EQ(f.reported, c.reported);
    EXPECT_EQ(f.kept, c.kept);
    if (!c.reported) {
      EXPECT_EQ(rig.id->GetStableCount(), 4);
      continue;
    }
    EXPECT_EQ(rig.id->GetStableCount(), 5);
    EXPECT_TRUE(rig.id->singleLeft);
    EXPECT_FALSE(rig.id->singleRight);
    if (c.partner) {
      // The car ends where the partner ends; the right lamp mirrors the left.
      EXPECT_EQ(f.out.rect.x, 100);
      EXPECT_EQ(f.out.rect.width, 55);
      EXPECT_EQ(f.out.rightLight.x, 145);
      EXPECT_EQ(f.out.rightLight.width, 10);
      EXPECT_EQ(f.out.gapStart, 110);
      EXPECT_EQ(f.out.gapWidth, 35);
      EXPECT_EQ(rig.id->stableCar.rect.width, 55);
    } else {
      EXPECT_EQ(f.out.rect.width, 59);
      EXPECT_EQ(f.out.leftLight.width, 10);  // rebuilt from the gap
    }
  }
}

TEST(StableCarTracking, HalvingAWideLampMeasuresTheGapFromTheTrimmedLamps) {
  struct Case {
    const char* what;
    MyRect left, right;
    int x, width, leftX, leftW, rightW;
  };
  // The stable car is 49 wide; every candidate here is wider than 1.2 times
  // that. A lamp is halved only when the lamps' widths differ (ratio below
  // 0.6) while their heights agree (ratio above 0.8).
  const Case cases[] = {
      {"wide left lamp", {100, 150, 30, 10}, {160, 150, 10, 10}, 115, 54, 115, 15, 10},
      {"wide right lamp", {100, 150, 10, 10}, {140, 150, 30, 10}, 100, 54, 100, 10, 15},
      {"height ratio just 0.8", {100, 150, 30, 10}, {160, 150, 10, 8}, 100, 69, 100, 30, 10},
      {"width ratio just 0.6", {100, 150, 10, 10}, {160, 150, 6, 10}, 100, 65, 100, 10, 6},
      {"a left lamp without rows", {100, 150, 30, 0}, {160, 150, 10, 1}, 100, 69, 100, 30, 10},
      {"a right lamp without rows", {100, 150, 30, 1}, {160, 150, 10, 0}, 100, 69, 100, 30, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    id.CombineRects(MyRect{100, 150, 10, 10}, MyRect{140, 150, 10, 10}, id.stableCar);
    id.stableCount = 5;
    Cart best;
    id.CombineRects(c.left, c.right, best);
    Cart out;
    bool kept = false;
    std::vector<carLight> none;
    ASSERT_TRUE(id.OnNoChosenCar(&best, out, none.data(), 0, kept));
    EXPECT_EQ(out.rect.x, c.x);
    EXPECT_EQ(out.rect.width, c.width);
    EXPECT_EQ(out.leftLight.x, c.leftX);
    EXPECT_EQ(out.leftLight.width, c.leftW);
    EXPECT_EQ(out.rightLight.width, c.rightW);
    // The gap lies between the trimmed lamps, in the pairing's convention.
    EXPECT_EQ(out.gapStart, out.leftLight.x + out.leftLight.width);
    EXPECT_EQ(out.gapWidth, out.rect.width - out.leftLight.width - out.rightLight.width);
    EXPECT_EQ(out.rightLight.x + out.rightLight.width - 1, out.rect.x + out.rect.width);
  }
}

TEST(StableCarTracking, APredictedCarLeavingTheFrameIsReadOnlyInside) {
  Rig rig(320, 240, true);
  CCarIdentifier& id = *rig.id;
  id.CombineRects(MyRect{280, 150, 10, 10}, MyRect{330, 150, 10, 10}, id.stableCar);
  id.stableCount = 5;
  id.stableCountUnlimited = 10;
  id.motionX = 60;
  id.motionWidth = 40;
  rig.fill(0, 0, 320, 240, lightrig::kWhite);
  Cart out;
  for (int i = 0; i < 4; ++i) {
    id.OnNoCarFound(rig.picture.data(), out);
    EXPECT_EQ(id.GetStableCount(), 4 - i);
  }
  EXPECT_GT(out.rect.x, 320);
}

TEST(StableCarTracking, PointsOnTheStableCarsLamps) {
  Rig rig(320, 240, true);
  rig.id->CombineRects(kLeft, kRight, rig.id->stableCar);
  struct Case {
    int x, y;
    bool in;
  };
  for (const Case& c : {Case{105, 155, true}, Case{110, 155, true}, Case{129, 155, false},
                        Case{147, 155, false}, Case{148, 155, true}, Case{99, 155, false},
                        Case{129, 149, false}, Case{158, 159, true}, Case{159, 155, false},
                        Case{100, 155, true}, Case{105, 150, true}, Case{105, 149, false},
                        Case{105, 160, false}, Case{160, 155, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(rig.id->IsInStableCarLight(c.x, c.y), c.in);
  }
  // A stable car one column wide is still a car: its one column is a lamp.
  rig.id->stableCar = CCarIdentifier::GetEmptyCar();
  rig.id->stableCar.rect = MyRect{100, 150, 1, 10};
  EXPECT_TRUE(rig.id->IsInStableCarLight(100, 155));
  rig.id->stableCar = CCarIdentifier::GetEmptyCar();
  EXPECT_FALSE(rig.id->IsInStableCarLight(105, 155));
}

// The lamps follow the gap while it leaves at least 3 columns for the right
// lamp; otherwise they are 3-pixel strips at the ends and the gap is
// everything between.
TEST(StableCarTracking, FixCarDerivesTheLampsFromTheGap) {
  struct Case {
    const char* what;
    MyRect rect;
    int gapStart, gapWidth;
    int leftX, leftW, rightX, rightW, gapStartAfter, gapWidthAfter;
  };
  const MyRect car59{100, 150, 59, 10};
  const Case cases[] = {
      {"lamps of 10", car59, 110, 39, 100, 10, 149, 10, 110, 39},
      {"no gap start", car59, 0, 39, 100, 3, 154, 3, 103, 53},
      {"a gap of 1", car59, 110, 1, 100, 10, 111, 48, 110, 1},
      {"a gap of 0", car59, 110, 0, 100, 3, 154, 3, 103, 53},
      {"3 columns left for the right lamp", car59, 110, 46, 100, 10, 156, 3, 110, 46},
      {"2 columns left for the right lamp", car59, 110, 47, 100, 3, 154, 3, 103, 53},
      {"the gap starting at column 1", {0, 150, 30, 10}, 1, 5, 0, 1, 6, 24, 1, 5},
  };
  Rig rig(320, 240, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cart car = CCarIdentifier::GetEmptyCar();
    car.rect = c.rect;
    car.gapStart = c.gapStart;
    car.gapWidth = c.gapWidth;
    rig.id->fixCar(car);
    EXPECT_EQ(car.leftLight.x, c.leftX);
    EXPECT_EQ(car.leftLight.width, c.leftW);
    EXPECT_EQ(car.rightLight.x, c.rightX);
    EXPECT_EQ(car.rightLight.width, c.rightW);
    EXPECT_EQ(car.gapStart, c.gapStartAfter);
    EXPECT_EQ(car.gapWidth, c.gapWidthAfter);
    EXPECT_EQ(car.leftLight.y, c.rect.y);
    EXPECT_EQ(car.rightLight.height, c.rect.height);
  }
}

// The track's setters follow its state: a stable car is taken only at the
// stable limit, and a count of 0 ends the unlimited count too.
TEST(StableCarTracking, SettersFollowTheTrackState) {
  CCarIdentifier id(720, 404);
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect.width = 40;
  id.stableCount = 4;
  id.SetStableCar(car);
  EXPECT_EQ(id.stableCar.rect.width, 0);
  id.stableCount = 5;
  id.SetStableCar(car);
  EXPECT_EQ(id.stableCar.rect.width, 40);
  id.stableCountUnlimited = 9;
  id.SetStableCount(3);
  EXPECT_EQ(id.GetStableCountUnlimited(), 9);
  id.SetStableCount(0);
  EXPECT_EQ(id.GetStableCountUnlimited(), 0);
}

Cart carOf(CCarIdentifier& id, const MyRect& left, const MyRect& right) {
  Cart c = CCarIdentifier::GetEmptyCar();
  id.CombineRects(left, right, c);
  return c;
}

// A chosen pair whose right lamp is far larger than its left one counts
// against a young track: the count falls by 2, below 0 when it was 0.
TEST(StableCarTracking, ALopsidedChosenPairLowersTheCount) {
  struct Case {
    const char* what;
    MyRect left, right;
    bool tracking;
    int count;
  };
  const Case cases[] = {
      {"mismatch 4.1, right area 310 over 100", {100, 150, 10, 10}, {150, 150, 31, 10}, false, -2},
      {"mismatch 4.2 from both sides, area 320", {100, 150, 10, 10}, {150, 150, 20, 16}, false, -2},
      {"mismatch just 4, area just 300", {100, 150, 10, 10}, {150, 150, 30, 10}, false, 0},
      {"the larger lamp on the left", {100, 150, 31, 10}, {150, 150, 10, 10}, false, 0},
      {"with a stable car", {100, 150, 10, 10}, {150, 150, 31, 10}, true, 0},
      // The mismatch counts a lamp without columns as one column wide, the
      // area as empty: a mismatch of just 4 with any right lamp.
      {"a lamp without columns, mismatch just 4", {100, 150, 0, 10}, {150, 150, 3, 10}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    if (c.tracking) id.stableCar = carOf(id, MyRect{10, 20, 10, 10}, MyRect{40, 20, 10, 10});
    Cart car = carOf(id, c.left, c.right);
    Cart out;
    EXPECT_FALSE(id.OnChosenCar(car, out));
    EXPECT_EQ(id.GetStableCount(), c.count);
    EXPECT_EQ(id.lastCar.rect.x, 100);
  }
}

// Below 0 the count is not yet back at 0: a frame without lights keeps
// the last car, which a matching pair then continues.
TEST(StableCarTracking, AfterALopsidedPairTheLastCarOutlivesAnEmptyFrame) {
  Rig rig(320, 240, true);
  CCarIdentifier& id = *rig.id;
  Cart car = carOf(id, MyRect{100, 150, 10, 10}, MyRect{150, 150, 31, 10});
  Cart out;
  id.OnChosenCar(car, out);
  ASSERT_EQ(id.GetStableCount(), -2);
  id.OnNoCarFound(rig.picture.data(), out);
  EXPECT_EQ(id.GetStableCount(), -2);
  EXPECT_EQ(id.lastCar.rect.width, car.rect.width);
  // The same box with the larger lamp on the left is no lopsided pair.
  Cart level = carOf(id, MyRect{100, 150, 31, 10}, MyRect{171, 150, 10, 10});
  ASSERT_EQ(level.rect.width, car.rect.width);
  id.OnChosenCar(level, out);
  EXPECT_EQ(id.GetStableCount(), 0);
  EXPECT_EQ(id.GetStableCountUnlimited(), 2);
}

// A frame without a car lowers the age with the count: a track confirmed
// before its age grew goes below 0, and without a live count nothing falls.
TEST(StableCarTracking, TheAgeFallsOnlyWithTheCount) {
  struct Case {
    int count, unlimited;
    int countAfter, unlimitedAfter;
  };
  const Case cases[] = {{2, 0, 1, -1}, {2, 7, 1, 6}, {0, 0, 0, 0}, {-2, 3, -2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << ", age " << c.unlimited);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    id.lastCar = carOf(id, MyRect{100, 150, 10, 10}, MyRect{150, 150, 10, 10});
    if (c.count > 0) id.stableCar = id.lastCar;
    id.stableCount = c.count;
    id.stableCountUnlimited = c.unlimited;
    Cart out;
    id.OnNoCarFound(rig.picture.data(), out);
    EXPECT_EQ(id.GetStableCount(), c.countAfter);
    EXPECT_EQ(id.GetStableCountUnlimited(), c.unlimitedAfter);
  }
}

// By day a very wide, flat car seen while no distance is known is capped at
// 3, one step short of promotion.
TEST(StableCarTracking, AWideFlatCarWithoutADistanceIsCappedByDay) {
  struct Case {
    const char* what;
    bool night;
    int width, height;
    float lastDistance;
    int countBefore, count;
  };
  const Case cases[] = {
      {"101 wide, 14 high", false, 101, 14, 0.0f, 2, 3},
      {"a lower count is not raised", false, 101, 14, 0.0f, 0, 2},
      {"100 wide", false, 100, 14, 0.0f, 2, 4},
      {"15 high", false, 101, 15, 0.0f, 2, 4},
      {"a distance known", false, 101, 14, 12.0f, 2, 4},
      {"at night", true, 101, 14, 0.0f, 2, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, c.night);
    CCarIdentifier& id = *rig.id;
    rig.car.lastDistance = c.lastDistance;
    Cart car = carOf(id, MyRect{100, 150, 10, c.height},
                     MyRect{100 + c.width - 9, 150, 10, c.height});
    ASSERT_EQ(car.rect.width, c.width);
    id.lastCar = car;
    id.stableCount = c.countBefore;
    Cart out;
    id.OnChosenCar(car, out);
    EXPECT_EQ(id.GetStableCount(), c.count);
  }
}

// The tolerance grows below 30 frames per second and, on a young stable
// car, by twice the frames it still lacks.
TEST(StableCarTracking, MatchToleranceByFrameRateWidthAndCount) {
  struct Case {
    float fps;
    int stableWidth, count;
    int tolerance;
  };
  const Case cases[] = {
      {30.0f, 0, 0, 5},    {60.0f, 0, 0, 5},     {29.0f, 0, 0, 5},   {26.0f, 0, 0, 6},
      {10.0f, 0, 0, 10},   {30.0f, 100, 0, 8},   {30.0f, 100, 5, 8}, {30.0f, 100, 4, 10},
      {30.0f, 100, 1, 16}, {10.0f, 100, 0, 18},  {10.0f, 100, 3, 22}, {20.0f, 0, 0, 7},
      {30.0f, 0, 3, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, width " << c.stableWidth << ", count "
                                    << c.count);
    CCarIdentifier id(320, 240);
    id.stableCar.rect.width = c.stableWidth;
    id.stableCount = c.count;
    id.updateMatchTolerance(c.fps);
    EXPECT_EQ(id.matchTolerance, c.tolerance);
  }
}

// A confirmed car that has left the road lowers the counts once itself and
// once more through the decay; from 0 they go below 0, so the decay does
// not clear the track and the predicted car still goes out.
TEST(StableCarTracking, AStableMatchOffTheRoadDecaysTheTrack) {
  struct Case {
    int count, unlimited;
    int countAfter, unlimitedAfter;
    bool stillTracked;
  };
  // A cleared track also loses its unlimited count.
  const Case cases[] = {{5, 30, 3, 28, true}, {1, 4, 0, 0, false}, {0, 0, -1, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count);
    Rig rig(320, 240, false);
    CCarIdentifier& id = *rig.id;
    id.stableCar = carOf(id, MyRect{250, 150, 10, 10}, MyRect{300, 150, 10, 10});
    id.lastCar = id.stableCar;
    id.stableCount = c.count;
    id.stableCountUnlimited = c.unlimited;
    Cart car = id.stableCar;
    const int cx = car.rect.x + car.rect.width / 2;
    ASSERT_FALSE(isInLaneOfInterest(cx, car.rect.y + car.rect.height + 9));
    ASSERT_FALSE(isInAreaOfInterest(cx, car.rect.y, 0, 1));
    ASSERT_FALSE(isInAreaOfInterest(cx, car.rect.y + car.rect.height - 1, 0, 1));
    Cart out;
    EXPECT_FALSE(id.OnStableCarFound(rig.picture.data(), out, 160, car));
    EXPECT_EQ(id.GetStableCount(), c.countAfter);
    EXPECT_EQ(id.GetStableCountUnlimited(), c.unlimitedAfter);
    EXPECT_EQ(id.stableCar.rect.width > 0, c.stillTracked);
    EXPECT_EQ(out.rect.width > 0, c.stillTracked);
  }
}

// On the road the match confirms the car and follows its motion.
TEST(StableCarTracking, AStableMatchOnTheRoadConfirmsAndMoves) {
  Rig rig(320, 240, false);
  CCarIdentifier& id = *rig.id;
  id.stableCar = carOf(id, MyRect{140, 150, 10, 10}, MyRect{170, 150, 10, 10});
  id.stableCount = 3;
  id.stableCountUnlimited = 10;
  id.motionX = 2;
  Cart car = carOf(id, MyRect{146, 152, 10, 10}, MyRect{180, 150, 10, 10});
  ASSERT_TRUE(isInAreaOfInterest(car.rect.x + car.rect.width / 2, car.rect.y, 0, 1));
  Cart out;
  EXPECT_TRUE(id.OnStableCarFound(rig.picture.data(), out, 160, car));
  EXPECT_EQ(id.GetStableCount(), 5);
  EXPECT_EQ(id.GetStableCountUnlimited(), 12);
  EXPECT_EQ(id.confirmCount, 1);
  EXPECT_EQ(id.motionX, (2 + 146 - 140) / 2);
  EXPECT_EQ(id.motionWidth, (43 - 39) / 2);
  EXPECT_EQ(id.motionLeftY, 1);
  EXPECT_EQ(id.motionRightX, 5);
  EXPECT_EQ(out.rect.x, 146);
  EXPECT_EQ(id.lastCar.rect.x, 146);
}

// By day a stable car coasts through a frame without lights unless it is
// wider than 180 and at most 7 high (a flat band more like a bumper line).
TEST(StableCarTracking, ByDayAFlatCarWiderThan180DoesNotCoast) {
  struct Case {
    int width, height;
    bool coasts;
  };
  for (const Case& c : {Case{181, 8, true}, Case{181, 7, false}, Case{180, 7, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Rig rig(320, 240, false);
    CCarIdentifier& id = *rig.id;
    rig.car.frameStartMode = 2;
    rig.car.lastDistance = 5.0f;
    rig.car.visorCount = 11;
    id.stableCar = carOf(id, MyRect{60, 150, 10, c.height}, MyRect{60 + c.width - 9, 150, 10, c.height});
    ASSERT_EQ(id.stableCar.rect.width, c.width);
    ASSERT_EQ(id.stableCar.rect.height, c.height);
    id.stableCount = 5;
    id.stableCountUnlimited = 30;
    Cart out;
    bool kept = false;
    EXPECT_EQ(id.OnNoChosenCar(nullptr, out, nullptr, 0, kept), c.coasts);
    EXPECT_EQ(id.coastCount, c.coasts ? 1 : 0);
    EXPECT_EQ(id.GetStableCount(), c.coasts ? 5 : 4);
  }
}

// At night a long track is rebuilt from one lamp and its partner, unless
// the stable car is at least 190 wide and at most 8 high.
TEST(StableCarTracking, AtNightAFlatCarOf190IsNotRebuiltFromOneLamp) {
  struct Case {
    int width, height;
    bool rebuilt;
  };
  for (const Case& c : {Case{190, 9, true}, Case{190, 8, false}, Case{189, 8, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    const MyRect left{60, 150, 10, c.height}, right{60 + c.width - 9, 150, 10, c.height};
    id.stableCar = carOf(id, left, right);
    ASSERT_EQ(id.stableCar.rect.width, c.width);
    id.stableCount = 5;
    id.stableCountUnlimited = 120;
    std::vector<carLight> lights = {light(left.x, left.y, left.width, left.height, 0),
                                    light(right.x, right.y, right.width, right.height, 1)};
    Cart out;
    bool kept = false;
    EXPECT_EQ(id.OnNoChosenCar(nullptr, out, lights.data(), 2, kept), c.rebuilt);
    EXPECT_EQ(id.GetStableCount(), c.rebuilt ? 5 : 4);
    EXPECT_EQ(id.singleLeft, c.rebuilt);
  }
}

// Only the frame's own blobs are read: a seed just past the count is none.
TEST(StableCarTracking, TheSingleLightSearchReadsOnlyTheCountedBlobs) {
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    Rig rig(320, 240, false);
    CCarIdentifier& id = *rig.id;
    rig.car.frameStartMode = 2;
    rig.car.lastDistance = 5.0f;
    id.stableCar = carOf(id, kLeft, kRight);
    id.stableCount = 5;
    id.stableCountUnlimited = 120;
    std::vector<carLight> lights = {light(250, 60, 10, 10, 5), light(kLeft.x, kLeft.y, 10, 10, 0)};
    Cart out;
    bool kept = false;
    EXPECT_EQ(id.OnNoChosenCar(nullptr, out, lights.data(), count, kept), count == 2);
    EXPECT_EQ(kept, count == 2);
  }
}

// A stable car narrower than a thirtieth of the frame is dropped at the
// first frame without a car; one just that wide is predicted on.
TEST(StableCarTracking, AStableCarNarrowerThanAThirtiethOfTheFrameIsDropped) {
  for (int w : {9, 10}) {
    SCOPED_TRACE(w);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    id.stableCar = CCarIdentifier::GetEmptyCar();
    id.stableCar.rect = MyRect{150, 150, w, 10};
    id.lastCar = id.stableCar;
    id.stableCount = 5;
    id.stableCountUnlimited = 30;
    Cart out;
    EXPECT_FALSE(id.OnNoCarFound(rig.picture.data(), out));
    const bool dropped = w < 320 / 30;
    EXPECT_EQ(id.GetStableCount(), dropped ? 0 : 4);
    EXPECT_EQ(id.GetStableCountUnlimited(), dropped ? 0 : 29);
    EXPECT_EQ(id.stableCar.rect.width, dropped ? 0 : w);
    EXPECT_EQ(id.lastCar.rect.width, dropped ? 0 : w);
    EXPECT_EQ(out.rect.width, dropped ? 0 : w);
  }
}

// A chosen car is compared with the last car moved by the tracked motion:
// x and width are predicted, rows are not. A match moves the motion half
// way to the new step (halves truncated toward zero).
TEST(StableCarTracking, AChosenCarIsComparedWithThePredictionOfItsMotion) {
  struct Case {
    const char* what;
    int motionX, motionWidth;
    int dx, dy, dw;
    int count, motionXAfter, motionWidthAfter;
  };
  const Case cases[] = {
      {"moved as predicted", 10, 0, 10, 0, 0, 4, 10, 0},
      {"standing while predicted to move", 10, 0, 0, 0, 0, 0, 10, 0},
      {"moved 2 beyond the prediction", 10, 0, 12, 0, 0, 4, 11, 0},
      {"widened as predicted", 0, 8, 0, 0, 8, 4, 0, 8},
      {"not widened as predicted", 0, 8, 0, 0, 0, 0, 0, 8},
      {"rows are not predicted: 5 lower", 10, 0, 10, 5, 0, 4, 10, 0},
      {"rows are not predicted: 6 lower", 10, 0, 10, 6, 0, 0, 10, 0},
      {"a leftward step halves toward zero", -4, 0, -3, 0, 0, 4, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    CCarIdentifier& id = *rig.id;
    id.lastCar = carOf(id, kLeft, kRight);
    id.stableCount = id.stableCountUnlimited = 2;
    id.matchTolerance = 5;
    id.motionX = c.motionX;
    id.motionWidth = c.motionWidth;
    const MyRect left{kLeft.x + c.dx, kLeft.y + c.dy, 10, 10};
    const MyRect right{kRight.x + c.dx + c.dw, kRight.y + c.dy, 10, 10};
    Cart car = carOf(id, left, right);
    Cart out;
    EXPECT_FALSE(id.OnChosenCar(car, out));
    EXPECT_EQ(id.GetStableCount(), c.count);
    EXPECT_EQ(id.GetStableCountUnlimited(), c.count);
    EXPECT_EQ(id.motionX, c.motionXAfter);
    EXPECT_EQ(id.motionWidth, c.motionWidthAfter);
    EXPECT_EQ(id.lastCar.rect.x, left.x);
  }
}

// The car rebuilt from one lamp: placed from the seed's side of the stable
// car, ended by the partner, its lamps from the seed's width or, when the
// seed leaves no gap, 3-pixel strips at the ends.
TEST(StableCarTracking, TheSingleLightRebuildPlacesTheCarFromTheSeed) {
  struct Case {
    const char* what;
    MyRect seed, partner;  // the partner, a tall blob, does not pair with the seed
    bool seedFirst;
    int x, width, leftX, leftW, rightX, rightW, gapStart, gapWidth;
    bool singleLeft;
  };
  const Case cases[] = {
      {"right seed", {150, 150, 10, 10}, {95, 146, 10, 30}, false, 99, 61, 99, 10, 150, 10, 109, 41,
       false},
      {"right seed, the partner starts further right", {150, 150, 10, 10}, {101, 146, 10, 30},
       false, 101, 61, 101, 10, 152, 10, 111, 41, false},
      {"left seed as wide as half the car", {100, 150, 30, 10}, {140, 146, 20, 30}, true, 100, 59,
       100, 3, 154, 3, 103, 53, true},
      {"left seed 2 wide", {100, 150, 2, 10}, {150, 146, 10, 30}, true, 100, 59, 100, 3, 154, 3,
       103, 53, true},
      {"left seed 3 wide", {100, 150, 3, 10}, {150, 146, 10, 30}, true, 100, 59, 100, 3, 156, 3, 103,
       53, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, true);
    promote(rig);
    rig.id->stableCountUnlimited = 120;
    const carLight seed = light(c.seed.x, c.seed.y, c.seed.width, c.seed.height, 0);
    const carLight partner = light(c.partner.x, c.partner.y, c.partner.width, c.partner.height, 1);
    const Frame f = runFrame(rig, c.seedFirst ? std::vector<carLight>{seed, partner}
                                              : std::vector<carLight>{partner, seed});
    ASSERT_TRUE(f.reported);
    EXPECT_FALSE(f.kept);
    EXPECT_EQ(f.out.rect.x, c.x);
    EXPECT_EQ(f.out.rect.width, c.width);
    EXPECT_EQ(f.out.rect.y, c.seed.y);
    EXPECT_EQ(f.out.leftLight.x, c.leftX);
    EXPECT_EQ(f.out.leftLight.width, c.leftW);
    EXPECT_EQ(f.out.rightLight.x, c.rightX);
    EXPECT_EQ(f.out.rightLight.width, c.rightW);
    EXPECT_EQ(f.out.rightLight.height, c.seed.height);
    EXPECT_EQ(f.out.gapStart, c.gapStart);
    EXPECT_EQ(f.out.gapWidth, c.gapWidth);
    EXPECT_EQ(rig.id->singleLeft, c.singleLeft);
    EXPECT_EQ(rig.id->singleRight, !c.singleLeft);
    EXPECT_EQ(rig.id->stableCar.rect.x, c.x);
    EXPECT_EQ(rig.id->lastCar.rect.width, c.width);
  }
}

// The lamp that holds a long track by day must lie within the match
// tolerance of the stable car's side: 5 at 30 frames per second, wider on a
// young count (by twice the frames it lacks) and at a lower frame rate.
TEST(StableCarTracking, TheHoldingLampLiesWithinTheFramesTolerance) {
  struct Case {
    float fps;
    int count, shift;
    bool held;
  };
  const Case cases[] = {
      {30.0f, 5, 4, true}, {30.0f, 5, 5, false}, {30.0f, 4, 6, true}, {30.0f, 4, 7, false},
      {30.0f, 3, 8, true}, {30.0f, 3, 9, false}, {10.0f, 5, 10, true}, {10.0f, 5, 11, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, count " << c.count << ", shift " << c.shift);
    Rig rig(320, 240, false);
    rig.car.frameStartMode = 2;
    rig.car.lastDistance = 5.0f;
    promote(rig);
    rig.id->stableCount = c.count;
    rig.id->stableCountUnlimited = 120;
    const Frame f = runFrame(rig, {light(kLeft.x + c.shift, kLeft.y, 10, 10, 0)}, c.fps);
    EXPECT_EQ(f.reported, c.held);
    EXPECT_EQ(f.kept, c.held);
    EXPECT_EQ(rig.id->GetStableCount(), c.held ? 5 : c.count - 1);
  }
}

}  // namespace
