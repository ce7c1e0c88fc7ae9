// How long one reported crossing lasts, and what happens below 60 km/h.

#include <gtest/gtest.h>

#include "tests/engine/lanes/detector_rig.h"

namespace {

TEST(DepartureState, OneCrossingLastsTwentyMoreFrames) {
  DetectorRig rig;
  rig.lanes.departing = true;
  rig.lanes.departureFrames = 0;
  rig.lanes.lastLdw = -7;
  for (int k = 1; k <= 20; ++k) {
    rig.frame();
    ASSERT_TRUE(rig.lanes.departing) << k;
    EXPECT_EQ(rig.lanes.lastLdw, -7.0f) << k;  // kept while departing
  }
  rig.frame();  // the 21st frame ends it
  EXPECT_FALSE(rig.lanes.departing);
  EXPECT_EQ(rig.lanes.departureFrames, 0);
  rig.frame();
  EXPECT_EQ(rig.lanes.lastLdw, 0.0f);  // cleared at the next frame start
}

TEST(DepartureState, NothingIsReportedBelowSixty) {
  DetectorRig rig;
  rig.lanes.speed = 59;
  rig.lanes.departing = true;
  for (int k = 0; k < 3; ++k) {
    rig.frame();
    EXPECT_EQ(rig.results.ldw, 0);
  }
}

}  // namespace
