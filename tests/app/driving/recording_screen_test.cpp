// The snapshot and record buttons as a person uses them: one movie per
// recording, saved when it stops (by the button or by leaving the app), a
// stop before the first frame reported and recoverable, and a snapshot
// taken from the next handled frame.

#include <gtest/gtest.h>

#include "driving_screen_rig.h"

namespace {

class RecordingScreen : public DrivingScreenRig {
 protected:
  void SetUp() override {
    DrivingScreenRig::SetUp();
    makeScreen();
    appState.becomeActive();
    screen->origSpeedKmh = 50;
  }
  QString recordImage() {
    return screen->widgetNamed("recordButton")->property("normalImage").toString();
  }
  // Camera frames from `first` on, 33 ms apart (one in three is considered).
  void frames(long first, int n) {
    for (long i = first; i < first + n; ++i) deliver(i, i * 33333);
  }
  long played(const std::string& sound) {
    return std::count(sounds.played.begin(), sounds.played.end(), sound);
  }
};

TEST_F(RecordingScreen, RecordButtonStartsAndStopsOneMovie) {
  tap("recordButton");
  EXPECT_TRUE(screen->recordingStarted);
  EXPECT_EQ(played("record"), 1);
  EXPECT_EQ(recordImage(), "VLM_iph_stop.cam_btn_reg.png");
  EXPECT_TRUE(eventSent("RecordVideo"));
  EXPECT_EQ(Statistics::GetInstance()->mUserVideos, 1);

  frames(0, 9);  // frames 0, 3 and 6 go to the movie
  // The movie is written on its own queue: wait for it before reading what it wrote.
  screen->movieWritingQueue->drain();
  EXPECT_EQ(movies->appendedTimes, (std::vector<int64_t>{0, 99999, 199998}));

  tap("recordButton");
  EXPECT_FALSE(screen->recordingStarted);
  EXPECT_EQ(played("recordEnd"), 1);
  EXPECT_EQ(recordImage(), "VLM_iph_vid.cam_btn_reg.png");
  EXPECT_EQ(photos.movies.size(), 1u);
  EXPECT_FALSE(platform::fileExists(screen->movieRecorder()->movieURL()));
  // Frames after the stop are not recorded.
  frames(9, 3);
  EXPECT_EQ(movies->appendedTimes.size(), 3u);
}

TEST_F(RecordingScreen, StartingARecordingPushesBackThePlatesIntervals) {
  const platform::TimeOfDay activated = platform::timeOfDay();
  platform::advanceManualTimeMillis(42000);
  const platform::TimeOfDay now = platform::timeOfDay();
  tap("recordButton");
  // The weather, route-point and battery intervals (and the warnings' hold
  // times) start again from the recording's start; the orientation alert's
  // spacing does not.
  for (const platform::TimeOfDay* t :
       {&screen->gWeatherTime, &screen->gLastGpsTime, &screen->gLastGpsStatisticsTime,
        &screen->gLastBatteryCheck, &screen->gYellowTime, &screen->gRedTime,
        &screen->gLdwLeftTime, &screen->gLdwRightTime, &screen->gDingTime,
        &screen->gAppStartTime}) {
    EXPECT_EQ(t->seconds, now.seconds);
    EXPECT_EQ(t->micros, now.micros);
  }
  EXPECT_EQ(screen->gLastOrientationAlert.seconds, activated.seconds);
}

TEST_F(RecordingScreen, StopBeforeTheFirstFrameIsShownAndTheNextRecordingWorks) {
  tap("recordButton");
  tap("recordButton");
  ASSERT_TRUE(spinUntil([&] { return !alerts().empty(); }));
  EXPECT_EQ(alerts()[0]->title(), "Recording");
  EXPECT_NE(alerts()[0]->message().indexOf("before its first frame"), -1);
  alerts()[0]->button()->click();
  ASSERT_TRUE(spinUntil([&] { return alerts().empty(); }));

  tap("recordButton");
  frames(0, 4);
  tap("recordButton");
  EXPECT_EQ(photos.movies.size(), 1u);
  EXPECT_EQ(movies->made, 2);
}

TEST_F(RecordingScreen, LeavingTheAppStopsTheRecordingAndSavesTheMovie) {
  tap("recordButton");
  frames(0, 6);
  appState.enterBackground();
  screen->waitForBackgroundWork();
  EXPECT_FALSE(screen->recordingStarted);
  EXPECT_EQ(photos.movies.size(), 1u);
  EXPECT_TRUE(spinUntil([&] { return recordImage() == "VLM_iph_vid.cam_btn_reg.png"; }));
}

TEST_F(RecordingScreen, SnapshotIsTakenOnceFromTheNextHandledFrame) {
  screen->origSpeedKmh = 0;  // standing: only a due snapshot lets a frame through
  tap("cameraButton");
  tap("cameraButton");
  EXPECT_EQ(played("snapshot"), 2);
  EXPECT_TRUE(eventSent("Snapshot"));
  EXPECT_TRUE(screen->bTakeASnapshot);
  frames(0, 4);
  EXPECT_EQ(photos.saved.size(), 1u);
  EXPECT_FALSE(screen->bTakeASnapshot);
  EXPECT_EQ(Statistics::GetInstance()->mUserSnapshots, 1);
}

}  // namespace
