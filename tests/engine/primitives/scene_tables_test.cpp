#include "engine/primitives/scene_tables.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/frame/engine_reset.h"

namespace {

class SceneTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engineReset();
    // As the engine object leaves them.
    setLanesOfInterest(0, 0, 0, 0, 0, 0, 0);
    setLanesOfInterestCur(0, 0, 0, 0, 0, 0, 0);
  }
  void TearDown() override { engineReset(); }
};

TEST_F(SceneTablesTest, FunnelTopRowSpansAnEighthOfTheWidth) {
  initAreaOfInterest(720, 404, 360, 52, 394);
  EXPECT_EQ(centerOfInterest, 360);
  const int row52[4] = {315, 405, 338, 382};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(areaOfInterest[52][k], row52[k]) << k;
  for (int r : {0, 51, 394, 999})
    for (int k = 0; k < 4; ++k) EXPECT_EQ(areaOfInterest[r][k], 0) << r;
  // Widens toward the bottom.
  EXPECT_LT(areaOfInterest[393][0], areaOfInterest[200][0]);
  EXPECT_GT(areaOfInterest[393][1], areaOfInterest[200][1]);
  EXPECT_TRUE(isInAreaOfInterest(315, 52, 0, 0));
  EXPECT_FALSE(isInAreaOfInterest(315, 52, 0, 1));
  EXPECT_TRUE(isInAreaOfInterest(338, 52, 0, 1));
}

TEST_F(SceneTablesTest, FunnelSurvivesDegenerateRows) {
  struct Case {
    int top, bottom;
  } cases[] = {{404, 404}, {394, 394}, {-30, 394}, {52, 1200}, {52, -5}};
  // None of these divides by zero or converts an out-of-range float.
  for (const Case& c : cases) initAreaOfInterest(720, 404, 360, c.top, c.bottom);
  // A top row on the picture's last row leaves no funnel at all.
  initAreaOfInterest(720, 404, 360, 404, 404);
  for (int r = 0; r < kSceneRows; ++r)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(areaOfInterest[r][k], 0) << r;
  // A negative top row builds from row 0 on.
  initAreaOfInterest(720, 404, 360, -30, 394);
  EXPECT_GT(areaOfInterest[0][1], 0);
}

TEST_F(SceneTablesTest, EmptyLanesAcceptNothing) {
  for (int row : {0, 1, 200, 478, 480}) {
    EXPECT_FALSE(isInLaneOfInterest(360, row));
    EXPECT_FALSE(isInLaneOfInterestCur(360, row));
    EXPECT_EQ(DistLaneOfInterest(360, row), -9999.0f);
  }
  EXPECT_EQ(getLaneOfInterest(100, 0), 1000);
  EXPECT_EQ(getLaneOfInterest(100, 1), -1000);
  EXPECT_EQ(getLaneOfInterestX(100, 0), 1000);
  EXPECT_EQ(getLaneOfInterestX(100, 1), -1000);
}

TEST_F(SceneTablesTest, LanesFromHalfResolutionPoints) {
  setLanesOfInterest(100, 200, 300, 200, 200, 100, 404);
  EXPECT_EQ(getLaneOfInterest(200, 0), 400);
  EXPECT_EQ(getLaneOfInterest(200, 1), 400);
  EXPECT_EQ(getLaneOfInterest(300, 0), 300);
  EXPECT_EQ(getLaneOfInterest(300, 1), 500);
  EXPECT_EQ(getLaneOfInterestX(350, 0), 251);
  EXPECT_EQ(getLaneOfInterestX(350, 1), -1000);
  EXPECT_EQ(getLaneOfInterestX(550, 1), 351);
  // The current-frame table is separate.
  EXPECT_EQ(lanesOfInterestCur[300][0], 1000);
}

// A top point below the last table row (an infinite row, or one past the
// range of int once doubled) builds nothing: every entry stays empty.
TEST_F(SceneTablesTest, TopPointBeyondTheTableBuildsNothing) {
  const float kInfRow = std::numeric_limits<float>::infinity();
  for (const float ty : {kInfRow, 1073741824.0f, 2.0e9f, 500.0f}) {
    SCOPED_TRACE(ty);
    setLanesOfInterest(100, 1200, 300, 1200, 200, ty, 2000);
    setLanesOfInterestCur(100, 1200, 300, 1200, 200, ty, 2000);
    for (int i = 0; i < 1000; ++i)
      for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(lanesOfInterest[i][k], k % 2 ? -1000 : 1000) << i;
        ASSERT_EQ(lanesOfInterestCur[i][k], k % 2 ? -1000 : 1000) << i;
      }
  }
  // The last row of the table still takes the top point.
  setLanesOfInterest(100, 1200, 300, 1200, 200, 499.5f, 2000);
  EXPECT_EQ(lanesOfInterest[999][0], 400);
  EXPECT_EQ(lanesOfInterest[998][0], 1000);
}

TEST_F(SceneTablesTest, LaneLookupsUseTheirOwnRowBounds) {
  setLanesOfInterest(0, 240, 720, 240, 360, 10, 480);
  struct Case {
    int row;
    bool inLane;
    bool distAnswers;
  } cases[] = {{0, false, false}, {1, false, false}, {300, true, true},
               {478, true, true}, {479, false, true}, {480, false, true},
               {481, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // Rows 0 and 1 lie above the lane top, so nothing is between the lines.
    EXPECT_EQ(isInLaneOfInterest(360, c.row), c.inLane);
    EXPECT_EQ(DistLaneOfInterest(360, c.row) != -9999.0f, c.distAnswers);
  }
}

TEST_F(SceneTablesTest, DistanceFromLaneOfABox) {
  setLanesOfInterest(100, 200, 300, 200, 200, 100, 404);
  // Left edge inside the lane at its own row: 0 whatever lies below.
  EXPECT_EQ(distanceFromLane(createRect(380, 300, 40, 10), 0), 0);
  EXPECT_EQ(distanceFromLane(createRect(380, 300, 40, 10), -1), 0);
  EXPECT_EQ(distanceFromLaneD(createRect(380, 300, 40, 10), -1), 0.0f);
  // A box far above its lines at its columns: left line passes column 350 at
  // row 251, right line passes column 550 at row 351.
  const MyRect high = createRect(350, 150, 201, 10);
  EXPECT_FLOAT_EQ(distanceFromLaneD(high, 0), 201.0f);
  EXPECT_EQ(distanceFromLane(high, 0), 1);  // 201 > (6 * 201) / 10 = 120
  // A column no line reaches gives 0.
  EXPECT_EQ(distanceFromLane(createRect(50, 150, 10, 10), 0), 0);
}

TEST_F(SceneTablesTest, IndicesOutsideTheTablesTakeTheNearestEntry) {
  setLanesOfInterest(100, 200, 300, 200, 200, 100, 404);
  initAreaOfInterest(720, 404, 360, 52, 394);
  EXPECT_EQ(getLaneOfInterest(-7, 0), getLaneOfInterest(0, 0));
  EXPECT_EQ(getLaneOfInterest(5000, 1), getLaneOfInterest(999, 1));
  EXPECT_EQ(getLaneOfInterestX(-1, 0), getLaneOfInterestX(0, 0));
  EXPECT_EQ(getLaneOfInterestX(1000, 1), getLaneOfInterestX(999, 1));
  EXPECT_EQ(isInAreaOfInterest(360, -3, 0, 0), isInAreaOfInterest(360, 0, 0, 0));
  EXPECT_EQ(isInAreaOfInterest(360, 2000, 0, 1), isInAreaOfInterest(360, 999, 0, 1));
  // Building with a last row past the tables writes only the rows that exist.
  setLanesOfInterestCur(100, 200, 300, 200, 200, 100, 5000);
  EXPECT_EQ(lanesOfInterestCur[999][1], 1199);
}

TEST_F(SceneTablesTest, WidthOffsetIsTwiceTheCrop) {
  setWidthOffset(120);
  EXPECT_EQ(widthOffset, 240);
  EXPECT_EQ(getWidthOffset(), 120);
}

TEST_F(SceneTablesTest, FunnelOutlineIsDrawnOnlyWhileDrawingIsOn) {
  std::vector<unsigned int> pic(720 * 404, 0u);
  initAreaOfInterest(720, 404, 360, 52, 394);
  drawAreaOfInterest(pic.data(), 720, 360, 52, 394, 48, 404);
  for (unsigned int p : pic) ASSERT_EQ(p, 0u);
  drawOnImage = true;
  drawAreaOfInterest(pic.data(), 720, 360, 52, 394, 48, 404);
  EXPECT_EQ(pic[60 * 720 + 360], 0xff0000ffu);   // the tick
  EXPECT_EQ(pic[52 * 720 + 320], 0xff0000ffu);   // the top edge
  EXPECT_EQ(pic[393 * 720 + 360], 0xff0000ffu);  // the bottom edge
  // Rows outside the picture are dropped, not written.
  drawAreaOfInterest(pic.data(), 720, 360, -20, 2000, 48, 404);
}

}  // namespace
