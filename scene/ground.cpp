// The sky and the ground of the synthetic scene, with the sensor's grain.
//
// Each ground pixel is the verge or the asphalt with two layers of texture,
// the paint of the lines, at night the ego's low beams, and the grain. Most
// of what goes into a pixel does not change from frame to frame: the level
// camera sees every picture row at the same distance, so which texture cell
// a column falls in, how much of it is asphalt (and so its colour and how
// much the texture shows), which pixels lie near a line and how much beam
// light falls on it depend only on the camera's lateral position. Those are
// worked out once and kept for the next frame (per thread); a frame adds
// what moves: the texture cells along the road, the dashes, the frame's
// grain. The colours are worked in single precision, four pixels at a time.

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
constexpr uint32_t kFineLayer = 1;
constexpr uint32_t kCoarseLayer = 2;
constexpr uint32_t kGrainLayer = 0x6772616eU;
constexpr uint32_t kCellMask = CellLine::kCells - 1;
static_assert((CellLine::kCells & kCellMask) == 0, "a power of two: cells wrap with a mask");

const Rgb kAsphalt{96, 98, 101};
const Rgb kVerge{62, 108, 92};
const Rgb kPaint{226, 230, 232};

struct GroundRow {
  double z = 0.0, pw = 0.0, dz = 0.0;  // distance, metres per column and per row
  float fine = 0.0f, coarse = 0.0f;    // contrast of each texture layer
  std::vector<int> nearLine;           // columns a line's paint may cover
};

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Colours are worked in sixteenths of a gray level, in 16-bit lanes: a
// pixel's four channels (blue, green, red, alpha) side by side, so that
// eight lanes take two pixels. A channel's base value carries the half
// level that rounds the sum to the nearest level.
constexpr int kSub = 16;
constexpr int16_t kRound = kSub / 2;
inline int16_t sixteenths(double level) {
  return static_cast<int16_t>(std::lround(level * kSub) + kRound);
}
constexpr int16_t kOpaque = 255 * kSub + kRound;

// What the rows keep from frame to frame, and what it was worked out for.
struct GroundCache {
  // The grain: uniform draws for each pixel, and as sixteenths of a level
  // at this scene's strength, the same on the three colours of a pixel
  // and none on its alpha.
  NoiseTile grain;
  int grainLevels = 0;
  std::vector<int8_t> grainBytes;
  CellLine fine, coarse;

  bool rowsKnown = false;
  bool night = false;
  uint64_t offsetBits = 0;
  double roadRight = 0.0;
  double cx = 0.0, cy = 0.0, focal = 0.0, height = 0.0;
  int firstGround = kSceneHeight;
  std::vector<GroundRow> rows;  // from firstGround down
  // Per ground pixel: its texture cells across the road (wrapped to a
  // CellLine), its colour without texture and grain (four channels, in
  // sixteenths), how much of the texture shows (more on the verge; in
  // sixteenths), each at night lit by the beams, and the beams' light.
  std::vector<uint16_t> fineCell, coarseCell;
  std::vector<int16_t> colour;
  std::vector<float> texGain;
  std::vector<double> beam;

  std::vector<uint64_t> tex;  // one row's texture per pixel, its three colours, scratch
};

void prepareGrain(GroundCache& g, uint32_t seed, int levels) {
  const bool made = g.grain.prepare(seed, kGrainLayer, kSceneWidth, NoiseTile::Shape::Uniform);
  if (!made && g.grainLevels == levels) return;
  const std::vector<int8_t>& draws = g.grain.values();
  g.grainBytes.resize(draws.size() * 4);
  for (size_t k = 0; k < draws.size(); ++k) {
    const auto v = static_cast<int8_t>(std::lround(draws[k] * levels * kSub / 127.0));
    int8_t* px = &g.grainBytes[k * 4];
    px[0] = px[1] = px[2] = v;
    px[3] = 0;
  }
  g.grainLevels = levels;
}

void prepareRows(GroundCache& g, const SceneParams& p, const SceneState& s,
                 const SceneCamera& cam) {
  const double roadRight = roadRightEdge(p);
  if (g.rowsKnown && g.night == p.night && g.offsetBits == bitsOf(s.egoOffset) &&
      g.roadRight == roadRight && g.cx == cam.cx && g.cy == cam.cy && g.focal == cam.focal &&
      g.height == cam.height)
    return;
  g.rowsKnown = true;
  g.night = p.night;
  g.offsetBits = bitsOf(s.egoOffset);
  g.roadRight = roadRight;
  g.cx = cam.cx, g.cy = cam.cy, g.focal = cam.focal, g.height = cam.height;
  g.firstGround = kSceneHeight;
  for (int j = 0; j < kSceneHeight; ++j)
    if (j - cam.cy >= 0.5) {
      g.firstGround = j;
      break;
    }
  g.rows.assign(kSceneHeight - g.firstGround, GroundRow{});
  const size_t pixels = g.rows.size() * kSceneWidth;
  g.fineCell.resize(pixels);
  g.coarseCell.resize(pixels);
  g.colour.resize(pixels * 4);
  g.texGain.resize(pixels);
  g.beam.assign(p.night ? pixels : 0, 0.0);
  for (int j = g.firstGround; j < kSceneHeight; ++j) {
    const size_t r = static_cast<size_t>(j - g.firstGround);
    GroundRow& row = g.rows[r];
    const double dy = j - cam.cy;
    row.z = std::min(cam.focal * cam.height / dy, kFarZ);
    row.pw = row.z / cam.focal;
    row.dz = row.z * row.z / (cam.focal * cam.height);
    const double foot = std::max(row.pw, row.dz);
    row.fine = static_cast<float>(12.0 * std::min(1.0, kFineCell / foot));
    row.coarse = static_cast<float>(3.0 * std::min(1.0, kCoarseCell / foot));
    const BeamRow beam(row.z);
    for (int i = 0; i < kSceneWidth; ++i) {
      const size_t k = r * kSceneWidth + i;
      const double x = s.egoOffset + (i - cam.cx) * row.pw;  // road X at the pixel centre
      const double a = x - row.pw * 0.5, b = x + row.pw * 0.5;
      const double onRoad = coverage(a, b, kRoadLeft, roadRight);
      g.fineCell[k] = static_cast<uint16_t>(static_cast<uint64_t>(cellOf(x, kFineCell)) & kCellMask);
      g.coarseCell[k] =
          static_cast<uint16_t>(static_cast<uint64_t>(cellOf(x, kCoarseCell)) & kCellMask);
      // The verge shows its texture 1.4 times as strongly as the asphalt.
      Rgb base = blend(kVerge, kAsphalt, onRoad);
      double texGain = 1.4 + (1.0 - 1.4) * onRoad;
      if (p.night) {
        g.beam[k] = beam(x - s.egoOffset);
        const double lit = 0.05 + g.beam[k];
        base = {base.b * lit, base.g * lit, base.r * lit};
        texGain *= lit;
      }
      int16_t* c = &g.colour[k * 4];
      c[0] = sixteenths(base.b);
      c[1] = sixteenths(base.g);
      c[2] = sixteenths(base.r);
      c[3] = kOpaque;
      g.texGain[k] = static_cast<float>(texGain * kSub);
      // As paintCover tells a pixel nowhere near a line.
      const double mid = std::fabs((a + b) * 0.5);
      const double reach = (b - a) * 0.5 + kMarkHalf;
      if (std::fabs(mid - kLaneHalf) <= reach || std::fabs(mid + kOuterLine) <= reach)
        row.nearLine.push_back(i);
    }
  }
}

// One row of pixels: the sum of three rows of sixteenths (the colour, the
// texture and the grain), each lane to its level, clamped to [0, 255]. The
// colour may be one pixel's for the whole row (`stride` 0) or one per pixel
// (4); the texture may be none.
void sumRow(const int16_t* colour, int stride, const uint64_t* tex, const int8_t* grain,
            uint8_t* out) {
#if defined(__SSE2__)
  static_assert(kSceneWidth % 4 == 0, "rows of whole groups of four pixels");
  const __m128i rowColour = _mm_setr_epi16(colour[0], colour[1], colour[2], colour[3], colour[0],
                                           colour[1], colour[2], colour[3]);
  for (int i = 0; i < kSceneWidth; i += 4) {
    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grain + i * 4));
    __m128i lo = _mm_srai_epi16(_mm_unpacklo_epi8(n, n), 8);
    __m128i hi = _mm_srai_epi16(_mm_unpackhi_epi8(n, n), 8);
    if (stride == 0) {
      lo = _mm_add_epi16(lo, rowColour);
      hi = _mm_add_epi16(hi, rowColour);
    } else {
      const int16_t* c = colour + static_cast<size_t>(i) * 4;
      lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
      hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8)));
    }
    if (tex) {
      lo = _mm_add_epi16(lo, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i)));
      hi = _mm_add_epi16(hi, _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i + 2)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4),
                     _mm_packus_epi16(_mm_srai_epi16(lo, 4), _mm_srai_epi16(hi, 4)));
  }
#else
  for (int i = 0; i < kSceneWidth; ++i) {
    const int16_t* c = colour + static_cast<size_t>(i) * stride;
    for (int ch = 0; ch < 4; ++ch) {
      int v = c[ch] + grain[i * 4 + ch];
      if (tex) v += static_cast<int16_t>(static_cast<uint16_t>(tex[i] >> (16 * ch)));
      out[i * 4 + ch] = static_cast<uint8_t>(std::clamp(v >> 4, 0, 255));
    }
  }
#endif
}

}  // namespace

void drawGround(const SceneParams& p, const SceneState& s, const SceneCamera& cam, uint8_t* bgra) {
  thread_local GroundCache cache;
  GroundCache& g = cache;
  const bool night = p.night;
  const uint32_t frameKey = static_cast<uint32_t>(s.frame);
  const Rgb skyTop = night ? Rgb{14, 10, 10} : Rgb{232, 196, 160};
  const Rgb skyLow = night ? Rgb{26, 22, 22} : Rgb{228, 220, 210};
  // The grain: uniform, up to 3 gray levels either way by day, 2 at night.
  prepareGrain(g, p.seed, night ? 2 : 3);
  g.fine.prepare(p.seed, kFineLayer);
  g.coarse.prepare(p.seed, kCoarseLayer);
  prepareRows(g, p, s, cam);
  g.tex.resize(kSceneWidth);
  uint64_t* const tex = g.tex.data();
  auto grainOf = [&](int j) { return g.grainBytes.data() + 4 * g.grain.offset(frameKey, j); };

  for (int j = 0; j < g.firstGround; ++j) {
    const double t = std::clamp(static_cast<double>(j) / cam.cy, 0.0, 1.0);
    const Rgb c = blend(skyTop, skyLow, t * t);
    const int16_t colour[4] = {sixteenths(c.b), sixteenths(c.g), sixteenths(c.r), kOpaque};
    sumRow(colour, 0, nullptr, grainOf(j), bgra + static_cast<size_t>(j) * kSceneWidth * 4);
  }

  const float* const fineValues = g.fine.values();
  const float* const coarseValues = g.coarse.values();
  for (int j = g.firstGround; j < kSceneHeight; ++j) {
    const size_t r = static_cast<size_t>(j - g.firstGround);
    const size_t first = r * kSceneWidth;
    const GroundRow& row = g.rows[r];
    uint8_t* out = bgra + static_cast<size_t>(j) * kSceneWidth * 4;
    const double zw = s.egoTravel + row.z;
    const uint32_t finePlace = g.fine.place(cellOf(zw, kFineCell));
    const uint32_t coarsePlace = g.coarse.place(cellOf(zw, kCoarseCell));
    const uint16_t* fineCell = &g.fineCell[first];
    const uint16_t* coarseCell = &g.coarseCell[first];
    const float* texGain = &g.texGain[first];
    // The texture in sixteenths, rounded half away from zero, on the
    // pixel's three colours.
    for (int i = 0; i < kSceneWidth; ++i) {
      const float v = (row.fine * fineValues[(fineCell[i] + finePlace) & kCellMask] +
                       row.coarse * coarseValues[(coarseCell[i] + coarsePlace) & kCellMask]) *
                      texGain[i];
      const auto t = static_cast<int16_t>(v + (v >= 0.0f ? 0.5f : -0.5f));
      tex[i] = static_cast<uint64_t>(static_cast<uint16_t>(t)) * 0x100010001ULL;
    }
    const int8_t* grain = grainOf(j);
    sumRow(&g.colour[first * 4], 4, tex, grain, out);
    // Where a line may be, the paint over the ground (elsewhere blending
    // with no paint leaves the ground as it is).
    if (row.nearLine.empty()) continue;
    const RoadRow lines = roadRow(p, zw, row.dz);
    for (int i : row.nearLine) {
      const double x = s.egoOffset + (i - cam.cx) * row.pw;
      const double mark = paintCover(p, lines, x - row.pw * 0.5, x + row.pw * 0.5);
      if (mark <= 0.0) continue;
      const size_t k = first + i;
      const int16_t* colour = &g.colour[k * 4];
      const int texture = static_cast<int16_t>(static_cast<uint16_t>(tex[i]));
      auto level = [&](int c) { return (colour[c] - kRound + texture) / double{kSub}; };
      const Rgb ground{level(0), level(1), level(2)};
      Rgb c;
      if (night) {
        const double shine = std::min(1.0, 0.04 + 2.2 * g.beam[k]);
        c = blend(ground, Rgb{kPaint.b * shine, kPaint.g * shine, kPaint.r * shine}, mark);
      } else {
        c = blend(ground, kPaint, mark);
      }
      const double n = grain[i * 4] / double{kSub};
      put(out + i * 4, Rgb{c.b + n, c.g + n, c.r + n});
    }
  }
}

}  // namespace scene
}  // namespace velmora
