/*
 * Turns a set of drive parameters into per-frame scene state, ground-truth rows and a rendered
 * picture, and holds the named presets those parameters come from. sceneStateAt maps a frame
 * number to time, ego travel, the lead's gap and speed, the drift offset and the camera's bounce
 * and light gain. sceneFrameCount steps that state frame by frame to end a drive once an in-lane
 * lead comes within the end gap. sceneTruth and drawSceneCar both walk the lead's body with
 * walkLeadBody, so the truth box matches the drawn pixels. renderScene paints in a fixed order and
 * applies the camera effects last, so the bounce moves everything drawn before it; that is why
 * sceneTruth shifts cy by the same amount.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "scene/parts.h"
#include "scene/car.h"

namespace velmora {

using namespace scene;

namespace {

// Turns brakeG, given in g, into a deceleration in m/s².
constexpr double kGravity = 9.81;
constexpr double kDriftStart = 1.5;      // lane departure: seconds before the drift
constexpr double kDriftAmplitude = 1.4;  // metres either side of the lane centre
constexpr double kDriftHold = 0.5;       // a one-way drift: seconds past the amplitude
// Metres between successive oncoming cars, and their speed; renderScene uses both to place the
// oncoming headlights at night.
constexpr double kOncomingSpacing = 90.0;
constexpr double kOncomingKmh = 80.0;
constexpr uint32_t kCarGrainLayer = 0x63617267U;

// Lead body, heights above the road at its rear face.
constexpr double kUnderTop = 0.30;
constexpr double kBumperTop = 0.45;
constexpr double kBodyTop = 0.95;
constexpr double kRoofTop = 1.45;

double beamLight(double z, double xRel) { return BeamRow(z)(xRel); }

// Constant speed in m/s until brakeAtS, then a linear drop at brakeG·g, floored at zero: 72.4 km/h
// (20.11 m/s) at 0.3 g (2.943 m/s²) stops 6.83 s after braking starts.
double leadSpeedAt(const SceneParams& p, double t) {
  const double v = p.leadSpeedKmh / 3.6;
  if (p.brakeG <= 0.0 || t <= p.brakeAtS) return v;
  return std::max(0.0, v - p.brakeG * kGravity * (t - p.brakeAtS));
}

// Integral of leadSpeedAt. tau is capped at v/a, so the distance stops growing once the lead has
// stopped. For fcw-braking at t = 12 s: tau = 6.83, and travel = 40.22 + 137.43 − 68.72 ≈ 108.9 m.
double leadTravel(const SceneParams& p, double t) {
  const double v = p.leadSpeedKmh / 3.6;
  if (p.brakeG <= 0.0 || t <= p.brakeAtS) return v * t;
  const double a = p.brakeG * kGravity;
  const double tau = std::min(t - p.brakeAtS, v / a);
  return v * p.brakeAtS + v * tau - 0.5 * a * tau * tau;
}

// A one-way drift (driftSide set) ramps towards its side at lateralMps and holds at the amplitude.
// Otherwise the offset follows a triangle in units of the amplitude: up to +1, down through 0 to
// −1, back to 0, then 0 for good. At 0.5 m/s the peaks fall at 4.3 s and 9.9 s, and the return at
// 12.7 s.
double driftOffset(const SceneParams& p, double t) {
  if (p.lateralMps <= 0.0 || t <= kDriftStart) return 0.0;
  if (p.driftSide != 0)
    return (p.driftSide > 0 ? 1.0 : -1.0) *
           std::min(kDriftAmplitude, (t - kDriftStart) * p.lateralMps);
  const double u = (t - kDriftStart) * p.lateralMps / kDriftAmplitude;
  double tri = 0.0;
  if (u < 1.0) tri = u;
  else if (u < 3.0) tri = 2.0 - u;
  else if (u < 4.0) tri = u - 4.0;
  return kDriftAmplitude * tri;
}

// An explicit duration wins. A one-way drift at 0.4 m/s lasts 1.5 + 3.5 + 0.5 = 5.5 s. The two-way
// drift at 0.5 m/s gets 3 + 11.2 = 14.2 s, which leaves 1.5 s after the triangle ends at 12.7 s.
// Anything else lasts 10 s.
double effectiveSeconds(const SceneParams& p) {
  if (p.seconds > 0.0) return p.seconds;
  if (p.lateralMps > 0.0 && p.driftSide != 0)
    return kDriftStart + kDriftAmplitude / p.lateralMps + kDriftHold;
  if (p.lateralMps > 0.0) return kDriftStart * 2.0 + 4.0 * kDriftAmplitude / p.lateralMps;
  return 10.0;
}

struct Preset {
  const char* name;
  const char* description;
  SceneParams params;
};

// Argument order: seconds, ego km/h, gap m, lead km/h, brake g, brake start s, lateral m/s. Other
// fields keep SceneParams' defaults. A zero gap means no lead, since sceneStateAt only adds one
// when gapM > 0.
SceneParams makeParams(const char* name, double seconds, double ego, double gap, double lead,
                       double brakeG, double brakeAt, double lateral) {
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

// Takes the params by value, lets the lambda set fields that makeParams does not take, and returns
// the copy; this keeps each preset a single expression inside the braced list.
template <typename Change>
SceneParams changed(SceneParams p, Change change) {
  change(p);
  return p;
}

// Built once, on first use. Its order is the order sceneNames reports. A seconds of 0 leaves the
// duration to effectiveSeconds.
const std::vector<Preset>& presets() {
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
      {"follow-2s", "following a car 40 m ahead (2 s), both at 72 km/h",
       makeParams("follow-2s", 12, 72, 40, 72, 0, 0, 0)},
      {"tree-shadows", "an empty road at 72 km/h under the shadows of roadside trees",
       changed(makeParams("tree-shadows", 10, 72, 0, 0, 0, 0, 0),
               [](SceneParams& p) { p.treeShadows = true; })},
      {"next-lane", "72 km/h past a car at 50 km/h in the lane to the right, from 50 m",
       changed(makeParams("next-lane", 10, 72, 0, 0, 0, 0, 0),
               [](SceneParams& p) {
                 // The lane to the right must exist, because validateScene rejects a side car on
                 // the right without rightLane.
                 p.rightLane = p.rightDashed = true;
                 p.sideLane = 1;
                 p.sideGapM = 50;
                 p.sideSpeedKmh = 50;
               })},
      {"cut-out", "a car 30 m ahead at 60 km/h moves to the lane to the right after 2 s; "
                  "72 km/h past it",
       changed(makeParams("cut-out", 10, 72, 30, 60, 0, 0, 0),
               [](SceneParams& p) {
                 // A cut-out to the right needs the right lane too, for the same check in
                 // validateScene.
                 p.rightLane = p.rightDashed = true;
                 p.cutOutSide = 1;
                 p.cutOutAtS = 2;
               })},
      {"drift-right", "72 km/h from the lane centre over the solid right line at 0.4 m/s",
       changed(makeParams("drift-right", 0, 72, 0, 0, 0, 0, 0.4),
               [](SceneParams& p) { p.driftSide = 1; })},
      {"drift-left", "72 km/h from the lane centre over the dashed left line at 0.4 m/s",
       changed(makeParams("drift-left", 0, 72, 0, 0, 0, 0, 0.4),
               [](SceneParams& p) { p.driftSide = -1; })},
      {"night-street-lights", "at night, following a car 25 m ahead at 72 km/h under street lights",
       nightDrive(makeParams("night-street-lights", 8, 72, 25, 72, 0, 0, 0), {true, false, false, false})},
      {"night-oncoming", "at night, following a car 25 m ahead past oncoming cars on high beam",
       nightDrive(makeParams("night-oncoming", 8, 72, 25, 72, 0, 0, 0), {false, true, false, false})},
      {"night-wet", "at night, following a car 25 m ahead on a wet road that mirrors every light",
       nightDrive(makeParams("night-wet", 8, 72, 25, 72, 0, 0, 0), {false, false, true, false})},
      {"night-truck", "at night, following a car 20 m ahead with a truck 25 m beyond it",
       nightDrive(makeParams("night-truck", 8, 72, 20, 72, 0, 0, 0), {false, false, false, true})},
      {"night-all", "at night, 72 km/h closing on a car at 55 km/h from 45 m: street lights, "
                    "oncoming cars, a wet road and a truck beyond",
       nightDrive(makeParams("night-all", 8, 72, 45, 55, 0, 0, 0), {true, true, true, true})},
  };
  return list;
}

// Calls `span(row, firstColumn, endColumn, height)` for every pixel row of the
// lead's body that lies in the frame, with the columns its pixels cover
// (clipped to the frame). The truth box and the drawing share this walk, so
// they agree pixel for pixel.
template <typename Span>
void walkLeadBody(const SceneCamera& cam, double zc, double xc, double width, Span span) {
  // A rear-face height h projects to row cy + focal·(height − h)/zc, so the roof gives the top row
  // and road level gives the bottom row.
  const double top = cam.cy + cam.focal * (cam.height - kRoofTop) / zc;
  const double bottom = cam.cy + cam.focal * cam.height / zc;
  // A row belongs to the body when its index lies in [top, bottom), which is why ceil is used on
  // both ends; the result is clipped to the frame.
  const int r0 = std::max(0, static_cast<int>(std::ceil(top)));
  const int r1 = std::min(kSceneHeight, static_cast<int>(std::ceil(bottom)));
  for (int j = r0; j < r1; ++j) {
    // Inverts the projection for row j to find the height on the rear face that the row shows,
    // clamped to the body's span.
    const double yh = std::clamp(cam.height - (j - cam.cy) * zc / cam.focal, 0.0, kRoofTop);
    double half = width * 0.5;
    // Above the body top the cabin narrows linearly, from 0.93 of the half width to 0.78 at the
    // roof: a 1.8 m car is 0.702 m half wide there.
    if (yh >= kBodyTop) half *= 0.93 - 0.15 * (yh - kBodyTop) / (kRoofTop - kBodyTop);
    const double ul = cam.cx + cam.focal * (xc - half) / zc;
    const double ur = cam.cx + cam.focal * (xc + half) / zc;
    // Columns use the same half-open ceil rule, and empty spans are skipped, so span always sees
    // c0 < c1.
    const int c0 = std::max(0, static_cast<int>(std::ceil(ul)));
    const int c1 = std::min(kSceneWidth, static_cast<int>(std::ceil(ur)));
    if (c0 < c1) span(j, c0, c1, yh, half);
  }
}

// Adds a Gaussian glow of `radius` pixels centred at (u, v), and mixes a white core of radius
// `core` over it with a one-pixel soft edge. reach bounds the walk to three radii plus the core.
void addGlow(uint8_t* bgra, double u, double v, double core, double radius, const Rgb& glow) {
  const int reach = static_cast<int>(std::ceil(radius * 3.0 + core + 1.0));
  const int ui = static_cast<int>(std::floor(u));
  const int vi = static_cast<int>(std::floor(v));
  // Farther than `quiet` from the centre the glow adds less than a quarter
  // of a level (exp(-q) times its brightest channel) and the core nothing:
  // such a pixel keeps its bytes, and each row is walked only across the
  // circle of that radius (a pixel wider, for safety).
  const double q = std::log(std::max(1.0, 4.0 * std::max({glow.b, glow.g, glow.r})));
  // Example: radius 2 with a brightest channel of 255 gives q = ln 1020 ≈ 6.93, so quiet ≈ 2·2.63
  // + 1 ≈ 6.3 px.
  const double quiet = std::max(radius * std::sqrt(q), core + 0.5) + 1.0;
  for (int j = std::max(0, vi - reach); j <= std::min(kSceneHeight - 1, vi + reach); ++j) {
    const double dy = j - v;
    if (dy * dy >= quiet * quiet) continue;
    const double across = std::sqrt(quiet * quiet - dy * dy) + 1.0;
    const int i0 = std::max({0, ui - reach, static_cast<int>(std::floor(u - across))});
    const int i1 = std::min({kSceneWidth - 1, ui + reach, static_cast<int>(std::ceil(u + across))});
    for (int i = i0; i <= i1; ++i) {
      const double d = std::sqrt((i - u) * (i - u) + dy * dy);
      // g falls to 1/e at one radius. c is 1 inside the core and fades to 0 one pixel out, at core
      // + 0.5.
      const double g = std::exp(-(d * d) / (radius * radius));
      const double c = std::clamp(core + 0.5 - d, 0.0, 1.0);
      uint8_t* px = bgra + (static_cast<size_t>(j) * kSceneWidth + i) * 4;
      // The bytes are in B, G, R order, so glow.b goes to px[0]; the sum is then pulled towards
      // white by the core's coverage.
      const Rgb now{px[0] + glow.b * g, px[1] + glow.g * g, px[2] + glow.r * g};
      put(px, blend(now, Rgb{255, 255, 255}, c));
    }
  }
}

}  // namespace

SceneCamera::SceneCamera() : focal(kSceneFocalPx) {}

// Pinhole projection, with y as height above the road, so lower points land on larger rows. A
// point not at least 1e-6 in front (NaN included) comes back default-constructed, without inFront
// set.
ImagePoint projectPoint(const SceneCamera& cam, double x, double y, double z) {
  ImagePoint p;
  if (!(z > 1e-6)) return p;
  p.inFront = true;
  p.x = cam.cx + cam.focal * x / z;
  p.y = cam.cy + cam.focal * (cam.height - y) / z;
  return p;
}

const std::vector<std::string>& sceneNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& p : presets()) n.push_back(p.name);
    return n;
  }();
  return names;
}

// Linear search by name; on a miss, out is left as it was.
bool scenePreset(const std::string& name, SceneParams& out) {
  for (const auto& p : presets()) {
    if (name == p.name) {
      out = p.params;
      return true;
    }
  }
  return false;
}

// Returns an empty string for an unknown name.
std::string sceneDescription(const std::string& name) {
  for (const auto& p : presets())
    if (name == p.name) return p.description;
  return {};
}

// Reports only the first failing check. Each check is written as !(in range), so a NaN fails it
// too.
bool validateScene(const SceneParams& p, std::string& error) {
  auto bad = [&](const char* what) {
    error = what;
    return false;
  };
  if (!(p.fps >= 1.0 && p.fps <= 240.0)) return bad("frame rate must lie between 1 and 240");
  if (!(p.seconds >= 0.0 && p.seconds <= 600.0)) return bad("duration must lie between 0 and 600 s");
  if (!(p.egoSpeedKmh >= 0.0 && p.egoSpeedKmh <= 250.0)) return bad("ego speed must lie between 0 and 250 km/h");
  if (!(p.leadSpeedKmh >= 0.0 && p.leadSpeedKmh <= 250.0)) return bad("lead speed must lie between 0 and 250 km/h");
  if (!(p.gapM >= 0.0 && p.gapM <= 1000.0)) return bad("gap must lie between 0 and 1000 m");
  if (!(p.leadWidthM >= 1.0 && p.leadWidthM <= 3.0)) return bad("lead width must lie between 1 and 3 m");
  if (!(p.brakeG >= 0.0 && p.brakeG <= 1.5)) return bad("braking must lie between 0 and 1.5 g");
  if (!(p.brakeAtS >= 0.0)) return bad("braking start must not be negative");
  // Zero turns the drift off; any other lateral speed must lie within [0.1, 0.6].
  if (!(p.lateralMps == 0.0 || (p.lateralMps >= 0.1 && p.lateralMps <= 0.6)))
    return bad("lateral speed must lie between 0.1 and 0.6 m/s");
  if (!(p.endGapM >= 0.5)) return bad("end gap must be at least 0.5 m");
  auto side = [](int v) { return v >= -1 && v <= 1; };
  if (!side(p.driftSide) || !side(p.sideLane) || !side(p.cutOutSide))
    return bad("a side must be -1 (left), 0 or +1 (right)");
  if (!(p.sensorNoise >= 0.0 && p.sensorNoise <= 30.0)) return bad("sensor noise must lie between 0 and 30");
  if (!(p.pitchPx >= 0.0 && p.pitchPx <= 20.0)) return bad("pitch bounce must lie between 0 and 20 rows");
  if (!(p.lightChange >= 0.0 && p.lightChange <= 0.5)) return bad("light change must lie between 0 and 0.5");
  if ((p.sideLane > 0 || p.cutOutSide > 0) && !p.rightLane)
    return bad("a car in the lane to the right needs that lane");
  if (!(p.sideGapM >= -100.0 && p.sideGapM <= 1000.0)) return bad("side car gap must lie between -100 and 1000 m");
  if (!(p.sideSpeedKmh >= 0.0 && p.sideSpeedKmh <= 250.0)) return bad("side car speed must lie between 0 and 250 km/h");
  if (!(p.cutOutAtS >= 0.0)) return bad("cut-out start must not be negative");
  if (!(p.cutOutSeconds >= 0.5 && p.cutOutSeconds <= 20.0)) return bad("cut-out must take between 0.5 and 20 s");
  return true;
}

// Time is frame / fps, and the ego moves at constant speed. The gap is the initial gap plus the
// lead's travel minus the ego's, so equal speeds keep it fixed: 40 m throughout follow-2s.
SceneState sceneStateAt(const SceneParams& p, long frame) {
  SceneState s;
  s.frame = frame;
  s.time = frame / p.fps;
  s.egoSpeedKmh = p.egoSpeedKmh;
  s.egoTravel = p.egoSpeedKmh / 3.6 * s.time;
  s.egoOffset = driftOffset(p, s.time);
  if (p.gapM > 0.0) {
    s.hasLead = true;
    s.gap = p.gapM + leadTravel(p, s.time) - s.egoTravel;
    s.leadSpeedKmh = leadSpeedAt(p, s.time) * 3.6;
    s.leadBraking = p.brakeG > 0.0 && s.time > p.brakeAtS;
  }
  placeTraffic(p, s);
  s.pitchPx = pitchShiftAt(p, s.time);
  s.lightGain = lightGainAt(p, s.time);
  return s;
}

long sceneFrameCount(const SceneParams& p) {
  // The 1e-9 keeps an exact product, such as 10 s at 30 fps, from rounding up to an extra frame
  // through floating-point error.
  const long n = static_cast<long>(std::ceil(effectiveSeconds(p) * p.fps - 1e-9));
  if (p.gapM <= 0.0) return n;
  // A lead that has left the lane is passed, not run into.
  for (long f = 0; f < n; ++f) {
    const SceneState s = sceneStateAt(p, f);
    // The returned count stops just before the first frame where the lead is in the lane and
    // within endGapM. Each step rebuilds the full state, so the cost grows with the drive's
    // length.
    if (s.leadInLane && s.gap <= p.endGapM) return f;
  }
  return n;
}

// Union of the body's spans. x1 and y1 are exclusive, so the width and height are plain
// differences. When no row is in the frame, the box keeps its defaults.
PixelBox scene::sceneCarBox(const SceneCamera& cam, const SceneCar& car) {
  int x0 = kSceneWidth, x1 = -1, y0 = kSceneHeight, y1 = -1;
  walkLeadBody(cam, car.zc, car.xc, car.width, [&](int row, int c0, int c1, double, double) {
    x0 = std::min(x0, c0);
    x1 = std::max(x1, c1);
    y0 = std::min(y0, row);
    y1 = std::max(y1, row + 1);
  });
  PixelBox b;
  if (x1 > x0 && y1 > y0) b = {x0, y0, x1 - x0, y1 - y0};
  return b;
}

SceneTruth sceneTruth(const SceneParams& p, const SceneState& s) {
  // The pitch bounce moves the whole picture, truth included.
  SceneCamera cam;
  // The pitch shift moves cy, so the truth box, the lane points and the horizon all follow the
  // bounce.
  cam.cy += s.pitchPx;
  SceneTruth t;
  t.frame = s.frame;
  t.time = s.time;
  t.egoSpeedKmh = s.egoSpeedKmh;
  if (s.leadInLane) {
    t.distance = s.gap;
    const double closing = (s.egoSpeedKmh - s.leadSpeedKmh) / 3.6;
    // TTC is set only while the ego closes faster than 1e-6 m/s; otherwise it keeps its default.
    if (closing > 1e-6) t.ttc = s.gap / closing;
    // Depth from the camera is the gap plus cam.hood, and the lateral position is taken relative
    // to the drifting ego.
    const PixelBox b = sceneCarBox(cam, {s.gap + cam.hood, s.leadX - s.egoOffset, p.leadWidthM});
    t.leadX = b.x;
    t.leadY = b.y;
    t.leadW = b.w;
    t.leadH = b.h;
  }
  // Depth of the road point seen by the bottom row, where the lane edges at ±kLaneHalf are
  // projected.
  const double zBottom = cam.focal * cam.height / (kSceneHeight - 1 - cam.cy);
  t.laneLeftX = cam.cx + cam.focal * (-kLaneHalf - s.egoOffset) / zBottom;
  t.laneRightX = cam.cx + cam.focal * (kLaneHalf - s.egoOffset) / zBottom;
  t.horizonX = cam.cx;
  t.horizonY = cam.cy;
  fillTrafficTruth(p, s, t);
  return t;
}

std::string sceneTruthHeader() {
  return "frame,time,ego_speed_kmh,distance,ttc,lead_x,lead_y,lead_w,lead_h,"
         "lane_left_x,lane_right_x,horizon_x,horizon_y," +
         trafficTruthHeader();
}

std::string sceneTruthRow(const SceneTruth& t) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%ld,%.4f,%.3f,%.3f,%.3f,%d,%d,%d,%d,%.2f,%.2f,%.2f,%.2f",
                t.frame, t.time, t.egoSpeedKmh, t.distance, t.ttc, t.leadX, t.leadY, t.leadW,
                t.leadH, t.laneLeftX, t.laneRightX, t.horizonX, t.horizonY);
  // Traffic columns follow after a comma, in the same order as sceneTruthHeader.
  return buf + (',' + trafficTruthRow(t));
}

// Paint order matters: later layers cover earlier ones, and the camera effects run last over the
// whole frame. The camera here is unshifted, because the bounce is applied to the pixels
// afterwards.
void renderScene(const SceneParams& p, const SceneState& s, uint8_t* bgra) {
  const SceneCamera cam;
  const bool night = p.night;
  drawGround(p, s, cam, bgra);
  shadeTrees(p, s, cam, bgra);

  drawNightDistractors(p, s, bgra);

  if (night) {
    // Oncoming traffic in the lane to the left: only its headlights show.
    // Drawn before the lead, which hides those behind it.
    const double v = kOncomingKmh / 3.6;
    // Oncoming cars close at the ego's speed plus 80 km/h: at 72 km/h that is 42.2 m/s, so a new
    // pair of lamps appears every 2.13 s. Cars nearer than 3 m are skipped, and drawing stops at
    // 400 m.
    const double phase = std::fmod(s.egoTravel + v * s.time, kOncomingSpacing);
    for (double z = kOncomingSpacing - phase; z < 400.0; z += kOncomingSpacing) {
      if (z < 3.0) continue;
      for (double side : {-1.0, 1.0}) {
        const ImagePoint lp = projectPoint(cam, -3.6 + side * 0.65 - s.egoOffset, 0.65, z);
        // Core and halo shrink with distance, with floors so that far lamps stay visible.
        const double core = std::max(0.8, 0.07 * cam.focal / z);
        const double radius = std::max(2.0, 0.35 * cam.focal / z);
        addGlow(bgra, lp.x, lp.y, core, radius, Rgb{235, 240, 250});
      }
    }
  }

  drawSceneVehicles(p, s, cam, bgra);
  applyCameraEffects(p, s, bgra);
}

void scene::drawSceneCar(const SceneParams& p, const SceneCamera& cam, const SceneCar& car,
                         long frame, uint8_t* bgra) {
  const bool night = p.night;
  const uint32_t frameKey = static_cast<uint32_t>(frame);
  const double zc = car.zc;
  const double xc = car.xc;
  const double w = car.width;
  // At night the body's brightness follows the headlight light on the centre line at its distance,
  // capped at 1.
  const double dim = night ? std::min(1.0, 0.05 + 1.1 * beamLight(zc, 0.0)) : 1.0;
  const Rgb body{140 * dim, 96 * dim, 72 * dim};
  const Rgb glass{52 * dim, 44 * dim, 40 * dim};
  const Rgb bumper{46 * dim, 46 * dim, 48 * dim};
  const Rgb plate{214 * dim, 220 * dim, 224 * dim};
  const Rgb tail = night ? Rgb{30, 30, 120} : car.braking ? Rgb{60, 50, 255} : Rgb{36, 34, 184};
  const Rgb shadow{20, 20, 22};
  const Rgb tyre{12, 12, 12};
  // The sensor's grain on the car, as on the ground: uniform, up to 3 gray
  // levels either way by day, 2 at night.
  thread_local NoiseTile grain;
  // One grain tile per thread. Each frame and row selects a window of kSceneWidth signed bytes,
  // indexed by column.
  grain.prepare(p.seed, kCarGrainLayer, kSceneWidth, NoiseTile::Shape::Uniform);
  // Maps a grain byte of ±127 to ±3 gray levels by day, ±2 at night.
  const double grainScale = (night ? 2.0 : 3.0) / 127.0;
  walkLeadBody(cam, zc, xc, w, [&](int j, int c0, int c1, double yh, double half) {
    uint8_t* row = bgra + static_cast<size_t>(j) * kSceneWidth * 4;
    const int8_t* rowGrain = grain.window(frameKey, static_cast<uint32_t>(j));
    for (int i = c0; i < c1; ++i) {
      // Back-projects the column to metres across at depth zc and measures from the car's centre
      // line.
      const double dx = std::fabs((i - cam.cx) * zc / cam.focal - xc);  // from the centre line
      Rgb c = body;
      if (!night) {
        const SceneColour d = dayLeadColour(yh, dx, half, car.braking);
        c = Rgb{d.b, d.g, d.r};
      } else if (yh < kUnderTop) {
        c = dx > half - 0.24 ? tyre : shadow;
      } else if (yh < kBumperTop) {
        c = bumper;
      } else if (yh < kBodyTop) {
        if (yh >= 0.72 && yh < 0.92 && dx > half - 0.32) c = tail;
        else if (yh >= 0.50 && yh < 0.64 && dx < 0.26) c = plate;
      } else if (yh >= 1.02 && yh < 1.38 && dx < half - 0.09) {
        c = glass;
      }
      // The same grain goes on all three channels, so it stays gray.
      const double n = grainScale * rowGrain[i];
      put(row + i * 4, Rgb{c.b + n, c.g + n, c.r + n});
    }
  });
  if (night) {
    // A phone camera sees a lit tail lamp as a white, saturated core about
    // the lamp's size, ringed with its red glow.
    for (double side : {-1.0, 1.0}) {
      // The lamps sit 0.17 m inside each side, at 0.82 m height; braking widens the red halo from
      // 0.26 to 0.34 m.
      const ImagePoint lp = projectPoint(cam, xc + side * (w * 0.5 - 0.17), 0.82, zc);
      const double core = std::max(0.8, 0.11 * cam.focal / zc);
      const double radius = std::max(1.5, (car.braking ? 0.34 : 0.26) * cam.focal / zc);
      addGlow(bgra, lp.x, lp.y, core, radius, Rgb{40, 40, 255});
    }
  }
}

}  // namespace velmora
