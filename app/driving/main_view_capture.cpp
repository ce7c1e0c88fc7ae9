// The driving screen's camera: the capture session, the frame gate on the
// capture queue and the hand-offs to the main thread and the movie queue.

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>

#include "app/driving/considered_frames.h"
#include "app/driving/main_view_controller.h"
#include "app/driving/preview_view.h"
#include "platform/ui/screen_controller.h"
#include "app/telemetry/statistics.h"
#include "engine/primitives/engine_clock.h"
#include "platform/media/jpeg.h"
#include "platform/log.h"
#include "platform/photo_library.h"

struct MainViewController::MainWait {
  std::mutex m;
  std::condition_variable cv;
  bool stopping = false;
  unsigned long posted = 0;
  unsigned long done = 0;
};

namespace {

// Frames of about 2 MB each the movie queue may hold before it drops.
constexpr size_t kMovieQueueFrames = 8;

int roundedSpeed(double kmh) {
  if (!(kmh > 0.0)) return 0;
  return kmh > 1000.0 ? 1000 : static_cast<int>(std::lround(kmh));
}

}  // namespace

void MainViewController::startCameraCapture() {
  record("startCameraCapture");
  movieWritingQueue = std::make_unique<MovieWritingQueue>(
      kMovieQueueFrames, [this](const MovieFrame& f) {
        if (mQueueRecorder) mQueueRecorder->writeFrame(f);
        std::lock_guard<std::mutex> l(mCountsLock);
        ++mCounts.movieWritten;
      });
  makeMovieRecorder();
  buildOverlay();

  mMainWait = std::make_shared<MainWait>();
  std::string error;
  std::unique_ptr<velmora::CaptureSource> source =
      mServices.openCamera ? mServices.openCamera(error) : nullptr;
  if (!source) {
    platform::logLine("Error to create camera capture:%s",
                      error.empty() ? "no camera" : error.c_str());
    return;
  }
  session = std::make_unique<velmora::CaptureSession>(std::move(source));
  session->start([this](const velmora::CaptureBuffer& b) { captureOutput(b); },
                 [this](const std::string& err) {
                   postToMain([this, err] { emit captureEnded(QString::fromStdString(err)); });
                 },
                 mServices.pacedCapture);
}

void MainViewController::stopCameraCapture() {
  // Release a frame that waits for the main thread first: the capture queue
  // then finishes its frame without it, so stopping never deadlocks.
  if (mMainWait) {
    {
      std::lock_guard<std::mutex> l(mMainWait->m);
      mMainWait->stopping = true;
    }
    mMainWait->cv.notify_all();
  }
  if (session) {
    session->stop();
    std::lock_guard<std::mutex> l(mCountsLock);
    mCounts.droppedLate = session->framesDroppedLate();
  }
  session.reset();
  // No frame comes any more: the queue forgets the recorder after the
  // frames it holds, then the recorder goes (its last job runs on the queue).
  if (movieWritingQueue) movieWritingQueue->postAndWait([this] { mQueueRecorder = nullptr; });
  mRecorder.reset();
  movieWritingQueue.reset();
}

void MainViewController::postToMain(std::function<void()> step) {
  {
    std::lock_guard<std::mutex> l(mInboxLock);
    mInbox.push_back(std::move(step));
  }
  // The step itself goes through the screen's own locked inbox, not inside
  // the queued call: the hand-over is then visible to a race detector, and
  // one queued call runs one step, in the order posted.
  QMetaObject::invokeMethod(this, "runPostedStep", Qt::QueuedConnection);
}

void MainViewController::runPostedStep() {
  std::function<void()> step;
  {
    std::lock_guard<std::mutex> l(mInboxLock);
    if (mInbox.empty()) return;
    step = std::move(mInbox.front());
    mInbox.pop_front();
  }
  step();
}

bool MainViewController::runOnMainAndWait(std::function<void()> step) {
  std::shared_ptr<MainWait> w = mMainWait;
  unsigned long ticket = 0;
  {
    std::lock_guard<std::mutex> l(w->m);
    if (w->stopping) return false;
    ticket = ++w->posted;
  }
  postToMain([w, step, ticket] {
    {
      std::lock_guard<std::mutex> l(w->m);
      if (w->stopping) return;
    }
    step();
    {
      std::lock_guard<std::mutex> l(w->m);
      w->done = ticket;
    }
    w->cv.notify_all();
  });
  std::unique_lock<std::mutex> l(w->m);
  w->cv.wait(l, [&] { return w->done >= ticket || w->stopping; });
  return w->done >= ticket;
}

CaptureCounts MainViewController::captureCounts() const {
  std::lock_guard<std::mutex> l(mCountsLock);
  CaptureCounts c = mCounts;
  if (session) c.droppedLate = session->framesDroppedLate();
  return c;
}

bool MainViewController::frameGate() const {
  const bool moving = origSpeedKmh > 6 || lastSpeed > 6 || bOnRedAlert || bOnYellowAlert ||
                      bOnLeftLdwWarning || bOnRightLdwWarning;
  return bDoneProcessing && ((bOrientationOK && moving) || bTakeASnapshot);
}

void MainViewController::captureOutput(const velmora::CaptureBuffer& buffer) {
  const double seconds = buffer.timeMicros / 1e6;
  // When the frame was taken: the time the frame step and the warnings go
  // by, however late the frame is handled.
  const int64_t takenAt =
      (mServices.frameClock ? mServices.clockOriginMicros : buffer.startMicros) + buffer.timeMicros;
  if (mServices.frameClock) {
    // A recording moves the drive's clock and the engine's, never the wall
    // clock: the drive record and the clock plate stay on today's time.
    platform::setDriveTime(takenAt);
    setEngineClock(takenAt);
  }
  if (mServices.speedAt) {
    lastSpeed = origSpeedKmh.load();
    origSpeedKmh = roundedSpeed(mServices.speedAt(seconds));
    if (origSpeedKmh > maxSpeed) maxSpeed = origSpeedKmh.load();
  }
  if (mServices.frameTimeFeed) {
    // Recorded sensors speak on the main thread, before this frame's gate
    // reads the speed they set.
    auto feed = mServices.frameTimeFeed;
    runOnMainAndWait([feed, seconds] { feed(seconds); });
  }

  bool considered = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    const long n = globalFramesCount++;
    {
      std::lock_guard<std::mutex> l(mCountsLock);
      ++mCounts.received;
    }
    // The preview shows the live session, every frame of it.
    handPreview(buffer);
    if (!isConsideredFrame(n)) return;
    considered = true;
    if (!frameGate()) {
      {
        std::lock_guard<std::mutex> l(mCountsLock);
        ++mCounts.considered;
        ++mCounts.notHandled;
      }
      // Interface objects change on the main thread; nothing waits for it.
      postToMain([this, index = buffer.index] {
        hideCarpetAndBubble();
        if (onConsideredFrame) onConsideredFrame(index);
      });
    } else {
      {
        std::lock_guard<std::mutex> l(mCountsLock);
        ++mCounts.considered;
        ++mCounts.handled;
      }
      try {
        mPending = FrameStep();
        mPending.frame = buffer.index;
        mPending.timeMicros = buffer.timeMicros;
        handleFrame(buffer, takenAt);
      } catch (const std::exception& e) {
        platform::logLine("Exception: %s", e.what());
        bDoneProcessing = true;
      } catch (...) {
        // Whatever was thrown, the frame ends normally and the next is taken.
        platform::logLine("Exception: unknown");
        bDoneProcessing = true;
      }
    }
  }

  if (considered && recordingStarted && movieWritingQueue &&
      !movieWritingQueue->hand(buffer.baseAddress, buffer.bytesPerRow, buffer.width,
                               buffer.height, buffer.timeMicros)) {
    std::lock_guard<std::mutex> l(mCountsLock);
    ++mCounts.movieDropped;
  }
}

void MainViewController::handleFrame(const velmora::CaptureBuffer& buffer, int64_t takenAtMicros) {
  if (mClearHoodRow.exchange(false)) mEx.bottomY = 0;
  const int64_t restamp = mRestampFrameTimesMicros.exchange(-1);
  if (restamp >= 0) {
    gLastImageTime = gTempTimeVal = {restamp / 1000000, restamp % 1000000};
    bHaveAnalysedTime = false;
  }
  gImageTimeVal = {takenAtMicros / 1000000, takenAtMicros % 1000000};
  timeDiff = platform::elapsedMillis(gLastImageTime, gImageTimeVal);
  gLastImageTime = gImageTimeVal;

  if (bTakeASnapshot) {
    takeSnapshot(buffer);
    bTakeASnapshot = false;
    if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
      auto l = stats->lock();
      stats->mUserSnapshots += 1;
    }
  }

  // The engine's time is the machine's work, measured on a steady clock
  // (the drive's clock stands still within a recorded frame).
  const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
  if (!createVLMImage(buffer.baseAddress, buffer.bytesPerRow, buffer.width, buffer.height,
                      vlmImage, b640)) {
    // A frame the record cannot hold never reaches the engine or the step.
    std::lock_guard<std::mutex> l(mCountsLock);
    ++mCounts.refused;
    return;
  }

  // Two frames with one time stamp give no rate: 1000 / 0 would put an
  // infinity into the window, and its mean (and the engine) would carry it
  // for good.
  if (timeDiff > 0.0) mFps.setValue(static_cast<float>(1000.0 / timeDiff));

  const int kmh = origSpeedKmh;
  const bool ran = exchangeWithEngine(mEx, vlmImage, mFps.getValue(), kmh, imageScale, cropWidth,
                                      cropHeight);
  if (ran) {
    // The smoothed distance moved between the two analysed frames' capture
    // stamps: that, not the time this machine took over the frame, is the
    // time its closing rate divides by (on a camera as on a recording).
    analysedFrameIntervalMs =
        bHaveAnalysedTime ? platform::elapsedMillis(gLastAnalysedTimeVal, gImageTimeVal) : 0.0;
    gLastAnalysedTimeVal = gImageTimeVal;
    bHaveAnalysedTime = true;
    ++framesCount;
    gTempTimeVal = gImageTimeVal;
    const std::chrono::duration<double, std::milli> work = std::chrono::steady_clock::now() - t0;
    mAlgorithmTime.setValue(static_cast<float>(work.count()));
  }

  FrameStep& s = mPending;
  s.engineRan = ran;
  s.speedKmh = kmh;
  s.timeDiff = timeDiff;
  s.fps = mFps.getValue();
  s.isNight = mEx.isNight;
  s.distance = mEx.distance;
  s.impactTime = mEx.impactTime;
  s.relativeSpeed = mEx.relativeSpeed;
  s.carX = mEx.carX;
  s.horizonX = mEx.horizonX;
  s.horizonY = mEx.horizonY;
  s.laneLeftX = mEx.laneLeftX;
  s.laneRightX = mEx.laneRightX;
  s.ldw = mEx.ldw;

  mFrameTakenAtMicros = takenAtMicros;
  runOnMainAndWait([this, index = buffer.index] {
    processImage();
    if (onConsideredFrame) onConsideredFrame(index);
  });
  mFrameTakenAtMicros = -1;
}

platform::TimeOfDay MainViewController::frameTime() const {
  const int64_t t = mFrameTakenAtMicros;
  return t >= 0 ? platform::TimeOfDay{t / 1000000, t % 1000000} : platform::driveTime();
}

void MainViewController::takeSnapshot(const velmora::CaptureBuffer& buffer) {
  // Rows shorter than four bytes a pixel would be read past their end.
  if (!mServices.photos || !buffer.baseAddress || buffer.width <= 0 || buffer.height <= 0 ||
      buffer.bytesPerRow < static_cast<size_t>(buffer.width) * 4)
    return;
  std::vector<uint8_t> rgb(static_cast<size_t>(buffer.width) * buffer.height * 3);
  for (int y = 0; y < buffer.height; ++y) {
    const uint8_t* src = buffer.baseAddress + buffer.bytesPerRow * y;
    uint8_t* dst = &rgb[static_cast<size_t>(buffer.width) * 3 * y];
    for (int x = 0; x < buffer.width; ++x) {
      dst[3 * x] = src[4 * x + 2];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x];
    }
  }
  std::vector<uint8_t> jpeg;
  if (platform::encodeJpegRgb(rgb.data(), buffer.width, buffer.height, 90, jpeg))
    mServices.photos->saveJpeg(jpeg);
}

void MainViewController::handPreview(const velmora::CaptureBuffer& buffer) {
  if (!buffer.baseAddress || buffer.width <= 0 || buffer.height <= 0 ||
      buffer.bytesPerRow < static_cast<size_t>(buffer.width) * 4)
    return;
  // B, G, R, A bytes are Qt's 32-bit RGB layout on a little-endian machine.
  // The rows are copied here, not by Qt: the race detector does not look
  // inside Qt, so Qt reading a frame another thread still writes would go
  // unseen.
  QImage copy(buffer.width, buffer.height, QImage::Format_RGB32);
  if (copy.isNull()) return;
  for (int y = 0; y < buffer.height; ++y)
    std::memcpy(copy.scanLine(y), buffer.baseAddress + buffer.bytesPerRow * y,
                static_cast<size_t>(buffer.width) * 4);
  std::lock_guard<std::mutex> l(mPreviewLock);
  mLatestPreview = std::move(copy);
  if (mPreviewPending) return;
  mPreviewPending = true;
  postToMain([this] {
    QImage latest;
    {
      std::lock_guard<std::mutex> l(mPreviewLock);
      latest = mLatestPreview;
      mPreviewPending = false;
    }
    if (mPreview) mPreview->setImage(latest);
  });
}

void MainViewController::hideCarpetAndBubble() {
  if (mCarpet) setViewAlpha(mCarpet, 0.0);
  if (QWidget* bubble = widgetNamed("bubbleButton")) setViewAlpha(bubble, 0.0);
  resetBubbleState();
}
