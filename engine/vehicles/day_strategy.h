#ifndef VELMORA_ENGINE_VEHICLES_DAY_STRATEGY_H
#define VELMORA_ENGINE_VEHICLES_DAY_STRATEGY_H

// Process-wide state of the day strategy and its gates, reachable by tests.
// The strategy itself is detectCrash::detectCrashOnDay and its stages.

#include "engine/primitives/image_view.h"

// Day frames counted modulo 4; the red count runs when it is 0.
int dayRedCountPhase();
// Frames a lights car is still taken as near: set to the engine's
// `holdFrames` (8) when a stage finds a car by its lights, one less each
// frame it does not.
int dayCarHold();
void setDayCarHold(int frames);

// Whether the red-lights search runs this frame (the stage's gate).
struct RedLightsGateInput {
  float lastDistance = 0.0f;
  int hueState = 0;
  float laneTopY = -1.0f;  // the identifier's lane top
  int redNear = 0, redNearMin = 20, redTotal = 0;
  float lightsDistance = 0.0f;
  int frameStartMode = -1, detectionMode = -1;
  int shadowThreshold = 0;
  int redNoRect = 0;
  int shadowBoxWidth = 0;
  bool lightsFound = false;
  int carHold = 0;
  int stableCarWidth = 0, stableCountUnlimited = 0;
};
// The name of the rule that decided goes to `rule`.
bool redLightsSearchRuns(const RedLightsGateInput& in, const char** rule = nullptr);

// Full-resolution column of the car the shadow stage published: the centre
// of `shadowBox`, or, for a band too far to follow (published with no shadow
// box), of the box its distance came from (`distanceBox`). Boxes are at the
// detector's working `scale`.
int shadowCarColumn(const MyRect& shadowBox, const MyRect& distanceBox, int scale);

// The byte a used-up day hue picture is filled with.
enum { kDayHueMarker = 8 };

void resetDayStrategyState();

#endif
