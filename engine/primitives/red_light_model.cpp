/*
 * Builds and queries the rear-light colour tables and traces light blobs in B, G, R, A pictures.
 * initRedMap evaluates isRedLightMapInit once for each even (r, g, b) and packs the answers into
 * redMap; inRedCube reads redMap, and the strict and day red tests read inRedCube. FindBindingRect
 * and traceStrictRedBlob both walk a blob's outline from the right end of the seed's run, trying a
 * right turn first. The first tracer votes on redness along its walk; the second records visited
 * states in a per-pixel scratch table that serves one call at a time.
 */
#include "engine/primitives/red_light_model.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/hood_row.h"

unsigned char redMap[kRedMapBytes];
unsigned char expArray[256];
bool expInitialized = false;
bool redMapInitialized = false;

int RED_LIGHT_LIMIT = 75;
int BRIGHT_LIMIT = 650;
bool RedPic = false;
int modeRedLight = 0;
int countRedReal = 0;
int countBrightReal = 0;
int redCount = 0;

bool FORCE_RED_LIGHTS = false;
bool DISABLE_RED_LIGHTS = false;
bool ONLY_RED = false;
bool DISABLE_ONLY_RED = false;
bool ONLY_BUMPER = false;

namespace {

using red_light_pixels::Rgb;
using red_light_pixels::pixelAt;

inline bool inside(int x, int y, int width, int height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

// Tracer directions: 0 up, 1 left, 2 down, 3 right.
const int kDirX[4] = {0, -1, 0, 1};
const int kDirY[4] = {-1, 0, 1, 0};

}  // namespace

void initExpArray() {
  if (expInitialized) return;
  // Each entry is 255 raised to the power i / 255, truncated, because q = i * ln 255 / 255. For
  // example, i = 0 gives 1, and i = 128 gives about 16.1, stored as 16.
  const float divisor = static_cast<float>(255.0 / std::log(255.0));
  for (int i = 0; i < 256; ++i) {
    const float q = static_cast<float>(i) / divisor;
    expArray[i] = static_cast<unsigned char>(static_cast<int>(std::exp(static_cast<double>(q))));
  }
  expInitialized = true;
}

void initRedMap() {
  if (redMapInitialized) return;
  std::memset(redMap, 0, sizeof(redMap));
  // Only even components are evaluated, 128 per channel. inRedCube halves its inputs, so an odd
  // value shares the entry of the even value below it.
  for (int r = 0; r < 256; r += 2)
    for (int g = 0; g < 256; g += 2)
      for (int b = 0; b < 256; b += 2)
        if (isRedLightMapInit(r, g, b) == 1) {
          // The bit number is r/2 * 16384 + g/2 * 128 + b/2, eight bits per byte. This matches
          // inRedCube's byte (r/2) * 2048 + (g/2) * 16 + b/16 and bit (b/2) % 8. For example,
          // (200, 40, 30) gives bit 1640975, which is byte 205121, bit 7.
          const long n = static_cast<long>(r / 2) * 16384 + (g / 2) * 128 + b / 2;
          redMap[n / 8] = static_cast<unsigned char>(redMap[n / 8] | (1u << (n % 8)));
        }
  redMapInitialized = true;
}

void initRedLightTables() {
  initExpArray();
  initRedMap();
}

// Rejects dim pixels and any whose red does not lead green and blue by 10. It then decides by
// absolute limits and by ratios scaled by 100 or 1000; the +1 on each divisor keeps zero green or
// blue from dividing by zero. For example, (200, 40, 30) has q = 129 and is accepted by R >= 181
// with G and B <= 99.
int isRedLightMapInit(int R, int G, int B) {
  if (R < 20) return 0;
  if (R < B + 10 || R < G + 10) return 0;
  if (R >= 31 && G <= 9 && B <= 9) return 1;
  const int q = (100 * G) / (B + 1);
  const int d = (1000 * G) / (B + 1);
  const int e = (1000 * R) / (G + 1);
  const int f = (1000 * R) / (B + 1);
  if (q > 115 && G - B > 20) return 0;
  if (q > 150) return 0;
  if (R >= 181 && G <= 99 && B <= 99) return 1;
  if (R >= 121 && G <= 59 && B <= 59) return 1;
  bool skipBright = false;
  if (R <= 189) {
    if (G > B + 25 && R - G < 55) return 0;
    if (R <= 139) {
      if (G > B + 12) return 0;
      if (R <= 119) {
        if (G - B > 8) return 0;
        skipBright = true;
      }
    }
  } else if (G > B + 30) {
    return 0;
  }
  if (!skipBright && R >= 241 && G <= 169 && B <= 169) return 1;
  if ((R >= 41 && e > 1800 && f > 1800 && d < 1500) ||
      (R >= 76 && e > 1800 && f > 1600 && d < 1000) || (R >= 36 && e > 2000 && f > 1800) ||
      (R >= 21 && G <= 4 && B <= 9) ||
      (e > 1600 && d < 1200 && ((R >= 76 && f > 1900) || (R >= 86 && f > 1700))))
    return 1;
  if (R <= 100) return 0;
  if ((B <= 63 && G <= 52 && G < B) || (G <= 25 && B <= 25) ||
      (R >= 201 && G <= 99 && B <= 99) || (R >= 211 && G <= 114 && B <= 114) ||
      (e >= 1376 && R >= 161 && G <= B) ||
      (R >= 111 && G <= 99 && B <= 99 && e > 1400 && f > 1240 && d < 1000) ||
      (R >= 131 && G <= 99 && B <= 109 && e > 1600 && f > 1400 && d < 1000) ||
      (R >= 191 && G <= 119 && B <= 139 && e > 1700 && f > 1400 && d < 900))
    return 1;
  return (R >= 201 && R + G + B <= 650 && G <= 199 && B <= 199 && 2 * (255 - R) < 255 - G &&
          3 * (255 - R) < 255 - B)
             ? 1
             : 0;
}

bool isStrictRedLight(int r, int g, int b) {
  // Unlike isRedLight, this test ignores isNight. Red must reach RED_LIGHT_LIMIT (75 at start),
  // lead green and blue by 10, and lie in the cube.
  return r >= RED_LIGHT_LIMIT && r >= b + 10 && r >= g + 10 && inRedCube(r, g, b);
}

int RedLightCountAroundPoint(const unsigned int* picture, int width, int height, int x,
                             int y, int radius) {
  // Tests a square of side 2 * radius + 1, which is 9 pixels for radius 1. Because isRedLight
  // clamps, points past an edge count the edge pixel again.
  if (radius < 0) return 0;
  int n = 0;
  for (int yy = y - radius; yy <= y + radius; ++yy)
    for (int xx = x - radius; xx <= x + radius; ++xx) n += isRedLight(picture, width, height, xx, yy);
  return n;
}

int GotoDirectionIfLight(const unsigned int* picture, int width, int height, int direction,
                         int* x, int* y, bool* red, int topRow) {
  const int d = ((direction % 4) + 4) % 4;
  const int nx = *x + kDirX[d], ny = *y + kDirY[d];
  // Row 0 is the picture's first row whatever top row the caller passes.
  if (!inside(nx, ny, width, height) || ny < topRow) return 0;
  if (!isLight(picture, width, height, nx, ny)) return 0;
  // The neighbour on the right of the direction of travel.
  const int sx = nx + kDirX[(d + 3) % 4];
  const int sy = ny + kDirY[(d + 3) % 4];
  // At night a step counts as red only when the side pixel passes the strict test. By day every
  // step with its side pixel inside counts as red. A side pixel outside leaves *red unchanged.
  if (red != nullptr && inside(sx, sy, width, height)) {
    if (isNight) {
      const Rgb s = pixelAt(picture, width, sx, sy);
      *red = isStrictRedLight(s.r, s.g, s.b);
    } else {
      *red = true;
    }
  }
  *x = nx;
  *y = ny;
  return 1;
}

MyRect FindBindingRect(const unsigned int* picture, int width, int height, int x, int y,
                       bool* red, int topRow) {
  bool ringRed = false;
  if (!inside(x, y, width, height)) {
    if (red) *red = false;
    return createRect(x, y, 1, 1);
  }
  // The seed itself is not tested. The walk starts at the right end of the run of light pixels
  // following it on its row, heading up.
  int xe = x;
  while (xe + 1 < width && isLight(picture, width, height, xe + 1, y)) ++xe;
  int minX = x, maxX = xe, minY = y, maxY = y;
  int cx = xe, cy = y;
  int heading = 0, firstHeading = -1, score = 0;
  const int order[4] = {3, 0, 1, 2};
  // Following an outline that never closes must not hold up the frame.
  const long limit = tracerStepLimit(width, height);
  for (long step = 0; step < limit; ++step) {
    bool stepRed = false;
    const bool fromStart = cx == xe && cy == y;
    int taken = -1;
    for (int k : order) {
      const int dir = (heading + k) % 4;
      if (GotoDirectionIfLight(picture, width, height, dir, &cx, &cy, &stepRed, topRow)) {
        taken = dir;
        break;
      }
    }
    if (taken < 0) break;
    if (cx < minX) minX = cx;
    if (cx > maxX) maxX = cx;
    if (cy < minY) minY = cy;
    if (cy > maxY) maxY = cy;
    score += stepRed ? 1 : -1;
    // The loop closes when the walk leaves the start pixel in the same direction as its first
    // step. A dead end or the step limit keeps the box so far.
    if (firstHeading < 0) {
      firstHeading = taken;
    } else if (fromStart && taken == firstHeading) {
      break;
    }
    heading = taken;
  }
  // Each step votes +1 if red and -1 if not, so the blob is red only when red steps are the
  // majority.
  ringRed = score > 0;
  if (red) *red = ringRed;
  return createRect(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

namespace {

// The states (pixel, heading) the strict-red tracer has been in during its
// current walk: one word per pixel, the walk's number above the four heading
// bits, so a new walk needs no clearing. Scratch for one call at a time.
std::vector<uint32_t> gRedWalkSeen;
// Walk number 0 never belongs to a live walk, because startRedWalk increments before use; zeroed
// words therefore read as unvisited.
uint32_t gRedWalkNumber = 0;
constexpr uint32_t kLastWalkNumber = (1u << 28) - 1;

void startRedWalk(long pixels) {
  // A new picture size, or a walk number that has reached the 28-bit limit, clears the whole table
  // and restarts numbering at 1.
  if (static_cast<long>(gRedWalkSeen.size()) != pixels || gRedWalkNumber >= kLastWalkNumber) {
    gRedWalkSeen.assign(static_cast<size_t>(pixels), 0u);
    gRedWalkNumber = 0;
  }
  ++gRedWalkNumber;
}

// Records the state; false when the walk has been in it before.
bool firstVisit(long index, int heading) {
  uint32_t& w = gRedWalkSeen[static_cast<size_t>(index)];
  const uint32_t bit = 1u << heading;
  // A word stamped by an earlier walk is restamped with no heading bits, which stands in for
  // clearing the table.
  if ((w >> 4) != gRedWalkNumber) w = gRedWalkNumber << 4;
  if (w & bit) return false;
  w |= bit;
  return true;
}

}  // namespace

MyRect traceStrictRedBlob(const unsigned int* picture, int width, int height, int x, int y,
                          long* steps) {
  long walked = 0;
  auto done = [&](const MyRect& r) {
    if (steps != nullptr) *steps = walked;
    return r;
  };
  auto strict = [&](int px, int py) {
    const Rgb p = pixelAt(picture, width, px, py);
    return isStrictRedLight(p.r, p.g, p.b);
  };
  // Returns (0, 0, 0, 0) when the seed is outside or the walk reaches a dead end. Returns (-1, -1,
  // -1, -1) when the walk repeats a state or spans more than 40 rows.
  if (!inside(x, y, width, height)) return done(createRect(0, 0, 0, 0));
  int xe = x;
  while (xe + 1 < width && strict(xe + 1, y)) ++xe;
  int minX = x, maxX = xe, minY = y, maxY = y;
  int cx = xe, cy = y, heading = 0;
  const int order[4] = {3, 0, 1, 2};
  startRedWalk(static_cast<long>(width) * height);
  for (;;) {
    // The walk is deterministic: back in a state it has been in, it goes
    // round the same loop again and, not having met its start on the way,
    // never will (a seed off the blob's outline). Its box is complete.
    if (!firstVisit(static_cast<long>(cy) * width + cx, heading))
      return done(createRect(-1, -1, -1, -1));
    int taken = -1;
    for (int k : order) {
      const int dir = (heading + k) % 4;
      const int nx = cx + kDirX[dir], ny = cy + kDirY[dir];
      if (inside(nx, ny, width, height) && strict(nx, ny)) {
        taken = dir;
        break;
      }
    }
    if (taken < 0) return done(createRect(0, 0, 0, 0));
    ++walked;
    cx += kDirX[taken];
    cy += kDirY[taken];
    if (cx < minX) minX = cx;
    if (cx > maxX) maxX = cx;
    if (cy < minY) minY = cy;
    if (cy > maxY) maxY = cy;
    if (maxY - minY > 40) return done(createRect(-1, -1, -1, -1));
    // Width and height are max minus min, one less than the pixel span. For example, a 2 x 2 blob
    // seeded at its top left walks (1,0), (0,0), (0,1), (1,1), (1,0) and gives (0, 0, 1, 1).
    if (cx == xe && cy == y) return done(createRect(minX, minY, maxX - minX, maxY - minY));
    heading = taken;
  }
}

MyRect FindBindingRedRect(const unsigned int* picture, int width, int height, int x, int y) {
  return traceStrictRedBlob(picture, width, height, x, y, nullptr);
}

long tracerStepLimit(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // For example, 640 x 480 allows 1228804 steps.
  return 4L * width * height + 4;
}

void setRedLightCount(int n) { redCount = n; }

void resetRedLightModelState() {
  // Clearing the flags makes the next init calls rebuild both tables, and the swap releases the
  // walk scratch memory.
  std::memset(redMap, 0, sizeof(redMap));
  std::memset(expArray, 0, sizeof(expArray));
  expInitialized = false;
  redMapInitialized = false;
  RED_LIGHT_LIMIT = 75;
  BRIGHT_LIMIT = 650;
  RedPic = false;
  modeRedLight = 0;
  countRedReal = 0;
  countBrightReal = 0;
  redCount = 0;
  FORCE_RED_LIGHTS = DISABLE_RED_LIGHTS = ONLY_RED = DISABLE_ONLY_RED = ONLY_BUMPER = false;
  std::vector<uint32_t>().swap(gRedWalkSeen);
  gRedWalkNumber = 0;
}
