#include "tools/track/feed.h"

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"

namespace velmora {

class TrackFeed::Location : public platform::LocationSource {
 public:
  void startUpdates() override { started = true; }
  void stopUpdates() override { started = false; }
  void hand(const platform::LocationFix& fix) {
    if (started) deliver(fix);
  }
  bool started = false;
};

class TrackFeed::Accelerometer : public platform::AccelerometerSource {
 public:
  void startUpdates(double intervalSeconds) override {
    interval = intervalSeconds > 0.0 ? intervalSeconds : 0.1;
    started = true;
  }
  void stopUpdates() override { started = false; }
  void hand(const platform::Acceleration& a) {
    if (started) deliver(a);
  }
  bool started = false;
  double interval = 0.1;
};

TrackFeed::TrackFeed(SpeedTrack track, double fixIntervalSeconds)
    : mTrack(std::move(track)),
      mFixInterval(fixIntervalSeconds > 0.0 ? fixIntervalSeconds : kFixIntervalSeconds),
      mLocation(std::make_unique<Location>()),
      mAccelerometer(std::make_unique<Accelerometer>()) {}

TrackFeed::~TrackFeed() = default;

platform::LocationSource& TrackFeed::location() { return *mLocation; }
platform::AccelerometerSource& TrackFeed::accelerometer() { return *mAccelerometer; }

void TrackFeed::feed(double seconds) {
  const TrackPoint p = mTrack.at(seconds);
  if (mLocation->started && seconds >= mNextFix) {
    // The next fix is one interval after this one's due time, so fixes keep
    // their rate whatever the frame rate is.
    while (mNextFix <= seconds) mNextFix += mFixInterval;
    platform::LocationFix fix;
    fix.hasCoordinate = p.hasPosition;
    fix.latitude = p.hasPosition ? p.latitude : 0.0;
    fix.longitude = p.hasPosition ? p.longitude : 0.0;
    fix.altitude = p.hasElevation ? p.elevation : 0.0;
    fix.course = p.course;
    fix.speed = p.speedKmh / 3.6;
    const platform::TimeOfDay now = platform::timeOfDay();
    fix.timeMicros = now.seconds * 1000000 + now.micros;
    mLocation->hand(fix);
  }
  if (p.hasAcceleration && mAccelerometer->started && seconds >= mNextReading) {
    while (mNextReading <= seconds) mNextReading += mAccelerometer->interval;
    platform::Acceleration a;
    a.z = p.accelerationZ;
    mAccelerometer->hand(a);
  }
}

std::string trackCoverage(const SpeedTrack& track, const std::string& path, long frames,
                          double framesPerSecond) {
  const TrackPoints& points = track.points();
  if (points.empty() || frames <= 0 || !(framesPerSecond > 0.0)) return {};
  const double length = static_cast<double>(frames) / framesPerSecond;
  const double start = points.front().time, end = points.back().time;
  const double first = points.front().speedKmh, last = points.back().speedKmh;
  const double slack = TrackFeed::kFixIntervalSeconds;
  char buf[512];
  if (start >= length || end < 0.0) {
    std::snprintf(buf, sizeof buf,
                  " covers none of the input's %.1f s (its points lie at %.1f to %.1f s): its %s "
                  "speed (%.0f km/h) holds throughout",
                  length, start, end, end < 0.0 ? "last" : "first", end < 0.0 ? last : first);
    return "track " + path + buf;
  }
  // What holds where the track does not reach, and what of it lies past
  // the input's end (a track of a longer drive, or in other units).
  std::string held;
  auto say = [&held](const char* text) {
    held += (held.empty() ? "" : ", and ") + std::string(text);
  };
  if (start > slack) {
    std::snprintf(buf, sizeof buf, "its first speed (%.0f km/h) holds for the first %.1f s",
                  first, start);
    say(buf);
  }
  if (end < length - slack) {
    std::snprintf(buf, sizeof buf,
                  held.empty() ? "its last speed (%.0f km/h) holds for the last %.1f s"
                               : "its last (%.0f km/h) for the last %.1f s",
                  last, length - end);
    say(buf);
  }
  if (end > length + slack) {
    std::snprintf(buf, sizeof buf, "its last %.1f s lie past the input's end and are not used",
                  end - length);
    say(buf);
  }
  if (held.empty()) return {};
  if (start > slack || end < length - slack)
    std::snprintf(buf, sizeof buf, " covers only %.1f-%.1f s of the input's %.1f s: ",
                  std::max(start, 0.0), std::min(end, length), length);
  else
    std::snprintf(buf, sizeof buf, " runs to %.1f s, past the input's %.1f s: ", end, length);
  return "track " + path + buf + held;
}

}  // namespace velmora
