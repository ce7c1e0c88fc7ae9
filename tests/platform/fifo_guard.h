#ifndef VELMORA_TESTS_PLATFORM_FIFO_GUARD_H
#define VELMORA_TESTS_PLATFORM_FIFO_GUARD_H

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <utility>

// Runs `work`, which may wrongly wait for a writer on the FIFO at `fifo`. If
// it has not finished within `seconds`, the FIFO is opened for writing and
// closed again, which releases any reader blocked on it, and the result is
// false: the work blocked. A test therefore fails instead of hanging.
template <typename Work>
bool finishesWithoutBlockingOn(const std::string& fifo, Work&& work, int seconds = 10) {
  auto done = std::async(std::launch::async, std::forward<Work>(work));
  if (done.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready) {
    done.get();
    return true;
  }
  // O_RDWR never waits on a FIFO under Linux: it is its own writer.
  const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

#endif
