// The vehicles of the synthetic scene besides the road: where the lead and
// the car in the next lane are, how they are drawn together, and their truth.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "scene/parts.h"

namespace velmora {
namespace scene {

namespace {

constexpr double kSideWidth = 1.8;  // the car in the next lane
// A rear face nearer to the camera than this is beside the ego, not ahead.
constexpr double kNearestZ = 1.0;

// Lane of a road X: 0 the ego lane, -1 the one to the left, +1 to the right.
int laneOf(double x) {
  if (x < -kLaneHalf) return -1;
  if (x > kLaneHalf) return 1;
  return 0;
}

// Share of a lane change done after u of its time: smooth at both ends.
double laneChangeShare(double u) {
  u = std::clamp(u, 0.0, 1.0);
  return u * u * (3.0 - 2.0 * u);
}

SceneCamera pitchedCamera(const SceneState& s) {
  SceneCamera cam;
  cam.cy += s.pitchPx;
  return cam;
}

SceneVehicleTruth vehicleTruth(const SceneCamera& cam, const SceneState& s, double gap,
                               double roadX, double speedKmh, double width) {
  SceneVehicleTruth v;
  v.lane = laneOf(roadX);
  v.gap = gap;
  v.roadX = roadX;
  v.speedKmh = speedKmh;
  const double zc = gap + cam.hood;
  if (zc > kNearestZ) {
    const PixelBox b = sceneCarBox(cam, {zc, roadX - s.egoOffset, width});
    v.boxX = b.x;
    v.boxY = b.y;
    v.boxW = b.w;
    v.boxH = b.h;
  }
  return v;
}

}  // namespace

void placeTraffic(const SceneParams& p, SceneState& s) {
  if (s.hasLead) {
    if (p.cutOutSide != 0)
      s.leadX = p.cutOutSide * kLaneWidth * laneChangeShare((s.time - p.cutOutAtS) / p.cutOutSeconds);
    s.leadInLane = std::fabs(s.leadX) - p.leadWidthM * 0.5 < kLaneHalf;
  }
  if (p.sideLane != 0) {
    s.hasSide = true;
    s.sideGap = p.sideGapM + (p.sideSpeedKmh - p.egoSpeedKmh) / 3.6 * s.time;
    s.sideX = p.sideLane * kLaneWidth;
    s.sideSpeedKmh = p.sideSpeedKmh;
  }
}

std::vector<SceneCar> sceneCars(const SceneParams& p, const SceneState& s, const SceneCamera& cam) {
  std::vector<SceneCar> cars;
  if (s.hasLead && s.gap + cam.hood > kNearestZ)
    cars.push_back({s.gap + cam.hood, s.leadX - s.egoOffset, p.leadWidthM, s.leadBraking});
  if (s.hasSide && s.sideGap + cam.hood > kNearestZ)
    cars.push_back({s.sideGap + cam.hood, s.sideX - s.egoOffset, kSideWidth, false});
  std::stable_sort(cars.begin(), cars.end(),
                   [](const SceneCar& a, const SceneCar& b) { return a.zc > b.zc; });
  return cars;
}

void drawSceneVehicles(const SceneParams& p, const SceneState& s, const SceneCamera& cam,
                       uint8_t* bgra) {
  for (const SceneCar& car : sceneCars(p, s, cam)) drawSceneCar(p, cam, car, s.frame, bgra);
}

void fillTrafficTruth(const SceneParams& p, const SceneState& s, SceneTruth& t) {
  const SceneCamera cam = pitchedCamera(s);
  t.egoOffset = s.egoOffset;
  const double lineInside = kLaneHalf - kMarkHalf;
  t.wheelLeft = (s.egoOffset - kWheelHalf) + lineInside;
  t.wheelRight = lineInside - (s.egoOffset + kWheelHalf);
  t.pitchPx = s.pitchPx;
  if (s.hasLead)
    t.lead = vehicleTruth(cam, s, s.gap, s.leadX, s.leadSpeedKmh, p.leadWidthM);
  if (s.hasSide)
    t.side = vehicleTruth(cam, s, s.sideGap, s.sideX, s.sideSpeedKmh, kSideWidth);
}

std::string trafficTruthHeader() {
  std::string h = "ego_offset,wheel_left,wheel_right,pitch_px";
  for (const char* car : {"lead", "side"}) {
    for (const char* field :
         {"lane", "gap", "road_x", "speed_kmh", "box_x", "box_y", "box_w", "box_h"}) {
      h += ',';
      h += car;
      h += '_';
      h += field;
    }
  }
  return h;
}

std::string trafficTruthRow(const SceneTruth& t) {
  char buf[192];
  std::snprintf(buf, sizeof buf, "%.4f,%.4f,%.4f,%.3f", t.egoOffset, t.wheelLeft, t.wheelRight,
                t.pitchPx);
  std::string row = buf;
  for (const SceneVehicleTruth* v : {&t.lead, &t.side}) {
    std::snprintf(buf, sizeof buf, ",%d,%.3f,%.3f,%.3f,%d,%d,%d,%d", v->lane, v->gap, v->roadX,
                  v->speedKmh, v->boxX, v->boxY, v->boxW, v->boxH);
    row += buf;
  }
  return row;
}

}  // namespace scene
}  // namespace velmora
