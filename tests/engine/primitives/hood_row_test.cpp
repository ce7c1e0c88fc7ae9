#include "engine/primitives/hood_row.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/my_car.h"

namespace {

class HoodRowTest : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
  int bottom(int top, int h, bool withView, int imposed = 0) {
    ResultsData r{};
    r.bottomY = imposed;
    std::vector<unsigned char> px(4);
    CmpIplImage view = makeFullView(px.data(), 1, 1, 4);
    return getBottom(top, h, withView ? &view : nullptr, &r);
  }
};

TEST_F(HoodRowTest, ImposedHoodRowWins) {
  EXPECT_EQ(bottom(52, 404, true, 300), 300);
  EXPECT_EQ(bottom(52, 404, false, 300), 300);
  // Equal to the height counts as not imposed.
  EXPECT_EQ(bottom(52, 404, true, 404), 394);
  // A row outside the picture is taken as the nearest edge.
  EXPECT_EQ(bottom(52, 404, true, 5000), 404);
  EXPECT_EQ(bottom(52, 404, true, -30), 0);
}

TEST_F(HoodRowTest, DayRowsBySize) {
  struct Case {
    int top, h, hood;
  } cases[] = {{52, 404, 394}, {52, 480, 460}, {351, 480, 470}, {351, 404, 394}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.h * 1000 + c.top);
    EXPECT_EQ(bottom(c.top, c.h, true), c.hood);
  }
}

TEST_F(HoodRowTest, NightUsesTheFirstEstimateUntilADayFrame) {
  isNight = true;
  EXPECT_EQ(bottom(2, 404, true), 337);   // first call at night
  EXPECT_EQ(bottom(40, 404, true), 337);  // the estimate is taken once
  isNight = false;
  EXPECT_EQ(bottom(2, 404, true), 394);   // a day frame
  isNight = true;
  EXPECT_EQ(bottom(2, 404, true), 394);   // later night frames keep it
  EXPECT_EQ(bottom(2, 404, false), 394);  // as do calls without a view
  // A top row past 350 always gives h - 10, night or not.
  EXPECT_EQ(bottom(351, 404, true), 394);
}

TEST_F(HoodRowTest, NegativeHeightGivesZero) { EXPECT_EQ(bottom(2, -4, true), 0); }

TEST_F(HoodRowTest, DecisionOnFirstCallThenEveryThirtiethWithoutAVehicle) {
  std::vector<unsigned int> pic(720 * 404, 0xff808080u);
  MY_CAR car;
  bool dusk = false;
  auto call = [&](int lastDistance) {
    determineTimeOfDay(pic.data(), 720, 404, 120, dusk, lastDistance, car);
  };
  call(0);
  EXPECT_EQ(timeOfDayDecisionCount(), 1);
  for (int i = 1; i < 30; ++i) call(0);
  EXPECT_EQ(timeOfDayDecisionCount(), 1);
  call(12);  // call 30 while a vehicle is followed: skipped
  EXPECT_EQ(timeOfDayDecisionCount(), 1);
  for (int i = 31; i < 60; ++i) call(0);
  EXPECT_EQ(timeOfDayDecisionCount(), 1);
  call(-1);  // call 60: no vehicle
  EXPECT_EQ(timeOfDayDecisionCount(), 2);
}

TEST_F(HoodRowTest, NoPictureTakesNoDecision) {
  MY_CAR car;
  bool dusk = false;
  isNight = true;
  EXPECT_TRUE(determineTimeOfDay(nullptr, 720, 404, 120, dusk, 0, car));
  EXPECT_EQ(timeOfDayDecisionCount(), 0);
}

}  // namespace
