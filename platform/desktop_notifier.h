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
  // Shows `body` under the title `summary`. `clicked` runs on the main
  // thread if the user clicks the notification. False, with nothing shown,
  // when the desktop has no notification service.
  virtual bool notify(const std::string& summary, const std::string& body,
                      std::function<void()> clicked) = 0;
};

// The freedesktop.org notification service on the session bus (D-Bus).
// Without a session bus, or without the service on it, notify() is false.
// Built with the screens; needs a running QCoreApplication.
std::unique_ptr<DesktopNotifier> makeDBusNotifier();

class RecordingDesktopNotifier : public DesktopNotifier {
 public:
  bool notify(const std::string& summary, const std::string& body,
              std::function<void()> clicked) override {
    if (!available) return false;
    shown.push_back(summary + ": " + body);
    lastClicked = std::move(clicked);
    return true;
  }
  bool available = true;
  std::vector<std::string> shown;
  std::function<void()> lastClicked;
};

}  // namespace platform

#endif
