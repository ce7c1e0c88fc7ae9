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
constexpr uint32_t kSensorLayer = 0x73656e73U;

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

// A pixel covers `across` metres of road across and `along` metres along
// it. A feature `cell` metres across keeps this share of its contrast:
// narrower than the pixel, it averages out; a row that spans several cells
// along the road averages them, which leaves about the square root.
double keptContrast(double cell, double across, double along) {
  return std::clamp(1.0 - across / cell, 0.0, 1.0) * std::sqrt(cell / std::max(cell, along));
}

// Road X within which a shadow may fall: a tree's centre lies within 3 m of
// the lane centre and its shadow reaches 1.5 of its half width (at most 5 m)
// beyond it; four pixels more either side.
constexpr double kShadowReachX = 12.0;

// One layer of smooth seeded noise over the road, features `cell` metres
// across: values at the corners of a square grid (cellNoise of the layer),
// blended smoothly between. A picture row lies at one distance along the
// road, so along it the noise is a line of values, blended between
// neighbours; the corner values are kept per row of cells, and reused as
// long as the road point stays in view.
class SmoothNoise {
 public:
  SmoothNoise(double cell, uint32_t layer)
      : cell_(cell),
        layer_(layer),
        firstA_(static_cast<int64_t>(std::floor(-kShadowReachX / cell)) - 1),
        count_(static_cast<int>(std::ceil(2.0 * kShadowReachX / cell)) + 4) {}

  // The row of road at zw: its values at the corners across the road.
  void prepareRow(double zw, uint32_t seed) {
    if (seed != seed_) {
      for (Slot& slot : slots_) slot.known = false;
      seed_ = seed;
    }
    const double v = zw / cell_;
    const double fv = std::floor(v);
    const int64_t b = static_cast<int64_t>(fv);
    const float sv = static_cast<float>(smooth(v - fv));
    const float* n0 = corners(b);
    const float* n1 = corners(b + 1);
    line_.resize(count_);
    for (int k = 0; k < count_; ++k) line_[k] = n0[k] + (n1[k] - n0[k]) * sv;
  }

  // The value at road X x (within kShadowReachX) on the prepared row.
  float at(float x) const {
    const float u = x * inverse() - static_cast<float>(firstA_);
    const int k = static_cast<int>(u);  // u > 0: truncation is the floor
    const float su = smoothf(u - static_cast<float>(k));
    return line_[k] + (line_[k + 1] - line_[k]) * su;
  }
#if defined(__SSE2__)
  // The same at four road X at once.
  __m128 at(__m128 x) const {
    const __m128 u = _mm_sub_ps(_mm_mul_ps(x, _mm_set1_ps(inverse())),
                                _mm_set1_ps(static_cast<float>(firstA_)));
    const __m128i k = _mm_cvttps_epi32(u);
    const __m128 t = _mm_sub_ps(u, _mm_cvtepi32_ps(k));
    const __m128 su =
        _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3.0f), _mm_add_ps(t, t)));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), k);
    const float* l = line_.data();
    const __m128 n0 = _mm_setr_ps(l[at[0]], l[at[1]], l[at[2]], l[at[3]]);
    const __m128 n1 = _mm_setr_ps(l[at[0] + 1], l[at[1] + 1], l[at[2] + 1], l[at[3] + 1]);
    return _mm_add_ps(n0, _mm_mul_ps(_mm_sub_ps(n1, n0), su));
  }
#endif

 private:
  static double smooth(double t) { return t * t * (3.0 - 2.0 * t); }
  static float smoothf(float t) { return t * t * (3.0f - 2.0f * t); }
  float inverse() const { return static_cast<float>(1.0 / cell_); }

  const float* corners(int64_t b) {
    Slot& slot = slots_[static_cast<uint64_t>(b) % kSlots];
    if (!slot.known || slot.b != b) {
      slot.known = true;
      slot.b = b;
      slot.values.resize(count_);
      for (int k = 0; k < count_; ++k)
        slot.values[k] = static_cast<float>(cellNoise(firstA_ + k, b, layer_, seed_));
    }
    return slot.values.data();
  }

  struct Slot {
    bool known = false;
    int64_t b = 0;
    std::vector<float> values;
  };
  // More slots than rows of cells a frame shows (120 m of the finest).
  static constexpr size_t kSlots = 512;
  double cell_;
  uint32_t layer_;
  uint32_t seed_ = 0;
  int64_t firstA_;
  int count_;
  Slot slots_[kSlots];
  std::vector<float> line_;
};

// The canopies' three layers of noise: the leaf-scale fray of a shadow's
// edge, the gaps between the branches and between the leaves.
struct CanopyNoise {
  SmoothNoise leaf{kLeafCell, kLeafLayer};
  SmoothNoise branch{kBranchGap, kGapLayer};
  SmoothNoise leafGap{kLeafGap, kGapLayer + 1};
};

// One tree's shadow along one picture row, whose pixels each cover `across`
// by `along` metres of road at zw: what the row's pixels share.
struct TreeRow {
  TreeRow(const TreeShadow& tree, double zw, double across, double along) : t(tree) {
    const double foot = std::max(across, along);
    fray = static_cast<float>(kLeafFray * keptContrast(kLeafCell, across, along));
    branchGaps = static_cast<float>(0.65 * keptContrast(kBranchGap, across, along));
    leafGaps = static_cast<float>(0.35 * keptContrast(kLeafGap, across, along));
    v = static_cast<float>((zw - t.zw) / t.halfZ);
    halfMin = static_cast<float>(std::min(t.halfX, t.halfZ));
    penumbra = static_cast<float>(std::max(kPenumbra, foot));
    fleck = static_cast<float>(kFleckEdge + 0.5 * across);
    for (int i = 0; i < 3; ++i) {
      cosPhase[i] = static_cast<float>(t.cosPhase[i]);
      sinPhase[i] = static_cast<float>(t.sinPhase[i]);
    }
  }
  const TreeShadow& t;
  float fray, branchGaps, leafGaps, v, halfMin, penumbra, fleck;
  float cosPhase[3], sinPhase[3];
};

#if !defined(__SSE2__)
// Light left at road point (x, the row's distance) by the row's tree. A
// canopy is leaves and gaps: its shadow has a ragged, leaf-scale edge and is
// dappled with sun flecks where light comes through, as on real roads.
float treeLight(const TreeRow& row, const CanopyNoise& noise, float x, float u) {
  const float v = row.v;
  const float r = std::sqrt(u * u + v * v);
  if (r > 1.5f) return 1.0f;
  // A canopy's outline: lobes around an ellipse, frayed by the leaves. The
  // lobes' sines come from the powers of the point's direction (cos + i sin
  // of its angle): sin(k angle + phase) without a library call.
  const float c1 = r > 0.0f ? u / r : 1.0f, s1 = r > 0.0f ? v / r : 0.0f;
  const float c2 = c1 * c1 - s1 * s1, s2 = 2.0f * c1 * s1;
  const float c3 = c2 * c1 - s2 * s1, s3 = c2 * s1 + s2 * c1;
  const float c4 = c2 * c2 - s2 * s2, s4 = 2.0f * c2 * s2;
  const float c5 = c4 * c1 - s4 * s1, s5 = c4 * s1 + s4 * c1;
  const float c9 = c5 * c4 - s5 * s4, s9 = c5 * s4 + s5 * c4;
  auto lobe = [&](float ck, float sk, int i) { return sk * row.cosPhase[i] + ck * row.sinPhase[i]; };
  const float edge =
      1.0f + 0.16f * lobe(c3, s3, 0) + 0.09f * lobe(c5, s5, 1) + 0.05f * lobe(c9, s9, 2);
  const float inside = (edge - r) * row.halfMin + row.fray * noise.leaf.at(x);  // metres, roughly
  const float cover = std::clamp(0.5f + inside / row.penumbra, 0.0f, 1.0f);
  if (cover <= 0.0f) return 1.0f;
  // Gaps between the branches and between the leaves.
  const float gaps = row.branchGaps * noise.branch.at(x) + row.leafGaps * noise.leafGap.at(x);
  const float open = std::clamp(0.5f + (gaps - static_cast<float>(kGapLevel)) / row.fleck, 0.0f, 1.0f);
  return 1.0f - static_cast<float>(row.t.depth) * cover * (1.0f - open);
}
#endif

#if defined(__SSE2__)
// Light left at four road X at once (u: each across the tree's half width)
// by the row's tree, as treeLight gives it without vector units.
__m128 treeLight(const TreeRow& row, const CanopyNoise& noise, __m128 x, __m128 u) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 v = _mm_set1_ps(row.v);
  const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v)));
  const __m128 within = _mm_cmple_ps(r, _mm_set1_ps(1.5f));
  if (_mm_movemask_ps(within) == 0) return one;
  auto select = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  auto mul = [](__m128 a, __m128 b) { return _mm_mul_ps(a, b); };
  auto sub = [](__m128 a, __m128 b) { return _mm_sub_ps(a, b); };
  auto add = [](__m128 a, __m128 b) { return _mm_add_ps(a, b); };
  const __m128 apart = _mm_cmpgt_ps(r, zero);
  const __m128 inv = _mm_div_ps(one, select(apart, r, one));
  const __m128 c1 = select(apart, mul(u, inv), one), s1 = select(apart, mul(v, inv), zero);
  const __m128 c2 = sub(mul(c1, c1), mul(s1, s1)), s2 = mul(_mm_set1_ps(2.0f), mul(c1, s1));
  const __m128 c3 = sub(mul(c2, c1), mul(s2, s1)), s3 = add(mul(c2, s1), mul(s2, c1));
  const __m128 c4 = sub(mul(c2, c2), mul(s2, s2)), s4 = mul(_mm_set1_ps(2.0f), mul(c2, s2));
  const __m128 c5 = sub(mul(c4, c1), mul(s4, s1)), s5 = add(mul(c4, s1), mul(s4, c1));
  const __m128 c9 = sub(mul(c5, c4), mul(s5, s4)), s9 = add(mul(c5, s4), mul(s5, c4));
  auto lobe = [&](__m128 ck, __m128 sk, int i) {
    return add(mul(sk, _mm_set1_ps(row.cosPhase[i])), mul(ck, _mm_set1_ps(row.sinPhase[i])));
  };
  const __m128 edge = add(add(add(one, mul(_mm_set1_ps(0.16f), lobe(c3, s3, 0))),
                              mul(_mm_set1_ps(0.09f), lobe(c5, s5, 1))),
                          mul(_mm_set1_ps(0.05f), lobe(c9, s9, 2)));
  const __m128 inside = add(mul(sub(edge, r), _mm_set1_ps(row.halfMin)),
                            mul(_mm_set1_ps(row.fray), noise.leaf.at(x)));
  auto unit = [&](__m128 a) { return _mm_min_ps(_mm_max_ps(a, zero), one); };
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 cover =
      _mm_and_ps(within, unit(add(half, _mm_div_ps(inside, _mm_set1_ps(row.penumbra)))));
  const __m128 gaps = add(mul(_mm_set1_ps(row.branchGaps), noise.branch.at(x)),
                          mul(_mm_set1_ps(row.leafGaps), noise.leafGap.at(x)));
  const __m128 open = unit(add(half, _mm_div_ps(sub(gaps, _mm_set1_ps(static_cast<float>(kGapLevel))),
                                                _mm_set1_ps(row.fleck))));
  return sub(one, mul(mul(_mm_set1_ps(static_cast<float>(row.t.depth)), cover), sub(one, open)));
}
#endif

// The light of one tree's shadow, faded by `fade`, on the row's pixels from
// i0 on, at road X x0 and pw metres apart, into `light` up to at least i1
// (in groups of four: up to three pixels beyond, which `light` must hold).
// Returns the last pixel set.
int shadeTreeRow(const TreeRow& row, const CanopyNoise& noise, double x0, double pw, int i0,
                 int i1, float fade, float* light) {
  const float inverseHalfX = static_cast<float>(1.0 / row.t.halfX);
  const float tx = static_cast<float>(row.t.x);
  const float fx0 = static_cast<float>(x0), fpw = static_cast<float>(pw);
#if defined(__SSE2__)
  const __m128 one = _mm_set1_ps(1.0f), step = _mm_set1_ps(fpw);
  const __m128 vfade = _mm_set1_ps(fade);
  int i = i0;
  for (; i <= i1; i += 4) {
    const float k = static_cast<float>(i - i0);
    const __m128 steps = _mm_setr_ps(k, k + 1.0f, k + 2.0f, k + 3.0f);
    const __m128 x = _mm_add_ps(_mm_set1_ps(fx0), _mm_mul_ps(steps, step));
    const __m128 u = _mm_mul_ps(_mm_sub_ps(x, _mm_set1_ps(tx)), _mm_set1_ps(inverseHalfX));
    const __m128 shade = _mm_sub_ps(one, treeLight(row, noise, x, u));
    const __m128 lit = _mm_sub_ps(one, _mm_mul_ps(shade, vfade));
    _mm_storeu_ps(light + i, _mm_mul_ps(_mm_loadu_ps(light + i), lit));
  }
  return i - 1;
#else
  for (int i = i0; i <= i1; ++i) {
    const float x = fx0 + static_cast<float>(i - i0) * fpw;
    const float shade = 1.0f - treeLight(row, noise, x, (x - tx) * inverseHalfX);
    light[i] *= 1.0f - shade * fade;
  }
  return i1;
#endif
}

// Darkens the pixels [i0, i1] of a row by their light (1: untouched), each
// channel times the light in 256ths, rounded; alpha stays.
void darkenRow(uint8_t* row, const float* light, int i0, int i1) {
  int i = i0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi16(128);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000U));
  const __m128 scale = _mm_set1_ps(256.0f);
  for (; i + 4 <= i1 + 1; i += 4) {
    // Four lights in 256ths, each spread over its pixel's four lanes.
    const __m128i l32 = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(light + i), scale));
    const __m128i l16 = _mm_packs_epi32(l32, l32);
    const __m128i pairs = _mm_unpacklo_epi16(l16, l16);
    const __m128i lo = _mm_unpacklo_epi32(pairs, pairs), hi = _mm_unpackhi_epi32(pairs, pairs);
    uint8_t* px = row + i * 4;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i a = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), lo), half), 8);
    const __m128i b = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), hi), half), 8);
    const __m128i out = _mm_or_si128(_mm_andnot_si128(alpha, _mm_packus_epi16(a, b)),
                                     _mm_and_si128(alpha, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), out);
  }
#endif
  for (; i <= i1; ++i) {
    const int l = static_cast<int>(std::lround(light[i] * 256.0f));
    uint8_t* px = row + i * 4;
    for (int c = 0; c < 3; ++c) px[c] = static_cast<uint8_t>((px[c] * l + 128) >> 8);
  }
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

// One row of the camera's effects, in sixteenths of a gray level: rows a
// and b weighted (w0 and w1 in 4096ths), the noise added when there is any
// (a signed byte per byte, times `scale` in 4096ths), rounded to the nearest
// level and clamped to [0, 255]; opaque. `out` may be a or b: each group of
// bytes is read before it is written.
void shiftedRow(const uint8_t* a, const uint8_t* b, uint16_t w0, uint16_t w1, const int8_t* noise,
                int16_t scale, uint8_t* out) {
  constexpr size_t rowBytes = static_cast<size_t>(kSceneWidth) * 4;
#if defined(__SSE2__)
  // Sixteen bytes at a time, four pixels, as eight 16-bit lanes twice: a
  // byte moved to the high half is 256 times its value, so the high half
  // of its product with a weight in 4096ths is 16 times the weighted value.
  static_assert(rowBytes % 16 == 0, "whole groups of four pixels");
  const __m128i zero = _mm_setzero_si128();
  const __m128i weight0 = _mm_set1_epi16(static_cast<int16_t>(w0));
  const __m128i weight1 = _mm_set1_epi16(static_cast<int16_t>(w1));
  const __m128i noiseScale = _mm_set1_epi16(scale);
  const __m128i half = _mm_set1_epi16(8);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000U));
  for (size_t k = 0; k < rowBytes; k += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
    const __m128i vn =
        noise ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + k)) : zero;
    __m128i levels[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i a16 = h == 0 ? _mm_unpacklo_epi8(zero, va) : _mm_unpackhi_epi8(zero, va);
      const __m128i b16 = h == 0 ? _mm_unpacklo_epi8(zero, vb) : _mm_unpackhi_epi8(zero, vb);
      const __m128i n16 = h == 0 ? _mm_unpacklo_epi8(zero, vn) : _mm_unpackhi_epi8(zero, vn);
      __m128i v = _mm_add_epi16(_mm_mulhi_epu16(a16, weight0), _mm_mulhi_epu16(b16, weight1));
      v = _mm_add_epi16(v, _mm_mulhi_epi16(n16, noiseScale));
      levels[h] = _mm_srai_epi16(_mm_add_epi16(v, half), 4);
    }
    const __m128i bytes = _mm_packus_epi16(levels[0], levels[1]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_or_si128(bytes, opaque));
  }
#else
  for (size_t k = 0; k < rowBytes; ++k) {
    int v = static_cast<int>((static_cast<uint32_t>(a[k]) * 256U * w0) >> 16) +
            static_cast<int>((static_cast<uint32_t>(b[k]) * 256U * w1) >> 16);
    if (noise) v += (noise[k] * 256 * scale) >> 16;
    out[k] = k % 4 == 3 ? 255 : static_cast<uint8_t>(std::clamp((v + 8) >> 4, 0, 255));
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
  // The canopies' noise, kept per thread from frame to frame; the trees
  // whose shadows this frame's rows may reach; a row's light, scratch.
  thread_local CanopyNoise noise;
  thread_local std::vector<float> light;
  light.assign(kSceneWidth + 3, 1.0f);
  std::vector<TreeShadow> trees;
  {
    const double zNear = cam.focal * cam.height / (kSceneHeight - 1 - cam.cy);
    const double reach = 1.5 * kMaxHalfZ + zNear * zNear / (cam.focal * cam.height) + kTreeStretch;
    for (int64_t k = cellOf(s.egoTravel + zNear - reach, kTreeStretch);
         k <= cellOf(s.egoTravel + kShadowFadeTo + reach, kTreeStretch); ++k) {
      TreeShadow t;
      if (treeOf(k, p.seed, t)) trees.push_back(t);
    }
  }
  std::vector<const TreeShadow*> near;
  for (int j = firstRow; j < kSceneHeight; ++j) {
    const double z = cam.focal * cam.height / (j - cam.cy);
    if (z >= kShadowFadeTo) continue;
    const double fade = std::clamp((kShadowFadeTo - z) / (kShadowFadeTo - kShadowFadeFrom), 0.0, 1.0);
    const double pw = z / cam.focal;
    const double dz = z * z / (cam.focal * cam.height);
    const double zw = s.egoTravel + z;
    near.clear();
    for (const TreeShadow& t : trees)
      if (std::fabs(zw - t.zw) < 1.5 * t.halfZ + dz) near.push_back(&t);
    if (near.empty()) continue;
    noise.leaf.prepareRow(zw, p.seed);
    noise.branch.prepareRow(zw, p.seed);
    noise.leafGap.prepareRow(zw, p.seed);
    int first = kSceneWidth, last = -1;
    for (const TreeShadow* tree : near) {
      const TreeShadow& t = *tree;
      // The shadow reaches 1.5 of its half sizes from its centre: on this
      // row, across the chord of that ellipse (a pixel wider either side).
      const TreeRow treeRow(t, zw, pw, dz);
      const double chord = 2.25 - static_cast<double>(treeRow.v) * treeRow.v;
      if (!(chord > 0.0)) continue;
      const double half = std::sqrt(chord) * t.halfX;
      const double x0 = t.x - half - s.egoOffset, x1 = t.x + half - s.egoOffset;
      const int i0 = std::max(0, static_cast<int>(std::floor(cam.cx + x0 / pw)) - 1);
      const int i1 = std::min(kSceneWidth - 1, static_cast<int>(std::ceil(cam.cx + x1 / pw)) + 1);
      if (i0 > i1) continue;
      first = std::min(first, i0);
      last = std::max(last, shadeTreeRow(treeRow, noise, s.egoOffset + (i0 - cam.cx) * pw, pw,
                                         i0, i1, static_cast<float>(fade), light.data()));
    }
    if (last < first) continue;
    darkenRow(bgra + static_cast<size_t>(j) * kSceneWidth * 4, light.data(), first,
              std::min(last, kSceneWidth - 1));
    std::fill(light.begin() + first, light.begin() + last + 1, 1.0f);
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
  // The noise of a byte: the sum of two uniform draws (kept per thread from
  // frame to frame), scaled to the asked standard deviation; none on the
  // alpha byte, which comes out opaque.
  thread_local NoiseTile tile;
  if (sigma > 0.0)
    tile.prepare(p.seed, kSensorLayer, static_cast<int>(rowBytes), NoiseTile::Shape::SumOfTwo);
  const auto noiseScale =
      static_cast<int16_t>(std::lround(sigma / NoiseTile::kSumOfTwoSpread / 127.0 * 4096.0));
  // The picture moves down by `shift`: row y shows what row y - shift held;
  // rows from beyond the frame repeat its edge. Moved down, each row reads
  // only rows above it or itself, so the rows are done from the bottom up
  // in place; moved up, from the top down.
  const bool upwards = shift > 0.0;
  for (int n = 0; n < kSceneHeight; ++n) {
    const int y = upwards ? kSceneHeight - 1 - n : n;
    const double from = y - shift;
    const double below = std::floor(from);
    const long w1 = std::lround((from - below) * gain * 4096.0);
    const long w0 = std::lround(gain * 4096.0) - w1;
    const int r0 = std::clamp(static_cast<int>(below), 0, kSceneHeight - 1);
    const int r1 = std::clamp(static_cast<int>(below) + 1, 0, kSceneHeight - 1);
    shiftedRow(bgra + rowBytes * r0, bgra + rowBytes * r1, static_cast<uint16_t>(w0),
               static_cast<uint16_t>(w1),
               sigma > 0.0 ? tile.window(static_cast<uint32_t>(s.frame), y) : nullptr, noiseScale,
               bgra + rowBytes * y);
  }
}

}  // namespace scene
}  // namespace velmora
