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

}  // namespace platform

#endif
