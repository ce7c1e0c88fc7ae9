// The sky and the ground of the synthetic scene, with the sensor's grain.
//
// Each ground pixel is the verge or the asphalt with two layers of texture,
// the paint of the lines, at night the ego's low beams, and the grain. Most
// of what goes into a pixel does not change from frame to frame: the level
// camera sees every picture row at the same distance, so which texture cell
// a column falls in, how much of it is asphalt, which pixels lie near a
// line and how much beam light falls on it depend only on the camera's
// lateral position; the grain's hash of seed, column and row depends on the
// seed alone. Those are worked out once and kept for the next frame (per
// thread); a frame adds what moves: the texture cells along the road, the
// dashes, the frame's grain. The values and the order of every operation
// are those of the pixel-by-pixel walk, so the bytes are the same.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/parts.h"

namespace velmora {
namespace scene {

namespace {

constexpr double kFarZ = 2000.0;
constexpr double kFineCell = 0.025;  // texture cells, metres
constexpr double kCoarseCell = 1.5;

const Rgb kAsphalt{96, 98, 101};
const Rgb kVerge{62, 108, 92};
const Rgb kPaint{226, 230, 232};

// The texture cells a row's pixels fall in: each cell's first hash, and for
// each pixel the index of its cell.
struct CellRuns {
  std::vector<uint32_t> hashA;
  std::vector<uint16_t> cellOfPixel;
};

struct GroundRow {
  double z = 0.0, pw = 0.0, dz = 0.0;  // distance, metres per column and per row
  CellRuns fine, coarse;
  std::vector<int> nearLine;  // columns a line's paint may cover
};

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// What the rows keep from frame to frame, and what it was worked out for.
struct GroundCache {
  bool grainKnown = false;
  uint32_t grainSeed = 0;
  std::vector<uint32_t> grain;  // per pixel: its grain's hash before the frame's

  bool rowsKnown = false;
  uint32_t rowsSeed = 0;
  uint64_t offsetBits = 0;
  double roadRight = 0.0;
  double cx = 0.0, cy = 0.0, focal = 0.0, height = 0.0;
  int firstGround = kSceneHeight;
  std::vector<GroundRow> rows;   // from firstGround down
  std::vector<double> onRoad;    // per ground pixel: share of it that is asphalt
  bool beamKnown = false;
  std::vector<double> beam;      // per ground pixel: the low beams' light

  // Scratch rows for one frame: noise, grain, and the colour's three
  // channels.
  std::vector<double> tex, grainRow, colour;
};

void prepareGrain(GroundCache& g, uint32_t seed) {
  if (g.grainKnown && g.grainSeed == seed) return;
  g.grain.resize(static_cast<size_t>(kSceneWidth) * kSceneHeight);
  for (int i = 0; i < kSceneWidth; ++i) {
    const uint32_t a = cellHashA(i, seed);
    for (int j = 0; j < kSceneHeight; ++j)
      g.grain[static_cast<size_t>(j) * kSceneWidth + i] = cellHashB(a, j);
  }
  g.grainKnown = true;
  g.grainSeed = seed;
}

void addRun(CellRuns& runs, int64_t cell, int64_t& last, uint32_t seed) {
  if (runs.hashA.empty() || cell != last) {
    runs.hashA.push_back(cellHashA(cell, seed));
    last = cell;
  }
  runs.cellOfPixel.push_back(static_cast<uint16_t>(runs.hashA.size() - 1));
}

void prepareRows(GroundCache& g, const SceneParams& p, const SceneState& s,
                 const SceneCamera& cam) {
  const double roadRight = roadRightEdge(p);
  if (g.rowsKnown && g.rowsSeed == p.seed && g.offsetBits == bitsOf(s.egoOffset) &&
      g.roadRight == roadRight && g.cx == cam.cx && g.cy == cam.cy && g.focal == cam.focal &&
      g.height == cam.height)
    return;
  g.rowsKnown = true;
  g.rowsSeed = p.seed;
  g.offsetBits = bitsOf(s.egoOffset);
  g.roadRight = roadRight;
  g.cx = cam.cx, g.cy = cam.cy, g.focal = cam.focal, g.height = cam.height;
  g.beamKnown = false;
  g.firstGround = kSceneHeight;
  for (int j = 0; j < kSceneHeight; ++j)
    if (j - cam.cy >= 0.5) {
      g.firstGround = j;
      break;
    }
  g.rows.assign(kSceneHeight - g.firstGround, GroundRow{});
  g.onRoad.resize(g.rows.size() * kSceneWidth);
  for (int j = g.firstGround; j < kSceneHeight; ++j) {
    GroundRow& row = g.rows[j - g.firstGround];
    const double dy = j - cam.cy;
    row.z = std::min(cam.focal * cam.height / dy, kFarZ);
    row.pw = row.z / cam.focal;
    row.dz = row.z * row.z / (cam.focal * cam.height);
    double* onRoad = &g.onRoad[static_cast<size_t>(j - g.firstGround) * kSceneWidth];
    int64_t lastFine = 0, lastCoarse = 0;
    for (int i = 0; i < kSceneWidth; ++i) {
      const double x = s.egoOffset + (i - cam.cx) * row.pw;  // road X at the pixel centre
      const double a = x - row.pw * 0.5, b = x + row.pw * 0.5;
      onRoad[i] = coverage(a, b, kRoadLeft, roadRight);
      addRun(row.fine, cellOf(x, kFineCell), lastFine, p.seed);
      addRun(row.coarse, cellOf(x, kCoarseCell), lastCoarse, p.seed);
      // As paintCover tells a pixel nowhere near a line.
      const double mid = std::fabs((a + b) * 0.5);
      const double reach = (b - a) * 0.5 + kMarkHalf;
      if (std::fabs(mid - kLaneHalf) <= reach || std::fabs(mid + kOuterLine) <= reach)
        row.nearLine.push_back(i);
    }
  }
}

void prepareBeam(GroundCache& g, const SceneState& s, const SceneCamera& cam) {
  if (g.beamKnown) return;
  g.beam.resize(g.onRoad.size());
  for (size_t r = 0; r < g.rows.size(); ++r) {
    const GroundRow& row = g.rows[r];
    const BeamRow beam(row.z);
    for (int i = 0; i < kSceneWidth; ++i) {
      const double x = s.egoOffset + (i - cam.cx) * row.pw;
      g.beam[r * kSceneWidth + i] = beam(x - s.egoOffset);
    }
  }
  g.beamKnown = true;
}

// Each cell's noise value, then each pixel's: the values first, in a loop
// over the cells that runs in vector units.
inline void fillRuns(const CellRuns& runs, int64_t b, uint32_t layer, double* values, double* out) {
  const size_t n = runs.hashA.size();
  const uint32_t* hashA = runs.hashA.data();
  for (size_t k = 0; k < n; ++k) values[k] = cellNoiseOf(cellHashB(hashA[k], b), layer);
  const uint16_t* cell = runs.cellOfPixel.data();
  for (int i = 0; i < kSceneWidth; ++i) out[i] = values[cell[i]];
}

// One row of pixels from its three channels (toByte's rounding), opaque.
inline void putRow(const double* blue, const double* green, const double* red, uint8_t* out) {
#if defined(__SSE2__)
  static_assert(kSceneWidth % 4 == 0, "rows of whole groups of four pixels");
  const __m128d half = _mm_set1_pd(0.5), top = _mm_set1_pd(255.0);
  const __m128i opaque = _mm_set1_epi32(255);
  // Two pixels' channel as int32 in the low half: 0 below 0.5, else v + 0.5
  // truncated, at most 255.
  auto bytes = [&](const double* c) {
    const __m128d v = _mm_loadu_pd(c);
    const __m128d up = _mm_and_pd(_mm_min_pd(_mm_add_pd(v, half), top), _mm_cmpge_pd(v, half));
    return _mm_cvttpd_epi32(up);
  };
  for (int i = 0; i < kSceneWidth; i += 4) {
    __m128i px[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i bg = _mm_unpacklo_epi32(bytes(blue + i + 2 * k), bytes(green + i + 2 * k));
      const __m128i ra = _mm_unpacklo_epi32(bytes(red + i + 2 * k), opaque);
      const __m128i first = _mm_unpacklo_epi64(bg, ra), second = _mm_unpackhi_epi64(bg, ra);
      px[k] = _mm_packs_epi32(first, second);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_packus_epi16(px[0], px[1]));
  }
#else
  for (int i = 0; i < kSceneWidth; ++i) put(out + i * 4, Rgb{blue[i], green[i], red[i]});
#endif
}

// The frame's grain of one row: the sensor's noise, gray levels.
inline void grainOfRow(const uint32_t* hashes, uint32_t frameKey, double sensor, double* out) {
  for (int i = 0; i < kSceneWidth; ++i) out[i] = sensor * cellNoiseOf(hashes[i], frameKey);
}

}  // namespace

void drawGround(const SceneParams& p, const SceneState& s, const SceneCamera& cam, uint8_t* bgra) {
  thread_local GroundCache cache;
  GroundCache& g = cache;
  const bool night = p.night;
  const uint32_t frameKey = static_cast<uint32_t>(s.frame);
  const double sensor = night ? 2.0 : 3.0;
  const Rgb skyTop = night ? Rgb{14, 10, 10} : Rgb{232, 196, 160};
  const Rgb skyLow = night ? Rgb{26, 22, 22} : Rgb{228, 220, 210};
  prepareGrain(g, p.seed);
  prepareRows(g, p, s, cam);
  if (night) prepareBeam(g, s, cam);
  g.tex.resize(3 * kSceneWidth);
  g.grainRow.resize(kSceneWidth);
  g.colour.resize(3 * kSceneWidth);
  double* const grain = g.grainRow.data();
  double* const blue = g.colour.data();
  double* const green = blue + kSceneWidth;
  double* const red = green + kSceneWidth;

  for (int j = 0; j < g.firstGround; ++j) {
    grainOfRow(&g.grain[static_cast<size_t>(j) * kSceneWidth], frameKey, sensor, grain);
    const double t = std::clamp(static_cast<double>(j) / cam.cy, 0.0, 1.0);
    const Rgb base = blend(skyTop, skyLow, t * t);
    for (int i = 0; i < kSceneWidth; ++i) {
      blue[i] = base.b + grain[i];
      green[i] = base.g + grain[i];
      red[i] = base.r + grain[i];
    }
    putRow(blue, green, red, bgra + static_cast<size_t>(j) * kSceneWidth * 4);
  }

  double* const fineNoise = g.tex.data();
  double* const coarseNoise = g.tex.data() + kSceneWidth;
  double* const runValues = g.tex.data() + 2 * kSceneWidth;
  for (int j = g.firstGround; j < kSceneHeight; ++j) {
    const size_t r = static_cast<size_t>(j - g.firstGround);
    const GroundRow& row = g.rows[r];
    uint8_t* out = bgra + static_cast<size_t>(j) * kSceneWidth * 4;
    const double zw = s.egoTravel + row.z;
    const double foot = std::max(row.pw, row.dz);
    const double fine = 12.0 * std::min(1.0, 0.025 / foot);
    const double coarse = 3.0 * std::min(1.0, 1.5 / foot);
    fillRuns(row.fine, cellOf(zw, kFineCell), 1, runValues, fineNoise);
    fillRuns(row.coarse, cellOf(zw, kCoarseCell), 2, runValues, coarseNoise);
    grainOfRow(&g.grain[static_cast<size_t>(j) * kSceneWidth], frameKey, sensor, grain);
    const double* onRoad = &g.onRoad[r * kSceneWidth];
    // The ground's colour with its texture, at night lit by the beams.
    auto groundAt = [&](int i) {
      const double tex = fine * fineNoise[i] + coarse * coarseNoise[i];
      const double verge = tex * 1.4;
      return blend(Rgb{kVerge.b + verge, kVerge.g + verge, kVerge.r + verge},
                   Rgb{kAsphalt.b + tex, kAsphalt.g + tex, kAsphalt.r + tex}, onRoad[i]);
    };
    if (night) {
      const double* beam = &g.beam[r * kSceneWidth];
      for (int i = 0; i < kSceneWidth; ++i) {
        const Rgb ground = groundAt(i);
        const double k = 0.05 + beam[i];
        blue[i] = ground.b * k + grain[i];
        green[i] = ground.g * k + grain[i];
        red[i] = ground.r * k + grain[i];
      }
    } else {
      for (int i = 0; i < kSceneWidth; ++i) {
        const Rgb ground = groundAt(i);
        blue[i] = ground.b + grain[i];
        green[i] = ground.g + grain[i];
        red[i] = ground.r + grain[i];
      }
    }
    putRow(blue, green, red, out);
    // Where a line may be, the paint over the ground (elsewhere blending
    // with no paint leaves the ground as it is).
    if (row.nearLine.empty()) continue;
    const RoadRow lines = roadRow(p, zw, row.dz);
    for (int i : row.nearLine) {
      const double x = s.egoOffset + (i - cam.cx) * row.pw;
      const double a = x - row.pw * 0.5, b = x + row.pw * 0.5;
      const Rgb ground = groundAt(i);
      const double mark = paintCover(p, lines, a, b);
      Rgb c;
      if (night) {
        const double light = g.beam[r * kSceneWidth + i];
        const Rgb lit{ground.b * (0.05 + light), ground.g * (0.05 + light),
                      ground.r * (0.05 + light)};
        const double shine = std::min(1.0, 0.04 + 2.2 * light);
        c = blend(lit, Rgb{kPaint.b * shine, kPaint.g * shine, kPaint.r * shine}, mark);
      } else {
        c = blend(ground, kPaint, mark);
      }
      const double n = grain[i];
      put(out + i * 4, Rgb{c.b + n, c.g + n, c.r + n});
    }
  }
}

}  // namespace scene
}  // namespace velmora
