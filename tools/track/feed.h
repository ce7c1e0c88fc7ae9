#ifndef VELMORA_TOOLS_TRACK_FEED_H
#define VELMORA_TOOLS_TRACK_FEED_H

// A recorded track as the driving screen's sensors on a replay: position
// fixes (speed, position, elevation, course) and, when the track has an
// acceleration column, accelerometer readings, handed out as the
// recording's frames reach their time. Nothing comes from the wall clock:
// every fix is stamped with the platform clock, which a replay runs on the
// frames' own time.

#include <memory>
#include <string>

#include "platform/accelerometer_source.h"
#include "platform/location_source.h"
#include "tools/track/track.h"

namespace velmora {

class TrackFeed {
 public:
  // A GPS receiver's one fix a second unless told otherwise.
  static constexpr double kFixIntervalSeconds = 1.0;

  explicit TrackFeed(SpeedTrack track, double fixIntervalSeconds = kFixIntervalSeconds);
  ~TrackFeed();

  platform::LocationSource& location();
  platform::AccelerometerSource& accelerometer();

  // Seconds from the recording's start of the frame now arriving: delivers
  // (on the calling thread, the main thread) the first fix at once and then
  // one whenever the fix interval has passed, and accelerometer readings at
  // the interval their source was started with, each with the track's
  // values at that frame's time. Only started sources deliver.
  void feed(double seconds);

 private:
  class Location;
  class Accelerometer;
  SpeedTrack mTrack;
  double mFixInterval;
  double mNextFix = 0.0;
  double mNextReading = 0.0;
  std::unique_ptr<Location> mLocation;
  std::unique_ptr<Accelerometer> mAccelerometer;
};

// The line that says where the track read from `path` and an input of
// `frames` frames at `framesPerSecond` part by more than one fix interval:
// it starts after the input's first frame or ends before its last (and its
// first or last values hold there), or runs on past the input's end (a
// longer drive's track, or one in other units). Empty when they meet, or
// the input's length is not known (a camera).
std::string trackCoverage(const SpeedTrack& track, const std::string& path, long frames,
                          double framesPerSecond);

}  // namespace velmora

#endif
