#include "app/screens/companion_services.h"

#include "app/screens/app_delegate.h"
#include "platform/log.h"
#include "platform/sound_player.h"

void CompanionServices::trackEvent(const std::string& action) const {
  if (app)
    app->trackEvent(action);
  else
    platform::logLine("error in trackEvent");
}

bool CompanionServices::fromMenuButton() const { return app && app->bFromMenuButton; }

std::unique_ptr<platform::SoundPlayer> CompanionServices::sounds() const {
  return makeSounds ? makeSounds() : nullptr;
}

void CompanionServices::showShop() const {
  std::string why = "no shop";
  if (!app || !app->shop || !app->shop->showShop(why))
    platform::logLine("shop not shown: %s", why.c_str());
}
