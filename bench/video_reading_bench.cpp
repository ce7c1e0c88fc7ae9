// Reading a 4K video into camera frames: decoding, colour conversion and
// scaling to 960x540. The argument is how many frames the reader looks at
// one of (the others decoded but not converted): 1 as the driving screen
// reads them, 3 as `velmora replay` does. Reports frames per
// second and the process's peak resident memory while it reads. The clip is made here (60
// frames of 4096x2160 H.264); VELMORA_BENCH_VIDEO names a real one instead
// (a phone's 4K footage). Beside it, 4K HEVC Main 10.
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

// `path` read into camera frames, one in every state.range(0) made.
void readFrames(benchmark::State& state, const std::string& path) {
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

void Video4k_ReadFrames(benchmark::State& state) {
  const std::string path = benchVideo();
  if (path.empty()) {
    state.SkipWithError("no H.264 encoder to make the clip");
    return;
  }
  readFrames(state, path);
}

// HEVC Main 10 at 3840x2160, as phones record HDR: decoded one frame at a
// time, whose peak is the one to watch (frame threading holds a 25 MB frame
// more per thread). 30 frames made here with libx265.
std::string main10Video() {
  static const std::string made = [] {
    const std::string path =
        (std::filesystem::temp_directory_path() / "velmora-bench-4k-main10.mp4").string();
    velmora::CodedVideo video;
    const bool ok = velmora::encodeFrames(
        avcodec_find_encoder_by_name("libx265"), AV_PIX_FMT_YUV420P10LE, 3840, 2160, 30, video,
        [](AVCodecContext* c) {
          c->gop_size = 30;
          c->max_b_frames = 0;
          c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
          av_opt_set(c->priv_data, "preset", "ultrafast", 0);
          av_opt_set(c->priv_data, "x265-params", "log-level=none", 0);
        },
        [](AVFrame* f, int i) {
          for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? f->height / 2 : f->height;
            const int cols = plane ? f->width / 2 : f->width;
            for (int y = 0; y < rows; ++y) {
              auto* row =
                  reinterpret_cast<uint16_t*>(f->data[plane] + size_t(y) * f->linesize[plane]);
              for (int x = 0; x < cols; ++x)
                row[x] = uint16_t(plane ? 512 : 160 + 8 * i + (x / 64 + y / 64) % 2 * 200);
            }
          }
        });
    if (!ok || !velmora::muxVideo(path, "mp4", video, 3840, 2160)) return std::string();
    return path;
  }();
  return made;
}

void Video4kMain10_ReadFrames(benchmark::State& state) {
  const std::string path = main10Video();
  if (path.empty()) {
    state.SkipWithError("no HEVC encoder (libx265) to make the clip");
    return;
  }
  readFrames(state, path);
}

BENCHMARK(Video4k_ReadFrames)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Video4kMain10_ReadFrames)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
