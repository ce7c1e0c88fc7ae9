// A short drive on a rendered scene through the whole driving screen:
// capture, gate, frame record, engine, smoothing and the main-thread frame
// step, on the frames' own clock.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <thread>
#include <string>

#include "app/driving/headless_drive.h"
#include "app/telemetry/server_connection.h"
#include "app/telemetry/statistics.h"
#include "platform/media/capture_scene.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/settings_store.h"
#include "tests/app/screens/screen_test_support.h"
#include "tests/platform/qt/test_child.h"
#include "tests/platform/qt/wedged_bus.h"
#include "tests/platform/media/stuck_source.h"

namespace {

class HeadlessDrive : public AgreedUserTest {
 protected:
  HeadlessDriveOptions followAt72(long frames) const {
    HeadlessDriveOptions o;
    o.input = "scene:follow";
    o.speedAt = [](double) { return 72.0; };
    o.maxFrames = frames;
    return o;
  }
};

TEST_F(HeadlessDrive, FollowSceneReachesTheFrameStepWithLanesAndHorizon) {
  HeadlessDriveOptions o = followAt72(90);  // three seconds at 30 frames a second
  o.pictureFolder = dir.file("pictures");
  o.pictureFrames = {0, 46, 87};
  const HeadlessDriveResult r = runHeadlessDrive(o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.counts.received, 90);
  EXPECT_EQ(r.counts.considered, 30);
  EXPECT_EQ(r.counts.handled, 30);
  ASSERT_EQ(r.steps.size(), 30u);

  int withLanes = 0, withHorizon = 0;
  for (size_t i = 0; i < r.steps.size(); ++i) {
    const FrameStep& s = r.steps[i];
    SCOPED_TRACE(s.frame);
    EXPECT_EQ(s.frame, static_cast<long>(3 * i));
    EXPECT_TRUE(s.engineRan);
    EXPECT_EQ(s.speedKmh, 72);
    EXPECT_FALSE(s.isNight);
    if (i > 0) {
      // Three camera frames apart on the frames' own clock.
      EXPECT_NEAR(s.timeDiff, 100.0, 0.01);
    }
    if (s.laneLeftX >= 0 && s.laneRightX > s.laneLeftX) ++withLanes;
    // The horizon row comes back in camera rows (the record starts at 136).
    if (s.horizonY > 136 && s.horizonY < 540) ++withHorizon;
  }
  EXPECT_NEAR(r.steps.back().fps, 10.0f, 0.01f);
  // Did anything happen: a straight lane seen in most analysed frames.
  EXPECT_GE(withLanes, 20);
  EXPECT_GE(withHorizon, 20);

  ASSERT_EQ(r.pictures.size(), 2u);  // frame 46 is not a considered frame
  for (const std::string& path : r.pictures) {
    const QImage picture(QString::fromStdString(path));
    EXPECT_EQ(picture.width(), 568);
    EXPECT_EQ(picture.height(), 320);
  }
  EXPECT_TRUE(platform::fileExists(dir.file("pictures/drive-00000.png")));
  EXPECT_TRUE(platform::fileExists(dir.file("pictures/drive-00087.png")));

  // A copy for a person to look at, in the build folder.
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  platform::makeFolders(keep);
  QImage(QString::fromStdString(r.pictures.back()))
      .save(QString::fromStdString(keep + "/headless-drive-follow.png"));
}

TEST_F(HeadlessDrive, SameDriveGivesTheSameResultsAtAnySpeed) {
  const HeadlessDriveResult a = runHeadlessDrive(followAt72(30));
  const HeadlessDriveResult b = runHeadlessDrive(followAt72(30));
  ASSERT_EQ(a.error, "");
  ASSERT_EQ(a.steps.size(), 10u);
  ASSERT_EQ(b.steps.size(), a.steps.size());
  for (size_t i = 0; i < a.steps.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.steps[i].fps, b.steps[i].fps);
    EXPECT_EQ(a.steps[i].horizonX, b.steps[i].horizonX);
    EXPECT_EQ(a.steps[i].horizonY, b.steps[i].horizonY);
    EXPECT_EQ(a.steps[i].laneLeftX, b.steps[i].laneLeftX);
    EXPECT_EQ(a.steps[i].laneRightX, b.steps[i].laneRightX);
    EXPECT_EQ(a.steps[i].ldw, b.steps[i].ldw);
    EXPECT_EQ(a.steps[i].distance, b.steps[i].distance);
  }
}

TEST_F(HeadlessDrive, StandingStillNeverReachesTheEngine) {
  HeadlessDriveOptions o = followAt72(30);
  o.speedAt = [](double) { return 0.0; };
  const HeadlessDriveResult r = runHeadlessDrive(o);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.counts.considered, 10);
  EXPECT_EQ(r.counts.notHandled, 10);
  EXPECT_TRUE(r.steps.empty());
}

// Nothing is asked of the desktop: the child drives with the session bus
// wedged, and nothing connects to it.
TEST_F(HeadlessDrive, NeverTouchesTheDesktopsBus) {
  if (!inTestChild()) {
    WedgedBus wedged;
    ASSERT_FALSE(wedged.address().empty());
    runThisTestInChild({QString::fromStdString("DBUS_SESSION_BUS_ADDRESS=" + wedged.address())},
                       120000);
    EXPECT_EQ(wedged.connectionsMade(), 0);
    return;
  }
  const HeadlessDriveResult r = runHeadlessDrive(followAt72(9));
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.counts.received, 9);
}

TEST_F(HeadlessDrive, AReplayKeepsTheDriveRecordAndTheClockPlateOnTheWallClock) {
  // A replayed recording runs on its own clock (2017); the drive record,
  // its upload cache's name and the clock plate stay on the wall clock,
  // here a manual one.
  constexpr int64_t kWallSeconds = 1720000000;
  platform::setManualTime(kWallSeconds, 0);
  platform::SettingsStore defaults(dir.file("settings.plist"));
  HeadlessDriveOptions o = followAt72(12);
  o.defaults = &defaults;
  std::string plate, cacheName;
  float algorithmTime = 0.0f;
  o.onFrame = [&](MainViewController& screen, const FrameStep& step) {
    auto* label = qobject_cast<QLabel*>(screen.widgetNamed("clockOverlayLabel"));
    // The plate is first filled by the screen's 0.125 s timer, which a
    // fast drive of four analysed frames may end before: the last frame
    // waits for it, so the test reads what the plate shows, not how fast
    // this machine ran.
    if (label && step.frame == 9) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (label->text().isEmpty() && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (label) plate = label->text().toStdString();
    algorithmTime = screen.mAlgorithmTime.getAverage();
    if (step.frame != 9) return;
    // The drive's payload cached while the replay runs, as at its end.
    ServerConnection cache(ServerAddress(), dir.file("cache"));
    ASSERT_TRUE(platform::makeFolders(dir.file("cache")));
    ASSERT_TRUE(cache.CacheData("Statistics", {1, 2, 3}));
    cacheName = cache.lastCacheFile();
  };
  const HeadlessDriveResult r = runHeadlessDrive(o);
  ASSERT_EQ(r.error, "");
  ASSERT_EQ(r.steps.size(), 4u);

  const std::shared_ptr<Statistics> record = Statistics::GetInstance();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mStartTime, kWallSeconds * 1000);
  EXPECT_EQ(cacheName, "Statistics-" + std::to_string(kWallSeconds * 1000) + ".vlm");
  const time_t wall = static_cast<time_t>(kWallSeconds);
  std::tm local{};
  localtime_r(&wall, &local);
  char hhmm[8];
  std::strftime(hhmm, sizeof hhmm, "%H:%M", &local);
  EXPECT_EQ(plate, hhmm);
  // The engine's work takes time on the machine, if none on the drive's
  // clock.
  EXPECT_GT(algorithmTime, 0.0f);

  Statistics::DumpInstance();
  platform::useSystemTime();
}

// A live-paced drive that drops a frame as late considers other frames than
// the multiples of three: pictures by count still come, at the first
// considered frame at or past each multiple.
TEST_F(HeadlessDrive, PicturesByCountOutlastAFrameDroppedAsLate) {
  // The scene with its frame 1 dropped, as a paced session drops a late one.
  class DroppingFrameOne : public velmora::SceneCaptureSource {
   public:
    using SceneCaptureSource::SceneCaptureSource;
    bool next(velmora::CaptureFrame& frame) override {
      return SceneCaptureSource::next(frame) && (frame.index != 1 || SceneCaptureSource::next(frame));
    }
  };
  HeadlessDriveOptions o = followAt72(18);
  o.openSource = [](std::string&) -> std::unique_ptr<velmora::CaptureSource> {
    velmora::SceneParams p;
    velmora::scenePreset("follow", p);
    return std::make_unique<DroppingFrameOne>(p);
  };
  o.pictureFolder = dir.file("pictures");
  o.pictureEvery = 6;
  const HeadlessDriveResult r = runHeadlessDrive(o);
  ASSERT_EQ(r.error, "");
  // Considered: frames 0, 4, 7, 10, 13 and 16.
  EXPECT_EQ(r.pictures, (std::vector<std::string>{dir.file("pictures/drive-00000.png"),
                                                  dir.file("pictures/drive-00007.png"),
                                                  dir.file("pictures/drive-00013.png")}));
}

// A paced drive whose frame step is slower than its frames come drops the
// ones the screen was not free for, and says so once it has ended: every
// frame read was either handed to the screen or dropped as late.
TEST_F(HeadlessDrive, APacedDriveTellsTheFramesItDroppedAsLate) {
  HeadlessDriveOptions o = followAt72(30);
  o.realtime = true;
  o.onFrame = [](MainViewController&, const FrameStep&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  };
  const HeadlessDriveResult r = runHeadlessDrive(o);
  ASSERT_EQ(r.error, "");
  EXPECT_GT(r.counts.droppedLate, 0);
  EXPECT_EQ(r.counts.received + r.counts.droppedLate, 30);
}

// A signal ends a drive within about a second even while its input is
// stuck in a read that never returns (a camera that stops delivering), as
// read frame by frame and paced as a camera: the screen unloads, and the
// drive tells the signal that ended it. In a child process: a drive that
// waits for the read is stopped at the deadline.
TEST_F(HeadlessDrive, ASignalEndsItWhileItsInputIsStuckInARead) {
  if (!inTestChild()) {
    runThisTestInChild({}, 30000);
    return;
  }
  for (const bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "paced" : "frame by frame");
    auto gate = std::make_shared<velmora::StuckSourceGate>();
    HeadlessDriveOptions o = followAt72(0);
    o.openSource = [gate](std::string&) { return std::make_unique<velmora::StuckSource>(gate, 6); };
    o.realtime = paced;
    o.endOnTerminationSignals = true;
    std::chrono::steady_clock::time_point sent;
    std::thread sender([&] {
      ASSERT_TRUE(gate->waitFor(std::chrono::seconds(20), [&] { return gate->stuck; }));
      sent = std::chrono::steady_clock::now();
      ::kill(::getpid(), SIGTERM);
    });
    const HeadlessDriveResult r = runHeadlessDrive(o);
    const auto took = std::chrono::steady_clock::now();
    sender.join();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took - sent).count(), 2000);
    EXPECT_EQ(r.endedBySignal, SIGTERM);
    EXPECT_EQ(r.error, "");
    EXPECT_GE(r.counts.received, 1);
    EXPECT_LE(r.counts.received + r.counts.droppedLate, 6);
    gate->release();
    EXPECT_TRUE(gate->waitFor(std::chrono::seconds(10), [&] { return gate->destroyed; }));
  }
}

TEST_F(HeadlessDrive, MissingInputIsReported) {
  HeadlessDriveOptions o = followAt72(30);
  o.input = dir.file("no-such-video.mp4");
  const HeadlessDriveResult r = runHeadlessDrive(o);
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(r.steps.empty());
}

}  // namespace
