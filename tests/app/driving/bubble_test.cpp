// The headway bubble (gate, colour by time gap, place, labels, the ding and
// the headway count) and the lane carpet's geometry, with injected engine
// results on a manual clock.

#include <gtest/gtest.h>

#include <QPushButton>
#include <cmath>

#include "driving_screen_fixture.h"

namespace {

class Bubble : public DrivingScreenTest {
 protected:
  void SetUp() override {
    DrivingScreenTest::SetUp();
    // The timers were reset at view load: no ding in the first 5 s.
    advanceMs(10000);
  }
  void vehicle(float distance, int kmh, int carX = 300, int horizonY = 300) {
    EngineExchange& ex = screen->exchange();
    ex.distance = distance;
    ex.carX = carX;
    ex.horizonY = horizonY;
    screen->origSpeedKmh = kmh;
  }
  QPushButton* bubble() const {
    return qobject_cast<QPushButton*>(screen->widgetNamed("bubbleButton"));
  }
  QPoint bubbleCentre() const {
    return bubble()->geometry().topLeft() + QPoint(bubble()->width() / 2, bubble()->height() / 2);
  }
  // Red frames, each a frame step's bubble.
  void redFrames(int n) {
    for (int i = 0; i < n; ++i) {
      vehicle(5.0f, 36);  // 0.5 s
      screen->drawBubble();
    }
  }
};

TEST_F(Bubble, GateTable) {
  const struct Case {
    const char* name;
    float distance;
    int kmh, carX;
    bool testMode, drawn;
  } cases[] = {
      {"3.0 m", 3.0f, 50, 300, false, false},
      {"3.1 m", 3.1f, 50, 300, false, true},
      {"3.0 m in test mode", 3.0f, 50, 300, true, true},
      {"0.1 m in test mode", 0.1f, 50, 300, true, false},
      {"70 m", 70.0f, 50, 300, false, false},
      {"69.9 m", 69.9f, 50, 300, false, true},
      {"no vehicle column", 20.0f, 50, 0, false, false},
      {"column at the picture's width", 20.0f, 50, 960, false, false},
      {"column just inside", 20.0f, 50, 959, false, true},
      {"6 km/h", 20.0f, 6, 300, false, false},
      {"7 km/h", 20.0f, 7, 300, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->resetBubbleState();
    screen->bTestMode = c.testMode;
    vehicle(c.distance, c.kmh, c.carX);
    screen->drawBubble();
    EXPECT_EQ(screen->isAnyBubble, c.drawn);
    EXPECT_EQ(alpha("bubbleButton"), c.drawn ? 1.0 : 0.0);
    if (!c.drawn) {
      EXPECT_EQ(screen->lastBubbleX, -1);
    }
  }
}

TEST_F(Bubble, ColourTable) {
  const struct Case {
    const char* name;
    float distance;
    int kmh;
    float gap;
    bool green, yellow, red;
  } cases[] = {
      {"1.0 s at 36 km/h and 10 m", 10.0f, 36, 1.0f, true, false, false},
      {"exactly 0.7 s", 7.0f, 36, 0.7f, false, true, false},
      {"0.69 s at 36 km/h and 6.9 m", 6.9f, 36, 0.69f, false, false, true},
      {"0.9 s", 9.0f, 36, 0.9f, false, true, false},
      {"2 s at 72 km/h and 40 m", 40.0f, 72, 2.0f, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->resetBubbleState();
    vehicle(c.distance, c.kmh);
    screen->drawBubble();
    EXPECT_NEAR(screen->lastTimeGap, c.gap, 1e-6f);
    EXPECT_EQ(screen->isGreenBubble, c.green);
    EXPECT_EQ(screen->isYellowBubble, c.yellow);
    EXPECT_EQ(screen->isRedBubble, c.red);
  }
  // Each drawn bubble's gap goes into the drive's mean gap.
  EXPECT_NEAR(stats->mAverageTimeGap, (1.0f + 0.7f + 0.69f + 0.9f + 2.0f) / 5, 1e-5f);
}

TEST_F(Bubble, PlaceTable) {
  // Desktop: the preview is the 960x540 camera frame on a 568x320 screen.
  const float sx = 568.0f / 960.0f, sy = 320.0f / 540.0f;
  const struct Case {
    const char* name;
    float distance;
    int carX, horizonY;
    int x, y;
  } cases[] = {
      {"20 m", 20.0f, 300, 300, static_cast<int>(300 * sx),
       static_cast<int>(sy * (300 - 85.0f * (1 + 1 / 21.0f)))},
      {"4 m: higher for a nearer vehicle", 4.0f, 500, 300, static_cast<int>(500 * sx),
       static_cast<int>(sy * (300 - 85.0f * (1 + 1 / 5.0f)))},
      {"never above row 10", 20.0f, 300, 60, static_cast<int>(300 * sx),
       static_cast<int>(sy * 10)},
      {"no horizon row: 40 % down", 20.0f, 300, 0, static_cast<int>(300 * sx),
       static_cast<int>(sy * 540 * 0.4)},
      {"horizon row -1", 20.0f, 300, -1, static_cast<int>(300 * sx),
       static_cast<int>(sy * 540 * 0.4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->resetBubbleState();
    vehicle(c.distance, 50, c.carX, c.horizonY);
    screen->drawBubble();
    EXPECT_EQ(screen->lastBubbleX, c.x);
    EXPECT_EQ(screen->lastBubbleY, c.y);
    EXPECT_EQ(bubbleCentre(), QPoint(c.x, c.y));
  }
}

TEST_F(Bubble, MovesOnlyWhenBothCoordinatesChange) {
  vehicle(20.0f, 50, 300, 300);
  screen->drawBubble();
  const QPoint first = bubbleCentre();
  vehicle(20.0f, 50, 400, 300);  // x changes, y does not
  screen->drawBubble();
  EXPECT_EQ(bubbleCentre(), first);
  vehicle(20.0f, 50, 500, 320);
  screen->drawBubble();
  EXPECT_NE(bubbleCentre().x(), first.x());
  EXPECT_NE(bubbleCentre().y(), first.y());
}

TEST_F(Bubble, LabelTable) {
  const struct Case {
    const char* name;
    bool headway;
    const char* units;
    float distance;
    int kmh;
    const char* number;
    const char* unit;
  } cases[] = {
      {"0.96 s is cut to 0.9", true, "KmH", 9.6f, 36, "0.9", "sec."},
      {"1.0 s", true, "KmH", 10.0f, 36, "1.0", "sec."},
      {"20 m in feet", false, "MpH", 20.0f, 50, "66", "feet"},
      {"20 m in metres", false, "KmH", 20.0f, 50, "20", "meters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->bShowHeadway = c.headway;
    screen->speedUnits = c.units;
    screen->resetBubbleState();
    vehicle(c.distance, c.kmh);
    screen->drawBubble();
    const QLabel* number = bubble()->findChild<QLabel*>("distanceLabel");
    const QLabel* unit = bubble()->findChild<QLabel*>("distanceUnitLabel");
    EXPECT_EQ(number->text().toStdString(), c.number);
    EXPECT_EQ(unit->text().toStdString(), c.unit);
    EXPECT_EQ(number->geometry().center() + QPoint(1, 1), QPoint(47, 24));
    EXPECT_EQ(unit->geometry().center() + QPoint(1, 1), QPoint(47, 50));
  }
}

TEST_F(Bubble, TheDingNeedsTheFourthRedFrameOfANewVehicle) {
  redFrames(3);
  EXPECT_EQ(played("tooclose"), 0);
  redFrames(1);
  EXPECT_EQ(played("tooclose"), 1);
  EXPECT_EQ(stats->mBubbleAlerts, 1);
  EXPECT_TRUE(screen->bPlayedDing);
  EXPECT_FALSE(screen->exchange().bChangedCar);
  redFrames(10);  // the same vehicle: no more
  EXPECT_EQ(played("tooclose"), 1);
  EXPECT_EQ(stats->mBubbleAlerts, 1);
}

TEST_F(Bubble, AYellowFrameRestartsTheCount) {
  redFrames(3);
  vehicle(9.0f, 36);  // yellow
  screen->drawBubble();
  EXPECT_EQ(screen->dingStateCounter, 0);
  redFrames(3);
  EXPECT_EQ(played("tooclose"), 0);
  redFrames(1);
  EXPECT_EQ(played("tooclose"), 1);
}

TEST_F(Bubble, DingsAreSpacedFiveSecondsFromTheLastRedFrame) {
  redFrames(4);
  ASSERT_EQ(played("tooclose"), 1);
  advanceMs(3000);
  redFrames(1);  // the spell goes on: its last red frame is now
  vehicle(20.0f, 36);
  screen->drawBubble();  // green: the spell ends
  screen->exchange().bChangedCar = true;  // a new vehicle
  advanceMs(4999);
  redFrames(4);
  EXPECT_EQ(played("tooclose"), 1);  // within 5 s of the last red frame: nothing
  EXPECT_EQ(stats->mBubbleAlerts, 2);  // counted, though silent
  redFrames(10);
  EXPECT_EQ(stats->mBubbleAlerts, 2);  // and the vehicle had its chance

  vehicle(20.0f, 36);
  screen->drawBubble();
  screen->exchange().bChangedCar = true;
  advanceMs(5000);
  redFrames(4);
  EXPECT_EQ(played("tooclose"), 2);
  EXPECT_EQ(stats->mBubbleAlerts, 3);
}

TEST_F(Bubble, WithTheDingOffEveryRedFrameFromTheFourthCounts) {
  screen->bAudioHeadway = false;
  redFrames(6);
  EXPECT_EQ(played("tooclose"), 0);
  EXPECT_EQ(stats->mBubbleAlerts, 3);
  EXPECT_TRUE(screen->exchange().bChangedCar);
}

TEST_F(Bubble, HiddenFramesKeepTheRedSpell) {
  redFrames(2);
  vehicle(80.0f, 36);  // too far: hidden
  screen->drawBubble();
  EXPECT_EQ(screen->dingStateCounter, 2);
  redFrames(2);
  EXPECT_EQ(played("tooclose"), 1);
}

// ---------------------------------------------------------------- lane carpet

class Carpet : public DrivingScreenTest {
 protected:
  void lanes(float distance, int horizonX = 480, int horizonY = 300, int left = 100,
             int right = 700) {
    EngineExchange& ex = screen->exchange();
    ex.distance = distance;
    ex.horizonX = horizonX;
    ex.horizonY = horizonY;
    ex.laneLeftX = left;
    ex.laneRightX = right;
  }
};

TEST_F(Carpet, DistanceToPixelTable) {
  // 540 rows, the horizon at row 300, the closest point of view 3.5049 m
  // ahead (the bottom row): the row of a road point d metres ahead lies
  // (d - 3.5049) / d of the way up to the horizon.
  screen->exchange().horizonY = 300;
  const struct {
    int metres, row;
  } cases[] = {{4, 510}, {10, 384}, {21, 340}, {51, 316}, {200, 304}, {100000, 300},
               // Nearer than the camera sees: below the picture.
               {3, 580}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.metres);
    EXPECT_EQ(screen->distanceToPixel(c.metres), c.row);
  }
}

TEST_F(Carpet, GeometryReachesTheVehicleOrFiftyOneMetres) {
  // Lanes from columns 100 and 700 on the bottom row to the horizon point
  // (480, 300); the screen is 568 x 320 points over the 960 x 540 picture.
  const struct Case {
    const char* name;
    float distance;
    int topS, leftS, rightS;  // the carpet's top edge in screen points
  } cases[] = {
      // 50 m and the hood (52 m): row 316, lanes at 455 and 494 there.
      {"no vehicle: 50 m and the hood", 0.0f, 187, 269, 292},
      // 20 m and the hood (21 m): row 340, lanes at 417 and 516.
      {"a vehicle at 20.7 m", 20.7f, 201, 246, 305},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->resetLaneState();
    lanes(c.distance);
    screen->drawLane();
    EXPECT_EQ(screen->lastTop, c.topS);
    EXPECT_EQ(screen->lastCroppedLeftX, c.leftS);
    EXPECT_EQ(screen->lastCroppedRightX, c.rightS);
    // The carpet spans the bottom row's lanes (59.17 to 414.17 points)
    // from its top edge down to the screen's last row; its outline is in
    // its own coordinates, from the left lane's whole point (59).
    EXPECT_NEAR(screen->carpetFrame.x(), 59.1667, 1e-3);
    EXPECT_EQ(screen->carpetFrame.y(), c.topS);
    EXPECT_NEAR(screen->carpetFrame.width(), 355.0, 1e-3);
    EXPECT_EQ(screen->carpetFrame.height(), 319 - c.topS);
    const QPolygonF& o = screen->carpetOutline;
    ASSERT_EQ(o.size(), 4);
    EXPECT_EQ(o[0], QPointF(c.leftS - 59, 0));
    EXPECT_EQ(o[1], QPointF(c.rightS - 59, 0));
    EXPECT_NEAR(o[2].x(), 355.1667, 1e-3);
    EXPECT_NEAR(o[3].x(), 0.1667, 1e-3);
    EXPECT_EQ(o[2].y(), 319 - c.topS);
    EXPECT_EQ(o[3].y(), 319 - c.topS);
    EXPECT_EQ(alpha("gradientLayer"), 1.0);
  }
}

TEST_F(Carpet, ATopBelowThePictureIsTheBottomRow) {
  lanes(1.2f);  // 1 m + 1.5 m: nearer than the camera sees
  screen->drawLane();
  EXPECT_EQ(screen->lastTop, static_cast<int>(540 * (320.0f / 540.0f)));
  EXPECT_DOUBLE_EQ(screen->carpetFrame.height(), 320 - screen->lastTop - 1);
}

TEST_F(Carpet, RedrawnOnlyWhenAllThreeEdgesMoved) {
  lanes(20.0f);
  screen->drawLane();
  const QRectF first = screen->carpetFrame;
  lanes(20.0f, 480, 300, 100, 720);  // the right edge and the top stay
  screen->drawLane();
  EXPECT_EQ(screen->carpetFrame, first);
  lanes(30.0f, 470, 290, 110, 720);
  screen->drawLane();
  EXPECT_NE(screen->carpetFrame, first);
}

TEST_F(Carpet, AHorizonAtThePicturesBottomLeavesNoCarpet) {
  // The lane lines would meet on the bottom row itself: there is no road to
  // lay the carpet on, and their columns would divide by zero.
  lanes(0.0f, 480, 540);
  screen->drawLane();
  EXPECT_EQ(alpha("gradientLayer"), 0.0);
  EXPECT_EQ(screen->lastTop, -1);
}

TEST_F(Carpet, FarOffLaneColumnsDoNotOverflow) {
  // Columns far outside the picture (an engine fault) multiplied in int
  // would overflow; the carpet is still laid, its edges held to int.
  lanes(20.0f, 480, 300, -100000000, 700);
  screen->drawLane();
  EXPECT_EQ(alpha("gradientLayer"), 1.0);
  EXPECT_LE(screen->lastCroppedLeftX, screen->lastCroppedRightX);
}

}  // namespace
