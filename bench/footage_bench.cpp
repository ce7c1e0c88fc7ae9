// The whole engine on real footage, as the driving screen feeds it, with the
// time of each stage, next to a classical lane and corner pipeline (blur,
// Canny and a probabilistic Hough transform in the road trapezoid, FAST on
// the lower window) timed on the same frames in the same run. Before the
// benchmarks it replays a long clip and prints the peak resident memory above
// the process's start, the decoder's and the engine's shares apart.
//   taskset -c 2 build/velmora_bench --benchmark_filter='Footage|Classical'
//   (add --benchmark_repetitions=5 on a busy machine and read the medians)
// Footage missing from ../shared/data skips its benchmarks with a message.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "app/driving/engine_exchange.h"
#include "app/driving/frame_record.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/stage_timer.h"
#include "platform/media/capture_opencv.h"
#include "platform/media/capture_scene.h"
#include "platform/media/capture_source.h"

#ifndef VELMORA_ROAD_DATA
#define VELMORA_ROAD_DATA "../shared/data/road"
#endif
#ifndef VELMORA_CARS_DATA
#define VELMORA_CARS_DATA "../shared/data/cars"
#endif

namespace {

using velmora::CaptureFrame;
using velmora::CaptureSource;

// As the replay and the driving screen call the engine.
constexpr float kFps = 10.0f;
constexpr int kSpeedKmh = 90;
constexpr int64_t kEpochMicros = 1500000000LL * 1000000LL;
constexpr int64_t kFrameMicros = 100000;
constexpr int kCarPictures = 48;  // of the 173: enough frames, little memory
constexpr int kNightEvery = 3;    // every third frame, as the screen analyses

// One frame as the engine receives it: the record's colour and gray planes.
struct EngineFrame {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> gray;
};

struct Footage {
  int width = 0, height = 0;
  int cropWidth = 0, cropHeight = 0, yOffset = 0;
  std::vector<EngineFrame> frames;
  std::string missing;  // why there is nothing to run, when empty frames
};

// The 720x404 record is the driving screen's cut of the 960x540 camera
// frame; a 640x480 device hands its whole frame over, so the camera frame is
// brought to 480 rows and its middle 640 columns are taken.
bool toRecord(const CaptureFrame& f, bool small, VLMImage* rec) {
  if (!small)
    return createVLMImage(f.bgra.data(), static_cast<size_t>(f.width) * 4, f.width, f.height,
                          rec, false);
  const cv::Mat camera(f.height, f.width, CV_8UC4, const_cast<uint8_t*>(f.bgra.data()));
  const int scaledWidth = f.width * kVLMSmallHeight / f.height;
  cv::Mat scaled;
  cv::resize(camera, scaled, cv::Size(scaledWidth, kVLMSmallHeight), 0, 0, cv::INTER_AREA);
  const cv::Mat middle =
      scaled(cv::Rect((scaledWidth - kVLMSmallWidth) / 2, 0, kVLMSmallWidth, kVLMSmallHeight))
          .clone();
  return createVLMImage(middle.data, middle.step, kVLMSmallWidth, kVLMSmallHeight, rec, true);
}

void addFrames(CaptureSource& source, bool small, int every, int limit, Footage& out) {
  VLMImage* rec = allocVLMImage(small);
  if (rec == nullptr) return;
  out.width = rec->width;
  out.height = rec->height;
  CaptureFrame f;
  long n = 0;
  while ((limit <= 0 || static_cast<int>(out.frames.size()) < limit) && source.next(f)) {
    if (n++ % every != 0 || !toRecord(f, small, rec)) continue;
    const size_t pixels = static_cast<size_t>(rec->width) * rec->height;
    out.frames.push_back({std::vector<uint32_t>(rec->pixels, rec->pixels + pixels),
                          std::vector<uint8_t>(rec->gray, rec->gray + pixels)});
  }
  destroyVLMImage(rec);
}

// Real day footage: both road clips, every frame, and the first car pictures.
Footage loadDay(bool small) {
  Footage out;
  std::string error;
  for (const char* clip : {"/solidWhiteRight.mp4", "/test_video.mp4"}) {
    auto source = velmora::openVideoFile(std::string(VELMORA_ROAD_DATA) + clip, 0.0, error);
    if (!source) {
      out.missing = "road clip missing: " + error;
      out.frames.clear();
      return out;
    }
    addFrames(*source, small, 1, 0, out);
  }
  auto cars = velmora::openImageFolder(std::string(VELMORA_CARS_DATA) + "/tusimple", 83.7, 30.0,
                                       error);
  if (!cars) {
    out.missing = "car pictures missing: " + error;
    out.frames.clear();
    return out;
  }
  Footage pictures;
  addFrames(*cars, small, 1, kCarPictures, pictures);
  for (EngineFrame& f : pictures.frames) out.frames.push_back(std::move(f));
  return out;
}

// Night: a rendered drive up to a slower car, with sensor noise and bounce.
Footage loadNight(bool small) {
  Footage out;
  velmora::SceneParams p;
  if (!velmora::scenePreset("fcw-slower", p)) {
    out.missing = "no scene fcw-slower";
    return out;
  }
  p.night = true;
  p.sensorNoise = 2.0;
  p.pitchPx = 1.5;
  p.lightChange = 0.08;
  velmora::SceneCaptureSource source(p);
  addFrames(source, small, kNightEvery, 0, out);
  return out;
}

const Footage& footage(bool night, bool small) {
  static std::map<int, Footage> cache;
  const int key = (night ? 2 : 0) + (small ? 1 : 0);
  auto it = cache.find(key);
  if (it == cache.end()) {
    it = cache.emplace(key, night ? loadNight(small) : loadDay(small)).first;
    Footage& f = it->second;
    if (!small) {
      f.cropWidth = 120;
      f.cropHeight = 136;
      f.yOffset = kVLMCropFirstRow;
    }
  }
  return it->second;
}

bool skipWithoutFootage(benchmark::State& state, const Footage& f) {
  if (!f.frames.empty()) return false;
  const std::string why = f.missing.empty() ? "no frames" : f.missing;
  state.SkipWithError(why.c_str());
  for (auto _ : state) {
  }
  return true;
}

double seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// The engine on every frame in turn, as the replay calls it. Each frame's
// planes are laid into the record afresh (the engine may draw on them),
// outside the timed part.
void Footage_Engine(benchmark::State& state) {
  const bool night = state.range(0) != 0, small = state.range(1) != 0;
  const Footage& f = footage(night, small);
  if (skipWithoutFootage(state, f)) return;
  VLMImage* rec = allocVLMImage(small);
  engineReset(kEpochMicros);
  setStageTiming(true);
  EngineExchange ex;
  ex.yOffset = f.yOffset;
  int64_t n = 0;
  double total = 0.0;
  for (auto _ : state) {
    const EngineFrame& e = f.frames[n % static_cast<int64_t>(f.frames.size())];
    std::memcpy(rec->pixels, e.pixels.data(), e.pixels.size() * sizeof(uint32_t));
    std::memcpy(rec->gray, e.gray.data(), e.gray.size());
    setEngineClock(kEpochMicros + n * kFrameMicros);
    const auto t0 = std::chrono::steady_clock::now();
    exchangeWithEngine(ex, rec, kFps, kSpeedKmh, 1, f.cropWidth, f.cropHeight);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(seconds(t0, t1));
    total += seconds(t0, t1);
    ++n;
  }
  const double frames = static_cast<double>(std::max<int64_t>(n, 1));
  state.counters["fps"] = frames / std::max(total, 1e-12);
  double staged = 0.0;
  for (int s = 0; s < static_cast<int>(EngineStage::kCount); ++s) {
    const double ms = stageNanos(static_cast<EngineStage>(s)) / 1e6 / frames;
    staged += ms;
    state.counters[std::string("ms ") + engineStageName(static_cast<EngineStage>(s))] = ms;
  }
  // What the stages leave out: the frame's set-up, the gates, the exchange.
  state.counters["ms rest"] = std::max(0.0, total * 1e3 / frames - staged);
  engineReset();
  destroyVLMImage(rec);
}

// The classical baseline on the same frames: a 5x5 Gaussian blur, Canny and
// HoughLinesP inside the road trapezoid (from 5/8 of the height down, its top
// a third of the bottom's width), plus FAST (threshold 30, as the engine's)
// on the lower window.
void Classical_Baseline(benchmark::State& state) {
  const bool night = state.range(0) != 0, small = state.range(1) != 0;
  const Footage& f = footage(night, small);
  if (skipWithoutFootage(state, f)) return;
  const int w = f.width, h = f.height;
  const int top = h * 5 / 8, bottom = h - 1;
  cv::Mat mask = cv::Mat::zeros(h - top, w, CV_8UC1);
  const std::vector<cv::Point> trapezoid = {
      {0, bottom - top}, {w / 3, 0}, {2 * w / 3, 0}, {w - 1, bottom - top}};
  cv::fillConvexPoly(mask, trapezoid, cv::Scalar(255));
  cv::Mat blurred, edges, road;
  std::vector<cv::Vec4i> lines;
  std::vector<cv::KeyPoint> corners;
  int64_t n = 0;
  double total = 0.0;
  for (auto _ : state) {
    const EngineFrame& e = f.frames[n % static_cast<int64_t>(f.frames.size())];
    const cv::Mat gray(h, w, CV_8UC1, const_cast<uint8_t*>(e.gray.data()));
    const auto t0 = std::chrono::steady_clock::now();
    const cv::Mat lower = gray.rowRange(top, h);
    cv::GaussianBlur(lower, blurred, cv::Size(5, 5), 0);
    cv::Canny(blurred, edges, 50, 150);
    road.setTo(0);
    edges.copyTo(road, mask);
    cv::HoughLinesP(road, lines, 1, CV_PI / 180, 20, 20, 300);
    cv::FAST(gray.rowRange(top, h - 40), corners, 30, false);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(lines.data());
    benchmark::DoNotOptimize(corners.data());
    state.SetIterationTime(seconds(t0, t1));
    total += seconds(t0, t1);
    ++n;
  }
  state.counters["fps"] = static_cast<double>(std::max<int64_t>(n, 1)) / std::max(total, 1e-12);
}

void footageArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"night", "640x480"});
  for (int night : {0, 1})
    for (int small : {0, 1}) b->Args({night, small});
  b->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
}

BENCHMARK(Footage_Engine)->Apply(footageArgs);
BENCHMARK(Classical_Baseline)->Apply(footageArgs);

// Resident set size and its peak so far, in kB, from /proc/self/status.
long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n + 1);
  return -1;
}

// Sets the peak resident set back to the current one (Linux: "5" written to
// /proc/self/clear_refs); false when the kernel does not allow it.
bool resetPeakResident() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// A long drive: the road clip replayed four times over, every frame through
// the engine. Runs before anything else is loaded, so the peak above the
// start is the replay's: the decoder's and the engine's. The decoder's share
// is measured first by passes that only decode the clip; the peak is then
// set back and the replay's growth above that point is the engine's (the
// decoder's buffers are already there and are reused).
void printReplayMemory() {
  const long startKb = statusKb("VmRSS");
  std::string error;
  const std::string clip = std::string(VELMORA_ROAD_DATA) + "/solidWhiteRight.mp4";
  VLMImage* rec = allocVLMImage(false);
  if (rec == nullptr) return;
  for (int pass = 0; pass < 4; ++pass) {
    auto source = velmora::openVideoFile(clip, 0.0, error);
    if (!source) {
      std::printf("replay memory: skipped, %s\n", error.c_str());
      destroyVLMImage(rec);
      return;
    }
    CaptureFrame f;
    while (source->next(f)) toRecord(f, false, rec);
  }
  const long decoderKb = statusKb("VmHWM") - startKb;
  const bool peakReset = resetPeakResident();
  const long engineStartKb = statusKb("VmRSS");
  engineReset(kEpochMicros);
  EngineExchange ex;
  ex.yOffset = kVLMCropFirstRow;
  long frames = 0;
  for (int pass = 0; pass < 4; ++pass) {
    auto source = velmora::openVideoFile(clip, 0.0, error);
    if (!source) break;
    CaptureFrame f;
    while (source->next(f)) {
      if (!toRecord(f, false, rec)) continue;
      setEngineClock(kEpochMicros + frames * kFrameMicros);
      exchangeWithEngine(ex, rec, kFps, kSpeedKmh, 1, 120, 136);
      ++frames;
    }
  }
  const long peakKb = statusKb("VmHWM");
  if (peakReset) {
    std::printf(
        "replay memory: %ld frames of %s; peak resident set above its start: the decoder's "
        "%.1f MB (decoding alone), the engine's %.1f MB (the replay's growth above the "
        "decoded clip)\n",
        frames, clip.c_str(), decoderKb / 1024.0, (peakKb - engineStartKb) / 1024.0);
  } else {
    std::printf(
        "replay memory: %ld frames of %s; peak resident set %.1f MB above the process's start, "
        "decoder and engine (the peak could not be set back to tell them apart)\n",
        frames, clip.c_str(), (peakKb - startKb) / 1024.0);
  }
  engineReset();
  destroyVLMImage(rec);
}

// Prints each benchmark as usual, then the engine's time over the
// baseline's on the same frames.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type == Run::RT_Aggregate) continue;
      const std::string name = r.benchmark_name();
      const double ms = r.GetAdjustedRealTime();
      auto& slot = name.rfind("Footage_Engine", 0) == 0 ? engine_ : baseline_;
      if (name.rfind("Footage_Engine", 0) == 0 || name.rfind("Classical_Baseline", 0) == 0) {
        const std::string args = name.substr(name.find('/'));
        auto& list = slot[args];
        list.push_back(ms);
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (auto& [args, times] : engine_) {
      auto b = baseline_.find(args);
      if (b == baseline_.end() || times.empty() || b->second.empty()) continue;
      const double e = median(times), c = median(b->second);
      std::printf("engine over baseline %s: %.3f ms / %.3f ms = %.2f\n", args.c_str(), e, c,
                  e / c);
    }
  }

 private:
  static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> engine_, baseline_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  printReplayMemory();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
