/*
 * Provides the shared pixel-colour, overlap and correlation tests used by the vehicle detectors. A
 * pixel pointer from colorAt is read as blue, green, red at indices 0, 1, 2. isRedLightCar is an
 * integer rule that isRedFlooded applies to a sampled box. RGB_TO_HSV1 feeds the hue histogram of
 * compareImgHSV. The three overlap tests grade their ratios through overlapGrade, and every
 * correlation is built from the Pearson accumulator. compareImgHSV is the only function that
 * writes state, into the MY_CAR it is given.
 */
#include "engine/primitives/colour_tests.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/cmp.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/stage_timer.h"
#include "engine/primitives/my_car.h"

namespace {

// Pearson correlation of sample pairs. The sums are kept in double: in
// single precision n*sum(x^2) - sum(x)^2 of a few thousand bytes loses every
// significant digit to cancellation.
struct Pearson {
  // Sample count plus running sums of x, y, x squared, y squared and x times y; add updates all
  // six together.
  double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;

  void add(double x, double y) {
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
  }
  // Equals n squared times the population variance, so it is 0 when every x is equal, e.g. n=3 and
  // x all 5 gives 3*75-225=0.
  double varX() const { return n * sxx - sx * sx; }
  double varY() const { return n * syy - sy * sy; }
  // Unguarded: equal samples give NaN, which compares false everywhere.
  double raw() const { return (n * sxy - sx * sy) / std::sqrt(varX() * varY()); }
  // Guarded: 0 when either side has no spread.
  double guarded() const {
    if (n == 0 || varX() * varY() <= 0) return 0.0;
    return raw();
  }
};

// Index 2 is the channel passed as R everywhere else in this file.
inline int redOf(const CmpIplImage& v, int x, int y) { return colorAt(v, x, y)[2]; }

// The grade ladder shared by the three overlap tests: tried 3, 1, 2.
int overlapGrade(double toFirst, double toSecond, bool strong, double firstLimit,
                 double secondLimit) {
  // Strong wins even when both ratios also pass. Without it, the first ratio is checked first, so
  // toFirst 0.9 and toSecond 0.9 grade 1, not 2.
  if (strong) return 3;
  if (toFirst > firstLimit) return 1;
  if (toSecond > secondLimit) return 2;
  return 0;
}

}  // namespace

bool isRedLightCar(unsigned char R, unsigned char G, unsigned char B) {
  const int r = R, g = G, b = B;
  // Dim pixels, and pixels whose red is not at least 10 above both green and blue, never count as
  // tail-light red.
  if (r < 20 || r - g < 10 || r - b < 10) return false;
  // Ratios are scaled by 1000 in integers, and the +1 keeps a zero divisor out. E.g. r=100, g=40,
  // b=30 gives rg=2439, rb=3225, gb=1290, so the first rule below accepts it.
  const unsigned gb = 1000u * static_cast<unsigned>(g) / static_cast<unsigned>(b + 1);
  const unsigned rg = 1000u * static_cast<unsigned>(r) / static_cast<unsigned>(g + 1);
  const unsigned rb = 1000u * static_cast<unsigned>(r) / static_cast<unsigned>(b + 1);
  if (r > 40 && rg > 1800 && rb > 1800 && gb < 1500) return true;
  if (r > 35 && rg > 2000 && rb > 1800) return true;
  if (r > 20 && g <= 4 && b < 10) return true;
  if (rg > 1600 && gb < 1200 && ((r > 75 && rb > 1900) || (r > 85 && rb > 1700)))
    return true;
  // The remaining rules all need red above 100.
  if (r <= 100) return false;
  if (b <= 63 && g <= 52 && g < b) return true;
  if (g <= 25 && b <= 25) return true;
  if (r > 200 && g <= 99 && b <= 99) return true;
  if (r > 210 && g <= 114 && b <= 114) return true;
  if (rg >= 1376 && r > 160 && g <= b) return true;
  if (r > 110 && g <= 99 && b <= 99 && rg > 1400 && rb > 1240 && gb < 1000) return true;
  if (r > 130 && g <= 99 && b <= 109 && rg > 1600 && rb > 1400 && gb < 1000) return true;
  if (r > 190 && g <= 119 && b <= 139 && rg > 1700 && rb > 1400 && gb < 900) return true;
  // Closeness to white: red's distance from 255 must be under half of green's and under a third of
  // blue's.
  if (r > 200 && r + g + b <= 650 && g <= 199 && b <= 199 &&
      2 * (255 - r) < 255 - g && 3 * (255 - r) < 255 - b)
    return true;
  return false;
}

bool isRedFlooded(const CmpIplImage& view, const MyRect& box) {
  long count = 0;
  // Samples every second row and column and counts each hit as 4, standing for a 2x2 block. A
  // 10x10 box samples 5x5 points; all red gives 100/101, above the one-half cutoff. The +1 in area
  // avoids division by zero.
  for (int y = box.y; y < box.y + box.height - 1; y += 2)
    for (int x = box.x; x < box.x + box.width - 1; x += 2) {
      const unsigned char* p = colorAt(view, x, y);
      if (isRedLightCar(p[2], p[1], p[0])) count += 4;
    }
  const double area = static_cast<double>(box.height) * box.width + 1.0;
  return static_cast<double>(count) / area > 0.5;
}

// v is max/255 and s is (max-min)/max. h is in degrees, with ties going to red first. E.g.
// (0,0,255) gives 240, and (255,0,128) gives -30.1, wrapped to 329.9.
void RGB_TO_HSV1(int r, int g, int b, float& h, float& s, float& v) {
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  v = static_cast<float>(mx) / 255.0f;
  if (v == 0.0f) {
    h = s = 0.0f;
    return;
  }
  s = static_cast<float>(mx - mn) / static_cast<float>(mx);
  if (s == 0.0f) {
    h = 0.0f;
    return;
  }
  const float span = static_cast<float>(mx - mn);
  float hh;
  if (mx == r)
    hh = static_cast<float>(g - b) / span;
  else if (mx == g)
    hh = 2.0f + static_cast<float>(b - r) / span;
  else
    hh = 4.0f + static_cast<float>(r - g) / span;
  h = 60.0f * hh;
  if (h < 0.0f) h += 360.0f;
  h = std::min(std::max(h, 0.0f), 360.0f);
}

// Samples every fourth pixel from startRow down to 40 rows above the bottom, between x = max(80,
// box.x-30) and 80 columns from the right edge. Each hit adds 4 to total, and also to inArea when
// isInAreaOfInterest accepts it. The results come back only through the two counters; the return
// value is always 0.
int getRedRect(const CmpIplImage& view, int mode, int& total, const MyRect& box,
               int startRow, int& inArea) {
  StageScope timed(EngineStage::kLights);
  total = 0;
  inArea = 0;
  for (int y = std::max(startRow, 0); y < view.height - 40; y += 4) {
    for (int x = std::max(80, box.x - 30); x < view.width - 80; x += 4) {
      const unsigned char* p = colorAt(view, x, y);
      const int B = p[0], G = p[1], R = p[2];
      // Pixels whose green exceeds blue by more than 25 are never counted.
      if (G > B + 25) continue;
      // 10*R > 18*G is R > 1.8*G in integers. Mode 0 drops the R > 70 requirement of that ratio
      // rule.
      const bool counted =
          B == 1 ||
          ((R >= B || G <= B) && 10 * R > 18 * G && 10 * R > 18 * B &&
           10 * G < 15 * B && (mode == 0 || R > 70)) ||
          (R > 200 && G < 100 && B < 100) || (R > 100 && G < 60 && B < 50) ||
          (R > 140 && B < 90 && G < 80 && B > G && B - G < 26) ||
          (R > 150 && B < 125 && G < 125 && B > G && B - G < 26);
      if (!counted) continue;
      total += 4;
      if (isInAreaOfInterest(x, y, 0, 0)) inArea += 4;
    }
  }
  return 0;
}

int checkOverlap(Cmp* cmp, const MyRect& b) {
  if (cmp == nullptr || cmp->emptyBox()) return 0;
  // A component under 5 high has its box widened by 3 on every side before the intersection is
  // taken.
  const int g = cmp->Dy() < 5 ? 3 : 0;
  const long x0 = static_cast<long>(cmp->minx) - g, x1 = static_cast<long>(cmp->maxx) + g;
  const long y0 = static_cast<long>(cmp->miny) - g, y1 = static_cast<long>(cmp->maxy) + g;
  const float fill = cmp->boxBySizeR();
  const int a = truncToInt(fill * (cmp->Dx() + static_cast<float>(g)) *
                           (cmp->Dy() + static_cast<float>(g)));
  const int bb = truncToInt(fill * static_cast<float>(b.width) *
                            static_cast<float>(b.height));
  const long ix = std::min(x1, static_cast<long>(b.x) + b.width) - std::max(x0, static_cast<long>(b.x));
  const long iy = std::min(y1, static_cast<long>(b.y) + b.height) - std::max(y0, static_cast<long>(b.y));
  if (a == 0 || bb == 0 || ix < 1 || iy < 1) return 0;
  const double K = static_cast<double>(ix) * static_cast<double>(iy);
  // Both areas carry the same boxBySizeR factor. E.g. a=200, bb=400 and intersection 180 give ka
  // 0.9 and kb 0.45; that is not strong, and ka > 0.3 grades 1.
  const double ka = K / a, kb = K / bb;
  return overlapGrade(ka, kb, ka > 0.8 && kb > 0.65 && fill > 0.6, 0.3, 0.3);
}

int checkOverlapLine(Cmp* cmp, const MyRect& b) {
  if (cmp == nullptr || cmp->emptyBox()) return 0;
  const int w = truncToInt(cmp->Dx());
  // Applies only to components under 12 high whose top lies within 4 rows of the box top. Only the
  // horizontal overlap is graded; oy just has to be positive.
  if (!(cmp->Dy() < 12) || std::abs(cmp->miny - b.y) >= 5 || b.width == 0 || w == 0)
    return 0;
  const long ox = std::min(static_cast<long>(b.x) + b.width, static_cast<long>(cmp->maxx)) -
                  std::max(static_cast<long>(b.x), static_cast<long>(cmp->minx));
  const long oy = std::min(static_cast<long>(b.y) + b.height, static_cast<long>(cmp->maxy)) -
                  std::max(static_cast<long>(b.y), static_cast<long>(cmp->miny));
  if (ox < 1 || oy < 1) return 0;
  const double ow = static_cast<double>(ox) / w;
  const double ob = static_cast<double>(ox) / b.width;
  // E.g. overlap 18, w 20 and box width 40 give ow 0.9 and ob 0.45, which grades 1.
  return overlapGrade(ow, ob, ow > 0.8 && ob > 0.65 && cmp->boxBySizeR() > 0.6, 0.7, 0.58);
}

int checkOverlapRectsLine(const MyRect& a, const MyRect& b) {
  // Vertical position is ignored: only the x extents are compared.
  if (a.width == 0 || b.width == 0) return 0;
  const long ox = std::min(static_cast<long>(a.x) + a.width, static_cast<long>(b.x) + b.width) -
                  std::max(static_cast<long>(a.x), static_cast<long>(b.x));
  if (ox < 1) return 0;
  const double oa = static_cast<double>(ox) / a.width;
  const double ob = static_cast<double>(ox) / b.width;
  return overlapGrade(oa, ob, oa > 0.8 && ob > 0.65, 0.7, 0.58);
}

namespace {

// The three sample-count conditions under which a mean is trusted.
bool trustedMean(int n, float m) {
  // A bright mean is trusted from 20 samples, a dark mean (32 or below) only from 51.
  return n > 500 || (m > 32 && n > 19) || (m <= 32 && n > 50);
}

}  // namespace

void imageAvg(const CmpIplImage& view, float& darkMean, float& mean,
              int& brightCount, int row, float& meanAbove) {
  // d scales steps and row offsets to the view's size. E.g. fullWidth 1280 and width 640 give d=2,
  // steps 8 and 16, and a band from row+40 to row+90.
  int d = view.width > 0 ? view.fullWidth / view.width : 1;
  if (d < 1) d = 1;
  const int s16 = std::max(16 / d, 1), s32 = std::max(32 / d, 1);
  long darkSum = 0, bandSum = 0, allSum = 0;
  int darkN = 0, bandN = 0, allN = 0;
  const int yEnd = std::min(row + 180 / d, view.height - 10);
  for (int y = std::min(row + 80 / d, view.height - 80 / d); y < yEnd; y += s16) {
    for (int x = 0; x < view.width; x += s32) {
      const int v = grayAt(view, x, y);
      allSum += v;
      ++allN;
      // Zero and values of 150 or more are left out of both means. Values under 85 feed the dark
      // mean as well as the band mean.
      if (v == 0 || v >= 150) continue;
      if (v < 85) {
        darkSum += v;
        ++darkN;
      }
      bandSum += v;
      ++bandN;
    }
  }
  brightCount = 0;
  for (int y = 0; y < view.height; y += s16)
    for (int x = 0; x < view.width; x += s16)
      if (grayAt(view, x, y) > 210) ++brightCount;

  // With no dark samples, nd=1 and md=0 fail trustedMean, so darkMean falls back to the mean of
  // all samples.
  const int nd = std::max(darkN, 1);
  const float md = static_cast<float>(darkSum) / static_cast<float>(nd);
  darkMean = trustedMean(nd, md)
                 ? md
                 : (allN > 0 ? static_cast<float>(allSum) / static_cast<float>(allN) : 0.0f);
  const int nb = std::max(bandN, 1);
  const float mb = static_cast<float>(bandSum) / static_cast<float>(nb);
  if (trustedMean(nb, mb)) {
    mean = mb;
  } else {
    // An untrusted band mean zeroes mean and also replaces darkMean with the all-sample mean,
    // divided by allN+1.
    mean = 0.0f;
    darkMean = static_cast<float>(allSum) / static_cast<float>(allN + 1);
  }

  long aboveSum = 0;
  int aboveN = 0;
  // meanAbove covers only the rows above row.
  for (int y = 0; y < row && y < view.height; y += s16)
    for (int x = 0; x < view.width; x += s32) {
      aboveSum += grayAt(view, x, y);
      ++aboveN;
    }
  meanAbove = aboveN > 0 ? static_cast<float>(aboveSum) / static_cast<float>(aboveN) : 0.0f;
}

double compareImgHSV(const CmpIplImage& view, MY_CAR* car, const int* stored,
                     int mode) {
  if (car == nullptr || stored == nullptr) return 0.0;
  // Width -1 marks that no box was used, so every early return leaves it set.
  car->hueBoxUsed.width = -1;
  MyRect box;
  // The box is chosen only when the car's frameStartMode equals mode and the matching stored box
  // is non-empty.
  if (car->frameStartMode == 2 && mode == 2 && car->hueBoxDay.width >= 1) {
    box = car->hueBoxDay;
    car->hueBoxUsed = box;
  } else if (car->frameStartMode == 1 && mode == 1 && car->hueBoxNight.width >= 1) {
    box = car->hueBoxNight;
    car->hueBoxUsed = box;
  } else if (car->frameStartMode == 0 && mode == 0 && car->hueBoxShadow.width >= 1) {
    box = car->hueBoxShadow;
    const int k = view.width <= 620 ? 2 : 1;
    // The shadow box is recorded doubled for views 620 wide or less.
    car->hueBoxUsed = createRect(box.x * k, box.y * k, box.width * k, box.height * k);
  } else {
    return 0.0;
  }
  const long right = static_cast<long>(box.x) + box.width - 1;
  const long bottom = static_cast<long>(box.y) + box.height - 1;
  // The box must lie wholly inside the view, with its far corner beyond 10 in both axes.
  if (box.x < 0 || box.y < 0 || box.x >= view.width || box.y >= view.height ||
      right >= view.width || bottom >= view.height || right < 10 || bottom < 10)
    return 0.0;

  // Bin = hue/4, so 329.9 lands in bin 82. Index 90 can receive a hue of exactly 360, but only
  // bins 0-89 are compared.
  int current[91] = {};
  for (int y = box.y; y < bottom; ++y)
    for (int x = box.x; x < right; ++x) {
      const unsigned char* p = colorAt(view, x, y);
      float h, s, v;
      RGB_TO_HSV1(p[2], p[1], p[0], h, s, v);
      // Mode 1 counts every pixel; other modes skip dark (v <= 0.1) and grey (s <= 0.15) pixels.
      if (mode == 1 || (static_cast<double>(v) > 0.1 && static_cast<double>(s) > 0.15))
        ++current[static_cast<int>(h) / 4];
    }
  Pearson p;
  for (int i = 0; i < 90; ++i) p.add(stored[i], current[i]);
  // A flat histogram on either side returns 0 and leaves hueCorrelation unchanged.
  if (p.varX() * p.varY() <= 0) return 0.0;
  const double r = p.raw();
  car->hueCorrelation = static_cast<float>(r);
  return r;
}

double compareImgC(const CmpIplImage& first, const CmpIplImage& second) {
  Pearson p;
  // Every 16th pixel of first is read at the same point in second. The unguarded correlation is
  // NaN when either side is uniform.
  for (int y = 0; y < first.height; y += 16)
    for (int x = 0; x < first.width; x += 16)
      p.add(redOf(first, x, y), redOf(second, x, y));
  return p.raw();
}

double compareImgRect(const CmpIplImage& first, const CmpIplImage& second,
                      const MyRect& box) {
  Pearson p;
  // Rows stop before first.height-1; the columns are not clipped.
  const int yEnd = std::min(first.height - 1, box.y + box.height);
  for (int y = box.y; y < yEnd; ++y)
    for (int x = box.x; x < box.x + box.width; ++x)
      p.add(redOf(first, x, y), redOf(second, x, y));
  return p.guarded();
}

double compareImgShadow(const CmpIplImage& view, const MyRect& box) {
  // Correlates the box with the equal-sized patch directly above it, which must start at row 10 or
  // lower down.
  if (box.y - box.height < 10) return 0.0;
  Pearson p;
  for (int y = box.y; y <= box.y + box.height - 2; ++y)
    for (int x = box.x; x <= box.x + box.width - 2; ++x)
      p.add(grayAt(view, x, y), grayAt(view, x, y - box.height));
  return p.guarded();
}
