#include "WendroSettings/Helpers/serial_writer.h"

SerialWriter::~SerialWriter() {
  {
    std::unique_lock<std::mutex> l(mLock);
    mIdle.wait(l, [this] { return mQueue.empty() && !mBusy; });
    mEnding = true;
  }
  mWake.notify_all();
  if (mThread.joinable()) mThread.join();
}

void SerialWriter::post(std::function<void()> write) {
  {
    std::lock_guard<std::mutex> l(mLock);
    mQueue.push_back(std::move(write));
    if (!mThread.joinable()) mThread = std::thread([this] { run(); });
  }
  mWake.notify_all();
}

void SerialWriter::flush() {
  std::unique_lock<std::mutex> l(mLock);
  mIdle.wait(l, [this] { return mQueue.empty() && !mBusy; });
}

void SerialWriter::run() {
  std::unique_lock<std::mutex> l(mLock);
  for (;;) {
    mWake.wait(l, [this] { return mEnding || !mQueue.empty(); });
    if (mQueue.empty()) return;  // ending, nothing left
    std::function<void()> write = std::move(mQueue.front());
    mQueue.pop_front();
    mBusy = true;
    l.unlock();
    write();
    l.lock();
    mBusy = false;
    if (mQueue.empty()) mIdle.notify_all();
  }
}
