// Pixel tests in and around a candidate car: colour of one pixel, mirror
// symmetry, swings of the brightness profile, the road below the car and a
// box that mixes very dark and very bright.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/primitives/buffer_access.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/light_geometry.h"

namespace {

// Channels in byte order of the pixel: blue, green, red.
struct Bgr {
  int b, g, r;
};

Bgr bgrAt(const CmpIplImage& view, int x, int y) {
  const unsigned char* p = colorAt(view, x, y);
  return Bgr{p[0], p[1], p[2]};
}

// R / (G + 1) style quotients in single precision.
float ratio(int a, int b) { return static_cast<float>(a) / static_cast<float>(b); }

}  // namespace

namespace {

// Gray value of the identifier's plane; outside the frame the nearest pixel.
inline int grayOf(const unsigned char* gray, int W, int H, int x, int y) {
  return gray == nullptr ? 0 : velmora::planeAt(gray, W, W, H, x, y);
}

// Mirror correlation of gray rows [r0, r1) of a box, in the engine's mixed
// precision: sums exact, numerator and product in single precision, root
// and quotient in double.
struct Mirror {
  // add() does not count samples; callers raise n by the pairs added per row.
  double n = 0, sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
  void add(int a, int b) {
    sa += a, sb += b, sab += static_cast<double>(a) * b;
    saa += static_cast<double>(a) * a, sbb += static_cast<double>(b) * b;
  }
  // `emptyValue` when there were no samples.
  float value(float emptyValue) const {
    // n==0 also guards the divisions below.
    if (n == 0) return emptyValue;
    const float num = static_cast<float>(n * sab - sa * sb);
    const float prod = static_cast<float>((n * saa - sa * sa) * (n * sbb - sb * sb));
    // Zero variance on either side, or a NaN product, gives 0 rather than a division by zero.
    if (!(prod > 0.0f)) return 0.0f;
    return static_cast<float>(num / std::sqrt(static_cast<double>(prod)));
  }
};

}  // namespace

// Red means red well above green with green and blue close together. Dimmer pixels need a larger
// ratio. Example: (b 20, g 20, r 180) gives 180/21 ≈ 8.6 with gb 0, so the first rule holds.
bool CCarIdentifier::isRed(const CmpIplImage& view, int x, int y) const {
  const Bgr p = bgrAt(view, x, y);
  const float q = ratio(p.r, p.g + 1);
  const int gb = std::abs(p.g - p.b);
  return (p.r > 170 && q > 1.5 && gb < 8) || (p.r > 170 && q > 1.45 && gb < 25) ||
         (p.r > 85 && q > 1.32 && gb < 8) ||
         (p.r > 40 && q > 1.6 && (gb < 5 || ratio(p.r, p.b + 1) > 1.7));
}

// The rules of isRed, but with inclusive bounds, red+1 over green+1 and gb ≤ 4. Orange-like pixels
// are rejected first.
bool CCarIdentifier::isRedcid(const CmpIplImage& view, int x, int y) const {
  const Bgr p = bgrAt(view, x, y);
  if (p.r >= 100 && p.g >= 90 && p.b <= 28) return false;  // orange
  const float q = ratio(p.r + 1, p.g + 1);
  const int gb = std::abs(p.g - p.b);
  return (p.r >= 170 && q > 1.5 && gb < 8) || (p.r >= 170 && q > 1.45 && gb < 25) ||
         (p.r >= 85 && q > 1.32 && gb < 8) ||
         (p.r >= 40 && q > 1.6 && (gb <= 4 || ratio(p.r + 1, p.b + 1) > 1.7));
}

// Near-grey pixels: green close to both blue and red. Brighter pixels may spread a little more.
// Example: (150,150,150) passes the second rule.
bool CCarIdentifier::isWhite(const CmpIplImage& view, int x, int y) const {
  const Bgr p = bgrAt(view, x, y);
  const int gb = std::abs(p.g - p.b), gr = std::abs(p.g - p.r);
  return (p.r > 200 && gb < 20 && gr < 20) || (p.r > 120 && gb < 15 && gr < 10) ||
         (p.r > 140 && gb < 13 && gr < 13) || (p.r > 80 && gb < 14 && gr < 9) ||
         (p.r > 55 && gb < 13 && gr < 10);
}

// Pearson correlation of each row's left half with its mirrored right half, over rows kept 4 away
// from the frame edges. Widths under 2, or no rows, count as fully symmetric (1).
float CCarIdentifier::SymetrySimple(const MyRect& box) const {
  const int w = box.width;
  if (w < 2) return 1.0f;
  const int r0 = std::max(box.y, 4), r1 = std::min(bottomOf(box), height - 4);
  Mirror m;
  for (int row = r0; row < r1; ++row) {
    for (int j = 0; j < w / 2; ++j)
      m.add(grayOf(gray, width, height, box.x + j, row),
            grayOf(gray, width, height, box.x + w - 1 - j, row));
    m.n += std::max(w / 2, 1);
  }
  return m.value(1.0f);
}

// Only the rows of the clipped 1-wide box are used. No samples give 0.
float CCarIdentifier::Symetry(const unsigned int*, const MyRect& box) const {
  const int w = box.width;
  const MyRect rows = clipBox(MyRect{0, box.y, 1, box.height - 1}, 1, height);
  Mirror m;
  if (w >= 2)
    for (int row = rows.y; row < rows.y + rows.height; ++row) {
      for (int j = 0; j < w / 2; ++j)
        m.add(grayOf(gray, width, height, box.x + j, row),
              grayOf(gray, width, height, box.x + w - 1 - j, row));
      m.n += std::max(w / 2, 1);
    }
  float s = m.value(0.0f);
  const int side = grayOf(gray, width, height, 0, height / 2) -
                   grayOf(gray, width, height, width - 2, height / 2);
  // Adds 3 unless the width is 50..120 and the frame's left edge column at mid-height is at most
  // 60 gray levels brighter than the right one. A result above 1 therefore shows that one of these
  // failed.
  if (!(w >= 50 && w <= 120 && side <= 60)) s += 3.0f;
  return s;
}

namespace {

// Column maxima of gray over rows [y, bottom) for columns [x, x + w - 1),
// with the box clipped to the frame first. The profile lives on the stack:
// these tests run for many candidates of every frame, and no frame is wider
// than the buffer.
struct Profile {
  static constexpr int kMaxColumns = 1920;
  int p[kMaxColumns];
  int n = 0;
  int operator[](int c) const { return p[c]; }
};

// n is capped at 1920 columns, so wider clipped boxes lose their right part.
void columnProfile(const unsigned char* gray, int W, int H, const MyRect& box, Profile& out) {
  const MyRect b = clipBox(MyRect{box.x, box.y, box.width - 1, box.height - 1}, W, H);
  out.n = std::max(0, std::min(b.width, Profile::kMaxColumns));
  for (int c = 0; c < out.n; ++c) {
    int m = 0;
    for (int r = b.y; r < b.y + b.height; ++r) m = std::max(m, grayOf(gray, W, H, b.x + c, r));
    out.p[c] = m;
  }
}

// Bright/dark alternations of a profile: bright above `enter`, dark again
// below `leave`; the first column starts bright above `start`.
int alternations(const Profile& p, int start, int enter, int leave) {
  // Hysteresis: entering needs more than `enter` and leaving less than `leave`, so small ripples
  // between them are not counted. Example with (120,110,90): 100,130,80,130 starts dark and counts
  // 3.
  if (p.n == 0) return 0;
  bool bright = p[0] > start;
  int n = 0;
  for (int c = 1; c < p.n; ++c) {
    if (!bright && p[c] > enter) {
      ++n;
      bright = true;
    } else if (bright && p[c] < leave) {
      ++n;
      bright = false;
    }
  }
  return n;
}

}  // namespace

// Counts every change between rising and falling, with no thresholds; fewer than 3 columns give 0.
int CCarIdentifier::simplerIsMaxMinCount(const MyRect& box) const {
  Profile p;
  columnProfile(gray, width, height, box, p);
  const int n = p.n;
  if (n < 3) return 0;
  // Index i of the profile is column x + i; counting starts at column x + 1.
  int start = 1;
  bool falling = p[1] <= p[0];
  // Equal first values give no direction. The scan takes the highest column that differs from
  // p[1], starts counting there, and takes its direction from that column. All-equal profiles give
  // 0.
  if (p[1] == p[0]) {
    falling = true;
    for (int c = n - 1; c >= 2; --c)
      if (p[c] != p[1]) {
        start = c;
        falling = p[start] < p[1];
        break;
      }
  }
  int count = 0;
  for (int c = std::max(start, 1); c < n; ++c) {
    if (falling && p[c] > p[c - 1]) {
      ++count;
      falling = false;
    } else if (!falling && p[c] < p[c - 1]) {
      ++count;
      falling = true;
    }
  }
  return count;
}

int CCarIdentifier::isMaxMinCountSimple(const MyRect& box) const {
  Profile p;
  columnProfile(gray, width, height, box, p);
  return alternations(p, 120, 110, 90);
}

int CCarIdentifier::isMaxMinCount(const MyRect& box) const {
  Profile p;
  columnProfile(gray, width, height, box, p);
  return alternations(p, 180, 180, 100);
}

// More than 5 alternations at the (180,180,100) thresholds.
bool CCarIdentifier::isMaxMin(const unsigned int*, const Cart& car) const {
  return isMaxMinCount(car.rect) > 5;
}

namespace {

struct BelowSetup {
  int x, y, w, h, cx, cy;
};

// Fails when laneTopX is not above 50 (NaN too), the box is narrower than 50, its top is at row
// 341 or lower, or the box centre is darker than minGray.
bool belowPreconditions(const CCarIdentifier& id, const Cart& car, int minGray, BelowSetup& s) {
  const MyRect& r = car.rect;
  s = BelowSetup{r.x, r.y, r.width, r.height, centreX(r), centreY(r)};
  if (!(id.laneTopX > 50.0f) || s.w < 50 || s.y >= 341) return false;
  return grayOf(id.gray, id.width, id.height, s.cx, s.cy) >= minGray;
}

}  // namespace

// Walks down from o rows below the box, with o 10 or 20 since the width is at least 50. Gray two
// rows apart is compared at the laneTopX column and the box's centre column; any jump over 16
// fails.
bool CCarIdentifier::nothingBelow(const unsigned int*, const Cart& car) const {
  BelowSetup s;
  if (!belowPreconditions(*this, car, 60, s)) return false;
  const int o = s.w > 100 ? 20 : s.w > 40 ? 10 : 0;
  const int c1 = static_cast<int>(laneTopX), c2 = s.cx;
  // Example: y 200, h 30, w 60 gives rows 240..299. A limit at height-20 that leaves fewer than 21
  // rows fails the test.
  const int last = std::min(s.y + s.h + o + s.w - 1, height - 20);
  int checked = 0;
  for (int r = s.y + s.h + o; r <= last; ++r, ++checked)
    if (std::abs(grayOf(gray, width, height, c1, r - 2) - grayOf(gray, width, height, c1, r)) > 16 ||
        std::abs(grayOf(gray, width, height, c2, r - 2) - grayOf(gray, width, height, c2, r)) > 16)
      return false;
  return checked >= 21;
}

// The same walk as nothingBelow from 2 rows below the box, with a tighter limit of 12.
bool CCarIdentifier::specialNothingBelow(const Cart& car) const {
  BelowSetup s;
  if (!belowPreconditions(*this, car, 60, s)) return false;
  const int c1 = static_cast<int>(laneTopX), c2 = s.cx;
  const int end = std::min(s.y + s.h + 3 + s.w, height - 20);
  int checked = 0;
  for (int i = 0; s.y + s.h + 3 + i < end; ++i, ++checked) {
    const int a = s.y + s.h + 2 + i, b = s.y + s.h + 4 + i;
    if (std::abs(grayOf(gray, width, height, c1, a) - grayOf(gray, width, height, c1, b)) > 12 ||
        std::abs(grayOf(gray, width, height, c2, a) - grayOf(gray, width, height, c2, b)) > 12)
      return false;
  }
  return checked >= 21;
}

// Needs a brighter centre (≥90). It fails when the pixel one width below the centre, if inside the
// frame, is at most 49.
bool CCarIdentifier::carShadowBelow(const CmpIplImage& grayView, const Cart& car) const {
  BelowSetup s;
  if (!belowPreconditions(*this, car, 90, s)) return false;
  auto g = [&](int x, int y) { return static_cast<int>(grayAt(grayView, x, y)); };
  if (s.cy + s.w < height - 10 && g(s.cx, s.cy + s.w) <= 49) return false;
  const int o = s.w > 100 ? 19 : s.w > 40 ? 9 : -1;
  const int from = s.y + s.h + o, to = std::min(s.y + s.h + o + s.w, height - 20);
  if (from >= to) return false;
  // The first darkest row of the centre column below the box; strict < keeps the earliest.
  int m = from;
  for (int r = from; r < to; ++r)
    if (g(s.cx, r) < g(s.cx, m)) m = r;
  const int T = g(s.cx, m) + 25;
  if (m > height - 10) return false;
  int R = s.cx;
  while (R < width - 10 && g(R, m) <= T) ++R;
  // A run that reaches the 10-pixel margin is reset to the centre, which then seldom lines up with
  // the box.
  if (R >= width - 10) R = s.cx;
  int L = s.cx;
  while (L > 10 && g(L, m) <= T) --L;
  if (L <= 10) L = s.cx;
  // The dark run on row m must match the box: both ends within 10 pixels and length within 14.
  // Example: x 100, w 80, L 105, R 178 gives 5, 1 and 7, so true.
  return std::abs(L - s.x) < 11 && std::abs(R + 1 - s.x - s.w) < 11 &&
         std::abs((L - R) + s.w) < 15;
}

bool CCarIdentifier::IsBadShadow(const unsigned int* picture, const Cart& car) const {
  const MyRect& r = car.rect;
  if (bottomOf(r) > height - 30 || r.width >= 50 || picture == nullptr) return false;
  const CmpIplImage view = makeFullView(
      reinterpret_cast<unsigned char*>(const_cast<unsigned int*>(picture)), width, height, 4);
  // Weighted brightness b+3r+6g, at most 2550, sampled on the centre column.
  auto bright = [&](int y) {
    const Bgr p = bgrAt(view, centreX(r), y);
    return p.b + 3 * p.r + 6 * p.g;
  };
  const int s0 = bright(r.y + r.height + 4), s1 = bright(r.y - 5);
  const int s2 = bright(r.y + r.height + 9), s3 = bright(r.y + r.height + 19);
  return (s0 > 2009 && s1 > 1509 && s2 > 1509 && s3 > 1509) ||
         (s0 > 1209 && s1 > 2009 && s2 > 809 && s3 > 1009) ||
         (s0 > 1209 && s1 > 2109 && s2 > 509 && s3 > 1209);
}

// Compares very dark (<15) and very bright (>200) fractions. Example: 70 dark and 65 bright of 200
// pixels give 0.35 and 0.325, so true.
bool CCarIdentifier::WrongRedLights(const unsigned int*, const Cart& car) const {
  const MyRect& r = car.rect;
  if (r.width <= 0 || r.height <= 0) return false;
  // Predicted boxes may reach past the frame: only pixels inside are read,
  // while the fractions keep the box's own area.
  const MyRect b = clipBox(MyRect{r.x, r.y, r.width - 1, r.height - 1}, width, height);
  long dark = 0, bright = 0;
  for (int y = b.y; y < b.y + b.height; ++y)
    for (int x = b.x; x < b.x + b.width; ++x) {
      const int v = grayOf(gray, width, height, x, y);
      if (v < 15) ++dark;
      if (v > 200) ++bright;
    }
  const float area = static_cast<float>(r.width) * static_cast<float>(r.height);
  const float fd = static_cast<float>(dark) / area, fb = static_cast<float>(bright) / area;
  return (fd > 0.3 && fb > 0.3) || (fd > 0.5f && fb > 0.07);
}

namespace {

CmpIplImage viewOf(const unsigned int* picture, int W, int H) {
  return makeFullView(reinterpret_cast<unsigned char*>(const_cast<unsigned int*>(picture)), W, H,
                      4);
}

int brightnessAt(const CmpIplImage& v, int x, int y) {
  const Bgr p = bgrAt(v, x, y);
  return p.b + 3 * p.r + 6 * p.g;
}

struct RunRow {
  int w, run;
};
// Widest candidates, longest edge-free runs allowed on a bright face.
const RunRow kVerticalRuns[] = {{81, 14},  {91, 19},  {106, 29}, {141, 34},
                                {161, 39}, {171, 44}, {181, 49}, {201, 59}};

}  // namespace

// Any pixel above 250 in the box rejects. Over the band from one width above the box to its
// bottom, it takes the mean gray and the longest run in a row of columns whose 4-row vertical
// difference stays under 60.
bool CCarIdentifier::IsVerticalDerivative(const unsigned int*, const Cart& car) const {
  const MyRect& r = car.rect;
  const int bottom = bottomOf(r), w = r.width;
  const MyRect box = clipBox(MyRect{r.x, r.y, w - 1, r.height - 1}, width, height);
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x)
      if (grayOf(gray, width, height, x, y) > 250) return false;
  long sum = 0, n = 0;
  int run = 0;
  for (int y = std::max(r.y - w, 2); y < std::min(bottom, height - 3); ++y) {
    int current = 0;
    for (int x = r.x + 2; x <= r.x + w - 4; ++x) {
      sum += grayOf(gray, width, height, x, y);
      ++n;
      if (std::abs(grayOf(gray, width, height, x, y - 2) - grayOf(gray, width, height, x, y + 2)) <
          60) {
        run = std::max(run, ++current);
      } else {
        current = 0;
      }
    }
  }
  const long mean = n > 0 ? sum / n : 0;
  if (w < 50 || mean < 105) return false;
  // Very wide boxes with short runs pass before the mean ≥ 131 check. Example: w 150, mean 140,
  // run 30 matches the {141,34} row.
  if ((w > 200 && run < 40) || (w >= 171 && run <= 39) || (w >= 181 && run <= 44)) return true;
  if (mean < 131) return false;
  for (const RunRow& row : kVerticalRuns)
    if (w >= row.w && run <= row.run) return true;
  return false;
}

// k counts dark (<85) centre-column pixels from 9 rows below the box to height-41. A bright (>200)
// pixel on the centre row inside the box forces k to 10.
bool CCarIdentifier::IsFence(const unsigned int* picture, const Cart& car) const {
  const MyRect& r = car.rect;
  const int cx = centreX(r), cy = centreY(r);
  int k = 0;
  for (int y = r.y + r.height + 9; y <= height - 41; ++y)
    if (grayOf(gray, width, height, cx, y) < 85) ++k;
  for (int x = std::max(r.x, 0); x < std::min(r.x + r.width - 1, width); ++x)
    if (grayOf(gray, width, height, x, cy) > 200) {
      k = 10;
      break;
    }
  bool result = false;
  if (picture == nullptr) return false;
  const CmpIplImage v = viewOf(picture, width, height);
  // Few dark pixels below a wide box away from the top: test for a clearly blue pixel 20 rows
  // above the centre.
  if (r.y > 30 && k < 3 && r.width > 50) {
    const Bgr p = bgrAt(v, cx, r.y - 20);
    result = p.b > 140 && p.g + 10 < p.b && p.r + 10 < p.b;
  }
  const Bgr c = bgrAt(v, cx, cy);
  // Independent of k: a red-dominant centre with red dropping by over 30 two rows below the box,
  // rising again 9 rows below and under 50 29 rows below.
  if (c.r > c.b + 20 && c.r > c.g + 20 && c.r - bgrAt(v, cx, r.y + r.height + 2).r > 30 &&
      c.r < bgrAt(v, cx, r.y + r.height + 9).r && bgrAt(v, cx, r.y + r.height + 29).r < 50)
    result = true;
  return result;
}

// Rejects a horizon within 40 pixels of either side, or a box centre of gray 36 or more.
bool CCarIdentifier::isBigerCarInCenter(const unsigned int*, const Cart& car) const {
  const MyRect& r = car.rect;
  const int hx = pairHorizonX, hy = pairHorizonY;
  const int cx = centreX(r);
  if (hx < 40 || hx > width - 40 || grayOf(gray, width, height, cx, centreY(r)) >= 36) return false;
  // Rows from height-20 up to, but not including, one fifteenth of the width below the horizon
  // row; edges are counted per row over the 40 columns around the horizon.
  const int stop = hy + width / 15;
  const int rows = std::max(height, 1);
  std::vector<int> edges(static_cast<size_t>(rows), 0);
  long K = 0;
  for (int c = hx - 20; c <= hx + 19; ++c)
    for (int y = height - 20; y > stop; --y) {
      if (std::abs(grayOf(gray, width, height, c, y - 1) - grayOf(gray, width, height, c, y + 1)) >
          15)
        ++edges[static_cast<size_t>(velmora::clampIndex(y, rows))];
      // K counts nonzero samples of column 1, or of column 0 when c ≤ 50, per scanned row.
      if (grayOf(gray, width, height, c > 50 ? 1 : 0, y) != 0) ++K;
    }
  bool edgeRow = false;
  for (int y = height - 20; y > stop && !edgeRow; --y)
    edgeRow = edges[static_cast<size_t>(velmora::clampIndex(y, rows))] >= 21;
  if (!edgeRow) return false;
  // Needs a row where at least 21 of the 40 columns have an edge. The box must then lie wholly
  // left of the horizon by 20 pixels, or wholly right of it.
  return K > 10 && ((cx < hx && r.x + r.width + 19 < hx) || (cx >= hx && hx < r.x - 20));
}

// Needs a width of at least 71 and blue ≥ 100 four rows above the box.
bool CCarIdentifier::isSkyAboveLights(const unsigned int* picture, const Cart& car, int,
                                      int) const {
  const MyRect& r = car.rect;
  if (picture == nullptr) return false;
  const CmpIplImage v = viewOf(picture, width, height);
  const int cx = centreX(r), w = r.width;
  if (bgrAt(v, cx, r.y - 4).b < 100 || w < 71) return false;
  if (r.y > 70) {
    // A column is flat when, over 60 rows up, no pixel brighter than 80 differs by more than 3
    // from the pixel above it. Any flat column of the three is taken as sky.
    for (int c : {cx, cx - w / 4, cx + w / 4}) {
      bool flat = true;
      for (int k = 0; k < 60 && flat; ++k) {
        const int a = grayOf(gray, width, height, c, r.y - 4 - k);
        const int b = grayOf(gray, width, height, c, r.y - 5 - k);
        if (a > 80 && std::abs(a - b) > 3) flat = false;
      }
      if (flat) return true;
    }
  }
  if (w <= 80) return false;
  long count = 0;
  // Every second pixel of up to 90 rows above the box, never above row 40, is checked for
  // unsaturated blue with red and green close.
  for (int y = std::max(r.y - 90, 40); y < r.y; y += 2)
    for (int x = r.x; x <= r.x + w - 2; x += 2) {
      const Bgr p = bgrAt(v, x, y);
      if (p.b > 140 && std::abs(p.r - p.g) < 10 && p.b / (p.r + 0.1) > 1.13 && p.b != 255) ++count;
    }
  // Example: w 100 needs more than 400 sky samples, measured against w·10, not against the sample
  // count.
  return static_cast<double>(count) / (w * 10.0) > 0.4;
}

// A bright (>220) pixel 9 columns right of the box sets the result for narrow boxes, or for wide
// ones whose top is near the horizon. Width exactly 40 takes neither branch.
bool CCarIdentifier::twoCarsDay(const unsigned int*, const Cart& car, int, int hy) const {
  const MyRect& r = car.rect;
  const int w = r.width;
  const int r0 = std::min(r.y + 2, height - 2), cr = std::min(r.x + w + 9, width - 2);
  bool result = false;
  if ((r.y < hy + width / 15 && w > 40) || w < 40)
    result = grayOf(gray, width, height, cr, r0) > 220;
  if (w > 45) {
    bool above = false;
    for (int k = 2; k <= 6 && !above; ++k)
      for (int x = r.x + 5; x < r.x + w - 6 && !above; ++x)
        above = grayOf(gray, width, height, x, std::max(r.y - k, 2)) > 220;
    // With brightness above the box, a bright pixel just left of a box under 7 rows tall also sets
    // the result.
    if (above)
      for (int k = 0; k <= 4; ++k)
        if (grayOf(gray, width, height, std::max(r.x - 2, 2), std::min(r.y + k, height - 2)) > 220 &&
            r.height < 7)
          result = true;
  }
  return result;
}

// isRedPaveMent is tried first. Then only the first red row on the centre column (or beside it) is
// examined: dark 5 above the box and bright 4 below it.
bool CCarIdentifier::isPavement(const unsigned int* picture, const Cart& car) const {
  const MyRect& r = car.rect;
  const int bottom = bottomOf(r), w = r.width, cx = centreX(r);
  if (bottom > height - 20 || w <= 0 || picture == nullptr) return false;
  const CmpIplImage v = viewOf(picture, width, height);
  if (isRedPaveMent(v, car)) return true;
  for (int j = r.y; j < bottom; ++j)
    if (isRed(v, cx, j) || isRed(v, cx + 1, j) || isRed(v, cx - 1, j)) {
      if (grayOf(gray, width, height, cx, r.y - 5) <= 59 &&
          grayOf(gray, width, height, cx, r.y + r.height + 4) >= 101)
        return true;
      break;
    }
  // A gap over 40% of the width rejects before the road below is counted.
  if (static_cast<float>(car.gapWidth) / static_cast<float>(w) > 0.4) return false;
  long dark = 0, bright = 0;
  for (int y = bottom; y < std::min(r.y + r.height + 39, height - 10); ++y)
    for (int x = r.x; x <= r.x + w - 2; ++x)
      (grayOf(gray, width, height, x, y) <= 80 ? dark : bright) += 1;
  // Counts dark (≤80) and bright pixels up to 39 rows below the box. True when few are dark (fewer
  // than w, or 2.5w for boxes over 80), or when a narrow gap comes with over 1000 dark and under
  // 50 bright.
  return (dark < 2.5 * w && w > 80) || dark < w ||
         (static_cast<float>(w + 1 - car.gapWidth) / static_cast<float>(w) > 0.6 && dark > 1000 &&
          bright < 50);
}

// Looks for red/white pavement stripes along the box's centre row.
bool CCarIdentifier::isRedPaveMent(const CmpIplImage& v, const Cart& car) const {
  const MyRect& r = car.rect;
  const int x = r.x, w = r.width, bottom = bottomOf(r), cy = centreY(r), cx = centreX(r);
  if (bottom > height - 30) return false;
  if (bottom < 350 && car.leftLight.width < 20 && car.rightLight.width < 20 && w > 130) return false;
  // at(t) is the column t tenths across the box; the first pattern reads red, white, red, white,
  // red at 10%…90%.
  auto at = [&](int tenths) { return x + (w * tenths) / 10; };
  if (isRed(v, at(1), cy) && isWhite(v, at(3), cy) && isRed(v, at(5), cy) && isWhite(v, at(7), cy) &&
      isRed(v, at(9), cy))
    return true;
  // Box widths left and right of the gap; both must exceed 22 (boxes under 12 rows tall) or 25,
  // with bright road 19 and 59 rows below.
  const int leftW = car.gapStart - x, rightW = x + w - car.gapStart - car.gapWidth;
  const int wide = r.height < 12 ? 22 : 25;
  if (leftW > wide && rightW > wide &&
      brightnessAt(v, cx, std::min(r.y + r.height + 19, height - 20)) > 809 &&
      brightnessAt(v, cx, std::min(r.y + r.height + 59, height - 20)) > 809)
    return true;
  if (w > 60 && static_cast<float>(car.gapWidth) / static_cast<float>(w) > 0.35 &&
      isRed(v, at(1), cy) && isRed(v, at(3), cy) && isRed(v, at(9), cy) && isWhite(v, at(4), cy) &&
      isWhite(v, x + (w * 65) / 100, cy))
    return true;
  if (w <= 50) return false;
  const Bgr ref = bgrAt(v, x + 3, cy);
  // Colours within 20 (Euclidean BGR) of the pixel 3 columns inside the left edge count like red.
  auto nearRef = [&](int c) {
    const Bgr p = bgrAt(v, c, cy);
    const int db = p.b - ref.b, dg = p.g - ref.g, dr = p.r - ref.r;
    return std::sqrt(static_cast<double>(db * db + dg * dg + dr * dr)) <= 20.0;
  };
  int n = 0, white = 0;
  for (int c = x; c <= x + w - 2; ++c) {
    if (isRed(v, c, cy) || nearRef(c)) ++n;
    if (isWhite(v, c, cy)) ++white;
  }
  // A counts switches from red-like to white and back, starting at 1. Example: red, white, red,
  // white stripes give 5. It only counts when red-like pixels exceed a sixth and red-like plus
  // white exceed half of the width.
  int A = 1;
  if (n > w / 6 && n + white > w / 2) {
    bool wantWhite = true;
    for (int c = x; c <= x + w - 2; ++c) {
      if (wantWhite && isWhite(v, c, cy)) {
        ++A;
        wantWhite = false;
      } else if (!wantWhite && (isRed(v, c, cy) || nearRef(c))) {
        ++A;
        wantWhite = true;
      }
    }
  }
  if (brightnessAt(v, cx, cy) > 709 && w > 95 && A > 3) return true;
  if (r.y > 100) {
    int green = 0;
    // Rows above the box where green is over twice blue+1 and clearly exceeds red and blue; more
    // than 4 of them with A > 2 count as pavement.
    for (int y = r.y - 50; y < r.y; ++y) {
      const Bgr p = bgrAt(v, cx, y);
      if (static_cast<float>(p.g) / static_cast<float>(p.b + 1) > 2 && p.r + 3 < p.g &&
          p.b + 10 < p.g)
        ++green;
    }
    if (A > 2 && green > 4) return true;
  }
  return false;
}
