/*
 * Frames and jobs pass through one worker thread in the order they were queued. hand copies a
 * frame in and counts it against mCapacity, post queues jobs that are not counted and never
 * dropped, and run executes each job outside the lock. drain waits on mIdle until the queue is
 * empty and nothing is running. The destructor sets mQuit and joins only once the queue is empty.
 */
#include "app/driving/movie_queue.h"

#include <cstring>

MovieWritingQueue::MovieWritingQueue(size_t capacity, Writer writer)
    : mCapacity(capacity), mWriter(std::move(writer)), mThread(&MovieWritingQueue::run, this) {}

MovieWritingQueue::~MovieWritingQueue() {
  {
    std::lock_guard<std::mutex> l(mLock);
    mQuit = true;
  }
  mWake.notify_all();
  mThread.join();
}

bool MovieWritingQueue::hand(const uint8_t* base, size_t bytesPerRow, int width, int height,
                             int64_t timeMicros) {
  // Example: width 960 gives 3840 bytes per row. A negative width is clamped to 0 before the cast,
  // so it cannot wrap to a huge size_t.
  const size_t rowBytes = static_cast<size_t>(width > 0 ? width : 0) * 4;
  if (!base || width <= 0 || height <= 0 || bytesPerRow < rowBytes) return false;
  {
    std::lock_guard<std::mutex> l(mLock);
    // Only frames count toward the capacity; a capacity of 0 drops every frame.
    if (mFramesQueued >= mCapacity) {
      ++mDropped;
      return false;
    }
  }
  // Copied outside the lock: only the capture queue hands frames in.
  MovieFrame f;
  f.width = width;
  f.height = height;
  f.timeMicros = timeMicros;
  f.bgra.resize(rowBytes * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(&f.bgra[rowBytes * y], base + bytesPerRow * y, rowBytes);
  {
    std::lock_guard<std::mutex> l(mLock);
    mJobs.push_back(Job{std::move(f), {}});
    ++mFramesQueued;
  }
  mWake.notify_one();
  return true;
}

void MovieWritingQueue::post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> l(mLock);
    mJobs.push_back(Job{MovieFrame(), std::move(job)});
  }
  mWake.notify_one();
}

void MovieWritingQueue::postAndWait(std::function<void()> job) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // The job captures locals by reference, which works only because this call blocks until the job
  // has run. Calling it from a job on this queue would wait on the worker itself.
  post([&] {
    job();
    std::lock_guard<std::mutex> l(m);
    done = true;
    cv.notify_all();
  });
  std::unique_lock<std::mutex> l(m);
  cv.wait(l, [&] { return done; });
}

long MovieWritingQueue::dropped() const {
  std::lock_guard<std::mutex> l(mLock);
  return mDropped;
}

void MovieWritingQueue::drain() {
  std::unique_lock<std::mutex> l(mLock);
  mIdle.wait(l, [this] { return mJobs.empty() && !mBusy; });
}

void MovieWritingQueue::run() {
  std::unique_lock<std::mutex> l(mLock);
  for (;;) {
    mWake.wait(l, [this] { return mQuit || !mJobs.empty(); });
    // While quitting, the loop keeps taking jobs until none remain, so frames queued before
    // destruction are still written.
    if (mJobs.empty()) break;  // quitting with nothing left
    Job job = std::move(mJobs.front());
    mJobs.pop_front();
    // Only frames decrement the count, matching the increment in hand.
    if (!job.control) --mFramesQueued;
    mBusy = true;
    l.unlock();
    if (job.control)
      job.control();
    else if (mWriter)
      mWriter(job.frame);
    l.lock();
    mBusy = false;
    // drain's predicate also checks mBusy, so it wakes only after the last job has finished, not
    // merely once it has been taken.
    if (mJobs.empty()) mIdle.notify_all();
  }
  mIdle.notify_all();
}
