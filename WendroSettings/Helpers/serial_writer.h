#ifndef VELMORA_WENDROSETTINGS_HELPERS_SERIAL_WRITER_H
#define VELMORA_WENDROSETTINGS_HELPERS_SERIAL_WRITER_H

// One background thread that runs writes in the order they were posted, so
// the last change posted is the last one written. The thread starts with
// the first write; flush() waits until every write posted has run; the
// destructor flushes, then ends the thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class SerialWriter {
 public:
  SerialWriter() = default;
  ~SerialWriter();
  SerialWriter(const SerialWriter&) = delete;
  SerialWriter& operator=(const SerialWriter&) = delete;

  void post(std::function<void()> write);
  void flush();

 private:
  void run();

  std::mutex mLock;
  std::condition_variable mWake;  // work posted, or the end
  std::condition_variable mIdle;  // the queue ran dry
  std::deque<std::function<void()>> mQueue;
  bool mBusy = false;
  bool mEnding = false;
  std::thread mThread;
};

#endif
