#ifndef VELMORA_ENGINE_FRAME_ENGINE_RESET_H
#define VELMORA_ENGINE_FRAME_ENGINE_RESET_H

#include <cstdint>

// Returns every process-wide piece of engine state (the engine object, the
// scene tables, the filters, the detectors' statics, the clock) to its start
// value, as if no frame had run. For tests and recorded-drive replays only:
// the app never calls it.
void engineReset();

// The same, with the engine clock set to `clockMicros` first: a replay's
// frames carry time stamps on their own origin, and the distance filter takes
// its reference time when it is reset.
void engineReset(int64_t clockMicros);

#endif
