// The collision and lane-departure warnings with injected engine results:
// the band, the yellow and red stages, the lane-departure count, the hold
// and release on a manual clock, the pictures, sounds and the drive's
// warning records, and what the frame step does around them.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/driving/frame_record.h"
#include "driving_screen_fixture.h"

namespace {

class Warnings : public DrivingScreenTest {
 protected:
  // The smoothed result of one analysed frame with a vehicle ahead.
  void frame(int kmh, float impact, int ldw = 0, float distance = 20.0f, int carX = 300) {
    screen->origSpeedKmh = kmh;
    screen->speed = kmh;
    EngineExchange& ex = screen->exchange();
    ex.impactTime = impact;
    ex.distance = distance;
    ex.carX = carX;
    ex.ldw = ldw;
  }
  // Three camera frames through the capture path (one in three is
  // considered), all taken at `takenMicros`, handled whenever the manual
  // clock says.
  void captureTaken(int kmh, int64_t takenMicros) {
    velmora::CaptureFrame f = grayCameraFrame(80, 0, takenMicros);
    const velmora::CaptureBuffer b = bufferOf(f);
    screen->origSpeedKmh = kmh;
    screen->lastSpeed = 10;  // handled even when too slow for the engine
    std::atomic<bool> done{false};
    std::thread t([&] {
      for (int i = 0; i < 3; ++i) screen->captureOutput(b);
      done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    t.join();
  }
  // Clears every warning as a screen that has warned of nothing.
  void fresh() {
    screen->bOnYellowAlert = screen->bOnRedAlert = false;
    screen->bOnLeftLdwWarning = screen->bOnRightLdwWarning = false;
    screen->ldwStateCounter = 0;
    screen->collisionAlert.reset();
    screen->ldwAlert.reset();
    screen->localImpactTime = 0.0f;
    screen->mGpsAcceleration = 0.0;
    screen->mSmoothAccelerometerZ.reset();
    sounds.played.clear();
  }
};

TEST_F(Warnings, BandAndStagesTable) {
  const struct Case {
    const char* name;
    int kmh, shown;
    double gpsAcceleration;
    int carX;
    float distance, impact;
    float closingRate;
    bool braking;  // a vertical jolt in the accelerometer window
    bool answer, yellow, red;
  } cases[] = {
      {"30 km/h is below the band", 30, 30, 0, 300, 20, 1.9f, 0, false, false, false, false},
      {"31 km/h, 1.9 s: yellow", 31, 31, 0, 300, 20, 1.9f, 0, false, true, true, false},
      {"31 km/h, 2.1 s: in the band, yellow needs 45 km/h", 31, 31, 0, 300, 20, 2.1f, 0, false,
       true, false, false},
      {"45 km/h, 2.1 s: yellow", 45, 45, 0, 300, 20, 2.1f, 0, false, true, true, false},
      {"40 km/h, 1.3 s: red needs under 1.2 s below 45", 40, 40, 0, 300, 20, 1.3f, 0, false, true,
       true, false},
      {"40 km/h, 1.1 s: red", 40, 40, 0, 300, 20, 1.1f, 0, false, true, false, true},
      {"45 km/h, 1.4 s: red", 45, 45, 0, 300, 20, 1.4f, 0, false, true, false, true},
      {"time exactly 1.0 s", 60, 60, 0, 300, 20, 1.0f, 0, false, false, false, false},
      {"time equal to the yellow limit", 60, 60, 0, 300, 20, 2.5f, 0, false, false, false, false},
      {"time equal to the red limit: yellow only", 50, 50, 0, 300, 20, 1.5f, 0, false, true, true,
       false},
      {"hard braking below 36 km/h", 35, 35, -3.0, 300, 20, 1.9f, 0, false, false, false, false},
      {"hard braking at 36 km/h", 36, 36, -3.0, 300, 20, 1.9f, 0, false, true, true, false},
      {"braking a little below 36 km/h", 35, 35, -2.9, 300, 20, 1.9f, 0, false, true, true, false},
      {"no vehicle column", 60, 60, 0, 0, 20, 1.9f, 0, false, false, false, false},
      {"no distance", 60, 60, 0, 300, 0, 1.9f, 0, false, false, false, false},
      {"closing at -6 m/s", 60, 60, 0, 300, 20, 1.9f, -6.0f, false, true, false, false},
      {"closing at -5.9 m/s", 60, 60, 0, 300, 20, 1.9f, -5.9f, false, true, true, false},
      {"opening at 0.1 m/s", 60, 60, 0, 300, 20, 1.9f, 0.1f, false, true, false, false},
      {"a jolt at a shown 50", 60, 50, 0, 300, 20, 1.9f, 0, true, true, false, false},
      {"a jolt at a shown 51", 60, 51, 0, 300, 20, 1.9f, 0, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    frame(c.kmh, c.impact, 0, c.distance, c.carX);
    screen->speed = c.shown;
    screen->mGpsAcceleration = c.gpsAcceleration;
    screen->localImpactTime = c.closingRate;
    if (c.braking) {
      // The window's mean falls well below the drive's mean vertical reading.
      for (int i = 0; i < 30; ++i) screen->mSmoothAccelerometerZ.setValue(1.0f);
      for (int i = 0; i < 15; ++i) screen->mSmoothAccelerometerZ.setValue(0.0f);
    }
    EXPECT_EQ(screen->showAlert(), c.answer);
    EXPECT_EQ(screen->bOnYellowAlert.load(), c.yellow);
    EXPECT_EQ(screen->bOnRedAlert.load(), c.red);
    EXPECT_EQ(played("careful"), c.yellow ? 1 : 0);
    EXPECT_EQ(played("warning"), c.red ? 1 : 0);
    if (c.yellow || c.red) {
      EXPECT_EQ(alpha("warningView"), 1.0);
      EXPECT_EQ(screen->warningPicture, c.red ? "warning_fixed.png" : "careful.png");
    }
  }
}

TEST_F(Warnings, TheSensitivityThresholdsMoveTheBand) {
  screen->yellowAlertThreshold = 4.0f;
  screen->redAlertThreshold = 3.0f;
  frame(60, 3.5f);
  EXPECT_TRUE(screen->showAlert());
  EXPECT_TRUE(screen->bOnYellowAlert);
  fresh();
  frame(60, 2.9f);
  screen->showAlert();
  EXPECT_TRUE(screen->bOnRedAlert);
}

TEST_F(Warnings, DepartureTable) {
  const struct Case {
    const char* name;
    std::vector<int> ldw;  // consecutive frames
    bool answer, left, right;
    int sounds;
  } cases[] = {
      {"one frame at -4", {-4}, true, false, false, 0},
      {"two frames at -4", {-4, -4}, true, true, false, 1},
      {"two frames at 4", {4, 4}, true, false, true, 1},
      {"-3 and 3 are no departure", {-3, 3, -3}, false, false, false, 0},
      {"a frame in between restarts the count", {-5, 0, -5}, true, false, false, 0},
      {"left, then right while left is on", {-4, -4, 5, 5}, true, true, false, 1},
      {"sides alternating still count", {-4, 4}, true, false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    bool answer = false;
    for (int v : c.ldw) {
      frame(20, 0.0f, v, 0.0f, 0);  // slow, no vehicle: only the lane counts
      answer = screen->showAlert();
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(screen->bOnLeftLdwWarning.load(), c.left);
    EXPECT_EQ(screen->bOnRightLdwWarning.load(), c.right);
    EXPECT_EQ(played("ldw"), c.sounds);
    EXPECT_FALSE(screen->bOnRedAlert);  // no time to impact without a vehicle
  }
}

TEST_F(Warnings, ADepartingFrameRunsTheRedStageAtAnySpeedWithoutAVehicle) {
  // Kept as the warning logic has it: outside the band a departing frame
  // still tests the red stage's own conditions, and nothing else.
  frame(10, 1.1f, -4, 0.0f, 0);
  EXPECT_TRUE(screen->showAlert());
  EXPECT_TRUE(screen->bOnRedAlert);
  EXPECT_EQ(played("warning"), 1);
  // The engine reports no time to impact without a vehicle, so a real
  // departure never does this (see the lane-departure drive).
  fresh();
  frame(10, 0.0f, -4, 0.0f, 0);
  screen->showAlert();
  EXPECT_FALSE(screen->bOnRedAlert);
}

TEST_F(Warnings, HoldAndReleaseTable) {
  const struct Case {
    const char* name;
    int heldAtMs;    // the frame outside the band comes this long after the warning
    bool held;
  } cases[] = {
      {"799 ms later: held", 799, true},
      {"800 ms later: released", 800, false},
      {"5 s later: released", 5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    frame(60, 1.9f);
    screen->showAlert();
    ASSERT_TRUE(screen->bOnYellowAlert);
    std::shared_ptr<Alert> record = screen->collisionAlert;
    ASSERT_NE(record, nullptr);
    advanceMs(c.heldAtMs);
    frame(57, 0.0f, 0, 0.0f, 0);
    EXPECT_EQ(screen->showAlert(), c.held);
    EXPECT_EQ(screen->bOnYellowAlert.load(), c.held);
    EXPECT_EQ(alpha("warningView"), c.held ? 1.0 : 0.0);
    EXPECT_EQ(screen->collisionAlert != nullptr, c.held);
    EXPECT_EQ(record->mLastSpeed, c.held ? 0.0f : 57.0f);
  }
}

TEST_F(Warnings, ARedWarningDuringAYellowOneEndsWithIt) {
  frame(60, 1.9f);
  screen->showAlert();
  advanceMs(500);
  frame(60, 1.4f);  // red now, stamped 500 ms after the yellow
  screen->showAlert();
  ASSERT_TRUE(screen->bOnRedAlert);
  EXPECT_EQ(screen->warningPicture, "warning_fixed.png");
  advanceMs(300);  // 800 ms after the yellow, 300 after the red
  frame(60, 0.0f, 0, 0.0f, 0);
  EXPECT_FALSE(screen->showAlert());
  EXPECT_FALSE(screen->bOnRedAlert);
  EXPECT_FALSE(screen->bOnYellowAlert);
}

TEST_F(Warnings, AHeldRedWarningIsRefreshedByEveryRedFrame) {
  frame(60, 1.4f);
  screen->showAlert();
  for (int i = 0; i < 3; ++i) {
    advanceMs(600);
    frame(60, 1.3f);
    screen->showAlert();
  }
  EXPECT_EQ(played("warning"), 1);  // sounded once, when it began
  advanceMs(700);
  frame(60, 0.0f, 0, 0.0f, 0);
  EXPECT_TRUE(screen->showAlert());  // 700 ms after the last red frame
  advanceMs(100);
  EXPECT_FALSE(screen->showAlert());
}

TEST_F(Warnings, LaneDepartureHoldsAndReleasesPerSide) {
  frame(20, 0.0f, -4, 0.0f, 0);
  screen->showAlert();
  screen->showAlert();
  ASSERT_TRUE(screen->bOnLeftLdwWarning);
  EXPECT_EQ(screen->warningPicture, "VLM_iph_off.road_alert_leftV2.png");
  // The other side refreshes its own stamp only.
  advanceMs(100);
  frame(20, 0.0f, 4, 0.0f, 0);
  screen->showAlert();
  EXPECT_FALSE(screen->bOnRightLdwWarning);
  EXPECT_EQ(played("ldw"), 1);
  advanceMs(799 - 100);
  frame(20, 0.0f, 0, 0.0f, 0);
  EXPECT_TRUE(screen->showAlert());
  advanceMs(1);
  EXPECT_FALSE(screen->showAlert());
  EXPECT_FALSE(screen->bOnLeftLdwWarning);
  EXPECT_EQ(screen->ldwAlert, nullptr);
  EXPECT_EQ(alpha("warningView"), 0.0);
}

TEST_F(Warnings, EachWarningReplacesThePictureOfTheOther) {
  frame(60, 1.9f);
  screen->showAlert();
  frame(60, 1.9f, -5);
  screen->showAlert();
  screen->showAlert();
  EXPECT_EQ(screen->warningPicture, "VLM_iph_off.road_alert_leftV2.png");
  EXPECT_EQ(played("ldw"), 1);
  // And back: a red warning during the departure.
  frame(60, 1.4f, -5);
  screen->showAlert();
  EXPECT_EQ(screen->warningPicture, "warning_fixed.png");
  EXPECT_EQ(played("warning"), 1);
}

TEST_F(Warnings, OneRecordPerEpisodeWithItsSnapshotAndLowestValues) {
  screen->latitude = 48.1;
  screen->longitude = 11.5;
  screen->altitude = 519.8;
  screen->course = 90.5;
  screen->horizonyalAccuracy = 5.0;
  frame(60, 1.9f, 0, 25.0f);
  screen->showAlert();
  frame(62, 1.4f, 0, 20.0f);
  screen->showAlert();
  frame(64, 1.6f, 0, 22.0f);
  screen->showAlert();
  ASSERT_EQ(stats->mAlerts.size(), 1u);
  const Alert& a = *stats->mAlerts[0];
  EXPECT_TRUE(a.mRedAlert);
  EXPECT_EQ(a.mDistance, 25.0f);
  EXPECT_EQ(a.mImpactTime, 1.9f);
  EXPECT_EQ(a.mMinDistance, 20.0f);
  EXPECT_EQ(a.mMinImpactTime, 1.4f);
  EXPECT_EQ(a.mSpeed, 60.0f);
  EXPECT_EQ(a.mLatitude, 48.1);
  EXPECT_EQ(a.mLongitude, 11.5);
  EXPECT_EQ(a.mAltitude, 519);
  EXPECT_EQ(a.mBearing, 90.5f);
  EXPECT_EQ(a.mGpsAccuracy, 5.0f);
  // A 320x180 JPEG in Base64.
  ASSERT_TRUE(a.mSnapshot.has_value());
  EXPECT_EQ(a.mSnapshot->rfind("/9j/", 0), 0u);

  // The next episode is a record of its own.
  advanceMs(800);
  frame(64, 0.0f, 0, 0.0f, 0);
  screen->showAlert();
  frame(60, 1.9f);
  screen->showAlert();
  ASSERT_EQ(stats->mAlerts.size(), 2u);
  EXPECT_FALSE(stats->mAlerts[1]->mRedAlert);
}

TEST_F(Warnings, ADepartureRecordKeepsItsValueAndSnapshot) {
  frame(80, 0.0f, -6, 0.0f, 0);
  screen->showAlert();
  frame(80, 0.0f, -9, 0.0f, 0);
  screen->showAlert();
  frame(80, 0.0f, -12, 0.0f, 0);
  screen->showAlert();
  ASSERT_EQ(stats->mLDWAlerts.size(), 1u);
  const LDWAlert& a = *stats->mLDWAlerts[0];
  EXPECT_EQ(a.mStartValue, -9);
  EXPECT_EQ(a.mEndValue, -9);
  EXPECT_EQ(a.mSpeed, 80.0f);
  ASSERT_TRUE(a.mSnapshot.has_value());
  EXPECT_EQ(a.mSnapshot->rfind("/9j/", 0), 0u);
}

TEST_F(Warnings, SoundSwitchesSilenceOnlyTheSound) {
  screen->bAudioFCW = false;
  screen->bAudioLDW = false;
  frame(60, 1.9f, 5);
  screen->showAlert();
  screen->showAlert();
  EXPECT_TRUE(screen->bOnYellowAlert);
  EXPECT_TRUE(screen->bOnRightLdwWarning);
  EXPECT_TRUE(sounds.played.empty());
}

TEST_F(Warnings, WithoutADriveRecordWarningsStillShowAndSound) {
  Statistics::DumpInstance();
  frame(60, 1.4f);
  screen->showAlert();
  EXPECT_TRUE(screen->bOnRedAlert);
  EXPECT_EQ(played("warning"), 1);
  EXPECT_EQ(screen->collisionAlert, nullptr);
}

// ---------------------------------------------------------------- the frame step

TEST_F(Warnings, TheFrameStepReportsTheStatesToTheDriveRecord) {
  EngineExchange& ex = screen->exchange();
  ex.isNight = true;
  ex.horizonX = 400;
  ex.laneRightX = 600;
  ex.distance = 12.0f;
  ex.carX = 350;
  screen->processImage();
  EXPECT_TRUE(stats->mAlgorithmActive);
  EXPECT_TRUE(stats->mIsNight);
  EXPECT_TRUE(stats->mLaneDetected);
  EXPECT_TRUE(stats->mCarDetected);
  EXPECT_EQ(screen->frameSteps().size(), 1u);
  EXPECT_TRUE(screen->bDoneProcessing);

  ex.horizonX = 0;  // a horizon column must be at least 1
  ex.carX = 0;
  screen->processImage();
  EXPECT_FALSE(stats->mLaneDetected);
  EXPECT_FALSE(stats->mCarDetected);

  // Anything thrown inside the step is caught there, and the next frame is
  // taken.
  for (bool standard : {true, false}) {
    screen->onFrameStep = [standard](const FrameStep&) {
      if (standard) throw std::runtime_error("step");
      throw 7;
    };
    EXPECT_NO_THROW(screen->processImage()) << standard;
    EXPECT_TRUE(screen->bDoneProcessing);
  }
  screen->onFrameStep = nullptr;
  ASSERT_EQ(screen->frameSteps().size(), 4u);

  // A screen that is not running reports only that the engine is idle.
  screen->bRun = false;
  screen->processImage();
  EXPECT_FALSE(stats->mAlgorithmActive);
  EXPECT_EQ(screen->frameSteps().size(), 4u);
}

TEST_F(Warnings, TheClosingRateRunsBetweenTheAnalysedFramesCaptureStamps) {
  // Frames through the capture path (one in three is considered, so each
  // step delivers three), each handled some time after it was taken: the
  // interval runs from one analysed frame's capture stamp to the next,
  // whenever the machine got to them; a frame the engine did not analyse
  // leaves it as it was.
  const platform::TimeOfDay start = platform::timeOfDay();
  const int64_t startMicros = start.seconds * 1000000 + start.micros;
  const struct Step {
    int takenMs, lateMs, kmh;
    double intervalMs;
  } steps[] = {
      {0, 0, 60, 0.0},       // the first analysed frame has nothing before it
      {100, 170, 60, 100.0},  // a camera's frame time, not this machine's
      {200, 0, 3, 100.0},     // too slow for the engine: not analysed
      {300, 5, 60, 200.0},
  };
  for (const Step& s : steps) {
    platform::setManualTime(start.seconds, start.micros);
    advanceMs(s.takenMs + s.lateMs);
    captureTaken(s.kmh, startMicros + s.takenMs * 1000);
    EXPECT_DOUBLE_EQ(screen->analysedFrameIntervalMs, s.intervalMs);
  }

  // The rate is the distance's change over that interval, however long the
  // frame took to reach the step.
  EngineExchange& ex = screen->exchange();
  ex.lastDistance = 20.0f;
  ex.distance = 19.0f;
  screen->analysedFrameIntervalMs = 250.0;
  advanceMs(40);
  screen->processImage();
  EXPECT_NEAR(screen->localImpactTime, -4.0f, 1e-3f);
  screen->analysedFrameIntervalMs = 0.0;  // no earlier analysed frame
  screen->processImage();
  EXPECT_EQ(screen->localImpactTime, 0.0f);
  screen->analysedFrameIntervalMs = 250.0;
  ex.lastDistance = -1.0f;  // no vehicle followed before
  screen->processImage();
  EXPECT_EQ(screen->localImpactTime, 0.0f);
}

TEST_F(Warnings, AWarningIsHeldByTheCaptureStampsOfItsFrames) {
  // A yellow warning raised by a frame taken at `start`; later frames (no
  // vehicle in them) release it 800 ms after that on their capture stamps,
  // however late the machine hands them to the frame step.
  const platform::TimeOfDay start = platform::timeOfDay();
  const int64_t startMicros = start.seconds * 1000000 + start.micros;
  const struct Case {
    int takenMs, lateMs;
    bool held;
  } cases[] = {
      {700, 300, true},   // handled 1000 ms after the warning, taken within 800
      {800, 0, false},
      {799, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.takenMs);
    fresh();
    screen->bOnYellowAlert = true;
    screen->gYellowTime = start;
    platform::setManualTime(start.seconds, start.micros);
    advanceMs(c.takenMs + c.lateMs);
    captureTaken(60, startMicros + c.takenMs * 1000);
    ASSERT_FALSE(screen->frameSteps().empty());
    EXPECT_EQ(screen->bOnYellowAlert, c.held);
  }
}

TEST_F(Warnings, TheHoldAndTheDingSpacingGoByTheCaptureStampsOfLateFrames) {
  // Frames through the capture path, each handled some time after it was
  // taken (handling times only go forward). A lane departure raised by a
  // late frame is stamped with that frame's capture time and held 800 ms
  // from it; the headway ding sounds at most every 5 s from the last red
  // frame's capture time, however late the machine got to either frame.
  // Departures are judged at 6 km/h, where the engine is not called and the
  // lane-departure value stays as set. The bubble's frames run the engine at
  // 36 km/h on a gray frame in which it finds nothing: the screen holds the
  // vehicle it saw in the frames before for that frame, at four fifths of
  // the distance set (the lost frame's 0 is averaged in), and takes it for
  // a vehicle new to the ding.
  enum Shows { Departing, InLane, Red, Green };
  const struct Step {
    int takenMs, lateMs;
    Shows shows;
    bool left;  // the left departure warning is on after the frame
    int dings;
  } steps[] = {
      {0, 300, Departing, false, 0},
      {100, 300, Departing, true, 0},  // raised: stamped at 100, not at 400
      {700, 300, InLane, true, 0},     // held: 600 ms after its stamp, though handled 900 after
      {900, 200, InLane, false, 0},    // released: 800 ms after its stamp
      {2000, 0, Red, false, 0},
      {2100, 0, Red, false, 0},
      {2200, 0, Red, false, 0},
      {2300, 0, Red, false, 1},     // the fourth red frame dings
      {4000, 1000, Red, false, 1},  // the spell's last red frame: the spacing counts from 4000
      {4100, 1000, Green, false, 1},
      {8500, 600, Red, false, 1},
      {8600, 600, Red, false, 1},
      {8700, 600, Red, false, 1},
      {8900, 600, Red, false, 1},  // 4900 ms after 4000 (5500 after it was handled): silent
      {9100, 600, Red, false, 2},  // 5100 ms after 4000 (4100 after it was handled)
  };
  const platform::TimeOfDay start = platform::timeOfDay();
  const int64_t origin = (start.seconds + 10) * 1000000 + start.micros;  // past the view load's 5 s
  for (const Step& s : steps) {
    SCOPED_TRACE(s.takenMs);
    EngineExchange& ex = screen->exchange();
    ex.ldw = s.shows == Departing ? -5 : 0;
    if (s.shows == Red || s.shows == Green) {
      ex.mDistance.reset();
      for (int i = 0; i < 4; ++i) ex.mDistance.setValue(s.shows == Red ? 5.0f : 20.0f);  // 0.4 s, 1.6 s
      ex.carX = 300;
    }
    const int64_t handled = origin + (s.takenMs + s.lateMs) * 1000LL;
    platform::setManualTime(handled / 1000000, handled % 1000000);
    captureTaken(s.shows == Red || s.shows == Green ? 36 : 6, origin + s.takenMs * 1000LL);
    EXPECT_EQ(screen->isRedBubble, s.shows == Red);
    EXPECT_EQ(screen->bOnLeftLdwWarning, s.left);
    EXPECT_EQ(played("tooclose"), s.dings);
  }
}

TEST_F(Warnings, AHeldWarningHidesTheBubbleAndTheCarpetNeedsLanesAndSpeed) {
  EngineExchange& ex = screen->exchange();
  frame(60, 0.0f, 0, 20.0f, 300);
  ex.horizonX = 480;
  ex.horizonY = 300;
  ex.laneLeftX = 100;
  ex.laneRightX = 700;
  screen->processImage();
  EXPECT_TRUE(screen->isAnyBubble);
  EXPECT_EQ(alpha("bubbleButton"), 1.0);
  EXPECT_EQ(alpha("gradientLayer"), 1.0);

  frame(60, 1.9f, 0, 20.0f, 300);
  screen->processImage();
  EXPECT_TRUE(screen->bOnYellowAlert);
  EXPECT_FALSE(screen->isAnyBubble);
  EXPECT_EQ(alpha("bubbleButton"), 0.0);

  const struct {
    const char* name;
    int horizonY, laneRightX, kmh;
  } hidden[] = {{"no horizon row", 0, 700, 60}, {"no right lane", 300, 0, 60},
                {"6 km/h", 300, 700, 6}};
  for (const auto& c : hidden) {
    SCOPED_TRACE(c.name);
    screen->resetLaneState();
    frame(60, 0.0f, 0, 20.0f, 300);
    screen->processImage();
    ASSERT_EQ(alpha("gradientLayer"), 1.0);
    ex.horizonY = c.horizonY;
    ex.laneRightX = c.laneRightX;
    screen->origSpeedKmh = c.kmh;
    screen->processImage();
    EXPECT_EQ(alpha("gradientLayer"), 0.0);
    EXPECT_EQ(screen->lastTop, -1);
    ex.horizonY = 300;
    ex.laneRightX = 700;
  }
}

TEST_F(Warnings, TheDebugLineCarriesTheFrameValues) {
  EngineExchange& ex = screen->exchange();
  ex.results[kResIsNight] = 1.0f;
  ex.results[kResCarX] = 312.0f;
  ex.results[kResHorizonX] = 401.0f;
  ex.results[kResLdw] = -2.0f;
  ex.results[kResSkipFrame] = 0.0f;
  ex.mDistance.setValue(21.5f);
  screen->processImage();
  const std::string& line = screen->debugLine;
  EXPECT_EQ(line.rfind("n:1 D:21.5 carx:312.0 hx:401 ldw:-2 fps:", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 5), " sk:0") << line;
}

TEST_F(Warnings, EverySoundAndPictureIsLoaded) {
  load();
  EXPECT_EQ(sounds.loaded,
            std::vector<std::string>({"warning", "careful", "ldw", "tooclose", "speeding",
                                      "snapshot", "record", "recordEnd"}));
  for (const QPixmap* p :
       {&screen->greenBubbleImage, &screen->yellowBubbleImage, &screen->redBubbleImage,
        &screen->warningImage, &screen->carefulImage, &screen->laneDepartureLeftImage,
        &screen->laneDepartureRightImage})
    EXPECT_FALSE(p->isNull());
  screen->viewDidUnload();
  EXPECT_TRUE(sounds.loaded.empty());
  EXPECT_TRUE(screen->warningImage.isNull());
}

}  // namespace
