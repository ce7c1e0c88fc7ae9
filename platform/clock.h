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

// |to - from| in milliseconds, in double precision: the way every interval
// of the driving screen (warning holds, ding spacing, fix intervals) is
// measured from time-of-day stamps.
double elapsedMillis(const TimeOfDay& from, const TimeOfDay& to);

}  // namespace platform

#endif
