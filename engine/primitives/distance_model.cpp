/*
 * Geometry helpers for the distance pipeline. They estimate metres from a pixel width and from
 * lane width at a row, grade rectangle overlap, and compute angles and point-to-line distance.
 * They also rank car lights. calcDistance and calcDistanceSimple share one inverse-width formula
 * on W + widthOffset; calcDistance also reads the lane tables to return a second, lane-based
 * estimate through laneDistance. The overlap checks all share overlapOf and differ only in
 * thresholds. lightCompareQsort adapts lightCompare to qsort.
 */
#include "engine/primitives/distance_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/car_light.h"

namespace {
const double kPi = 3.14159265358979323846;
}

// Clamps to the int range and maps NaN to 0 instead of an out-of-range cast; values in range
// truncate toward zero, so −2.7 gives −2.
int truncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

double calcDistance(int wpx, int W, int rowsFromBottom, int H,
                    float& laneDistance, int flag) {
  const double span = static_cast<double>(W + widthOffset);
  double result = 0.0;
  // Distance falls as pixel width grows; a width of 0 yields 0. Example: span 200, wpx 100, flag 0
  // gives 1.55·200·0.5/100/0.506 − 1.5 ≈ 1.56.
  if (wpx != 0) {
    const double k = flag != 0 ? 1.5 : 1.55;
    result = k * span * 0.5 / std::abs(static_cast<double>(wpx)) / 0.506 - 1.5;
  }
  int r = H - rowsFromBottom;
  if (flag != 0) r = isNight ? r + 12 : r - 22;
  // Blends the lane table (95%) with the area table (5%) for two edge positions at row r; e is
  // their gap, and laneDistance is −1 when that gap is not positive.
  const double e =
      (lanesAt(lanesOfInterest, r, 1) * 0.95 + areaAt(r, 3) * 0.05) -
      (lanesAt(lanesOfInterest, r, 0) * 0.95 + areaAt(r, 2) * 0.05);
  laneDistance = e > 0.0
                     ? static_cast<float>(span * 3.6 * 0.5 / std::fabs(e) / 0.506 - 1.5)
                     : -1.0f;
  return result;
}

double calcDistanceSimple(int wpx, int W) {
  if (wpx == 0) return 0.0;
  return static_cast<double>(W + widthOffset) * 1.5 * 0.5 /
             std::abs(static_cast<double>(wpx)) / 0.506 -
         1.5;
}

// Sorts a in place, so the caller's array is reordered; an even n averages the two middle values,
// e.g. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
float findMedian(float* a, int n) {
  if (a == nullptr || n < 1) return 0.0f;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (a[j] < a[i]) {
        const float t = a[i];
        a[i] = a[j];
        a[j] = t;
      }
  if (n % 2 == 1) return a[n / 2];
  return (a[n / 2] + a[n / 2 - 1]) * 0.5f;
}

namespace {
struct Overlap {
  long long areaA, areaB, w, h;
};

// The first box is grown by 3 pixels on every side for the overlap window,
// while its area counts only 3 more columns and rows.
Overlap overlapOf(const MyRect& a, const MyRect& b) {
  Overlap o;
  o.areaA = static_cast<long long>(a.width + 3) * (a.height + 3);
  o.areaB = static_cast<long long>(b.width) * b.height;
  // A width or height below 1 means the boxes do not meet even with the padding.
  o.w = static_cast<long long>(std::min(b.x + b.width, a.x + a.width + 3)) -
        std::max(b.x, a.x - 3);
  o.h = static_cast<long long>(std::min(b.y + b.height, a.y + a.height + 3)) -
        std::max(b.y, a.y - 3);
  return o;
}

int grade(const MyRect& a, const MyRect& b, double strongA, double strongB,
          double coverA, double coverB) {
  const Overlap o = overlapOf(a, b);
  if (o.areaA == 0 || o.areaB == 0 || o.w < 1 || o.h < 1) return 0;
  const double area = static_cast<double>(o.w * o.h);
  const double ra = area / static_cast<double>(o.areaA);
  const double rb = area / static_cast<double>(o.areaB);
  // Order matters: 3 needs both ratios high, else 1 when the overlap covers enough of the first
  // box, else 2. With checkOverlapRects, ra 0.9 and rb 0.5 give 1.
  if (ra > strongA && rb > strongB) return 3;
  if (ra > coverA) return 1;
  if (rb > coverB) return 2;
  return 0;
}
}  // namespace

int checkOverlapRects(const MyRect& a, const MyRect& b) {
  return grade(a, b, 0.8, 0.65, 0.5, 0.58);
}

int checkOverlapRects1(const MyRect& a, const MyRect& b) {
  return grade(a, b, 0.8, 0.1, 0.1, 0.1);
}

bool checkOverlapRects3(const MyRect& a, const MyRect& b) {
  const Overlap o = overlapOf(a, b);
  // Same test as the early exit in grade, without any ratio.
  return o.areaA != 0 && o.areaB != 0 && o.w > 0 && o.h > 0 && o.w * o.h > 0;
}

double getAngle(double x1, double y1, double x2, double y2, double tx,
                double ty) {
  // tx of −1 counts as no target; a target on either point's row would divide by zero.
  if (tx == -1.0 || ty - y1 == 0.0 || ty - y2 == 0.0) return 0.0;
  // Subtracts from 180 the angles, in degrees from vertical, of the lines from each point to the
  // target.
  return 180.0 - std::fabs(std::atan((tx - x2) / (ty - y2)) * 180.0 / kPi) -
         std::fabs(std::atan((tx - x1) / (ty - y1)) * 180.0 / kPi);
}

double getLaneAngle(double x1, double y1, double x2, double y2) {
  if (y2 - y1 == 0.0) return 90.0;
  return std::fabs(std::atan((x2 - x1) / (y2 - y1)) * 180.0 / kPi);
}

float distanceFromLine(int px, int py, float x1, float y1, float x2,
                       float y2) {
  const float fx = static_cast<float>(px), fy = static_cast<float>(py);
  // Horizontal and vertical lines take shortcuts; otherwise the result is the cross product's
  // magnitude over the segment length.
  if (y1 == y2) return std::fabs(fy - y1);
  if (x1 == x2) return std::fabs(fx - x1);
  const float num = std::fabs((y1 - fy) * (x2 - x1) - (x1 - fx) * (y2 - y1));
  const float sq = (x2 - x1) * (x2 - x1) + (y2 - y1) * (y2 - y1);
  return static_cast<float>(num / std::sqrt(static_cast<double>(sq)));
}

namespace {
int lightScore(const carLight& l) {
  // A lower bottom edge scores higher, less half the horizontal offset from centerOfInterest: y
  // 100, height 20 and 40 px off centre give 120 − 20 = 100.
  return l.y + l.height - std::abs(l.x - centerOfInterest) / 2;
}
}  // namespace

int lightCompare(const carLight& p, const carLight& q) {
  // q minus p sorts by descending score, so the highest-scoring light comes first.
  return lightScore(q) - lightScore(p);
}

int lightCompareQsort(const void* p, const void* q) {
  return lightCompare(*static_cast<const carLight*>(p),
                      *static_cast<const carLight*>(q));
}
