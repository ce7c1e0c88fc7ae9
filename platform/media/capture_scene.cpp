#include "platform/media/capture_scene.h"

#include <cmath>

#include "platform/media/capture_convert.h"

namespace velmora {

// The renderer draws the phone camera's frame through the engine's model
// camera; it keeps its own copy of their sizes, below the platform.
static_assert(kSceneWidth == kCameraWidth && kSceneHeight == kCameraHeight,
              "the scene is drawn at the camera's frame size");
static_assert(kSceneFocalPx == kModelFocalPx, "the scene's camera is the distance model's");

SceneCaptureSource::SceneCaptureSource(const SceneParams& p) : params_(p) {
  count_ = sceneFrameCount(p);
}

bool SceneCaptureSource::next(CaptureFrame& frame) {
  if (nextFrame_ >= count_) return false;
  const SceneState s = sceneStateAt(params_, nextFrame_);
  frame.width = kCameraWidth;
  frame.height = kCameraHeight;
  frame.bgra.resize(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
  renderScene(params_, s, frame.bgra.data());
  frame.index = nextFrame_;
  frame.timeMicros = static_cast<int64_t>(std::llround(s.time * 1e6));
  ++nextFrame_;
  return true;
}

bool SceneCaptureSource::skip() {
  // Every frame is drawn from its own index alone: passing over one is free.
  if (nextFrame_ + 1 >= count_) return false;
  ++nextFrame_;
  return true;
}

}  // namespace velmora
