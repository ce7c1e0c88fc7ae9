// Car boxes entering the shadow detector from outside its own pass (a car
// the light stage found, a re-identified box), and the mirror symmetry the
// candidate choice measures.

#include <algorithm>
#include <cmath>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

constexpr int kMarkCeiling = 30;      // mark-mask bytes grow only below this
constexpr int kBottomMargin = 10;     // marks stop this many rows above the bottom
constexpr int kHistoryRightMargin = 10;
constexpr int kWidestRecorded = 200;

}  // namespace

void shadowDetector::markCarToFollow1(Cart& car, int w, int h) {
  if (car.rect.width < 1) return;
  const int s = scale;
  const int x = car.rect.x / s, y = car.rect.y / s, bw = car.rect.width / s;
  // About 1.2 times as tall as wide, at most 40 more than the width, ending
  // 20 rows above the bottom; a car that low gets no height at all.
  const double tall = std::min(1.2 * bw, std::min(static_cast<double>(bw + 40),
                                                  static_cast<double>(h / s - (y + 20))));
  const int bh = std::max(truncToInt(tall), 0);
  Cart box;
  box.rect = MyRect{x, y, bw, bh};
  markCarToFollow(box, w, h);
  if (myCar != nullptr) {
    myCar->shadowBox = box.rect;
    if (isNight) myCar->detectionMode = 1;
  }
}

void shadowDetector::markCarToFollow(Cart& car, int w, int h) {
  const int s = scale;
  const int W = w / s, H = h / s;
  const int x = car.rect.x, y = car.rect.y, bw = car.rect.width, bh = car.rect.height;
  if (bw <= 0) return;
  // The whole area from the car's top down to near the bottom, under its
  // columns, clipped to the picture (a box may reach above or left of it).
  const int r0 = std::max(y, 0), r1 = std::min(H - kBottomMargin, H);
  const int c0 = std::max(x, 0);
  if (y < H - kBottomMargin && followMask != nullptr) {
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < x + bw && c < W; ++c) {
        const unsigned char v = velmora::planeAt(followMask, W, W, H, c, r);
        if (v < kMarkCeiling) velmora::planeSet(followMask, W, W, H, c, r, v + 1);
      }
  }
  if (y < H - kBottomMargin && widthHistory != nullptr) {
    const int v = bw >= kWidestRecorded ? kWidestRecorded : bw;
    unsigned char* plane = widthHistory + static_cast<size_t>(historyPlane) * W * H;
    for (int r = r0; r < r1; ++r)
      for (int c = c0; c < x + bw && c < W - kHistoryRightMargin; ++c)
        velmora::planeSet(plane, W, W, H, c, r, v);
  }
  historyPlane = (historyPlane + 1) % kWidthPlanes;
  lastBox = MyRect{x, y, bw, bh};
  followBox = lastBox;
}

float shadowDetector::symetry(const MyRect& box) {
  if (grayView == nullptr) return 0.0f;
  const CmpIplImage& v = *grayView;
  float sg = 0.0f, sf = 0.0f, sfg = 0.0f, sg2 = 0.0f, sf2 = 0.0f, n = 0.0f;
  if (box.width > 1) {
    const int half = std::max(box.width / 2, 1);
    for (int y = box.y; y < box.y + box.height - 1; ++y) {
      for (int j = 0; j < half; ++j) {
        const float g = grayAt(v, box.x + j, y);
        const float f = grayAt(v, box.x + box.width - 1 - j, y);
        sg += g;
        sf += f;
        sfg += f * g;
        sg2 += g * g;
        sf2 += f * f;
      }
      n += box.width / 2 < 2 ? 1.0f : static_cast<float>(box.width / 2);
    }
  }
  const float d = (n * sf2 - sf * sf) * (n * sg2 - sg * sg);
  if (d > 0.0f) return (n * sfg - sg * sf) / std::sqrt(d);
  return 0.0f;
}
