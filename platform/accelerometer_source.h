#ifndef VELMORA_PLATFORM_ACCELEROMETER_SOURCE_H
#define VELMORA_PLATFORM_ACCELEROMETER_SOURCE_H

// Accelerometer readings, in g along the device's three axes, delivered on
// the main thread at the interval asked for. A desktop has no accelerometer:
// the screens then simply get no readings. Recorded input and tests feed
// readings by hand.

#include <functional>

namespace platform {

struct Acceleration {
  double x = 0.0, y = 0.0, z = 0.0;  // g
};

class AccelerometerSource {
 public:
  using Handler = std::function<void(const Acceleration&)>;
  virtual ~AccelerometerSource() = default;
  // One handler per source; setting it again replaces the old one.
  void setHandler(Handler h) { mHandler = std::move(h); }
  // Readings about every `intervalSeconds` from now on.
  virtual void startUpdates(double intervalSeconds) = 0;
  virtual void stopUpdates() = 0;

 protected:
  void deliver(const Acceleration& a) {
    if (mHandler) mHandler(a);
  }

 private:
  Handler mHandler;
};

// Readings pushed by hand: tests, and recorded input fed by the replay loop.
class ScriptedAccelerometerSource : public AccelerometerSource {
 public:
  void startUpdates(double intervalSeconds) override {
    started = true;
    interval = intervalSeconds;
  }
  void stopUpdates() override { started = false; }
  // Delivered only while started, as a real source would.
  void push(const Acceleration& a) {
    if (started) deliver(a);
  }
  bool started = false;
  double interval = 0.0;
};

}  // namespace platform

#endif
