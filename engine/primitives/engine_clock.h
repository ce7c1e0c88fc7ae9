#ifndef VELMORA_ENGINE_PRIMITIVES_ENGINE_CLOCK_H
#define VELMORA_ENGINE_PRIMITIVES_ENGINE_CLOCK_H

#include <cstdint>

// Time as the engine sees it. On the phone that is the system time of day; a
// replay or a test sets it to the frame's own time stamp, so that a recorded
// drive gives the same results at any processing speed.

// Microseconds since 1970 (or since the replay's origin).
int64_t engineClockMicros();

// From now on the clock reads `micros` until set again.
void setEngineClock(int64_t micros);

// Back to the system time of day (the start value).
void useSystemClock();

#endif
