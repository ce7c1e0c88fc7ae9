#ifndef VELMORA_ENGINE_FRAME_CALL_ARGUMENTS_H
#define VELMORA_ENGINE_FRAME_CALL_ARGUMENTS_H

// What the entry makes of a caller's arguments. The caller is the driving
// screen's capture queue, a replay of a recorded file or a test: nothing it
// sends is trusted. A frame is refused only when no picture can be analysed; every
// other argument is moved to the nearest value the stages are built for, and
// the values the driving screen and the replay send pass unchanged.

#include "engine/primitives/results_data.h"

// Rates, speeds and crops beyond these mean nothing for a camera on a
// windscreen; within them every sum the stages form stays far inside an int.
constexpr float kMaxFramesPerSecond = 1000.0f;
constexpr int kMaxSpeedKmh = 400;
constexpr int kMaxCrop = 10000;

struct CallArguments {
  int width, height;  // pixels
  float fps;          // analysed frames per second
  int speedKmh;
  int scale;          // working scale; only the first frame's counts
  int cropWidth, cropHeight;
};

// False when the picture size is outside 1..VELMORA_MAX_PICTURE_SIDE: the
// frame is not analysed and the caller's record stays as sent. Otherwise the
// other arguments are clamped: a frame rate that is NaN, infinite or negative
// becomes 0 (no rate: no relative speed or time to impact) and one above
// kMaxFramesPerSecond that limit; the speed is held to 0..kMaxSpeedKmh; both
// crops to 0..kMaxCrop (a crop cuts off pixels, it cannot add any); the scale
// becomes the working scale.
bool acceptCallArguments(CallArguments& a);

// The engine works at scale 1 or 2: 2 and above is 2, anything else 1 (0
// meaning 1).
int workingScale(int scale);

// The caller's previous results as the stages may read them: a distance, time
// to impact or relative speed that is NaN or infinite becomes 0 (none); a
// horizon point outside the picture is none (-1, -1); a vehicle column outside
// the picture is none (0). The hood row is left here: the hood row rule
// takes its nearest row inside the picture, and the frame driver moves the
// lanes to its nearest row of the picture; the lane
// columns and the departure value are written by the lane detector before
// anything reads them.
void acceptIncomingResults(ResultsData& r, int width, int height);

#endif
