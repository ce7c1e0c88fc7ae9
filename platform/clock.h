#ifndef VELMORA_PLATFORM_CLOCK_H
#define VELMORA_PLATFORM_CLOCK_H

#include <cstdint>

namespace platform {

// Wall-clock time of day: whole seconds since 1970 and microseconds.
struct TimeOfDay {
  int64_t seconds;
  int64_t micros;  // 0..999999
};

// The system time of day, or the manual time while one is set.
TimeOfDay timeOfDay();

// Tests: from now on the clock reads this time until moved or released.
void setManualTime(int64_t seconds, int64_t micros);
void advanceManualTimeMillis(int64_t millis);
// Back to the system time of day.
void useSystemTime();

// The drive's clock: what the driving screen times its intervals by
// (warning holds, the ding's spacing, fix, weather and battery intervals).
// It reads the time of day, except while a recorded drive sets it to its
// frames' own time, so a replay gives the same results at any speed; the
// wall clock (timeOfDay) stays the wall clock meanwhile, for the drive
// record's times, the upload cache's names and the clock plate.
TimeOfDay driveTime();
// From now on the drive's clock reads this time (microseconds since 1970)
// until moved or released.
void setDriveTime(int64_t micros);
void advanceDriveTimeMillis(int64_t millis);
// Back to the time of day.
void releaseDriveTime();

// |to - from| in milliseconds, in double precision: the way every interval
// of the driving screen (warning holds, ding spacing, fix intervals) is
// measured from time-of-day stamps.
double elapsedMillis(const TimeOfDay& from, const TimeOfDay& to);

}  // namespace platform

#endif
