#ifndef VELMORA_APP_SCREENS_COMPANION_SERVICES_H
#define VELMORA_APP_SCREENS_COMPANION_SERVICES_H

// What the phone screen, the favourites, the music player and the car
// locator are handed instead of reaching for the phone's services. Whoever
// opens them fills what it has; a service left empty falls back to the
// desktop's own (noted per field) or is simply not used.

#include <functional>
#include <string>

class AppDelegate;
class Statistics;
namespace platform {
class Analytics;
class LocationSource;
class MusicPlayer;
class OrientationSource;
class SettingsStore;
class SoundPlayer;
class UrlOpener;
}  // namespace platform

struct CompanionServices {
  // User defaults; empty: the process-wide store.
  platform::SettingsStore* defaults = nullptr;
  // Opens "tel:" URLs; empty: the application delegate's opener, else none
  // (every call then fails with its alert).
  platform::UrlOpener* urlOpener = nullptr;
  // The keypad's tones; empty: the compiled-in sounds.
  platform::SoundPlayer* sounds = nullptr;
  // Usage analytics; empty: the application delegate's second client.
  platform::Analytics* tracker = nullptr;
  // The system music player; empty: the desktop's, over MPRIS, made once
  // per process.
  platform::MusicPlayer* musicPlayer = nullptr;
  // The driving screen's position source (the car locator's user location)
  // and how the device is held; empty: no position, held landscape.
  platform::LocationSource* location = nullptr;
  platform::OrientationSource* orientation = nullptr;
  // Its flags (bDontShowOrientationAlert); empty: AppDelegate::shared().
  AppDelegate* app = nullptr;
  // The return reminder after a call (delay in seconds, alert text); empty:
  // no reminder.
  std::function<void(double seconds, const std::string& text)> scheduleReturnReminder;

  platform::SettingsStore& settings() const;
  AppDelegate* appDelegate() const;
  platform::UrlOpener* opener() const;
  platform::Analytics* analytics() const;
  // The music player handed in, else the desktop's (the player named by the
  // "MusicPlayer" setting when it is first made).
  platform::MusicPlayer* systemMusicPlayer() const;
};

// One usage event of the screens (category "Velmora iOS", label "iOS",
// value 99); a send that is refused is logged as "error in trackEvent".
void sendScreenEvent(const CompanionServices& s, const char* action);

// Adds one to a usage counter of the current drive record, when there is one.
void countInDriveRecord(int Statistics::*counter);

#endif
