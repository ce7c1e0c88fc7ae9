#include "platform/media/capture_session.h"

#include <utility>

namespace velmora {

CaptureSession::CaptureSession(std::unique_ptr<CaptureSource> source)
    : reader_(std::move(source)) {}

CaptureSession::~CaptureSession() { stop(); }

bool CaptureSession::start(FrameHandler onFrame, EndHandler onEnd, bool paced) {
  std::lock_guard<std::mutex> lock(startStop_);
  if (!onFrame || queue_.joinable() || !reader_.start(paced)) return false;
  running_ = true;
  queue_ = std::thread(&CaptureSession::run, this, std::move(onFrame), std::move(onEnd));
  return true;
}

void CaptureSession::stop() {
  std::lock_guard<std::mutex> lock(startStop_);
  // The queue's wait for a frame ends at once; a handler in progress is
  // ours and finishes; only the source's read may have to be let go.
  reader_.stop();
  if (queue_.joinable()) queue_.join();
}

void CaptureSession::run(FrameHandler onFrame, EndHandler onEnd) {
  CaptureFrame frame;
  int64_t startMicros = 0;
  FrameReader::Taken taken;
  while ((taken = reader_.take(frame, startMicros)) == FrameReader::Taken::Frame) {
    CaptureBuffer b = bufferOf(frame);
    b.startMicros = startMicros;
    onFrame(b);
  }
  // A stop is a clean end: the queue ends before stop() returns. So is a
  // read a signal gave up: the input had no fault, and the process ends as
  // the signal asked.
  const platform::Failure ended =
      taken == FrameReader::Taken::End ? reader_.failure() : platform::Failure();
  if (onEnd) onEnd(ended.bySignal() ? std::string() : ended.line);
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
