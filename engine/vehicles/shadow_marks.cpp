// The detector's memories, kept up to date by every pass: the mark mask (a
// heat map under dark components that are not the vehicle and under the
// followed car's boxes), the width history (the width of the component that
// covered each pixel in each of the last five frames) and the followed car's
// hue histogram. Also the refinement of the candidate's column span, whose
// lasting effect is to clear marks under a previous box.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/vehicles/shadow_detector.h"
#include "engine/vehicles/shadow_pass_frame.h"

namespace {

constexpr int kHueUsedInts = 360;
constexpr int kHueLastBin = 90;
constexpr int kHueFewest = 20;
constexpr int kHueUnusable = 15;
constexpr int kMinSpan = 10;

bool live(const Cmp* c) { return c != nullptr && c->label > 0; }

// A box clipped to a w x h picture; empty (width or height 0) when outside.
MyRect clipBox(const MyRect& b, int w, int h) {
  const long x0 = std::max<long>(b.x, 0), y0 = std::max<long>(b.y, 0);
  const long x1 = std::min<long>(static_cast<long>(b.x) + b.width, w);
  const long y1 = std::min<long>(static_cast<long>(b.y) + b.height, h);
  if (x1 <= x0 || y1 <= y0) return MyRect{0, 0, 0, 0};
  return MyRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0)};
}

}  // namespace

void shadowDetector::refineCandidateSpan(Cmp* best, const MyRect& prev) {
  const int W = width / scale, H = height / scale;
  std::vector<double>& cnt = columnCount_;
  const int n = static_cast<int>(cnt.size());
  std::fill(cnt.begin(), cnt.end(), 0.0);
  auto at = [&](int x) { return velmora::entryAt(cnt.data(), n, x); };
  const int minx = best->minx, maxx = best->maxx, miny = best->miny, maxy = best->maxy;
  const float Dx = best->Dx(), Dy = best->Dy(), Dx1 = best->Dx1();
  const float ref = refScale;
  const float fill = best->boxBySizeR();

  // Pixels per column, a thin gap in a dense column counting as filled.
  for (int x = std::max(minx, 0); x < std::min(maxx, W); ++x)
    for (int y = std::max(miny, 0); y < std::min(maxy, H); ++y) {
      if (!best->isMarked(y, x)) continue;
      cnt[x] += 1;
      if (x > 1 && cnt[x - 1] / Dx1 > 0.4 && !best->isMarked(y, x - 1)) cnt[x - 1] += 1;
    }
  double t1 = Dy / 3 + 1;
  if (fill < 0.3) t1 = Dy / 3 - 2;
  if (Dy < 5) t1 = 1.5;
  int left = -1, right = -1;
  auto isSet = [&]() { return left != -1 || right != -1; };
  auto clear = [&]() { left = right = -1; };
  auto keepValid = [&]() {
    if (isSet() && (left > right - kMinSpan || (left == minx && right == maxx))) clear();
  };
  const int cx = best->CenterBox().x;

  // Trim from the centre.
  if (fill < 0.6 && Dx / ref < 70 && Dy / ref > 3) {
    left = minx;
    right = maxx;
    for (int x = cx; x >= minx + 1; --x)
      if (at(x) < t1) {
        left = x;
        break;
      }
    for (int x = cx; x < maxx; ++x)
      if (at(x) < t1) {
        right = x;
        break;
      }
    keepValid();
  }
  // Trim from the sides to the first dense column.
  if (fill < 0.6 && Dx / ref < 110 && Dy / ref > 4) {
    double f = Dy / ref < 10 ? 0.6 : 0.7;
    if (Dy / ref < 8) f = 0.5;
    // Only the left end starts at the box: a right end that no dense
    // column sets leaves the span unset, and the validity rule clears it.
    if (!isSet()) left = minx;
    const double dense = Dy / ref;
    for (int x = minx; x < minx + Dx / 2; ++x) {
      if (at(minx) > 0.3 * dense && dense > 8) {
        left = minx;
        break;
      }
      if (at(x) > f * dense) {
        left = x;
        break;
      }
    }
    for (int x = maxx - 1; x > maxx - Dx / 2; --x) {
      if (at(maxx - 1) > 0.3 * dense && dense > 8) {
        right = maxx;
        break;
      }
      if (at(x) > f * dense) {
        right = x;
        break;
      }
    }
    keepValid();
  }

  // Against the previous box.
  int ov = 0;
  if (prev.width != 0) {
    ov = checkOverlap(best, prev);
    const int pw = prev.width, px = prev.x;
    if (isSet() && right - left < 23 && right - left < 2 * pw / 3 + 3 && ov != 0) {
      left = px;
      right = px + pw;
      keepValid();
    }
    if (ov == 3) {
      clear();
    } else if (ov == 2 && Dx * 0.6 > pw - 4 && Dx / ref > 33 && pw / Dx1 > 0.2 &&
               !(isSet() && (right - left) * 0.8 < pw && std::abs(left - px) < 11)) {
      // The columns the mark mask already holds strongly.
      std::vector<int> colMax(static_cast<size_t>(std::max(maxx - minx, 0)), 0);
      for (int x = minx; x < maxx; ++x)
        for (int y = miny; y < maxy; ++y)
          colMax[x - minx] =
              std::max<int>(colMax[x - minx], velmora::planeAt(followMask, W, W, H, x, y));
      int l = left, r = right;
      for (int x = maxx - 1; x > minx; --x)
        if (colMax[x - minx] > 7) {
          r = x;
          break;
        }
      for (int x = minx; x < maxx; ++x)
        if (colMax[x - minx] > 7) {
          l = x;
          break;
        }
      left = l;
      right = r;
      if (isSet() && !(left > right - kMinSpan || (left == minx && right == maxx))) {
        for (int x = minx; x < maxx; ++x)
          if (colMax[x - minx] < 12)
            for (int y = miny; y < maxy; ++y) velmora::planeSet(followMask, W, W, H, x, y, 0);
        left = px;
        right = px + pw;
        if (at(right) < Dy / 3)
          for (int k = 0; k <= 5; ++k)
            if (at(right - k) > Dy / 2) {
              right -= k;
              break;
            }
        if (at(left) > 0.9 * Dy)
          for (int j = 1; j <= 5; ++j)
            if (at(left - j) < 0.8 * Dy) {
              left -= j - 1;
              break;
            }
      } else {
        clear();
      }
    } else if (ov == 1) {
      if (std::fabs(Dx - pw) < 10 && std::abs(minx - px) < 5 && std::abs(maxx - px - pw) < 10) {
        clear();
      } else if (Dx * 0.6 > pw && fill < 0.45 && minx + 50 < px) {
        left = minx;
        right = maxx;
        for (int x = px; x >= minx + 1; --x)
          if (at(x) < Dy / 4) {
            left = x;
            break;
          }
      }
    }
    // A span taken from the previous box or moved here is held to the same
    // rule as a trimmed one.
    keepValid();
  }
  if (isSet() && ov != 0 && Dx - prev.width < 7 && fill > 0.5) clear();
  best->spanFirst = static_cast<int16_t>(left);
  best->spanLast = static_cast<int16_t>(right);
}

void shadowDetector::drawCandidateOutline(Cmp* best, const MyRect& prev, unsigned int* pixels) {
  if (!drawOnImage || best == nullptr || pixels == nullptr || best->wholeBox != 0) return;
  const int s = scale;
  const float Dx = best->Dx(), Dy = best->Dy();
  const float fill = best->boxBySizeR();
  int left = best->spanFirst, right = best->spanLast;
  unsigned int colour = 0xfff0f0f0u;
  if (left == -1 && right == -1) {
    colour = 0xffffffffu;
    left = best->minx;
    right = best->maxx;
    const std::vector<double>& cnt = columnCount_;
    const int n = static_cast<int>(cnt.size());
    if (fill > 0.5 && Dy > 6) {
      double g = fill > 0.65 ? 1.8 : 3.0;
      if (fill > 0.7) g = 1.5;
      for (int x = best->minx; x < best->minx + Dx / 3; ++x)
        if (velmora::entryAt(cnt.data(), n, x) > Dy / g) {
          left = x;
          break;
        }
      for (int x = best->maxx; x > best->maxx - Dx / 3; --x)
        if (velmora::entryAt(cnt.data(), n, x) > Dy / g) {
          right = x;
          break;
        }
    }
    if (std::fabs(Dx - prev.width) < std::fabs(best->mDx() - prev.width)) {
      left = (prev.x + best->minx) / 2;
      right = (prev.x + prev.width + best->maxx) / 2;
    }
  }
  drawRect(pixels, width, s * left, s * best->miny, s * right, s * best->maxy, colour, height);
}

void shadowDetector::markOtherCandidates(Frame& f) {
  if (grayView == nullptr || colourView == nullptr || followMaskView == nullptr) return;
  const int s = scale;
  Cmp* judged[2] = {f.third, f.fourth != f.third ? f.fourth : nullptr};
  const int reach[2] = {25 / s, 25};
  for (int k = 0; k < 2; ++k) {
    Cmp* c = judged[k];
    if (!live(c)) continue;
    // A coloured band just under the horizon (a painted kerb, a sign's
    // foot) is spared; other bands that are not a road-wide shadow line
    // are marked.
    const bool spared =
        (c->IsGreen(*colourView) != 0 || c->IsColoredBelow(*colourView)) && c->Dy() <= 12 &&
        c->miny <= topLimit + reach[k] && c->avgUpOut(*grayView) <= 85;
    if (!spared && (!c->shadowLine(*grayView, threshold) || c->maxy > bandHeight - 60) &&
        !c->IsDiag())
      c->markCmp(*followMaskView);
    f.handled[k] = c;
  }
}

void shadowDetector::recordWidths(Frame& f) {
  const int s = scale;
  const int W = width / s, H = height / s;
  const size_t planeBytes = static_cast<size_t>(W) * static_cast<size_t>(H);
  unsigned char* plane = widthHistory + planeBytes * static_cast<size_t>(historyPlane);
  std::memset(plane, 0, planeBytes);
  const float ref = refScale;
  for (int i = 0; i < candidateCount && analyze != nullptr; ++i) {
    Cmp* c = analyze->comps[i];
    if (!live(c)) continue;
    if (c->markFlag == 1 && drawOnImage && f.pixels != nullptr)
      drawRect(f.pixels, width, s * c->minx, s * c->miny, s * c->maxx, s * c->maxy, 0xffffff00u,
               height);
    if (c->markFlag == 1 && c != f.handled[0] && c != f.handled[1] && followMaskView != nullptr)
      c->markCmp(*followMaskView);
    if (c->Dx() / ref < 200 && c->Dy() < 60) {
      // Row by row: the box lies inside the plane, and an earlier box keeps
      // the pixels it took.
      const unsigned char v = static_cast<unsigned char>(truncToInt(c->Dx()) & 0xff);
      const int x0 = std::max(c->minx, 0), x1 = std::min(c->maxx, W);
      for (int y = std::max(c->miny - 11, 2); y <= std::min(c->maxy + 1, H - 2); ++y) {
        unsigned char* row = plane + static_cast<size_t>(y) * static_cast<size_t>(W);
        for (int x = x0; x < x1; ++x) row[x] = row[x] == 0 ? v : row[x];
      }
    }
  }
  historyPlane = (historyPlane + 1) % kWidthPlanes;
  // Without a branch, so that the loop over the plane vectorises.
  for (size_t i = 0; i < planeBytes; ++i)
    followMask[i] = static_cast<unsigned char>(followMask[i] - (followMask[i] != 0 ? 1 : 0));
}

void shadowDetector::buildHueHistogram(Cmp* best) {
  const int s = scale;
  const int W = width / s, H = height / s;
  const MyRect& sb = myCar->shadowBox;
  const int h9 = (sb.width * 9) / 10;
  MyRect box{sb.x, sb.y - h9 >= 0 ? sb.y - h9 : topLimit, sb.width, h9};
  if (box.y + h9 >= H) box.height = H - 10 - box.y;
  myCar->hueBoxShadow = box;

  std::fill(hueHistogram, hueHistogram + kHueUsedInts, 0);
  int count = 0;
  const CmpIplImage& cv = *colourView;
  const unsigned char* centre = colorAt(cv, box.x + box.width / 2, box.y + box.height / 2);
  const bool blue = centre[0] > centre[2] + 8 && centre[0] > centre[1] + 8;
  // A box predicted past the picture's edge is read only where it lies
  // inside the picture.
  const MyRect in = clipBox(MyRect{box.x, box.y, box.width - 1, box.height - 1}, W, H);
  if (!blue) {
    for (int y = in.y; y < in.y + in.height; ++y)
      for (int x = in.x; x < in.x + in.width; ++x) {
        const unsigned char* p = colorAt(cv, x, y);
        float hue, sat, val;
        RGB_TO_HSV1(p[2], p[1], p[0], hue, sat, val);
        if (!(val > 0.1 && sat > 0.15)) continue;
        const int degrees = std::abs(truncToInt(hue));
        const int bin = degrees >= 364 ? kHueLastBin : degrees / 4;
        velmora::entrySet(hueHistogram, kHueUsedInts, bin,
                          velmora::entryAt(hueHistogram, kHueUsedInts, bin) + 1);
        ++count;
      }
  }
  fillRatio = best->boxBySizeR();
  if (count < kHueFewest ||
      static_cast<float>(count) / static_cast<float>(box.width * box.height) > 0.4)
    myCar->hueState = kHueUnusable;
}
