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
  const size_t rowBytes = static_cast<size_t>(width > 0 ? width : 0) * 4;
  if (!base || width <= 0 || height <= 0 || bytesPerRow < rowBytes) return false;
  {
    std::lock_guard<std::mutex> l(mLock);
    if (mJobs.size() >= mCapacity) {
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
    mJobs.push_back(std::move(f));
  }
  mWake.notify_one();
  return true;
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
    if (mJobs.empty()) break;  // quitting with nothing left
    MovieFrame f = std::move(mJobs.front());
    mJobs.pop_front();
    mBusy = true;
    l.unlock();
    if (mWriter) mWriter(f);
    l.lock();
    mBusy = false;
    if (mJobs.empty()) mIdle.notify_all();
  }
  mIdle.notify_all();
}
