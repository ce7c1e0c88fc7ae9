#ifndef VELMORA_PLATFORM_APPLICATION_STATE_H
#define VELMORA_PLATFORM_APPLICATION_STATE_H

// Whether the app is in the foreground ("active") or not ("background"), and
// the moments it changes. On a desktop the window shown or restored is
// active; minimised, closed, or the process asked to quit (the termination
// signals below included) is the background. Tests turn a scripted one by hand:
// nothing changes the state by itself there.

#include <csignal>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/observer_list.h"

class QObject;
class QWidget;

namespace platform {

enum class AppStateChange { DidBecomeActive, DidEnterBackground };

class ApplicationState {
 public:
  using Observer = std::function<void(AppStateChange)>;
  virtual ~ApplicationState() = default;
  bool isActive() const { return mActive; }
  // Every observer hears every change; the returned id removes it again.
  int addObserver(Observer o) { return mObservers.add(std::move(o)); }
  void removeObserver(int id) { mObservers.remove(id); }
  size_t observerCount() const { return mObservers.size(); }

 protected:
  // Each tells the observers only when the state really changes.
  void becameActive() { change(true); }
  void enteredBackground() { change(false); }

 private:
  void change(bool active) {
    if (active == mActive) return;
    mActive = active;
    mObservers.notify(active ? AppStateChange::DidBecomeActive : AppStateChange::DidEnterBackground);
  }
  bool mActive = false;  // a process starts in the background until its window shows
  ObserverList<AppStateChange> mObservers;
};

class ScriptedApplicationState : public ApplicationState {
 public:
  void becomeActive() { becameActive(); }
  void enterBackground() { enteredBackground(); }
};

// The desktop's: follows a window and the application, and turns the
// termination signals into the background followed by a quit of the event
// loop. Needs a running QApplication; one per process.
class WindowApplicationState : public ApplicationState {
 public:
  // From now on the state follows `window` (active at once when it is
  // shown and not minimised).
  virtual void follow(QWidget* window) = 0;
};
std::unique_ptr<WindowApplicationState> makeWindowApplicationState();

// The signals that ask the app to end as closing its window does: SIGTERM,
// SIGINT, SIGHUP (the terminal it was started from was closed) and SIGQUIT.
// From the first call on none of them ends the process at once: each calls
// `handler` with its number on the event loop of the calling thread, which
// ends what it must end with nothing half-written (a signal handler may only
// write a byte; the loop does the rest). One handler at a time: the last
// given, for as long as `owner` lives; once it has gone the signals end the
// process again. Needs a QCoreApplication.
inline constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
void onTerminationSignals(QObject* owner, std::function<void(int signal)> handler);

}  // namespace platform

#endif
