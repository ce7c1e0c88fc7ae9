#include "platform/media/capture_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/media/capture_scene.h"
#include "tests/platform/media/stuck_source.h"

namespace velmora {
namespace {

std::unique_ptr<CaptureSource> shortScene(double seconds) {
  SceneParams p;
  EXPECT_TRUE(scenePreset("empty", p));
  p.seconds = seconds;
  return std::make_unique<SceneCaptureSource>(p);
}

TEST(CaptureSession, DeliversEveryFrameInOrderOnItsOwnQueue) {
  CaptureSession session(shortScene(0.3));
  std::mutex m;
  std::condition_variable cv;
  std::vector<long> seen;
  std::vector<std::thread::id> threads;
  bool ended = false;
  std::string endError = "unset";
  ASSERT_TRUE(session.start(
      [&](const CaptureBuffer& b) {
        EXPECT_EQ(b.width, kCameraWidth);
        EXPECT_EQ(b.height, kCameraHeight);
        EXPECT_EQ(b.bytesPerRow, static_cast<size_t>(kCameraWidth) * 4);
        EXPECT_EQ(b.baseAddress[3], 255);  // opaque BGRA
        EXPECT_EQ(b.timeMicros, std::llround(b.index * 1e6 / 30.0));
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(b.index);
        threads.push_back(std::this_thread::get_id());
      },
      [&](const std::string& error) {
        std::lock_guard<std::mutex> lock(m);
        ended = true;
        endError = error;
        cv.notify_all();
      }));
  EXPECT_FALSE(session.start([](const CaptureBuffer&) {}));  // already started
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
  }
  session.stop();
  EXPECT_FALSE(session.running());
  EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(endError.empty());
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(CaptureSession, StopEndsAPacedSessionAfterTheFrameInHand) {
  CaptureSession session(shortScene(60.0));  // a minute of frames at camera pace
  std::atomic<long> count{0};
  ASSERT_TRUE(session.start([&](const CaptureBuffer&) { ++count; }, {}, true));
  while (count.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto t0 = std::chrono::steady_clock::now();
  session.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(session.running());
  EXPECT_LT(count.load(), 1800);
  session.stop();  // twice is harmless
}

// Starts `session` with `onFrame`, waits (at most 30 s) until its source
// has ended, then stops it. False when it did not start or never ended.
bool runToEnd(CaptureSession& session, const CaptureSession::FrameHandler& onFrame, bool paced) {
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  const bool started = session.start(onFrame,
                                     [&](const std::string&) {
                                       std::lock_guard<std::mutex> lock(m);
                                       ended = true;
                                       cv.notify_all();
                                     },
                                     paced);
  bool endedInTime = false;
  if (started) {
    std::unique_lock<std::mutex> lock(m);
    endedInTime = cv.wait_for(lock, std::chrono::seconds(30), [&] { return ended; });
  }
  session.stop();
  return started && endedInTime;
}

// Frame `index` of a 1000-frames-a-second source: 4x2 white pixels.
void tinyFrame(long index, CaptureFrame& frame) {
  frame.width = 4;
  frame.height = 2;
  frame.bgra.assign(4 * 2 * 4, 255);
  frame.index = index;
  frame.timeMicros = 1000 * index;
}

// Frames a millisecond apart (a camera that delivers faster than the
// handler finishes). The second waits until the handler has the first; the
// source tells when the last has been handed out.
class BurstSource : public CaptureSource {
 public:
  explicit BurstSource(long frames) : frames_(frames) {}
  bool next(CaptureFrame& frame) override {
    if (index_ == 1) {
      std::unique_lock<std::mutex> lock(m_);
      cv_.wait_for(lock, std::chrono::seconds(30), [this] { return firstTaken_; });
    }
    if (index_ == frames_) {
      std::lock_guard<std::mutex> lock(m_);
      ended_ = true;
      cv_.notify_all();
      return false;
    }
    tinyFrame(index_++, frame);
    return true;
  }
  double framesPerSecond() const override { return 1000.0; }
  void takeFirst() {
    std::lock_guard<std::mutex> lock(m_);
    firstTaken_ = true;
    cv_.notify_all();
  }
  // Waits (at most `limit`) until every frame has been handed out.
  bool waitForEnd(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, limit, [this] { return ended_; });
  }

 private:
  long frames_;
  long index_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  bool ended_ = false;
  bool firstTaken_ = false;
};

TEST(CaptureSession, APacedSessionKeepsOnlyTheNewestFrameWhileTheHandlerIsBusy) {
  // The handler holds the first frame until the source has handed out all
  // six: a paced session (a camera) then has only the newest waiting and
  // counts the four before it as dropped; an unpaced one (a replay) hands
  // every frame.
  const struct Case {
    bool paced;
    std::vector<long> seen;
    long dropped;
  } cases[] = {
      {true, {0, 5}, 4},
      {false, {0, 1, 2, 3, 4, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paced);
    auto owned = std::make_unique<BurstSource>(6);
    BurstSource* source = owned.get();
    CaptureSession session(std::move(owned));
    std::mutex m;
    std::vector<long> seen;
    std::vector<int64_t> starts;
    ASSERT_TRUE(runToEnd(
        session,
        [&](const CaptureBuffer& b) {
          if (b.index == 0) {
            source->takeFirst();
            // Unpaced, the source cannot go on while the handler holds it.
            if (c.paced) {
              EXPECT_TRUE(source->waitForEnd(std::chrono::seconds(30)));
            }
          }
          EXPECT_EQ(b.timeMicros, 1000 * b.index);
          std::lock_guard<std::mutex> lock(m);
          seen.push_back(b.index);
          starts.push_back(b.startMicros);
        },
        c.paced));
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(session.framesDroppedLate(), c.dropped);
    // Every frame of a session counts from one time 0 on the time of day.
    for (int64_t start : starts) {
      EXPECT_GT(start, 0);
      EXPECT_EQ(start, starts.front());
    }
  }
}

// Tiny frames at `fps`, each taking `making` to make (a starved machine
// rendering a scene takes longer than a frame's time), that can be passed
// over for nothing.
class SteadySource : public CaptureSource {
 public:
  SteadySource(long frames, double fps, std::chrono::milliseconds making)
      : frames_(frames), fps_(fps), making_(making) {}
  bool next(CaptureFrame& frame) override {
    if (index_ >= frames_) return false;
    std::this_thread::sleep_for(making_);
    tinyFrame(index_, frame);
    frame.timeMicros = std::llround(index_ * 1e6 / fps_);
    ++index_;
    return true;
  }
  bool skip() override {
    if (index_ + 1 >= frames_) return false;
    ++index_;
    ++skipped;
    return true;
  }
  double framesPerSecond() const override { return fps_; }
  std::atomic<long> skipped{0};

 private:
  long frames_;
  double fps_;
  std::chrono::milliseconds making_;
  long index_ = 0;
};

// The frames a paced `session` hands a handler that returns at
// once, in order, once the source has ended.
std::vector<long> framesHanded(CaptureSession& session) {
  std::mutex m;
  std::vector<long> seen;
  EXPECT_TRUE(runToEnd(
      session,
      [&](const CaptureBuffer& b) {
        std::lock_guard<std::mutex> lock(m);
        seen.push_back(b.index);
      },
      true));
  return seen;
}

TEST(CaptureSession, APacedSessionPassesOverFramesItCannotMakeInTime) {
  // Made one by one, the 200 frames would take two seconds for a fifth of a
  // second of road: the session passes over the frames it is behind on (not
  // over the ones it has caught up with), still ends on the last one, and
  // counts every frame not handed as late.
  auto owned = std::make_unique<SteadySource>(200, 1000.0, std::chrono::milliseconds(10));
  SteadySource* source = owned.get();
  CaptureSession session(std::move(owned));
  const std::vector<long> seen = framesHanded(session);
  EXPECT_GT(source->skipped.load(), 0);
  EXPECT_GT(seen.size(), 2u);  // more than the first and the last
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 199);
  EXPECT_EQ(static_cast<long>(seen.size()) + session.framesDroppedLate(), 200);
}

TEST(CaptureSession, APacedSessionTakesItsSourcesOwnTimeAndAQuickHandlerMissesNothing) {
  // Three frames at 2 a second are 1 s of road from the first frame to the
  // last: paced, the session takes at least that long, and a handler that
  // returns at once gets every frame (one is only replaced when the handler
  // has not taken it within half a second, and passed over when the session
  // is a second behind).
  CaptureSession session(std::make_unique<SteadySource>(3, 2.0, std::chrono::milliseconds(0)));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(framesHanded(session), (std::vector<long>{0, 1, 2}));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(session.framesDroppedLate(), 0);
}

// A source whose read never returns (a camera that stops delivering, a
// stalled share) holds a stop up for about a second, not for as long as
// the read: the stop lets the read go, and once it has returned no handler
// is called again. The read returns only after the session is gone, and
// the thread that made it ends touching nothing of the session's.
TEST(CaptureSession, StopLetsGoOfAReadThatDoesNotReturn) {
  for (const bool paced : {false, true}) {
    SCOPED_TRACE(paced ? "paced" : "unpaced");
    auto gate = std::make_shared<StuckSourceGate>();
    // Whatever happens, the read returns in the end, so that a session
    // that waits for it is seen to have waited.
    std::thread unstick([gate] {
      gate->waitFor(std::chrono::seconds(10), [&] { return gate->destroyed; });
      gate->release();
    });
    std::atomic<long> handled{0};
    std::atomic<bool> stopped{false};
    std::atomic<long> handledAfterStop{0};
    std::atomic<bool> endedAfterStop{false};
    auto session = std::make_unique<CaptureSession>(std::make_unique<StuckSource>(gate, 3));
    ASSERT_TRUE(session->start(
        [&](const CaptureBuffer&) {
          ++handled;
          if (stopped) ++handledAfterStop;
        },
        [&](const std::string&) {
          if (stopped) endedAfterStop = true;
        },
        paced));
    ASSERT_TRUE(gate->waitFor(std::chrono::seconds(10), [&] { return gate->stuck; }));
    const auto t0 = std::chrono::steady_clock::now();
    session->stop();
    stopped = true;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - t0);
    EXPECT_LT(took.count(), 1500);
    EXPECT_FALSE(session->running());
    session.reset();
    EXPECT_LE(handled.load(), 3);
    // Let the read return: it must find nothing of the session's to touch
    // (the sanitizer build sees any use of freed memory).
    gate->release();
    EXPECT_TRUE(gate->waitFor(std::chrono::seconds(10), [&] { return gate->destroyed; }));
    unstick.join();
    EXPECT_EQ(gate->framesAfterRelease, 1);
    EXPECT_EQ(handledAfterStop.load(), 0);
    EXPECT_FALSE(endedAfterStop.load());
  }
}

TEST(CaptureSession, WithoutSourceOrHandlerItDoesNotStart) {
  CaptureSession none(nullptr);
  EXPECT_FALSE(none.start([](const CaptureBuffer&) {}));
  CaptureSession noHandler(shortScene(0.1));
  EXPECT_FALSE(noHandler.start(nullptr));
}

}  // namespace
}  // namespace velmora
