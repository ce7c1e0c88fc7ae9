// Edge mask of bright markings and their components.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/primitives/results_data.h"
#include "engine/lanes/find_lanes.h"
#include "engine/lanes/lane_frame.h"
#include "engine/lanes/lane_math.h"
#include "engine/primitives/buffer_access.h"
#include "engine/primitives/components.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/my_car.h"

using velmora::entryAt;
using velmora::entrySet;
using velmora::planeSet;

namespace {

constexpr unsigned char kMarked = 253;

// Samples of a row tested together, so that the compiler can test a block as
// one vector.
constexpr int kEdgeBlock = 16;

// The edge test of isLaneEdge on `count` samples of one row, columns
// first, first + step, ...: `up`, `mid` and `down` are the rows two above,
// at and two below the samples (already held inside the picture), and every
// sample's columns +-2 lie inside the row. With `keep`, out[k] is `mark` for
// an edge point and 0 otherwise; returns how many edge points there are.
template <int step, bool keep>
int edgeSamples(const unsigned char* up, const unsigned char* mid, const unsigned char* down,
                int first, int count, int thr, int contrast, unsigned char mark,
                unsigned char* out) {
  // Both diagonals are always read (no branch), so a block is one vector.
  auto edge = [&](int x) {
    return (mid[x] > thr) & ((up[x - 2] - down[x + 2] > contrast) |
                             (up[x + 2] - down[x - 2] > contrast));
  };
  int found = 0;
  int k = 0;
  for (; k + kEdgeBlock <= count; k += kEdgeBlock) {
    const int x0 = first + k * step;
    int blockFound = 0;
    for (int i = 0; i < kEdgeBlock; ++i) {
      const int e = edge(x0 + i * step);
      if (keep) out[k + i] = static_cast<unsigned char>(mark & -e);
      blockFound += e;
    }
    found += blockFound;
  }
  for (; k < count; ++k) {
    const int e = edge(first + k * step);
    if (keep) out[k] = static_cast<unsigned char>(mark & -e);
    found += e;
  }
  return found;
}

}  // namespace

bool isLaneEdge(const CmpIplImage& gray, int x, int y, int thr, int contrast) {
  if (grayAt(gray, x, y) <= thr) return false;
  return grayAt(gray, x - 2, y - 2) - grayAt(gray, x + 2, y + 2) > contrast ||
         grayAt(gray, x + 2, y - 2) - grayAt(gray, x - 2, y + 2) > contrast;
}

namespace {

template <int step>
int laneEdgeRowBy(const CmpIplImage& g, int y, int first, int count, int thr, int contrast,
                  unsigned char mark, unsigned char* out) {
  auto row = [&g](int r) {
    return g.imageData + static_cast<long>(velmora::clampIndex(r, g.height)) * g.fullWidthStep;
  };
  if (out == nullptr)
    return edgeSamples<step, false>(row(y - 2), row(y), row(y + 2), first, count, thr, contrast,
                                    mark, out);
  return edgeSamples<step, true>(row(y - 2), row(y), row(y + 2), first, count, thr, contrast,
                                 mark, out);
}

}  // namespace

int laneEdgeRow(const CmpIplImage& gray, int y, int first, int end, int step, int thr,
                int contrast, unsigned char mark, unsigned char* out) {
  if (step < 1 || end <= first) return 0;
  const int count = (end - first + step - 1) / step;
  const int last = first + (count - 1) * step;
  const bool direct = gray.shift == 0 && gray.bytesPerPixel == 1 && first >= 2 &&
                      last + 2 < gray.width && (step == 2 || step == 4);
  if (direct) {
    return step == 2 ? laneEdgeRowBy<2>(gray, y, first, count, thr, contrast, mark, out)
                     : laneEdgeRowBy<4>(gray, y, first, count, thr, contrast, mark, out);
  }
  // Samples near the sides read clamped columns: one at a time.
  int found = 0;
  for (int k = 0; k < count; ++k) {
    const bool edge = isLaneEdge(gray, first + k * step, y, thr, contrast);
    if (out != nullptr) out[k] = edge ? mark : 0;
    found += edge ? 1 : 0;
  }
  return found;
}

void FindLanes::cutMaskRow(const LaneFrame& f, int row) {
  // Rows at or beyond the labelled window are left alone.
  if (row < f.maskTop || row >= f.lower) return;
  const int w = width / 2, h = height / 2;
  if (row < 0 || row >= h) return;
  std::memset(edgeMask + static_cast<long>(row) * w, 0, w);
}

int FindLanes::thresholdFor(LaneFrame& f, int bottom) {
  const int W = width, H = height;
  const bool top = topY > 0;
  int thr;
  if (!f.isNightFrame) {
    const int g0 = fullGray(f, W / 2, std::max(std::min(bottom - 10, H - 20), H / 2));
    thr = laneInt(1.2 * g0);
    if (top && thr <= 69) {
      const int g1 =
          fullGray(f, W / 2, std::max(std::min(bottom - 10, H - 60), H / 2));
      const int g = (1.2 * g1 + 10 > 1.2 * g0 + 10) ? g1 : g0;
      thr = std::min(laneInt(1.2 * g + 10), 80);
    }
    thr = std::min(thr, 90);
  } else {
    thr = laneInt(0.5 * fullGray(f, W / 2, std::max(std::min(bottom, H) - 40, H / 2)));
    if (top) {
      // The row below the top point may lie under the picture: clamped read.
      const int gt = fullGray(f, 2 * laneInt(topX), 2 * laneInt(topY) + 60);
      if (gt >= 91) thr = gt;
    }
    thr = std::min(thr, 140);
  }
  const int L = framesSinceSide[0], R = framesSinceSide[1];
  if (L > 20)
    thr = R <= 20 ? std::min(thr, 60) : 0;
  else if (R > 20)
    thr = std::min(thr, 60);
  if ((L > 30 && R > 30 && speed > 30) || topY < 0) thr = 0;
  if (f.isNightFrame && top) {
    if (markLevel[0] > 80 && !(markLevel[1] <= 80)) thr = 40;
    if (markLevel[0] > 150 && !(markLevel[1] <= 150)) thr = 70;
  }
  return thr;
}

bool FindLanes::buildEdgeMask(LaneFrame& f, int& horizonX, int& horizonY) {
  const int W = width, H = height;
  const bool top = topY > 0;
  // The hood row may come from the caller: held inside the picture.
  auto hoodRow = [&]() {
    return std::min(std::max(getBottom(horizonY, H, nullptr, results), 0), H);
  };
  const int bottom = hoodRow();
  f.bottom = bottom;

  // First guess of the lowest row to search.
  const int B = laneInt(horizonY + (H - horizonY) * 5.0 / 6.0);
  int margin = 80;
  if (bottom < B) margin += (B - bottom) / 2;
  if (f.isNightFrame) margin = 70;
  std::memset(edgeMask, 0, static_cast<size_t>(W / 2) * (H / 2));
  int g = H / 2 - margin;
  if (horizonY + 18 > g && top) g = horizonY + 33 - f.nightPad;
  if (g < ((2 * H) / 3) / 2) g = ((5 * H) / 6) / 2;
  if (f.isNightFrame)
    g = H / 2 - 40;
  else
    g = std::min(g, ((5 * H) / 6) / 2);
  if (top && g < topY + 15) g = laneInt(topY + 15);

  // Road histogram, each sample inside its own row.
  std::memset(roadHistogram, 0, sizeof roadHistogram);
  std::memset(rowEdgeCount, 0, sizeof rowEdgeCount);
  for (int y = H - 100; y < H - 50; y += 4)
    for (int x = W / 2 - 40; x < W && x < W + 40; x += 4) {
      const int red = colourPixel(f, x, y)[2];
      roadHistogram[red / 10] += 16;
    }

  // Band of rows the edge scan counts in.
  // An imposed hood row is taken as is when it lies in the picture; any
  // other value cannot be a row and leaves the engine's own choice.
  const int b = results->bottomY;
  const bool imposed = b > 0 && b < H;
  int bandBottom = imposed ? b / 2 : H / 2 - 2;
  int bandTop = H / 8;
  if (imposed && bandBottom - bandTop <= 119)
    bandTop = std::max(bandBottom - 120, 40);
  if (f.isNightFrame && topY > 170) bandBottom = H / 2 - 2;

  // Road texture: how rough the road just ahead is.
  {
    float sum = 0;
    int rows = 0;
    const int c = 2 * laneInt(topX);
    for (int y = H - 72; y <= H - 54; ++y) {
      const int d1 = fullGray(f, W / 2 + 2, y) - fullGray(f, W / 2 - 2, y + 4);
      const int d2 = top ? fullGray(f, c - 2, y) - fullGray(f, c + 2, y + 4)
                         : fullGray(f, W / 2 - 2, y) - fullGray(f, W / 2 + 2, y + 4);
      const int m = std::abs(std::max(d1, d2));
      if (m <= 11) {
        sum += static_cast<float>(m);
        ++rows;
      }
    }
    f.roadTexture = rows > 0 ? sum / rows : 0.0f;
    car->roadTexture = f.roadTexture;
  }

  // Threshold and edge scan.
  int thr = thresholdFor(f, bottom);
  edgeContrast = 12;
  const int mid = top ? 2 * laneInt(topY) + 40 : bandTop + bandBottom;
  int n = 0, nBelow = 0;
  for (int Y = 2 * bandTop; Y < 2 * bandBottom; Y += 4) {
    const int found = laneEdgeRow(f.grayFull, Y, 40, W - 40, 4, thr, edgeContrast, 0, nullptr);
    if (found == 0) continue;
    entrySet(rowEdgeCount, kRowBands, Y / 4, entryAt(rowEdgeCount, kRowBands, Y / 4) + found);
    n += found;
    if (Y > mid) nBelow += found;
  }
  f.n = n;
  f.nBelow = nBelow;

  // Road red level.
  {
    int best = 0;
    for (int i = 1; i < 25; ++i)
      if (roadHistogram[i] > roadHistogram[best]) best = i;
    roadRedLevel = 10 * best;
  }

  // Starting row: the busiest band, when there are edges enough.
  int r = g;
  int sum = 0;
  if (n > 1000) {
    int p = 0;
    for (int y = bandTop; y < bandBottom; y += 2)
      if (entryAt(rowEdgeCount, kRowBands, y / 2) >
          entryAt(rowEdgeCount, kRowBands, p))
        p = y / 2;
    r = 2 * p + 10;
    for (int y = r; y < bandBottom; y += 2)
      sum += entryAt(rowEdgeCount, kRowBands, y / 2);
  }

  // Step width of the edge test: wider steps on busy or night frames.
  int s = 6;
  if (n > 499 || f.isNightFrame) s = n > 4000 ? 14 : 6;
  if (f.isNightFrame) {
    if (n > 500 && s == 6)
      s = 10;
    else
      s += 2;
    if (nBelow < 580) s = 5;
  }

  // Too busy: give up with the stored horizon.
  if (n > 5000) {
    horizonY = horizon[0];
    horizonX = horizon[1];
    results->horizonX = horizonX;
    results->horizonY = horizonY;
    return false;
  }

  // Past the busy bands, never below the picture.
  edgeContrast = 2 * s;
  while (r < H / 2 && entryAt(rowEdgeCount, kRowBands, r / 2) > 30) r += 1;

  // Bottom margin.
  int v = 4;
  if (H / 2 - v < r || H / 2 - v - r <= 39) {
    const int hy = horizonY < 1 ? H * 55 / 100 : horizonY;
    const int h = hy / 2;
    const bool near = H / 2 - h - 40 < 0;
    r = near ? h - 40 : h;
    v = near ? 4 : H / 2 - h - 40;
    if (r < (H / 2) / 3 || r > H / 2 - 20 || v > 50) {
      const unsigned char* lowPix = colourPixel(f, W / 2, H - 20);
      const unsigned char* midPix = colourPixel(f, W / 2, H / 2);
      const int lowLuma = (3 * lowPix[2] + 6 * lowPix[1] + lowPix[0]) / 4;
      const int midSum = midPix[0] + 3 * midPix[2] + 6 * midPix[1];
      if (lowLuma <= 224 && midSum > 1009 && !top) {
        v = 20;
        r = H / 2 - 100;
      } else {
        v = 10;
        r = H / 2 - 60;
      }
    }
  }

  // Labelled rows.
  v = v <= 20 ? v : 10;
  r -= 20;
  if (top && topY < 155) r = laneInt(std::max<float>(static_cast<float>(r), topY + 20));
  int upper = top ? laneInt(std::max<float>(topY, static_cast<float>(r))) : r;
  int lower;
  if (imposed) {
    lower = b / 2;
  } else if (2.0 * topY / H < 0.6) {
    lower = H / 2 - v;
  } else {
    lower = hoodRow() / 2;
    v = H / 2 - lower;
  }
  if (topY > 170) {
    lower = H / 2 - 2;
    v = 4;
  }

  // Contrast from the road texture.
  const float t = f.roadTexture;
  if (!f.isNightFrame) {
    if (!top && (H / 2) * 5 / 8 < upper && sum > 600) upper -= 40;
    if (sum <= 199 && n < 1300) edgeContrast = 6;
    const int q = workGray(f, W / 4, (H - 30) / 2);
    if (t > 2.8 || q >= 96) edgeContrast = 10;
    if (t > 4.2 || q >= 96) edgeContrast = 12;
    if (t > 7.2 || q >= 121) edgeContrast = 18;
    if (t > 9.2 || q >= 121) edgeContrast = 22;
  } else if (t < 4 && nBelow <= 89) {
    edgeContrast = 5;
    thr = 10;
  }

  // Mask.
  int maskTop = getWidthOffset() < 1 ? upper : std::max(upper - 40, 60);
  maskTop = std::max(maskTop, 1);
  lower = std::min(lower, H / 2);
  maskTop = std::min(maskTop, lower);
  v = std::min(std::max(v, 0), H / 2);
  f.maskTop = maskTop;
  f.lower = lower;
  f.upper = upper;
  f.v = v;
  f.thr = thr;
  int m = 0;
  const int ww = W / 2, wh = H / 2;
  // The mask was cleared above and each row is written once: a row's
  // samples are written whole, marks and zeros.
  for (int Y = 2 * maskTop; Y < 2 * lower; Y += 2) {
    if (!velmora::inRange(Y / 2, wh) || W - 40 <= 40) continue;
    m += laneEdgeRow(f.grayFull, Y, 40, W - 40, 2, thr, edgeContrast, kMarked,
                     edgeMask + static_cast<long>(Y / 2) * ww + 20);
  }

  // Vertical cut.
  for (int y = maskTop; y < lower; ++y)
    planeSet(edgeMask, ww, ww, wh, W / 2 - 40, y, 0);

  // Horizontal cuts.
  if (!f.isNightFrame) {
    const int sc = car->scale[0] > 0 ? car->scale[0] : 1;
    if (carRect.width > 0 && car->frameStartMode == 0)
      cutMaskRow(f, (sc * carRect.y) / 2);
    const MyRect& lb = car->lastLightsBox;
    if (lb.width > 0 && car->frameStartMode == 2)
      cutMaskRow(f, (sc * (lb.y + 4 * lb.height - 1)) / 2);
  }
  if (speed >= 60 && top) {
    if (tracks[0].solid || tracks[1].solid) {
      int k = -1;
      for (int y = 0; y <= H / 2 - 41; ++y)
        if (entryAt(rowEdgeCount, kRowBands, y / 2) >= 31) k = y;
      cutMaskRow(f, std::min(H / 2 - 4, k >= 0 ? k + 3 : 3));
    }
    cutMaskRow(f, std::min(H / 2 - 4, maskTop + 5));
    if (topY < 130 && m > 3000) cutMaskRow(f, 175);
    if (topY > 0 && topY < 120 && m > 400)
      cutMaskRow(f, std::min(H / 2 - 4, laneInt(topY) + (topY > 160 ? 15 : 23)));
  } else {
    cutMaskRow(f, std::min(H / 2 - 4, maskTop + 5));
    cutMaskRow(f, std::min(H / 2 - 4, maskTop + 15));
    for (int d = 30; d <= 60; d += 15)
      if (maskTop + d < ((5 * H) / 6) / 2) cutMaskRow(f, maskTop + d);
  }

  if (!maskLabels_) maskLabels_.reset(new Analyze(edgeMask, ww, wh, nullptr, nullptr, true));
  Analyze* a = maskLabels_.get();
  labelLaneMask(*a, edgeMask, ww, wh, maskTop, wh - v);
  f.labels = a;

  // Visor-like components.
  visorCount = std::min(std::max(visorCount - 1, 0), 20);
  for (int i = 0; i < a->compCount; ++i) {
    Cmp* c = a->comps[i];
    if (c->label >= 1 && c->isVisher(f.work, roadHistogram, speed, f.colour)) {
      visorCount += 10;
      break;
    }
  }
  car->visorCount = visorCount;
  return true;
}

void labelLaneMask(Analyze& labels, unsigned char* mask, int width, int height,
                   int top, int bottom) {
  labels.restart(mask, width, height);
  Analyze* a = &labels;
  a->minPeak = 120;
  a->minArea = 10;
  a->mode = 99;
  a->rowStep = 1;
  a->left = 20;
  a->right = width - 20;
  a->top = top;
  a->bottom = bottom;
  a->markingByLines();
  a->sortCmpYplace();
}
