/*
 * Paints a synthetic road scene, as seen by a forward camera, into BGRA frames, together with each
 * frame's ground truth. Named presets supply parameter sets, and validateScene checks their
 * ranges. sceneStateAt turns a frame number into ego travel, lateral drift and the lead's gap and
 * speed under braking. renderScene draws sky, road, markings, oncoming headlights at night and the
 * lead car from that state, and sceneTruth projects the same state into a box and lane positions.
 * SceneCaptureSource steps through frames until the count from sceneFrameCount.
 */
#include "platform/capture_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/capture_convert.h"
#include "platform/capture_scene_car.h"

namespace velmora {

namespace {

constexpr double kGravity = 9.81;
constexpr double kLaneHalf = 1.8;        // ego lane lines at road X -1.8 and +1.8
constexpr double kMarkHalf = 0.075;      // markings 0.15 m wide
// The road runs from X -5.7 to 3.3, with X growing to the right: the ego lane plus the oncoming
// lane on the left, whose outer line lies at -5.4.
constexpr double kOuterLine = -5.4;      // far edge of the oncoming lane
constexpr double kRoadLeft = -5.7;
constexpr double kRoadRight = 3.3;
constexpr double kDashPeriod = 12.0;     // 3 m dash, 9 m gap
constexpr double kDashLength = 3.0;
// Caps the distance of rows just below the horizon, where the row offset is tiny and the computed
// distance would grow without bound.
constexpr double kFarZ = 2000.0;
constexpr double kDriftStart = 1.5;      // lane departure: seconds before the drift
constexpr double kDriftAmplitude = 1.4;  // metres either side of the lane centre
// Oncoming cars come 90 m apart at 80 km/h and are seen only at night.
constexpr double kOncomingSpacing = 90.0;
constexpr double kOncomingKmh = 80.0;

// Lead body, heights above the road at its rear face.
constexpr double kUnderTop = 0.30;
constexpr double kBumperTop = 0.45;
constexpr double kBodyTop = 0.95;
constexpr double kRoofTop = 1.45;

// Channels in blue, green, red order to match the BGRA buffer; values stay doubles until put()
// clamps them into bytes.
struct Rgb {
  double b, g, r;
};

// Scrambles the bits of one 32-bit value; cellNoise chains it over every part of its key.
uint32_t mix32(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

// Deterministic noise in [-1, 1] for an integer cell.
double cellNoise(int64_t a, int64_t b, uint32_t c, uint32_t seed) {
  // Both 64-bit cell coordinates go in as two 32-bit halves each, so cells that differ only in
  // their high bits still give different noise.
  uint32_t h = mix32(seed ^ 0x9e3779b9U);
  h = mix32(h ^ static_cast<uint32_t>(a));
  h = mix32(h ^ static_cast<uint32_t>(a >> 32) ^ 0x68e31da4U);
  h = mix32(h ^ static_cast<uint32_t>(b));
  h = mix32(h ^ static_cast<uint32_t>(b >> 32) ^ 0xb5297a4dU);
  h = mix32(h ^ c);
  // The low 16 bits map onto -1..1: 0 gives -1 and 65535 gives exactly 1.
  return (h & 0xffffU) / 32767.5 - 1.0;
}

// Uses floor rather than truncation, so -0.01 with size 0.025 falls in cell -1, not 0, and every
// cell keeps one size on both sides of zero.
int64_t cellOf(double v, double size) { return static_cast<int64_t>(std::floor(v / size)); }

// Share of [a, b] covered by the band [lo, hi].
double coverage(double a, double b, double lo, double hi) {
  const double w = b - a;
  // A zero-width span is covered wholly or not at all, depending on where its point lies.
  // Otherwise the overlap is shared out: [0, 1] against the band [0.5, 2] gives 0.5.
  if (w <= 0.0) return (a >= lo && a < hi) ? 1.0 : 0.0;
  return std::max(0.0, std::min(b, hi) - std::max(a, lo)) / w;
}

// Length of dash within [0, z] of the periodic dash pattern.
double dashIntegral(double z) {
  // Whole periods each add 3 m of dash. z = 15 gives 3 + 3 = 6, and z = 13 gives 3 + 1 = 4. Thanks
  // to floor it also holds for negative z: z = -1 gives -3 + 3 = 0.
  const double periods = std::floor(z / kDashPeriod);
  return periods * kDashLength + std::min(z - periods * kDashPeriod, kDashLength);
}

double dashCoverage(double a, double b) {
  // For a span thinner than 1e-9 m the point's place in the pattern decides; the double fmod keeps
  // a negative a within 0..12.
  if (b - a <= 1e-9) return std::fmod(std::fmod(a, kDashPeriod) + kDashPeriod, kDashPeriod) < kDashLength ? 1.0 : 0.0;
  return (dashIntegral(b) - dashIntegral(a)) / (b - a);
}

Rgb blend(const Rgb& a, const Rgb& b, double t) {
  return {a.b + (b.b - a.b) * t, a.g + (b.g - a.g) * t, a.r + (b.r - a.r) * t};
}

uint8_t toByte(double v) {
  // The negated test turns NaN into 0 as well as negatives.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(std::lround(v));
}

void put(uint8_t* px, const Rgb& c) {
  px[0] = toByte(c.b);
  px[1] = toByte(c.g);
  px[2] = toByte(c.r);
  // Every pixel written is fully opaque.
  px[3] = 255;
}

// Light of the ego's low beams on the road, 0..1.
double beamLight(double z, double xRel) {
  // The light holds full strength up to 7 m and falls as (7/z)^1.3 beyond, so 14 m gives about
  // 0.41. Its width grows by 0.15 m per metre of distance, with a Gaussian fall-off to the sides.
  const double reach = std::pow(std::min(1.0, 7.0 / std::max(z, 0.1)), 1.3);
  const double spread = 1.6 + 0.15 * z;
  return reach * std::exp(-(xRel * xRel) / (spread * spread));
}

double leadSpeedAt(const SceneParams& p, double t) {
  const double v = p.leadSpeedKmh / 3.6;
  if (p.brakeG <= 0.0 || t <= p.brakeAtS) return v;
  // The speed falls linearly from the braking start and stops at zero rather than going negative.
  return std::max(0.0, v - p.brakeG * kGravity * (t - p.brakeAtS));
}

double leadTravel(const SceneParams& p, double t) {
  const double v = p.leadSpeedKmh / 3.6;
  if (p.brakeG <= 0.0 || t <= p.brakeAtS) return v * t;
  const double a = p.brakeG * kGravity;
  // tau stops growing when the lead halts, so its travel stays fixed afterwards. At 72.4 km/h
  // (20.11 m/s) and 0.3 g (2.943 m/s²) it stops after 6.83 s, having covered 68.7 m while braking.
  const double tau = std::min(t - p.brakeAtS, v / a);
  return v * p.brakeAtS + v * tau - 0.5 * a * tau * tau;
}

double driftOffset(const SceneParams& p, double t) {
  if (p.lateralMps <= 0.0 || t <= kDriftStart) return 0.0;
  // u counts drift amplitudes travelled. The offset traces one triangle: up to +1.4 m (right) at u
  // = 1, through 0 to -1.4 m at u = 3, back to 0 at u = 4, and 0 ever after. At 0.5 m/s each
  // amplitude takes 2.8 s.
  const double u = (t - kDriftStart) * p.lateralMps / kDriftAmplitude;
  double tri = 0.0;
  if (u < 1.0) tri = u;
  else if (u < 3.0) tri = 2.0 - u;
  else if (u < 4.0) tri = u - 4.0;
  return kDriftAmplitude * tri;
}

double effectiveSeconds(const SceneParams& p) {
  if (p.seconds > 0.0) return p.seconds;
  // A drift scene with no set duration covers its whole swing plus 1.5 s before and after it: at
  // 0.5 m/s that is 3 + 11.2 = 14.2 s.
  if (p.lateralMps > 0.0) return kDriftStart * 2.0 + 4.0 * kDriftAmplitude / p.lateralMps;
  return 10.0;
}

struct Preset {
  const char* name;
  const char* description;
  SceneParams params;
};

SceneParams makeParams(const char* name, double seconds, double ego, double gap, double lead,
                       double brakeG, double brakeAt, double lateral) {
  // Fields not set here (frame rate, lead width, end gap, night, seed) keep SceneParams' own
  // defaults.
  SceneParams p;
  p.name = name;
  p.seconds = seconds;
  p.egoSpeedKmh = ego;
  p.gapM = gap;
  p.leadSpeedKmh = lead;
  p.brakeG = brakeG;
  p.brakeAtS = brakeAt;
  p.lateralMps = lateral;
  return p;
}

const std::vector<Preset>& presets() {
  // A gap of 0 means no lead car. The lane-departure duration of 0 lets effectiveSeconds derive
  // the length from the drift.
  static const std::vector<Preset> list = {
      {"empty", "an empty road at 72 km/h", makeParams("empty", 10, 72, 0, 0, 0, 0, 0)},
      {"follow", "following a car at a constant 20 m gap, both at 72 km/h",
       makeParams("follow", 12, 72, 20, 72, 0, 0, 0)},
      {"fcw-stopped", "72.4 km/h towards a stopped car, from 100 m",
       makeParams("fcw-stopped", 12, 72.4, 100, 0, 0, 0, 0)},
      {"fcw-slower", "72.4 km/h towards a car at 32.2 km/h, from 100 m",
       makeParams("fcw-slower", 12, 72.4, 100, 32.2, 0, 0, 0)},
      {"fcw-braking", "both at 72.4 km/h 30 m apart, the lead brakes at 0.3 g after 2 s",
       makeParams("fcw-braking", 12, 72.4, 30, 72.4, 0.3, 2.0, 0)},
      {"lane-departure", "72 km/h drifting over the right line and back and over the left at 0.5 m/s",
       makeParams("lane-departure", 0, 72, 0, 0, 0, 0, 0.5)},
  };
  return list;
}

// Calls `span(row, firstColumn, endColumn, height)` for every pixel row of the
// lead's body that lies in the frame, with the columns its pixels cover
// (clipped to the frame). The truth box and the drawing share this walk, so
// they agree pixel for pixel.
template <typename Span>
void walkLeadBody(const SceneCamera& cam, double zc, double xc, double width, Span span) {
  // The rear face spans from the road up to the roof at distance zc. The rows taken run from
  // ceil(top) up to, but not including, ceil(bottom), clipped to the frame.
  const double top = cam.cy + cam.focal * (cam.height - kRoofTop) / zc;
  const double bottom = cam.cy + cam.focal * cam.height / zc;
  const int r0 = std::max(0, static_cast<int>(std::ceil(top)));
  const int r1 = std::min(kCameraHeight, static_cast<int>(std::ceil(bottom)));
  for (int j = r0; j < r1; ++j) {
    // Inverts the projection for this row to find its height on the rear face, clamped so rows at
    // the edges stay within the body.
    const double yh = std::clamp(cam.height - (j - cam.cy) * zc / cam.focal, 0.0, kRoofTop);
    double half = width * 0.5;
    // Above the body line the cabin narrows: 93% of the half-width at 0.95 m, tapering to 78% at
    // the roof.
    if (yh >= kBodyTop) half *= 0.93 - 0.15 * (yh - kBodyTop) / (kRoofTop - kBodyTop);
    const double ul = cam.cx + cam.focal * (xc - half) / zc;
    const double ur = cam.cx + cam.focal * (xc + half) / zc;
    const int c0 = std::max(0, static_cast<int>(std::ceil(ul)));
    const int c1 = std::min(kCameraWidth, static_cast<int>(std::ceil(ur)));
    // Rows that lie wholly outside the frame, or cover no column after clipping, are skipped.
    if (c0 < c1) span(j, c0, c1, yh, half);
  }
}

void addGlow(uint8_t* bgra, double u, double v, double core, double radius, const Rgb& glow) {
  // Touches pixels within three radii plus the core. Each channel gains a Gaussian of the
  // distance, then a white core is blended over it. The core is full within core - 0.5 px, fades
  // over one pixel and is gone beyond core + 0.5 px.
  const int reach = static_cast<int>(std::ceil(radius * 3.0 + core + 1.0));
  const int ui = static_cast<int>(std::floor(u));
  const int vi = static_cast<int>(std::floor(v));
  for (int j = std::max(0, vi - reach); j <= std::min(kCameraHeight - 1, vi + reach); ++j) {
    for (int i = std::max(0, ui - reach); i <= std::min(kCameraWidth - 1, ui + reach); ++i) {
      const double d = std::hypot(i - u, j - v);
      const double g = std::exp(-(d * d) / (radius * radius));
      const double c = std::clamp(core + 0.5 - d, 0.0, 1.0);
      uint8_t* px = bgra + (static_cast<size_t>(j) * kCameraWidth + i) * 4;
      const Rgb now{px[0] + glow.b * g, px[1] + glow.g * g, px[2] + glow.r * g};
      put(px, blend(now, Rgb{255, 255, 255}, c));
    }
  }
}

}  // namespace

// Only the focal length is set here; the other camera fields keep their declared defaults.
SceneCamera::SceneCamera() : focal(kModelFocalPx) {}

ImagePoint projectPoint(const SceneCamera& cam, double x, double y, double z) {
  ImagePoint p;
  // A point at or behind the camera plane, or with a NaN depth, keeps inFront false and the
  // default position.
  if (!(z > 1e-6)) return p;
  p.inFront = true;
  p.x = cam.cx + cam.focal * x / z;
  // Image y grows downwards, so a point at camera height lands on the horizon row cy and the road
  // appears below it.
  p.y = cam.cy + cam.focal * (cam.height - y) / z;
  return p;
}

const std::vector<std::string>& sceneNames() {
  // Built once, in preset order.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& p : presets()) n.push_back(p.name);
    return n;
  }();
  return names;
}

bool scenePreset(const std::string& name, SceneParams& out) {
  for (const auto& p : presets()) {
    if (name == p.name) {
      out = p.params;
      return true;
    }
  }
  return false;
}

std::string sceneDescription(const std::string& name) {
  for (const auto& p : presets())
    if (name == p.name) return p.description;
  // An unknown name gives an empty description.
  return {};
}

bool validateScene(const SceneParams& p, std::string& error) {
  auto bad = [&](const char* what) {
    error = what;
    return false;
  };
  // Each range test is written negated so that a NaN field fails it.
  if (!(p.fps >= 1.0 && p.fps <= 240.0)) return bad("frame rate must lie between 1 and 240");
  if (!(p.seconds >= 0.0 && p.seconds <= 600.0)) return bad("duration must lie between 0 and 600 s");
  if (!(p.egoSpeedKmh >= 0.0 && p.egoSpeedKmh <= 250.0)) return bad("ego speed must lie between 0 and 250 km/h");
  if (!(p.leadSpeedKmh >= 0.0 && p.leadSpeedKmh <= 250.0)) return bad("lead speed must lie between 0 and 250 km/h");
  if (!(p.gapM >= 0.0 && p.gapM <= 1000.0)) return bad("gap must lie between 0 and 1000 m");
  if (!(p.leadWidthM >= 1.0 && p.leadWidthM <= 3.0)) return bad("lead width must lie between 1 and 3 m");
  if (!(p.brakeG >= 0.0 && p.brakeG <= 1.5)) return bad("braking must lie between 0 and 1.5 g");
  if (!(p.brakeAtS >= 0.0)) return bad("braking start must not be negative");
  // A lateral speed of 0 means no drift; any other value must lie within 0.1..0.6 m/s.
  if (!(p.lateralMps == 0.0 || (p.lateralMps >= 0.1 && p.lateralMps <= 0.6)))
    return bad("lateral speed must lie between 0.1 and 0.6 m/s");
  if (!(p.endGapM >= 0.5)) return bad("end gap must be at least 0.5 m");
  return true;
}

SceneState sceneStateAt(const SceneParams& p, long frame) {
  SceneState s;
  s.frame = frame;
  // Frame 45 at 30 fps is 1.5 s.
  s.time = frame / p.fps;
  s.egoSpeedKmh = p.egoSpeedKmh;
  s.egoTravel = p.egoSpeedKmh / 3.6 * s.time;
  s.egoOffset = driftOffset(p, s.time);
  if (p.gapM > 0.0) {
    s.hasLead = true;
    // The gap is the starting gap plus the lead's travel minus the ego's. In fcw-stopped it
    // shrinks from 100 m by 20.11 m each second.
    s.gap = p.gapM + leadTravel(p, s.time) - s.egoTravel;
    s.leadSpeedKmh = leadSpeedAt(p, s.time) * 3.6;
    s.leadBraking = p.brakeG > 0.0 && s.time > p.brakeAtS;
  }
  return s;
}

long sceneFrameCount(const SceneParams& p) {
  // The epsilon keeps a product that should be whole, such as 10 s at 30 fps, at 300 frames even
  // if rounding lifts it slightly above 300.
  const long n = static_cast<long>(std::ceil(effectiveSeconds(p) * p.fps - 1e-9));
  if (p.gapM <= 0.0) return n;
  // With a lead, the scene ends before the first frame whose gap is at most endGapM. The scan
  // starts at frame 0 each call, so its cost grows with the scene's length.
  for (long f = 0; f < n; ++f)
    if (sceneStateAt(p, f).gap <= p.endGapM) return f;
  return n;
}

SceneTruth sceneTruth(const SceneParams& p, const SceneState& s) {
  const SceneCamera cam;
  SceneTruth t;
  t.frame = s.frame;
  t.time = s.time;
  t.egoSpeedKmh = s.egoSpeedKmh;
  if (s.hasLead) {
    t.distance = s.gap;
    const double closing = (s.egoSpeedKmh - s.leadSpeedKmh) / 3.6;
    // The time to collision is set only when the ego closes in faster than 1e-6 m/s; otherwise it
    // keeps SceneTruth's default.
    if (closing > 1e-6) t.ttc = s.gap / closing;
    // Starts inverted so the first span sets the box. If no row falls in the frame, the box fields
    // keep their defaults.
    int x0 = kCameraWidth, x1 = -1, y0 = kCameraHeight, y1 = -1;
    // Uses the same depth (gap plus cam.hood) and centre as renderScene, so the box matches the
    // drawn body.
    walkLeadBody(cam, s.gap + cam.hood, -s.egoOffset, p.leadWidthM,
                 [&](int row, int c0, int c1, double, double) {
                   x0 = std::min(x0, c0);
                   x1 = std::max(x1, c1);
                   y0 = std::min(y0, row);
                   y1 = std::max(y1, row + 1);
                 });
    if (x1 > x0 && y1 > y0) {
      t.leadX = x0;
      t.leadY = y0;
      t.leadW = x1 - x0;
      t.leadH = y1 - y0;
    }
  }
  // The road distance seen on the bottom pixel row; the lane lines are placed where they cross
  // that row, shifted by the drift.
  const double zBottom = cam.focal * cam.height / (kCameraHeight - 1 - cam.cy);
  t.laneLeftX = cam.cx + cam.focal * (-kLaneHalf - s.egoOffset) / zBottom;
  t.laneRightX = cam.cx + cam.focal * (kLaneHalf - s.egoOffset) / zBottom;
  t.horizonX = cam.cx;
  t.horizonY = cam.cy;
  return t;
}

std::string sceneTruthHeader() {
  return "frame,time,ego_speed_kmh,distance,ttc,lead_x,lead_y,lead_w,lead_h,"
         "lane_left_x,lane_right_x,horizon_x,horizon_y";
}

std::string sceneTruthRow(const SceneTruth& t) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%ld,%.4f,%.3f,%.3f,%.3f,%d,%d,%d,%d,%.2f,%.2f,%.2f,%.2f",
                t.frame, t.time, t.egoSpeedKmh, t.distance, t.ttc, t.leadX, t.leadY, t.leadW,
                t.leadH, t.laneLeftX, t.laneRightX, t.horizonX, t.horizonY);
  return buf;
}

void renderScene(const SceneParams& p, const SceneState& s, uint8_t* bgra) {
  const SceneCamera cam;
  const bool night = p.night;
  // The frame number keys the grain, so the noise changes every frame while the seed keeps the
  // whole sequence repeatable.
  const uint32_t frameKey = static_cast<uint32_t>(s.frame);
  const double sensor = night ? 2.0 : 3.0;

  const Rgb skyTop = night ? Rgb{14, 10, 10} : Rgb{232, 196, 160};
  const Rgb skyLow = night ? Rgb{26, 22, 22} : Rgb{228, 220, 210};
  const Rgb asphalt{96, 98, 101};
  const Rgb verge{62, 108, 92};
  const Rgb paint{226, 230, 232};

  for (int j = 0; j < kCameraHeight; ++j) {
    uint8_t* row = bgra + static_cast<size_t>(j) * kCameraWidth * 4;
    const double dy = j - cam.cy;
    if (dy < 0.5) {
      // Squaring keeps the colour near the top colour over most of the sky; it reaches the low
      // colour only near the horizon.
      const double t = std::clamp(static_cast<double>(j) / cam.cy, 0.0, 1.0);
      const Rgb base = blend(skyTop, skyLow, t * t);
      for (int i = 0; i < kCameraWidth; ++i) {
        const double n = sensor * cellNoise(i, j, frameKey, p.seed);
        put(row + i * 4, Rgb{base.b + n, base.g + n, base.r + n});
      }
      continue;
    }
    // Each ground row is inverted to its distance. pw and dz are one pixel's footprint across and
    // along the road, used to average markings and texture over the pixel rather than sampling a
    // point, so a line thinner than a pixel still shows as a share of it.
    const double z = std::min(cam.focal * cam.height / dy, kFarZ);
    const double pw = z / cam.focal;                      // metres per column
    const double dz = z * z / (cam.focal * cam.height);   // metres per row
    const double zw = s.egoTravel + z;
    const double foot = std::max(pw, dz);
    // Texture amplitude shrinks once a pixel covers more than its noise cell (2.5 cm fine, 1.5 m
    // coarse). At a 5 cm footprint the fine amplitude halves, from 12 to 6.
    const double fine = 12.0 * std::min(1.0, 0.025 / foot);
    const double coarse = 3.0 * std::min(1.0, 1.5 / foot);
    // Dashes are placed in world distance (travel plus z), so they move past as the ego drives.
    const double dash = dashCoverage(zw - dz * 0.5, zw + dz * 0.5);
    const int64_t zFine = cellOf(zw, 0.025);
    const int64_t zCoarse = cellOf(zw, 1.5);
    for (int i = 0; i < kCameraWidth; ++i) {
      // The drift offset moves the whole road sideways under the camera.
      const double x = s.egoOffset + (i - cam.cx) * pw;  // road X at the pixel centre
      const double a = x - pw * 0.5, b = x + pw * 0.5;
      const double onRoad = coverage(a, b, kRoadLeft, kRoadRight);
      const double tex = fine * cellNoise(cellOf(x, 0.025), zFine, 1, p.seed) +
                         coarse * cellNoise(cellOf(x, 1.5), zCoarse, 2, p.seed);
      Rgb ground = blend(Rgb{verge.b + tex * 1.4, verge.g + tex * 1.4, verge.r + tex * 1.4},
                         Rgb{asphalt.b + tex, asphalt.g + tex, asphalt.r + tex}, onRoad);
      // The left ego line is dashed; the right line and the oncoming lane's outer line are solid.
      // Overlaps are capped at 1.
      double mark = coverage(a, b, -kLaneHalf - kMarkHalf, -kLaneHalf + kMarkHalf) * dash +
                    coverage(a, b, kLaneHalf - kMarkHalf, kLaneHalf + kMarkHalf) +
                    coverage(a, b, kOuterLine - kMarkHalf, kOuterLine + kMarkHalf);
      mark = std::min(1.0, mark);
      Rgb c;
      if (night) {
        // At night the ground keeps 5% ambient light plus the beam. Paint shines more strongly, at
        // 0.04 + 2.2 × light, capped at 1.
        const double light = beamLight(z, x - s.egoOffset);
        const Rgb lit{ground.b * (0.05 + light), ground.g * (0.05 + light), ground.r * (0.05 + light)};
        const double shine = std::min(1.0, 0.04 + 2.2 * light);
        c = blend(lit, Rgb{paint.b * shine, paint.g * shine, paint.r * shine}, mark);
      } else {
        c = blend(ground, paint, mark);
      }
      const double n = sensor * cellNoise(i, j, frameKey, p.seed);
      put(row + i * 4, Rgb{c.b + n, c.g + n, c.r + n});
    }
  }

  if (night) {
    // Oncoming traffic in the lane to the left: only its headlights show.
    // Drawn before the lead, which hides those behind it.
    const double v = kOncomingKmh / 3.6;
    // Both speeds add up to the closing speed. The phase places the nearest car within its 90 m
    // spacing, and cars are drawn from there out to 400 m.
    const double phase = std::fmod(s.egoTravel + v * s.time, kOncomingSpacing);
    for (double z = kOncomingSpacing - phase; z < 400.0; z += kOncomingSpacing) {
      // Cars nearer than 3 m are not drawn.
      if (z < 3.0) continue;
      for (double side : {-1.0, 1.0}) {
        // Two lamps sit 0.65 m either side of X -3.6, the oncoming lane's centre, at a height of
        // 0.65 m.
        const ImagePoint lp = projectPoint(cam, -3.6 + side * 0.65 - s.egoOffset, 0.65, z);
        // Core and radius shrink with distance but never go below 0.8 and 2 pixels.
        const double core = std::max(0.8, 0.07 * cam.focal / z);
        const double radius = std::max(2.0, 0.35 * cam.focal / z);
        addGlow(bgra, lp.x, lp.y, core, radius, Rgb{235, 240, 250});
      }
    }
  }

  // A lead at or past zero gap is not drawn.
  if (s.hasLead && s.gap > 0.0) {
    const double zc = s.gap + cam.hood;
    const double xc = -s.egoOffset;
    const double w = p.leadWidthM;
    // At night the body is lit by the beam at the lead's distance, with a 5% floor.
    const double dim = night ? std::min(1.0, 0.05 + 1.1 * beamLight(zc, 0.0)) : 1.0;
    const Rgb body{140 * dim, 96 * dim, 72 * dim};
    const Rgb glass{52 * dim, 44 * dim, 40 * dim};
    const Rgb bumper{46 * dim, 46 * dim, 48 * dim};
    const Rgb plate{214 * dim, 220 * dim, 224 * dim};
    // By day the tail colour brightens while braking. At night the tail is drawn dark and the
    // lamps come later as glows.
    const Rgb tail = night ? Rgb{30, 30, 120} : s.leadBraking ? Rgb{60, 50, 255} : Rgb{36, 34, 184};
    const Rgb shadow{20, 20, 22};
    const Rgb tyre{12, 12, 12};
    // The same walk as sceneTruth, so the drawn body and the truth box agree pixel for pixel.
    walkLeadBody(cam, zc, xc, w, [&](int j, int c0, int c1, double yh, double half) {
      uint8_t* row = bgra + static_cast<size_t>(j) * kCameraWidth * 4;
      for (int i = c0; i < c1; ++i) {
        // Sideways distance in metres from the lead's centre line, measured on its rear face.
        const double dx = std::fabs((i - cam.cx) * zc / cam.focal - xc);  // from the centre line
        Rgb c = body;
        if (!night) {
          const SceneColour d = dayLeadColour(yh, dx, half, s.leadBraking);
          c = Rgb{d.b, d.g, d.r};
        } else if (yh < kUnderTop) {
          c = dx > half - 0.24 ? tyre : shadow;
        } else if (yh < kBumperTop) {
          c = bumper;
        } else if (yh < kBodyTop) {
          // Tail lamps sit in the outer 0.32 m between 0.72 and 0.92 m; the plate spans the middle
          // 0.52 m between 0.50 and 0.64 m.
          if (yh >= 0.72 && yh < 0.92 && dx > half - 0.32) c = tail;
          else if (yh >= 0.50 && yh < 0.64 && dx < 0.26) c = plate;
        } else if (yh >= 1.02 && yh < 1.38 && dx < half - 0.09) {
          c = glass;
        }
        // The offset key gives the lead's grain a pattern different from the road's at the same
        // pixel.
        const double n = (night ? 2.0 : 3.0) * cellNoise(i, j, frameKey + 7919U, p.seed);
        put(row + i * 4, Rgb{c.b + n, c.g + n, c.r + n});
      }
    });
    if (night) {
      // A phone camera sees a lit tail lamp as a white, saturated core about
      // the lamp's size, ringed with its red glow.
      for (double side : {-1.0, 1.0}) {
        // Lamps sit 0.17 m inside each edge at 0.82 m; braking widens the glow from 0.26 to 0.34
        // m.
        const ImagePoint lp = projectPoint(cam, xc + side * (w * 0.5 - 0.17), 0.82, zc);
        const double core = std::max(0.8, 0.11 * cam.focal / zc);
        const double radius = std::max(1.5, (s.leadBraking ? 0.34 : 0.26) * cam.focal / zc);
        addGlow(bgra, lp.x, lp.y, core, radius, Rgb{40, 40, 255});
      }
    }
  }

}

SceneCaptureSource::SceneCaptureSource(const SceneParams& p) : params_(p) {
  // Counted once here, since sceneFrameCount may scan every frame.
  count_ = sceneFrameCount(p);
}

bool SceneCaptureSource::next(CaptureFrame& frame) {
  // Past the last frame, every further call returns false.
  if (nextFrame_ >= count_) return false;
  const SceneState s = sceneStateAt(params_, nextFrame_);
  frame.width = kCameraWidth;
  frame.height = kCameraHeight;
  // A frame object reused from the call before keeps its buffer; resize only sets the size the
  // renderer needs.
  frame.bgra.resize(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
  renderScene(params_, s, frame.bgra.data());
  frame.index = nextFrame_;
  // The time comes from frame / fps, rounded to whole microseconds.
  frame.timeMicros = static_cast<int64_t>(std::llround(s.time * 1e6));
  ++nextFrame_;
  return true;
}

}  // namespace velmora
