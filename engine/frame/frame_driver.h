#ifndef VELMORA_ENGINE_FRAME_FRAME_DRIVER_H
#define VELMORA_ENGINE_FRAME_FRAME_DRIVER_H

#include "engine/primitives/results_data.h"
#include "engine/primitives/image_view.h"

struct MY_CAR;

// Provides the frame's scratch array and is the frame's outermost catching
// boundary: anything escaping the frame driver prints "General algorithm
// crash" and the record goes back as it stands.
void IDetectCrash(unsigned int* colour, unsigned char* gray, int width,
                  int height, float fps, int speed, int mode, int scale,
                  ResultsData* results, int unusedInt, MyRect* unusedRect,
                  int cropWidth, int cropHeight, unsigned char* unusedBuffer);

// One frame of the engine: lanes, scene tables, hood row, day/night, corners,
// the vehicle strategy, then the plausibility gates and the lane re-projection.
void IDetectCrashDebug(unsigned int* colour, unsigned char* gray, int width,
                       int height, float fps, int speed, int mode, int scale,
                       ResultsData* results, float* scratch, int unusedInt,
                       MyRect* unusedRect, int cropWidth, int cropHeight,
                       unsigned char* unusedBuffer);

// The frame driver's own state that carries over between frames.
struct FrameDriverState {
  int horizonX, horizonY;  // engine horizon point, (-1, -1) at start
  float distanceRing[10];  // gated distances of the last ten frames
  int ringIndex;
  float lastGatedDistance;  // distance after the first gate, last frame
  bool dusk;                // last dusk flag written by the classifier
};
const FrameDriverState& frameDriverState();
void resetFrameDriverState();

// Lets tests make a given part of the frame fail, to check which failures the
// frame absorbs and where it goes on. Never set by the app; cleared by reset.
enum class FrameStage { kLanes, kTimeOfDay, kStrategy, kGates };
using FrameStageHook = void (*)(FrameStage);
void setFrameStageHook(FrameStageHook hook);

// The five plausibility gates, on their own so that each rule can be
// exercised with exact numbers. `horizonX` is the engine horizon column,
// `topY` the engine object's current lane top row. Whenever a gate drops the
// distance, the time to impact, relative speed and column go with it.
void applyDistanceGates(ResultsData* r, MY_CAR* car, int height, int horizonX,
                        float topY);
// Moves a lane column from the bottom row `h` to the row `bottomY` along its
// line through (horizonX, horizonY). A column of -1, a horizon row equal to h
// or a column equal to horizonX comes back unchanged.
int reprojectLaneColumn(int x, int horizonX, int horizonY, int h, int bottomY);
// Both lane columns of the record, when the caller imposed a hood row (other
// than 0 and 480) and a horizon was found. The lanes are moved to the nearest
// row of the picture; the record's hood row is left as sent.
void reprojectLanes(ResultsData* r, int h);

#endif
