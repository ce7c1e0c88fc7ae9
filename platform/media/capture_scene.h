#ifndef VELMORA_PLATFORM_CAPTURE_SCENE_H
#define VELMORA_PLATFORM_CAPTURE_SCENE_H

// A built-in synthetic drive (scene/) as a capture source: each frame drawn
// by the scene renderer when it is asked for.

#include "platform/media/capture_source.h"
#include "scene/scene.h"

namespace velmora {

class SceneCaptureSource : public CaptureSource {
 public:
  explicit SceneCaptureSource(const SceneParams& p);
  bool next(CaptureFrame& frame) override;
  bool skip() override;
  double framesPerSecond() const override { return params_.fps; }
  long frameCount() const override { return count_; }

 private:
  SceneParams params_;
  long count_ = 0;
  long nextFrame_ = 0;
};

}  // namespace velmora

#endif
