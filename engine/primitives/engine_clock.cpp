/*
 * Reads the engine's time in microseconds: the wall clock through gettimeofday, or a fixed value
 * from setEngineClock until useSystemClock.
 */
#include "engine/primitives/engine_clock.h"

#include <sys/time.h>

namespace {
bool manual = false;
int64_t manualMicros = 0;
}  // namespace

int64_t engineClockMicros() {
  if (manual) return manualMicros;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

void setEngineClock(int64_t micros) {
  manual = true;
  manualMicros = micros;
}

void useSystemClock() {
  manual = false;
  manualMicros = 0;
}
