// The termination signals through a self-pipe: the handler keeps the first
// signal's number and writes a byte, nothing more (nothing else is safe in
// a handler); whoever waits for the ending reads the rest.

#include "platform/termination_signals.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "platform/log.h"

namespace platform {

namespace {

// A handler may only touch lock-free atomics.
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler needs a lock-free int");
std::atomic<int> gFirstSignal{0};
std::atomic<int> gWakeWrite{-1};
std::atomic<bool> gTaken{false};

// The catches living, and the pipe (made once, kept for the process's
// life): only the threads making or ending a catch touch them, one at a
// time.
std::mutex gLock;
int gCatches = 0;
int gWakeRead = -1;

extern "C" void onTerminationSignal(int signal) {
  int none = 0;
  gFirstSignal.compare_exchange_strong(none, signal);
  const int fd = gWakeWrite.load();
  // A full pipe already holds a wake-up.
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, "", 1);
  }
}

void setDispositions(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  // Every other termination signal waits while the handler runs.
  for (int s : kTerminationSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  // One the starter set to be ignored is never ours to hear, nor to give
  // back its default: it stays ignored here and in every process started
  // from here.
  for (int s : kTerminationSignals)
    if (!ignoredByStarter(s)) ::sigaction(s, &sa, nullptr);
}

// A write past the file size limit, or into a pipe whose reader has gone,
// then fails with its errno (EFBIG, EPIPE) for the writer to handle.
extern "C" void onWriteSignal(int) {}

}  // namespace

TerminationSignalCatch::TerminationSignalCatch() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gCatches++ > 0) return;
  if (gWakeRead < 0) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      gWakeRead = fds[0];
      gWakeWrite = fds[1];
    } else {
      logLine("termination signals wake no event loop: no pipe for them");
    }
  }
  // A signal an earlier catch heard (a test running one drive after
  // another) is no request of this one's.
  drainTerminationWakeUps();
  gFirstSignal = 0;
  gTaken = false;
  setDispositions(onTerminationSignal);
}

TerminationSignalCatch::~TerminationSignalCatch() {
  std::lock_guard<std::mutex> lock(gLock);
  if (--gCatches > 0) return;
  // Once a signal came the process is ending: the handler stays, so that a
  // second signal cannot end it before its summary and its exit.
  if (gFirstSignal == 0) setDispositions(SIG_DFL);
}

bool ignoredByStarter(int signal) {
  struct sigaction now {};
  return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

void failWritesInsteadOfSignals() {
  struct sigaction sa {};
  sa.sa_handler = onWriteSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGPIPE, SIGXFSZ})
    if (!ignoredByStarter(s)) ::sigaction(s, &sa, nullptr);
}

int terminationSignal() { return gFirstSignal.load(); }

bool takeTerminationSignal(int& signal) {
  signal = gFirstSignal.load();
  return signal != 0 && !gTaken.exchange(true);
}

int terminationWakeUpDescriptor() { return gWakeRead; }

void drainTerminationWakeUps() {
  char buf[64];
  if (gWakeRead >= 0)
    while (::read(gWakeRead, buf, sizeof buf) > 0) {
    }
}

namespace {
// How every line of a step stopped by a signal begins.
const char kStoppedBySignal[] = "stopped by a signal";
}  // namespace

std::string stoppedBySignal(int signal, const std::string& when) {
  return std::string(kStoppedBySignal) + " (" + ::strsignal(signal) + ") " + when + "\n";
}

}  // namespace platform
