#include "app/screens/companion_services.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include "app/screens/app_delegate.h"
#include "app/screens/menu/return_reminder.h"
#include "app/telemetry/statistics.h"
#include "platform/ui/alert_view.h"
#include "platform/log.h"
#include "platform/music_player.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"

void CompanionServices::trackEvent(const std::string& action) const {
  if (AppDelegate* a = appDelegate())
    a->trackEvent(action);
  else
    platform::logDebug("error in trackEvent");
}

void CompanionServices::scheduleCallsOnReminder() {
  if (scheduleReturnReminder || !reminder) return;
  ReturnReminder* r = reminder;
  scheduleReturnReminder = [r](double seconds, const std::string& text) {
    r->schedule(static_cast<int>(seconds * 1000.0 + 0.5), text);
  };
}

bool CompanionServices::fromMenuButton() const { return app && app->bFromMenuButton; }

std::unique_ptr<platform::SoundPlayer> CompanionServices::sounds() const {
  return makeSounds ? makeSounds() : nullptr;
}

void CompanionServices::showShop(QWidget* window) const {
  std::string why = "the shop is unavailable: no shop is configured";
  if (app && app->shop && app->shop->showShop(why)) return;
  platform::logLine("shop not shown: %s", why.c_str());
  // The button was pressed on the screen: the answer goes there too, as
  // the navigation button's does.
  if (!window) return;
  QString message = QString::fromStdString(why);
  if (!message.isEmpty()) message[0] = message[0].toUpper();
  AlertView::show(window, kShopAlertTitle, message + ".", kShopAlertButton);
}

platform::SettingsStore& CompanionServices::settings() const {
  return defaults ? *defaults : platform::SettingsStore::standard();
}

AppDelegate* CompanionServices::appDelegate() const { return app ? app : AppDelegate::shared(); }

platform::UrlOpener* CompanionServices::opener() const {
  if (urlOpener) return urlOpener;
  AppDelegate* a = appDelegate();
  return a ? a->services().urlOpener.get() : nullptr;
}

platform::MusicPlayer* CompanionServices::systemMusicPlayer() const {
  if (musicPlayer) return musicPlayer;
  // One per process, owned by the application so that it goes (and leaves
  // the bus) before the application does.
  static QPointer<QObject> owner;
  static platform::MusicPlayer* shared = nullptr;
  if (!owner) {
    shared = nullptr;
    std::unique_ptr<platform::MusicPlayer> made =
        platform::makeMprisMusicPlayer(settings().stringForKey("MusicPlayer").value_or(""));
    auto* object = dynamic_cast<QObject*>(made.get());
    if (!object || !QCoreApplication::instance()) return nullptr;
    object->setParent(QCoreApplication::instance());
    owner = object;
    shared = made.release();
  }
  return shared;
}

void countInDriveRecord(int Statistics::*counter) {
  std::shared_ptr<Statistics> record = Statistics::GetInstance();
  if (!record) return;
  auto lock = record->lock();
  ++((*record).*counter);
}
