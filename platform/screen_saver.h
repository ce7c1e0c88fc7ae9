#ifndef VELMORA_PLATFORM_SCREEN_SAVER_H
#define VELMORA_PLATFORM_SCREEN_SAVER_H

// Keeps the desktop from blanking or dimming the screen while the driving
// screen runs (the phone's idle timer switched off).

#include <memory>
#include <string>

namespace platform {

class ScreenSaverInhibitor {
 public:
  virtual ~ScreenSaverInhibitor() = default;
  // Holds the screen saver off until release(); false when the desktop
  // offers no way to (nothing is held then). A second hold keeps the first.
  virtual bool inhibit(const std::string& reason) = 0;
  // Lets the screen saver act again; nothing when nothing is held.
  virtual void release() = 0;
  virtual bool inhibited() const = 0;
};

// The freedesktop.org ScreenSaver interface on the session bus (D-Bus), or
// on the bus at `busAddress`. Its calls never wait for the desktop or its
// bus: inhibit() is true once the hold is asked for, the desktop's cookie
// comes later, and a refusal then (or a desktop without the service, or a
// bus that does not answer) ends inhibited(); the refusal or the missing
// service is logged. inhibit() is false at once when the bus was given up
// on already. A release before the cookie came lets go of it when it comes,
// also after the inhibitor is gone. Built with the widget kit; needs a
// running QCoreApplication on this thread.
std::unique_ptr<ScreenSaverInhibitor> makeDBusScreenSaverInhibitor(
    const std::string& busAddress = std::string());

class RecordingScreenSaverInhibitor : public ScreenSaverInhibitor {
 public:
  bool inhibit(const std::string& reason) override {
    if (!available) return false;
    if (!held) ++holds;
    held = true;
    lastReason = reason;
    return true;
  }
  void release() override {
    if (held) ++releases;
    held = false;
  }
  bool inhibited() const override { return held; }
  bool available = true;
  bool held = false;
  int holds = 0, releases = 0;
  std::string lastReason;
};

}  // namespace platform

#endif
