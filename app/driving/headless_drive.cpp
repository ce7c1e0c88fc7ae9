#include "app/driving/headless_drive.h"

#include <QBuffer>
#include <QEventLoop>
#include <QPixmap>
#include <QSaveFile>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "app/driving/considered_frames.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "platform/application_state.h"
#include "platform/media/capture_source.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/photo_library.h"
#include "platform/screen_saver.h"
#include "platform/sound_player.h"

HeldCaptureSource::HeldCaptureSource(std::unique_ptr<velmora::CaptureSource> inner, long maxFrames)
    : mInner(std::move(inner)), mLeft(maxFrames > 0 ? maxFrames : -1) {}

void HeldCaptureSource::release() {
  {
    std::lock_guard<std::mutex> l(mLock);
    mReleased = true;
  }
  mWake.notify_all();
}

bool HeldCaptureSource::next(velmora::CaptureFrame& frame) {
  {
    std::unique_lock<std::mutex> l(mLock);
    mWake.wait(l, [this] { return mReleased; });
  }
  if (mLeft == 0) return false;
  if (mLeft > 0) --mLeft;
  const bool ok = mInner->next(frame);
  if (!ok) failure_ = mInner->failure();
  return ok;
}

namespace {

// The warnings the screen shows now, one bit each: a bit that turns on is a
// warning starting.
unsigned shownWarnings(const MainViewController& s) {
  const bool shown[] = {s.bOnYellowAlert,     s.bOnRedAlert,       s.isRedBubble,
                        s.bOnLeftLdwWarning, s.bOnRightLdwWarning, s.bOnSpeedingAlert};
  unsigned bits = 0;
  for (size_t i = 0; i < sizeof shown / sizeof shown[0]; ++i) bits |= shown[i] ? 1u << i : 0u;
  return bits;
}

// Why the folder `path` could not be made: the file in the way (the
// folder's own name, or one on its way, taken by something that is no
// folder), or the system's reason for the first folder it could not make.
std::string whyNoFolder(const std::string& path) {
  std::string partial;
  for (size_t at = 0; at != std::string::npos;) {
    at = path.find('/', at + 1);
    partial = path.substr(0, at);
    struct stat st {};
    if (partial.empty() || ::stat(partial.c_str(), &st) == 0) {
      if (!partial.empty() && !S_ISDIR(st.st_mode))
        return partial + " is in the way (not a folder)";
      continue;
    }
    if (::mkdir(partial.c_str(), 0700) != 0) return std::strerror(errno);
  }
  return std::strerror(EIO);
}

}  // namespace

bool HeldCaptureSource::skip() {
  // Released by then: the session skips only frames it has begun to pace.
  if (mLeft == 0 || mLeft == 1 || !mInner->skip()) return false;
  if (mLeft > 0) --mLeft;
  return true;
}

// Written aside and renamed into place: a full disk or a failed write
// leaves neither a partial picture nor a damaged older one. The picture is
// encoded in memory first: the PNG encoder, writing to a file that fails,
// would print its own "libpng error" on the terminal, and a failed write
// is told here with its reason instead.
bool saveScreenPicture(QWidget* screen, const std::string& path, std::string* why) {
  QByteArray png;
  {
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !screen->grab().save(&buffer, "PNG")) {
      if (why) *why = "the picture could not be made";
      return false;
    }
  }
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) {
    if (why) *why = file.errorString().toStdString();
    return false;
  }
  // Written on the descriptor: Qt keeps no reason for a write cut short
  // (a full disk), the system's errno is the reason.
  if (!platform::writeAll(file.handle(), png.constData(), static_cast<size_t>(png.size()))) {
    if (why) *why = std::strerror(errno);
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    if (why) *why = file.errorString().toStdString();
    return false;
  }
  return true;
}

HeadlessDriveResult runHeadlessDrive(const HeadlessDriveOptions& o) {
  HeadlessDriveResult result;
  // From the start: a signal that comes while the drive is set up ends it
  // as soon as its frames would begin.
  QObject signalOwner;
  QEventLoop* running = nullptr;
  if (o.endOnTerminationSignals)
    platform::onTerminationSignals(&signalOwner, [&result, &running](int signal) {
      result.endedBySignal = signal;
      if (running) running->quit();
    });
  velmora::CaptureOptions co;
  co.location = o.input;
  co.fovDegrees = o.fovDegrees;
  co.framesPerSecond = o.pictureFps;
  std::unique_ptr<velmora::CaptureSource> opened;
  if (o.openSource) {
    opened = o.openSource(result.error);
  } else {
    platform::Failure opening;
    opened = velmora::openCaptureSource(co, opening);
    // An opening a signal stopped is no fault of the input.
    if (!opening.bySignal()) result.error = opening.line;
  }
  if (!opened) return result;
  if (!o.pictureFolder.empty() && !platform::makeFolders(o.pictureFolder)) {
    result.error = "cannot make " + o.pictureFolder + ": " + whyNoFolder(o.pictureFolder);
    return result;
  }
  auto source = std::make_unique<HeldCaptureSource>(std::move(opened), o.maxFrames);
  HeldCaptureSource* held = source.get();  // owned by the capture session from its start

  // The engine from its start values, its clock and the drive's on the
  // drive's origin from the set-up on (the set-up stamps its timers); the
  // wall clock is left alone.
  auto startClocks = [&o] {
    if (o.realtime) return;
    platform::setDriveTime(kDriveClockOriginMicros);
  };
  if (o.realtime) {
    engineReset();
    platform::releaseDriveTime();
  } else {
    engineReset(kDriveClockOriginMicros);
  }
  startClocks();

  platform::RecordingPhotoLibrary photos;
  platform::RecordingSoundPlayer sounds;
  // No screen to keep lit: the drive never touches the desktop's bus.
  platform::RecordingScreenSaverInhibitor noScreenSaver;
  DrivingServices services;
  services.defaults = o.defaults;
  services.photos = &photos;
  services.sounds = o.sounds ? o.sounds : &sounds;
  services.screenSaver = &noScreenSaver;
  services.frameClock = !o.realtime;
  services.clockOriginMicros = kDriveClockOriginMicros;
  services.speedAt = o.speedAt;
  services.pacedCapture = o.realtime;
  services.openCamera = [&source](std::string&) -> std::unique_ptr<velmora::CaptureSource> {
    return std::move(source);
  };
  // The screen loads at the drive's first moment: its timers start on the
  // frames' clock, never the wall clock (unless paced on it).
  startClocks();
  if (o.configure) o.configure(services);

  {
    MainViewController screen(std::move(services), o.screen);
    screen.onFrameStep = [&](const FrameStep& step) {
      result.steps.push_back(step);
      if (o.onFrame) o.onFrame(screen, step);
    };
    // Pictures of the screen as it is at a considered frame, whatever the
    // speed: standing still, no frame is handled, and the picture shows that.
    unsigned warningsBefore = 0;
    long nextByCount = 0;
    // A picture asked for that cannot be saved ends the drive: the run
    // would not show what it was asked to.
    QEventLoop loop;
    std::string pictureError;
    screen.onConsideredFrame = [&](long frame) {
      if (o.pictureFolder.empty() || !pictureError.empty()) return;
      const unsigned warnings = shownWarnings(screen);
      const bool warningStarts = (warnings & ~warningsBefore) != 0;
      warningsBefore = warnings;
      // A frame dropped as late moves the one-in-three count, so a multiple
      // of the count may never be considered: the first frame at or past it
      // stands in.
      const bool byCount = o.pictureEvery > 0 && frame >= nextByCount;
      if (byCount) nextByCount = (frame / o.pictureEvery + 1) * o.pictureEvery;
      if (!o.pictureFrames.count(frame) && !byCount && !(o.pictureAtWarnings && warningStarts))
        return;
      const std::string path = platform::joinPath(o.pictureFolder, screenPictureName(frame));
      std::string why;
      if (saveScreenPicture(&screen, path, &why)) {
        result.pictures.push_back(path);
      } else {
        pictureError = "cannot save picture " + path + ": " + why;
        loop.quit();
      }
    };
    QString ended;
    QObject::connect(&screen, &MainViewController::captureEnded, &loop,
                     [&](const QString& error) {
                       ended = error;
                       loop.quit();
                     });
    screen.show();
    screen.loadViewIfNeeded();
    if (screen.session) {
      held->release();
      running = &loop;
      if (!result.endedBySignal) loop.exec();
      running = nullptr;
      // A signal can end the input before its handler is heard (a picture
      // whose decoding it stopped): the drive was ended by the signal all
      // the same.
      if (o.endOnTerminationSignals && !result.endedBySignal)
        result.endedBySignal = platform::terminationSignal();
      // The source is done with once its end is told (after its last read).
      // A drive ended by a picture that could not be saved, or by a signal,
      // leaves its reader running until the unload, which takes the source
      // with it: it has no count to give.
      if (pictureError.empty() && !result.endedBySignal) {
        result.unreadableFrames = held->unreadableFrames();
        result.endedEarly = held->endedEarly();
      }
    } else {
      ended = "the capture did not start";
    }
    result.error = ended.toStdString();
    screen.viewDidUnload();
    result.counts = screen.captureCounts();
    if (!pictureError.empty()) result.error = pictureError;
  }
  useSystemClock();
  platform::releaseDriveTime();
  return result;
}
