// The dark mask: the working view's pixels darker than the frame's threshold,
// inside the area of interest and a band of rows where the shadow under the
// vehicle ahead can lie, labelled into components sorted widest first. The
// band follows the previous frame's box; light blobs cut the mask beside
// them so that a shadow does not merge with a neighbour's dark surroundings.

#include <algorithm>
#include <cstring>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_detector.h"

using velmora::entryAt;
using velmora::entrySet;
using velmora::planeSet;

namespace {

int even(int v) { return (v / 2) * 2; }

constexpr int kLabelColumnMargin = 40;  // labelling columns 40 .. W - 40

}  // namespace

void shadowDetector::doAnalyze(Analyze** result, int topLimit, int bottomLimit,
                               const carLight* lights, int lightCount) {
  const int s = scale >= 1 ? scale : 1;
  const int W = width / s, H = height / s;
  const int px = lastBox.x, py = lastBox.y, pw = lastBox.width, ph = lastBox.height;

  // A fresh mask; the narrow-box hold counts down to -1 and no further.
  if (darkMask != nullptr && W > 0 && H > 0)
    std::memset(darkMask, 0, static_cast<size_t>(W) * static_cast<size_t>(H));
  narrowHold = std::max(narrowHold - 1, -1);
  if (pw >= 1 && pw <= 34) narrowHold = 5;

  // The labelling, built once and reused every frame.
  if (!darkLabels_) darkLabels_.reset(new Analyze(darkMask, W, H));
  Analyze* a = darkLabels_.get();
  *result = a;
  a->minPeak = 120;
  a->minArea = 5;
  a->mode = 100;
  // The chain code walks with the offsets of the image it follows; the lane
  // detector's labelling (another width at scale 1) may have set them since.
  const int offsets[8] = {1, 1 - W, -W, -W - 1, -1, W - 1, W, W + 1};
  std::copy(offsets, offsets + 8, ofst);

  // Initial band.
  int left = 16, right = W - 16, bottom = bottomLimit;
  int top = speed >= 70 && topY > 0.0f ? horizonRow + 1 : horizonRow + 10;
  if (bottom >= H - 8) bottom = H - 20;
  if (s == 1 && bottom >= H - 20) bottom = H - 20;

  // The previous box.
  if (pw >= 1) top = pw < 45 / s || (pw > 80 / s && ph < 10 / s) ? py - 5 : py;

  // A wide flat previous box opens the band upward.
  if (getWidthOffset() > 0) {
    if (pw >= 201 && ph <= 49 && top >= py - 5) top -= 15;
    if (pw >= 101 && ph <= 29 && top >= py - 5 &&
        static_cast<float>(top) - 2.0f * topY > 50.0f)
      top -= 15;
  } else if (pw >= 91 && ph <= 19 && top >= py - 5) {
    top -= 15;
  }

  // Refinement from the lanes' meeting point.
  if (narrowHold <= 0 && topY > 0.0f) {
    if (pw <= 0) {
      const int column = truncToInt(topX);
      for (int y = bottom - 60; static_cast<float>(y) > topY; --y) {
        if (grayAt(*grayView, column, y) < threshold) {
          top = truncToInt(std::min(static_cast<float>(even(y - 14)), topY + 35.0f));
          break;
        }
      }
    } else if (pw >= 51 && pw <= 79 && ph >= 31) {
      top = std::max(top, py + 12);
    } else if (pw >= 101 && pw <= 149 && ph >= 61) {
      top = std::max(top, py + 25);
    } else if (pw <= 49 && ph >= 21) {
      top = std::max(top, py + 7);
    }
  }

  // Short previous box.
  if (pw <= 39) {
    if (ph >= 17) top = std::max(top, py + 6);
    if (pw <= 34 && ph >= 13) top = std::max(top, py + 3);
  }

  // Band size and limits.
  if (bottom - top <= 15) {
    bottom += 8;
    top -= 8;
  }
  bottom = std::min(bottom, bottomLimit - 8);
  top = std::max(top, topLimit + 2);
  right = std::min(right, W - kLabelColumnMargin);
  left = std::max(left, kLabelColumnMargin);

  // Thin previous box.
  if (pw >= 1) {
    if (ph <= 9) top -= 6;
    else if (ph <= 14) top -= 4;
  }

  // Near wide vehicle: every second row and column.
  const bool nearWide = topY > 0.0f && pw > 60;
  if (nearWide) {
    a->mode = 101;
    top = std::max(top, py - 10);
    if (ph <= 9) top -= 6;
    else if (ph <= 14) top -= 4;
  }
  // The thin-box and near-vehicle margins may lift the band above the
  // picture: keep it inside.
  top = std::max(top, 2);
  bottom = std::min(bottom, H);

  // Row steps, on the labelling's grid: one row at a time in the far
  // rows, every second row below; every second row throughout for a near
  // wide vehicle.
  int16_t steps[kMaxLabelledRows];
  std::fill(steps, steps + kMaxLabelledRows, static_cast<int16_t>(nearWide ? 2 : 1));
  if (!nearWide) {
    const int U = even(top + 26);
    for (int r = top - 2; r <= bottom + 1; ++r)
      entrySet(steps, kMaxLabelledRows, r, r < U ? 1 : 2);
  }
  a->left = left;
  a->top = top;
  a->right = right;
  a->bottom = bottom;

  auto stepAt = [&steps](int r) {
    return std::max(1, static_cast<int>(entryAt(steps, kMaxLabelledRows, r)));
  };

  // The mask, on the labelling's own grid.
  if (grayView != nullptr && darkMask != nullptr) {
    for (int r = top; r < bottom; r += stepAt(r)) {
      const int xl = areaAt(r * s, 0) / s;
      const int xr = areaAt(r * s, 1) / s;
      const int xEnd = std::min(xr + xr % 2, W - 32);
      for (int x = std::max(even(xl), 48); x < xEnd; x += stepAt(r))
        if (grayAt(*grayView, x, r) < threshold) planeSet(darkMask, W, W, H, x, r, 255);
    }
  }

  // Light cuts on the blobs' outer sides.
  if (topY > 0.0f && lights != nullptr && darkMask != nullptr) {
    for (int i = 0; i < lightCount; ++i) {
      const carLight& l = lights[i];
      if (l.width < 6 || l.height < 6 || l.width > 49 ||
          !(static_cast<float>(l.y / s) > topY))
        continue;
      const int lx = l.x / s, rx = (l.x + l.width - 1) / s;
      if (pw >= 1) {
        const int column = lx < px + pw / 2 ? lx - 4 : rx + 4;
        for (int r = top; r < bottom; ++r) planeSet(darkMask, W, W, H, column, r, 0);
      } else {
        const int column = static_cast<float>(lx) < topX ? lx : rx;
        for (int r = top; r < bottom; r += stepAt(r)) planeSet(darkMask, W, W, H, column, r, 0);
      }
    }
  }

  // Label and sort, widest first.
  a->markingByLines();
  a->sortCmpDx();
}
