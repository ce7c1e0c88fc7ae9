// The capture queue's side of the driving screen: the one-in-three counter,
// the frame gate, the hand-over to the main-thread frame step and what may
// never happen there (a poisoned frame rate, a refused frame reaching the
// engine, a stop that deadlocks).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/photo_library.h"
#include "platform/settings_store.h"
#include "tests/app/screens/screen_test_support.h"

namespace {

class FrameGate : public AgreedUserTest {
 protected:
  void SetUp() override {
    AgreedUserTest::SetUp();
    DrivingServices s;
    s.photos = &photos;
    s.machineModel = "x86_64";
    s.frameClock = true;
    s.clockOriginMicros = 1500000000LL * 1000000LL;
    screen = std::make_unique<MainViewController>(std::move(s));
    screen->loadViewIfNeeded();  // no camera: the test is the capture queue
  }
  void TearDown() override {
    screen.reset();
    platform::useSystemTime();
    Statistics::DumpInstance();
    AgreedUserTest::TearDown();
  }

  // Delivers one frame on a capture thread of its own and runs the event
  // loop until the capture call has returned.
  void deliver(const velmora::CaptureFrame& f) { deliver(bufferOf(f)); }
  void deliver(const velmora::CaptureBuffer& b) {
    std::atomic<bool> done{false};
    std::thread capture([&] {
      screen->captureOutput(b);
      done = true;
    });
    EXPECT_TRUE(spinUntil([&] { return done.load(); }));
    capture.join();
  }

  platform::RecordingPhotoLibrary photos;
  std::unique_ptr<MainViewController> screen;
};

TEST_F(FrameGate, OneFrameInThreeIsConsidered) {
  screen->origSpeedKmh = 50;
  for (int i = 0; i < 10; ++i) deliver(grayCameraFrame(80, i, i * 33333));
  const CaptureCounts c = screen->captureCounts();
  EXPECT_EQ(c.received, 10);
  EXPECT_EQ(c.considered, 4);  // frames 0, 3, 6, 9
  EXPECT_EQ(c.handled, 4);
  std::vector<long> frames;
  for (const FrameStep& s : screen->frameSteps()) frames.push_back(s.frame);
  EXPECT_EQ(frames, std::vector<long>({0, 3, 6, 9}));
  EXPECT_EQ(screen->globalFramesCount, 10);
  EXPECT_EQ(screen->framesCount, 4);
}

TEST_F(FrameGate, GateTable) {
  const struct Case {
    const char* name;
    int speed, last;
    bool red, yellow, ldwLeft, ldwRight, orientationOK, snapshot, doneProcessing;
    bool handled, engine;
  } cases[] = {
      {"standing", 0, 0, false, false, false, false, true, false, true, false, false},
      {"6 km/h", 6, 6, false, false, false, false, true, false, true, false, false},
      {"7 km/h", 7, 0, false, false, false, false, true, false, true, true, true},
      {"6 now, 7 at the last fix", 6, 7, false, false, false, false, true, false, true, true, false},
      {"red warning standing", 0, 0, true, false, false, false, true, false, true, true, false},
      {"yellow warning", 0, 0, false, true, false, false, true, false, true, true, false},
      {"left departure", 0, 0, false, false, true, false, true, false, true, true, false},
      {"right departure", 0, 0, false, false, false, true, true, false, true, true, false},
      {"held wrongly", 50, 50, false, false, false, false, false, false, true, false, false},
      {"held wrongly, snapshot due", 0, 0, false, false, false, false, false, true, true, true,
       false},
      {"previous frame not done", 50, 50, false, false, false, false, true, false, false, false,
       false},
      {"snapshot, previous not done", 0, 0, false, false, false, false, true, true, false, false,
       false},
  };
  long frame = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen->origSpeedKmh = c.speed;
    screen->lastSpeed = c.last;
    screen->bOnRedAlert = c.red;
    screen->bOnYellowAlert = c.yellow;
    screen->bOnLeftLdwWarning = c.ldwLeft;
    screen->bOnRightLdwWarning = c.ldwRight;
    screen->bOrientationOK = c.orientationOK;
    screen->bTakeASnapshot = c.snapshot;
    screen->bDoneProcessing = c.doneProcessing;
    screen->globalFramesCount = 0;  // the next frame is considered
    const CaptureCounts before = screen->captureCounts();
    const size_t steps = screen->frameSteps().size();
    deliver(grayCameraFrame(80, frame, frame * 100000));
    ++frame;
    const CaptureCounts after = screen->captureCounts();
    EXPECT_EQ(after.handled - before.handled, c.handled ? 1 : 0);
    EXPECT_EQ(after.notHandled - before.notHandled, c.handled ? 0 : 1);
    ASSERT_EQ(screen->frameSteps().size() - steps, c.handled ? 1u : 0u);
    if (c.handled) {
      const FrameStep& s = screen->frameSteps().back();
      EXPECT_EQ(s.engineRan, c.engine);
      EXPECT_TRUE(screen->bDoneProcessing);
      if (!c.engine) {
        // Handled below 7 km/h: packed, not analysed, the values cleared.
        EXPECT_EQ(s.distance, 0.0f);
        EXPECT_EQ(s.impactTime, 0.0f);
        EXPECT_EQ(s.relativeSpeed, 0.0f);
      }
    }
  }
}

TEST_F(FrameGate, NotHandledFramesHideTheBubbleAndCarpet) {
  QWidget* bubble = screen->widgetNamed("bubbleButton");
  QWidget* carpet = screen->widgetNamed("gradientLayer");
  setViewAlpha(bubble, 1.0);
  setViewAlpha(carpet, 1.0);
  deliver(grayCameraFrame(80, 0, 0));  // standing: not handled
  EXPECT_TRUE(spinUntil([&] { return viewAlpha(bubble) == 0.0 && viewAlpha(carpet) == 0.0; }));
}

TEST_F(FrameGate, FramesWithOneTimeStampLeaveTheFrameRateAlone) {
  screen->origSpeedKmh = 50;
  // Considered frames 0 and 3 carry the same time stamp (a stuck clock).
  for (int i = 0; i < 4; ++i) deliver(grayCameraFrame(80, i, 1000000));
  for (int i = 4; i < 7; ++i) deliver(grayCameraFrame(80, i, 1100000));
  const auto& steps = screen->frameSteps();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[1].timeDiff, 0.0);
  EXPECT_EQ(steps[2].timeDiff, 100.0);
  // Two pushes: the first frame's and the third's; the zero gap is left out.
  EXPECT_EQ(screen->mFps.getCurrentCounter(), 2);
  for (const FrameStep& s : steps) {
    EXPECT_TRUE(std::isfinite(s.fps));
    EXPECT_TRUE(std::isfinite(s.distance));
  }
  EXPECT_NEAR(screen->mFps.getLastValue(), 10.0f, 1e-4f);
}

TEST_F(FrameGate, ThePreviewShowsEveryFrameNotOnlyTheConsideredOnes) {
  screen->origSpeedKmh = 50;
  long shown = -1;
  screen->onConsideredFrame = [&](long frame) { shown = frame; };
  deliver(grayCameraFrame(80, 0, 0));  // considered
  EXPECT_EQ(shown, 0);
  deliver(grayCameraFrame(160, 1, 33333));  // not considered
  ASSERT_TRUE(spinUntil([&] { return qGray(screen->previewImage().pixel(10, 10)) == 160; }))
      << qGray(screen->previewImage().pixel(10, 10));
  EXPECT_EQ(shown, 0);
  // Standing still, a considered frame is not handled but still shown.
  screen->origSpeedKmh = 0;
  screen->lastSpeed = 0;
  deliver(grayCameraFrame(40, 2, 66666));
  deliver(grayCameraFrame(40, 3, 99999));
  ASSERT_TRUE(spinUntil([&] { return shown == 3; }));
  EXPECT_EQ(screen->frameSteps().size(), 1u);
}

TEST_F(FrameGate, ThePreviewTakesEachRowAtTheBuffersOwnStride) {
  // A camera buffer whose rows are padded past the pixels, each row its
  // own gray level, the padding black.
  const int w = velmora::kCameraWidth, h = velmora::kCameraHeight;
  const size_t stride = static_cast<size_t>(w) * 4 + 64;
  std::vector<uint8_t> bgra(stride * h, 0);
  for (int y = 0; y < h; ++y)
    std::fill_n(&bgra[stride * y], static_cast<size_t>(w) * 4, static_cast<uint8_t>(20 + y % 200));
  velmora::CaptureBuffer b;
  b.baseAddress = bgra.data();
  b.bytesPerRow = stride;
  b.width = w;
  b.height = h;
  deliver(b);
  ASSERT_TRUE(spinUntil([&] { return !screen->previewImage().isNull(); }));
  const QImage shown = screen->previewImage();
  ASSERT_EQ(shown.size(), QSize(w, h));
  for (int y : {0, 1, 271, h - 1})
    for (int x : {0, w - 1}) EXPECT_EQ(qGray(shown.pixel(x, y)), 20 + y % 200) << x << "," << y;
}

TEST_F(FrameGate, AFrameTheRecordCannotHoldSkipsTheEngineAndTheStep) {
  screen->origSpeedKmh = 50;
  velmora::CaptureFrame small = grayCameraFrame(80, 0, 0);
  small.width = 640;
  small.height = 360;
  small.bgra.resize(640 * 360 * 4);
  deliver(small);
  const CaptureCounts c = screen->captureCounts();
  EXPECT_EQ(c.handled, 1);
  EXPECT_EQ(c.refused, 1);
  EXPECT_TRUE(screen->frameSteps().empty());
  EXPECT_EQ(screen->framesCount, 0);
  EXPECT_TRUE(screen->bDoneProcessing);
  // The next fitting frame goes through as usual.
  screen->globalFramesCount = 0;
  deliver(grayCameraFrame(80, 1, 100000));
  EXPECT_EQ(screen->frameSteps().size(), 1u);
}

TEST_F(FrameGate, SnapshotIsSavedAndCountedInTheDriveRecord) {
  platform::SettingsStore defaults(dir.file("settings.plist"));
  std::shared_ptr<Statistics> stats = Statistics::NewInstance();
  screen->bOrientationOK = false;  // held wrongly: the snapshot still comes
  screen->bTakeASnapshot = true;
  deliver(grayCameraFrame(80, 0, 0));
  EXPECT_FALSE(screen->bTakeASnapshot);
  ASSERT_EQ(photos.saved.size(), 1u);
  EXPECT_EQ(photos.saved[0][0], 0xFF);  // a JPEG
  EXPECT_EQ(photos.saved[0][1], 0xD8);
  auto lock = stats->lock();
  EXPECT_EQ(stats->mUserSnapshots, 1);
}

TEST_F(FrameGate, ASnapshotOfRowsShorterThanFourBytesAPixelIsNotTaken) {
  // Three bytes a pixel: reading four would run past the frame's last row.
  const velmora::CaptureFrame f = grayCameraFrame(80, 0, 0);
  std::vector<uint8_t> packed(static_cast<size_t>(f.width) * 3 * f.height, 80);
  velmora::CaptureBuffer b = bufferOf(f);
  b.baseAddress = packed.data();
  b.bytesPerRow = static_cast<size_t>(f.width) * 3;
  screen->bTakeASnapshot = true;
  std::atomic<bool> done{false};
  std::thread capture([&] {
    screen->captureOutput(b);
    done = true;
  });
  EXPECT_TRUE(spinUntil([&] { return done.load(); }));
  capture.join();
  EXPECT_TRUE(photos.saved.empty());
  EXPECT_FALSE(screen->bTakeASnapshot);  // asked for once; the frame could not give it
}

TEST_F(FrameGate, RecordingHandsEveryConsideredFrameToTheMovieQueue) {
  screen->recordingStarted = true;
  for (int i = 0; i < 9; ++i) deliver(grayCameraFrame(80, i, i * 33333));  // standing
  EXPECT_TRUE(spinUntil([&] { return screen->captureCounts().movieWritten == 3; }));
  EXPECT_EQ(screen->captureCounts().movieDropped, 0);
}

TEST_F(FrameGate, StopWhileAFrameWaitsForTheMainThreadDoesNotDeadlock) {
  screen->origSpeedKmh = 50;
  const velmora::CaptureFrame f = grayCameraFrame(80, 0, 0);
  std::atomic<bool> done{false};
  std::thread capture([&] {
    screen->captureOutput(bufferOf(f));
    done = true;
  });
  // The main thread does not run its event loop: the frame waits for it.
  while (screen->captureCounts().handled == 0) std::this_thread::yield();
  screen->stopCameraCapture();
  for (int i = 0; i < 2000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load());
  capture.join();
  QCoreApplication::processEvents();  // the queued step finds the stop and does nothing
  EXPECT_TRUE(screen->frameSteps().empty());
}

}  // namespace
