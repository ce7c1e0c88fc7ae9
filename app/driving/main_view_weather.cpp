// The weather plate: a lookup per refresh on a thread of its own, and its
// answer shown on the main thread.

#include <QLabel>
#include <mutex>

#include "app/driving/main_view_controller.h"
#include "platform/ui/overlay_images.h"
#include "app/telemetry/statistics.h"
#include "app/telemetry/weather_thread.h"
#include "engine/primitives/distance_model.h"
#include "platform/settings_store.h"

struct MainViewController::WeatherRelay {
  std::mutex lock;
  MainViewController* screen = nullptr;
};

MainViewController::WeatherRelayOwner::~WeatherRelayOwner() {
  if (!relay) return;
  std::lock_guard<std::mutex> l(relay->lock);
  relay->screen = nullptr;
}

void MainViewController::showWeatherFor(const platform::LocationFix* location) {
  const WeatherService service = mServices.defaults
                                     ? WeatherService::fromSettings(*mServices.defaults)
                                     : WeatherService();
  if (!service.configured()) {
    // Off: the same answer as a reply without a temperature, without a
    // request (the next try comes a minute later, so a service set up
    // meanwhile is found).
    HandleWeatherResponse(WeatherInfo());
    return;
  }
  if (!mWeather.relay) {
    mWeather.relay = std::make_shared<WeatherRelay>();
    mWeather.relay->screen = this;
  }
  // The answer is queued to the main thread while the screen lives; the
  // lock keeps the screen from going away between the check and the post
  // (a post to a screen deleted later is dropped with it).
  std::shared_ptr<WeatherRelay> relay = mWeather.relay;
  auto hand = [relay](const WeatherInfo& info) {
    std::lock_guard<std::mutex> l(relay->lock);
    MainViewController* screen = relay->screen;
    if (!screen) return;
    screen->postToMain([screen, info] { screen->HandleWeatherResponse(info); });
  };
  const bool located = location && location->hasCoordinate;
  WeatherThread(hand, located, located ? location->latitude : 0.0,
                located ? location->longitude : 0.0, service, weatherTimeoutMillis)
      .start();
}

void MainViewController::HandleWeatherResponse(const WeatherInfo& info) {
  if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
    auto l = stats->lock();
    stats->mWeather = info.weather;
  }
  if (info.temperature == WeatherInfo::kNoTemperature || !plausibleTemperature(info.temperature)) {
    gWeatherFrame = kWeatherMissing;
    return;
  }
  if (!info.icon.empty()) {
    QString name = QString::fromStdString(info.icon);
    if (bNightOfLastStep && name == "sunny.png") name = "night-clear_.png";
    if (bNightOfLastStep && name == "cloudy.png") name = "night-cloudy_.png";
    if (auto* icon = qobject_cast<QLabel*>(widgetNamed("labelWeatherIcon")))
      icon->setPixmap(overlayImage(name));
  }
  int degrees = truncToInt(info.temperature);
  if (tempratureUnits != "C") degrees = celsius2Farenhait(degrees);
  if (auto* label = qobject_cast<QLabel*>(widgetNamed("weatherOverlayLabel")))
    label->setText(QString::fromUtf8("%1\u00B0").arg(degrees));
  if (QWidget* plate = widgetNamed("labelWeatherDarkBackground")) setViewAlpha(plate, 1.0);
  gWeatherFrame = kWeatherShown;
}
