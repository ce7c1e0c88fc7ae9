#include "tools/replay.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/driving/frame_record.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/engine_clock.h"
#include "platform/media/capture_scene.h"
#include "scene/scene.h"
#include "tools/cli.h"
#include "tools/command_signals.h"
#include "tests/platform/media/stuck_source.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/test_child.h"

namespace velmora {
namespace {

// Each camera pixel says where it came from: B = column % 256, G = column /
// 256, R = row % 256.
CaptureFrame labelledFrame(int w, int h) {
  CaptureFrame f;
  f.width = w;
  f.height = h;
  f.bgra.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &f.bgra[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x % 256);
      p[1] = static_cast<uint8_t>(x / 256);
      p[2] = static_cast<uint8_t>(y % 256);
      p[3] = 255;
    }
  return f;
}

// Frame times are offsets on the replay's own origin: after the reset the
// distance filter must not hold the time of day, or its first interval would
// span years and change from one run to the next.
TEST(ReplayReset, DistanceFilterStartsOnTheReplayOrigin) {
  setEngineClock(kReplayEpochMicros + 123456789);
  kalman.reset();
  resetEngineForReplay();
  EXPECT_EQ(engineClockMicros(), kReplayEpochMicros);
  EXPECT_EQ(kalman.lastMicros, kReplayEpochMicros);
  useSystemClock();
}

TEST(FillFrameRecord, TakesRows136To539AndTheCroppedColumns) {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> rec(allocVLMImage(false), destroyVLMImage);
  ASSERT_TRUE(rec);
  const CaptureFrame f = labelledFrame(960, 540);
  for (int cropX : {0, 1, 120, 240}) {
    ASSERT_TRUE(fillFrameRecord(f, cropX, rec.get())) << cropX;
    for (int r : {0, 200, 403})
      for (int c : {0, 359, 719}) {
        const auto* p = reinterpret_cast<const uint8_t*>(rec->pixels + r * 720 + c);
        const int col = p[0] + 256 * p[1];
        EXPECT_EQ(col, c + cropX) << "crop " << cropX;
        EXPECT_EQ(p[2], (r + 136) % 256) << "crop " << cropX;
        EXPECT_EQ(rec->gray[r * 720 + c], (28 * p[0] + 151 * p[1] + 77 * p[2]) >> 8);
      }
  }
}

TEST(FillFrameRecord, RefusesFramesWithoutTheCut) {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> rec(allocVLMImage(false), destroyVLMImage);
  ASSERT_TRUE(rec);
  EXPECT_FALSE(fillFrameRecord(labelledFrame(960, 540), 241, rec.get()));
  EXPECT_FALSE(fillFrameRecord(labelledFrame(960, 540), -1, rec.get()));
  EXPECT_FALSE(fillFrameRecord(labelledFrame(700, 540), 0, rec.get()));
  EXPECT_FALSE(fillFrameRecord(labelledFrame(960, 500), 0, rec.get()));
  CaptureFrame shortData = labelledFrame(960, 540);
  shortData.bgra.resize(100);
  EXPECT_FALSE(fillFrameRecord(shortData, 0, rec.get()));
}

// The distance filter measures its interval on the engine clock; a replay
// runs that clock on the frames' own time stamps, so with every third frame
// of a 30 fps drive analysed each filter step spans 0.1 s (or a whole number
// of such steps from a reset), however fast the replay runs.
TEST(EngineFeed, DistanceFilterStepsOnTheAnalysedFramesTimes) {
  SceneParams p;
  ASSERT_TRUE(scenePreset("fcw-braking", p));  // a car 30 m ahead from the start
  EngineFeed engine;
  ASSERT_TRUE(engine.ready());
  CaptureFrame frame;
  frame.width = kCameraWidth;
  frame.height = kCameraHeight;
  frame.bgra.resize(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
  int tenthSteps = 0;
  for (long f = 0; f < 45; f += 3) {
    const SceneState s = sceneStateAt(p, f);
    renderScene(p, s, frame.bgra.data());
    frame.index = f;
    frame.timeMicros = std::llround(s.time * 1e6);
    ReplayRow row;
    row.speedKmh = roundSpeed(s.egoSpeedKmh);
    bool ran = false;
    ASSERT_TRUE(engine.feed(frame, 120, static_cast<float>(p.fps / 3), row, ran));
    ASSERT_TRUE(ran);
    const int64_t now = kReplayEpochMicros + frame.timeMicros;
    EXPECT_EQ(engineClockMicros(), now) << "frame " << f;
    if (kalman.first || kalman.lastMicros != now) continue;  // no step this frame
    SCOPED_TRACE(f);
    const double steps = kalman.dt / 0.1;
    EXPECT_GE(steps, 0.99);
    EXPECT_NEAR(steps, std::round(steps), 1e-4);
    if (std::fabs(kalman.dt - 0.1f) < 1e-6f) ++tenthSteps;
  }
  // The filter follows the car on most frames.
  EXPECT_GE(tenthSteps, 8);
}

// Camera-sized grey frames at 30 fps that count the frames they were asked
// to make.
class CountingSource : public CaptureSource {
 public:
  CountingSource(long frames, std::shared_ptr<std::atomic<long>> made)
      : frames_(frames), made_(std::move(made)) {}
  bool next(CaptureFrame& frame) override {
    bool made = true;
    return nextOneIn(1, frame, made);
  }
  bool nextOneIn(long every, CaptureFrame& frame, bool& made) override {
    if (index_ >= frames_) return false;
    made = every <= 1 || index_ % every == 0;
    if (made) {
      frame.width = kCameraWidth;
      frame.height = kCameraHeight;
      frame.bgra.assign(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4, 90);
      ++*made_;
    }
    frame.index = index_;
    frame.timeMicros = static_cast<int64_t>(index_ * 1e6 / 30.0);
    ++index_;
    return true;
  }
  double framesPerSecond() const override { return 30.0; }

 private:
  long frames_;
  std::shared_ptr<std::atomic<long>> made_;
  long index_ = 0;
};

// The replay asks its source to make only the frames the engine looks at
// (one in --every), and every frame once it holds each picture.
TEST(Replay, AsksItsSourceOnlyForTheFramesItAnalyses) {
  const struct {
    int every, hold;
    long made;
  } cases[] = {{3, 0, 4}, {3, 2, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hold);
    auto made = std::make_shared<std::atomic<long>>(0);
    ReplayOptions o;
    o.input = "counted frames";
    o.speedKmh = 72;
    o.every = c.every;
    o.hold = c.hold;
    o.progress = false;
    o.openSource = [made](std::string&) { return std::make_unique<CountingSource>(12, made); };
    std::ostringstream out, err;
    EXPECT_EQ(runReplay(o, *commandSignals("replay"), out, err), 0) << err.str();
    EXPECT_EQ(made->load(), c.made);
    EXPECT_EQ(out.str().rfind("frames: 12 read", 0), 0u) << out.str();
  }
}

const char* const kStuckHome = "VELMORA_STUCK_REPLAY_HOME";

// The second process: a replay whose input stops answering after three
// frames (a camera that stops delivering) gets SIGTERM once its read is
// stuck. It writes what the replay printed and how long it took to return
// after the signal, and exits with the replay's status, or 3 when the
// replay had not returned 10 s after the signal. Run only by the test below.
TEST(StuckReplayChild, DISABLED_EndsOnASignal) {
  const char* home = std::getenv(kStuckHome);
  ASSERT_TRUE(home);
  auto gate = std::make_shared<StuckSourceGate>();
  ReplayOptions o;
  o.input = "a camera that stops";
  o.speedKmh = 72;
  o.every = 1;
  o.progress = false;
  o.resultsPath = std::string(home) + "/results.csv";
  o.openSource = [gate](std::string&) { return std::make_unique<StuckSource>(gate, 3); };
  std::atomic<bool> returned{false};
  std::chrono::steady_clock::time_point sent;
  std::thread sender([&] {
    if (!gate->waitFor(std::chrono::seconds(30), [&] { return gate->stuck; })) std::_Exit(4);
    sent = std::chrono::steady_clock::now();
    ::kill(::getpid(), SIGTERM);
    while (!returned) {
      if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(10)) std::_Exit(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::ostringstream out, err;
  const int status = runReplay(o, *commandSignals("replay"), out, err);
  const auto took = std::chrono::steady_clock::now() - sent;
  returned = true;
  sender.join();
  std::ofstream(std::string(home) + "/out.txt") << out.str() << err.str();
  std::ofstream(std::string(home) + "/took.txt")
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  std::_Exit(status);
}

// A signal ends a replay within about a second even while its input is
// stuck in a read that never returns: the summary names the signal, every
// frame analysed is in the results, and the replay exits 0.
TEST(Replay, ASignalEndsItWhileItsInputIsStuckInARead) {
  TempFolder home;
  ASSERT_FALSE(home.path().empty());
  const int status = runTestChild("StuckReplayChild.DISABLED_EndsOnASignal",
                                  {std::string(kStuckHome) + "=" + home.path()});
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_NE(WEXITSTATUS(status), 3) << "not ended within 10 s of its signal";
  const std::string out = fileText(home.file("out.txt"));
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_LT(std::atol(fileText(home.file("took.txt")).c_str()), 2000);
  EXPECT_EQ(out.rfind("frames: 3 read, 3 considered (one in 1), 3 analysed", 0), 0u) << out;
  EXPECT_NE(out.find(std::string("\nstopped by a signal (") + ::strsignal(SIGTERM) +
                     ") before the end of the input\n"),
            std::string::npos)
      << out;
  const std::string results = fileText(home.file("results.csv"));
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 4) << results;  // header + 3 rows
}

}  // namespace
}  // namespace velmora
