// The termination signals on an event loop: a socket notifier on the
// catch's wake-up descriptor hands the first signal to the handler.

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>

#include "platform/application_state.h"
#include "platform/log.h"

namespace platform {

namespace {

// Only the event loop's thread touches the notifier.
QSocketNotifier* gWatcher = nullptr;

}  // namespace

void onTerminationSignals(QObject* owner, std::function<void(int signal)> handler) {
  // Caught from here on, before the previous handler lets go, so that the
  // signals never end the process in between.
  auto* caught = new TerminationSignalCatch;
  const int descriptor = terminationWakeUpDescriptor();
  if (descriptor < 0) {
    delete caught;
    logLine("termination signals end the process at once: no pipe for them");
    return;
  }
  if (QSocketNotifier* previous = gWatcher) {
    gWatcher = nullptr;
    delete previous;
  }
  auto* watcher = new QSocketNotifier(descriptor, QSocketNotifier::Read, owner);
  gWatcher = watcher;
  auto handOver = [handler = std::move(handler)] {
    drainTerminationWakeUps();
    int signal = 0;
    if (takeTerminationSignal(signal)) handler(signal);
  };
  QObject::connect(watcher, &QSocketNotifier::activated, watcher, handOver);
  // A signal that came before (the process still starting) ends it as soon
  // as the loop runs, even when its wake-up was read by an earlier handler.
  if (terminationSignal() != 0) QMetaObject::invokeMethod(watcher, handOver, Qt::QueuedConnection);
  QObject::connect(watcher, &QObject::destroyed, [watcher, caught] {
    if (gWatcher == watcher) gWatcher = nullptr;
    delete caught;
  });
}

}  // namespace platform
