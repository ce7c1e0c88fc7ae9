// Appearance of a dark component and of the picture around it, for the
// vehicle detectors: brightness statistics, texture, vertical edges above it,
// reddish colour below it, rear lights at its ends, agreement with recent
// widths at its place, and whether it is a slanted band rather than a blob.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/cmp.h"
#include "engine/primitives/red_light_model.h"

using velmora::clampIndex;
using velmora::planeAt;

namespace {

// NaN marks a result with no samples. NaN never equals -1, so a cached NaN counts as computed and
// is returned as it stands.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Short alias for the gray reader that every scan in this file uses.
inline int px(const CmpIplImage& v, int x, int y) { return grayAt(v, x, y); }

}  // namespace

// Mean gray over the pixels that forEachPixel visits. A component that visits none returns
// `empty`, so each caller chooses its own fallback (0 or 1).
float Cmp::meanGray(const CmpIplImage& view, float empty) const {
  float sum = 0.0f;
  int n = 0;
  forEachPixel([&](int x, int y) {
    sum += static_cast<float>(px(view, x, y));
    ++n;
  });
  return n > 0 ? sum / static_cast<float>(n) : empty;
}

// -1 in the cache means not yet computed. After the first call the mean is never rescanned, and an
// empty component caches 0.
float Cmp::grayAvg(const CmpIplImage& view) {
  if (grayAvgCache == -1.0f) grayAvgCache = meanGray(view, 0.0f);
  return grayAvgCache;
}

// One scan fills both the minimum and the maximum cache, so a later grayMax returns the stored
// maximum without scanning. With no pixels, lo stays 255 and hi stays 0.
int Cmp::grayMin(const CmpIplImage& view) {
  if (grayMinCache != -1) return grayMinCache;
  int lo = 255, hi = 0;
  forEachPixel([&](int x, int y) {
    const int v = px(view, x, y);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  });
  grayMinCache = static_cast<int16_t>(lo);
  grayMaxCache = static_cast<int16_t>(hi);
  return lo;
}

// Only grayMin fills grayMaxCache. Without it, this scan's result is returned and not stored.
int Cmp::grayMax(const CmpIplImage& view) {
  if (grayMaxCache != -1) return grayMaxCache;
  int hi = 0;
  forEachPixel([&](int x, int y) { hi = std::max(hi, px(view, x, y)); });
  return hi;
}

// There is no cache check, so the mean is recomputed and stored in avrEcvValue on every call. An
// empty component gives 1.
float Cmp::AvrEcv(const CmpIplImage& view) {
  avrEcvValue = meanGray(view, 1.0f);
  return avrEcvValue;
}

// Variance of the horizontal difference d = |p(x-1) - p(x+1)|, as E[d²] - E[d]², with both sums
// divided by count. Example: d values 0 and 10 with count 2 give s = 10 and s2 = 100, so the
// result is 50 - 25 = 25.
float Cmp::textureAllFinall(const CmpIplImage& view) {
  if (count <= 0) return kNaN;
  float s = 0.0f, s2 = 0.0f;
  forEachPixel([&](int x, int y) {
    const float d = static_cast<float>(std::abs(px(view, x - 1, y) - px(view, x + 1, y)));
    s += d;
    s2 += d * d;
  });
  const float n = static_cast<float>(count);
  return s2 / n - (s / n) * (s / n);
}

// At pixels whose x and y are both even, compares the eight neighbours two steps away with eight
// times the centre. Each difference is integer-divided by 8. The total is divided by a quarter of
// count and truncated, and the result is cached. Example: a sum of 30 with count 40 gives 30 / 10
// = 3.
float Cmp::ShmoneA(const CmpIplImage& view) {
  if (shmoneACache != -1.0f) return shmoneACache;
  long sum = 0;
  forEachPixel([&](int x, int y) {
    if (x % 2 != 0 || y % 2 != 0) return;
    const int ring = px(view, x - 2, y) + px(view, x + 2, y) + px(view, x, y - 2) +
                     px(view, x, y + 2) + px(view, x - 2, y - 2) + px(view, x + 2, y - 2) +
                     px(view, x - 2, y + 2) + px(view, x + 2, y + 2);
    // Integer division drops remainders: a ring exceeding 8 × centre by 12 adds 1.
    sum += std::abs(ring - 8 * px(view, x, y)) / 8;
  });
  shmoneACache = 0.0f;
  if (count > 0) {
    const double q = static_cast<double>(sum) / (0.25 * count);
    shmoneACache = static_cast<float>(static_cast<int>(q));
  }
  return shmoneACache;
}

// Mean gray of up to ten rows directly above the box, over columns minx..maxx-1 and never above
// row 2. When miny <= 2 there are no rows and the result is NaN. An empty box returns the cache
// unchanged.
float Cmp::avgUpOut(const CmpIplImage& view) {
  if (avgUpOutCache != -1.0f || emptyBox()) return avgUpOutCache;
  float sum = 0.0f;
  int n = 0;
  for (int y = std::max(miny - 10, 2); y < miny; ++y)
    for (int x = minx; x < maxx; ++x) {
      sum += static_cast<float>(px(view, x, y));
      ++n;
    }
  avgUpOutCache = n > 0 ? sum / static_cast<float>(n) : kNaN;
  return avgUpOutCache;
}

// Counts pixels in the same band above the box that are bright in absolute terms (over 80) or
// against the component (over its mean + 30). With a mean of 40, a pixel of 75 counts (75 > 70)
// and a pixel of 65 does not.
float Cmp::highUpOut(const CmpIplImage& view) {
  if (highUpOutCache != -1.0f || emptyBox()) return highUpOutCache;
  const float avg = grayAvg(view);
  int n = 0;
  for (int y = std::max(miny - 10, 2); y < miny; ++y)
    for (int x = minx; x < maxx; ++x) {
      const int v = px(view, x, y);
      if (v > 80 || static_cast<float>(v) > avg + 30.0f) ++n;
    }
  highUpOutCache = static_cast<float>(n);
  return highUpOutCache;
}

// Mean absolute 3×3 Laplacian (eight neighbours against the centre, /8) on every second row and
// column. The band runs from ten rows above the box to ten rows below its top, kept within rows
// 2..height-4. The box's outermost columns are left out.
float Cmp::shmoneUpOut(const CmpIplImage& view) {
  if (shmoneUpOutCache != -1.0f || emptyBox()) return shmoneUpOutCache;
  float sum = 0.0f;
  int n = 0;
  const int yEnd = std::min(miny + 10, view.height - 3);
  for (int y = std::max(miny - 10, 2); y < yEnd; y += 2)
    for (int x = minx + 1; x < maxx - 1; x += 2) {
      int ring = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dx != 0 || dy != 0) ring += px(view, x + dx, y + dy);
      sum += static_cast<float>(std::abs(8 * px(view, x, y) - ring)) / 8.0f;
      ++n;
    }
  shmoneUpOutCache = n > 0 ? sum / static_cast<float>(n) : kNaN;
  return shmoneUpOutCache;
}

// Scans a window from twice the box width above miny down to four rows past maxy, on every second
// row. Along each row it follows runs of strong steps between the pixels two rows above and two
// rows below. A run grows by 2 per sampled column, so it measures the columns covered. Example:
// minx 100, maxx 110, miny 200 gives y0 = 200 - 20 = 180. Both results are zeroed first, so an
// early return still marks them as computed.
void Cmp::computeVerUpOut(const CmpIplImage& view) {
  verUpOutCache = verUpOutAccCache = 0.0f;
  if (emptyBox()) return;
  int y0 = static_cast<int>(static_cast<float>(miny) - 2.0f * static_cast<float>(maxx - minx));
  y0 = std::max(y0, 4);
  const int yEnd = std::min(maxy + 4, view.height - 5);
  if (y0 >= yEnd) return;
  int longest = 0;
  float acc = 0.0f;
  for (int y = y0; y < yEnd; y += 2) {
    int run = 0;
    for (int x = minx + 2; x < maxx - 2; x += 2) {
      // Half the step, as a fraction: a step of 61 is strong.
      if (static_cast<float>(std::abs(px(view, x, y - 2) - px(view, x, y + 2))) / 2.0f > 30) {
        run += 2;
        continue;
      }
      if (run > 0) {
        longest = std::max(longest, run);
        // Runs shorter than 3 set the longest run but add nothing to the sum.
        if (run >= 3) acc += static_cast<float>(run);
      }
      run = 0;
    }
    if (run > 0) {
      longest = std::max(longest, run);
      // A run that reaches the end of its row is added twice.
      if (run >= 3) acc += 2.0f * static_cast<float>(run);
    }
  }
  // verUpOut keeps the longest run. verUpOutAcc keeps the weighted sum of runs of length 3 or
  // more.
  verUpOutCache = static_cast<float>(longest);
  verUpOutAccCache = acc;
}

float Cmp::verUpOut(const CmpIplImage& view) {
  // Both getters share one computation, so calling either fills both caches.
  if (verUpOutCache == -1.0f) computeVerUpOut(view);
  return verUpOutCache;
}

float Cmp::verUpOutAcc(const CmpIplImage& view) {
  if (verUpOutAccCache == -1.0f) computeVerUpOut(view);
  return verUpOutAccCache;
}

// Share of dark pixels (below `value`) in the box, sampled on every second row and column and
// smoothed as (1 + 4·dark) / (1 + 4·samples). An empty box gives 1 instead of a division by zero.
// Example: 5 dark of 10 samples give 21 / 41 ≈ 0.51.
float Cmp::boxBySizeRTreshold(const CmpIplImage& view, int value) {
  int samples = 0, dark = 0;
  if (!emptyBox())
    for (int y = miny; y < maxy; y += 2)
      for (int x = minx; x < maxx; x += 2) {
        ++samples;
        if (px(view, x, y) < value) ++dark;
      }
  return static_cast<float>(1 + 4 * dark) / static_cast<float>(1 + 4 * samples);
}

// True when any box row is dark across more than two thirds of the whole image width, not just the
// box. With width 300, need is 200, so 201 dark pixels are required.
bool Cmp::shadowLine(const CmpIplImage& view, int value) {
  if (emptyBox()) return false;
  const int need = (2 * view.width) / 3;
  for (int y = miny; y < maxy; ++y) {
    int n = 0;
    for (int x = 0; x < view.width; ++x)
      if (px(view, x, y) < value) ++n;
    if (n > need) return true;
  }
  return false;
}

// Looks at up to ten rows under the box, stopping two rows short of height, reading colour bytes
// in B, G, R order. A pixel is reddish if R >= 86 and R beats both G and B by over 10, or if R >
// 50 and R > G + 15. Example: R 60, G 40, B 80 passes the second test. The result is cached as 1
// or 0.
bool Cmp::IsColoredBelow(const CmpIplImage& view) {
  if (isColoredBelowCache != -1) return isColoredBelowCache != 0;
  int looked = 0, reddish = 0;
  if (!emptyBox()) {
    const int yEnd = std::min(maxy + 10, height - 2);
    for (int y = maxy; y < yEnd; ++y)
      for (int x = minx; x < maxx; ++x) {
        const unsigned char* p = colorAt(view, x, y);
        const int B = p[0], G = p[1], R = p[2];
        ++looked;
        if ((R >= 86 && R > G + 10 && R > B + 10) || (R > 50 && R > G + 15)) ++reddish;
      }
  }
  const bool coloured =
      looked > 0 && (static_cast<float>(reddish) / static_cast<float>(looked) > 0.15 ||
                     reddish > 100);
  isColoredBelowCache = coloured ? 1 : 0;
  return coloured;
}

// Searches a band of rows above the box for rear lights and caches the answer. The band runs from
// miny - k to miny + 4, where k is the box width when boxBySizeR exceeds 0.4 and 5 otherwise.
// Example: minx 100, maxx 140 with ratio 0.5 gives k = 40, so the band starts at miny - 40.
bool Cmp::isCarWithLights(const CmpIplImage& view, int, int) {
  if (isCarWithLightsCache != -1) return isCarWithLightsCache != 0;
  auto finish = [&](bool v) {
    isCarWithLightsCache = v ? 1 : 0;
    return v;
  };
  if (emptyBox()) return finish(false);
  const int k = boxBySizeR() > 0.4 ? maxx - minx : 5;
  const int top = miny - k;
  // A band starting at row 10 or above is rejected without any reads.
  if (top <= 10) return finish(false);
  const int W = width, H = height;
  const int cx = CenterBox().x;
  // Light tests read the colour view as 32-bit words; every pixel named is
  // held inside it.
  const unsigned int* words = reinterpret_cast<const unsigned int*>(view.imageData);
  const int vw = view.width, vh = view.height;
  auto red = [&](int x, int y) {
    return isRedLight(words, vw, vh, x, y) != 0;
  };
  auto bright = [&](int x, int y) {
    const unsigned char* p = colorAt(view, x, y);
    // The weights total 10, so the sum is at most 2550. Three channels of 225 give 2250 and pass;
    // three of 222 give 2220 and fail.
    return p[0] + 6 * p[1] + 3 * p[2] >= 2230;
  };
  auto countIn = [&](int c0, int c1, auto test) {
    int n = 0;
    for (int y = top; y <= miny + 4; ++y)
      for (int x = c0; x <= c1; ++x)
        if (test(x, y)) ++n;
    return n;
  };
  // Every tested column must stay more than ten pixels from the image sides, and the band's lower
  // end ten rows above the bottom.
  if (maxx + 5 < W - 10 && minx - 5 > 10 && miny + 5 < H - 10 && cx - 5 > 10 &&
      cx + 5 < W - 10) {
    const int left = countIn(minx, minx + 4, bright);
    const int right = countIn(maxx - 10, maxx - 2, bright);
    const int middle = countIn(cx - 5, cx + 4, bright);
    // Lights at both ends with a dark middle: bright pixels near the left edge (minx..minx+4) and
    // the right edge (maxx-10..maxx-2), and none in the ten centre columns.
    if (left > 0 && right > 0 && middle == 0) return finish(true);
  }
  if (maxx + 8 < W - 10 && minx - 8 > 10 && miny + 5 < H - 10) {
    // Second chance: red lights anywhere in 16-column windows centred on each end of the box.
    const int leftRed = countIn(minx - 8, minx + 7, red);
    const int rightRed = countIn(maxx - 8, maxx + 7, red);
    if (leftRed > 0 && rightRed > 0) return finish(true);
  }
  return finish(false);
}

// For each of the four planes other than `plane`, scans the box widened by five rows each way at
// step s. It keeps the nonzero value nearest target = min(width, 200). Each miss adds to
// `missing`; each distance, scaled by s², adds to sum. The test passes when at most one plane
// lacks a value and sum stays below T.
bool Cmp::IsGoodHist(const CmpIplImage& planes, int plane, bool) {
  if (emptyBox() || planes.imageData == nullptr) return false;
  const int W = static_cast<int>(Dx());
  const int target = std::min(W, 200);
  const int s = (W > 20 && static_cast<int>(Dy()) > 6) ? 2 : 1;
  // Five planes of `planeRows` rows each, stacked in one buffer.
  const int vw = planes.width;
  // A buffer tall enough for five planes of `height` rows uses height. A shorter one is split into
  // five equal parts.
  const int planeRows = planes.height >= 5 * height ? height : planes.height / 5;
  if (vw <= 0 || planeRows <= 0) return false;
  int missing = 0;
  long sum = 0;
  for (int k = 1; k <= 4; ++k) {
    // The double modulo keeps the index in 0..4 for a negative plane: plane -3 with k = 1 gives -2
    // % 5 = -2, and adding 5 gives 3.
    const int idx = (((plane + k) % 5) + 5) % 5;
    const unsigned char* base = planes.imageData + static_cast<long>(idx) * planeRows * vw;
    int best = -1;
    for (int x = minx; x <= maxx; x += s)
      for (int r = std::max(miny - 5, 2); r < std::min(maxy + 5, height - 2); r += s) {
        const int v = planeAt(base, vw, vw, planeRows, x, r);
        if (v != 0 && (best < 0 || std::abs(target - v) < std::abs(target - best))) best = v;
      }
    if (best < 0)
      ++missing;
    else
      sum += static_cast<long>(s) * s * std::abs(target - best);
  }
  // T is set by successive overrides, so later tests win. Example: Dx 10 not in lane gives T = 16.
  // Over 65 columns T is 48, and a narrow in-lane box (W < 15) gets 60.
  float T = 24.0f;
  if (2.0f * Dx() < 30.0f) T = 1.6f * Dx();
  if (W > 65) T = 48.0f;
  if (inLane && W < 15) T = 60.0f;
  return missing < 2 && static_cast<float>(sum) < T;
}

namespace {

struct ProfileTrend {
  // Counts of neighbouring column pairs that fall, rise or stay level.
  int falls = 0, rises = 0, level = 0;
};

// Pairwise comparison of a profile over its columns: P(x) with P(x + 1).
ProfileTrend trendOf(const std::vector<int>& p) {
  ProfileTrend t;
  // A profile of n values gives n - 1 pairs, and fewer than two values give all zeros.
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] > p[i + 1])
      ++t.falls;
    else if (p[i] < p[i + 1])
      ++t.rises;
    else
      ++t.level;
  }
  return t;
}

// A steadily moving profile: `main` steps in its direction, `other` against
// it, tested against shares of the D columns. The shares are compared in
// double precision, so a count exactly at a share does not pass.
bool steady(int main, int other, int level, double D, double mainShare, double mainLevel,
            double otherShare) {
  // Example with D = 51 and shares 0.3 / 0.9 / 0.1: main must exceed 15.3, main + level must
  // exceed 45.9, and other must stay below 5.1.
  return main > mainShare * D && main + level > mainLevel * D && other < otherShare * D;
}

}  // namespace

bool Cmp::IsDiag() {
  // Only the yes/no answer is cached; the deciding rule number is dropped.
  if (isDiagCache == -1) isDiagCache = diagDecision().diagonal ? 1 : 0;
  return isDiagCache != 0;
}

// Rules run in a fixed order, and `rule` records the stage that decided, returned with the answer.
// A box must be at least 20×6 with a fill ratio of at most 0.65. Very wide, flat, sparse boxes are
// rejected first.
Cmp::DiagDecision Cmp::diagDecision() {
  int rule = 1;
  auto finish = [&rule](bool v) { return DiagDecision{rule, v}; };
  if (emptyBox()) return finish(false);
  const double dx = Dx(), dy = Dy(), D = dx + 1.0;
  const float f = boxBySizeR();
  if (!(dx >= 20 && dy >= 6 && f <= 0.65)) return finish(false);
  if (dy < 20 && dx > 100 && f < 0.4) return finish(false);

  const int cols = maxx - minx;  // profile columns minx .. maxx - 1
  std::vector<int> colCount(static_cast<size_t>(maxx - minx + 1), 0);
  std::vector<int> rowCount(static_cast<size_t>(maxy - miny + 1), 0);
  forEachPixel([&](int x, int y) {
    ++colCount[static_cast<size_t>(x - minx)];
    ++rowCount[static_cast<size_t>(y - miny)];
  });
  rule = 2;  // a wedge: full bottom row, nearly empty top
  // rowCount[maxy-1-miny] is the last row inside the box and rowCount[1] the second. Example: with
  // dx 50 the bottom row needs more than 45 pixels.
  if (dy > 20 && dx > 40 && rowCount[static_cast<size_t>(maxy - 1 - miny)] > dx - 5 &&
      rowCount[1] < 4)
    return finish(true);
  rule = 3;  // a nearly full column in the middle third
  const float third = Dx() / 3.0f;
  for (int x = static_cast<int>(static_cast<float>(minx) + third);
       static_cast<float>(x) < static_cast<float>(maxx) - third; ++x)
    if (colCount[static_cast<size_t>(x - minx)] > 0.9 * dy)
      return finish(false);

  // For each column, b is the gap from maxy up to the lowest pixel and t the gap from miny down to
  // the highest. An empty column gives 0. Because lowest ignores row miny, a column lit only on
  // its top row also gets b = 0.
  std::vector<int> b(static_cast<size_t>(cols), 0), t(static_cast<size_t>(cols), 0);
  int tmax = 0;
  for (int x = minx; x < maxx; ++x) {
    int lowest = -1, highest = -1;
    for (int y = miny; y < maxy; ++y) {
      if (labelAt(x, y) != label) continue;
      if (highest < 0) highest = y;
      if (y >= miny + 1) lowest = y;
    }
    b[static_cast<size_t>(x - minx)] = lowest >= 0 ? maxy - lowest : 0;
    t[static_cast<size_t>(x - minx)] = highest >= 0 ? highest - miny : 0;
    tmax = std::max(tmax, t[static_cast<size_t>(x - minx)]);
  }
  // Both readers pass the index through clampIndex with the profile length cols.
  auto B = [&](int x) { return b[static_cast<size_t>(clampIndex(x - minx, cols))]; };
  auto Tp = [&](int x) { return t[static_cast<size_t>(clampIndex(x - minx, cols))]; };

  const ProfileTrend bt = trendOf(b);
  rule = 5;
  // Rule 5: a bottom gap that falls steadily from left to right, with an extra, looser test for
  // boxes over 120 columns wide.
  if (steady(bt.falls, bt.rises, bt.level, D, 0.3, 0.9, 0.1) ||
      (dx > 120 && bt.falls + bt.level > 0.8 * D && bt.rises < 0.15 * D &&
       bt.falls > 0.1 * D) ||
      steady(bt.falls, bt.rises, bt.level, D, 0.2, 0.95, 0.05))
    return finish(true);

  rule = 6;
  // Rule 6 applies only to boxes starting at column 101 or later. Example: B(minx) 12 and B(mid) 4
  // give 12 / 5 = 2.4 > 2. Past the last column the next gap counts as 0.
  if (minx >= 101) {
    int stepRises = 0;
    for (int x = minx; x < maxx; ++x) {
      const int next = x + 1 < maxx ? B(x + 1) : 0;
      if (B(x) < next) ++stepRises;
    }
    const int mid = (minx + maxx) / 2;
    if (stepRises < 3 && dx > 30 && B(mid) > 3 && B(minx) > 8 &&
        static_cast<float>(B(minx)) / static_cast<float>(B(mid) + 1) > 2.0f)
      return finish(true);
  }

  rule = 7;
  // Rule 7 mirrors rule 5 with rising bottom gaps.
  if (steady(bt.rises, bt.falls, bt.level, D, 0.3, 0.9, 0.1) ||
      steady(bt.rises, bt.falls, bt.level, D, 0.2, 0.95, 0.05))
    return finish(true);

  const ProfileTrend tt = trendOf(t);
  rule = 8;
  // Rules 8 and 9 apply the same trend tests to the top gaps.
  if (steady(tt.falls, tt.rises, tt.level, D, 0.3, 0.9, 0.1) ||
      steady(tt.falls, tt.rises, tt.level, D, 0.25, 0.95, 0.05) ||
      (dx > 120 && tt.falls > 0.25 * D && tt.falls + tt.level > 0.8 * D &&
       tt.rises < 0.18 * D))
    return finish(true);
  rule = 9;
  if (steady(tt.rises, tt.falls, tt.level, D, 0.3, 0.9, 0.1) ||
      steady(tt.rises, tt.falls, tt.level, D, 0.25, 0.95, 0.05))
    return finish(true);

  rule = 10;
  const int q = static_cast<int>(static_cast<float>(minx) + 0.25 * dx);
  const int e = maxx - 1;
  // Rule 10: reject a top edge that rises end to end but dips at the first quarter, or a tall top
  // gap that barely differs between the quarter column and the right end.
  if (Tp(minx) < Tp(e) && Tp(q) < Tp(minx)) return finish(false);
  if (tmax > 10 && std::abs(Tp(e) - Tp(q)) < 4) return finish(false);

  rule = 11;
  bool tall = false;
  // Rule 11: some column must have a top or bottom gap over three quarters of dy. Both ends deep
  // on the same side means a notch rather than a slant.
  for (int x = minx; x < maxx - 1; ++x)
    if (B(x) > 0.75 * dy || Tp(x) > 0.75 * dy)
      tall = true;
  if (!tall) return finish(false);
  if ((Tp(minx) > 0.6 * dy && Tp(e) > 0.6 * dy) || (B(minx) > 0.6 * dy && B(e) > 0.6 * dy))
    return finish(false);

  // Balances of the pixels about the centre column and the two diagonals; a
  // six-row band is not weighed.
  const bool weigh = dy != 6.0;
  const int cx = CenterBox().x;
  // The counters start at 1, so every ratio is defined. Unweighed six-row bands keep all six at 1,
  // and rule 13 then always rejects them, since 1 > 0.4 both ways.
  int right = 1, others = 1;
  int below = 1, above = 1;
  int beyond = 1, within = 1;
  // A pixel lies below the box diagonal when ry/rx < dy/dx. Example: Dx 40 and Dy 10 give slant
  // 0.25, and a pixel at rx 20, ry 3 (0.15) counts as below.
  const float slant = Dy() / Dx(), steep = Dx() / Dy();
  if (weigh)
    forEachPixel([&](int x, int y) {
      if (x > cx) ++right; else ++others;
      const float rx = static_cast<float>(x - minx + 1), ry = static_cast<float>(y - miny + 1);
      if (ry / rx < slant) ++below; else ++above;
      if (steep < rx / ry) ++beyond; else ++within;
    });
  rule = 12;
  // A fairly filled component balanced left and right of its centre column is not a band.
  if (f > 0.4 && right < 2.5 * others && others < 2.5 * right) return finish(false);
  rule = 13;
  // Rules 13 and 14 reject pixels spread evenly on both sides of either diagonal.
  if (below > 0.4 * above && above > 0.4 * below) return finish(false);
  rule = 14;
  if (beyond > 0.4 * within && within > 0.4 * beyond) return finish(false);

  int highTop = 0, lowBottom = 0;
  for (int x = minx; x < maxx; ++x) {
    if (Tp(x) > 0.5 * dy) ++highTop;
    if (B(x) < 0.25 * dy) ++lowBottom;
  }
  const float limit = 2.0f * Dx() / 3.0f;
  // Example: Dx 30 gives a limit of 20 columns, so the band is accepted when at most 20 columns
  // have a high top or at most 20 have a low bottom.
  return finish(static_cast<float>(highTop) <= limit || static_cast<float>(lowBottom) <= limit);
}

// Raises mask values under 30 by 2 in a margin around the box: ten rows above, nine below, five
// columns left and four right, kept three or more pixels inside the mask. Repeated marking stops
// growing at 30 or 31: 29 becomes 31 and then stays. Diagonal or empty components leave the mask
// alone, yet `marked` is always set.
void Cmp::markCmp(const CmpIplImage& mask) {
  if (!IsDiag() && !emptyBox()) {
    const int y0 = std::max(miny - 10, 3), y1 = std::min(maxy + 9, mask.height - 4);
    const int x0 = std::max(minx - 5, 3), x1 = std::min(maxx + 4, mask.width - 4);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const int v = grayAt(mask, x, y);
        if (v < 30) setGrayAt(mask, x, y, static_cast<unsigned char>(v + 2));
      }
  }
  marked = true;
}

bool Cmp::toFollow(const CmpIplImage& mask, const CmpIplImage&, const MyRect& prev, int x) {
  if (IsDiag()) return false;
  // Reads the lights cache without computing it, so only an earlier isCarWithLights call can make
  // this shortcut succeed.
  if (isCarWithLightsCache > 0) return true;
  const float dx = Dx();
  // A box within 4 columns of the previous width and left edge, and within 3 rows of its top, is
  // followed directly.
  if (std::fabs(dx - static_cast<float>(prev.width)) < 4 && std::abs(miny - prev.y) <= 3 &&
      std::abs(minx - prev.x) < 4)
    return true;
  const bool narrowInLane = dx < 20 && inLane;
  // Counts the component's pixels whose mask value exceeds h. From a mask value of 0, markCmp
  // needs three passes (value 6) to exceed h = 4.
  const int h = x > 12 ? 5 : (narrowInLane ? 3 : 4);
  int n = 0;
  forEachPixel([&](int px_, int py_) {
    if (grayAt(mask, px_, py_) > h) ++n;
  });
  // A narrow in-lane component needs only more marked pixels than its width.
  if (narrowInLane && dx < static_cast<float>(n)) return true;
  return n > 200 || (count > 0 && static_cast<float>(n) / static_cast<float>(count) > 0.4);
}

// Followed when over 20% of the component's pixels are brighter than `value`; diagonal components
// never are.
bool Cmp::toFollowl(const CmpIplImage& view, int value) {
  if (IsDiag()) return false;
  int n = 0;
  forEachPixel([&](int x, int y) {
    if (px(view, x, y) > value) ++n;
  });
  return count > 0 && static_cast<float>(n) / static_cast<float>(count) > 0.2;
}

int Cmp::IsGreen(const CmpIplImage&) { return 0; }

int Cmp::IsGreen1(const CmpIplImage&) { return 0; }
