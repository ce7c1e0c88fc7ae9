#ifndef VELMORA_APP_DRIVING_MOVIE_QUEUE_H
#define VELMORA_APP_DRIVING_MOVIE_QUEUE_H

// The serial "Movie Writing Queue": considered frames are handed to it while
// a movie is being recorded, without waiting. The camera buffer is valid only
// during the capture call, so each job holds its own copy of the frame; the
// queue holds at most `capacity` frames (about 2 MB each at 960x540) and drops
// a frame handed to it while it is full, so a slow writer can never eat the
// memory. The writer's own jobs (making it, finishing it) go through the
// same queue, so they run in order with the frames and never beside them.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct MovieFrame {
  std::vector<uint8_t> bgra;  // rows of width * 4 bytes
  int width = 0;
  int height = 0;
  int64_t timeMicros = 0;     // presentation time
};

class MovieWritingQueue {
 public:
  using Writer = std::function<void(const MovieFrame&)>;

  MovieWritingQueue(size_t capacity, Writer writer);
  ~MovieWritingQueue();  // finishes the frames already queued
  MovieWritingQueue(const MovieWritingQueue&) = delete;
  MovieWritingQueue& operator=(const MovieWritingQueue&) = delete;

  // Copies the frame and queues it; false (the frame dropped) when the queue
  // is full or the buffer is too small for the size given.
  bool hand(const uint8_t* base, size_t bytesPerRow, int width, int height, int64_t timeMicros);

  // Queues a job of the writer's own, after the frames already queued; it
  // is never dropped.
  void post(std::function<void()> job);
  // Queues `job` and waits until it has run.
  void postAndWait(std::function<void()> job);

  long dropped() const;
  // Waits until every queued frame has been written (tests, stop of recording).
  void drain();

 private:
  void run();

  const size_t mCapacity;
  Writer mWriter;
  mutable std::mutex mLock;
  std::condition_variable mWake;
  std::condition_variable mIdle;
  struct Job {
    MovieFrame frame;
    std::function<void()> control;  // set: a job of the writer's own
  };
  std::deque<Job> mJobs;
  size_t mFramesQueued = 0;
  bool mBusy = false;
  bool mQuit = false;
  long mDropped = 0;
  std::thread mThread;
};

#endif
