/*
 * Keeps two process-wide clocks behind one lock: the time of day, read from gettimeofday unless a
 * manual time is set, and the drive's clock, which falls back to the time of day unless a drive
 * time is set. Overrides are held as microseconds since 1970 and split on each read.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <cmath>
#include <mutex>

namespace platform {
namespace {
std::mutex gClockLock;
bool gManual = false;
int64_t gManualMicros = 0;  // since 1970
bool gDriveSet = false;
int64_t gDriveMicros = 0;  // since 1970
}  // namespace

TimeOfDay timeOfDay() {
  {
    std::lock_guard<std::mutex> lock(gClockLock);
    // Splitting 2500000 stored microseconds gives 2 seconds and 500000 micros.
    if (gManual) return TimeOfDay{gManualMicros / 1000000, gManualMicros % 1000000};
  }
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return TimeOfDay{static_cast<int64_t>(tv.tv_sec), static_cast<int64_t>(tv.tv_usec)};
}

void setManualTime(int64_t seconds, int64_t micros) {
  std::lock_guard<std::mutex> lock(gClockLock);
  gManual = true;
  gManualMicros = seconds * 1000000 + micros;
}

void advanceManualTimeMillis(int64_t millis) {
  std::lock_guard<std::mutex> lock(gClockLock);
  gManualMicros += millis * 1000;
}

void useSystemTime() {
  std::lock_guard<std::mutex> lock(gClockLock);
  gManual = false;
}

TimeOfDay driveTime() {
  {
    std::lock_guard<std::mutex> lock(gClockLock);
    if (gDriveSet) return TimeOfDay{gDriveMicros / 1000000, gDriveMicros % 1000000};
  }
  return timeOfDay();
}

void setDriveTime(int64_t micros) {
  std::lock_guard<std::mutex> lock(gClockLock);
  gDriveSet = true;
  gDriveMicros = micros;
}

void advanceDriveTimeMillis(int64_t millis) {
  // Read before taking the lock, because timeOfDay takes the same non-recursive lock; an unset
  // drive clock advances from this time of day.
  const TimeOfDay now = timeOfDay();
  std::lock_guard<std::mutex> lock(gClockLock);
  if (!gDriveSet) gDriveMicros = now.seconds * 1000000 + now.micros;
  gDriveSet = true;
  gDriveMicros += millis * 1000;
}

void releaseDriveTime() {
  std::lock_guard<std::mutex> lock(gClockLock);
  gDriveSet = false;
}

double elapsedMillis(const TimeOfDay& from, const TimeOfDay& to) {
  // The order of the stamps does not matter: 1 s 900000 µs and 2 s 100000 µs give 200 ms either
  // way.
  return std::fabs(((to.seconds - from.seconds) * 1000000.0 + (to.micros - from.micros)) / 1000.0);
}

}  // namespace platform
