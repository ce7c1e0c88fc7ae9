#ifndef VELMORA_TESTS_PLATFORM_STUCK_SOURCE_H
#define VELMORA_TESTS_PLATFORM_STUCK_SOURCE_H

// A capture source whose reads stop returning after a few frames, as a
// camera that stops delivering, a pipe nobody writes any more or a file on
// a stalled network share does: the read in progress returns only when the
// test lets it. The test and the source share a Gate, which outlives the
// source and tells when the source has been read again and destroyed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/media/capture_source.h"

namespace velmora {

struct StuckSourceGate {
  std::mutex m;
  std::condition_variable cv;
  bool stuck = false;      // a read is waiting to be let through
  bool released = false;   // reads return again
  bool destroyed = false;  // the source is gone
  long framesAfterRelease = 0;

  void release() {
    std::lock_guard<std::mutex> l(m);
    released = true;
    cv.notify_all();
  }
  // Waits at most `limit` for `what` to hold.
  template <class What>
  bool waitFor(std::chrono::milliseconds limit, What what) {
    std::unique_lock<std::mutex> l(m);
    return cv.wait_for(l, limit, what);
  }
};

// Camera-sized grey frames at `fps`; the read after the first `frames`
// waits until the gate is released, then gives one more frame.
class StuckSource : public CaptureSource {
 public:
  StuckSource(std::shared_ptr<StuckSourceGate> gate, long frames, double fps = 30.0)
      : gate_(std::move(gate)), frames_(frames), fps_(fps) {}
  ~StuckSource() override {
    std::lock_guard<std::mutex> l(gate_->m);
    gate_->destroyed = true;
    gate_->cv.notify_all();
  }
  bool next(CaptureFrame& frame) override {
    if (index_ == frames_) {
      std::unique_lock<std::mutex> l(gate_->m);
      gate_->stuck = true;
      gate_->cv.notify_all();
      gate_->cv.wait(l, [this] { return gate_->released; });
      ++gate_->framesAfterRelease;
    }
    frame.width = kCameraWidth;
    frame.height = kCameraHeight;
    frame.bgra.assign(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4, 90);
    frame.index = index_;
    frame.timeMicros = static_cast<int64_t>(index_ * 1e6 / fps_);
    ++index_;
    return true;
  }
  double framesPerSecond() const override { return fps_; }

 private:
  std::shared_ptr<StuckSourceGate> gate_;
  long frames_;
  double fps_;
  long index_ = 0;
};

}  // namespace velmora

#endif
