#ifndef VELMORA_PLATFORM_CAPTURE_SESSION_H
#define VELMORA_PLATFORM_CAPTURE_SESSION_H

// The driving screen's view of the camera: a session that, once started,
// hands the frames of its source to a callback on a serial capture queue of
// its own (one frame at a time, in order), as the phone's capture output
// does. Frames come in on a reader of their own (FrameReader), so the
// queue never waits inside the source and a stop is never held up by a
// read that does not return. A paced session (a camera, or a recording at
// its own rate) discards late frames as that output does: while the
// callback is busy a newer frame replaces the one waiting, so at most one
// frame ever waits and the callback never falls behind the road. An
// unpaced session hands every frame in turn, as fast as the callback
// returns, the next read while the callback has the last. The callback
// gets the frame's locked pixels: base address, bytes per row, width and
// height of 32-bit B, G, R, A pixels, valid only during the call.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/media/capture_source.h"
#include "platform/media/frame_reader.h"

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
  // clean end, a stop or a read a signal gave up, else the source's fault.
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
  // Stops after the frame in hand and waits for the queue to finish; a
  // read of the source that is still in progress is waited for about a
  // second at most, then let go (see FrameReader): no handler is called
  // once this has returned. Safe to call more than once; must not be
  // called from the handler itself.
  void stop();
  bool running() const { return running_.load(); }
  double framesPerSecond() const { return reader_.framesPerSecond(); }
  // Frames a paced session discarded because a newer one came before the
  // handler was free for them (any thread).
  long framesDroppedLate() const { return reader_.framesDroppedLate(); }

 private:
  void run(FrameHandler onFrame, EndHandler onEnd);

  // Reads the source on a thread of its own; the queue only takes.
  FrameReader reader_;
  std::thread queue_;
  std::atomic<bool> running_{false};
  std::mutex startStop_;
};

}  // namespace velmora

#endif
