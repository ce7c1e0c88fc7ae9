#ifndef VELMORA_APP_SCREENS_COMPANION_SERVICES_H
#define VELMORA_APP_SCREENS_COMPANION_SERVICES_H

// What the companion screens (the launch menu, the introduction dialogs and
// the pages they open) are handed instead of reaching for the phone. The
// driving screen fills one and hands it to the menu and the introduction;
// each screen passes it on to the screens it opens.

#include <functional>
#include <memory>
#include <string>

#include "app/screens/virtual_screen.h"

class AppDelegate;
class ReturnReminder;
class ScreenController;
struct CompanionServices;
namespace platform {
class OrientationSource;
class SettingsStore;
class SoundPlayer;
}  // namespace platform

// Makes a screen the launch menu opens (phone, car locator, settings):
// `closed` is the screen's close report to the menu.
using ScreenMaker = std::function<ScreenController*(
    const CompanionServices& services, const VirtualScreen& screen, std::function<void()> closed)>;

struct CompanionServices {
  // The application delegate: the flags, the storefront ("shop"), the
  // usage-analytics client, the URL opener and the social-login client.
  AppDelegate* app = nullptr;
  // The user-defaults store the driving screen reads its settings from.
  platform::SettingsStore* defaults = nullptr;
  // Each screen with sounds makes its own player (and unloads it alone).
  std::function<std::unique_ptr<platform::SoundPlayer>()> makeSounds;
  // How the device is held (the analytics page follows it).
  platform::OrientationSource* orientation = nullptr;
  // The one reminder that brings the driver back after navigation or a call.
  ReturnReminder* reminder = nullptr;
  // The menu's other screens; an empty maker opens a placeholder.
  ScreenMaker makePhoneScreen, makeCarLocator, makeSettingsScreen;

  // Sends a usage event; logs "error in trackEvent" when it cannot.
  void trackEvent(const std::string& action) const;
  // The application delegate's bFromMenuButton (false without a delegate).
  bool fromMenuButton() const;
  std::unique_ptr<platform::SoundPlayer> sounds() const;
  // Asks the storefront to show the accessories shop; why it could not is
  // logged.
  void showShop() const;
};

#endif
