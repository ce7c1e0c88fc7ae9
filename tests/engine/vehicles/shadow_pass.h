#ifndef VELMORA_TESTS_ENGINE_VEHICLES_SHADOW_PASS_H
#define VELMORA_TESTS_ENGINE_VEHICLES_SHADOW_PASS_H

// A shadow detector on its own, for the tests of the dark threshold, the
// dark mask and the per-frame pass.

#include <memory>
#include <vector>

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

#endif
