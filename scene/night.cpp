// Lights of a night drive that are not the lead vehicle's: street lamps on
// poles with their pools of light on the road, a column of oncoming cars
// (every other one on high beam), a truck beyond the lead with its lamps high
// on its rear, and on a wet road every light mirrored as a streak. The truth
// of each light is the box its glow visibly covers; drawing and truth walk
// the same list of lights, so they agree.

#include <algorithm>
#include <cmath>

#include "scene/scene.h"

namespace velmora {

namespace {

struct Colour {
  double b, g, r;
};

const Colour kSodium{70, 165, 255};
const Colour kHeadlight{235, 240, 250};
const Colour kTruckRed{30, 36, 255};
const Colour kTailRed{40, 40, 255};

// Street lamps: poles on both verges, 7 m high, every 40 m.
constexpr double kPoleLeftX = -7.2;
constexpr double kPoleRightX = 4.6;
constexpr double kPoleHeight = 7.0;
constexpr double kPoleSpacing = 40.0;
constexpr double kPoolRadius = 9.0;  // metres of road a lamp lights
constexpr double kLampReach = 260.0;

// Oncoming cars in the left lane, one every 55 m, at 70 km/h.
constexpr double kOncomingLaneX = -3.6;
constexpr double kOncomingSpacing = 55.0;
constexpr double kOncomingKmh = 70.0;
constexpr double kHeadlightHalf = 0.7;
constexpr double kHeadlightHeight = 0.65;

// The truck: 25 m beyond the lead (60 m ahead without one), 2.5 m wide,
// its rear from 0.5 to 3.8 m, lamps across its top and two tail lamps.
constexpr double kTruckBeyondLead = 25.0;
constexpr double kTruckAlone = 60.0;
constexpr double kTruckHalf = 1.25;
constexpr double kTruckBottom = 0.5;
constexpr double kTruckTop = 3.8;
constexpr double kTruckLampHeight = 3.6;
constexpr double kTruckTailHeight = 1.0;

// The lead's tail lamps, as the lead is drawn: 0.17 m in from its sides,
// 0.82 m above the road.
constexpr double kLeadLampInset = 0.17;
constexpr double kLeadLampHeight = 0.82;

// A lamp's core and glow stop growing this close (the sensor's flare does
// not grow without end).
constexpr double kMaxCore = 8.0;
constexpr double kMaxGlow = 24.0;

// A streak on a wet road is dimmer than its light; the mirrored core still
// saturates the sensor, drawn out along the streak.
constexpr double kReflectionGain = 0.6;
constexpr double kReflectionCoreWidth = 0.7;
constexpr double kReflectionCoreLength = 3.0;

// One light as the camera sees it: an elliptic glow around (u, v) with an
// elliptic saturated core.
struct Light {
  DistractorKind kind;
  double u, v;
  double coreX, coreY;
  double rx, ry;
  Colour colour;
  double gain;
};

// A light at (x, y, z) metres, its size scaled by distance.
bool lightAt(const SceneCamera& cam, DistractorKind kind, double x, double y, double z,
             double coreM, double glowM, const Colour& c, double gain, Light& out) {
  // Closer than a metre a light is out of the picture (and its pixel
  // position would not fit an int).
  if (!(z >= 1.0)) return false;
  const ImagePoint p = projectPoint(cam, x, y, z);
  if (!p.inFront) return false;
  const double core = std::clamp(coreM * cam.focal / z, 0.8, kMaxCore);
  const double glow = std::clamp(glowM * cam.focal / z, 1.5, kMaxGlow);
  out = Light{kind, p.x, p.y, core, core, glow, glow, c, gain};
  return true;
}

// The streak a light at height y leaves on a wet road: centred on its mirror
// image, stretched towards the viewer.
Light reflectionOf(const SceneCamera& cam, const Light& l, double x, double y, double z) {
  const ImagePoint m = projectPoint(cam, x, -y, z);
  const double contact = cam.cy + cam.focal * cam.height / z;
  Light r = l;
  r.kind = DistractorKind::Reflection;
  r.v = m.y;
  r.ry = std::max(l.ry * 2.5, (m.y - contact) * 0.9);
  r.coreX = l.coreX * kReflectionCoreWidth;
  r.coreY = std::min(l.coreY * kReflectionCoreLength, r.ry * 0.5);
  r.rx = l.rx * 0.8;
  r.gain = l.gain * kReflectionGain;
  return r;
}

double truckDistance(const SceneState& s, const SceneCamera& cam) {
  return s.hasLead && s.gap > 0.0 ? s.gap + cam.hood + kTruckBeyondLead : kTruckAlone;
}

// Every distractor light of the frame, and each light's reflection on a wet
// road; `lead` also lists the lead's own streaks (the lead draws its lamps).
template <typename Fn>
void forEachLight(const SceneParams& p, const SceneState& s, const SceneCamera& cam, Fn fn) {
  const NightDistractors& d = p.distractors;
  Light l{};
  auto emit = [&](bool ok, double x, double y, double z) {
    if (!ok) return;
    fn(l);
    if (d.wetRoad) fn(reflectionOf(cam, l, x, y, z));
  };
  if (d.streetLights) {
    const double first = kPoleSpacing - std::fmod(s.egoTravel, kPoleSpacing);
    for (double z = first; z < kLampReach; z += kPoleSpacing)
      for (double side : {kPoleLeftX, kPoleRightX}) {
        const double x = side - s.egoOffset;
        emit(lightAt(cam, DistractorKind::StreetLight, x, kPoleHeight, z, 0.18, 0.45, kSodium, 1.0,
                     l),
             x, kPoleHeight, z);
      }
  }
  if (d.oncoming) {
    const double v = kOncomingKmh / 3.6;
    const double travelled = s.egoTravel + v * s.time;
    const double phase = std::fmod(travelled, kOncomingSpacing);
    const long firstIndex = static_cast<long>(std::floor(travelled / kOncomingSpacing));
    long k = firstIndex;
    for (double z = kOncomingSpacing - phase; z < 300.0; z += kOncomingSpacing, ++k) {
      if (z < 4.0) continue;
      const bool highBeam = k % 2 == 0;
      for (double side : {-1.0, 1.0}) {
        const double x = kOncomingLaneX + side * kHeadlightHalf - s.egoOffset;
        emit(lightAt(cam, DistractorKind::Headlight, x, kHeadlightHeight, z, 0.09,
                     highBeam ? 0.6 : 0.35, kHeadlight, highBeam ? 1.3 : 1.0, l),
             x, kHeadlightHeight, z);
      }
    }
  }
  if (d.truck) {
    const double z = truckDistance(s, cam);
    const double xc = -s.egoOffset;
    for (double dx : {-kTruckHalf + 0.08, -0.3, 0.0, 0.3, kTruckHalf - 0.08})
      emit(lightAt(cam, DistractorKind::TruckLight, xc + dx, kTruckLampHeight, z, 0.08, 0.22,
                   kTruckRed, 1.0, l),
           xc + dx, kTruckLampHeight, z);
    for (double side : {-1.0, 1.0}) {
      const double x = xc + side * (kTruckHalf - 0.25);
      emit(lightAt(cam, DistractorKind::TruckLight, x, kTruckTailHeight, z, 0.1, 0.25, kTruckRed,
                   1.0, l),
           x, kTruckTailHeight, z);
    }
  }
  if (d.wetRoad && s.hasLead && s.gap > 0.0) {
    const double z = s.gap + cam.hood;
    for (double side : {-1.0, 1.0}) {
      const double x = -s.egoOffset + side * (p.leadWidthM * 0.5 - kLeadLampInset);
      if (lightAt(cam, DistractorKind::Reflection, x, kLeadLampHeight, z, 0.11,
                  s.leadBraking ? 0.34 : 0.26, kTailRed, 1.0, l))
        fn(reflectionOf(cam, l, x, kLeadLampHeight, z));
    }
  }
}

// How far out, in glow radii, the light still adds 40 levels.
double visibleReach(const Light& l) {
  const double peak = l.gain * std::max(l.colour.r, std::max(l.colour.g, l.colour.b));
  return peak > 40.0 ? std::sqrt(std::log(peak / 40.0)) : 0.0;
}

uint8_t clampByte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5); }

void drawLight(const Light& l, uint8_t* bgra) {
  const double reach = 3.0;
  const int i0 = std::max(0, static_cast<int>(std::floor(l.u - reach * l.rx - l.coreX)));
  const int i1 =
      std::min(kSceneWidth - 1, static_cast<int>(std::ceil(l.u + reach * l.rx + l.coreX)));
  const int j0 = std::max(0, static_cast<int>(std::floor(l.v - reach * l.ry - l.coreY)));
  const int j1 =
      std::min(kSceneHeight - 1, static_cast<int>(std::ceil(l.v + reach * l.ry + l.coreY)));
  const double coreScale = std::min(l.coreX, l.coreY);
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const double dx = (i - l.u) / l.rx, dy = (j - l.v) / l.ry;
      const double g = l.gain * std::exp(-(dx * dx + dy * dy));
      uint8_t* px = bgra + (static_cast<size_t>(j) * kSceneWidth + i) * 4;
      double b = px[0] + l.colour.b * g, gr = px[1] + l.colour.g * g, r = px[2] + l.colour.r * g;
      // Saturated inside the core's ellipse, with a one-pixel soft edge.
      const double e = std::hypot((i - l.u) / l.coreX, (j - l.v) / l.coreY);
      const double c = std::clamp((1.0 - e) * coreScale + 0.5, 0.0, 1.0);
      b += (255.0 - b) * c, gr += (255.0 - gr) * c, r += (255.0 - r) * c;
      px[0] = clampByte(b), px[1] = clampByte(gr), px[2] = clampByte(r);
    }
}

// Sodium light on the ground under each street lamp.
void drawLampPools(const SceneParams& p, const SceneState& s, const SceneCamera& cam,
                   uint8_t* bgra) {
  const double first = kPoleSpacing - std::fmod(s.egoTravel, kPoleSpacing);
  for (int j = static_cast<int>(std::ceil(cam.cy + 0.5)); j < kSceneHeight; ++j) {
    const double z = cam.focal * cam.height / (j - cam.cy);
    if (z > kLampReach) continue;
    for (int i = 0; i < kSceneWidth; ++i) {
      const double x = s.egoOffset + (i - cam.cx) * z / cam.focal;
      double light = 0.0;
      for (double zl = first - kPoleSpacing; zl < kLampReach; zl += kPoleSpacing) {
        const double dz = z - zl;
        if (std::fabs(dz) > 3.0 * kPoolRadius) continue;
        for (double side : {kPoleLeftX, kPoleRightX}) {
          const double dx = x - side;
          light += std::exp(-(dx * dx + dz * dz) / (kPoolRadius * kPoolRadius));
        }
      }
      if (light <= 0.0) continue;
      const double gain = (p.distractors.wetRoad ? 0.35 : 0.5) * light;
      uint8_t* px = bgra + (static_cast<size_t>(j) * kSceneWidth + i) * 4;
      px[0] = clampByte(px[0] + kSodium.b * gain * 0.5);
      px[1] = clampByte(px[1] + kSodium.g * gain * 0.5);
      px[2] = clampByte(px[2] + kSodium.r * gain * 0.5);
    }
  }
}

// The truck's rear: a dark box the lead may hide in part (the lead is
// drawn after it).
void drawTruckRear(const SceneState& s, const SceneCamera& cam, uint8_t* bgra) {
  const double z = truckDistance(s, cam);
  const ImagePoint tl = projectPoint(cam, -s.egoOffset - kTruckHalf, kTruckTop, z);
  const ImagePoint br = projectPoint(cam, -s.egoOffset + kTruckHalf, kTruckBottom, z);
  const int i0 = std::max(0, static_cast<int>(std::ceil(tl.x)));
  const int i1 = std::min(kSceneWidth, static_cast<int>(std::ceil(br.x)));
  const int j0 = std::max(0, static_cast<int>(std::ceil(tl.y)));
  const int j1 = std::min(kSceneHeight, static_cast<int>(std::ceil(br.y)));
  for (int j = j0; j < j1; ++j)
    for (int i = i0; i < i1; ++i) {
      uint8_t* px = bgra + (static_cast<size_t>(j) * kSceneWidth + i) * 4;
      px[0] = 26, px[1] = 26, px[2] = 30;
    }
}

}  // namespace

const char* distractorKindName(DistractorKind kind) {
  switch (kind) {
    case DistractorKind::StreetLight:
      return "street light";
    case DistractorKind::Headlight:
      return "oncoming headlight";
    case DistractorKind::Reflection:
      return "reflection";
    case DistractorKind::TruckLight:
      return "truck light";
  }
  return "light";
}

bool hasNightDistractors(const SceneParams& p) {
  const NightDistractors& d = p.distractors;
  return p.night && (d.streetLights || d.oncoming || d.wetRoad || d.truck);
}

SceneParams nightDrive(SceneParams p, const NightDistractors& d) {
  p.night = true;
  p.distractors = d;
  return p;
}

std::vector<DistractorTruth> sceneDistractors(const SceneParams& p, const SceneState& s) {
  std::vector<DistractorTruth> out;
  if (!hasNightDistractors(p)) return out;
  const SceneCamera cam;
  // Lamps beyond the lead whose box centre falls on its body are hidden by
  // it; streaks on the road in front of it are not.
  const SceneTruth lead = sceneTruth(p, s);
  auto hidden = [&](const DistractorTruth& t) {
    const int cx = t.x + t.w / 2, cy = t.y + t.h / 2;
    return t.kind != DistractorKind::Reflection && lead.leadW > 0 && cx >= lead.leadX &&
           cx < lead.leadX + lead.leadW && cy >= lead.leadY && cy < lead.leadY + lead.leadH;
  };
  forEachLight(p, s, cam, [&](const Light& l) {
    const double reach = visibleReach(l);
    const double hx = std::max(l.coreX, l.rx * reach), hy = std::max(l.coreY, l.ry * reach);
    const int x0 = std::max(0, static_cast<int>(std::floor(l.u - hx)));
    const int x1 = std::min(kSceneWidth, static_cast<int>(std::ceil(l.u + hx)) + 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(l.v - hy)));
    const int y1 = std::min(kSceneHeight, static_cast<int>(std::ceil(l.v + hy)) + 1);
    const DistractorTruth t{l.kind, x0, y0, x1 - x0, y1 - y0};
    if (t.w > 0 && t.h > 0 && !hidden(t)) out.push_back(t);
  });
  return out;
}

void drawNightDistractors(const SceneParams& p, const SceneState& s, uint8_t* bgra) {
  if (!hasNightDistractors(p)) return;
  const SceneCamera cam;
  if (p.distractors.streetLights) drawLampPools(p, s, cam, bgra);
  if (p.distractors.truck) drawTruckRear(s, cam, bgra);
  forEachLight(p, s, cam, [&](const Light& l) { drawLight(l, bgra); });
}

}  // namespace velmora
