#include "app/screens/companion_screens.h"

#include <QObject>
#include <memory>

#include "app/screens/companion_services.h"
#include "app/screens/car_locator/parking_locator_view_controller.h"
#include "app/screens/settings/settings_view_controller.h"
#include "app/screens/phone/tabbed_dialer_view_controller.h"
#include "platform/sound_player.h"

namespace {

// Lives as long as the screen it belongs to and passes its close report on.
class CloseRelay : public QObject,
                   public TabbedDialerViewControllerDelegate,
                   public ParkingLocatorViewControllerDelegate,
                   public SettingsViewControllerDelegate {
 public:
  CloseRelay(QObject* screen, std::function<void()> closed)
      : QObject(screen), mClosed(std::move(closed)) {}

  void tabbedDialerViewController(TabbedDialerViewController*) override { report(); }
  void parkingLocatorViewController(ParkingLocatorViewController*) override { report(); }
  void settingsViewController(SettingsViewController*) override { report(); }

 private:
  void report() {
    // The report may end the screen and this relay with it.
    const std::function<void()> closed = mClosed;
    if (closed) closed();
  }
  std::function<void()> mClosed;
};

template <class Screen>
ScreenController* madeWithRelay(Screen* screen, std::function<void()> closed) {
  screen->setDelegate(new CloseRelay(screen, std::move(closed)));
  return screen;
}

}  // namespace

void useRealCompanionScreens(CompanionServices& services) {
  if (!services.makePhoneScreen)
    services.makePhoneScreen = [](const CompanionServices& s, const VirtualScreen& vs,
                                  std::function<void()> closed) {
      return madeWithRelay(new TabbedDialerViewController(s, vs), std::move(closed));
    };
  if (!services.makeCarLocator)
    services.makeCarLocator = [](const CompanionServices& s, const VirtualScreen& vs,
                                 std::function<void()> closed) {
      return madeWithRelay(new ParkingLocatorViewController(s, vs), std::move(closed));
    };
  if (!services.makeSettingsScreen)
    services.makeSettingsScreen = [](const CompanionServices& s, const VirtualScreen& vs,
                                     std::function<void()> closed) {
      std::unique_ptr<platform::SoundPlayer> sounds = s.sounds();
      SettingsServices settings;
      settings.defaults = s.defaults;
      settings.sounds = sounds.get();
      settings.urlOpener = s.urlOpener;
      settings.app = s.app;
      auto* screen = new SettingsViewController(settings, vs);
      // The volume row's player goes after every view of the screen.
      QObject::connect(screen, &QObject::destroyed, [player = sounds.release()] { delete player; });
      return madeWithRelay(screen, std::move(closed));
    };
}
