/*
 * Tests the distance model helpers: converting a vehicle's pixel width and the lane lines into
 * metres, median, rectangle overlap grades, line angles, point-to-line distance, light ordering,
 * and saturating float-to-int truncation. The fixture resets engine state and clears the lanes of
 * interest before each test, so calcDistance begins with no lane lines.
 */
#include "engine/primitives/distance_model.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/car_identifier.h"

namespace {

class DistanceModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    setLanesOfInterest(0, 0, 0, 0, 0, 0, 0);
  }
  void TearDown() override { engineReset(); }
};

TEST_F(DistanceModelTest, VehicleWidthToMetres) {
  setWidthOffset(120);
  struct Case {
    int wpx, flag;
    double metres;
  } cases[] = {{100, 1, 12.73}, {100, 0, 13.20}, {-100, 1, 12.73}, {0, 1, 0.0}};
  for (const Case& c : cases) {
    // Packs width and flag into one number so a failing case can be identified.
    SCOPED_TRACE(c.wpx * 10 + c.flag);
    float lane = 0.0f;
    EXPECT_NEAR(calcDistance(c.wpx, 720, 100, 404, lane, c.flag), c.metres, 0.01);
  }
  EXPECT_NEAR(calcDistanceSimple(100, 720), 12.73, 0.01);
  EXPECT_EQ(calcDistanceSimple(0, 720), 0.0);
}

TEST_F(DistanceModelTest, LaneDistanceIsMeasuredEvenWithoutAVehicleWidth) {
  setWidthOffset(0);
  // Lines 200 px apart at row 300 (half-resolution points doubled); with no
  // funnel built, the lane width counts 95 % of that.
  setLanesOfInterest(100, 200, 300, 200, 200, 100, 404);
  // 190 is 95 % of the 200-pixel gap between the lines, and the whole expression comes to about
  // 11.98 m.
  const double kLaneMetres = 720 * 3.6 * 0.5 / 190.0 / 0.506 - 1.5;
  float lane = 0.0f;
  // A zero vehicle width gives a distance of 0, but the lane width is still computed.
  EXPECT_EQ(calcDistance(0, 720, 104, 404, lane, 0), 0.0);
  EXPECT_NEAR(lane, kLaneMetres, 1e-3);
  // flag 1 looks 22 rows higher by day and 12 rows lower at night.
  calcDistance(0, 720, 82, 404, lane, 1);
  EXPECT_NEAR(lane, kLaneMetres, 1e-3);
  isNight = true;
  calcDistance(0, 720, 116, 404, lane, 1);
  EXPECT_NEAR(lane, kLaneMetres, 1e-3);
}

TEST_F(DistanceModelTest, NoLaneWidthGivesMinusOne) {
  float lane = 5.0f;
  // With the lanes cleared by the fixture, the lane width is negative, and the lane value is set
  // to -1.
  calcDistance(50, 720, 100, 404, lane, 0);  // empty tables: width negative
  EXPECT_EQ(lane, -1.0f);
  // A lane row outside the tables reads the nearest row, never past them.
  calcDistance(50, 720, -5000, 404, lane, 0);
  EXPECT_EQ(lane, -1.0f);
  calcDistance(50, 720, 5000, 404, lane, 1);
  EXPECT_EQ(lane, -1.0f);
}

TEST(FindMedianTest, SortsAndTakesTheMiddle) {
  struct Case {
    std::vector<float> in, sorted;
    float median;
  } cases[] = {{{3, 1, 2}, {1, 2, 3}, 2.0f},
               {{4, 1, 3, 2}, {1, 2, 3, 4}, 2.5f},
               {{7}, {7}, 7.0f},
               {{}, {}, 0.0f}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.in.size());
    // findMedian sorts the array in place. An even count averages the middle pair, so 2 and 3 give
    // 2.5, and an empty array gives 0.
    EXPECT_EQ(findMedian(c.in.data(), static_cast<int>(c.in.size())), c.median);
    EXPECT_EQ(c.in, c.sorted);
  }
  // A null pointer or a negative count returns 0 without reading the array.
  EXPECT_EQ(findMedian(nullptr, 3), 0.0f);
  float one = 1.0f;
  EXPECT_EQ(findMedian(&one, -2), 0.0f);
}

TEST(OverlapTest, GradesOfBothGraders) {
  struct Case {
    MyRect a, b;
    int grade, grade1;
    bool any;
  } cases[] = {
      {{0, 0, 10, 10}, {0, 0, 10, 10}, 1, 1, true},
      {{0, 0, 10, 10}, {-2, -2, 20, 20}, 1, 3, true},
      {{0, 0, 10, 10}, {100, 100, 10, 10}, 0, 0, false},
      {{0, 0, 10, 10}, {11, 0, 10, 10}, 0, 1, true},  // within the 3-pixel margin
      {{0, 0, 10, 10}, {0, 0, 0, 10}, 0, 0, false},   // empty b
      {{0, 0, 40, 40}, {5, 5, 10, 10}, 2, 2, true},   // b inside a
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.b.x << "," << c.b.width);
    EXPECT_EQ(checkOverlapRects(c.a, c.b), c.grade);
    EXPECT_EQ(checkOverlapRects1(c.a, c.b), c.grade1);
    EXPECT_EQ(checkOverlapRects3(c.a, c.b), c.any);
  }
}

TEST(AngleTest, LaneAngleAndAngleAtTheMeetingPoint) {
  // Equal x values (a vertical line) give 0 degrees, equal y values give 90, and a rise equal to
  // the run gives 45.
  EXPECT_EQ(getLaneAngle(100, 0, 100, 50), 0.0);
  EXPECT_EQ(getLaneAngle(0, 10, 50, 10), 90.0);
  EXPECT_NEAR(getLaneAngle(0, 0, 10, 10), 45.0, 1e-9);
  EXPECT_EQ(getAngle(0, 100, 200, 100, -1.0, 0), 0.0);
  EXPECT_EQ(getAngle(0, 100, 200, 50, 100, 100), 0.0);
  // Two lines at 45 degrees from the vertical meet at 90 degrees.
  EXPECT_NEAR(getAngle(0, 100, 200, 100, 100, 0), 90.0, 1e-9);
}

TEST(DistanceFromLineTest, HorizontalVerticalAndSlanted) {
  // The point (5, 7) is 5 from the horizontal line y = 2 and 4 from the vertical line x = 1. The
  // point (0, 10) is 10/sqrt(2) from the diagonal through the origin.
  EXPECT_FLOAT_EQ(distanceFromLine(5, 7, 0, 2, 10, 2), 5.0f);
  EXPECT_FLOAT_EQ(distanceFromLine(5, 7, 1, 0, 1, 10), 4.0f);
  EXPECT_NEAR(distanceFromLine(0, 10, 0, 0, 10, 10), 10.0f / std::sqrt(2.0f), 1e-5);
}

TEST(LightCompareTest, LowestAndMostCentralFirst) {
  centerOfInterest = 360;
  carLight low{350, 300, 10, 10, 1, 0, 0, 1};
  carLight high{350, 100, 10, 10, 1, 1, 0, 1};
  carLight side{100, 300, 10, 10, 1, 2, 0, 1};
  // The light with the larger y sorts first. Between lights with the same y, the one closer to
  // centerOfInterest sorts first.
  EXPECT_LT(lightCompare(low, high), 0);
  EXPECT_GT(lightCompare(high, low), 0);
  EXPECT_LT(lightCompare(low, side), 0);
  carLight arr[] = {high, side, low};
  qsort(arr, 3, sizeof(carLight), lightCompareQsort);
  EXPECT_EQ(arr[0].y, 300);
  EXPECT_EQ(arr[0].x, 350);
  EXPECT_EQ(arr[2].y, 100);
  // centerOfInterest is shared global state, so it is put back for the tests that follow.
  centerOfInterest = 0;
}

TEST(TruncToIntTest, DefinedForEveryInput) {
  struct Case {
    double in;
    int out;
  } cases[] = {{2.9, 2},        {-2.9, -2},         {NAN, 0},
               {INFINITY, INT_MAX}, {-INFINITY, INT_MIN}, {1e12, INT_MAX}};
  // Values are truncated toward zero. NaN gives 0, and infinities or values beyond the int range
  // saturate at INT_MAX or INT_MIN.
  for (const Case& c : cases) EXPECT_EQ(truncToInt(c.in), c.out) << c.in;
}

}  // namespace
