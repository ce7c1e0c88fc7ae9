// The termination signals through a self-pipe: the handler writes the
// signal's number, and a socket notifier hands it to the event loop.

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "platform/application_state.h"
#include "platform/log.h"

namespace platform {

namespace {

// Made once, before any handler can write to it; only the event loop's
// thread touches the notifier.
int gSignalPipe[2] = {-1, -1};
QSocketNotifier* gWatcher = nullptr;

void onSignal(int signal) {
  const char byte = static_cast<char>(signal);
  // Nothing else is safe here; a full pipe already holds a request.
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}

void setDispositions(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : kTerminationSignals) ::sigaction(s, &sa, nullptr);
}

// The signal read last, 0 when none was waiting.
int readSignals() {
  char buf[16];
  int last = 0;
  ssize_t got = 0;
  while ((got = ::read(gSignalPipe[0], buf, sizeof buf)) > 0) last = buf[got - 1];
  return last;
}

}  // namespace

void onTerminationSignals(QObject* owner, std::function<void(int signal)> handler) {
  if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    logLine("termination signals end the process at once: no pipe for them");
    return;
  }
  if (QSocketNotifier* previous = gWatcher) {
    gWatcher = nullptr;
    delete previous;
  }
  // A byte left from a signal that came as the previous handler went is no
  // request of this one's.
  readSignals();
  auto* watcher = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, owner);
  gWatcher = watcher;
  QObject::connect(watcher, &QSocketNotifier::activated, watcher, [handler = std::move(handler)] {
    if (const int signal = readSignals()) handler(signal);
  });
  QObject::connect(watcher, &QObject::destroyed, [watcher] {
    if (gWatcher != watcher) return;  // replaced: the signals stay handled
    gWatcher = nullptr;
    setDispositions(SIG_DFL);
  });
  setDispositions(onSignal);
}

}  // namespace platform
