/*
 * Measures one labelled component by reading its own pixels back out of the shared 16-bit label
 * image, where labelAt turns every position outside the picture into background 0. The labelling
 * fills the count, box and start pixel through addPixel or updateStat after a resetStat, and the
 * constructor or resetCmpHard return the object to empty and free its outline. ChainCode traces
 * the outline from the start pixel into the process-wide cc scratch and keeps a private copy,
 * which Distance and NumOfTwists then walk. Each measure stores its answer in a cache field, and
 * the marker value that clearCaches sets there means not yet computed.
 */
#include "engine/primitives/cmp.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "engine/primitives/buffer_access.h"

using velmora::planeAtOr;
using velmora::planeSet;

// Every ChainCode call from any component writes here; only the copy taken into chainCode survives
// the next trace.
unsigned char cc[kChainCodeMax];

namespace {

// The points an outline visits, for the length search.
int outlineX[kChainCodeMax], outlineY[kChainCodeMax];

// Where the search resumes after a move in each direction.
const int kNextSearch[8] = {6, 6, 0, 0, 2, 2, 4, 4};

// Remainder in 0..7 also for negative v, e.g. mod8(-1) = 7, so direction arithmetic can subtract
// freely.
inline int mod8(int v) { return ((v % 8) + 8) % 8; }

}  // namespace

Cmp::Cmp(int width_, int height_, unsigned char* image_, int16_t* labelImage_,
         unsigned char* image2_, unsigned char* extraImage_)
    : chainCode(nullptr) {
  // chainCode must already be null here because resetCmpHard begins by freeing the outline, which
  // deletes whatever pointer it holds.
  resetCmpHard(width_, height_, image_, labelImage_, image2_, extraImage_);
}

Cmp::~Cmp() { freeChain(); }

// chainLength 0 is what ChainCode reads as not yet traced.
void Cmp::freeChain() {
  delete[] chainCode;
  chainCode = nullptr;
  chainLength = 0;
}

void Cmp::clearBookkeeping() {
  markFlag = -1;
  rejected = 0;
  role = -1;
  wholeBox = 0;
  trackAtChoice = 0;
  crossMark = 0;
  prevLineDistance = 999.0f;
  strong = solid = used = 0;
  overlapCode = overlapLineCode = overlapRectsCode = 0;
  marked = false;
  truncated = 0;
  inLane = 0;
}

// minCache and minCmpCache use 999 as their marker; every other cache uses -1 or an unset value.
void Cmp::clearCaches() {
  lengthX1 = lengthY1 = lengthX2 = lengthY2 = 0;
  spanFirst = spanLast = -1;
  std::memset(twists, 0, sizeof(twists));
  twistCount = 0;
  lineX1 = lineY1 = lineX2 = lineY2 = 0.0f;
  slope = kSlopeUnset;
  intercept = 0.0f;
  slopeAngle = 0.0f;
  laneSide = 0;
  curved = false;
  curveAngle = 0.0f;
  centerX = centerY = -1;
  centerBoxX = centerBoxY = -1;
  distanceCache = -1.0f;
  symetryCache = -1.0f;
  numOfTwistsCache = -1;
  simpleWidthCache = -1;
  shmoneACache = -1.0f;
  grayAvgCache = -1.0f;
  grayMinCache = grayMaxCache = -1;
  avgUpOutCache = highUpOutCache = shmoneUpOutCache = -1.0f;
  verUpOutCache = verUpOutAccCache = -1.0f;
  avrEcvValue = -1.0f;
  isColoredBelowCache = -1;
  isCarWithLightsCache = -1;
  isDiagCache = -1;
  maxCache = -1;
  minCache = 999;
  maxCmpCache = -1;
  maxCmpX = maxCmpY = -1;
  minCmpCache = 999;
  maxCmpExtCache = -1;
  laneUpOutCache = laneUpInCache = laneUpOut1Cache = laneUpOutUpperCache = -1.0f;
  laneUpOutSpecialMin = laneUpOutSpecialMax = -1.0f;
  laneUpCheckSeperatorCache = -1;
  laneUpCheckSeperatorFactor = 0.0f;
  checkIfReflectionLaneCache = -1;
  thinThickCache = -1;
  insideLineCache = -1;
  isVisherCache = -1;
}

void Cmp::resetCmpHard(int width_, int height_, unsigned char* image_,
                       int16_t* labelImage_, unsigned char* image2_,
                       unsigned char* extraImage_) {
  width = static_cast<int16_t>(width_);
  height = static_cast<int16_t>(height_);
  labelImage = labelImage_;
  image = image_;
  image2 = image2_;
  extraImage = extraImage_;
  // Freed before the caches are cleared so that chainCode and chainLength go back to null and 0
  // together.
  freeChain();
  clearCaches();
  clearBookkeeping();
  label = 0;
  count = 0;
  startX = startY = 0;
  // The box starts inverted so the first addPixel sets all four sides and emptyBox holds until
  // then.
  minx = miny = INT_MAX;
  maxx = maxy = INT_MIN;
}

void Cmp::resetStat(int label_) {
  label = static_cast<int16_t>(label_);
  count = 0;
  minx = miny = INT_MAX;
  maxx = maxy = INT_MIN;
  startX = startY = 0;
  maxCache = -1;
  minCache = 999;
  maxCmpCache = -1;
  maxCmpExtCache = -1;
  minCmpCache = 999;
}

void Cmp::resetStatWH(int label_, int width_, int height_) {
  resetStat(label_);
  width = static_cast<int16_t>(width_);
  height = static_cast<int16_t>(height_);
  // A pool component taking part in a new labelling carries nothing of the
  // detectors' marks from an earlier frame.
  clearBookkeeping();
}

void Cmp::updateStat(int index) {
  // A raster index splits into column index % width and row index / width; e.g. width 640 and
  // index 1300 give pixel (20, 2).
  if (width <= 0 || index < 0) return;
  addPixel(index % width, index / width);
}

void Cmp::cancel(int label_) {
  // Matching pixels become -1, which no live label equals; writes outside the label image are
  // dropped by planeSet.
  if (emptyBox() || labelImage == nullptr) return;
  for (int y = miny; y <= maxy; ++y)
    for (int x = minx; x <= maxx; ++x)
      if (labelAt(x, y) == label_)
        planeSet(labelImage, width, width, height, x, y, -1);
}

int Cmp::labelAt(int x, int y) const {
  if (labelImage == nullptr) return 0;
  // Outside the picture reads as 0, and live labels are above 0, so outline traces never step off
  // the image.
  return planeAtOr<int16_t>(labelImage, width, width, height, x, y, 0);
}

bool Cmp::isMarked(int row, int column) const {
  return labelAt(column, row) == label;
}

float Cmp::boxBySizeR() const {
  // Fill ratio of the inclusive box; e.g. 12 pixels in a 4 x 4 box give 0.75.
  return static_cast<float>(count) / (Dx1() * Dy1());
}

// Longer box side over the shorter, using Dx and Dy without the +1, so a 3-column by 7-row box
// gives 6 / 2 = 3; a zero side returns the other side or its inverse, e.g. width 0, height 5 gives
// 5 and width 4, height 0 gives 0.25.
float Cmp::X2Y() const {
  const float w = Dx(), h = Dy();
  if (w == 0.0f) return h;
  if (h == 0.0f) return 1.0f / w;
  return h / w > w / h ? h / w : w / h;
}

Pixel Cmp::CenterBox() {
  // An empty box leaves both at -1, so the midpoint is tried again on the next call; e.g. box
  // 10..15 by 4..9 gives (12, 6).
  if (centerBoxX == -1 && centerBoxY == -1 && !emptyBox()) {
    centerBoxX = (minx + maxx) / 2;
    centerBoxY = (miny + maxy) / 2;
  }
  return Pixel{centerBoxX, centerBoxY};
}

Pixel Cmp::Center() {
  // Mean pixel position, truncated to int; a component with no pixels caches (0, 0).
  if (centerX == -1 && centerY == -1) {
    float sx = 0.0f, sy = 0.0f;
    forEachPixel([&](int x, int y) {
      sx += static_cast<float>(x);
      sy += static_cast<float>(y);
    });
    if (count > 0) {
      centerX = static_cast<int>(sx / static_cast<float>(count));
      centerY = static_cast<int>(sy / static_cast<float>(count));
    } else {
      centerX = centerY = 0;
    }
  }
  return Pixel{centerX, centerY};
}

float Cmp::Symetry() {
  if (symetryCache != -1.0f) return symetryCache;
  const Pixel c = Center();
  // Average Euclidean distance of each pixel from the truncated centre.
  float sum = 0.0f;
  int n = 0;
  forEachPixel([&](int x, int y) {
    const int dx = x - c.x, dy = y - c.y;
    sum += std::sqrt(static_cast<float>(dx * dx + dy * dy));
    ++n;
  });
  // With no pixels -1 is returned but not stored, so the next call scans again.
  if (n == 0 || count == 0) return -1.0f;
  symetryCache = sum / static_cast<float>(count);
  return symetryCache;
}

int Cmp::SimpleWidth() {
  if (simpleWidthCache != -1) return simpleWidthCache;
  int best = 0;
  if (!emptyBox()) {
    // The loops stop before maxy and maxx, so the box's last row and column are not counted and a
    // one-row component measures 0.
    for (int y = miny; y < maxy; ++y) {
      int n = 0;
      for (int x = minx; x < maxx; ++x)
        if (labelAt(x, y) == label) ++n;
      if (n > best) best = n;
    }
  }
  simpleWidthCache = static_cast<int16_t>(best);
  return best;
}

int Cmp::ChainCode() {
  // Only a trace of at least one step is reused; a single-pixel or overflowed trace is redone on
  // every call.
  if (chainLength >= 1 && chainCode != nullptr) return chainLength;
  freeChain();
  if (label <= 0 || count <= 0) return 0;
  const int sx = startX, sy = startY;
  // Tracing starts at the raster-first pixel with the search ring beginning at direction 5
  // (down-left).
  int x = sx, y = sy, d = 5, len = 0;
  for (;;) {
    const bool atStart = x == sx && y == sy;
    int found = -1;
    for (int t = 0; t < 8; ++t) {
      const int dir = mod8(d + t);
      // At the start pixel the ring stops before direction 4 (left), where the raster-first pixel
      // can have no neighbour.
      if (atStart && dir == 4) break;
      if (labelAt(x + kChainStepX[dir], y + kChainStepY[dir]) == label) {
        found = dir;
        break;
      }
    }
    if (found < 0) break;
    // An outline longer than kChainCodeMax reports -1 and keeps no copy.
    if (len >= kChainCodeMax) {
      chainLength = -1;
      return -1;
    }
    cc[len++] = static_cast<unsigned char>(found);
    x += kChainStepX[found];
    y += kChainStepY[found];
    if (x == sx && y == sy && (found == 6 || found == 7)) break;
    // The next ring starts two directions below the move, rounded to even: after a move right (0)
    // it begins downward (6), after a move up (2) it begins to the right (0).
    d = kNextSearch[found];
  }
  chainLength = static_cast<int16_t>(len);
  if (len > 0) {
    // The owned copy is freed by freeChain; an empty trace keeps chainCode null.
    chainCode = new unsigned char[len];
    std::memcpy(chainCode, cc, static_cast<size_t>(len));
  }
  return len;
}

namespace {

// Hops between outline points; best carries over between passes, so a pass finds a point only when
// it beats every distance seen so far in this search.
struct FarthestSearch {
  const int* px;
  const int* py;
  int n;
  long best = 0;
  int refIndex = 0;
  int pairA = -1, pairB = -1;

  long dist2(int i, int j) const {
    const long dx = px[i] - px[j], dy = py[i] - py[j];
    return dx * dx + dy * dy;
  }

  // One pass: the first point strictly farther from the reference than the
  // best so far; -1 when there is none.
  int pass() {
    int found = -1;
    for (int i = 0; i < n; ++i) {
      const long d = dist2(i, refIndex);
      if (d > best) {
        best = d;
        found = i;
      }
    }
    return found;
  }
};

}  // namespace

float Cmp::Distance() {
  if (distanceCache != -1.0f) return distanceCache;
  const int L = ChainCode();
  if (L <= 0 || chainCode == nullptr) return -1.0f;
  int* px = outlineX;
  int* py = outlineY;
  px[0] = startX;
  py[0] = startY;
  // Point i is where the outline stands before move i; the position after the last move is not
  // stored.
  for (int i = 1; i < L; ++i) {
    px[i] = px[i - 1] + kChainStepX[chainCode[i - 1]];
    py[i] = py[i - 1] + kChainStepY[chainCode[i - 1]];
  }
  FarthestSearch first{px, py, L};
  int middle = 0;
  // Up to four hops from the start point; a pass that finds nothing farther changes nothing, and
  // middle is the index halfway along the last pair.
  for (int p = 0; p < 4; ++p) {
    const int f = first.pass();
    if (f < 0) continue;
    first.pairA = first.refIndex;
    first.pairB = f;
    middle = (first.refIndex + f) / 2;
    first.refIndex = f;
  }
  // A second search from that middle index can reach a longer chord the first missed; on equal
  // best the second search wins.
  FarthestSearch second{px, py, L};
  second.refIndex = middle;
  for (int p = 0; p < 4; ++p) {
    const int f = second.pass();
    if (f < 0) continue;
    second.pairA = second.refIndex;
    second.pairB = f;
    second.refIndex = f;
  }
  const FarthestSearch& win = first.best > second.best ? first : second;
  int a = win.pairA, b = win.pairB;
  // With no pair found, both ends are the start point.
  if (a < 0 || b < 0) a = b = 0;
  // Upper point first; on equal rows the pair's second point first.
  if (py[a] < py[b]) {
    lengthX1 = px[a]; lengthY1 = py[a]; lengthX2 = px[b]; lengthY2 = py[b];
  } else {
    lengthX1 = px[b]; lengthY1 = py[b]; lengthX2 = px[a]; lengthY2 = py[a];
  }
  // Squared length plus one, so a single-point outline measures 1 and a chord of squared length 24
  // measures 5.
  distanceCache = std::sqrt(static_cast<float>(win.best + 1));
  return distanceCache;
}

int Cmp::NumOfTwists() {
  if (numOfTwistsCache != -1) return numOfTwistsCache;
  const long boxWidth = static_cast<long>(maxx) - minx;
  // Boxes wider than 300 columns in images over 600 wide, or over 150 otherwise, count no twists
  // and cache 0.
  if (!emptyBox() && boxWidth > (width > 600 ? 300 : 150)) {
    numOfTwistsCache = 0;
    twistCount = 0;
    return 0;
  }
  const int L = ChainCode();
  // An overflowed trace returns -1 without caching it.
  if (L < 0) return -1;
  const unsigned char* code = chainCode;
  // Indices wrap around the closed outline, so i - 3 near the start reads the end of the chain.
  auto at = [&](int i) { return static_cast<int>(code[((i % L) + L) % L]); };
  auto turnsBack = [](int c, int v) {
    // True when v lies 1 to 4 steps below c on the direction ring; e.g. c = 2 (up) and v = 1
    // (up-right) give 1.
    const int back = mod8(c - v);
    return back >= 1 && back <= 4;
  };
  int twistsFound = 0;
  twistCount = 0;
  for (int i = 1; i < L - 2; ++i) {
    const int p = at(i - 1), c = at(i), a = at(i + 1), b = at(i + 2);
    // A move along an axis followed by c = p + 2 is not a twist; e.g. right (0) then up (2).
    if (p % 2 == 0 && c == mod8(p + 2)) continue;
    if (!turnsBack(c, a) || !turnsBack(c, b)) continue;
    bool skip = true;
    if (count >= 50) {
      // For components of 50 pixels or more, a one-step bump in a straight run, where p, a and b
      // are equal, is ignored.
      if (p == a && a == b) continue;
      // Smaller components always skip the next moves after a twist; from 76 pixels the skip
      // happens only when the moves before the twist do not already repeat a.
      if (count >= 76)
        skip = !(at(i - 2) == a && (a == b || at(i - 3) == a));
    }
    // Only the first kMaxTwists are recorded, but every twist is counted.
    if (twistCount < kMaxTwists) {
      twists[twistCount].position = static_cast<int16_t>(i);
      twists[twistCount].direction = static_cast<int16_t>(c);
      ++twistCount;
    }
    ++twistsFound;
    // With the loop's ++i the scan resumes four moves later.
    if (skip) i += 3;
  }
  numOfTwistsCache = static_cast<int16_t>(twistsFound);
  return twistsFound;
}

void Cmp::calcmmixmminy() {
  spanFirst = spanLast = -1;
  if (emptyBox()) return;
  const int w = maxx - minx;
  const int h = maxy - miny;
  // Only boxes narrower than 60 and taller than 4 are trimmed, so profile's 64 entries cover every
  // column.
  if (w >= 60 || h <= 4) return;
  // Column profile; a gap in a well-filled column beside a labelled pixel
  // counts as filled.
  int profile[64] = {};
  // When the left column already counts more than 40% of the box width and its pixel on this row
  // is unlabelled, that gap is counted for it; the box's last row and column are left out of the
  // profile.
  const float wellFilled = 0.4f * static_cast<float>(maxx + 1 - minx);
  for (int x = minx; x < maxx; ++x) {
    for (int y = miny; y < maxy; ++y) {
      if (labelAt(x, y) != label) continue;
      velmora::entrySet(profile, w, x - minx,
                        velmora::entryAt(profile, w, x - minx) + 1);
      if (x >= 2 &&
          static_cast<float>(velmora::entryAt(profile, w, x - 1 - minx)) > wellFilled &&
          labelAt(x - 1, y) != label)
        velmora::entrySet(profile, w, x - 1 - minx,
                          velmora::entryAt(profile, w, x - 1 - minx) + 1);
    }
  }
  // Shorter boxes need a smaller share of rows: h of 9 gives limit 5.4, so a column needs 6
  // counted pixels.
  float f = 0.7f;
  if (h < 10) f = 0.6f;
  if (h < 8) f = 0.5f;
  const float limit = f * static_cast<float>(h);
  int first = minx, last = maxx;
  // first is the leftmost qualifying column of the left half and last the rightmost of the right
  // half; each stays at the box edge when none qualifies.
  for (int x = minx; x < minx + w / 2; ++x)
    if (static_cast<float>(profile[x - minx]) > limit) {
      first = x;
      break;
    }
  for (int x = maxx - 1; x > maxx - w / 2; --x)
    if (static_cast<float>(profile[x - minx]) > limit) {
      last = x;
      break;
    }
  // The span is kept only when it covers at least 10 columns and at least one side moved inward;
  // otherwise both stay -1.
  if (first > last - 10 || (first == minx && last == maxx)) return;
  spanFirst = static_cast<int16_t>(first);
  spanLast = static_cast<int16_t>(last);
}
