#ifndef VELMORA_SCENE_PARTS_H
#define VELMORA_SCENE_PARTS_H

// Pieces of the scene renderer that its source files share: the road's
// layout, the seeded noise, the one way a car is drawn and measured, and the
// passes that come after the ground (tree shadows, other vehicles, the
// camera's own effects). Not for use outside the renderer.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/scene.h"

namespace velmora {
namespace scene {

// Road layout, road X in metres (the ego lane's centre at 0).
constexpr double kLaneWidth = 3.6;
constexpr double kLaneHalf = 1.8;    // ego lane lines at -1.8 and +1.8
constexpr double kMarkHalf = 0.075;  // markings 0.15 m wide
constexpr double kOuterLine = -5.4;  // far edge of the lane to the left
constexpr double kRoadLeft = -5.7;
constexpr double kRoadRight = 3.3;   // without a lane to the right
constexpr double kDashPeriod = 12.0; // 3 m dash, 9 m gap
constexpr double kDashLength = 3.0;
// Outside of the ego's front wheels from the car's centre line (a car 1.7 m
// wide), for the wheel-to-line distances of the truth.
constexpr double kWheelHalf = 0.85;

// Seeded noise: a 32-bit hash mix and values in [-1, 1].
inline uint32_t mix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

// Noise in [-1, 1] for an integer cell (a, b) of layer c.
double cellNoise(int64_t a, int64_t b, uint32_t c, uint32_t seed);

// cellNoise in three steps, for callers that keep the earlier ones: the
// hash of the seed and `a`, then of `b`, then the value for layer c.
inline uint32_t cellHashA(int64_t a, uint32_t seed) {
  uint32_t h = mix32(seed ^ 0x9e3779b9U);
  h = mix32(h ^ static_cast<uint32_t>(a));
  return mix32(h ^ static_cast<uint32_t>(a >> 32) ^ 0x68e31da4U);
}
inline uint32_t cellHashB(uint32_t hashA, int64_t b) {
  const uint32_t h = mix32(hashA ^ static_cast<uint32_t>(b));
  return mix32(h ^ static_cast<uint32_t>(b >> 32) ^ 0xb5297a4dU);
}
inline double cellNoiseOf(uint32_t hashB, uint32_t c) {
  // Through int: the same value, and a conversion vector units have.
  return static_cast<int>(mix32(hashB ^ c) & 0xffffU) / 32767.5 - 1.0;
}

// cellNoise with its first cell fixed: the hash of the seed and `a` is done
// once (for a picture column, whose pixels differ only in row and frame).
class CellNoiseFrom {
 public:
  CellNoiseFrom(int64_t a, uint32_t seed) : h_(cellHashA(a, seed)) {}
  double operator()(int64_t b, uint32_t c) const { return cellNoiseOf(cellHashB(h_, b), c); }

 private:
  uint32_t h_;
};

// Noise for whole picture rows at once, each (frame, row) its own: a tile
// of seeded values made once per seed and kept, of which each frame's row
// takes a window at a place picked by a hash of the seed, frame and row. A
// row's values are as independent as fresh draws, and a pixel's value
// changes from frame to frame; the row costs one hash instead of one per
// value. Values are in [-127, 127]: uniform draws, or the sum of two of
// them (a bell-shaped spread with a standard deviation of 0.408 of the
// largest value).
class NoiseTile {
 public:
  enum class Shape { Uniform, SumOfTwo };
  static constexpr int kRows = 64;
  static constexpr int kPlaces = 1024;  // where a window may start in a tile row
  static constexpr double kSumOfTwoSpread = 0.408;
  // `span` values per window; made again only when something differs
  // (returns whether it was).
  bool prepare(uint32_t seed, uint32_t layer, int span, Shape shape);
  // Where the window of a frame's row starts in values().
  size_t offset(uint32_t frame, uint32_t row) const;
  const int8_t* window(uint32_t frame, uint32_t row) const { return values_.data() + offset(frame, row); }
  const std::vector<int8_t>& values() const { return values_; }

 private:
  bool known_ = false;
  uint32_t seed_ = 0, layer_ = 0;
  int span_ = 0;
  Shape shape_ = Shape::Uniform;
  std::vector<int8_t> values_;
};

// Seeded values in [-1, 1] along a line of cells, as many as `kCells`, for
// a texture whose cells (a, b) must look independent: a row of cells b
// reads them from a place picked by a hash of b, so cell (a, b) is
// values[(a + place(b)) mod kCells]. Over fewer than kCells cells across,
// a row's values are independent draws.
class CellLine {
 public:
  static constexpr int kCells = 4096;
  void prepare(uint32_t seed, uint32_t layer);
  uint32_t place(int64_t b) const;
  const float* values() const { return values_.data(); }

 private:
  bool known_ = false;
  uint32_t seed_ = 0, layer_ = 0;
  std::vector<float> values_;
};

inline int64_t cellOf(double v, double size) {
  return static_cast<int64_t>(std::floor(v / size));
}

// Colours are worked in doubles, blue, green, red, and rounded to bytes at
// the end.
struct Rgb {
  double b, g, r;
};

inline Rgb blend(const Rgb& a, const Rgb& b, double t) {
  return {a.b + (b.b - a.b) * t, a.g + (b.g - a.g) * t, a.r + (b.r - a.r) * t};
}

// Rounds half away from zero as std::lround does, without its library call:
// for 0.5 <= v < 255, v + 0.5 is exact or rounds within the same integer, so
// truncating it gives the same byte; below 0.5 the sum could round up to 1.
// Without branches, so that loops over a row run in vector units.
inline uint8_t toByte(double v) {
  const double up = std::min(v + 0.5, 255.0);
  return v >= 0.5 ? static_cast<uint8_t>(static_cast<int>(up)) : 0;
}

inline void put(uint8_t* px, const Rgb& c) {
  px[0] = toByte(c.b);
  px[1] = toByte(c.g);
  px[2] = toByte(c.r);
  px[3] = 255;
}

// Light of the ego's low beams on the road z metres ahead, 0..1, across one
// picture row: the row's reach and spread are worked out once.
class BeamRow {
 public:
  explicit BeamRow(double z)
      : reach_(std::pow(std::min(1.0, 7.0 / std::max(z, 0.1)), 1.3)),
        spread_(1.6 + 0.15 * z) {}
  double operator()(double xRel) const {
    const double e = (xRel * xRel) / (spread_ * spread_);
    return e > 50.0 ? 0.0 : reach_ * std::exp(-e);  // beyond that, far below a gray level
  }

 private:
  double reach_, spread_;
};

// The sky and the ground, with the sensor's grain: every pixel of the frame,
// before the tree shadows, lights and vehicles.
void drawGround(const SceneParams& p, const SceneState& s, const SceneCamera& cam, uint8_t* bgra);

// Share of the pixel span [a, b] covered by the band [lo, hi].
inline double coverage(double a, double b, double lo, double hi) {
  const double w = b - a;
  if (w <= 0.0) return (a >= lo && a < hi) ? 1.0 : 0.0;
  const double over = std::min(b, hi) - std::max(a, lo);
  return over > 0.0 ? over / w : 0.0;
}

// The road's paint on one picture row: the share of each dashed line that is
// paint over the row's depth [zw - dz/2, zw + dz/2] (road metres ahead of the
// drive's start).
struct RoadRow {
  double leftPaint = 1.0;
  double rightPaint = 1.0;
  double dashPaint = 1.0;  // a dashed line's paint on this row
};
RoadRow roadRow(const SceneParams& p, double zw, double dz);
// Share of the pixel span [a, b] (road X) that is paint.
inline double paintCover(const SceneParams& p, const RoadRow& row, double a, double b) {
  // Most pixels are nowhere near a line.
  const double mid = std::fabs((a + b) * 0.5);
  const double reach = (b - a) * 0.5 + kMarkHalf;
  const bool nearLane = std::fabs(mid - kLaneHalf) <= reach;
  const bool nearOuter = std::fabs(mid + kOuterLine) <= reach;
  if (!nearLane && !nearOuter) return 0.0;
  auto band = [&](double centre) { return coverage(a, b, centre - kMarkHalf, centre + kMarkHalf); };
  double paint = band(-kLaneHalf) * row.leftPaint + band(kLaneHalf) * row.rightPaint +
                 band(kOuterLine);
  if (p.rightLane) paint += band(-kOuterLine);
  return std::min(1.0, paint);
}
// Right edge of the asphalt.
double roadRightEdge(const SceneParams& p);

// Tree shadows across the road, by day: darkens the ground below the
// horizon in place. Drawn after the ground and before any vehicle.
void shadeTrees(const SceneParams& p, const SceneState& s, const SceneCamera& cam, uint8_t* bgra);

// The camera's own effects on a finished frame: the light level, the pitch
// bounce (the picture moves up and down) and the sensor noise.
void applyCameraEffects(const SceneParams& p, const SceneState& s, uint8_t* bgra);
// Rows the picture moves down by the pitch bounce, and the light level, at
// time t.
double pitchShiftAt(const SceneParams& p, double t);
double lightGainAt(const SceneParams& p, double t);

// A car as the camera sees it: its rear face zc metres ahead of the camera,
// its centre xc metres to the camera's right.
struct SceneCar {
  double zc = 0.0;
  double xc = 0.0;
  double width = 1.6;
  bool braking = false;
};

struct PixelBox {
  int x = -1, y = -1, w = -1, h = -1;  // -1 when no pixel of it is in the frame
};

// Draws one car (body, lights, and at night the glow of its tail lamps).
void drawSceneCar(const SceneParams& p, const SceneCamera& cam, const SceneCar& car, long frame,
                  uint8_t* bgra);
// The pixels drawCar covers for it, before anything nearer hides a part.
PixelBox sceneCarBox(const SceneCamera& cam, const SceneCar& car);

// Every vehicle of the frame, as the camera sees it, nearest last.
std::vector<SceneCar> sceneCars(const SceneParams& p, const SceneState& s, const SceneCamera& cam);
// Draws them far to near, so a nearer car hides the one behind it.
void drawSceneVehicles(const SceneParams& p, const SceneState& s, const SceneCamera& cam,
                       uint8_t* bgra);

// Vehicle motion: lateral position of the lead (road X of its centre) and the
// state of the car in the next lane, filled into `s`.
void placeTraffic(const SceneParams& p, SceneState& s);
// The appended truth: ego offset and wheels, each vehicle with its lane; its
// CSV columns and their values for one row.
void fillTrafficTruth(const SceneParams& p, const SceneState& s, SceneTruth& t);
std::string trafficTruthHeader();
std::string trafficTruthRow(const SceneTruth& t);

}  // namespace scene
}  // namespace velmora

#endif
