#ifndef VELMORA_ENGINE_FRAME_ENGINE_RESET_H
#define VELMORA_ENGINE_FRAME_ENGINE_RESET_H

// Returns every process-wide piece of engine state (the engine object, the
// scene tables, the filters, the detectors' statics, the clock) to its start
// value, as if no frame had run. For tests and recorded-drive replays only:
// the app never calls it.
void engineReset();

#endif
