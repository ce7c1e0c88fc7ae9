// Reading a 4K video into camera frames: decoding, colour conversion and
// scaling to 960x540. The argument is how many frames the reader looks at
// one of (the others decoded but not converted): 1 as the driving screen
// reads them, 3 as `velmora replay` does. Reports frames per
// second and the process's peak resident memory while it reads. The clip is made here (60
// frames of 4096x2160 H.264); VELMORA_BENCH_VIDEO names a real one instead
// (a phone's 4K footage).
//   taskset -c 2-5 build/velmora_bench --benchmark_filter=Video

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/media/capture_opencv.h"
#include "platform/media/capture_source.h"
#include "tests/platform/media/capture_test_video.h"

namespace {

long peakResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The clip to read, made once.
std::string benchVideo() {
  if (const char* given = std::getenv("VELMORA_BENCH_VIDEO")) return given;
  static const std::string made = [] {
    const std::string path =
        (std::filesystem::temp_directory_path() / "velmora-bench-4k.mp4").string();
    velmora::CodedVideo video;
    if (!velmora::encodeGreyH264(4096, 2160, 60, video) ||
        !velmora::muxVideo(path, "mp4", video, 4096, 2160))
      return std::string();
    return path;
  }();
  return made;
}

void Video4k_ReadFrames(benchmark::State& state) {
  const std::string path = benchVideo();
  if (path.empty()) {
    state.SkipWithError("no H.264 encoder to make the clip");
    return;
  }
  // The peak from here on: making the clip (the encoder) costs more than
  // reading it.
  std::ofstream("/proc/self/clear_refs") << "5";
  long frames = 0;
  for (auto _ : state) {
    std::string error;
    auto source = velmora::openVideoFile(path, 0.0, error);
    if (!source) {
      state.SkipWithError(error.c_str());
      return;
    }
    velmora::CaptureFrame frame;
    bool made = true;
    while (source->nextOneIn(state.range(0), frame, made)) ++frames;
  }
  state.SetItemsProcessed(frames);
  state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = double(peakResidentKb()) / 1024.0;
}

BENCHMARK(Video4k_ReadFrames)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
