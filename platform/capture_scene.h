#ifndef VELMORA_PLATFORM_CAPTURE_SCENE_H
#define VELMORA_PLATFORM_CAPTURE_SCENE_H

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

#include "platform/capture_source.h"

namespace velmora {

struct SceneCamera {
  double focal;            // pixels
  double cx = (kCameraWidth - 1) * 0.5;
  double cy = (kCameraHeight - 1) * 0.5;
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
};

// Built-in scenarios: "empty", "follow", "fcw-stopped", "fcw-slower",
// "fcw-braking", "lane-departure".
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
};

SceneState sceneStateAt(const SceneParams& p, long frame);
long sceneFrameCount(const SceneParams& p);

// Ground truth of one frame, in camera-frame pixels; -1 where not applicable.
struct SceneTruth {
  long frame = 0;
  double time = 0.0;
  double egoSpeedKmh = 0.0;
  double distance = -1.0;   // front bumper to the lead's rear
  double ttc = -1.0;        // gap over closing speed, -1 when not closing
  int leadX = -1, leadY = -1, leadW = -1, leadH = -1;  // pixels drawn for it
  double laneLeftX = -1.0, laneRightX = -1.0;  // at the camera's bottom row
  double horizonX = -1.0, horizonY = -1.0;
};

SceneTruth sceneTruth(const SceneParams& p, const SceneState& s);

// Header and one row of the ground-truth CSV.
std::string sceneTruthHeader();
std::string sceneTruthRow(const SceneTruth& t);

// Renders the frame of `s` into `bgra` (960x540x4 bytes, rows unpadded).
void renderScene(const SceneParams& p, const SceneState& s, uint8_t* bgra);

// The synthetic scene as a capture source.
class SceneCaptureSource : public CaptureSource {
 public:
  explicit SceneCaptureSource(const SceneParams& p);
  bool next(CaptureFrame& frame) override;
  double framesPerSecond() const override { return params_.fps; }
  long frameCount() const override { return count_; }

 private:
  SceneParams params_;
  long count_ = 0;
  long nextFrame_ = 0;
};

}  // namespace velmora

#endif
