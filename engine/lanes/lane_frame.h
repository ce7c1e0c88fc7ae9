#ifndef VELMORA_ENGINE_LANES_LANE_FRAME_H
#define VELMORA_ENGINE_LANES_LANE_FRAME_H

// State of one findLanes call shared by its steps; never outlives the call.

#include "engine/lanes/find_lanes.h"
#include "engine/primitives/image_view.h"

struct LaneFrame {
  unsigned int* frame = nullptr;
  CmpIplImage work{};    // gray, half resolution (shift 1)
  CmpIplImage grayFull{};
  CmpIplImage colour{};  // 4 bytes per pixel, B, G, R, A

  int nightPad = 0;
  float prevAngleLeft = 0, prevAngleRight = 0, prevAngleMin = 40;
  int hxHalf = 0;
  float refRow = 0;
  int thr2 = 140;
  bool hadTop = false;  // a top point existed when detection began
  int pubBeforeX = -1, pubBeforeY = -1;  // published horizon before detection
  float widthBefore = 0;                 // rightX - leftX before detection

  // Edge mask and labelling.
  Analyze* labels = nullptr;
  int bottom = 0;
  int maskTop = 0, lower = 0, upper = 0, v = 4;
  int thr = 0;
  int n = 0, nBelow = 0;
  float roadTexture = 0;

  // Candidates.
  int candCount = 0;
  bool accepted = false;

  bool isNightFrame = false;
};

// Tuning aid: building with -DVELMORA_LANE_TRACE prints each frame's
// components and candidates to standard output; otherwise it compiles away.
#ifdef VELMORA_LANE_TRACE
#include <cstdio>
#define LTRACE(...) std::printf(__VA_ARGS__)
#else
#define LTRACE(...) ((void)0)
#endif

// Clamped reads of the frame's views.
int workGray(const LaneFrame& f, int x, int y);
int fullGray(const LaneFrame& f, int x, int y);
const unsigned char* colourPixel(const LaneFrame& f, int x, int y);

// A marking's side is the way its segment leans (right going down: 1). The
// first direction estimate sets it, and the edge fits then replace the
// segment (on the edge that side names) without setting it again: this reads
// it from the segment they leave. The segment itself stays as fitted.
void settleSide(Cmp* k);

// Replaces the newest value of a window (its sums follow).
void replaceNewest(MovingAverage& w, float v);

#endif
