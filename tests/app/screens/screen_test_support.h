#ifndef VELMORA_TESTS_APP_SCREENS_SCREEN_TEST_SUPPORT_H
#define VELMORA_TESTS_APP_SCREENS_SCREEN_TEST_SUPPORT_H

// What the screens' tests share: waiting on the event loop, tapping through
// the window as a person would, camera frames and a capture source the test
// feeds by hand, and a child screen that counts its loads and taps.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "../../platform/temp_folder.h"
#include "app/screens/app_delegate.h"
#include "engine/frame/engine_reset.h"
#include "platform/ui/screen_controller.h"
#include "platform/analytics.h"
#include "platform/media/capture_session.h"
#include "platform/media/capture_source.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "tests/platform/qt/spin_until.h"

// A tap at `widget`'s centre, delivered to the window: whatever lies on top
// there gets it.
inline void tapThroughWindow(QWidget* top, QWidget* widget) {
  const QPoint centre = widget->mapTo(top, widget->rect().center());
  QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, centre);
}

// A 960x540 camera frame of one gray level.
inline velmora::CaptureFrame grayCameraFrame(uint8_t level, long index, int64_t timeMicros) {
  velmora::CaptureFrame f;
  f.width = velmora::kCameraWidth;
  f.height = velmora::kCameraHeight;
  f.bgra.assign(static_cast<size_t>(f.width) * f.height * 4, level);
  for (size_t i = 3; i < f.bgra.size(); i += 4) f.bgra[i] = 255;
  f.index = index;
  f.timeMicros = timeMicros;
  return f;
}

using velmora::bufferOf;

// A camera the test feeds: next() waits for a pushed frame or the end (or,
// when made with `endWhenEmpty`, ends as soon as no frame is waiting).
class ManualSource : public velmora::CaptureSource {
 public:
  explicit ManualSource(bool endWhenEmpty = false) : mEnded(endWhenEmpty) {}
  void push(velmora::CaptureFrame f) {
    {
      std::lock_guard<std::mutex> l(mLock);
      mFrames.push_back(std::move(f));
    }
    mWake.notify_all();
  }
  void finish() {
    {
      std::lock_guard<std::mutex> l(mLock);
      mEnded = true;
    }
    mWake.notify_all();
  }
  bool next(velmora::CaptureFrame& frame) override {
    std::unique_lock<std::mutex> l(mLock);
    mWake.wait(l, [this] { return mEnded || !mFrames.empty(); });
    if (mFrames.empty()) return false;
    frame = std::move(mFrames.front());
    mFrames.pop_front();
    return true;
  }
  double framesPerSecond() const override { return 30.0; }

 private:
  std::mutex mLock;
  std::condition_variable mWake;
  std::deque<velmora::CaptureFrame> mFrames;
  bool mEnded;
};

// Ends a ManualSource when the test leaves its scope, failed or not, so the
// capture queue can stop.
struct EndOfCamera {
  ManualSource* camera;
  ~EndOfCamera() { camera->finish(); }
};

// A child screen: one button over its whole view, counting loads and taps.
class CountingChild : public ScreenController {
 public:
  explicit CountingChild(const VirtualScreen& s) : ScreenController(s) {}
  int loads = 0;
  int taps = 0;
  QPushButton* button = nullptr;

 protected:
  void viewDidLoad() override {
    ++loads;
    button = new QPushButton("child", this);
    button->setGeometry(0, 0, screen().width, screen().width);
    QObject::connect(button, &QPushButton::clicked, [this] { ++taps; });
  }
};

// The process-wide state a screen's test finds as the app would at its
// start, whatever a test before it in the same process left: both clocks on
// the time of day (a screen on recorded frames moves the drive's clock to
// their time stamps and leaves it there) and the engine at its start values
// (a drive through it leaves its tracks, filters and clock behind).
inline void startFromAFreshProcess() {
  platform::useSystemTime();
  platform::releaseDriveTime();
  engineReset();
}

// The documents folder in a fresh temporary folder, the user agreement
// already given (not the first run), the console quiet and the clocks and
// the engine as at the process's start.
class AgreedUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startFromAFreshProcess();
    ASSERT_FALSE(dir.path().empty());
    platform::setDocumentsFolder(dir.path());
    dir.writeText("datafile.dat", "Agreed");
    platform::setLogSink([](const std::string&) {});
  }
  void TearDown() override {
    platform::setLogSink({});
    platform::setDocumentsFolder("");
  }
  TempFolder dir;
};

// An application delegate with `s` whose usage events land in a recording
// client; `events` points at it.
inline std::unique_ptr<AppDelegate> recordingAppDelegate(platform::RecordingAnalytics*& events,
                                                         AppServices s = AppServices()) {
  auto tracker = std::make_unique<platform::RecordingAnalytics>();
  events = tracker.get();
  s.tracker = std::move(tracker);
  return std::make_unique<AppDelegate>(std::move(s), ServiceKeys());
}

#endif
