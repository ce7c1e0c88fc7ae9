#ifndef VELMORA_ENGINE_VEHICLES_HUE_HISTOGRAM_H
#define VELMORA_ENGINE_VEHICLES_HUE_HISTOGRAM_H

// The followed car's hue picture: 91 int bins of 4 degrees, taken when the
// car is measured and compared with later frames to hold a lost car.

#include "engine/primitives/image_view.h"

enum { kHueBins = 91, kHueHistogramBytes = 360 * static_cast<int>(sizeof(int)) };

// Bin of a hue in degrees: 0 for negative hues, the last from 364 on.
int hueBin(float hue);

// Fills the first 360 ints with `marker` bytes: a picture that matches none.
void invalidateHueHistogram(int* hist, unsigned char marker);

// Counts the hues of the pixels in rows r0..r1 and columns c0..c1 of a colour
// view, both inclusive. The range is clipped to the view first: a box that
// was predicted or held may reach past the frame. With `colouredOnly`, grey,
// dark and washed-out pixels (value <= 0.1 or saturation <= 0.15) are left
// out.
void countHues(const CmpIplImage& view, int r0, int r1, int c0, int c1, int* hist,
               bool colouredOnly);

#endif
