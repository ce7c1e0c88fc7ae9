#include "platform/capture_session.h"

#include <algorithm>
#include <chrono>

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
  if (queue_.joinable()) queue_.join();
}

void CaptureSession::run(FrameHandler onFrame, EndHandler onEnd, bool paced) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point begin = Clock::now();
  CaptureFrame frame;
  while (!stopRequested_ && source_->next(frame)) {
    if (paced) {
      // Sleep in short steps so that stop() is never kept waiting long.
      const Clock::time_point due = begin + std::chrono::microseconds(frame.timeMicros);
      while (!stopRequested_ && Clock::now() < due)
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(),
                                                              std::chrono::milliseconds(20)));
      if (stopRequested_) break;
    }
    onFrame(bufferOf(frame));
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
