#ifndef VELMORA_APP_DRIVING_HEADLESS_DRIVE_H
#define VELMORA_APP_DRIVING_HEADLESS_DRIVE_H

// The driving screen run on a recording without a person: frames go through
// capture, the frame gate, the frame record, the engine, the smoothing and the
// main-thread frame step as on the phone, driven by the frames' own time
// stamps (or, asked for, paced on the wall clock as from a camera), and pictures of the screen are saved at
// chosen frames. Nothing is asked of the desktop (no screen-saver hold over
// its session bus). Needs a QApplication on this thread (offscreen is fine).

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/driving/main_view_controller.h"
#include "platform/ui/virtual_screen.h"
#include "platform/media/capture_source.h"

namespace platform {
class SettingsStore;
class SoundPlayer;
}

// Holds back a recording's frames until released (the screen set up, or the
// test ready), then hands out at most `maxFrames` of them (0: all), so that
// every run hands the same frames to the gate: a camera starts delivering
// at once, a recording may wait.
class HeldCaptureSource : public velmora::CaptureSource {
 public:
  HeldCaptureSource(std::unique_ptr<velmora::CaptureSource> inner, long maxFrames);
  void release();
  bool next(velmora::CaptureFrame& frame) override;
  bool skip() override;
  double framesPerSecond() const override { return mInner->framesPerSecond(); }
  long frameCount() const override { return mInner->frameCount(); }
  long unreadableFrames() const override { return mInner->unreadableFrames(); }
  std::string endedEarly() const override { return mInner->endedEarly(); }

 private:
  std::unique_ptr<velmora::CaptureSource> mInner;
  std::mutex mLock;
  std::condition_variable mWake;
  bool mReleased = false;
  long mLeft;  // frames still to hand out, -1: all
};

// Origin of the platform and engine clocks in a headless drive: frame times
// are offsets from it.
constexpr int64_t kDriveClockOriginMicros = 1500000000LL * 1000000LL;

struct HeadlessDriveOptions {
  std::string input;          // as `velmora replay` takes it (scene:NAME, file, folder)
  double fovDegrees = 0.0;
  double pictureFps = 30.0;
  std::function<double(double seconds)> speedAt;  // km/h at a frame time
  long maxFrames = 0;            // stop after this many camera frames (0: all)
  // Which considered frames' pictures are saved: those named, the first
  // considered frame at or past each multiple of `pictureEvery` from frame 0
  // (0: none by count; a frame dropped as late moves which frames are
  // considered), and, when asked, each frame at which a warning starts to
  // show (collision, headway, lane departure, speeding), so the pictures
  // show what the screen warns of.
  std::set<long> pictureFrames;
  long pictureEvery = 0;
  bool pictureAtWarnings = false;
  std::string pictureFolder;  // where (named by screenPictureName); empty: none
  VirtualScreen screen = VirtualScreen::tall();
  platform::SettingsStore* defaults = nullptr;  // null: no drive record
  // Frames handed at their own rate on the wall clock, as a camera delivers
  // them (late ones discarded), with the drive's and engine's clocks reading
  // the wall clock: the screen then times its frames as on a live camera.
  bool realtime = false;

  // When set, opens the recording instead of `input`.
  std::function<std::unique_ptr<velmora::CaptureSource>(std::string& error)> openSource;
  // Completes the screen's services before the screen is made (sensors,
  // battery, locale, ...). The drive's clock then reads the drive's origin;
  // it may move it.
  std::function<void(DrivingServices&)> configure;
  platform::SoundPlayer* sounds = nullptr;  // null: a recording player of its own
  // Runs on the main thread after each frame step, with the screen.
  std::function<void(MainViewController&, const FrameStep&)> onFrame;
  // A termination signal (platform::onTerminationSignals) ends the drive
  // after the frame in hand, as the end of its input would: every picture
  // saved is whole. Otherwise the signals keep their way.
  bool endOnTerminationSignals = false;
};

struct HeadlessDriveResult {
  // The input's fault; empty when the drive ran to the end of its input or
  // a signal ended it.
  std::string error;
  std::vector<FrameStep> steps;
  CaptureCounts counts;
  std::vector<std::string> pictures;  // paths written
  // Frames of the input that could not be read (missing or damaged): a
  // video cut short ends early without an error.
  long unreadableFrames = 0;
  // Where the input ended before its own length says (see
  // CaptureSource::endedEarly), empty otherwise.
  std::string endedEarly;
  // The termination signal that ended the drive early, 0 when none did.
  int endedBySignal = 0;
};

HeadlessDriveResult runHeadlessDrive(const HeadlessDriveOptions& options);

// Saves the screen's picture as PNG, whole or not at all. False when it
// cannot be written, with the reason in `why` ("No space left on device").
bool saveScreenPicture(QWidget* screen, const std::string& path, std::string* why = nullptr);

#endif
