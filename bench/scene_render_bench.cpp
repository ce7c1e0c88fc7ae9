// Frames per second of the synthetic scene renderer, which the scenario
// suite runs for every analysed frame.
// Run: build/velmora_bench --benchmark_filter=RenderScene

#include <benchmark/benchmark.h>

#include <vector>

#include "scene/scene.h"

namespace {

// Renders one preset scene per iteration into a single reused BGRA buffer. `night` switches the
// lighting, and `noisy` raises the preset's sensorNoise, pitchPx and lightChange.
void RenderScene(benchmark::State& state, const char* preset, bool night, bool noisy) {
  velmora::SceneParams p;
  velmora::scenePreset(preset, p);
  p.night = night;
  if (noisy) {
    p.sensorNoise = 2.0;
    p.pitchPx = 2.0;
    p.lightChange = 0.1;
  }
  // Holds four bytes per pixel at the scene's fixed size and is allocated once, so each iteration
  // times rendering alone.
  std::vector<uint8_t> frame(static_cast<size_t>(velmora::kSceneWidth) * velmora::kSceneHeight * 4);
  long n = 0;
  for (auto _ : state) {
    // n % 90 steps the scene state through 0..89 and wraps, so a long run replays the same 90
    // states.
    velmora::renderScene(p, velmora::sceneStateAt(p, n % 90), frame.data());
    // Keeps the compiler from dropping a render whose output is never read.
    benchmark::DoNotOptimize(frame.data());
    ++n;
  }
  // kIsRate divides the iteration count by elapsed time, so this reads as rendered frames per
  // second.
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(RenderScene, follow_day, "follow", false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderScene, follow_night, "follow", true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderScene, follow_day_noisy, "follow", false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderScene, trees_day, "tree-shadows", false, false)->Unit(benchmark::kMillisecond);

}  // namespace
