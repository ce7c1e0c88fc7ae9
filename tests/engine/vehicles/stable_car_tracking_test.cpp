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

Frame runFrame(Rig& rig, std::vector<carLight> lights) {
  rig.keepEveryCandidate();  // the track is under test, not the cascade
  Frame f{};
  int count = static_cast<int>(lights.size());
  f.reported = rig.id->IdentifyCar(nullptr, rig.picture.data(), lights.data(), count, rig.w / 2, 0,
                                   0, 30.0f, f.out, f.kept, nullptr);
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
    MyRect left, right;
    int x, width, leftX, leftW, rightW;
  };
  const Case cases[] = {
      {{100, 150, 30, 10}, {160, 150, 10, 10}, 115, 54, 115, 15, 10},
      {{100, 150, 10, 10}, {140, 150, 30, 10}, 100, 54, 100, 10, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leftW);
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
                        Case{129, 149, false}, Case{158, 159, true}, Case{159, 155, false}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(rig.id->IsInStableCarLight(c.x, c.y), c.in);
  }
  rig.id->stableCar = CCarIdentifier::GetEmptyCar();
  EXPECT_FALSE(rig.id->IsInStableCarLight(105, 155));
}

TEST(StableCarTracking, FixCarDerivesTheLampsFromTheGap) {
  Rig rig(320, 240, true);
  Cart car = CCarIdentifier::GetEmptyCar();
  car.rect = MyRect{100, 150, 59, 10};
  car.gapStart = 110;
  car.gapWidth = 39;
  rig.id->fixCar(car);
  EXPECT_EQ(car.leftLight.x, 100);
  EXPECT_EQ(car.leftLight.width, 10);
  EXPECT_EQ(car.rightLight.x, 149);
  EXPECT_EQ(car.rightLight.width, 10);
  car.gapStart = 0;
  rig.id->fixCar(car);
  EXPECT_EQ(car.leftLight.width, 3);
  EXPECT_EQ(car.rightLight.x, 154);
  EXPECT_EQ(car.gapStart, 103);
  EXPECT_EQ(car.gapWidth, 53);
}

TEST(StableCarTracking, AccessorsOfAFreshIdentifier) {
  CCarIdentifier id(720, 404);
  EXPECT_EQ(id.GetStableCount(), 0);
  EXPECT_EQ(id.GetStableCountUnlimited(), 0);
  EXPECT_EQ(id.GetLastCar().rect.width, 0);
  EXPECT_FALSE(id.gethasRedHoloNight());
  EXPECT_EQ(id.widthTolerance, 7);
  EXPECT_EQ(CCarIdentifier(640, 480).widthTolerance, 6);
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

}  // namespace
