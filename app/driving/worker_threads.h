#ifndef VELMORA_APP_DRIVING_WORKER_THREADS_H
#define VELMORA_APP_DRIVING_WORKER_THREADS_H

// Threads started one per piece of work (a drive closed when the app enters
// the background, the send of cached uploads when it becomes active). Each
// start first joins the threads whose work has ended, so however long the
// session, only the threads still at work are kept.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

class WorkerThreads {
 public:
  WorkerThreads() = default;
  ~WorkerThreads() { joinAll(); }
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Runs `work` (any callable, move-only ones too) on a thread of its own.
  template <class Work>
  void start(Work&& work) {
    joinEnded();
    std::lock_guard<std::mutex> l(mLock);
    mWorkers.emplace_back();
    Worker* w = &mWorkers.back();
    // The thread marks its end under the lock, which this start holds until
    // the thread object is stored.
    w->thread = std::thread([this, w, work = std::forward<Work>(work)]() mutable {
      work();
      std::lock_guard<std::mutex> done(mLock);
      w->ended = true;
      mEnded.notify_all();
    });
  }

  // Joins every thread started before the call (threads started meanwhile
  // are left for the next call).
  void joinAll() { joinWhere(false); }
  // Waits at most `limit` for every thread's work to end; true when it has.
  bool waitUntilEnded(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> l(mLock);
    return mEnded.wait_for(l, limit, [this] {
      for (const Worker& w : mWorkers)
        if (!w.ended) return false;
      return true;
    });
  }
  // Threads started and not joined yet.
  size_t kept() const {
    std::lock_guard<std::mutex> l(mLock);
    return mWorkers.size();
  }
  // Threads whose work has not ended.
  size_t working() const {
    std::lock_guard<std::mutex> l(mLock);
    size_t n = 0;
    for (const Worker& w : mWorkers) n += w.ended ? 0 : 1;
    return n;
  }

 private:
  struct Worker {
    std::thread thread;
    bool ended = false;
  };
  void joinEnded() { joinWhere(true); }
  void joinWhere(bool endedOnly) {
    std::list<Worker> taken;
    {
      std::lock_guard<std::mutex> l(mLock);
      for (auto it = mWorkers.begin(); it != mWorkers.end();) {
        auto next = std::next(it);
        if (!endedOnly || it->ended) taken.splice(taken.end(), mWorkers, it);
        it = next;
      }
    }
    for (Worker& w : taken)
      if (w.thread.joinable()) w.thread.join();
  }

  mutable std::mutex mLock;
  mutable std::condition_variable mEnded;
  std::list<Worker> mWorkers;  // list: a worker's address stays while it runs
};

#endif
