// The road's paint and layout, the shadows of roadside trees and the
// camera's own effects (light level, pitch bounce, sensor noise) of the
// synthetic scene.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
  for (int i = 0; i < 3; ++i) t.phase[i] = kPi * n(6 + i);
  return true;
}

// Smooth seeded noise in [-1, 1] over the road, features `cell` metres
// across: values at the corners of a square grid, blended smoothly between.
double roadNoise(double x, double zw, double cell, uint32_t layer, uint32_t seed) {
  const double u = x / cell, v = zw / cell;
  const double fu = std::floor(u), fv = std::floor(v);
  const int64_t a = static_cast<int64_t>(fu), b = static_cast<int64_t>(fv);
  auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
  const double su = smooth(u - fu), sv = smooth(v - fv);
  const double n00 = cellNoise(a, b, layer, seed), n10 = cellNoise(a + 1, b, layer, seed);
  const double n01 = cellNoise(a, b + 1, layer, seed), n11 = cellNoise(a + 1, b + 1, layer, seed);
  return (n00 + (n10 - n00) * su) + ((n01 + (n11 - n01) * su) - (n00 + (n10 - n00) * su)) * sv;
}

// A pixel covers `across` metres of road across and `along` metres along
// it. A feature `cell` metres across keeps this share of its contrast:
// narrower than the pixel, it averages out; a row that spans several cells
// along the road averages them, which leaves about the square root.
double keptContrast(double cell, double across, double along) {
  return std::clamp(1.0 - across / cell, 0.0, 1.0) * std::sqrt(cell / std::max(cell, along));
}

// Light left at road point (x, zw) by tree t, for a pixel `across` by
// `along` metres of road. A canopy is leaves and gaps: its shadow has a ragged, leaf-scale edge and
// is dappled with sun flecks where light comes through, as on real roads.
double treeLight(const TreeShadow& t, double x, double zw, double across, double along,
                 uint32_t seed) {
  const double foot = std::max(across, along);
  const double u = (x - t.x) / t.halfX;
  const double v = (zw - t.zw) / t.halfZ;
  const double r = std::sqrt(u * u + v * v);
  if (r > 1.5) return 1.0;
  // A canopy's outline: lobes around an ellipse, frayed by the leaves.
  const double a = std::atan2(v, u);
  const double edge = 1.0 + 0.16 * std::sin(3.0 * a + t.phase[0]) +
                      0.09 * std::sin(5.0 * a + t.phase[1]) + 0.05 * std::sin(9.0 * a + t.phase[2]);
  const double fray =
      kLeafFray * keptContrast(kLeafCell, across, along) * roadNoise(x, zw, kLeafCell, kLeafLayer, seed);
  const double inside = (edge - r) * std::min(t.halfX, t.halfZ) + fray;  // metres, roughly
  const double cover = std::clamp(0.5 + inside / std::max(kPenumbra, foot), 0.0, 1.0);
  if (cover <= 0.0) return 1.0;
  // Gaps between the branches and between the leaves.
  const double gaps = 0.65 * keptContrast(kBranchGap, across, along) * roadNoise(x, zw, kBranchGap, kGapLayer, seed) +
                      0.35 * keptContrast(kLeafGap, across, along) * roadNoise(x, zw, kLeafGap, kGapLayer + 1, seed);
  const double open = std::clamp(0.5 + (gaps - kGapLevel) / (kFleckEdge + 0.5 * across), 0.0, 1.0);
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

}  // namespace

CellNoiseFrom::CellNoiseFrom(int64_t a, uint32_t seed) {
  uint32_t h = mix32(seed ^ 0x9e3779b9U);
  h = mix32(h ^ static_cast<uint32_t>(a));
  h_ = mix32(h ^ static_cast<uint32_t>(a >> 32) ^ 0x68e31da4U);
}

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
      const double x0 = t.x - 1.5 * t.halfX - s.egoOffset, x1 = t.x + 1.5 * t.halfX - s.egoOffset;
      const int i0 = std::max(0, static_cast<int>(std::floor(cam.cx + x0 / pw)));
      const int i1 = std::min(kSceneWidth - 1, static_cast<int>(std::ceil(cam.cx + x1 / pw)));
      for (int i = i0; i <= i1; ++i) {
        const double x = s.egoOffset + (i - cam.cx) * pw;
        const double light = 1.0 - (1.0 - treeLight(t, x, zw, pw, dz, p.seed)) * fade;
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
  const size_t rowBytes = static_cast<size_t>(kSceneWidth) * 4;
  std::vector<uint8_t> source(bgra, bgra + rowBytes * kSceneHeight);
  // The sum of two uniform draws less 1 has a standard deviation of 0.408.
  const float noiseScale = static_cast<float>(sigma / 0.408 / 1023.0);
  for (int y = 0; y < kSceneHeight; ++y) {
    // The picture moves down by `shift`: row y shows what row y - shift held;
    // rows from beyond the frame repeat its edge.
    const double from = y - shift;
    const double below = std::floor(from);
    const float w1 = static_cast<float>((from - below) * gain);
    const float w0 = static_cast<float>(gain) - w1;
    const int r0 = std::clamp(static_cast<int>(below), 0, kSceneHeight - 1);
    const int r1 = std::clamp(static_cast<int>(below) + 1, 0, kSceneHeight - 1);
    const uint8_t* a = source.data() + rowBytes * r0;
    const uint8_t* b = source.data() + rowBytes * r1;
    uint8_t* out = bgra + rowBytes * y;
    RowRandom random(p.seed, s.frame, y);
    for (int i = 0; i < kSceneWidth; ++i) {
      const uint64_t bits = sigma > 0.0 ? random.next() : 0;
      for (int c = 0; c < 3; ++c) {
        const size_t k = static_cast<size_t>(i) * 4 + c;
        float v = a[k] * w0 + b[k] * w1;
        if (sigma > 0.0) {
          const int u0 = static_cast<int>((bits >> (10 * c)) & 1023U);
          const int u1 = static_cast<int>((bits >> (30 + 10 * c)) & 1023U);
          v += static_cast<float>(u0 + u1 - 1023) * noiseScale;
        }
        out[k] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<uint8_t>(v + 0.5f);
      }
      out[static_cast<size_t>(i) * 4 + 3] = 255;
    }
  }
}

}  // namespace scene
}  // namespace velmora
