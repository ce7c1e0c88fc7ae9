// The pull of an old top point toward the first horizon when the lane lines
// have not been re-detected for a long time, driven on the detector itself.

#include <gtest/gtest.h>

#include "tests/engine/lanes/detector_rig.h"

namespace {

TEST(HorizonCorrection, LongUnseenLinesPullTheTopPointHalfwayEachFrame) {
  DetectorRig rig;
  ASSERT_EQ(rig.lanes.firstHorizon[0], 202);
  ASSERT_EQ(rig.lanes.firstHorizon[1], 360);
  rig.setLanes(60, 300, 200, 90);
  rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = 301;
  const float expectedX[] = {190.0f, 185.0f, 182.5f};
  float y = 90;
  for (float x : expectedX) {
    rig.frame();
    y = (y + 101) * 0.5f;
    EXPECT_FLOAT_EQ(rig.lanes.topX, x);
    EXPECT_FLOAT_EQ(rig.lanes.topY, y);
    EXPECT_FLOAT_EQ(rig.lanes.avgTopX.average(), x);
    EXPECT_EQ(rig.results.horizonX, static_cast<int>(2 * x));
    EXPECT_EQ(rig.results.laneLeftX, 120);
  }
}

TEST(HorizonCorrection, PulledOutsideTheLinesDropsTheLanes) {
  DetectorRig rig;
  // The first horizon's column lies right of the right line's foot.
  rig.setLanes(20, 80, 60, 90);
  rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = 301;
  rig.frame();
  EXPECT_EQ(rig.lanes.topY, -1.0f);
  EXPECT_EQ(rig.lanes.leftX, -1.0f);
  EXPECT_EQ(rig.results.laneLeftX, -1);
  EXPECT_EQ(rig.results.horizonY, -1);
}

// A top point near the bottom with one flat and one steep marking is pulled
// once one side has been missing long enough.
TEST(HorizonCorrection, LowTopWithAFlatMarkingWaitsForTheSideCounters) {
  struct Case {
    int left, right;
    bool pulled;
  } cases[] = {{30, 90, true}, {31, 31, true}, {20, 70, false}};
  for (const Case& c : cases) {
    DetectorRig rig;
    rig.setLanes(0, 350, 200, 197);
    rig.lanes.tracks[0].angle = 10;
    rig.lanes.tracks[1].angle = 40;
    rig.lanes.framesSinceSide[0] = c.left;
    rig.lanes.framesSinceSide[1] = c.right;
    rig.frame();
    SCOPED_TRACE(c.left);
    SCOPED_TRACE(c.right);
    if (!c.pulled) {
      EXPECT_FLOAT_EQ(rig.lanes.topY, 197.0f);
      continue;
    }
    // Pulled once to 149; the published top row then lies more than 49 rows
    // above the working one of this frame, and with no pair for so long the
    // horizon is re-centred, which pulls once more.
    EXPECT_FLOAT_EQ(rig.lanes.topY, ((197 + 101) * 0.5f + 101) * 0.5f);
    EXPECT_EQ(rig.horizonY, static_cast<int>(2 * rig.lanes.topY));
  }
}

}  // namespace
