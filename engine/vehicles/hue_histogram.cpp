/*
 * Builds hue histograms of colour views in 4-degree bins. countHues clips a row and column box to
 * the view, converts each pixel to HSV, optionally skips weakly coloured pixels, and adds one to
 * the bin hueBin picks. invalidateHueHistogram overwrites a histogram with a repeated marker byte.
 */
#include "engine/vehicles/hue_histogram.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"

int hueBin(float hue) {
  const int h = truncToInt(hue);
  if (h < 0) return 0;
  // Hue 359 gives bin 89, and hue 367 gives 91, which is clamped to the last bin, 90.
  return std::min(h / 4, kHueBins - 1);
}

void invalidateHueHistogram(int* hist, unsigned char marker) {
  std::memset(hist, marker, kHueHistogramBytes);
}

void countHues(const CmpIplImage& view, int r0, int r1, int c0, int c1, int* hist,
               bool colouredOnly) {
  r0 = std::max(r0, 0);
  c0 = std::max(c0, 0);
  r1 = std::min(r1, view.height - 1);
  c1 = std::min(c1, view.width - 1);
  for (int y = r0; y <= r1; ++y)
    for (int x = c0; x <= c1; ++x) {
      const uint8_t* px = colorAt(view, x, y);
      float h = 0.0f, s = 0.0f, v = 0.0f;
      // The pixel's bytes are passed in reverse order, last byte first.
      RGB_TO_HSV1(px[2], px[1], px[0], h, s, v);
      if (colouredOnly && !(v > 0.1 && s > 0.15)) continue;
      ++hist[hueBin(h)];
    }
}
