// Location, speed and motion on the driving screen: each fix's speed plate,
// speeding warning, GPS acceleration, route points and battery samples and
// weather refresh; the accelerometer's vertical axis; the clock and battery
// plates on the repeating timer.

#include <QLabel>
#include <QPalette>
#include <cmath>
#include <ctime>

#include "app/driving/main_view_controller.h"
#include "platform/ui/overlay_images.h"
#include "app/telemetry/statistics.h"
#include "engine/primitives/distance_model.h"
#include "platform/accelerometer_source.h"

namespace {

constexpr double kWeatherRefreshMs = 300000.0;
constexpr double kWeatherRetryMs = 60000.0;

constexpr double kRoutePointMs = 5000.0;
constexpr double kBatterySampleMs = 60000.0;
constexpr double kAccelerometerInterval = 0.1;  // seconds
constexpr long kPlateTicks = 64;  // timer ticks between clock and battery refreshes
constexpr int kTestModeKmh = 60;

void setTextColour(QLabel* label, const QColor& colour) {
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, colour);
  label->setPalette(pal);
}

}  // namespace

void MainViewController::setSpeedPlate(int value) {
  if (auto* label = qobject_cast<QLabel*>(widgetNamed("speedOverlayLabel")))
    label->setText(QString::number(value));
  speed = value;
}

void MainViewController::locationUpdate(const platform::LocationFix* fix) {
  lastSpeed = origSpeedKmh.load();
  const platform::TimeOfDay now = platform::driveTime();

  if (gWeatherFrame != kWeatherAsking &&
      (gWeatherFrame == kWeatherNeverAsked ||
       platform::elapsedMillis(gWeatherTime, now) >= kWeatherRefreshMs ||
       (gWeatherFrame == kWeatherMissing &&
        platform::elapsedMillis(gWeatherTime, now) >= kWeatherRetryMs))) {
    gWeatherFrame = kWeatherAsking;
    gWeatherTime = now;
    showWeatherFor(fix);
  }

  const bool located = fix && fix->hasCoordinate;
  latitude = located ? fix->latitude : 0.0;
  longitude = located ? fix->longitude : 0.0;
  altitude = fix ? fix->altitude : 0.0;
  // Without a fix every value of it reads 0, as the phone's would.
  verticalAccuracy = fix ? fix->verticalAccuracy : 0.0;
  horizonyalAccuracy = fix ? fix->horizontalAccuracy : 0.0;
  course = fix ? fix->course : 0.0;

  // Rounded up to whole km/h; a speed the platform does not vouch for stays
  // negative, so the engine and the warnings stay off.
  const double mps = fix && std::isfinite(fix->speed) ? fix->speed : -1.0;
  int kmh = truncToInt(std::ceil(mps * 3.6));
  if (mps < 0.0 && kmh >= 0) kmh = -1;
  int shown = kmh < 0 ? 0 : kmh;
  if (bTestMode) kmh = shown = kTestModeKmh;
  origSpeedKmh = kmh;
  if (speedUnits == "MpH") shown = static_cast<int>(shown / 1.6);
  setSpeedPlate(shown);
  if (kmh > maxSpeed) maxSpeed = kmh;

  // Speeding, once per spell; a limit of 5 or less never starts one.
  if (speed >= speedingValue && speedingValue >= 6) {
    if (!bOnSpeedingAlert) {
      bOnSpeedingAlert = true;
      if (auto* label = qobject_cast<QLabel*>(widgetNamed("speedOverlayLabel")))
        setTextColour(label, QColor::fromRgbF(1.0f, 0.1f, 0.1f, 1.0f));
      if (bAudioSpeeding) playSpeedingSound();
    }
  } else if (speed < speedingValue) {
    if (bOnSpeedingAlert) {
      if (auto* label = qobject_cast<QLabel*>(widgetNamed("speedOverlayLabel")))
        setTextColour(label, QColor::fromRgbF(1.0f, 0.917f, 0.0f, 1.0f));
    }
    bOnSpeedingAlert = false;
  }

  // Change of speed per second between fixes. Two fixes at one moment give
  // no rate, and neither does a speed the platform did not vouch for: the
  // last rate stands.
  const double seconds = platform::elapsedMillis(gLastGpsTime, now) / 1000.0;
  if (seconds > 0.0 && kmh >= 0 && lastSpeed >= 0) mGpsAcceleration = (kmh - lastSpeed) / seconds;
  gLastGpsTime = now;

  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  if (!stats) return;
  if (kmh >= 0) {
    stats->SetSpeed(static_cast<float>(kmh));
    if (platform::elapsedMillis(gLastGpsStatisticsTime, now) >= kRoutePointMs) {
      gLastGpsStatisticsTime = now;
      std::shared_ptr<Location> point = stats->CreateLocation();
      auto l = stats->lock();
      fillEventPlace(*point);
    }
  }
  if (platform::elapsedMillis(gLastBatteryCheck, now) >= kBatterySampleMs) {
    gLastBatteryCheck = now;
    // No battery (a desktop) is no sample, never a level of -100 %.
    const platform::BatteryReading b = readBatteryNow();
    if (b.known())
      stats->AddBatteryInfo(static_cast<float>(b.level) * 100.0f, 0.0f,
                            b.state == platform::BatteryState::Charging ||
                                b.state == platform::BatteryState::Full);
  }
}

void MainViewController::locationError(const std::string&) {}

void MainViewController::configureAccelerometer() {
  if (!mServices.accelerometer) return;
  mServices.accelerometer->setHandler(
      [this](const platform::Acceleration& a) { accelerometer(a); });
  mServices.accelerometer->startUpdates(kAccelerometerInterval);
}

void MainViewController::accelerometer(const platform::Acceleration& reading) {
  mSmoothAccelerometerZ.setValue(static_cast<float>(reading.z));
}

void MainViewController::doGyroUpdate() {
  if (gyroCounter % kPlateTicks == 0) updateTimeAndBattery();
  ++gyroCounter;
}

platform::BatteryReading MainViewController::readBatteryNow() const {
  return mServices.battery ? mServices.battery() : platform::readBattery();
}

void MainViewController::updateTimeAndBattery() {
  const platform::BatteryReading b = readBatteryNow();
  auto* text = qobject_cast<QLabel*>(widgetNamed("batteryOverlayLabel"));
  auto* icon = qobject_cast<QLabel*>(widgetNamed("labelBatteryIcon"));
  if (b.known()) {
    // A level read from a whole percentage reads as that percentage (the
    // bare product puts 0.57 just below 57).
    const int percent = truncToInt(b.level * 100.0 + 1e-6);
    const QString name = b.state == platform::BatteryState::Charging
                             ? QString("VLM_Battery_icon_charge.png")
                             : QString("VLM_Battery_icon_%1%.png").arg(percent / 10 * 10);
    if (icon) icon->setPixmap(overlayImage(name));
    if (text)
      text->setText(percent == 100 ? QString("%1%").arg(percent)
                    : percent < 10 ? QString("   %1%").arg(percent)
                                   : QString("  %1%").arg(percent));
  } else {
    // Unknown (no battery): no percentage and no battery picture rather than
    // a wrong one.
    if (text) text->setText(QString());
    if (icon) icon->clear();
  }

  const platform::TimeOfDay now = platform::timeOfDay();
  const time_t t = static_cast<time_t>(now.seconds);
  std::tm local{};
  localtime_r(&t, &local);
  char clock[8];
  std::strftime(clock, sizeof clock, "%H:%M", &local);
  if (auto* label = qobject_cast<QLabel*>(widgetNamed("clockOverlayLabel")))
    label->setText(QString::fromLatin1(clock));
}
