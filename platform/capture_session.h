#ifndef VELMORA_PLATFORM_CAPTURE_SESSION_H
#define VELMORA_PLATFORM_CAPTURE_SESSION_H

// The driving screen's view of the camera: a session that, once started,
// hands every frame of its source to a callback on a serial capture queue of
// its own (one frame at a time, in order), as the phone's capture output
// does. The callback gets the frame's locked pixels: base address, bytes per
// row, width and height of 32-bit B, G, R, A pixels, valid only during the
// call.

#include <atomic>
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
  // at its own frame rate, as a camera would; otherwise as fast as the
  // handler returns. False when already started.
  bool start(FrameHandler onFrame, EndHandler onEnd = {}, bool paced = false);
  // Stops after the frame in hand and waits for the queue to finish. Safe to
  // call more than once; must not be called from the handler itself.
  void stop();
  bool running() const { return running_.load(); }
  double framesPerSecond() const;

 private:
  void run(FrameHandler onFrame, EndHandler onEnd, bool paced);

  std::unique_ptr<CaptureSource> source_;
  std::thread queue_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> running_{false};
  std::mutex startStop_;
};

}  // namespace velmora

#endif
