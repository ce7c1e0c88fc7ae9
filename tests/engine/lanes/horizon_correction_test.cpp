// The pull of an old top point toward the first horizon when the lane lines
// have not been re-detected for a long time, driven on the detector itself.

#include <gtest/gtest.h>

#include <vector>

#include "engine/lanes/lane_frame.h"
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
  } cases[] = {{30, 90, true},  {31, 31, true},  {20, 70, false}, {30, 81, true},
               {30, 80, false}, {31, 30, false}, {81, 30, true},  {80, 30, false}};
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

// Lines not re-detected on either side for 201 frames, whose meeting point
// lies more than 150 columns (full resolution) from the first horizon's
// column, are pulled toward it when either of them stands steeper than 40
// degrees. Both lines here stand at the same angle, so that no rule on
// their difference acts.
TEST(HorizonCorrection, LongUnseenLinesFarFromTheFirstColumnArePulled) {
  struct Case {
    const char* name;
    int unseen;       // frames on both sides
    float topX;       // work image; the first horizon lies at column 180
    float halfWidth;  // of the lines at row 201 (100: 48 degrees, 200: 29)
    bool pulled;
  };
  const Case cases[] = {
      {"201 frames, 160 columns off, 48 degrees", 201, 260, 100, true},
      {"200 frames", 200, 260, 100, false},
      {"152 columns off", 201, 256, 100, true},
      {"150 columns off", 201, 255, 100, false},
      {"lines at 29 degrees", 201, 260, 200, false},
      // 160 columns off on the left; at 132.28465 both lines stand at 40
      // degrees exactly (as the float the detector measures), at 132.28464
      // a float step steeper.
      {"lines at 40 degrees", 201, 100, 132.28465f, false},
      {"lines just over 40 degrees", 201, 100, 132.28464f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectorRig rig;
    rig.setLanes(c.topX - c.halfWidth, c.topX + c.halfWidth, c.topX, 90);
    rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = c.unseen;
    rig.frame();
    if (c.pulled)
      EXPECT_FLOAT_EQ(rig.lanes.topX, (c.topX + 180) * 0.5f);
    else
      EXPECT_FLOAT_EQ(rig.lanes.topX, c.topX);
  }
}

// Without lanes on either side for 51 frames, a horizon more than 150
// columns from the first horizon's column (360) goes back to that column.
TEST(HorizonCorrection, LongWithoutLanesTheHorizonGoesBackToTheFirstColumn) {
  struct Case {
    const char* name;
    int left, right;  // frames since each side was seen
    int column;       // of the working horizon
    bool back;
    bool linesOnRow0 = false;  // last frame's lines kept, meeting on row 0
  };
  const Case cases[] = {
      {"51 frames, 152 columns off", 51, 51, 512, true},
      {"51 frames, 150 columns off", 51, 51, 510, false},
      {"51 frames, 152 columns off to the left", 51, 51, 208, true},
      {"left seen 50 frames ago", 50, 51, 512, false},
      {"right seen 50 frames ago", 51, 50, 512, false},
      {"lines meeting on row 0 (no top point)", 51, 51, 512, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectorRig rig;
    if (c.linesOnRow0) rig.setLanes(150, 350, 256, 0);
    rig.horizonX = c.column;
    rig.lanes.framesSinceSide[0] = c.left;
    rig.lanes.framesSinceSide[1] = c.right;
    rig.frame();
    EXPECT_EQ(rig.results.horizonX, c.back ? 360 : -1);
  }
}

// The low-top pull needs one track's marking flatter than 25 degrees and
// the other's steeper than 30, either way round.
TEST(HorizonCorrection, LowTopIsPulledOnlyBetweenAFlatAndASteepMarking) {
  struct Case {
    float left, right;  // the tracks' marking angles
    bool pulled;
  } cases[] = {{24.5f, 40, true}, {25.5f, 40, false}, {10, 30.5f, true},
               {10, 30, false},   {40, 24.5f, true},  {40, 25.5f, false},
               {30, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    SCOPED_TRACE(c.right);
    DetectorRig rig;
    rig.setLanes(0, 350, 200, 197);
    rig.lanes.tracks[0].angle = c.left;
    rig.lanes.tracks[1].angle = c.right;
    rig.lanes.framesSinceSide[0] = 30;
    rig.lanes.framesSinceSide[1] = 90;
    rig.frame();
    EXPECT_EQ(rig.lanes.topY != 197.0f, c.pulled);
  }
}

// The brightness a side's marking must reach drops by 20 every 15 frames
// without that side. The ageing touches the two sides only: the levels last
// accepted and the last lane angles (read on the next frame with lanes)
// stay as they were.
TEST(MarkLevel, DropsEveryFifteenFramesWithoutItsSide) {
  struct Case {
    int unseen;
    int level;
  } cases[] = {{14, 200}, {15, 180}, {16, 200}, {30, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unseen);
    DetectorRig rig;
    rig.lanes.markLevel[0] = rig.lanes.markLevel[1] = 200;
    rig.lanes.acceptedLevel[0] = rig.lanes.acceptedLevel[1] = 210;
    rig.lanes.laneAngle[0] = rig.lanes.laneAngle[1] = 30;
    rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = c.unseen;
    rig.frame();
    EXPECT_EQ(rig.lanes.markLevel[0], c.level);
    EXPECT_EQ(rig.lanes.markLevel[1], c.level);
    EXPECT_EQ(rig.lanes.acceptedLevel[0], 210);
    EXPECT_EQ(rig.lanes.acceptedLevel[1], 210);
    EXPECT_EQ(rig.lanes.laneAngle[0], 30.0f);
    EXPECT_EQ(rig.lanes.laneAngle[1], 30.0f);
  }
}

// Without lanes but with a sky horizon, a confirmed car ahead takes the
// horizon column when its middle lies left of, or less than 30 work columns
// right of, the working horizon (full column 360, work column 180).
TEST(SkyHorizon, ConfirmedCarNearTheHorizonTakesItsColumn) {
  struct Case {
    int middle;  // full-resolution column of the box's middle
    int column;  // working horizon column after the frame
  } cases[] = {{418, 418}, {420, 360}, {100, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.middle);
    DetectorRig rig;
    rig.lanes.skyHorizonY = 150;
    rig.car.confirmedCarBox = MyRect{c.middle - 40, 150, 80, 60};
    rig.frame();
    EXPECT_EQ(rig.horizonX, c.column);
  }
}

// A frame that accepts no geometry takes its working horizon row from the
// mean of the accepted rows once there is one; a published row below 1 is
// no horizon, and the row published before detection stands. Last frame's
// lines are kept (nothing to re-detect on the empty road).
TEST(HorizonUpkeep, WithoutAGeometryTheWorkingRowFollowsTheAcceptedMean) {
  struct Case {
    const char* name;
    float topY;       // last frame's top row (work image)
    int acceptedRows; // values of 180 in the accepted-row window
    int row;          // working row after the frame
  } cases[] = {
      {"one accepted row", 98, 1, 180},
      {"no accepted row yet", 98, 0, 196},
      {"published row 1", 0.6f, 1, 180},
      {"published row 0", 0.4f, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectorRig rig;
    rig.setLanes(65, 295, 180, c.topY);
    for (int i = 0; i < c.acceptedRows; ++i) rig.lanes.avgHorizonY.push(180);
    rig.frame();
    EXPECT_EQ(rig.horizonY, c.row);
  }
}

// An accepted geometry whose published (12-frame mean) row lies more than 49
// rows above the working row: within 29 frames of the last pair the working
// horizon takes the published one; later the horizon is re-centred on the
// first horizon, which pulls the top point halfway toward its row.
TEST(HorizonUpkeep, PublishedRowFarAboveTheWorkingRowIsTakenOrReCentred) {
  struct Case {
    int framesSincePair;  // at the end of the frame
    bool reCentred;
  } cases[] = {{29, false}, {30, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.framesSincePair);
    DetectorRig rig;
    rig.show(renderRoad(RoadScene{}));
    rig.setLanes(65, 295, 180, 98);
    rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = 3;
    rig.lanes.framesSincePair = c.framesSincePair - 1;
    for (int i = 0; i < 11; ++i) {
      rig.lanes.avgPubTopY.push(40);
      rig.lanes.avgPubTopX.push(360);
    }
    const int before = rig.lanes.historyCount;
    rig.frame();
    ASSERT_EQ(rig.lanes.historyCount, before + 1);
    const float found = rig.lanes.history[rig.lanes.historyLast].topY;
    if (c.reCentred) {
      EXPECT_FLOAT_EQ(rig.lanes.topY, (found + 101) * 0.5f);
      EXPECT_EQ(rig.horizonY, static_cast<int>(2 * rig.lanes.topY));
    } else {
      EXPECT_FLOAT_EQ(rig.lanes.topY, found);
      EXPECT_LT(rig.results.horizonY, 196 - 49);
      EXPECT_EQ(rig.horizonY, rig.results.horizonY);
    }
  }
}

// On a cold start without a sky horizon the pairing measures from half the
// working row (202: row 101 of the work image). A pair meeting within 40
// rows of it moves the working row to its meeting point. That shows when
// the published (12-frame mean) row has stood at 160: the moved working row
// lies more than 49 rows below it, and with no pair for so long the horizon
// is re-centred, which pulls the top point halfway toward the first
// horizon's row (101). The lines painted to meet at work row 140 are found
// meeting 38 rows below row 101; painted to meet at row 150, 48.5 rows
// below, and the working row stays.
TEST(HorizonUpkeep, ColdStartPairNearTheWorkingRowMovesIt) {
  struct Case {
    int vpY;  // where the painted lines meet (full resolution)
    bool moved;
  } cases[] = {{280, true}, {300, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vpY);
    DetectorRig rig;
    RoadScene s;
    s.vpY = c.vpY;
    rig.show(renderRoad(s));
    rig.horizonX = 360;
    rig.horizonY = 202;
    rig.lanes.skyHorizonY = -1;
    rig.lanes.lanesSeen = true;  // so that no sky horizon is looked for
    for (int i = 0; i < 11; ++i) {
      rig.lanes.avgPubTopY.push(160);
      rig.lanes.avgPubTopX.push(360);
    }
    const int before = rig.lanes.historyCount;
    rig.frame();
    if (rig.lanes.historyCount != before + 1) {
      ADD_FAILURE() << "no geometry accepted";
      continue;
    }
    const float found = rig.lanes.history[rig.lanes.historyLast].topY;
    EXPECT_NEAR(found, c.vpY / 2.0f, 3);
    EXPECT_FLOAT_EQ(rig.lanes.topY, c.moved ? (found + 101) * 0.5f : found);
  }
}

// While lanes were never seen, a confirmed car ahead puts the sky horizon
// just above its box: 10 rows above a box from row 2, 20 from row 82, 30
// from row 102.
TEST(SkyHorizon, ConfirmedCarPutsTheSkyHorizonAboveItsBox) {
  struct Case {
    int boxRow;
    float sky;
  } cases[] = {{2, -8}, {81, 71}, {82, 62}, {101, 81}, {102, 72}, {1, 202}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.boxRow);
    DetectorRig rig;  // its empty first frame leaves the sky at the first horizon row
    rig.car.confirmedCarBox = MyRect{300, c.boxRow, 80, 60};
    rig.frame();
    EXPECT_EQ(rig.lanes.skyHorizonY, c.sky);
  }
}

// A frame that takes the published horizon replaces the newest value of the
// horizon windows: the value pushed last, also once the ring has wrapped;
// a window nothing was pushed to has no newest value and stays empty.
TEST(HorizonUpkeep, ReplacingTheNewestValueTouchesOnlyThatValue) {
  struct Case {
    const char* name;
    int size;
    std::vector<float> pushed;
    float average;  // after replacing the newest value by 30
  } cases[] = {
      {"empty", 3, {}, 0},
      {"one value", 3, {5}, 30},
      {"two values", 3, {10, 20}, 20},
      {"wrapped ring of three", 3, {1, 2, 3, 4}, (2 + 3 + 30) / 3.0f},
      {"window of one", 1, {5}, 30},
      // A window nobody cleared (size 0) keeps its value rather than
      // divide by zero.
      {"window never cleared", 0, {5}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovingAverage w{};
    if (c.size > 0) w.clear(c.size);
    for (float v : c.pushed) w.push(v);
    replaceNewest(w, 30);
    EXPECT_EQ(w.size, c.size);
    EXPECT_EQ(w.count, static_cast<int>(c.pushed.size()));
    EXPECT_FLOAT_EQ(w.average(), c.average);
    // The window goes on as if 30 had been pushed in place of the newest.
    w.push(6);
    w.push(6);
    w.push(6);
    EXPECT_FLOAT_EQ(w.average(), 6);
  }
}

}  // namespace
