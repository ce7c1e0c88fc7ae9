// Lane geometry of a component: its straight-line direction, brightness
// extremes, the gradient around its upper end, whether a segment runs inside
// it, and the tests that tell painted markings from reflections and visors.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/cmp.h"
#include "engine/primitives/hood_row.h"

using velmora::entryAt;
using velmora::inRange;

namespace {

constexpr float kPiF = 3.1415927f;
constexpr double kPi = 3.14159265358979323846;

// Example: slope 1 gives 45 degrees.
inline float degrees(float slope) { return std::atan(slope) * 180.0f / kPiF; }

// Gray value, or the luma (3R + 6G + B) / 10 of a colour view.
int viewValue(const CmpIplImage& v, int x, int y) {
  // The colour layout is read in B, G, R order: R 100, G 50, B 0 gives (300 + 300 + 0) / 10 = 60.
  if (v.bytesPerPixel >= 3) {
    const unsigned char* p = colorAt(v, x, y);
    return (3 * p[2] + 6 * p[1] + p[0]) / 10;
  }
  return grayAt(v, x, y);
}

// Horizontal gradient at (x, y): |p(x - 1) - p(x + 1)| / 2.
inline double grad(const CmpIplImage& v, int x, int y) {
  return std::abs(static_cast<double>(grayAt(v, x - 1, y)) - grayAt(v, x + 1, y)) / 2.0;
}

// Least squares of y on x; false when the points do not fix a line.
template <class T>
bool fitLine(const T* xs, const T* ys, int m, T& a, T& b) {
  if (m <= 0) return false;
  T sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < m; ++i) {
    sx += xs[i];
    sy += ys[i];
    sxx += xs[i] * xs[i];
    sxy += xs[i] * ys[i];
  }
  // den is zero when every x is equal or m is 1. Example: points (0,0) and (2,4) give den = 2·4 -
  // 4 = 4, a = (16 - 8) / 4 = 2 and b = 0.
  const T den = static_cast<T>(m) * sxx - sx * sx;
  if (den == 0) return false;
  a = (static_cast<T>(m) * sxy - sx * sy) / den;
  b = (sxx * sy - sxy * sx) / den;
  return std::isfinite(a) && std::isfinite(b);
}

// Ratio of view width to label-image width, at least 1.
inline int readScale(const CmpIplImage& v, int labelWidth) {
  if (labelWidth <= 0) return 1;
  // Example: a 640-wide view over a 320-wide label image gives 2.
  const int r = v.width / labelWidth;
  return r < 1 ? 1 : r;
}

}  // namespace

// Column of the stored line at row y, from y = slope·x + intercept. Vertical, unset, zero or
// non-finite slopes use lineX1.
int Cmp::lineXAt(int y) const {
  float x;
  if (slope == kSlopeVertical || slope == kSlopeUnset || slope == 0.0f ||
      !std::isfinite(slope))
    x = lineX1;
  else
    x = (static_cast<float>(y) - intercept) / slope;
  // Far outside any picture a line's column carries no meaning; keep the
  // conversion defined.
  if (!std::isfinite(x)) return 0;
  x = std::min(std::max(x, -1.0e6f), 1.0e6f);
  return static_cast<int>(x);
}

// Leftmost labelled column when laneSide is 1, rightmost otherwise; -1 when the row holds none of
// the component.
int Cmp::edgeColumn(int row) const {
  if (emptyBox()) return -1;
  if (laneSide == 1) {
    for (int x = minx; x <= maxx; ++x)
      if (labelAt(x, row) == label) return x;
  } else {
    for (int x = maxx; x >= minx; --x)
      if (labelAt(x, row) == label) return x;
  }
  return -1;
}

// Sets the line y = a·x + b through rows miny and maxy. Callers pass |a| > 0.05, so the divisions
// are defined. For components under 500 pixels both ends move shiftColumns toward the inside:
// right for laneSide 1, left otherwise.
void Cmp::setFittedLine(double a, double b, int shiftColumns) {
  const float af = static_cast<float>(a), bf = static_cast<float>(b);
  lineY1 = static_cast<float>(miny);
  lineX1 = (static_cast<float>(miny) - bf) / af;
  lineY2 = static_cast<float>(maxy);
  lineX2 = (static_cast<float>(maxy) - bf) / af;
  slope = af;
  slopeAngle = degrees(af);
  intercept = static_cast<float>(miny) - af * lineX1;
  if (count < 500) {
    const float s = static_cast<float>(laneSide == 1 ? shiftColumns : -shiftColumns);
    lineX1 += s;
    lineX2 += s;
  }
}

// Computed once: any later call, or an empty box, returns the stored line. Each end point averages
// a band-mean column with a chain end (lengthX1/Y1, lengthX2/Y2), read after ChainCode runs. Solid
// bright markings are then re-measured between their edges. The points end ordered top first, and
// laneSide records whether the top lies left of the bottom.
float Cmp::getDirection(const CmpIplImage& view, float& x1, float& y1,
                        float& x2, float& y2) {
  if (slope != kSlopeUnset || emptyBox()) {
    x1 = lineX1;
    y1 = lineY1;
    x2 = lineX2;
    y2 = lineY2;
    return slope;
  }
  ChainCode();
  const float dist = Distance();
  const int vw = view.width, vh = view.height;

  // Mean column of the component's pixels over a band of rows; usable only
  // for a band crossed by fewer than four runs.
  auto bandMean = [&](int r0, int r1, bool& found) {
    float sum = 0.0f;
    int n = 0, runs = 0;
    const int xEnd = std::min(maxx, vw) - 1;
    for (int y = r0; y < r1; ++y) {
      bool prev = false;
      for (int x = minx; x < xEnd; ++x) {
        const bool on = labelAt(x, y) == label;
        if (on) {
          sum += static_cast<float>(x);
          ++n;
          if (!prev) ++runs;
        }
        prev = on;
      }
    }
    found = n > 0;
    // A band with pixels but four or more runs reports found and returns column 0.
    return (n > 0 && runs < 4) ? sum / static_cast<float>(n) : 0.0f;
  };
  bool topFound = false, bottomFound = false;
  const float topX = bandMean(miny, std::min(miny + 3, vh - 1), topFound);
  const float bottomX = bandMean(maxy - 3, std::min(maxy, vh - 1), bottomFound);

  float e1x = static_cast<float>(lengthX1), e1y = static_cast<float>(lengthY1);
  float e2x = static_cast<float>(lengthX2), e2y = static_cast<float>(lengthY2);
  // Chain ends on the same row swap roles, so the second one is averaged with the top band.
  if (lengthY1 == lengthY2) {
    std::swap(e1x, e2x);
    std::swap(e1y, e2y);
  }
  // Example: topX 40 and e1x 44 give tx 42.
  float tx = (topX + e1x) / 2.0f, ty = (static_cast<float>(miny) + e1y) / 2.0f;
  float bx = (bottomX + e2x) / 2.0f, by = (static_cast<float>(maxy) + e2y) / 2.0f;

  // Solid bright markings: take the middle between the two edges instead.
  bool solidFill = true;
  const int rowEnd = std::min(maxy, vh - 1);
  const int colEnd = std::min(maxx, vw) - 1;
  // One unlabelled sample, on every fourth row and second column, rules out a solid fill.
  for (int y = miny; y < rowEnd && solidFill; y += 4)
    for (int x = minx; x < colEnd; x += 2)
      if (labelAt(x, y) != label) {
        solidFill = false;
        break;
      }
  if (solidFill && dist > 20 && dist < 70 && Max(view) > 150) {
    // Rows are measured k in from each end: 8 normally, 1 when truncated, and 4 below distance 40
    // regardless of truncation.
    int k = truncated ? 1 : 8;
    if (dist < 40) k = 4;
    const int ra = std::min(miny + k, vh - 4);
    const int rb = std::max(std::min(maxy - k, vh - 4), 0);
    // left is the column after the strongest rise over 10 among pixels above 170, scanning from
    // the left; right mirrors it from the right, stored as x + 1. 0 means not found.
    auto edges = [&](int r, int& left, int& right) {
      left = right = 0;
      int best = 10;
      for (int x = minx; x < std::min(maxx, vw) - 1; ++x) {
        const int px = grayAt(view, x, r);
        const int rise = px - grayAt(view, x - 1, r);
        if (px > 170 && rise > best) {
          best = rise;
          left = x;
        }
      }
      best = 10;
      for (int x = std::min(maxx, vw) - 3; x >= minx; --x) {
        const int px = grayAt(view, x, r);
        const int rise = px - grayAt(view, x + 1, r);
        if (px > 170 && rise > best) {
          best = rise;
          right = x + 1;
        }
      }
    };
    int la, ra2, lb, rb2;
    edges(ra, la, ra2);
    edges(rb, lb, rb2);
    // With all four edges found, the midpoints (integer-halved) replace the averaged points.
    // insideLineCache is preset, so insideLine returns true without walking.
    if (la != 0 && ra2 != 0 && lb != 0 && rb2 != 0) {
      tx = static_cast<float>((la + ra2) / 2);
      ty = static_cast<float>(miny + k);
      bx = static_cast<float>((lb + rb2) / 2);
      by = static_cast<float>(maxy - k);
      insideLineCache = 1;
    }
  }

  // Equal columns, an unmeasured band, or a flat fit (equal rows) leave the
  // line undefined: a slope of 0 would send every x(y) to infinity.
  if (tx == bx || !topFound || !bottomFound || ty == by) {
    slope = kSlopeVertical;
  } else {
    slope = (ty - by) / (tx - bx);
    if (slope == 0.0f || !std::isfinite(slope)) slope = kSlopeVertical;
  }
  // Point 1 is made the upper one, with the smaller y.
  if (by < ty) {
    std::swap(tx, bx);
    std::swap(ty, by);
  }
  lineX1 = tx;
  lineY1 = ty;
  lineX2 = bx;
  lineY2 = by;
  laneSide = lineX1 < lineX2 ? 1 : 0;
  slopeAngle = degrees(slope);
  intercept = lineY1 - slope * lineX1;
  x1 = lineX1;
  y1 = lineY1;
  x2 = lineX2;
  y2 = lineY2;
  return slope;
}

namespace {

// File-level buffers shared by every fit; collectEdges stops at 1100 points. Their contents hold
// only until the next collectEdges call.
constexpr int kMaxFitRows = 1100;
float fitXs[kMaxFitRows], fitYs[kMaxFitRows];

}  // namespace

// One (column, row) point per row that has an edge column.
int Cmp::collectEdges(int r0, int r1, float* xs, float* ys) const {
  int m = 0;
  for (int r = r0; r <= r1 && m < kMaxFitRows; ++r) {
    const int e = edgeColumn(r);
    if (e < 0) continue;  // a row left without pixels by an edit
    xs[m] = static_cast<float>(e);
    ys[m] = static_cast<float>(r);
    ++m;
  }
  return m;
}

// Fits edge column against row. Boxes of up to 20 rows use all rows; taller ones drop five rows at
// each end, and under 5 rows nothing changes. Near-flat fits (|a| <= 0.05) are ignored. Example:
// count 120 and h 12 shift by 13.
float Cmp::getSpecialDirectionSmall() {
  if (emptyBox()) return slope;
  const int h = maxy + 1 - miny;
  if (h < 5) return slope;
  const int r0 = h <= 20 ? miny : miny + 5;
  const int r1 = h <= 20 ? maxy : maxy - 5;
  const int m = collectEdges(r0, r1, fitXs, fitYs);
  float a, b;
  if (fitLine(fitXs, fitYs, m, a, b) && std::fabs(a) > 0.05f)
    setFittedLine(a, b, count / h + 3);
  return slope;
}

float Cmp::getSpecialDirectionBig() {
  if (emptyBox()) return slope;
  const int h = maxy + 1 - miny;
  if (h < 20 && Distance() < 50) return getSpecialDirectionSmall();
  int r0, r1;
  if (h < 30) {
    r0 = miny + 5;
    r1 = maxy - 5;
  } else if (h <= 50) {
    r0 = miny + 5;
    r1 = maxy - 10;
  } else {
    r0 = miny + 20;
    r1 = maxy - 5;
  }
  // Skips the first fifth of the span: rows 105..144 (span 40) start at 113.
  if (r1 >= r0) r0 += (r1 - r0 + 1) / 5;
  const int m = collectEdges(r0, r1, fitXs, fitYs);
  float a, b;
  if (fitLine(fitXs, fitYs, m, a, b) && std::fabs(a) > 0.05f)
    setFittedLine(a, b, std::min(count / h + 3, 5));
  return slope;
}

// Samples edges on five fixed rows. Any row outside 1..height-1, or a missing first edge, leaves
// the line unchanged. A later missing edge reuses the previous column.
float Cmp::getSpecialDirection1(float, float, float, float, float, float) {
  if (emptyBox()) return slope;
  const int h = maxy - miny;
  int rows[5];
  if (Distance() < 60) {
    rows[0] = miny + 5;
    rows[1] = static_cast<int>(static_cast<float>(miny) + 0.25f * static_cast<float>(h));
  } else {
    rows[0] = static_cast<int>(static_cast<float>(miny) + 0.25f * static_cast<float>(h));
    rows[1] = miny + h / 3;
  }
  rows[2] = (miny + maxy) / 2;
  rows[3] = static_cast<int>(static_cast<float>(maxy) - 0.25f * static_cast<float>(h));
  rows[4] = maxy - 5;
  for (int r : rows)
    if (r < 1 || r > height - 1) return slope;

  double xs[5], ys[5];
  int lastX = -1;
  for (int j = 0; j < 5; ++j) {
    int e = edgeColumn(rows[j]);
    int row = rows[j];
    if (e < 0) {
      if (lastX < 0) return slope;
      e = lastX;
    }
    if (j > 0) {
      const int prev = static_cast<int>(xs[j - 1]);
      const int next = j < 4 ? rows[j + 1] : maxy + 1;
      // For laneSide 1 the edge must not move left between samples, and for laneSide 0 not right.
      // Otherwise rows down to the next sample are searched for a column that does, and none found
      // leaves the line unchanged.
      const bool wrongWay = laneSide == 1 ? e < prev : e > prev;
      if (wrongWay) {
        bool fixed = false;
        for (int k = laneSide == 1 ? rows[j] + 1 : rows[j]; k < next; ++k) {
          const int ek = edgeColumn(k);
          if (ek < 0) continue;
          if (laneSide == 1 ? ek > prev + (k - rows[j]) : ek < prev) {
            e = ek;
            row = k;
            fixed = true;
            break;
          }
        }
        if (!fixed) return slope;
      }
    }
    xs[j] = e;
    ys[j] = row;
    lastX = e;
  }

  // Flags a curve from the segment slopes top to bottom (K, L, M, X). Example: K 4, L 3, M 2, X
  // 1.5 gives K/X ≈ 2.67 > 2 with a monotone middle, so curveAngle = atan(1.5) ≈ 56.3°.
  bool allDiffer = true;
  for (int j = 1; j < 5; ++j)
    if (xs[j] == xs[j - 1]) allDiffer = false;
  if (allDiffer) {
    const double K = (ys[0] - ys[1]) / (xs[0] - xs[1]);
    const double X = (ys[3] - ys[4]) / (xs[3] - xs[4]);
    if (K / X > 2) {
      const double L = (ys[1] - ys[2]) / (xs[1] - xs[2]);
      const double M = (ys[2] - ys[3]) / (xs[2] - xs[3]);
      if ((K > L && L > M && X < L) || (K < L && L < M && X > L)) {
        curved = true;
        curveAngle = static_cast<float>(std::atan(X) * 180.0 / kPi);
      }
    }
  }
  double a, b;
  if (fitLine(xs, ys, 5, a, b) && std::fabs(a) > 0.05)
    setFittedLine(a, b, count / (h + 1) + 3);
  return slope;
}

// Angle of a fit over the top third, starting three rows below miny; example h 60 uses rows
// miny+3..miny+19. Short boxes or weak fits return slopeAngle, and the stored line is not changed.
float Cmp::getUpperAngle() {
  if (emptyBox()) return slopeAngle;
  const int h = maxy + 1 - miny;
  if (h < 40) return slopeAngle;
  const int n = h / 3;
  const int m = collectEdges(miny + 3, miny + n - 1, fitXs, fitYs);
  float a, b;
  if (!fitLine(fitXs, fitYs, m, a, b) || std::fabs(a) <= 0.05f) return slopeAngle;
  return degrees(a);
}

int Cmp::Max(const CmpIplImage& view) {
  // Scans box rows miny..maxy-1 and columns minx..maxx-1; an empty box gives 0.
  if (maxCache != -1) return maxCache;
  int best = 0;
  if (!emptyBox())
    for (int y = miny; y < maxy; ++y)
      for (int x = minx; x < maxx; ++x) best = std::max(best, viewValue(view, x, y));
  maxCache = static_cast<int16_t>(best);
  return best;
}

int Cmp::Min(const CmpIplImage& view) {
  // Any cached value above 255 means not computed, so the 999 stored for an empty box is rescanned
  // on each call.
  if (minCache <= 255) return minCache;
  int best = 999;
  if (!emptyBox())
    for (int y = miny; y < maxy; ++y)
      for (int x = minx; x < maxx; ++x) best = std::min(best, viewValue(view, x, y));
  minCache = static_cast<int16_t>(best);
  return best;
}

// Reads the view at r times the label coordinates, e.g. r 2 maps (10,5) to (20,10). The strict >
// keeps the first brightest pixel's label position in maxCmpX/maxCmpY.
int Cmp::MaxCmp(const CmpIplImage& view) {
  if (maxCmpCache != -1) return maxCmpCache;
  const int r = readScale(view, width);
  int best = 0;
  bool any = false;
  forEachPixel([&](int x, int y) {
    const int v = viewValue(view, r * x, r * y);
    if (!any || v > best) {
      best = v;
      maxCmpX = static_cast<int16_t>(x);
      maxCmpY = static_cast<int16_t>(y);
      any = true;
    }
  });
  maxCmpCache = static_cast<int16_t>(best);
  return best;
}

int Cmp::MinCmp(const CmpIplImage& view) {
  if (minCmpCache <= 255) return minCmpCache;
  const int r = readScale(view, width);
  int best = 999;
  forEachPixel([&](int x, int y) { best = std::min(best, viewValue(view, r * x, r * y)); });
  minCmpCache = static_cast<int16_t>(best);
  return best;
}

// Also samples 5·r view columns to the left and right of each pixel, so bright surroundings raise
// the value.
int Cmp::MaxCmpExt(const CmpIplImage& view) {
  if (maxCmpExtCache != -1) return maxCmpExtCache;
  const int r = readScale(view, width);
  int best = 0;
  forEachPixel([&](int x, int y) {
    const int cx = r * x, cy = r * y;
    best = std::max({best, static_cast<int>(grayAt(view, cx, cy)),
                     static_cast<int>(grayAt(view, cx - 5 * r, cy)),
                     static_cast<int>(grayAt(view, cx + 5 * r, cy))});
  });
  maxCmpExtCache = static_cast<int16_t>(best);
  return best;
}

namespace {

// Walks the inner points of a segment; f(x, y) is called for the points that
// count (more than 20 rows below the start on a segment of over 50 rows,
// else every point below row 0).
template <class F>
void walkCounted(int width, int x1, int y1, int x2, int y2, F f) {
  LineItr it(width, x1, y1, x2, y2);
  const bool longSeg = y2 - y1 > 50;
  while (!it.done) {
    if (longSeg ? it.y > y1 + 20 : it.y > 0) f(it.x, it.y);
    if (!it.next()) break;
  }
}

}  // namespace

// The segment lies inside when over 0.57 of its counted points are on the component; counted + 1
// avoids division by zero. Example: 8 of 10 give 8/11 ≈ 0.73 and pass, 6 of 10 give ≈ 0.55 and
// fail. The result is cached and may be preset by getDirection.
bool Cmp::insideLine(int x1, int y1, int x2, int y2) {
  if (insideLineCache != -1) return insideLineCache != 0;
  int hits = 0, counted = 0;
  walkCounted(width, x1, y1, x2, y2, [&](int x, int y) {
    ++counted;
    if (labelAt(x, y) == label) ++hits;
  });
  const bool inside =
      static_cast<float>(hits) / static_cast<float>(counted + 1) > 0.57;
  insideLineCache = inside ? 1 : 0;
  return inside;
}

// A point hits when any of the 2·half columns x-half..x+half-1 is labelled. The ratio is the
// caller's, and nothing is cached.
bool Cmp::insideLineDx(int x1, int y1, int x2, int y2, float ratio, int half) {
  int hits = 0, counted = 0;
  walkCounted(width, x1, y1, x2, y2, [&](int x, int y) {
    ++counted;
    for (int c = x - half; c < x + half; ++c)
      if (labelAt(c, y) == label) {
        ++hits;
        break;
      }
  });
  return ratio < static_cast<float>(hits) / static_cast<float>(counted + 1);
}

namespace {

// Mean gradient of row y over the valid columns c0 .. c0 + n - 1; false when
// none of them is valid.
bool meanGrad(const CmpIplImage& v, int imageWidth, int c0, int n, int y, float& mean) {
  float sum = 0.0f;
  int k = 0;
  for (int c = c0; c < c0 + n; ++c) {
    // Valid columns are 11..imageWidth-11.
    if (!(c > 10 && c < imageWidth - 10)) continue;
    sum += static_cast<float>(grad(v, c, y));
    ++k;
  }
  if (k == 0) return false;
  mean = sum / static_cast<float>(k);
  return true;
}

}  // namespace

// outer averages gradients two rows above the top, inner three rows below, over ten columns around
// the line. Both use the offsets whose outer column is valid. The ten columns around xp, the last
// column whose gradient beats its left neighbour, may raise outer. With no valid column both
// caches stay unset.
void Cmp::computeLaneUpOutIn(const CmpIplImage& view) {
  const int rOut = std::max(miny - 2, 2), rIn = std::max(miny + 3, 2);
  const int xOut = lineXAt(rOut), xIn = lineXAt(rIn);
  float outer = 0.0f, inner = 0.0f;
  int n = 0;
  for (int k = 0; k < 10; ++k) {
    const int c = xOut - 5 + k;
    if (!(c > 10 && c < width - 10)) continue;
    outer += static_cast<float>(grad(view, c, rOut));
    inner += static_cast<float>(grad(view, xIn - 5 + k, rIn));
    ++n;
  }
  if (n > 0) {
    laneUpOutCache = outer / static_cast<float>(n);
    laneUpInCache = inner / static_cast<float>(n);
  }
  int xp = minx;
  for (int x = minx; x < maxx; ++x)
    if (grad(view, x, rOut) > grad(view, x - 1, rOut)) xp = x;
  float peak;
  if (meanGrad(view, width, xp - 5, 10, rOut, peak) && peak > laneUpOutCache)
    laneUpOutCache = peak;
}

float Cmp::laneUpOut(const CmpIplImage& view) {
  // laneUpOut and laneUpIn share one computation.
  if (laneUpOutCache == -1.0f && !emptyBox()) computeLaneUpOutIn(view);
  return laneUpOutCache;
}

float Cmp::laneUpIn(const CmpIplImage& view) {
  if (laneUpInCache == -1.0f && !emptyBox()) computeLaneUpOutIn(view);
  return laneUpInCache;
}

float Cmp::laneUpOut1(const CmpIplImage& view) {
  if (laneUpOut1Cache != -1.0f || emptyBox()) return laneUpOut1Cache;
  // Within 50 rows of the bottom the row moves 20 above the top, while the line column is still
  // taken at miny - 2. The larger of the two means is cached only when one exists; otherwise -1 is
  // returned.
  int r = std::max(miny - 2, 2);
  if (miny > height - 50) r = std::max(miny - 20, 2);
  const int x0 = lineXAt(std::max(miny - 2, 2));
  float value = -1.0f, m;
  bool any = false;
  if (meanGrad(view, width, x0 - 5, 10, r, m)) {
    value = m;
    any = true;
  }
  int xp = x0;
  if (minx + 1 < maxx)
    for (int x = minx; x + 2 < maxx; ++x)
      if (grad(view, x + 1, r) > grad(view, x, r)) xp = x + 1;
  if (meanGrad(view, width, xp - 5, 10, r, m)) {
    if (!any || m > value) value = m;
    any = true;
  }
  if (any) laneUpOut1Cache = value;
  return value;
}

float Cmp::laneUpOutUpper(const CmpIplImage& view) {
  if (laneUpOutUpperCache != -1.0f || emptyBox()) return laneUpOutUpperCache;
  const int r = std::max(miny - 9, 2);
  float m;
  // Same mean nine rows above the top, cached only when a valid column exists.
  if (meanGrad(view, width, lineXAt(r) - 5, 10, r, m)) laneUpOutUpperCache = m;
  return laneUpOutUpperCache;
}

float Cmp::laneUpOutSpecial(const CmpIplImage& view, int limitRow, float& outMax) {
  if (laneUpOutSpecialMin != -1.0f || emptyBox()) {
    outMax = laneUpOutSpecialMax;
    return laneUpOutSpecialMin;
  }
  // Example: miny 200 and limitRow 100 give yb 170; since 70 > 40, yb becomes 125 and rows
  // 195..130 are read in steps of 5. No valid row caches 999 and 0.
  int yb = std::max(miny - 30, limitRow);
  if (yb - limitRow > 40) yb = limitRow + 25;
  float lo = 999.0f, hi = 0.0f, m;
  for (int y = miny - 5; y > yb; y -= 5) {
    if (!meanGrad(view, width, lineXAt(y) - 20, 40, y, m)) continue;
    lo = std::min(lo, m);
    hi = std::max(hi, m);
  }
  laneUpOutSpecialMin = lo;
  laneUpOutSpecialMax = hi;
  outMax = hi;
  return lo;
}

int Cmp::laneUpCheckSeperator(const CmpIplImage& view, int row, int, float factor) {
  if (laneUpCheckSeperatorCache != -1 && laneUpCheckSeperatorFactor == factor)
    return laneUpCheckSeperatorCache;
  int answer = 1;
  const float d = Distance();
  const int r = row + (d > 50 ? 20 : 10);
  const float t = factor * static_cast<float>(MaxCmp(view));
  const int stopRow = lengthY1 - (d < 50 ? 25 : 20);
  LineItr it(width, lengthX1, lengthY1, lineXAt(r), r);
  while (!it.done && it.y > stopRow) {
    bool bright = false;
    if (inRange(it.y, view.height))
      for (int x = it.x - 10; x < it.x + 10 && !bright; ++x)
        if (inRange(x, view.width) && static_cast<float>(grayAt(view, x, it.y)) > t)
          bright = true;
    if (!bright) {
      answer = 0;
      break;
    }
    if (!it.next()) break;
  }
  laneUpCheckSeperatorCache = static_cast<int16_t>(answer);
  laneUpCheckSeperatorFactor = factor;
  return answer;
}

int Cmp::checkIfReflectionLane(const CmpIplImage& view, int row, int, float) {
  const int y = std::max(row - 10, 50);
  const int x = lineXAt(y);
  const float level = 0.8f * static_cast<float>(MaxCmp(view));
  int bright = 0, dark = 0;
  // laneSide 1 scans x-20..x+29 and laneSide 0 x-30..x+19, kept within columns 10..width-11.
  // Recomputed on every call.
  const int c0 = std::max(x - 10 * (1 - laneSide) - 20, 10);
  const int c1 = std::min(x + 10 * laneSide + 20, width - 10);
  for (int c = c0; c < c1; ++c) {
    const float p = static_cast<float>(grayAt(view, c, y));
    if (p > level) ++bright;
    if (p < level - 40) ++dark;
  }
  // Needs four bright pixels and over ten that are 40 below the bright level.
  checkIfReflectionLaneCache = (bright >= 4 && dark > 10) ? 1 : 0;
  return checkIfReflectionLaneCache;
}

int Cmp::thinThickCheckSeperator(const CmpIplImage& view) {
  if (thinThickCache != -1) return thinThickCache;
  // Components nearer than 35 are cached as 0.
  if (Distance() < 35) {
    thinThickCache = 0;
    return 0;
  }
  // The level is compared in double precision: at MaxCmp 200 a pixel of
  // exactly 140 is not above it.
  const double t = 0.7 * MaxCmp(view);
  auto brightOnRow = [&](int y, int c0, int c1) {
    int n = 0;
    if (!inRange(y, view.height)) return 0;
    for (int c = c0; c < c1; ++c)
      if (inRange(c, view.width) && grayAt(view, c, y) > t) ++n;
    return n;
  };
  const int cy = CenterBox().y;
  const int j = brightOnRow(cy, minx, maxx);
  const int i = brightOnRow(miny + 5, minx, maxx);
  const int l = brightOnRow(miny - 5, std::max(minx - 5, 10), std::min(maxx + 5, view.width - 10));
  // Integer ratios: 12 bright on the centre row against 2 below the top give 6 > 5, so 1. Fewer
  // than four bright pixels on the centre row also give 1.
  const int answer = (j / std::max(i, 1) > 5 || j / std::max(l, 1) > 5 || j < 4) ? 1 : 0;
  thinThickCache = static_cast<int16_t>(answer);
  return answer;
}

int Cmp::isVisher(const CmpIplImage& view, const int* histogram, int histogramCount,
                  const CmpIplImage& colourView) {
  // Night images return 0 uncached. Components need over 29 pixels with 60 or more histogram
  // entries, otherwise over 59.
  if (isNight) return 0;
  if (isVisherCache != -1) return isVisherCache;
  int answer = 0;
  const bool big = histogramCount >= 60;
  if (count <= (big ? 29 : 59) || histogram == nullptr) {
    isVisherCache = 0;
    return 0;
  }
  const Pixel c = Center();
  const Pixel cb = CenterBox();
  const int F = width > 0 ? view.width / width : 1;
  auto p = [&](int x, int y) { return static_cast<int>(grayAt(view, x, y)); };

  // Darkest and brightest values along the outline already traced.
  int G = 255, H = 0;
  // G and H are the darkest and brightest values along the chain outline from (startX, startY).
  if (chainLength >= 1 && chainCode != nullptr) {
    int x = startX, y = startY;
    for (int i = 0; i < chainLength; ++i) {
      const int v = p(x, y);
      G = std::min(G, v);
      H = std::max(H, v);
      x += kChainStepX[chainCode[i]];
      y += kChainStepY[chainCode[i]];
    }
  }

  const int minCmp = MinCmp(view);
  const int kBins = 26;  // the road histogram: red / 10
  const auto binOfMin = [&]() { return entryAt(histogram, kBins, minCmp / 10); };
  auto finish = [&](int a) {
    isVisherCache = static_cast<int16_t>(a);
    return a;
  };
  // A histogram entry of 9001 or more for minCmp's bin ends the test with 0.
  if (!(binOfMin() < 9001)) return finish(answer);

  const int maxCmp = MaxCmp(view);
  if (maxCmp <= 24 && Max(view) > 50) answer = 1;

  if (big) {
    const int mid = p(width / 2, 20);
    const unsigned char* cp = colorAt(colourView, colourView.width / 2, 20);
    const bool bluish = static_cast<float>(cp[0]) / static_cast<float>(cp[2] + 1) > 1.3f;
    // Bluish colour at row 20 with a bright road sample there forces 0.
    if (bluish && ((G > 35 && mid > 150) || (G > 25 && H > 90 && mid > 180)))
      return finish(0);
    if ((G <= 5 && H > 70) || (G <= 2 && H > 40) || (G < 5 && H > 50)) answer = 1;
  }

  const int J = F * c.x;
  const int Jy = F * c.y;
  // The taps reach ±30 columns, so the scaled centroid must stay 32 away from the view sides.
  const bool jInside = J > 32 && J < view.width - 32;
  if (jInside) {
    auto q = [&](int dx) { return p(J + dx, Jy); };
    if (q(-20) < 40 || q(20) < 40 || q(-10) < 40 || q(10) < 40 || q(-3) < 40) {
      if (std::abs(q(-20) - q(20)) > 44 || std::abs(q(10) - q(-10)) > 44 ||
          std::abs(q(30) - q(5)) > 44 || std::abs(q(-30) - q(5)) > 44 ||
          std::abs(q(-3) - q(10)) > 47 || std::abs(q(-10) - q(3)) > 47)
        answer = 1;
    }
  }
  // Bright surroundings force 0 and override any earlier yes.
  if (MaxCmpExt(view) > 180) return finish(0);
  if (jInside && G <= 31 && H > 60 && p(J + 20, Jy) > 60) answer = 1;

  if (!big) return finish(answer);
  const int row = cb.y;
  int m = 255;
  for (int x = minx; x < maxx; ++x) m = std::min(m, p(x, row));
  // On the box's centre row, compares the first labelled pixel from the lane side with the
  // brightest labelled one and with the pixel past the last. An edge darker than both returns the
  // answer so far.
  if (laneSide == 1) {
    int a = -1, B = 0, L = minx;
    int x = minx;
    for (; x < maxx; ++x)
      if (labelAt(x, row) == label) break;
    if (x < maxx) {
      a = p(x, row);
      for (; x < maxx; ++x)
        if (labelAt(x, row) == label) {
          B = std::max(B, p(x, row));
          L = x;
        }
    }
    if (a < p(L + 1, row) && a < B) return finish(answer);
  } else {
    int b = -1, N = 0, O = maxx;
    int x = maxx;
    for (; x >= minx; --x)
      if (labelAt(x, row) == label) break;
    if (x >= minx) {
      b = p(x, row);
      for (; x >= minx; --x)
        if (labelAt(x, row) == label) {
          N = std::max(N, p(x, row));
          O = x;
        }
    }
    if (b < p(O - 1, row) && b < N) return finish(answer);
  }

  // The later resets (distance, histogram over 2500) can be undone by T(90,5) and T(60,1): maxCmp
  // 120 with minCmp 3 still gives 1.
  if (m < 51 && m - minCmp < 26) {
    auto T = [&](int s, int v) {
      if (maxCmp - minCmp > s && minCmp < v) answer = 1;
    };
    T(50, 30);
    T(50, 50);
    if (maxCmp <= 179) T(50, 70);
    if (maxCmp <= 49 && minCmp < 10) answer = 1;
    const float d = Distance();
    if (d > 60 && static_cast<float>(count) / d < 6 && MaxCmpExt(view) <= 79 &&
        NumOfTwists() < 3)
      answer = 0;
    if (binOfMin() > 2500) answer = 0;
    T(90, 5);
    T(60, 1);
  }
  return finish(answer);
}
