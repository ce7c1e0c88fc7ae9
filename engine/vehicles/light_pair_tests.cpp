// How two light blobs make a candidate car, whether two candidates are the
// same car, and how further lights in or beside a candidate speak against it.

#include <algorithm>
#include <cstdlib>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/light_geometry.h"

// Larger-over-smaller width ratio times larger-over-smaller height ratio, plus 1, with sizes under
// 1 counted as 1. Equal sizes give the minimum, 2.0. Widths 10 and 20 with equal heights give 2 ×
// 1 + 1 = 3.
float sizeMismatch(const MyRect& a, const MyRect& b) {
  const int aw = std::max(a.width, 1), bw = std::max(b.width, 1);
  const int ah = std::max(a.height, 1), bh = std::max(b.height, 1);
  const float w = static_cast<float>(std::max(aw, bw)) / static_cast<float>(std::min(aw, bw));
  const float h = static_cast<float>(std::max(ah, bh)) / static_cast<float>(std::min(ah, bh));
  return w * h + 1.0f;
}

// The result does not depend on argument order and lies in (0, 1]. It is 0 when either width is
// not positive, which fails every "above" threshold. Widths 6 and 8 give 0.75.
double widthRatio(int a, int b) {
  if (a <= 0 || b <= 0) return 0.0;
  return static_cast<double>(std::min(a, b)) / static_cast<double>(std::max(a, b));
}

// Far edges are summed in long, so x + width cannot overflow int. A box with no part inside the
// picture comes back with zero size at its clamped corner. For example, x = -5 with width 20 in a
// 10-wide picture gives x 0 and width min(10, 15) - 0 = 10.
MyRect clipBox(const MyRect& box, int width, int height) {
  const long x0 = std::max(0, box.x), y0 = std::max(0, box.y);
  const long x1 = std::min(static_cast<long>(width), static_cast<long>(box.x) + box.width);
  const long y1 = std::min(static_cast<long>(height), static_cast<long>(box.y) + box.height);
  if (x1 <= x0 || y1 <= y0) return MyRect{static_cast<int>(x0), static_cast<int>(y0), 0, 0};
  return MyRect{static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0)};
}

namespace {

// Both boxes overlap in columns and rows and their widths (+1) agree.
bool sameLight(const MyRect& l, const MyRect& ref) {
  return intervalOverlap(l.x, rightOf(l), ref.x, rightOf(ref)) >= 1 &&
         intervalOverlap(l.y, bottomOf(l), ref.y, bottomOf(ref)) >= 1 &&
         widthRatio(l.width + 1, ref.width + 1) > 0.7;
}

MyRect moved(const MyRect& b, int dx, int dy) { return MyRect{b.x + dx, b.y + dy, b.width, b.height}; }

// A further light of the pair (n, m): neither of them nor part of either.
bool isFurther(const carLight* lights, int k, int n, int m) {
  return k != n && k != m && lights[k].partner != n && lights[k].partner != m;
}

// Strictly inside the car's columns and overlapping its rows (or its centre
// row strictly inside them).
bool insideCar(const MyRect& k, const MyRect& car) {
  if (!(k.x > car.x && rightOf(k) < rightOf(car))) return false;
  const bool rows = k.y < bottomOf(car) && car.y < bottomOf(k);
  const int cy = centreY(k);
  return rows || (cy > car.y && cy < bottomOf(car));
}

}  // namespace

// Writes the lights, box and gap into car for any pair, then decides. A pair that matches the
// tracked car is accepted at once only when the current mode's keep flag is set. Otherwise, unless
// the night growth test refuses it, the pair must pass the row, size and gap tests at the end.
bool CCarIdentifier::CombineRects(const MyRect& a, const MyRect& b, Cart& car) {
  const bool aLeft = a.x < b.x;
  const MyRect& L = aLeft ? a : b;
  const MyRect& R = aLeft ? b : a;
  car.leftLight = L;
  car.rightLight = R;
  car.rect.x = std::min(a.x, b.x);
  car.rect.y = std::min(a.y, b.y);
  car.rect.width = std::max(rightOf(a) - b.x, rightOf(b) - a.x);
  car.rect.height = std::max(bottomOf(a) - b.y, bottomOf(b) - a.y) + 1;
  car.gapWidth = car.rect.width - a.width - b.width;
  car.gapStart = std::min(rightOf(a), rightOf(b)) + 1;

  // With a stable car, each size gains 1, which loosens the ratio tests. Widths 2 and 6 fail,
  // since 6 ≥ 3 × 2. As 3 and 7 they pass, since 7 < 9.
  const int bump = stableCar.rect.width >= 1 ? 1 : 0;
  const int wa = std::max(a.width, 2) + bump, wb = std::max(b.width, 2) + bump;
  const int ha = std::max(a.height, 2) + bump, hb = std::max(b.height, 2) + bump;

  bool match = false, dayKeep = false, nightKeep = false;
  const MyRect predictedLeft = moved(stableCar.leftLight, motionLeftX, motionLeftY);
  const MyRect predictedRight = moved(stableCar.rightLight, motionRightX, motionRightY);
  const bool matchesPrediction = sameLight(L, predictedLeft) && sameLight(R, predictedRight);

  // With no stable car, only a lastCar held for at least four stable frames can match. Of the two
  // branches, only the predicted one sets dayKeep.
  if (stableCar.rect.width < 1) {
    if (lastCar.rect.width >= 1 && stableCount >= 4 &&
        widthRatio(L.width, lastCar.leftLight.width) > 0.5 &&
        widthRatio(R.width, lastCar.rightLight.width) > 0.5) {
      if (sameLight(L, lastCar.leftLight) && sameLight(R, lastCar.rightLight)) {
        match = true;
      } else if (matchesPrediction) {
        match = true;
        dayKeep = true;
      }
    }
  } else {
    const MyRect& SL = stableCar.leftLight;
    const MyRect& SR = stableCar.rightLight;
    const MyRect& S = stableCar.rect;
    bool decided = false;
    if (widthRatio(L.width, SL.width) > 0.5 && widthRatio(R.width, SR.width) > 0.5) {
      if ((sameLight(L, SL) && sameLight(R, SR)) || matchesPrediction) {
        match = true;
        decided = true;
      } else if (isNight && S.width > 200) {
        const bool rowOk = centreY(R) - (S.y + S.height / 2) <= 19;
        if ((sameLight(L, SL) && R.x < S.x + S.width - 1 && rowOk) ||
            (sameLight(R, SR) && L.x > S.x - 10 && rowOk)) {
          match = nightKeep = true;
          decided = true;
        }
      }
    }
    // Fallback when nothing above decided. Both widths must be within 5 % and the left edge must
    // have moved at most 7 columns. The pair then matches exactly when the right edge moved at
    // most 7 too, and by day that match is kept only when b is the left light.
    if (!decided && widthRatio(L.width, SL.width) > 0.95 &&
        widthRatio(R.width, SR.width) > 0.95 && std::abs(L.x - SL.x) <= 7) {
      match = std::abs(R.x - SR.x) < 8;
      nightKeep = false;
      dayKeep = aLeft ? false : match;
      decided = true;
    }
    if (decided && isNight && match && lastCar.rect.width > 250 && stableCountUnlimited > 26)
      nightKeep = true;
  }
  if (!((isNight && nightKeep) || (!isNight && dayKeep))) match = false;

  // Stable widths 4 and 5 against new widths 24 and 16 give ql = 6 and qr = 3.2, so the pair is
  // refused even if it matched.
  if (isNight && stableCar.rect.width >= 1) {
    const float ql = static_cast<float>(L.width) / static_cast<float>(std::max(stableCar.leftLight.width, 1));
    const float qr = static_cast<float>(R.width) / static_cast<float>(std::max(stableCar.rightLight.width, 1));
    if ((ql > 5.0 && qr > 3.0) || (ql > 3.0 && qr > 5.0)) return false;
  }
  if (match) return true;

  // Row tolerance is 10 for two lights wider than 50, else widthTolerance. To that is added the
  // smaller height over 4 once confirmCount reaches 13, or over 18 before. Heights 20 and 24 at
  // confirmCount 13 add 5.
  int rowTolerance = (a.width > 50 && b.width > 50) ? 10 : widthTolerance;
  rowTolerance += std::min(a.height, b.height) / (confirmCount >= 13 ? 4 : 18);
  if (std::abs(centreY(a) - centreY(b)) > rowTolerance) return false;
  if (wb >= 3 * wa || wa >= 3 * wb) return false;
  if (2 * ha < hb - 2 || 2 * hb < ha - 2) return false;
  // The lights must be further apart than the smaller height less 4. Heights 10 and 12 need a gap
  // of at least 7.
  const int gap = a.x <= b.x ? b.x - a.x - a.width + 1 : a.x - b.x - b.width + 1;
  return std::min(a.height, b.height) - 4 < gap;
}

// Two cars agree when both side edges are within matchTolerance (or, with byGap, both gap edges
// are) and the top or bottom edge is. dBand and dBox report the largest gap or box edge
// difference. A vertical difference counts only when it is within tolerance.
bool CCarIdentifier::OverlappingCars(const Cart& c, const Cart& d, int& dBand, int& dBox,
                                     bool byGap) const {
  const int t = matchTolerance;
  const int dx = std::abs(c.rect.x - d.rect.x);
  const int dRight = std::abs((c.rect.x + c.rect.width) - (d.rect.x + d.rect.width));
  const int dy = std::abs(c.rect.y - d.rect.y);
  const int dBottom = std::abs((c.rect.y + c.rect.height) - (d.rect.y + d.rect.height));
  const int dGap = std::abs(c.gapStart - d.gapStart);
  const int dGapEnd = std::abs((c.gapStart + c.gapWidth) - (d.gapStart + d.gapWidth));
  bool disagree = dx > t || dRight > t;
  if (byGap) disagree = disagree && (dGapEnd > t || dGap > t);
  const int v = std::max(dy <= t ? dy : 0, dBottom <= t ? dBottom : 0);
  dBand = std::max(v, std::max(dGapEnd, dGap));
  dBox = std::max(v, std::max(dRight, dx));
  return !disagree && (dBottom <= t || dy <= t);
}

// cand must share prev's left or right edge exactly and be wider than prev by under a quarter.
// flag must be set, and prev's lights must be near-equal (sizeMismatch below 3). Then lastCar's
// light away from the shared edge must be wider than 15; when both edges are shared, that is the
// left light.
bool CCarIdentifier::wasJoindBefore(const Cart& prev, const Cart& cand, bool flag) const {
  const int q = static_cast<int>(sizeMismatch(prev.leftLight, prev.rightLight));
  const bool sameLeft = cand.rect.x == prev.rect.x;
  const bool sameRight = rightOf(cand.rect) == rightOf(prev.rect);
  if (!sameLeft && !sameRight) return false;
  if (!(widthRatio(cand.rect.width, prev.rect.width) > 0.8 && cand.rect.width > prev.rect.width &&
        flag && q <= 2))
    return false;
  return sameRight ? lastCar.leftLight.width > 15 : lastCar.rightLight.width > 15;
}

// Counts further lights that start past car.x + width + 9 or end before car.x - 10, are narrower
// than 31, and are brighter at their centre than the brighter of the pair's two centres.
int CCarIdentifier::HasIntersectingLightsSimpleCountLight(const carLight* lights, int count,
                                                          int n, int m, const Cart& car,
                                                          const CmpIplImage& grayView) const {
  const int ref = std::max(grayAt(grayView, centreX(boxOf(lights[n])), centreY(boxOf(lights[n]))),
                           grayAt(grayView, centreX(boxOf(lights[m])), centreY(boxOf(lights[m]))));
  int found = 0;
  for (int k = 0; k < count; ++k) {
    if (!isFurther(lights, k, n, m)) continue;
    const MyRect b = boxOf(lights[k]);
    const bool beside = b.x > car.rect.x + car.rect.width + 9 || rightOf(b) < car.rect.x - 10;
    if (beside && grayAt(grayView, centreX(b), centreY(b)) > ref && b.width < 31) ++found;
  }
  return found;
}

// A further light counts when it lies inside the gap, sits off the car's centre by over a tenth of
// the gap, and overlaps the car's rows. It must also be at least as tall as the lesser of the
// shorter pair light and three quarters of the car. By day it further needs a pair light at most
// 2.5 times its width, or lights[m] under 25: nw 30 and mw 28 fail against width 10 and pass
// against 12.
bool CCarIdentifier::HasIntersectingLights(const carLight* lights, int count, int n, int m,
                                           const Cart& car) const {
  const int nw = lights[n].width, mw = lights[m].width;
  for (int k = 0; k < count; ++k) {
    if (!isFurther(lights, k, n, m)) continue;
    const MyRect b = boxOf(lights[k]);
    if (!(b.x > car.gapStart && rightOf(b) < car.gapStart + car.gapWidth - 1)) continue;
    const float axis = static_cast<float>(car.gapWidth) / 10.0f;
    if (!(static_cast<float>(std::abs(centreX(b) - centreX(car.rect))) > axis)) continue;
    if (b.height < std::min(std::min(lights[n].height, lights[m].height), (3 * car.rect.height) / 4))
      continue;
    if (!(b.y < bottomOf(car.rect) && car.rect.y < bottomOf(b))) continue;
    if (isNight) return true;
    const float kw = static_cast<float>(std::max(b.width, 1));
    if (static_cast<float>(nw) / kw <= 2.5 || static_cast<float>(mw) / kw <= 2.5 || mw < 25)
      return true;
  }
  return false;
}

bool CCarIdentifier::HasIntersectingLightsSimplePlus(const carLight* lights, int count, int n,
                                                     int m, const Cart& car) const {
  const MyRect bn = boxOf(lights[n]), bm = boxOf(lights[m]);
  int inside = 0;
  bool better = false;
  for (int k = 0; k < count; ++k) {
    if (!isFurther(lights, k, n, m)) continue;
    const MyRect bk = boxOf(lights[k]);
    if (!insideCar(bk, car.rect)) continue;
    ++inside;
    if (sizeMismatch(bn, bk) < sizeMismatch(bn, bm) || sizeMismatch(bn, bm) > sizeMismatch(bm, bk))
      better = true;
  }
  return inside >= 2 && better;
}

// Each further light inside the car that suits one pair light better by size is tried in place of
// the other. result is overwritten on each try, so the last one tried decides. It needs symmetry
// higher by over 0.05 and the dropped light's point outside the lane of interest.
bool CCarIdentifier::HasIntersectingLightsSimplePlusSymetry(const carLight* lights, int count,
                                                            int n, int m, const Cart& car) {
  const bool nLeft = lights[n].x < lights[m].x;
  const MyRect P = boxOf(lights[nLeft ? n : m]);
  const MyRect Q = boxOf(lights[nLeft ? m : n]);
  const float own = SymetrySimple(car.rect);
  bool result = false;
  for (int k = 0; k < count; ++k) {
    if (!isFurther(lights, k, n, m)) continue;
    const MyRect bk = boxOf(lights[k]);
    if (!insideCar(bk, car.rect)) continue;
    MyRect a, b, dropped;
    if (sizeMismatch(P, bk) < sizeMismatch(P, Q)) {
      a = P, b = bk, dropped = Q;
    } else if (sizeMismatch(P, Q) > sizeMismatch(Q, bk)) {
      a = bk, b = Q, dropped = P;
    } else {
      continue;
    }
    // The pair's box as CombineRects builds it, without touching the track.
    MyRect box;
    box.x = std::min(a.x, b.x);
    box.y = std::min(a.y, b.y);
    box.width = std::max(rightOf(a) - b.x, rightOf(b) - a.x);
    box.height = std::max(bottomOf(a) - b.y, bottomOf(b) - a.y) + 1;
    result = SymetrySimple(box) > own + 0.05f &&
             !isInLaneOfInterest(centreX(dropped), bottomOf(dropped) + 20);
  }
  return result;
}

// Keeps b and replaces a, then the reverse. A light of the same red flag qualifies when its centre
// column plus the anchor's, less twice the replaced one's, is under t / 2; with anchor 100,
// replaced 60 and t 10, that means below 25. It must also lie nearer the anchor's row and suit the
// anchor better by size. The first one that CombineRects accepts replaces car.
void CCarIdentifier::LookForOtherSideLight(Cart& car, const carLight* lights, int count,
                                           int first, const MyRect& a, const MyRect& b,
                                           bool red) {
  const float D = sizeMismatch(a, b);
  const int t = matchTolerance;
  for (int side = 0; side < 2; ++side) {
    const MyRect& anchor = side == 0 ? b : a;  // the light kept
    const MyRect& other = side == 0 ? a : b;   // the light replaced
    for (int k = std::max(first, 0); k < count; ++k) {
      if ((lights[k].red != 0) != red) continue;
      const MyRect bk = boxOf(lights[k]);
      if (!(centreX(bk) + centreX(anchor) - 2 * centreX(other) < t / 2)) continue;
      if (!(std::abs(centreY(bk) - centreY(anchor)) < std::abs(centreY(other) - centreY(anchor))))
        continue;
      if (!(sizeMismatch(bk, anchor) < D)) continue;
      Cart candidate;
      if (CombineRects(anchor, bk, candidate)) {
        car = candidate;
        return;
      }
    }
  }
}
