#ifndef VELMORA_PLATFORM_LOCATION_SOURCE_H
#define VELMORA_PLATFORM_LOCATION_SOURCE_H

// Position fixes for the driving screen and the car locator, delivered on the
// main thread. The desktop's own source, a recorded track fed at each frame's
// time, or a test's scripted fixes all sit behind this one interface.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct LocationFix {
  bool hasCoordinate = false;      // false: latitude and longitude are 0
  double latitude = 0.0, longitude = 0.0;  // degrees
  double altitude = 0.0;           // metres
  double verticalAccuracy = -1.0;  // metres; negative: unknown
  double horizontalAccuracy = -1.0;
  double course = -1.0;            // degrees from north; negative: unknown
  double speed = -1.0;             // m/s; negative: no valid speed
  int64_t timeMicros = 0;          // when the fix was taken (platform clock)
};

class LocationSource {
 public:
  using FixHandler = std::function<void(const LocationFix&)>;
  using ErrorHandler = std::function<void(const std::string&)>;
  virtual ~LocationSource() = default;
  // One handler pair per source; setting them again replaces the old pair.
  void setHandlers(FixHandler onFix, ErrorHandler onError) {
    mOnFix = std::move(onFix);
    mOnError = std::move(onError);
  }
  virtual void startUpdates() = 0;
  virtual void stopUpdates() = 0;
  // The newest fix delivered, if any (the car locator's "user location").
  bool lastFix(LocationFix& out) const {
    if (!mHasLast) return false;
    out = mLast;
    return true;
  }

 protected:
  void deliver(const LocationFix& fix) {
    mLast = fix;
    mHasLast = true;
    if (mOnFix) mOnFix(fix);
  }
  void fail(const std::string& error) {
    if (mOnError) mOnError(error);
  }

 private:
  FixHandler mOnFix;
  ErrorHandler mOnError;
  LocationFix mLast;
  bool mHasLast = false;
};

// Fixes pushed by hand: tests, and recorded input fed by the replay loop.
class ScriptedLocationSource : public LocationSource {
 public:
  void startUpdates() override { started = true; }
  void stopUpdates() override { started = false; }
  // Delivered only while started, as a real source would.
  void push(const LocationFix& fix) {
    if (started) deliver(fix);
  }
  void pushError(const std::string& error) {
    if (started) fail(error);
  }
  bool started = false;
};

// The desktop's own position source (Qt Positioning's system source, such
// as GeoClue), delivering on the main thread. Null when the system has none.
// Needs a running QCoreApplication; built with the screens.
std::unique_ptr<LocationSource> makeSystemLocationSource();

}  // namespace platform

#endif
