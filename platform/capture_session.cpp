#include "platform/capture_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/clock.h"

namespace velmora {

CaptureSession::CaptureSession(std::unique_ptr<CaptureSource> source)
    : source_(std::move(source)) {}

CaptureSession::~CaptureSession() { stop(); }

double CaptureSession::framesPerSecond() const {
  return source_ ? source_->framesPerSecond() : 0.0;
}

bool CaptureSession::start(FrameHandler onFrame, EndHandler onEnd, bool paced) {
  std::lock_guard<std::mutex> lock(startStop_);
  if (!source_ || !onFrame || queue_.joinable()) return false;
  stopRequested_ = false;
  running_ = true;
  queue_ = std::thread(&CaptureSession::run, this, std::move(onFrame), std::move(onEnd), paced);
  return true;
}

void CaptureSession::stop() {
  std::lock_guard<std::mutex> lock(startStop_);
  stopRequested_ = true;
  {
    // Under the mailbox's lock, so a queue about to wait cannot miss it.
    std::lock_guard<std::mutex> mail(mailLock_);
  }
  mailWake_.notify_all();
  if (queue_.joinable()) queue_.join();
}

void CaptureSession::markStart(const CaptureFrame& first) {
  const platform::TimeOfDay now = platform::timeOfDay();
  begin_ = std::chrono::steady_clock::now() - std::chrono::microseconds(first.timeMicros);
  startMicros_ = now.seconds * 1000000 + now.micros - first.timeMicros;
}

CaptureBuffer CaptureSession::bufferFor(const CaptureFrame& frame) const {
  CaptureBuffer b = bufferOf(frame);
  b.startMicros = startMicros_;
  return b;
}

void CaptureSession::read() {
  using Clock = std::chrono::steady_clock;
  const double fps = source_->framesPerSecond();
  const int64_t interval = fps > 0.0 && fps < 1e6 ? static_cast<int64_t>(std::llround(1e6 / fps)) : 0;
  CaptureFrame incoming;
  bool first = true;
  while (!stopRequested_ && source_->next(incoming)) {
    if (first) {
      // Pacing starts with the first frame, not with the session: a source
      // slow to open (or held back) would otherwise make every frame late.
      markStart(incoming);
      first = false;
    } else {
      // Sleep in short steps so that stop() is never kept waiting long.
      const Clock::time_point due = begin_ + std::chrono::microseconds(incoming.timeMicros);
      while (!stopRequested_ && Clock::now() < due)
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(),
                                                              std::chrono::milliseconds(20)));
    }
    if (stopRequested_) break;
    const int64_t posted = incoming.timeMicros;
    {
      std::lock_guard<std::mutex> mail(mailLock_);
      if (hasWaiting_) ++droppedLate_;  // the handler never got to it: late
      std::swap(waiting_, incoming);
      hasWaiting_ = true;
    }
    mailWake_.notify_one();
    // Reading a frame can itself take longer than a frame (a starved
    // machine rendering or decoding it): a frame whose successor is already
    // due would only be replaced in the mailbox, so it is passed over
    // unmade, and the road is kept up with instead of fallen behind.
    for (int64_t skipped = posted + interval; interval > 0 && !stopRequested_ &&
                                              Clock::now() >= begin_ + std::chrono::microseconds(skipped + interval);
         skipped += interval) {
      if (!source_->skip()) break;
      ++droppedLate_;
    }
  }
  {
    std::lock_guard<std::mutex> mail(mailLock_);
    sourceEnded_ = true;
  }
  mailWake_.notify_one();
}

void CaptureSession::run(FrameHandler onFrame, EndHandler onEnd, bool paced) {
  if (!paced) {
    CaptureFrame frame;
    bool first = true;
    while (!stopRequested_ && source_->next(frame)) {
      if (first) markStart(frame);
      first = false;
      onFrame(bufferFor(frame));
    }
  } else {
    {
      std::lock_guard<std::mutex> mail(mailLock_);
      hasWaiting_ = false;
      sourceEnded_ = false;
    }
    std::thread reader(&CaptureSession::read, this);
    CaptureFrame inHand;
    for (;;) {
      {
        std::unique_lock<std::mutex> mail(mailLock_);
        mailWake_.wait(mail, [this] { return hasWaiting_ || sourceEnded_ || stopRequested_; });
        // The frame still waiting when the source ends is handed on; a stop
        // drops it.
        if (stopRequested_ || !hasWaiting_) break;
        std::swap(inHand, waiting_);
        hasWaiting_ = false;
      }
      onFrame(bufferFor(inHand));
    }
    reader.join();
  }
  if (onEnd) onEnd(stopRequested_ ? std::string() : source_->error());
  running_ = false;
}

CaptureBuffer bufferOf(const CaptureFrame& frame) {
  CaptureBuffer b;
  b.baseAddress = frame.bgra.data();
  b.bytesPerRow = static_cast<size_t>(frame.width) * 4;
  b.width = frame.width;
  b.height = frame.height;
  b.index = frame.index;
  b.timeMicros = frame.timeMicros;
  return b;
}

}  // namespace velmora
