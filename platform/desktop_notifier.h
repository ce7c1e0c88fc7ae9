#ifndef VELMORA_PLATFORM_DESKTOP_NOTIFIER_H
#define VELMORA_PLATFORM_DESKTOP_NOTIFIER_H

// Notifications shown by the desktop outside the app's window (the phone's
// local notifications): a short text the user can click to come back.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Shows `body` under the title `summary`, without waiting for the
  // desktop. `clicked` runs on the main thread if the user clicks the
  // notification. `done` (may be empty) is told once, on the main thread,
  // whether the desktop showed it: false, with nothing shown, when the
  // desktop has no notification service or its session bus does not
  // answer. Neither runs after the notifier is gone.
  virtual void notify(const std::string& summary, const std::string& body,
                      std::function<void()> clicked, std::function<void(bool shown)> done) = 0;
};

// The freedesktop.org notification service on the session bus (D-Bus), or
// on the bus at `busAddress`. Built with the screens; needs a running
// QCoreApplication.
std::unique_ptr<DesktopNotifier> makeDBusNotifier(const std::string& busAddress = std::string());

class RecordingDesktopNotifier : public DesktopNotifier {
 public:
  void notify(const std::string& summary, const std::string& body, std::function<void()> clicked,
              std::function<void(bool shown)> done) override {
    if (available) {
      shown.push_back(summary + ": " + body);
      lastClicked = std::move(clicked);
    }
    if (done) done(available);
  }
  bool available = true;
  std::vector<std::string> shown;
  std::function<void()> lastClicked;
};

}  // namespace platform

#endif
