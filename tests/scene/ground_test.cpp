// The ground keeps what its rows share from one frame to the next, per
// thread: a frame drawn after any other must be the frame a fresh thread
// draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "scene/scene.h"
#include "tests/scene/scene_frame.h"

namespace velmora {
namespace {

SceneFrame renderOnFreshThread(const SceneParams& p, long frame) {
  SceneFrame f;
  std::thread([&] { f = renderFrame(p, frame); }).join();
  return f;
}

// Pixels that differ, and the first of them.
std::string difference(const SceneFrame& a, const SceneFrame& b) {
  long differ = 0, first = -1;
  for (size_t k = 0; k < a.px.size(); ++k)
    if (a.px[k] != b.px[k]) {
      if (first < 0) first = static_cast<long>(k / 4);
      ++differ;
    }
  if (differ == 0) return "";
  return std::to_string(differ) + " bytes differ, the first at pixel (" +
         std::to_string(first % kSceneWidth) + ", " + std::to_string(first / kSceneWidth) + ")";
}

TEST(SceneGround, AFrameAfterAnotherSceneIsTheFrameAFreshThreadDraws) {
  struct Case {
    const char* what;
    const char* before;  // the scene drawn first, on the same thread
    const char* after;
    long frame;
    void (*changeBefore)(SceneParams&) = nullptr;
  };
  const Case cases[] = {
      {"another seed", "follow", "follow", 40, [](SceneParams& p) { p.seed = 9; }},
      {"a lane to the right", "next-lane", "follow", 40},
      {"a camera beside the lane centre", "drift-right", "drift-right", 20},
      {"by day, then at night", "follow", "night-truck", 10},
      {"at night, then by day", "night-truck", "follow", 10},
      {"one lateral position, then another", "drift-left", "drift-left", 70},
  };
  for (const Case& c : cases) {
    SceneParams before = scenePresetFor(c.before);
    if (c.changeBefore) c.changeBefore(before);
    const SceneParams after = scenePresetFor(c.after);
    const SceneFrame fresh = renderOnFreshThread(after, c.frame);
    SceneFrame again;
    std::thread([&] {
      for (long f : {0L, 5L, 60L}) renderFrame(before, f);
      again = renderFrame(after, c.frame);
    }).join();
    EXPECT_EQ(difference(fresh, again), "") << c.what;
  }
}

}  // namespace
}  // namespace velmora
