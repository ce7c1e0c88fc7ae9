#ifndef VELMORA_TESTS_ENGINE_PRIMITIVES_COMPONENT_PICTURES_H
#define VELMORA_TESTS_ENGINE_PRIMITIVES_COMPONENT_PICTURES_H

// Small synthetic pictures for the component tests: an 8-bit plane drawn
// from text rows ('#' bright, anything else dark) or from shapes, and a
// labelling over the whole picture.

#include <memory>
#include <string>
#include <vector>

#include "engine/primitives/components.h"

struct Plane {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;

  Plane(int w, int h, unsigned char fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

  unsigned char& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }

  void fillRect(int x0, int y0, int w, int h, unsigned char v) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (x >= 0 && y >= 0 && x < width && y < height) at(x, y) = v;
  }

  // Draws text rows with their top-left character at (x0, y0).
  void draw(int x0, int y0, const std::vector<std::string>& rows, unsigned char v = 200) {
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c)
        if (rows[r][c] == '#') at(x0 + static_cast<int>(c), y0 + static_cast<int>(r)) = v;
  }

  CmpIplImage fullView() { return makeFullView(pixels.data(), width, height, 1); }
};

// Labels the whole picture (window = every pixel) with the lane detector's
// thresholds unless told otherwise.
inline std::unique_ptr<Analyze> labelAll(Plane& p, int mode = 99, int rowStep = 1,
                                         int minArea = 1) {
  auto a = std::make_unique<Analyze>(p.pixels.data(), p.width, p.height);
  a->left = 0;
  a->top = 0;
  a->right = p.width;
  a->bottom = p.height;
  a->minPeak = 120;
  a->minArea = minArea;
  a->mode = mode;
  a->rowStep = rowStep;
  a->markingByLines();
  return a;
}

#endif
