// The road's paint and layout, the shadows of roadside trees and the
// camera's own effects (light level, pitch bounce, sensor noise) of the
// synthetic scene.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scene/parts.h"

namespace velmora {
namespace scene {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Noise layers of the per-scene random choices (tree places, bounce and
// light rhythms), apart from the picture's own layers.
constexpr uint32_t kTreeLayer = 0x74726565U;
constexpr uint32_t kPitchLayer = 0x70697463U;
constexpr uint32_t kLightLayer = 0x6c696768U;

// Trees: one chance per stretch of road, the shadow an uneven blob across it.
constexpr double kTreeStretch = 15.0;  // metres of road per tree chance
constexpr double kTreeChance = 0.75;
constexpr double kMaxHalfZ = 3.5;      // longest shadow along the road, half
constexpr double kPenumbra = 0.25;     // metres over which a shadow's edge fades
constexpr double kShadowFadeFrom = 80.0;  // shadows fade out towards this far
constexpr double kShadowFadeTo = 120.0;
// The canopy's leaves and gaps, in metres on the road: a leaf-scale fray of
// the shadow's edge, and sun flecks through the gaps between branches and
// leaves where the gap noise rises above kGapLevel (about a quarter of the
// canopy), each fleck's edge kFleckEdge wide.
constexpr uint32_t kLeafLayer = 0x6c656166U;
constexpr uint32_t kGapLayer = 0x67617073U;
constexpr double kLeafCell = 0.45;
constexpr double kLeafFray = 0.35;
constexpr double kBranchGap = 1.4;
constexpr double kLeafGap = 0.5;
constexpr double kGapLevel = 0.3;
constexpr double kFleckEdge = 0.12;

// Length of dash within [0, z] of the periodic dash pattern.
double dashIntegral(double z) {
  const double periods = std::floor(z / kDashPeriod);
  return periods * kDashLength + std::min(z - periods * kDashPeriod, kDashLength);
}

double dashCoverage(double a, double b) {
  if (b - a <= 1e-9)
    return std::fmod(std::fmod(a, kDashPeriod) + kDashPeriod, kDashPeriod) < kDashLength ? 1.0
                                                                                      : 0.0;
  return (dashIntegral(b) - dashIntegral(a)) / (b - a);
}

struct TreeShadow {
  double zw = 0.0;    // centre along the road, metres from the drive's start
  double x = 0.0;     // centre across the road, road X
  double halfX = 0.0, halfZ = 0.0;
  double depth = 0.0; // share of the light the shadow takes away
  double phase[3] = {};
  double cosPhase[3] = {}, sinPhase[3] = {};
};

// The tree of stretch k, if it has one. Fixed by the seed, so the shadows lie
// still on the road while the car drives over them.
bool treeOf(int64_t k, uint32_t seed, TreeShadow& t) {
  if (cellNoise(k, 0, kTreeLayer, seed) * 0.5 + 0.5 > kTreeChance) return false;
  auto n = [&](uint32_t i) { return cellNoise(k, i, kTreeLayer, seed); };
  t.zw = (k + 0.5 + 0.35 * n(1)) * kTreeStretch;
  t.x = 3.0 * n(2);
  t.halfX = 3.75 + 1.25 * n(3);
  t.halfZ = kMaxHalfZ - 1.25 + 1.25 * n(4);
  t.depth = 0.55 + 0.1 * n(5);
  for (int i = 0; i < 3; ++i) {
    t.phase[i] = kPi * n(6 + i);
    t.cosPhase[i] = std::cos(t.phase[i]);
    t.sinPhase[i] = std::sin(t.phase[i]);
  }
  return true;
}

// std::floor without its library call, for the road's coordinates (far
// inside the range where a double holds every integer).
double floorOf(double v) {
  const double t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1.0 : t;
}

// The corner values of one square of a roadNoise grid: the pixels of a row
// stay in one square for a while.
struct NoiseSquare {
  bool known = false;
  int64_t a = 0, b = 0;
  double n00 = 0.0, n10 = 0.0, n01 = 0.0, n11 = 0.0;
};

// Smooth seeded noise in [-1, 1] over the road, features `cell` metres
// across: values at the corners of a square grid, blended smoothly between.
double roadNoise(double x, double zw, double cell, uint32_t layer, uint32_t seed,
                 NoiseSquare& square) {
  const double u = x / cell, v = zw / cell;
  const double fu = floorOf(u), fv = floorOf(v);
  const int64_t a = static_cast<int64_t>(fu), b = static_cast<int64_t>(fv);
  auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
  const double su = smooth(u - fu), sv = smooth(v - fv);
  if (!square.known || square.a != a || square.b != b) {
    square = {true, a, b, cellNoise(a, b, layer, seed), cellNoise(a + 1, b, layer, seed),
              cellNoise(a, b + 1, layer, seed), cellNoise(a + 1, b + 1, layer, seed)};
  }
  const double n00 = square.n00, n10 = square.n10, n01 = square.n01, n11 = square.n11;
  return (n00 + (n10 - n00) * su) + ((n01 + (n11 - n01) * su) - (n00 + (n10 - n00) * su)) * sv;
}

// A pixel covers `across` metres of road across and `along` metres along
// it. A feature `cell` metres across keeps this share of its contrast:
// narrower than the pixel, it averages out; a row that spans several cells
// along the road averages them, which leaves about the square root.
double keptContrast(double cell, double across, double along) {
  return std::clamp(1.0 - across / cell, 0.0, 1.0) * std::sqrt(cell / std::max(cell, along));
}

// One tree's shadow along one picture row, whose pixels each cover `across`
// by `along` metres of road at zw: what the row's pixels share, and the
// noise squares they pass through.
struct TreeRow {
  TreeRow(const TreeShadow& tree, double zwRow, double across, double along, uint32_t seedIn)
      : t(tree), zw(zwRow), seed(seedIn) {
    const double foot = std::max(across, along);
    fray = kLeafFray * keptContrast(kLeafCell, across, along);
    branchGaps = 0.65 * keptContrast(kBranchGap, across, along);
    leafGaps = 0.35 * keptContrast(kLeafGap, across, along);
    v = (zw - t.zw) / t.halfZ;
    halfMin = std::min(t.halfX, t.halfZ);
    penumbra = std::max(kPenumbra, foot);
    fleck = kFleckEdge + 0.5 * across;
  }
  const TreeShadow& t;
  double zw;
  uint32_t seed;
  double fray, branchGaps, leafGaps, v, halfMin, penumbra, fleck;
  NoiseSquare leaf, branch, leafGap;
};

// Light left at road point (x, row.zw) by the row's tree. A canopy is leaves
// and gaps: its shadow has a ragged, leaf-scale edge and is dappled with sun
// flecks where light comes through, as on real roads.
double treeLight(TreeRow& row, double x) {
  const TreeShadow& t = row.t;
  const double u = (x - t.x) / t.halfX;
  const double v = row.v;
  const double r = std::sqrt(u * u + v * v);
  if (r > 1.5) return 1.0;
  // A canopy's outline: lobes around an ellipse, frayed by the leaves. The
  // lobes' sines come from the powers of the point's direction (cos + i sin
  // of its angle): sin(k angle + phase) without a library call.
  const double c1 = r > 0.0 ? u / r : 1.0, s1 = r > 0.0 ? v / r : 0.0;
  const double c2 = c1 * c1 - s1 * s1, s2 = 2.0 * c1 * s1;
  const double c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
  const double c4 = c2 * c2 - s2 * s2, s4 = 2.0 * c2 * s2;
  const double c5 = c4 * c1 - s4 * s1, s5 = c4 * s1 + s4 * c1;
  const double c9 = c5 * c4 - s5 * s4, s9 = c5 * s4 + s5 * c4;
  auto lobe = [&](double ck, double sk, int i) { return sk * t.cosPhase[i] + ck * t.sinPhase[i]; };
  const double edge =
      1.0 + 0.16 * lobe(c3, s3, 0) + 0.09 * lobe(c5, s5, 1) + 0.05 * lobe(c9, s9, 2);
  const double fray = row.fray * roadNoise(x, row.zw, kLeafCell, kLeafLayer, row.seed, row.leaf);
  const double inside = (edge - r) * row.halfMin + fray;  // metres, roughly
  const double cover = std::clamp(0.5 + inside / row.penumbra, 0.0, 1.0);
  if (cover <= 0.0) return 1.0;
  // Gaps between the branches and between the leaves.
  const double gaps =
      row.branchGaps * roadNoise(x, row.zw, kBranchGap, kGapLayer, row.seed, row.branch) +
      row.leafGaps * roadNoise(x, row.zw, kLeafGap, kGapLayer + 1, row.seed, row.leafGap);
  const double open = std::clamp(0.5 + (gaps - kGapLevel) / row.fleck, 0.0, 1.0);
  return 1.0 - t.depth * cover * (1.0 - open);
}

// Seeded rhythm: a sum of sines with the given weights, periods drawn around
// the given ones, |value| <= the sum of the weights.
double rhythm(double t, uint32_t layer, uint32_t seed, const double (&weight)[3],
              const double (&hz)[3]) {
  double v = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double f = hz[i] * (1.0 + 0.3 * cellNoise(i, 1, layer, seed));
    const double phase = kPi * cellNoise(i, 2, layer, seed);
    v += weight[i] * std::sin(2.0 * kPi * f * t + phase);
  }
  return v;
}

// A fast generator for the per-pixel sensor noise of one row: 64 bits a
// pixel, ten for each of six draws.
struct RowRandom {
  uint64_t state;
  RowRandom(uint32_t seed, long frame, int row)
      : state((static_cast<uint64_t>(mix32(mix32(seed ^ 0x85ebca6bU) ^ static_cast<uint32_t>(frame)))
               << 32) |
              mix32(static_cast<uint32_t>(row) + 0x27d4eb2fU)) {
    if (state == 0) state = 1;
  }
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
};

uint8_t clampByte(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v + 0.5);
}

// One row of the camera's effects: rows a and b weighted, the noise added
// (when there is any), rounded as v <= 0 ? 0 : v >= 255 ? 255 : v + 0.5
// truncated; opaque.
void shiftedRow(const uint8_t* a, const uint8_t* b, float w0, float w1, const float* noise,
                uint8_t* out) {
  constexpr size_t rowBytes = static_cast<size_t>(kSceneWidth) * 4;
#if defined(__SSE2__)
  // Sixteen bytes at a time, four pixels: the same float operations in
  // vector units.
  static_assert(rowBytes % 16 == 0, "whole groups of four pixels");
  const __m128i zero = _mm_setzero_si128();
  const __m128 weight0 = _mm_set1_ps(w0), weight1 = _mm_set1_ps(w1);
  const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f), none = _mm_setzero_ps();
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000U));
  for (size_t k = 0; k < rowBytes; k += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    __m128i levels[4];
    for (int h = 0; h < 2; ++h) {
      const __m128i a16 = h == 0 ? _mm_unpacklo_epi8(va, zero) : _mm_unpackhi_epi8(va, zero);
      const __m128i b16 = h == 0 ? _mm_unpacklo_epi8(vb, zero) : _mm_unpackhi_epi8(vb, zero);
      for (int q = 0; q < 2; ++q) {
        const __m128i a32 = q == 0 ? _mm_unpacklo_epi16(a16, zero) : _mm_unpackhi_epi16(a16, zero);
        const __m128i b32 = q == 0 ? _mm_unpacklo_epi16(b16, zero) : _mm_unpackhi_epi16(b16, zero);
        __m128 v = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(a32), weight0),
                              _mm_mul_ps(_mm_cvtepi32_ps(b32), weight1));
        if (noise) v = _mm_add_ps(v, _mm_loadu_ps(noise + k + 8 * h + 4 * q));
        const __m128 up = _mm_and_ps(_mm_min_ps(_mm_add_ps(v, half), top), _mm_cmpgt_ps(v, none));
        levels[2 * h + q] = _mm_cvttps_epi32(up);
      }
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels[0], levels[1]),
                                           _mm_packs_epi32(levels[2], levels[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(bytes, opaque));
  }
#else
  auto level = [](float v) {
    const float up = std::min(v + 0.5f, 255.0f);
    return v > 0.0f ? static_cast<uint8_t>(static_cast<int>(up)) : uint8_t{0};
  };
  for (size_t k = 0; k < rowBytes; ++k) {
    float v = a[k] * w0 + b[k] * w1;
    if (noise) v += noise[k];
    out[k] = k % 4 == 3 ? 255 : level(v);
  }
#endif
}

}  // namespace

double cellNoise(int64_t a, int64_t b, uint32_t c, uint32_t seed) {
  return CellNoiseFrom(a, seed)(b, c);
}

RoadRow roadRow(const SceneParams& p, double zw, double dz) {
  RoadRow r;
  r.dashPaint = dashCoverage(zw - dz * 0.5, zw + dz * 0.5);
  r.leftPaint = p.leftDashed ? r.dashPaint : 1.0;
  r.rightPaint = p.rightDashed ? r.dashPaint : 1.0;
  return r;
}

double roadRightEdge(const SceneParams& p) { return p.rightLane ? -kRoadLeft : kRoadRight; }

void shadeTrees(const SceneParams& p, const SceneState& s, const SceneCamera& cam,
                uint8_t* bgra) {
  if (!p.treeShadows || p.night) return;
  const int firstRow = std::max(0, static_cast<int>(std::ceil(cam.cy + 0.5)));
  std::vector<TreeShadow> near;
  for (int j = firstRow; j < kSceneHeight; ++j) {
    const double z = cam.focal * cam.height / (j - cam.cy);
    if (z >= kShadowFadeTo) continue;
    const double fade = std::clamp((kShadowFadeTo - z) / (kShadowFadeTo - kShadowFadeFrom), 0.0, 1.0);
    const double pw = z / cam.focal;
    const double dz = z * z / (cam.focal * cam.height);
    const double zw = s.egoTravel + z;
    near.clear();
    const double reach = 1.5 * kMaxHalfZ + dz;
    for (int64_t k = cellOf(zw - reach, kTreeStretch); k <= cellOf(zw + reach, kTreeStretch); ++k) {
      TreeShadow t;
      if (treeOf(k, p.seed, t) && std::fabs(zw - t.zw) < 1.5 * t.halfZ + dz) near.push_back(t);
    }
    if (near.empty()) continue;
    uint8_t* row = bgra + static_cast<size_t>(j) * kSceneWidth * 4;
    for (const TreeShadow& t : near) {
      // The shadow reaches 1.5 of its half sizes from its centre: on this
      // row, across the chord of that ellipse (a pixel wider either side).
      TreeRow treeRow(t, zw, pw, dz, p.seed);
      const double chord = 2.25 - treeRow.v * treeRow.v;
      if (!(chord > 0.0)) continue;
      const double half = std::sqrt(chord) * t.halfX;
      const double x0 = t.x - half - s.egoOffset, x1 = t.x + half - s.egoOffset;
      const int i0 = std::max(0, static_cast<int>(std::floor(cam.cx + x0 / pw)) - 1);
      const int i1 = std::min(kSceneWidth - 1, static_cast<int>(std::ceil(cam.cx + x1 / pw)) + 1);
      for (int i = i0; i <= i1; ++i) {
        const double x = s.egoOffset + (i - cam.cx) * pw;
        const double light = 1.0 - (1.0 - treeLight(treeRow, x)) * fade;
        if (light >= 1.0) continue;
        uint8_t* px = row + i * 4;
        for (int c = 0; c < 3; ++c) px[c] = clampByte(px[c] * light);
      }
    }
  }
}

double pitchShiftAt(const SceneParams& p, double t) {
  if (!(p.pitchPx > 0.0)) return 0.0;
  // A car's body bounces at one to two and a half hertz, with a slower sway.
  static const double weight[3] = {0.55, 0.3, 0.15};
  static const double hz[3] = {1.3, 2.4, 0.5};
  return p.pitchPx * rhythm(t, kPitchLayer, p.seed, weight, hz);
}

double lightGainAt(const SceneParams& p, double t) {
  if (!(p.lightChange > 0.0)) return 1.0;
  // Clouds and the camera's exposure: a slow drift and a quicker flicker.
  static const double weight[3] = {0.6, 0.25, 0.15};
  static const double hz[3] = {0.15, 0.6, 1.7};
  return 1.0 + p.lightChange * rhythm(t, kLightLayer, p.seed, weight, hz);
}

void applyCameraEffects(const SceneParams& p, const SceneState& s, uint8_t* bgra) {
  const double shift = s.pitchPx;
  const double gain = s.lightGain;
  const double sigma = p.sensorNoise;
  if (shift == 0.0 && gain == 1.0 && !(sigma > 0.0)) return;
  constexpr size_t rowBytes = static_cast<size_t>(kSceneWidth) * 4;
  // Rows are done four at a time: their generators' draws, each a chain of
  // its own, interleave.
  constexpr int kRowsAtOnce = 4;
  static_assert(kSceneHeight % kRowsAtOnce == 0, "whole groups of rows");
  // Kept from frame to frame, per thread: the frame as drawn, and the rows'
  // noise per byte (none on the alpha byte).
  thread_local std::vector<uint8_t> source;
  thread_local std::vector<float> noise;
  source.assign(bgra, bgra + rowBytes * kSceneHeight);
  noise.assign(rowBytes * kRowsAtOnce, 0.0f);
  // The sum of two uniform draws less 1 has a standard deviation of 0.408;
  // a draw's noise by the sum of its two ten-bit parts.
  const float noiseScale = static_cast<float>(sigma / 0.408 / 1023.0);
  float noiseOfSum[2047];
  for (int k = 0; k < 2047; ++k) noiseOfSum[k] = static_cast<float>(k - 1023) * noiseScale;
  for (int y0 = 0; y0 < kSceneHeight; y0 += kRowsAtOnce) {
    if (sigma > 0.0) {
      RowRandom random[kRowsAtOnce] = {{p.seed, s.frame, y0}, {p.seed, s.frame, y0 + 1},
                                       {p.seed, s.frame, y0 + 2}, {p.seed, s.frame, y0 + 3}};
      for (int i = 0; i < kSceneWidth; ++i) {
        for (int q = 0; q < kRowsAtOnce; ++q) {
          const uint64_t bits = random[q].next();
          float* out = &noise[rowBytes * q + static_cast<size_t>(i) * 4];
          for (int c = 0; c < 3; ++c)
            out[c] = noiseOfSum[((bits >> (10 * c)) & 1023U) + ((bits >> (30 + 10 * c)) & 1023U)];
        }
      }
    }
    for (int q = 0; q < kRowsAtOnce; ++q) {
      const int y = y0 + q;
      // The picture moves down by `shift`: row y shows what row y - shift
      // held; rows from beyond the frame repeat its edge.
      const double from = y - shift;
      const double below = std::floor(from);
      const float w1 = static_cast<float>((from - below) * gain);
      const float w0 = static_cast<float>(gain) - w1;
      const int r0 = std::clamp(static_cast<int>(below), 0, kSceneHeight - 1);
      const int r1 = std::clamp(static_cast<int>(below) + 1, 0, kSceneHeight - 1);
      uint8_t* out = bgra + rowBytes * y;
      shiftedRow(source.data() + rowBytes * r0, source.data() + rowBytes * r1, w0, w1,
                 sigma > 0.0 ? &noise[rowBytes * q] : nullptr, out);
    }
  }
}

}  // namespace scene
}  // namespace velmora
