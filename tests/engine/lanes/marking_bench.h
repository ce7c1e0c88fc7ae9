#ifndef VELMORA_TESTS_ENGINE_LANES_MARKING_BENCH_H
#define VELMORA_TESTS_ENGINE_LANES_MARKING_BENCH_H

// Lane markings painted by hand into the edge mask the labelling reads and
// into the gray frame the measures read, in front of a detector whose state
// the test sets.

#include <memory>
#include <vector>

#include "engine/lanes/find_lanes.h"
#include "engine/primitives/components.h"
#include "tests/engine/lanes/detector_rig.h"

// Work-image column of a line through (topX, topY) and (bottomX, bottomY).
inline double columnOn(double topX, double topY, double bottomX, double bottomY,
                       double y) {
  return topX + (bottomX - topX) * (y - topY) / (bottomY - topY);
}

// A marking 2 * halfWidth + 1 work pixels wide along a line, over rows
// y0..y1 of the work image, shifted `shift` columns, of gray value `gray`.
struct Piece {
  double topX, topY, bottomX, bottomY;
  int y0, y1;
  double shift;
  int halfWidth = 1;
  int gray = 230;
};

struct MarkingBench {
  DetectorRig rig;
  static constexpr int kWW = DetectorRig::kW / 2, kWH = DetectorRig::kH / 2;
  std::vector<unsigned char> mask = std::vector<unsigned char>(kWW * kWH, 0);
  std::unique_ptr<Analyze> labels;

  // One work-image pixel of the gray frame (its 2 x 2 full-resolution block).
  void setWork(int x, int y, int value) {
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx)
        rig.gray[(2 * y + dy) * DetectorRig::kW + 2 * x + dx] =
            static_cast<unsigned char>(value);
  }

  void paint(const Piece& p) {
    for (int y = p.y0; y <= p.y1; ++y) {
      const int c = static_cast<int>(
          columnOn(p.topX, p.topY, p.bottomX, p.bottomY, y) + p.shift + 0.5);
      for (int x = c - p.halfWidth; x <= c + p.halfWidth; ++x) {
        mask[y * kWW + x] = 253;
        setWork(x, y, p.gray);
      }
    }
  }

  // Labels the mask as the detector does, lowest components first.
  Analyze& label() {
    if (!labels) labels = std::make_unique<Analyze>(mask.data(), kWW, kWH);
    labelLaneMask(*labels, mask.data(), kWW, kWH, 40, kWH - 4);
    return *labels;
  }

  CmpIplImage colourView() {
    return makeFullView(reinterpret_cast<unsigned char*>(rig.colour.data()),
                        DetectorRig::kW, DetectorRig::kH, 4);
  }
};

#endif
