// The day detector's dark threshold: the gray level below which a pixel of
// the working view counts as shadow. The lane candidate L is the valley
// after the first peak of the lane's histogram, the road estimate a first T
// from the road's histogram, the followed box's statistics measure the car,
// the reconciliation (shadow_threshold_rules.cpp) moves T and the result is
// limited to 5..152.

#include "engine/vehicles/shadow_threshold.h"

#include <algorithm>
#include <cmath>

#include "engine/primitives/day_night.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/my_car.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_detector.h"

namespace shadow_threshold {

void LevelHistogram::add(int level, int weight) {
  if (level >= 0 && level < kLevels) count[level] += weight;
}

void LevelHistogram::accumulate() {
  int sum = 0;
  for (int i = 0; i < kLevels; ++i) {
    sum += count[i];
    cumulative[i] = sum;
  }
}

int LevelHistogram::at(int level) const {
  return level >= 0 && level < kLevels ? count[level] : 0;
}

int cumulativeAt(const LevelHistogram& h, int level) {
  if (level < 0) return 0;
  return h.cumulative[std::min(level, kLevels - 1)];
}

bool laneBordersAt(int row, int scale, int& left, int& right) {
  const int full = row * scale;
  if (scale < 1 || full < 0 || full >= kSceneRows) return false;
  const int l = lanesOfInterest[full][0];
  const int r = lanesOfInterest[full][1];
  if (l == 1000 || r == -1000) return false;
  left = l / scale;
  right = r / scale;
  return true;
}

int getLaneTresh(const CmpIplImage& view, float, float, float, float, float,
                 float topRow, const MY_CAR& car, int hint, int scale) {
  const int viewH = view.height;
  int start = truncToInt(topRow + 5.0f);
  int end = truncToInt(std::min(topRow + 60.0f, static_cast<float>((viewH - 10) / scale)));
  if (car.detectionMode == 0 && car.shadowBox.width >= 1) {
    start = car.shadowBox.y + 1;
    end = car.shadowBox.y + car.shadowBox.height + 9;
  }
  const int stop = std::min(end + 1, viewH - 3);

  auto columnsOf = [&](int row, int cols[3]) {
    int left, right;
    if (!laneBordersAt(row, scale, left, right)) return false;
    cols[0] = left + 5;
    cols[1] = left + (right - left) / 2;
    cols[2] = right - 5;
    return true;
  };

  // First scan: the darkest gray at the borders and the middle, and the
  // brightest.
  int darkest = 999, darkestRow = -1, brightest = -1;
  for (int r = start; r < stop; r += 2) {
    int cols[3];
    if (!columnsOf(r, cols)) continue;
    for (int c : cols) {
      const int v = grayAt(view, c, r);
      if (v < darkest) {
        darkest = v;
        darkestRow = r;
      }
      brightest = std::max(brightest, v);
    }
  }
  if (darkestRow < 0) return 0;
  const int f = brightest - 30;

  // Second scan: the sharpest dark-above-bright step from the darkest row on.
  const int ceiling = darkest <= 50 ? darkest + 20 : darkest <= 70 ? darkest + 30 : darkest + 40;
  const int S = car.shadowThreshold;
  int u = 0, upper = 0, lower = 0, own = 0;
  for (int r = darkestRow; r < stop; r += 2) {
    int cols[3];
    if (!columnsOf(r, cols)) continue;
    for (int c : cols) {
      const int up = grayAt(view, c, r - 1), down = grayAt(view, c, r + 1);
      const int step = truncToInt((down - up) * 0.5);
      if (step > u && (car.shadowBox.width > 0 || down <= 139) &&
          up < std::max(100, S) && up < ceiling) {
        u = step;
        upper = up;
        lower = down;
        own = grayAt(view, c, r);
      }
    }
  }
  if (u <= 2) return 0;
  int margin = 0;
  if (own >= 20) {
    if (upper > 90) margin = 20;
    else if (upper > 70) margin = 10;
    else margin = lower - upper < 40 ? (lower - upper) / 2 : 20;
  }
  const int P = upper + margin;
  if (S > P && (S < lower + 10 || (S < darkest + 30 && S < f)))
    return S - P > 25 && u > 10 ? (P + S) / 2 : S;
  if (hint != -1 && std::abs(hint - upper) <= 5 && lower > 50 && upper < 40 && darkest < 20)
    return std::min(hint, upper + 3);
  return P;
}

}  // namespace shadow_threshold

using namespace shadow_threshold;

namespace {

// The last 270 non-zero counts of the lane histogram walk and their spread.
class CountRing {
 public:
  void push(int c) {
    if (c == 0) return;
    values_[next_] = static_cast<float>(c);
    next_ = (next_ + 1) % kSize;
    n_ = std::min(n_ + 1, kSize);
  }
  // Population standard deviation over the kept values.
  float spread() const {
    if (n_ == 0) return 0.0f;
    double sum = 0.0, sq = 0.0;
    for (int i = 0; i < n_; ++i) sum += values_[i];
    const double mean = sum / n_;
    for (int i = 0; i < n_; ++i) sq += (values_[i] - mean) * (values_[i] - mean);
    return static_cast<float>(std::sqrt(sq / n_));
  }

 private:
  static constexpr int kSize = 270;
  float values_[kSize] = {};
  int next_ = 0, n_ = 0;
};

// Counts `v`'s gray over rows [r0, r1) and columns [c0, c1) on a grid of
// `step`. The grid is not clipped: a row or column outside the view reads the
// nearest one, so a band starting above the picture still samples on its own
// grid and counts the top row once for each row above it.
void countGrid(const CmpIplImage& v, LevelHistogram& h, int r0, int r1, int c0, int c1,
               int step, int weight, long* total) {
  for (int r = r0; r < r1; r += step)
    for (int c = c0; c < c1; c += step) {
      h.add(grayAt(v, c, r), weight);
      if (total != nullptr) *total += weight;
    }
}

}  // namespace

namespace shadow_threshold {

Histograms buildHistograms(const shadowDetector& d, const CmpIplImage& v, int bandTop,
                           int bandLeft) {
  // The road's samples binned by gray / 10 and the funnel histogram between
  // the area of interest's bounds are not built: no rule reads them.
  const int s = d.scale >= 1 ? d.scale : 1;
  const int step = std::max(2 / s, 1);
  const int weight = step * step;
  const MyRect& b = d.lastBox;
  const float topY = d.topY;
  Histograms h;
  countGrid(v, h.road, bandTop, v.height - 40 / s, bandLeft, 5 * v.width / 7, step, weight,
            &h.roadWeight);
  if (topY > 0.0f && b.width >= 1)
    countGrid(v, h.box, b.y, b.y + b.height - 1, b.x, b.x + b.width - 1, step, weight,
              nullptr);
  if (topY > 0.0f) {
    // The end bound is a full-resolution row compared with the working row,
    // so at scale 2 the scan runs on to the last built row of the lanes
    // table; its empty rows (skipped) keep it inside the table and the view.
    int first = truncToInt(topY + 2.0f);
    int end = s * (v.height - 10);
    if (b.width >= 1) {
      first = std::max(first, b.y - 5);
      end = std::min(end, s * (b.y + b.height - 1) + 8);
    }
    for (int r = std::max(first, 0); r < end; r += step) {
      int left, right;
      if (!laneBordersAt(r, s, left, right)) continue;
      if (left <= 10 || right >= v.width - 10) continue;
      for (int c = left; c < right; c += step) h.lane.add(grayAt(v, c, r), weight);
    }
  }
  h.road.accumulate();
  h.box.accumulate();
  h.lane.accumulate();
  return h;
}

// The lane candidate, the first valley after the first clear peak
// of the lane histogram, corrected against the last box.
int laneCandidate(const shadowDetector& d, const Histograms& h, const CmpIplImage& v) {
  const int C = d.chosenThreshold;
  const int s = d.scale;
  const MyRect& b = d.lastBox;
  const bool haveBox = b.width >= 1;
  const LevelHistogram& lane = h.lane;
  const int largest = d.myCar->largestLaneArea;

  const bool run = d.topY > 0.0f &&
                   (!haveBox || isInLaneOfInterest(s * (b.x + b.width / 2),
                                                   s * (b.y + b.height / 2)));
  int L = -1;
  if (!run) return C >= 30 ? C : -1;

  // Parameters.
  int minPeak = 50, floorCount = 20;
  const int belowBox = grayAt(v, b.x + b.width / 2, b.y + b.height + 7);
  if (haveBox) {
    const float A = static_cast<float>(b.width * std::min(b.width / 3, b.height));
    if (truncToInt(A / 4.5) > 50) minPeak = truncToInt(A / 4.5);
    if (b.width <= 83) floorCount = b.width / 4;
    if (belowBox > C + 30 && C <= 89)
      minPeak = truncToInt(std::max(0.5 * A, static_cast<double>(minPeak)));
  } else {
    minPeak = largest > 2000 ? largest / 10 : largest > 1000 ? largest / 5
                                              : largest >= 100 ? largest / 2 : 50;
  }

  // Peak walk.
  CountRing ring;
  int P = lane.at(0);
  int k = 0;
  float spreadPeak = 0.0f;
  for (int lv = 1; lv <= 149; ++lv) {
    const int c = lane.at(lv);
    ring.push(c);
    const bool localMax = (c > lane.at(lv - 1) && c >= lane.at(lv + 1)) ||
                          (c >= lane.at(lv - 1) && c > lane.at(lv + 1));
    const bool sharp = P / (c + 1) > 5;
    if ((P >= 41 && sharp) ||
        (localMax && c > floorCount && (cumulativeAt(lane, lv) > minPeak || sharp))) {
      P = std::max(P, c);
      spreadPeak = P > 0 ? ring.spread() / static_cast<float>(P) : 0.0f;
      k = P > lane.at(0) ? lv : 0;
      break;
    }
    P = std::max(P, c);
  }

  // Divisors.
  double dA = spreadPeak < 0.38f ? 2.8 : 3.7;
  double dB = spreadPeak < 0.38f ? 1.8 : 2.7;

  // Valley walk, with the last box able to cut it short.
  const int B = s * s * b.width * b.height;
  const bool boxAboveBottom = haveBox && b.y + b.height - 1 < v.height - 10;
  float spreadValley = 0.0f;
  int valley = -1, valleyCount = 0;
  bool cutShort = false;
  const int examineAbove = largest > 15002 ? 5000 : largest / 3;
  for (int j = k + 1; j <= 149; ++j) {
    const int cb = cumulativeAt(h.box, j);
    if (boxAboveBottom &&
        cb > s * s * b.width * std::min(b.height, 20) / 2.2 &&
        (cb > B || j > C || grayAt(v, v.width / (2 * s), 5) < j ||
         (j <= 59 && cb > s * s * b.width * std::min(b.height, 30) / 1.6))) {
      // Much of the box is darker than j: place L from the box.
      cutShort = true;
      valley = j;
      if (cb > B) {
        L = j;
      } else if (b.height >= 21) {
        L = j + 4;
      } else {
        int t = j;
        if (j < C && b.y + b.height + 7 < v.height - 20) {
          const int dd = belowBox - j;
          if (dd >= 7 || grayAt(v, b.x + b.width / 2, b.y + b.height + 3) - j >= 7) {
            t = j + dd / 7;
            if (t > C && cumulativeAt(h.box, t) > B) t = C;
          }
        }
        if (cumulativeAt(h.box, t) > B && t > C) t = C;
        L = t;
        if (t >= 31 && cumulativeAt(h.box, t) < B / 1.75) {
          for (bool moved = true; moved;) {
            moved = false;
            for (int n = L + 1; n <= std::min(L + 9, 149); ++n) {
              if (lane.at(n) < lane.at(L)) {
                if (lane.at(n) != 0) {
                  L = n;
                  moved = true;
                }
                break;
              }
            }
          }
        }
      }
      break;
    }
    const int c = lane.at(j);
    ring.push(c);
    if (P > 1000 && spreadValley < 0.34f) {
      dB = 1.6;
      if (spreadValley < 0.24f && cumulativeAt(lane, j) > 10000) dB = 1.3;
    }
    if (!(cumulativeAt(lane, j) > examineAbove || haveBox || d.lostCount > 10)) continue;
    if (c < P / dB && (std::abs(c - lane.at(j + 1)) < 10 || c < P / dA ||
                       (c < lane.at(j - 1) && c < lane.at(j + 1)))) {
      valley = j;
      valleyCount = c;
      L = j + (c >= 1 ? std::min(j / 10, 6) : 0);
      if (spreadValley > 0.0f && spreadValley < 0.35f && s * b.height >= 31 &&
          c < lane.at(j - 1) - 50 && c < lane.at(j + 1) - 50)
        L = j;
      break;
    }
    if (c > P) {
      P = c;
      spreadValley = ring.spread() / static_cast<float>(P);
      if (spreadValley < 0.28f) {
        dA = 1.6;
        dB = 1.4;
      }
    }
  }

  // Corrections against the last box; they measure the box, so they run
  // only when there is one.
  if (valley >= 0 && !cutShort && haveBox) {
    if (L < C && b.y + b.height + 7 < v.height - 20) {
      const int dd = belowBox - L;
      if (dd >= 7 || grayAt(v, b.x + b.width / 2, b.y + b.height + 3) - L >= 7) L += dd / 7;
      L = std::min(L, C);
    }
    if (L < C && C >= 31 && L < 40 && cumulativeAt(h.box, L) < B / 1.5) L += 3;
    if (L < C && C >= 31 && cumulativeAt(h.box, C) < B / 1.5) L = C;
    if (C >= 31 && C < L && cumulativeAt(h.box, L) > 1.2 * B) L = C;
    if (C >= 31 && valleyCount < P / 2.5 && spreadPeak < 0.22f && L >= C &&
        cumulativeAt(h.box, L) > 1.1 * B)
      L = C - 3;
    if (L >= 0 && L <= 9 && cumulativeAt(h.box, L) < B / 1.3 && L - valley <= 9) {
      for (bool again = true; again;) {
        again = false;
        for (int n = L + 1; n <= std::min({L + 9, 149, 14}); ++n) {
          if (lane.at(n) < lane.at(L)) {
            again = lane.at(n) != 0;
            L = n;
            break;
          }
        }
      }
    }
  }

  // A lane level far from the last result on a small tracked box is not trusted.
  if (k == 0 && C - L >= 31) L = C;
  if (L - C >= 31 && haveBox && b.width * b.height < 1000 && d.trackCount >= 11) L = C;
  return L;
}

// The road estimate: the road's dark, median and darkest levels and the first T.
void roadEstimate(const shadowDetector& d, const Histograms& h, float mDark,
                  float previous, float mAbove, float mLong, RuleInputs& in) {
  const LevelHistogram& road = h.road;
  const int C = d.chosenThreshold;
  const int need = mDark < 32 ? 201 : 501;
  in.D = 0;
  for (int lv = 0; lv < kLevels; ++lv)
    if (road.cumulative[lv] >= need) {
      in.D = lv;
      break;
    }
  in.M = 0;
  for (int lv = 0; lv < kLevels; ++lv)
    if (road.cumulative[lv] > h.roadWeight / 2) {
      in.M = lv;
      break;
    }
  in.E = 0;
  for (int lv = 1; lv < kLevels; ++lv)
    if (road.cumulative[lv] >= 1) {
      in.E = lv - 1;
      break;
    }
  const int D = in.D;
  const float Df = static_cast<float>(D);
  int T;
  if (cumulativeAt(road, D) < 500) {
    T = mDark < 50 ? truncToInt(std::min(Df - 5, mDark - 5))
                   : truncToInt(std::min(Df - 10, mDark - 10));
  } else if (Df > mDark || (mDark < 70 && mDark - Df < 15)) {
    T = truncToInt(mDark - 10);
  } else if (Df < mDark - 20) {
    T = D + 15;
  } else if (Df < mDark - 15) {
    T = D + 10;
  } else if (Df < mDark - 10) {
    T = D + 5;
  } else if (Df < mDark - 5) {
    T = D;
  } else {
    T = D - 5;
  }
  if (T < 35) {
    if (D < 20) T = std::max(30, truncToInt(mDark - 15));
    else if (D < 50 && mDark - 15 < 30) T = truncToInt(std::max(Df, mDark - 10));
  }
  if (mDark > 85 && T < 60) T = truncToInt(std::min(mDark - 30, 65.0f));
  const float rise = static_cast<float>(T) - previous;
  if (rise > 8 && rise < 12 && d.lostCount == 0 && C != -1)
    T = truncToInt((static_cast<float>(T) + previous) * 0.5);
  if (mLong > 80 && T < 50) {
    if (mAbove > 135) T += 10;
    else if (mAbove > 130 && C >= 51) T = C;
  }
  if (mLong < 80 && T > 60) T -= 10;
  if (T - D > 20) {
    if (T > C && C >= 6) T = C;
    else T = (T + std::max(D, 10)) / 2;
  }
  if (T < 25 && C >= 31) T = C;
  if (T >= 31 && T <= 39 && C >= 51) T = C;
  in.T = T;
}

// The followed box's centre brightness and gray statistics.
void followedBoxStatistics(shadowDetector& d, const CmpIplImage& v, RuleInputs& in) {
  const MY_CAR& car = *d.myCar;
  const MyRect& sb = car.shadowBox;
  in.Bmid = in.Btop = -1;
  if (sb.width < 1) return;
  const int cx = sb.x + sb.width / 2;
  if (sb.width >= 21) {
    for (int x = cx - 10; x <= cx + 9; ++x) {
      in.Bmid = std::max(in.Bmid, static_cast<int>(grayAt(v, x, sb.y + sb.height / 2)));
      in.Btop = std::max(in.Btop, static_cast<int>(grayAt(v, x, sb.y + 2)));
    }
  }
  int r0, r1;
  if (car.detectionMode != 0) {
    r0 = sb.y + sb.width / 2 + 6;
    r1 = std::min(sb.y + sb.width / 2 + 21, v.height - 20);
    if (r0 >= v.height - 35) {
      r0 = sb.y + sb.height - 1;
      r1 = v.height - 20;
    }
  } else {
    r0 = sb.y;
    r1 = sb.y + sb.height - 1;
  }
  // An empty row range still measures the column at its first row.
  int darkest = grayAt(v, cx, r0 - 1);
  for (int r = r0; r < r1; ++r) darkest = std::min(darkest, static_cast<int>(grayAt(v, cx, r)));
  d.carMinGray = darkest;
  long sum = 0, n = 0;
  for (int r = std::max(sb.y, 0); r < std::min(sb.y + sb.height, v.height); ++r)
    for (int x = std::max(sb.x, 0); x < std::min(sb.x + sb.width, v.width); ++x) {
      sum += grayAt(v, x, r);
      ++n;
    }
  d.carMeanGray = n > 0 ? static_cast<int>(sum / n) : 0;
}

// The single grays the rules probe, each through the view's clamped reader.
void probeGrays(const shadowDetector& d, const CmpIplImage& v, int horizonCol, int hoodRow,
                RuleInputs& in) {
  const int s = d.scale, W = v.width, H = v.height;
  const MyRect& b = d.lastBox;
  const MyRect& sb = d.myCar->shadowBox;
  auto I = [&v](int x, int y) { return static_cast<int>(grayAt(v, x, y)); };
  in.g = I(horizonCol, hoodRow - 20 / s);
  in.q = 255;
  for (int r = H - 54 / s; static_cast<float>(r) > d.topY + 10 && r >= 0; r -= 4)
    for (int c = W / 4; c < 3 * W / 4; c += 4) in.q = std::min(in.q, I(c, r));
  in.z = I(W / 2, H - 25);
  in.bottomCentre80 = I(W / 2, H - 80 / s);
  const int bx = b.x + b.width / 2;
  in.p4 = I(bx, b.y + b.height + 4);
  in.p10 = I(bx, b.y + b.height - 1 + 10 / s);
  in.pm = I(bx, b.y + b.height / 2);
  in.pc = I(bx, b.y + b.height / 2 + s + 4);
  in.pcEdge = I(bx < 50 ? 1 : 0, b.y + b.height / 2 + 1);
  in.pt = I(bx, b.y + 20);
  in.pt15 = I(bx, b.y + 15);
  in.pa = I(b.x + 5, b.y + b.height / 2);
  in.pb = I(b.x + b.width - 6, b.y + b.height / 2);
  in.b20 = I(W / 2, H - 20);
  in.b40 = I(W / 2, H - 40 / s);
  in.b70 = I(W / 2, H - 70 / s);
  in.b80 = I(W / 2, H - 80 / s);
  in.b90 = I(W / 2, H - 90);
  in.b160 = I(W / 2, H - 160 / s);
  in.shadowBoxLeft = I(sb.x + 5, sb.y + sb.height / 2);
  in.mid = I(W / 2, H / 2);
  in.mid10 = I(W / 2, H / 2 - 10);
  in.mid15 = I(W / 2, H / 2 - 15);
  const int tx = truncToInt(d.topX), ty = truncToInt(d.topY);
  in.laneTop5 = I(tx, ty + 5);
  in.laneTop10 = I(tx, ty + 10);
  in.laneTop36 = I(tx, ty + 36);
  in.hoodCentre = I(W / 2, hoodRow / s);
  // The lane-top column's darkest gray near bright-above-dark steps.
  in.v = 999;
  if (d.topY > 20 && d.topX > 10 && d.topX < W - 10 && H - 20 > d.topY) {
    const int fall = in.mDark >= 75 ? 25 : 20;
    for (int r = H - 20; static_cast<float>(r) > d.topY; --r)
      if ((I(tx, r - 1) - I(tx, r + 1)) / 2 > fall)
        for (int k = 0; k < 4; ++k) in.v = std::min(in.v, I(tx, r - k));
  }
}

}  // namespace shadow_threshold

void shadowDetector::calculateThreshold(int, int horizonColumn, int bandTop, int hoodRow,
                                        int bandLeft, int, float darkMean,
                                        float previousThreshold, float bandMean,
                                        float meanAbove, float stripMean,
                                        float longMean) {
  ++thresholdCalls;
  threshold = 0;
  if (grayView == nullptr || myCar == nullptr) return;
  const CmpIplImage& v = *grayView;
  const int s = scale >= 1 ? scale : 1;
  const Histograms h = buildHistograms(*this, v, bandTop, bandLeft);

  RuleInputs in;
  in.C = chosenThreshold;
  in.mDark = darkMean;
  in.mAbove = meanAbove;
  in.bm = bandMean;
  in.strip = stripMean;
  in.scale = s;
  in.viewW = v.width;
  in.viewH = v.height;

  in.L = laneCandidate(*this, h, v);
  roadEstimate(*this, h, darkMean, previousThreshold, meanAbove, longMean, in);
  threshold = in.T;
  followedBoxStatistics(*this, v, in);

  const MY_CAR& car = *myCar;
  in.Nc = carMinGray;
  in.Mc = carMeanGray;
  in.shadowBox = car.shadowBox;
  in.W = car.shadowBox.width;
  in.H = car.shadowBox.height;
  in.box = lastBox;
  in.mode = car.detectionMode;
  in.frameStartMode = car.frameStartMode;
  in.carGrayAvg = car.carGrayAvg;
  in.carGrayMax = car.carGrayMax;
  in.carFill = car.carFill;
  in.roadTexture = car.roadTexture;
  in.roadLuma = car.roadLuma;
  in.trackCount = trackCount;
  in.lostCount = lostCount;
  in.missCount = missCount;
  in.topX = topX;
  in.topY = topY;
  in.fillRatio = fillRatio;
  in.candidateBoxCount = candidateBoxCount;
  in.bigBlobHold = bigBlobHold;
  in.isBridge = isBridge;
  in.road = &h.road;
  in.boxHist = &h.box;
  in.lane = &h.lane;
  in.lastLaneThreshold = lastLaneThreshold;
  in.hold = laneHold;
  probeGrays(*this, v, horizonColumn, hoodRow, in);
  if (topY > 0.0f)
    in.laneLevel = getLaneTresh(v, leftX, leftY, rightX, rightY, topX, topY, car,
                                chosenThreshold, s);

  reconcile(in);

  lastLaneThreshold = in.lastLaneThreshold;
  laneHold = in.hold;
  threshold = std::min(std::max(in.T, 5), 152);
  chosenThreshold = threshold;
  myCar->shadowThreshold = threshold;
}
