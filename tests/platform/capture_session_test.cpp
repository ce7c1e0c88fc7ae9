/*
 * Tests CaptureSession fed by a synthetic scene source. start hands each frame buffer to a handler
 * that runs on a thread other than the test's, then calls an end handler with an empty error once
 * the scene runs out. stop ends a paced session soon after it is called, and a session without a
 * source or a handler refuses to start. Because the handlers run on the session's thread, frame
 * data is collected under a mutex, and the test thread waits on a condition variable that the end
 * handler sets.
 */
#include "platform/capture_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <vector>

#include "platform/capture_scene.h"

namespace velmora {
namespace {

// Builds a scene from the "empty" preset, cut to `seconds` long. EXPECT_TRUE reports a missing
// preset, but the source is built all the same.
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
        // Frame times come from the index at 30 fps. For example, index 3 gives llround(3e6 / 30)
        // = 100000 microseconds.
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
    // The 60 s limit makes a session that never ends fail the test instead of hanging it.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ended; }));
  }
  session.stop();
  EXPECT_FALSE(session.running());
  // A scene 0.3 s long at 30 fps is nine frames, with indices 0 to 8 delivered in order.
  EXPECT_EQ(seen, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(endError.empty());
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(CaptureSession, StopEndsAPacedSessionAfterTheFrameInHand) {
  CaptureSession session(shortScene(60.0));  // a minute of frames at camera pace
  std::atomic<long> count{0};
  // The third argument asks for pacing at camera speed, and the empty end handler is allowed.
  ASSERT_TRUE(session.start([&](const CaptureBuffer&) { ++count; }, {}, true));
  while (count.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto t0 = std::chrono::steady_clock::now();
  session.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_FALSE(session.running());
  // Sixty seconds at 30 fps would be 1800 frames, so any smaller count shows that stop cut the
  // scene short.
  EXPECT_LT(count.load(), 1800);
  session.stop();  // twice is harmless
}

TEST(CaptureSession, WithoutSourceOrHandlerItDoesNotStart) {
  CaptureSession none(nullptr);
  EXPECT_FALSE(none.start([](const CaptureBuffer&) {}));
  CaptureSession noHandler(shortScene(0.1));
  EXPECT_FALSE(noHandler.start(nullptr));
}

}  // namespace
}  // namespace velmora
