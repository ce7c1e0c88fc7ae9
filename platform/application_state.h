#ifndef VELMORA_PLATFORM_APPLICATION_STATE_H
#define VELMORA_PLATFORM_APPLICATION_STATE_H

// Whether the app is in the foreground ("active") or not ("background"), and
// the moments it changes. On a desktop the window shown or restored is
// active; minimised, closed, or the process asked to quit (SIGTERM and
// SIGINT included) is the background. Tests turn a scripted one by hand:
// nothing changes the state by itself there.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace platform {

enum class AppStateChange { DidBecomeActive, DidEnterBackground };

class ApplicationState {
 public:
  using Observer = std::function<void(AppStateChange)>;
  virtual ~ApplicationState() = default;
  bool isActive() const { return mActive; }
  // Every observer hears every change; the returned id removes it again.
  int addObserver(Observer o) {
    mObservers.push_back({++mNextId, std::move(o)});
    return mNextId;
  }
  void removeObserver(int id) {
    for (auto it = mObservers.begin(); it != mObservers.end(); ++it)
      if (it->first == id) {
        mObservers.erase(it);
        return;
      }
  }

 protected:
  // Each tells the observers only when the state really changes.
  void becameActive() { change(true); }
  void enteredBackground() { change(false); }

 private:
  void change(bool active) {
    if (active == mActive) return;
    mActive = active;
    auto copy = mObservers;  // an observer may remove itself
    for (auto& o : copy)
      o.second(active ? AppStateChange::DidBecomeActive : AppStateChange::DidEnterBackground);
  }
  bool mActive = false;  // a process starts in the background until its window shows
  std::vector<std::pair<int, Observer>> mObservers;
  int mNextId = 0;
};

class ScriptedApplicationState : public ApplicationState {
 public:
  void becomeActive() { becameActive(); }
  void enterBackground() { enteredBackground(); }
};

// The desktop's: follows a window and the application, and turns SIGTERM
// and SIGINT into the background followed by a quit of the event loop.
// Needs a running QApplication; one per process.
class WindowApplicationState : public ApplicationState {
 public:
  // From now on the state follows `window` (active at once when it is
  // shown and not minimised).
  virtual void follow(QWidget* window) = 0;
};
std::unique_ptr<WindowApplicationState> makeWindowApplicationState();

}  // namespace platform

#endif
