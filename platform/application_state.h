#ifndef VELMORA_PLATFORM_APPLICATION_STATE_H
#define VELMORA_PLATFORM_APPLICATION_STATE_H

// Whether the app is in the foreground ("active") or not ("background"), and
// the moments it changes. On a desktop the window shown or restored is
// active; minimised, closed, or the process asked to quit (the termination
// signals below included) is the background. Tests turn a scripted one by hand:
// nothing changes the state by itself there.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/observer_list.h"
#include "platform/termination_signals.h"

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

// The termination signals (see termination_signals.h) end the app as
// closing its window does. From the first call on they are caught: the
// first that comes calls `handler` with its number, once, on the event
// loop of the calling thread, which ends what it must end with nothing
// half-written (a signal that came before, while the process was starting,
// is handed over as soon as that loop runs); later ones change nothing. One
// handler at a time: the last given, for as long as `owner` lives; once it
// has gone, and no signal came, the signals end the process again. Needs a
// QCoreApplication.
void onTerminationSignals(QObject* owner, std::function<void(int signal)> handler);

}  // namespace platform

#endif
