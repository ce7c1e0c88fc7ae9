#include "app/driving/movie_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

TEST(MovieWritingQueue, WritesCopiesOfTheFramesInOrder) {
  std::vector<MovieFrame> written;
  {
    MovieWritingQueue q(4, [&](const MovieFrame& f) { written.push_back(f); });
    // Padded rows: only the pixels are kept.
    std::vector<uint8_t> buffer(2 * 12, 0);
    for (int i = 0; i < 3; ++i) {
      buffer[0] = static_cast<uint8_t>(i);
      ASSERT_TRUE(q.hand(buffer.data(), 12, 2, 2, i * 1000));
      buffer[0] = 0xEE;  // the caller's buffer is reused at once
    }
    q.drain();
  }
  ASSERT_EQ(written.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(written[i].bgra.size(), 16u);
    EXPECT_EQ(written[i].bgra[0], i);
    EXPECT_EQ(written[i].timeMicros, i * 1000);
  }
}

TEST(MovieWritingQueue, DropsFramesWhileTheWriterIsBehind) {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> writes{0};
  MovieWritingQueue q(2, [&](const MovieFrame&) {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [&] { return open; });
    ++writes;
  });
  std::vector<uint8_t> px(4 * 4, 1);
  int taken = 0;
  for (int i = 0; i < 10; ++i) taken += q.hand(px.data(), 8, 2, 2, i) ? 1 : 0;
  // One frame in the writer's hands at most, two waiting: the rest dropped.
  EXPECT_LE(taken, 3);
  EXPECT_GE(taken, 2);
  EXPECT_EQ(q.dropped(), 10 - taken);
  {
    std::lock_guard<std::mutex> l(m);
    open = true;
  }
  cv.notify_all();
  q.drain();
  EXPECT_EQ(writes.load(), taken);
}

TEST(MovieWritingQueue, RefusesABufferTooSmallForItsSize) {
  MovieWritingQueue q(2, {});
  std::vector<uint8_t> px(16, 0);
  EXPECT_FALSE(q.hand(px.data(), 4, 2, 2, 0));  // rows of 2 pixels need 8 bytes
  EXPECT_FALSE(q.hand(nullptr, 8, 2, 2, 0));
  EXPECT_FALSE(q.hand(px.data(), 8, 0, 2, 0));
}

TEST(MovieWritingQueue, WritersOwnJobsRunInOrderWithTheFramesAndAreNeverDropped) {
  std::vector<std::string> order;  // touched by the queue's thread only, read after
  MovieWritingQueue q(1, [&](const MovieFrame& f) {
    order.push_back("frame " + std::to_string(f.timeMicros));
  });
  std::vector<uint8_t> px(16, 0);
  q.post([&] { order.push_back("make"); });
  ASSERT_TRUE(q.hand(px.data(), 8, 2, 2, 1));
  // A finish waits for the frames queued before it, and is taken even when
  // the queue holds as many frames as it may.
  q.postAndWait([&] { order.push_back("finish"); });
  EXPECT_EQ(order, std::vector<std::string>({"make", "frame 1", "finish"}));
}

}  // namespace
