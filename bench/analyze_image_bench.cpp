// Frames per second of the engine's entry on the two frame sizes in use.
// Run: build/velmora_bench --benchmark_filter=AnalyzeImage

#include <benchmark/benchmark.h>

#include "bench/synthetic_road.h"
#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"

namespace {

void AnalyzeImageRoad(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0));
  const int h = static_cast<int>(state.range(1));
  engineReset();
  // A short clip of a car closing in, replayed in a loop.
  const int kClip = 32;
  std::vector<velmora_bench::RoadFrame> clip;
  for (int i = 0; i < kClip; ++i) {
    clip.emplace_back(w, h);
    velmora_bench::drawRoad(clip.back(), i * 7, 40 + i * 2);
  }
  float rec[VELMORA_RESULTS_COUNT] = {};
  int64_t n = 0;
  for (auto _ : state) {
    velmora_bench::RoadFrame& f = clip[n % kClip];
    setEngineClock(n * 100000);
    velmora_bench::prepareRecord(rec);
    AnalyzeImage(f.gray.data(), w, h, 10.0f, 70, 0, 2, 0, 0, f.bgra.data(), rec,
                 0, 0);
    benchmark::DoNotOptimize(rec);
    ++n;
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  engineReset();
}

BENCHMARK(AnalyzeImageRoad)
    ->Args({720, 404})
    ->Args({640, 480})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The program's main() is in footage_bench.cpp.
