#ifndef VELMORA_TESTS_ENGINE_VEHICLES_SHADOW_PASS_H
#define VELMORA_TESTS_ENGINE_VEHICLES_SHADOW_PASS_H

// The part of the day detector's per-frame pass that feeds the dark threshold
// and the dark mask: the working gray view, the band's top row and the hood
// row, the road means of imageAvg, the strip above the hood and the long-term
// road mean, then the threshold and the mask.

#include <memory>
#include <vector>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/results_data.h"
#include "engine/vehicles/shadow_detector.h"

// A shadow detector on its own, with the buffers the engine object would
// give it and a gray picture of the full frame size.
struct ShadowRig {
  int width, height, scale;
  MY_CAR car;
  Cart lights;
  std::vector<unsigned char> mask, gray;
  std::unique_ptr<shadowDetector> det;
  CmpIplImage view{};
  ShadowRig(int width, int height, int scale, unsigned char fill = 100)
      : width(width), height(height), scale(scale),
        mask(static_cast<size_t>(width / scale) * (height / scale)),
        gray(static_cast<size_t>(width) * height, fill),
        det(new shadowDetector(width, height, &car, &lights, mask.data(), scale)) {
    det->gray = gray.data();
    view = scale == 2 ? makeHalfGrayView(gray.data(), width, height)
                      : makeFullView(gray.data(), width, height, 1);
    det->grayView = &view;
  }
  int W() const { return width / scale; }
  int H() const { return height / scale; }
  // Paints working pixels [x0, x1) x [y0, y1) with `value`.
  void paint(int x0, int y0, int x1, int y1, unsigned char value) {
    for (int y = y0 * scale; y < y1 * scale && y < height; ++y)
      for (int x = x0 * scale; x < x1 * scale && x < width; ++x)
        if (x >= 0 && y >= 0) gray[static_cast<size_t>(y) * width + x] = value;
  }
};

struct ShadowBand {
  int topLimit = 0, bottomLimit = 0;
};

// `horizonCol`, `horizonRow`: the engine's horizon point, full resolution.
// `view` must outlive the detector's use of it.
inline ShadowBand runThresholdAndMask(shadowDetector& d, CmpIplImage& view,
                                      int horizonCol, int horizonRow,
                                      const carLight* lights = nullptr,
                                      int lightCount = 0) {
  const int s = d.scale;
  const int W = d.width / s, H = d.height / s;
  view = s == 2 ? makeHalfGrayView(d.gray, d.width, d.height)
                : makeFullView(d.gray, d.width, d.height, 1);
  d.grayView = &view;
  d.horizonCol = horizonCol / s;
  d.horizonRow = horizonRow / s;
  ShadowBand band;
  band.topLimit = d.horizonRow - W / 15;
  ResultsData noImposedHood{};
  band.bottomLimit = getBottom(band.topLimit, H, nullptr, &noImposedHood) / s;

  float darkMean = 0.0f, bandMean = 0.0f, meanAbove = 0.0f;
  int brightCount = 0;
  imageAvg(view, darkMean, bandMean, brightCount, band.topLimit, meanAbove);
  float strip = 0.0f;
  for (int i = 0; i < 20; ++i) strip += grayAt(view, d.horizonCol, band.bottomLimit - i);
  strip /= 20.0f;
  d.frameCount += 1;
  d.roadMeanSum = truncToInt(static_cast<float>(d.roadMeanSum) + bandMean);
  const int roadMean = d.roadMeanSum / d.frameCount;

  d.threshold = 0;
  d.calculateThreshold(12, d.horizonCol, band.topLimit, band.bottomLimit,
                       d.horizonCol - W / 5, 0, darkMean,
                       static_cast<float>(d.lastThreshold), bandMean, meanAbove, strip,
                       static_cast<float>(roadMean));
  d.lastThreshold = d.threshold;
  d.doAnalyze(&d.analyze, band.topLimit, band.bottomLimit, lights, lightCount);
  return band;
}

#endif
