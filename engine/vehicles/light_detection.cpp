// Light detection per frame: road statistics set the frame's red switches,
// the road area is scanned bottom-up for light blobs, and further passes add
// red spots, light cores and the tracked car's lights before the list is
// ordered and handed to the car identifier.

#include "engine/vehicles/light_detection.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/red_light_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/stage_timer.h"
#include "engine/vehicles/light_geometry.h"
#include "engine/vehicles/picture_stretch.h"

namespace {

// The frame's light list, shared by every pass below. nightAlgorithm resets the count each frame,
// and lightStageLights hands out the array itself.
carLight lights[kLightListSize];
int lightListCount = 0;

struct Rgb {
  int r, g, b;
};

// Pixel of a width x height picture; outside it the nearest pixel.
Rgb rgbAt(const unsigned int* p, int W, int H, int x, int y) {
  // Unpacks the word's bits 16-23, 8-15 and 0-7 as red, green and blue.
  const unsigned int w = velmora::planeAt(p, W, W, H, x, y);
  return Rgb{static_cast<int>((w >> 16) & 0xff), static_cast<int>((w >> 8) & 0xff),
             static_cast<int>(w & 0xff)};
}

bool strictRedAt(const unsigned int* p, int W, int H, int x, int y) {
  const Rgb c = rgbAt(p, W, H, x, y);
  return isStrictRedLight(c.r, c.g, c.b);
}

// A box of width 0 contains nothing, so an unset bigLight never diverts a scan.
bool inBox(const MyRect& b, int x, int y) {
  return b.width > 0 && x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

// Every record goes through here: the list never grows past its array,
// whatever the passes' own limits allow.
bool addLight(const MyRect& b, bool red, bool confirmed) {
  if (lightListCount >= kLightListSize) return false;
  carLight& l = lights[lightListCount];
  l.x = b.x, l.y = b.y, l.width = b.width, l.height = b.height;
  l.red = red ? 1 : 0;
  l.confirmed = confirmed ? 1 : 0;
  l.ignore = 0;
  // A record starts as its own partner; orderAndLink relinks after sorting.
  l.partner = static_cast<short>(lightListCount);
  ++lightListCount;
  return true;
}

// Red and bright counts over rows [r0, r1) of the area of interest, every
// fourth column of rows that are not a multiple of 4, 16 per sampled pixel.
void countRoad(const unsigned int* pic, int W, int H, int r0, int r1) {
  for (int row = std::max(r0, 0); row < std::min(r1, H); ++row) {
    if (row % 4 == 0) continue;
    const int c0 = std::max(areaAt(row, 0), 0), c1 = std::min(areaAt(row, 1), W);
    // Rounds the first column up to a multiple of 4: c0 = 5 starts at 8, and c0 = 8 stays 8.
    for (int col = c0 + ((4 - c0 % 4) % 4); col < c1; col += 4) {
      const Rgb p = rgbAt(pic, W, H, col, row);
      if (p.r >= 171 && p.g <= 69 && p.b <= 69) countRedReal += 16;
      if (p.r + p.g + p.b > 650) countBrightReal += 16;
    }
  }
}

// The weights add up to 10, so this is ten times a weighted brightness.
int luma10(const Rgb& p) { return p.b + 6 * p.g + 3 * p.r; }

// A dusky blue scene: the day tests also take dark deep reds.
bool blueDuskScene(const unsigned int* f, int W, int H) {
  const Rgb p1 = rgbAt(f, W, H, W / 2, H - 50);
  // A bright road patch near the bottom middle rules out dusk.
  if (luma10(p1) > 249) return false;
  const Rgb p2 = rgbAt(f, W, H, W / 2, 50), p3 = rgbAt(f, W, H, W / 2, 20);
  const Rgb p4 = rgbAt(f, W, H, 20, H / 2), p5 = rgbAt(f, W, H, 20, H / 2 - 80);
  const Rgb p6 = rgbAt(f, W, H, 20, 240), p7 = rgbAt(f, W, H, 20, 140);
  const bool sky = luma10(p2) / 8 <= 224 &&
                   ((p3.b < 151 || p3.g < 101) || (p4.b >= 111 && p4.r <= 39 && p4.g <= 94) ||
                    (p5.b <= 119 && p5.b > p5.g && p5.b > p5.r + 10) ||
                    (p6.b > p6.g && p6.b > p6.r + 10));
  return sky || (p7.b <= 179 && p7.b - p7.g >= 41 && p7.b - p7.r >= 71);
}

// At night a blob without a red ring is still red when a strict red pixel
// sits at one of 23 probe points around it.
bool redProbe(const unsigned int* f, int W, int H, const MyRect& b) {
  // These margins keep every probe inside the picture: the farthest probes sit 5 columns left, 4
  // right, 5 rows above and 8 below the box.
  if (!(b.y >= 13 && bottomOf(b) < H - 12 && b.x >= 9 && rightOf(b) < W - 8)) return false;
  const int r = b.x + b.width, m = b.y + b.height / 2, e = bottomOf(b), c = centreX(b);
  if (strictRedAt(f, W, H, b.x, b.y - 1)) return true;
  // 12 probes at the middle and bottom rows either side, plus the one above the top-left corner
  // and the 10 down the centre column, make 23.
  for (int row : {m, e})
    for (int col : {r, r + 2, r + 4, b.x - 1, b.x - 3, b.x - 5})
      if (strictRedAt(f, W, H, col, row)) return true;
  for (int row : {b.y, b.y - 1, b.y - 2, b.y - 3, b.y - 5, b.y + b.height, b.y + b.height + 2,
                  b.y + b.height + 4, b.y + b.height + 6, b.y + b.height + 8})
    if (strictRedAt(f, W, H, c, row)) return true;
  return false;
}

// Blobs already found, skipped by later seeds: their last column and the
// row below them. The first entry stays.
struct BlockStack {
  std::vector<int> right, bottom;
  // The first entry reaches the picture's width with bottom 0; popBefore never removes it, so
  // limit then falls back to the caller's row.
  explicit BlockStack(int width) : right{width}, bottom{0} {}
  void popBefore(int x) {
    // Columns advance left to right, so entries whose last column is left of x can no longer block
    // anything.
    while (right.size() > 1 && right.back() < x) {
      right.pop_back();
      bottom.pop_back();
    }
  }
  void push(int r, int b) {
    // At most 1000 entries; further blobs are then not remembered.
    if (right.size() >= 1000) return;
    right.push_back(r);
    bottom.push_back(b);
  }
  // A seed in this column stops below the last blob still spanning it, or at rowLimit if that is
  // lower.
  int limit(int rowLimit) const { return std::max(bottom.back(), rowLimit); }
};

struct ScanContext {
  CCarIdentifier* id;
  const unsigned int* light;  // the picture scanned
  const unsigned int* frame;
  int W, H, x0, top, scanBottom;
  const MyRect* roi;
  LightScanResult result;
};

void considerWidest(LightScanResult& s, const MyRect& b) {
  if (b.width > s.widestLight.width && b.width > 40 && b.height > 10) s.widestLight = b;
}

// Counts light pixels in the 5 x 5 square around (x, y), so 0..25.
int lightsAround(const ScanContext& c, int x, int y) {
  int n = 0;
  for (int yy = y - 2; yy <= y + 2; ++yy)
    for (int xx = x - 2; xx <= x + 2; ++xx) n += isLight(c.light, c.W, c.H, xx, yy);
  return n;
}

// Walks columns every 2 pixels from column 10, and climbs each from scanBottom every 2 rows. Each
// seed is grown into a blob that is recorded, skipped or turned into a look-above walk.
void mainScan(ScanContext& c) {
  const bool night = isNight;
  BlockStack stack(c.W);
  int lastLookAboveRight = 0;
  int x = 10;
  bool jumped = false;  // a column jumped to after a look-above walk
  // Normally stops 10 columns from the right edge or once the list passes kLightScanLimit; right
  // after a jump only the picture's width bounds it.
  while (jumped ? x < c.W : x < c.W - 10 && lightListCount <= kLightScanLimit) {
    jumped = false;
    stack.popBefore(x);
    int y = c.scanBottom;
    bool lookAbove = false;
    int resume = 0, lookLimit = 0;
    while (true) {
      int limit = stack.limit(c.top);
      if (lookAbove) limit = std::min(limit, lookLimit);
      if (!(y > limit)) break;
      if (c.roi != nullptr && !inBox(*c.roi, x, y)) {
        y -= 2;
        continue;
      }
      if (!isInAreaOfInterest(x, y, c.x0, 0)) {
        y -= 2;
        continue;
      }
      // At night the big light is jumped over, and the climb resumes above it.
      if (night && inBox(c.result.bigLight, x, y)) {
        y = c.result.bigLight.y - 2;
        continue;
      }
      // A seed must be lit and have at least 5 lit pixels in its 5 x 5 square.
      if (!isLight(c.light, c.W, c.H, x, y) || lightsAround(c, x, y) < 5) {
        y -= 2;
        continue;
      }
      bool ring = false;
      const MyRect b = FindBindingRect(c.light, c.W, c.H, x, y, &ring, c.top);
      // Blobs under 9 pixels, or narrower than 4 by day, are skipped and the climb resumes above
      // them.
      if (b.width * b.height < 9 || (!night && b.width < 4)) {
        y = b.y - 2;
        continue;
      }
      // At night the first blob wider than a sixth of the picture becomes the big light; a later
      // one may only widen widestLight. Either way the column ends.
      if (night && b.width > c.W / 6) {
        if (c.result.bigLight.width == 0) {
          c.result.bigLight = c.result.widestLight = b;
        } else if (b.width > c.result.widestLight.width) {
          c.result.widestLight = b;
        }
        break;
      }
      // Flat bars, wider than 8 times their height at night or 5 times by day, are not recorded.
      if (b.width > b.height * (night ? 8 : 5)) {
        considerWidest(c.result, b);
        y = b.y - 2;
        continue;
      }
      // Every blob is red by day; at night a red ring or a red probe is needed.
      const bool red = !night || ring || redProbe(c.frame, c.W, c.H, b);
      // At night a blob that is not red survives only inside the stable car's lights.
      if (night && !red && !c.id->IsInStableCarLight(centreX(b), centreY(b))) {
        considerWidest(c.result, b);
        y = b.y - 2;
        continue;
      }
      // Blobs up to 4 wide are grown by one pixel on each side: 3 x 3 at (10, 20) is recorded as 5
      // x 5 at (9, 19).
      const MyRect rec = b.width <= 4 ? MyRect{b.x - 1, b.y - 1, b.width + 2, b.height + 2} : b;
      addLight(rec, !night, red);
      const int right = rightOf(b);
      // A blob that ends at or left of the seed column does not block later columns, so the climb
      // goes on above it.
      if (right <= x) {
        y = b.y - 2;
        continue;
      }
      if (lookAbove) break;
      // Records the blob's last column and the row below it, so the next columns stop beneath it
      // instead of finding it again.
      stack.push(right, b.y + b.height);
      // Only by day, and only for a blob at least 16 wide whose right end passes the last walked
      // blob's, does the scan look above.
      if (night || right <= lastLookAboveRight || b.width < 16) break;
      // A wide red blob by day: look above it for the car's upper lights.
      resume = x;
      lastLookAboveRight = right;
      // The walk climbs from the blob's middle column to at most 20 rows above its top, never
      // above row 2.
      lookLimit = std::max(b.y - 20, 2);
      x = b.x + b.width / 2;
      y = b.y - 3;
      lookAbove = true;
    }
    x += 2;
    // After a walk above a blob the scan goes on from the walked column; a
    // walk that ended left of the column it left from jumps past that one.
    if (lookAbove && resume > x) {
      x = resume + 2;
      jumped = true;
    }
  }
}

// Night-only second scan over every second column from 0 that adds small, roughly square
// strict-red spots the main scan did not cover.
void nightRedPass(ScanContext& c) {
  BlockStack stack(c.W);
  // Overlap is tested only against main-scan records, not against spots this pass adds.
  const int mainCount = lightListCount;
  for (int x = 0; x < c.W && lightListCount <= kLightScanLimit; x += 2) {
    stack.popBefore(x);
    int y = c.scanBottom;
    while (y > stack.limit(c.top)) {
      if ((c.roi != nullptr && !inBox(*c.roi, x, y)) || !isInAreaOfInterest(x, y, c.x0, 0)) {
        y -= 2;
        continue;
      }
      if (inBox(c.result.bigLight, x, y)) {
        y = c.result.bigLight.y - 2;
        continue;
      }
      if (!strictRedAt(c.light, c.W, c.H, x, y) ||
          RedLightCountAroundPoint(c.light, c.W, c.H, x, y, 1) < 5) {
        y -= 2;
        continue;
      }
      const MyRect q = FindBindingRedRect(c.light, c.W, c.H, x, y);
      // Ends the whole pass, not just this column.
      if (q.width < 0) return;  // a red region too tall to be a light
      if (q.width * q.height < 9) {
        y -= 2;
        continue;
      }
      // A spot must be at most W / 40 wide and H / 30 high, within 2:1 either way: for W = 640 at
      // most 16 columns wide.
      if (!(q.width <= c.W / 40 && q.height <= c.H / 30 && q.height <= 2 * q.width &&
            q.width <= 2 * q.height)) {
        y = q.y - 2;
        continue;
      }
      bool overlaps = false;
      for (int k = 0; k < mainCount && !overlaps; ++k)
        overlaps = checkOverlapRects3(boxOf(lights[k]), q);
      // A spot that overlaps is not recorded, but it still blocks later columns below.
      if (!overlaps) addLight(q, true, false);
      // The red tracer's width is the last column less the first, so the
      // spot's own last column is q.x + q.width: remembering one less let
      // the next column find a spot that starts on an odd column again and
      // record it twice.
      if (q.x + q.width - 1 > x) {
        stack.push(q.x + q.width, q.y + q.height);
        break;
      }
      y = q.y - 2;
    }
  }
}

// By day a light's white-hot core, found from row and column histograms of
// its brightest pixels, becomes a blob of its own (and may split in two).
void dayCoreRefinement(const ScanContext& c) {
  // Only records present before this pass are examined; the cores it adds are not refined again.
  const int existing = lightListCount;
  std::vector<int> colHist(1000), rowHist(1000);
  for (int i = 0; i < existing; ++i) {
    const MyRect r = boxOf(lights[i]);
    // Skips lights wider than 60 or lower than 5 rows.
    if (r.width > 60 || r.height < 5) continue;
    // Wider lights need a brighter core: an average brightness above 250 instead of 230.
    const int t = r.width > 15 ? 250 : 230;
    std::fill(colHist.begin(), colHist.end(), 0);
    std::fill(rowHist.begin(), rowHist.end(), 0);
    auto hot = [&](int x, int y) {
      const Rgb p = rgbAt(c.light, c.W, c.H, x, y);
      return (p.b + 6 * p.g + 3 * p.r) / 10 > t;
    };
    int n = 0, cmax = 0, rmax = 0;
    // The last row and column of the box are never sampled.
    for (int y = r.y; y <= r.y + r.height - 2; ++y)
      for (int x = r.x; x <= r.x + r.width - 2; ++x)
        if (hot(x, y)) {
          ++n;
          const int ci = velmora::clampIndex(x - r.x, 1000), ri = velmora::clampIndex(y - r.y, 1000);
          cmax = std::max(cmax, ++colHist[ci]);
          rmax = std::max(rmax, ++rowHist[ri]);
        }
    // Half the peak count, up to a peak of 17, then 8: a peak of 12 gives 6, and a peak of 30
    // gives 8.
    const int colT = cmax <= 17 ? cmax / 2 : 8, rowT = rmax <= 17 ? rmax / 2 : 8;
    // The core is the bounding box of hot pixels whose row and column both pass their thresholds.
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    for (int y = r.y; y <= r.y + r.height - 2; ++y)
      for (int x = r.x; x <= r.x + r.width - 2; ++x)
        if (hot(x, y) && colHist[velmora::clampIndex(x - r.x, 1000)] > colT &&
            rowHist[velmora::clampIndex(y - r.y, 1000)] > rowT) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Rejected if nothing passed, if the core ends within 5 pixels of the blob's top or left, if
    // under 10 pixels are hot, or if it spans fewer than 4 columns or rows.
    if (x1 < 0 || !(x1 > r.x + 5 && y1 > r.y + 5 && n >= 10 && lightListCount <= kLightScanLimit &&
                    x1 - x0 >= 3 && y1 - y0 >= 3))
      continue;
    MyRect core{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    int row = y0;
    while (row < y1 && rowHist[velmora::clampIndex(row - r.y, 1000)] != 0) ++row;
    if (row < y1) core.height = row - y0 + 1;
    addLight(core, true, false);
    while (row < y1 && rowHist[velmora::clampIndex(row - r.y, 1000)] != 1) ++row;
    if (row < y1 && lightListCount <= kLightScanLimit)
      addLight(MyRect{x0, row, x1 - x0 + 1, y1 - row + 1}, true, false);
  }
}

// By day only lights wider than 80 are ignored. At night a light away from the stable car's lights
// and the frame's edges is ignored unless red is found near it.
void markIgnored(const ScanContext& c) {
  const Cart& s = c.id->stableCar;
  for (int i = 0; i < lightListCount; ++i) {
    carLight& l = lights[i];
    // Clears earlier flags so each pass decides afresh.
    l.ignore = 0;
    if (!isNight) {
      if (l.width > 80) l.ignore = 1;
      continue;
    }
    const MyRect b = boxOf(l);
    if (s.rect.width > 0 &&
        (checkOverlapRects1(s.leftLight, b) != 0 || checkOverlapRects1(s.rightLight, b) != 0))
      continue;
    // Narrow lights and those within about 20 pixels of an edge are kept without the red test.
    if (!(b.width >= 6 && b.x >= 21 && b.y >= 21 && rightOf(b) < c.W - 20 && bottomOf(b) < c.H - 20))
      continue;
    bool red = false;
    // Samples every second pixel from 6 left and above to 4 right and 10 below the box.
    for (int y = b.y - 6; y <= b.y + b.height + 10 && !red; y += 2)
      for (int x = b.x - 6; x <= b.x + b.width + 4 && !red; x += 2)
        red = isRedLight(c.light, c.W, c.H, x, y) != 0;
    if (!red) l.ignore = 1;
  }
}

// At night a light of the stable car that no blob covers is grown again
// from its centre.
void regrowStableLights(const ScanContext& c) {
  const Cart& s = c.id->stableCar;
  // Needs a stable car with both lights set.
  if (s.rect.width < 1 || s.leftLight.width < 1 || s.rightLight.width < 1) return;
  for (const MyRect* side : {&s.leftLight, &s.rightLight}) {
    const MyRect& L = *side;
    bool covered = false;
    for (int i = 0; i < lightListCount && !covered; ++i)
      covered = checkOverlapRects1(L, boxOf(lights[i])) != 0;
    if (covered) continue;
    const int cx = centreX(L), cy = centreY(L);
    auto lit = [&](int x, int y) { return isLight(c.light, c.W, c.H, x, y) != 0; };
    if (!lit(cx, cy)) continue;
    int y1 = cy, y0 = cy, x1 = cx, x0 = cx;
    while (y1 + 1 < std::min(L.y + L.height + 9, c.H - 10) && lit(cx, y1 + 1)) ++y1;
    while (y0 - 1 > std::max(L.y - 10, 10) && lit(cx, y0 - 1)) --y0;
    while (x1 + 1 < std::min(L.x + L.width + 9, c.W - 10) && lit(x1 + 1, cy)) ++x1;
    while (x0 - 1 > std::max(L.x - 10, 10) && lit(x0 - 1, cy)) --x0;
    const MyRect box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    // Kept only if more than half the stable light's width and height, while the list holds under
    // 499 records.
    if (box.height > L.height / 2 && box.width > L.width / 2 && lightListCount < 499)
      addLight(box, false, false);
  }
}

void orderAndLink() {
  if (lightListCount >= 3)
    std::qsort(lights, static_cast<size_t>(lightListCount), sizeof(carLight), lightCompareQsort);
  // Sorting moved the records, so every partner index is reset to itself first.
  for (int i = 0; i < lightListCount; ++i) lights[i].partner = static_cast<short>(i);
  for (int i = 0; i < lightListCount; ++i)
    for (int j = i + 1; j < lightListCount; ++j) {
      const MyRect a = boxOf(lights[i]), b = boxOf(lights[j]);
      // A narrower box whose centre lies inside a wider one points to it; for equal widths the
      // earlier record points to the later. A later pair overwrites an earlier link.
      if (b.width < a.width && inBox(a, centreX(b), centreY(b)))
        lights[j].partner = static_cast<short>(i);
      if (b.width >= a.width && inBox(b, centreX(a), centreY(a)))
        lights[i].partner = static_cast<short>(j);
    }
}

}  // namespace

const carLight* lightStageLights(int& count) {
  // count is the full list, which can exceed what nightAlgorithm copied to the identifier.
  count = lightListCount;
  return lights;
}

void resetLightStageState() {
  for (carLight& l : lights) l = carLight{};
  lightListCount = 0;
}

Cart detectCrashByLights(CCarIdentifier* identifier, unsigned int* work, unsigned int* frame,
                         int width, int height, int x0, int horizonRow, float fps,
                         ResultsData* results, MyRect* roi, bool unused, bool& stretch) {
  StageScope timed(EngineStage::kLights);
  // For width 640, a horizon at 200 gives top 158 and one at 20 gives top 0; a negative horizon is
  // kept unchanged.
  const int top = horizonRow - std::min(width / 15, std::max(horizonRow, 0));
  const int bottom = getBottom(top, height, nullptr, results);
  initRedLightTables();
  return nightAlgorithm(identifier, work, frame, width, height, x0, top, bottom, fps, results,
                        roi, unused, stretch);
}

// Runs by day and at night, branching on isNight throughout.
Cart nightAlgorithm(CCarIdentifier* id, unsigned int* work, unsigned int* frame, int W, int H,
                    int x0, int top, int bottom, float fps, ResultsData* results, MyRect* roi,
                    bool, bool& stretch) {
  if (id == nullptr || frame == nullptr || W <= 0 || H <= 0) return CCarIdentifier::GetEmptyCar();
  MY_CAR dummy;
  // Without myCar, the saved statistics and done flags go into a local and are lost after this
  // frame.
  MY_CAR& car = id->myCar != nullptr ? *id->myCar : dummy;
  const bool night = isNight;

  // Clears the red and confirmed flags of all kLightListSize records, including those reused
  // below.
  for (carLight& l : lights) l.red = l.confirmed = 0;
  lightListCount = 0;
  BRIGHT_LIMIT = 650;
  countRedReal = countBrightReal = 0;
  RedPic = false;
  modeRedLight = 0;
  {
    const Rgb h = rgbAt(frame, W, H, x0, top);
    // A red-tinted pixel at (x0, top), with red over both blue and green by more than 10, sets
    // RedPic.
    RedPic = h.r > h.b + 10 && h.r > h.g + 10;
  }
  // 40 rows above the bottom, or 50 rows below the lane top when that is higher.
  int statsBottom = bottom - 40;
  if (id->laneTopY > 0.0f)
    statsBottom = static_cast<int>(std::min(static_cast<float>(bottom - 40), id->laneTopY + 50.0f));

  const unsigned int* light = frame;
  int roadCount = 0;
  if (!night) {
    if (stretch && work != nullptr) {
      stretchPicture(frame, work, static_cast<long>(W) * H);
      light = work;
    }
    // By day the road counts are taken once per MY_CAR and restored on later frames.
    if (car.lightStatsDone) {
      countRedReal = car.savedCountRed;
      countBrightReal = car.savedCountBright;
    } else {
      car.lightStatsDone = true;
      // By day only the upper half between top and bottom is counted.
      countRoad(light, W, H, top + 1, (top + bottom) / 2);
      car.savedCountRed = countRedReal;
      car.savedCountBright = countBrightReal;
    }
  } else {
    // At night every second pixel of the lane (or area) counts 4 if very bright or deep red.
    for (int row = top + 1; row < statsBottom; row += 2) {
      int c0, c1;
      if (id->laneTopY > 0.0f) {
        c0 = getLaneOfInterest(row, 0), c1 = getLaneOfInterest(row, 1);
      } else {
        c0 = areaAt(row, 0), c1 = areaAt(row, 1);
      }
      c0 = std::max(c0, 0), c1 = std::min(c1, W);
      for (int col = c0; col < c1; col += 2) {
        const Rgb p = rgbAt(frame, W, H, col, row);
        if (p.r + p.g + p.b >= 651 || (p.r > 100 && p.g < 20 && p.b < 20)) roadCount += 4;
      }
    }
    // Tripled when lanes were found.
    if (id->laneTopY > 0.0f) roadCount *= 3;
    if ((roadCount > 800 || car.roadLuma > 50.0f) && work != nullptr) {
      stretchPicture(frame, work, static_cast<long>(W) * H);
      light = work;
    }
    countRoad(light, W, H, top + 1, bottom);
  }

  const Cart& stable = id->stableCar;
  // By day roadCount stays 0, so the limit is 550. At night a count of 150 gives 500 only with a
  // stable car whose left or right light is at most 5 rows high.
  if (roadCount <= 109) {
    BRIGHT_LIMIT = 550;
  } else if (roadCount <= 129) {
    BRIGHT_LIMIT = 580;
  } else if (roadCount <= 199 && stable.rect.width >= 1 &&
             (stable.leftLight.height <= 5 || stable.rightLight.height <= 5)) {
    BRIGHT_LIMIT = 500;
  } else {
    BRIGHT_LIMIT = 650;
  }
  id->redPixelCount = countRedReal;
  if (stretch) modeRedLight = 1;
  if (!night && redCount < 120 && countBrightReal < 20 && blueDuskScene(frame, W, H))
    modeRedLight = 2;
  redCount = 25;

  int scanBottom = bottom - 20;
  if (!night && id->laneTopY > 0.0f)
    scanBottom = static_cast<int>(std::min(static_cast<float>(bottom - 20), id->laneTopY + 110.0f));

  ScanContext c{id, light, frame, W, H, x0, top, scanBottom, roi, LightScanResult{}};
  // Later day frames reuse the records still in the array, restoring only the saved count clamped
  // to 0..kLightListSize.
  if (!night && car.lightScanDone) {
    lightListCount = std::min(std::max(car.savedLightCount, 0), static_cast<int>(kLightListSize));
  } else {
    if (!night) car.lightScanDone = true;
    // At night a bright blue top middle, with a wide stable car or low speed, caps the limit at
    // 500.
    if (night && rgbAt(frame, W, H, W / 2, 5).b >= 101 &&
        (stable.rect.width > 100 || id->speed < 40))
      BRIGHT_LIMIT = std::min(BRIGHT_LIMIT, 500);

    mainScan(c);
    // The red pass runs only if the main scan found 14 lights or fewer.
    if (night && lightListCount <= 14) nightRedPass(c);
    if (!night) dayCoreRefinement(c);
    markIgnored(c);
    if (night) regrowStableLights(c);
    orderAndLink();
    car.savedLightCount = lightListCount;
  }
  // The identifier receives at most kMaxLights records; handOverLightCar gets the full list.
  const int n = std::min(lightListCount, static_cast<int>(CCarIdentifier::kMaxLights));
  std::copy(lights, lights + n, id->lights);
  id->lightCount = n;

  // A copy, since handOverLightCar takes the count by reference.
  int count = lightListCount;
  return handOverLightCar(id, work, frame, lights, count, c.result, x0, top, bottom, fps, results,
                          roi);
}
