// What a long session keeps: the worker threads of ended work are joined at
// the next start, and the screen keeps only its latest frame steps.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/driving/worker_threads.h"
#include "driving_screen_rig.h"

namespace {

TEST(WorkerThreads, AStartJoinsTheThreadsWhoseWorkHasEnded) {
  WorkerThreads workers;
  std::atomic<int> ran{0};
  for (int i = 0; i < 20; ++i) {
    workers.start([&ran] { ++ran; });
    ASSERT_TRUE(spinUntil([&] { return workers.working() == 0; }));
    // The one just ended is kept until the next start.
    EXPECT_EQ(workers.kept(), 1u) << i;
  }
  workers.joinAll();
  EXPECT_EQ(workers.kept(), 0u);
  EXPECT_EQ(ran, 20);
}

TEST(WorkerThreads, WorkStillRunningIsKeptAndJoinedByJoinAll) {
  WorkerThreads workers;
  std::atomic<bool> release{false};
  std::atomic<int> ended{0};
  // Move-only work is accepted.
  auto token = std::make_unique<int>(7);
  workers.start([&, token = std::move(token)] {
    while (!release) std::this_thread::yield();
    ended += *token;
  });
  workers.start([&] { ++ended; });
  ASSERT_TRUE(spinUntil([&] { return workers.working() == 1; }));
  workers.start([&] { ++ended; });
  // The blocked one stays; the ended one was joined by the start.
  EXPECT_EQ(workers.kept(), 2u);
  release = true;
  workers.joinAll();
  EXPECT_EQ(ended, 9);
  EXPECT_EQ(workers.kept(), 0u);
}

class LongSession : public DrivingScreenRig {};

TEST_F(LongSession, ActivationsAndBackgroundEntriesKeepOnlyTheirLiveThreads) {
  makeScreen();
  for (size_t i = 0; i < 12; ++i) {
    appState.becomeActive();
    appState.enterBackground();
    platform::advanceManualTimeMillis(1000);
    // This round's drive is sent: its work has ended or is ending.
    ASSERT_TRUE(spinUntil([&] { return server.requests().size() == i + 1; }));
    // At most this round's two threads and the last round's, never one
    // per round.
    EXPECT_LE(screen->workerThreadsKept(), 4u) << i;
  }
  // Every background entry closed and sent its drive.
  screen->waitForBackgroundWork();
  screen->waitForCachedUploadFlushes();
  EXPECT_EQ(screen->workerThreadsKept(), 0u);
  EXPECT_EQ(server.requests().size(), 12u);
}

TEST_F(LongSession, TheScreenKeepsOnlyItsLatestFrameSteps) {
  makeScreen();
  long seen = 0;
  screen->onFrameStep = [&](const FrameStep&) { ++seen; };
  const long total = static_cast<long>(MainViewController::kKeptFrameSteps) + 40;
  for (long i = 0; i < total; ++i) screen->processImage();
  EXPECT_EQ(seen, total);
  EXPECT_EQ(screen->frameSteps().size(), MainViewController::kKeptFrameSteps);
}

}  // namespace
