#ifndef VELMORA_PLATFORM_CAPTURE_SESSION_H
#define VELMORA_PLATFORM_CAPTURE_SESSION_H

// The driving screen's view of the camera: a session that, once started,
// hands the frames of its source to a callback on a serial capture queue of
// its own (one frame at a time, in order), as the phone's capture output
// does. A paced session (a camera, or a recording at its own rate) discards
// late frames as that output does: frames come in on a reader of their own,
// and while the callback is busy a newer frame replaces the one waiting, so
// at most one frame ever waits and the callback never falls behind the
// road. An unpaced session hands every frame in turn, as fast as the
// callback returns. The callback gets the frame's locked pixels: base
// address, bytes per row, width and height of 32-bit B, G, R, A pixels,
// valid only during the call.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/capture_source.h"

namespace velmora {

struct CaptureBuffer {
  const uint8_t* baseAddress = nullptr;
  size_t bytesPerRow = 0;
  int width = 0;
  int height = 0;
  long index = 0;           // frame number in the source
  int64_t timeMicros = 0;   // presentation time from the source's start
  // Time of day (microseconds since 1970) at the source's time 0, taken when
  // its first frame came in: the frame was taken at startMicros +
  // timeMicros. 0 for a buffer handed without a session (timeMicros is then
  // itself the time of day).
  int64_t startMicros = 0;
};

// The capture call's view of a frame (valid while the frame lives).
CaptureBuffer bufferOf(const CaptureFrame& frame);

class CaptureSession {
 public:
  using FrameHandler = std::function<void(const CaptureBuffer&)>;
  // Called once on the capture queue when the source ends: empty text at a
  // clean end, else the source's error.
  using EndHandler = std::function<void(const std::string&)>;

  explicit CaptureSession(std::unique_ptr<CaptureSource> source);
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // Starts the capture queue. With `paced`, a recorded source is delivered
  // at its own frame rate, as a camera would, and frames that come while the
  // handler is busy are discarded but the newest; otherwise every frame, as
  // fast as the handler returns. False when already started.
  bool start(FrameHandler onFrame, EndHandler onEnd = {}, bool paced = false);
  // Stops after the frame in hand and waits for the queue to finish. Safe to
  // call more than once; must not be called from the handler itself.
  void stop();
  bool running() const { return running_.load(); }
  double framesPerSecond() const;
  // Frames a paced session discarded because a newer one came before the
  // handler was free for them (any thread).
  long framesDroppedLate() const { return droppedLate_.load(); }

 private:
  void run(FrameHandler onFrame, EndHandler onEnd, bool paced);
  // Paced: reads the source at its own rate into the one-frame mailbox.
  void read();
  // The first frame fixes the session's time 0: where pacing starts, and
  // the time of day the frames' times count from.
  void markStart(const CaptureFrame& first);
  CaptureBuffer bufferFor(const CaptureFrame& frame) const;

  std::unique_ptr<CaptureSource> source_;
  std::thread queue_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  std::atomic<long> droppedLate_{0};
  std::mutex startStop_;

  // Owned by the thread that reads the source (the reader when paced, the
  // queue otherwise); the queue reads them only after the frame they came
  // with has passed the mailbox.
  std::chrono::steady_clock::time_point begin_;
  int64_t startMicros_ = 0;

  // The mailbox between the reader and the capture queue (paced).
  std::mutex mailLock_;
  std::condition_variable mailWake_;
  CaptureFrame waiting_;
  bool hasWaiting_ = false;
  bool sourceEnded_ = false;
};

}  // namespace velmora

#endif
