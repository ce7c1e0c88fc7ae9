#ifndef VELMORA_APP_SCREENS_COMPANION_SERVICES_H
#define VELMORA_APP_SCREENS_COMPANION_SERVICES_H

// What the companion screens (the launch menu, the introduction dialogs, the
// phone screen, the favourites, the music player, the car locator and the
// pages they open) are handed instead of reaching for the phone. The
// driving screen fills one and hands it to the menu and the introduction;
// each screen passes it on to the screens it opens. A service left empty
// falls back to the desktop's own (noted per field) or is simply not used.

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/virtual_screen.h"

class AppDelegate;
class QWidget;
class ReturnReminder;
class ScreenController;
class Statistics;
struct CompanionServices;
namespace platform {
class LocationSource;
class MusicPlayer;
class OrientationSource;
class SettingsStore;
class SoundPlayer;
class UrlOpener;
}  // namespace platform

// Makes a screen the launch menu opens (phone, car locator, settings):
// `closed` is the screen's close report to the menu.
using ScreenMaker = std::function<ScreenController*(
    const CompanionServices& services, const VirtualScreen& screen, std::function<void()> closed)>;

struct CompanionServices {
  // The alert of a shop that cannot be shown: its reason is the message.
  static constexpr const char* kShopAlertTitle = "Shop";
  static constexpr const char* kShopAlertButton = "Close";

  // The application delegate: the flags, the storefront ("shop"), the
  // usage-analytics client, the URL opener and the social-login client;
  // empty: AppDelegate::shared() where a screen needs one.
  AppDelegate* app = nullptr;
  // The user-defaults store; empty: the process-wide store.
  platform::SettingsStore* defaults = nullptr;
  // Each screen with sounds makes its own player (and unloads it alone).
  std::function<std::unique_ptr<platform::SoundPlayer>()> makeSounds;
  // The keypad's tones; empty: the compiled-in sounds.
  platform::SoundPlayer* soundPlayer = nullptr;
  // How the device is held (empty: landscape).
  platform::OrientationSource* orientation = nullptr;
  // The one reminder that brings the driver back after navigation or a call.
  ReturnReminder* reminder = nullptr;
  // The menu's other screens; an empty maker opens a placeholder (the app
  // fills them with the real ones, companion_screens.h).
  ScreenMaker makePhoneScreen, makeCarLocator, makeSettingsScreen;
  // Opens "tel:" URLs; empty: the application delegate's opener, else none
  // (every call then fails with its alert).
  platform::UrlOpener* urlOpener = nullptr;
  // The region ("GB") that numbers called without a country code belong
  // to; empty: the system locale's.
  std::string dialRegion;
  // The system music player; empty: the desktop's, over MPRIS, made once
  // per process.
  platform::MusicPlayer* musicPlayer = nullptr;
  // The driving screen's position source (the car locator's user location);
  // empty: no position.
  platform::LocationSource* location = nullptr;
  // The return reminder after a call (delay in seconds, alert text); the
  // launch menu fills it with its reminder; empty: no reminder.
  std::function<void(double seconds, const std::string& text)> scheduleReturnReminder;

  // Makes the call reminder schedule on `reminder` when none is set.
  void scheduleCallsOnReminder();

  // Sends a usage event through the application delegate; logs "error in
  // trackEvent" when it cannot.
  void trackEvent(const std::string& action) const;
  // The application delegate's bFromMenuButton (false without a delegate).
  bool fromMenuButton() const;
  std::unique_ptr<platform::SoundPlayer> sounds() const;
  // Asks the storefront to show the accessories shop; why it could not is
  // logged and said in an alert over `window` (when there is one).
  void showShop(QWidget* window) const;

  platform::SettingsStore& settings() const;
  AppDelegate* appDelegate() const;
  platform::UrlOpener* opener() const;
  // The music player handed in, else the desktop's (the player named by the
  // "MusicPlayer" setting when it is first made).
  platform::MusicPlayer* systemMusicPlayer() const;
};

// Adds one to a usage counter of the current drive record, when there is one.
void countInDriveRecord(int Statistics::*counter);

#endif
