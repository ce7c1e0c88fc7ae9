#ifndef VELMORA_ENGINE_VEHICLES_NIGHT_STRATEGY_H
#define VELMORA_ENGINE_VEHICLES_NIGHT_STRATEGY_H

// Pieces of the night strategy that tests reach directly; the strategy
// itself is detectCrash::detectCrashOnNight.

#include "engine/primitives/image_view.h"

// Whether the span of single red lights found near the lanes' meeting point
// is refused. `t`: rows from the lane top (full resolution) to the span's
// top; `lane2`: its lane-width distance; `inLane`: the point 9 rows below it
// lies in the lane of interest.
bool singleLightBoxRejected(const MyRect& span, float t, float lane2, float roadLuma,
                            int maxMinCount, bool inLane);

// A car may not appear out of nothing closer than 7 m at 61 km/h or more,
// or closer than 4 m at all.
bool nightNewCarRefused(int speedKmh, float distance, float lastDistance);

// The byte a used-up night hue picture is filled with.
enum { kNightHueMarker = 11 };

// The first night call starts the night box and track again.
void resetNightStrategyState();

#endif
