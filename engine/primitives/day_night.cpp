#include "engine/primitives/day_night.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/primitives/hood_row.h"
#include "engine/primitives/my_car.h"

bool isBridge = false;

namespace {

// Rows are counted from a horizon row the caller hands in; rows some way
// above or below it are worked out in 64 bits so that no horizon overflows
// them, and read through the frame's clamp.
using Row = int64_t;

int frameRow(Row y) { return static_cast<int>(std::min<Row>(std::max<Row>(y, INT_MIN), INT_MAX)); }

// Visits the samples of rows top, top + rowStep, ... below `bottom` and
// columns left, left + colStep, ... below `right`, handing each pixel's
// B, G, R bytes to `visit`. Only the grid's rows inside the frame are
// visited: a horizon far outside the frame must not walk a billion rows.
template <class Visit>
void forGrid(const CmpIplImage& f, Row top, Row bottom, int rowStep, int left,
             int right, int colStep, Visit visit) {
  Row first = top;
  if (first < 0) first += (-first + rowStep - 1) / rowStep * rowStep;
  const Row end = std::min<Row>(bottom, f.height);
  for (Row y = first; y < end; y += rowStep)
    for (int x = left; x < right; x += colStep) visit(colorAt(f, x, static_cast<int>(y)));
}

// A mean luma: each sample adds luma10 / 10 in integer division to a
// single-precision sum; an empty set divides by 1.
struct LumaMean {
  float sum = 0;
  int count = 0;
  void add(const unsigned char* px) {
    sum += static_cast<float>(luma10(px) / 10);
    ++count;
  }
  float mean() const { return sum / static_cast<float>(count > 0 ? count : 1); }
};

// Rows 0 .. bottom-1 (every row) that hold at least one sample of columns
// left, left + 4, ... below right with luma10 >= `limit`.
int rowsReaching(const CmpIplImage& f, int bottom, int left, int right,
                 int limit) {
  int rows = 0;
  for (int y = 0; y < bottom; ++y) {
    for (int x = left; x < right; x += 4) {
      if (luma10(colorAt(f, x, y)) >= limit) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

BridgeCounters countBridgeColumns(const CmpIplImage& f, int horizon) {
  BridgeCounters c;
  const Row y0 = horizon;
  const int w = f.width;
  const bool darkCorner = luma10(f, 20, 60) < 1000;
  for (int x = w / 4; x < 3 * w / 4; ++x) {
    if (luma10(f, x, 15) < 1000) ++c.darkTop;
    if (luma10(f, x, 80) < 1000) ++c.darkRow;
    if (darkCorner) ++c.darkRow;
    if (luma10(f, x, frameRow(y0 - 50)) >= 1510 || luma10(f, x, frameRow(y0 - 20)) >= 1510)
      ++c.brightAbove;
    if (luma10(f, x, frameRow(y0 + 20)) > 1709) ++c.brightBelow;
    if (isBluePixel(colorAt(f, x, frameRow(y0 / 2))) &&
        isBluePixel(colorAt(f, x, frameRow(y0 - 50))))
      ++c.blueAbove;
  }
  c.topCentreBlue = colorAt(f, w / 2, 10)[0];
  return c;
}

DayNightProbes takeProbes(const CmpIplImage& f) {
  DayNightProbes p;
  const int w = f.width;
  const int h = f.height;
  const unsigned char* a = colorAt(f, 300, 200);
  p.b300_200 = a[0];
  p.g300_200 = a[1];
  p.r300_200 = a[2];
  p.g200_200 = colorAt(f, 200, 200)[1];
  p.b40_100 = colorAt(f, 40, 100)[0];
  p.b100_100 = colorAt(f, 100, 100)[0];
  p.r100_100 = colorAt(f, 100, 100)[2];
  p.b120_100 = colorAt(f, 120, 100)[0];
  p.g323_257 = colorAt(f, 323, 257)[1];
  p.g337_217 = colorAt(f, 337, 217)[1];
  p.g240_360 = colorAt(f, 240, 360)[1];
  p.lumaLeftMiddle = luma10(f, 60, h / 2);
  p.lumaTop60 = luma10(f, w / 2, 60);
  p.lumaTop50 = luma10(f, w / 2, 50);
  return p;
}

}  // namespace

bool bridgeFromCounters(const BridgeCounters& c, int w) {
  bool bridge = (c.brightAbove > w / 5 && c.darkRow > 100) ||
                (c.brightAbove > w / 6 && c.blueAbove > w / 4 && c.darkRow > 30);
  if (c.darkRow > 400) {
    if (c.brightAbove > w / 7) bridge = true;
    if (c.darkRow > 600 && c.brightBelow > 70) bridge = true;
  }
  if (c.darkTop > 290 && c.brightAbove > 130) bridge = true;
  // Bright blue sky at the top centre: open sky, whatever the counters say.
  if (c.topCentreBlue > 150) bridge = false;
  return bridge;
}

DayNightStats measureDayNightScene(const CmpIplImage& f, int horizon) {
  DayNightStats s;
  const Row y0 = horizon;
  const int w = f.width;
  const int h = f.height;

  forGrid(f, 0, y0 / 2, 16, 0, w, 32, [&](const unsigned char* p) {
    if (!isBluePixel(p)) return;
    s.skyBlue += 2;
    if (p[0] <= 129) s.skyDimBlue += 2;
  });

  forGrid(f, 0, 6 * h / 10, 4, w / 6, 5 * w / 6, 32, [&](const unsigned char* p) {
    const int b = p[0], g = p[1], r = p[2];
    if (b > 130 && b > r + 20 && b > g + 10) ++s.deepBlue;
    if (g > 50 && g > r && g > b + 20) ++s.upperGreen;
  });

  forGrid(f, y0 / 3, 4 * h / 5, 16, 0, w, 16, [&](const unsigned char* p) {
    const int b = p[0], g = p[1], r = p[2];
    if (g > 70 && g > r && g > b) ++s.green;
    if (g > 60 && g > r - 5 && g > b - 10) ++s.greenish;
    if (g > 40 && g > r && g > b + 5) ++s.greenish;
  });

  forGrid(f, h / 2, 4 * h / 5, 16, 0, w, 16, [&](const unsigned char* p) {
    const int b = p[0], g = p[1], r = p[2];
    if (g > 50 && static_cast<double>(r) / (g + 1) > 1.26 &&
        static_cast<double>(r) / (b + 1) > 1.26)
      ++s.reddish;
  });

  LumaMean roadLuma, road;
  forGrid(f, y0, y0 + 3 * (h - y0) / 4, 16, 0, w, 16, [&](const unsigned char* p) {
    const int l = luma10(p);
    if (l >= 10 && l <= 849) roadLuma.add(p);
    road.add(p);
    if (l < 960) ++s.roadDark;
  });
  s.roadLuma = roadLuma.mean();
  s.roadMean = road.mean();
  s.roadSamples = road.count;

  forGrid(f, h / 4, 3 * h / 4, 4, 0, w, 4, [&](const unsigned char* p) {
    if (p[0] <= 119 && p[1] > 200 && p[2] > 220) ++s.yellow;
  });

  forGrid(f, h / 4, h, 4, 0, w, 4, [&](const unsigned char* p) {
    if (isBluePixel(p)) return;
    const int l = luma10(p);
    if (l > 2109) ++s.lowBright;
    if (l > 2409) ++s.lowGlare;
  });

  forGrid(f, y0 - w / 15, h, 4, 0, w, 4, [&](const unsigned char* p) {
    const int l = luma10(p);
    if (l > 2109) ++s.nearBright;
    if (l > 2409) ++s.nearGlare;
  });

  s.bridge = countBridgeColumns(f, horizon);
  s.isBridge = bridgeFromCounters(s.bridge, w);

  forGrid(f, 0, h, 16, 0, w, 16, [&](const unsigned char* p) {
    if (p[0] > 150) ++s.blueHigh;
  });

  LumaMean sky;
  forGrid(f, 0, y0, 16, 0, w, 16, [&](const unsigned char* p) { sky.add(p); });
  s.skyMean = sky.mean();

  LumaMean top;
  forGrid(f, 0, 25, 8, 0, w, 8, [&](const unsigned char* p) {
    top.add(p);
    if (luma10(p) > 2009) ++s.topBright;
  });
  s.topMean = top.mean();

  LumaMean rim;
  forGrid(f, y0 - 20, y0, 4, 0, w, 4, [&](const unsigned char* p) {
    if (luma10(p) >= 610) rim.add(p);
  });
  s.rimMean = rim.count < 31 ? 0.0f : rim.mean();

  s.brightRows = rowsReaching(f, 3 * h / 4, w / 3, 2 * w / 3, 2010);
  s.litRows = rowsReaching(f, 3 * h / 4, w / 3, 2 * w / 3, 1410);

  s.probes = takeProbes(f);
  return s;
}

int nightAndDay(CmpIplImage* view, int horizonRow, bool& dusk, MY_CAR& car) {
  const int previous = isNight ? 1 : 0;
  // Nothing to look at: keep every verdict as it stands.
  if (view == nullptr || view->imageData == nullptr || view->width <= 0 ||
      view->height <= 0 || view->bytesPerPixel < 3)
    return previous;

  const DayNightStats s = measureDayNightScene(*view, horizonRow);
  isBridge = s.isBridge;
  car.roadLuma = s.roadLuma;

  const DayNightDecision d =
      decideDayNight(s, previous, car.detectionMode, car.shadowBox.width);
  if (d.duskWritten) dusk = d.dusk;
  isBridge = d.isBridge;
  return d.verdict;
}

void resetDayNightState() { isBridge = false; }
