/*
 * Stores a frame as kSceneWidth by kSceneHeight pixels of four bytes, row after row. renderFrame
 * fills one from the state at a frame number, and scenePresetFor loads a named preset, failing the
 * running test non-fatally on an unknown name.
 */
#ifndef VELMORA_TESTS_SCENE_SCENE_FRAME_H
#define VELMORA_TESTS_SCENE_SCENE_FRAME_H

// One rendered frame of the synthetic scene, with pixel probes, for the
// renderer's tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "scene/scene.h"

namespace velmora {

struct SceneFrame {
  std::vector<uint8_t> px;
  SceneFrame() : px(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4) {}
  // Unchecked: x and y must lie inside the picture.
  const uint8_t* at(int x, int y) const {
    return px.data() + (static_cast<size_t>(y) * kSceneWidth + x) * 4;
  }
  // Integer mean of the first three bytes, so (255 + 255 + 0) / 3 gives 170.
  int luma(int x, int y) const {
    const uint8_t* p = at(x, y);
    return (p[0] + p[1] + p[2]) / 3;
  }
};

inline SceneFrame renderFrame(const SceneParams& p, long frame) {
  SceneFrame f;
  renderScene(p, sceneStateAt(p, frame), f.px.data());
  return f;
}

inline SceneParams scenePresetFor(const char* name) {
  SceneParams p;
  EXPECT_TRUE(scenePreset(name, p)) << name;
  return p;
}

}  // namespace velmora

#endif
