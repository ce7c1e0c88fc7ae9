#ifndef VELMORA_SCENE_SCENE_H
#define VELMORA_SCENE_SCENE_H

// A synthetic drive seen by a level pinhole camera that matches the engine's
// distance model, with its ground truth. Rendering is deterministic: the same
// parameters give the same bytes, frame by frame, on every run.
//
// World: X to the right, Y up from the road, Z ahead of the camera, metres.
// The ego lane is 3.6 m wide with its centre at road X 0; the lane to the left
// carries oncoming traffic. Image coordinates are pixel indexes of the 960x540
// camera frame (the centre of pixel i is at i).

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The frame the scene is drawn into: the phone camera's, 960x540 BGRA.
constexpr int kSceneWidth = 960;
constexpr int kSceneHeight = 540;
// The camera's focal length in pixels, the one the engine's distance model
// assumes: (record width 720 + width offset 240, twice the 120-column crop)
// * 0.5 / 0.506, about 949 pixels.
constexpr double kSceneFocalPx = (720.0 + 240.0) * 0.5 / 0.506;

struct SceneCamera {
  double focal;            // pixels
  double cx = (kSceneWidth - 1) * 0.5;
  double cy = (kSceneHeight - 1) * 0.5;
  double height = 1.2;     // mount height above the road
  double hood = 1.5;       // from the camera to the front bumper
  SceneCamera();
};

struct ImagePoint {
  double x = 0.0;
  double y = 0.0;
  bool inFront = false;  // false when the point is not ahead of the camera
};

// Where a point X metres right of the camera, Y above the road and Z ahead of
// the camera lands in the picture.
ImagePoint projectPoint(const SceneCamera& cam, double x, double y, double z);

// Lights of a night drive that are not the lead vehicle's; drawn only at
// night (night.cpp).
struct NightDistractors {
  bool streetLights = false;  // lamps on poles along both verges, with pools of light
  bool oncoming = false;      // oncoming cars in the left lane, every other one on high beam
  bool wetRoad = false;       // every light, the lead's too, mirrored on the road as a streak
  bool truck = false;         // a truck 25 m beyond the lead, its lamps high on its rear
};

struct SceneParams {
  std::string name;
  double seconds = 10.0;
  double fps = 30.0;
  bool night = false;
  uint32_t seed = 1;
  double egoSpeedKmh = 72.0;
  // Lead vehicle in the ego lane; gapM <= 0 means none. The gap runs from the
  // ego's front bumper to the lead's rear.
  double gapM = 0.0;
  double leadSpeedKmh = 0.0;
  double leadWidthM = 1.55;  // as wide as the engine takes a car to be
  double brakeG = 0.0;     // lead's deceleration, in g, from brakeAtS on
  double brakeAtS = 0.0;
  // Lane departure: lateral speed of the drift (0 = keep the lane centre).
  double lateralMps = 0.0;
  // The drive ends before the ego reaches the lead: at this gap.
  double endGapM = 2.0;
  // Lines of the ego lane: dashed or solid on either side.
  bool leftDashed = true;
  bool rightDashed = false;
  // A second lane to the right, in the ego's direction (the left one is
  // always there).
  bool rightLane = false;
  // Lane departure one way: -1 over the left line, +1 over the right one,
  // from the lane centre; 0 over the right line, back and over the left.
  int driftSide = 0;
  // Seeded camera noise: sensor noise (standard deviation, gray levels) on
  // top of the renderer's own grain, the pitch bounce's amplitude (picture
  // rows) and how far the light level wanders (0.1: by up to 10%).
  double sensorNoise = 0.0;
  double pitchPx = 0.0;
  double lightChange = 0.0;
  // By day: shadows of roadside trees across the road.
  bool treeShadows = false;
  // A car in the next lane (-1 left, +1 right, 0 none), its gap from the
  // ego's front bumper to its rear at the start (negative: behind) and speed.
  int sideLane = 0;
  double sideGapM = 0.0;
  double sideSpeedKmh = 0.0;
  // The lead moves into the next lane (-1 left, +1 right, 0 never) from
  // cutOutAtS on, over cutOutSeconds.
  int cutOutSide = 0;
  double cutOutAtS = 0.0;
  double cutOutSeconds = 3.0;
  NightDistractors distractors;
};

// `p` as a night drive with these distractors.
SceneParams nightDrive(SceneParams p, const NightDistractors& d);

// Built-in scenarios: "empty", "follow", "fcw-stopped", "fcw-slower",
// "fcw-braking", "lane-departure", "follow-2s", "tree-shadows", "next-lane",
// "cut-out", "drift-right", "drift-left", and night drives with distractors:
// "night-street-lights", "night-oncoming", "night-wet", "night-truck",
// "night-all".
const std::vector<std::string>& sceneNames();
bool scenePreset(const std::string& name, SceneParams& out);
// One-line description of a preset, empty for an unknown name.
std::string sceneDescription(const std::string& name);
// Rejects parameters the renderer cannot honour, with a one-line reason.
bool validateScene(const SceneParams& p, std::string& error);

struct SceneState {
  long frame = 0;
  double time = 0.0;
  double egoSpeedKmh = 0.0;
  double egoTravel = 0.0;   // metres driven since the start
  double egoOffset = 0.0;   // lateral position of the camera, road X
  bool hasLead = false;
  double gap = -1.0;        // front bumper to the lead's rear
  double leadSpeedKmh = 0.0;
  bool leadBraking = false;  // its brake lights are on
  double leadX = 0.0;        // road X of the lead's centre
  bool leadInLane = false;   // some of the lead lies between the ego lane's lines
  bool hasSide = false;      // the car in the next lane
  double sideGap = -1.0;     // front bumper to its rear (negative: behind)
  double sideX = 0.0;        // road X of its centre
  double sideSpeedKmh = 0.0;
  double pitchPx = 0.0;      // rows the picture sits lower than a level camera's
  double lightGain = 1.0;    // light level, 1 = as rendered
};

SceneState sceneStateAt(const SceneParams& p, long frame);
long sceneFrameCount(const SceneParams& p);

// One vehicle of the truth, whatever lane it is in.
struct SceneVehicleTruth {
  int lane = 0;             // lane of its centre: 0 the ego lane, -1 left, +1 right
  double gap = -1.0;        // front bumper to its rear; -1 when there is no such car
  double roadX = 0.0;       // road X of its centre, metres (ego lane centre 0)
  double speedKmh = 0.0;
  int boxX = -1, boxY = -1, boxW = -1, boxH = -1;  // pixels it covers, nothing hiding it
};

// Ground truth of one frame, in camera-frame pixels; -1 where not applicable.
// The lead columns (distance, ttc, lead box) describe the lead only while it
// is in the ego lane; every vehicle, in any lane, follows at the end.
struct SceneTruth {
  long frame = 0;
  double time = 0.0;
  double egoSpeedKmh = 0.0;
  double distance = -1.0;   // front bumper to the lead's rear
  double ttc = -1.0;        // gap over closing speed, -1 when not closing
  int leadX = -1, leadY = -1, leadW = -1, leadH = -1;  // pixels drawn for it
  double laneLeftX = -1.0, laneRightX = -1.0;  // at the camera's bottom row
  double horizonX = -1.0, horizonY = -1.0;
  double egoOffset = 0.0;   // road X of the camera, metres
  // Outside of each front wheel to the inner edge of that side's line,
  // metres, positive while the wheel is inside the lane.
  double wheelLeft = 0.0, wheelRight = 0.0;
  double pitchPx = 0.0;
  SceneVehicleTruth lead;   // the car that starts ahead in the ego lane
  SceneVehicleTruth side;   // the car in the next lane
};

SceneTruth sceneTruth(const SceneParams& p, const SceneState& s);

// Ground truth of one distractor light: the box, in camera-frame pixels,
// where its glow adds at least 40 levels.
enum class DistractorKind { StreetLight, Headlight, Reflection, TruckLight };
struct DistractorTruth {
  DistractorKind kind;
  int x, y, w, h;
};
const char* distractorKindName(DistractorKind kind);
bool hasNightDistractors(const SceneParams& p);
std::vector<DistractorTruth> sceneDistractors(const SceneParams& p, const SceneState& s);
// Draws them into a frame (called by renderScene before the lead, which
// hides what lies behind it).
void drawNightDistractors(const SceneParams& p, const SceneState& s, uint8_t* bgra);

// Header and one row of the ground-truth CSV.
std::string sceneTruthHeader();
std::string sceneTruthRow(const SceneTruth& t);

// Renders the frame of `s` into `bgra` (960x540x4 bytes, rows unpadded).
void renderScene(const SceneParams& p, const SceneState& s, uint8_t* bgra);

}  // namespace velmora

#endif
