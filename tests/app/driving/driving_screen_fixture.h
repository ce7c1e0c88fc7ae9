#ifndef VELMORA_TESTS_APP_DRIVING_DRIVING_SCREEN_FIXTURE_H
#define VELMORA_TESTS_APP_DRIVING_DRIVING_SCREEN_FIXTURE_H

// A loaded driving screen without a camera, on a manual clock, with a
// recording sound player and a drive record: tests set the engine's smoothed
// results and the sensors' fields by hand and call the screen's steps as the
// frame step and the sensors would.

#include <QLabel>
#include <memory>

#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "tests/app/screens/screen_test_support.h"

class DrivingScreenTest : public AgreedUserTest {
 protected:
  static constexpr int64_t kStartSeconds = 1500000000;

  void SetUp() override {
    AgreedUserTest::SetUp();
    platform::setManualTime(kStartSeconds, 0);
    load();
  }
  void TearDown() override {
    screen.reset();
    Statistics::DumpInstance();
    platform::useSystemTime();
    AgreedUserTest::TearDown();
  }

  // Makes the screen (again) with the services as they are now; without a
  // settings store its settings fields keep their view-load values (sounds
  // on, km/h, Celsius, 2.5 s and 1.5 s).
  void load(platform::SettingsStore* defaults = nullptr) {
    screen.reset();
    Statistics::DumpInstance();
    sounds.loaded.clear();
    DrivingServices s;
    s.sounds = &sounds;
    s.defaults = defaults;
    s.machineModel = "x86_64";
    s.battery = [this] { return battery; };
    if (configure) configure(s);
    screen = std::make_unique<MainViewController>(std::move(s));
    screen->loadViewIfNeeded();
    stats = Statistics::GetInstance();
    if (!stats) stats = Statistics::NewInstance();
    sounds.played.clear();
    sounds.playedAt.clear();
  }

  void advanceMs(int64_t ms) { platform::advanceManualTimeMillis(ms); }

  int played(const std::string& name) const {
    return static_cast<int>(std::count(sounds.played.begin(), sounds.played.end(), name));
  }

  QLabel* label(const char* name) const { return qobject_cast<QLabel*>(screen->widgetNamed(name)); }
  QString text(const char* name) const { return label(name) ? label(name)->text() : QString(); }
  double alpha(const char* name) const { return viewAlpha(screen->widgetNamed(name)); }

  platform::RecordingSoundPlayer sounds;
  platform::BatteryReading battery;
  std::function<void(DrivingServices&)> configure;
  std::unique_ptr<MainViewController> screen;
  std::shared_ptr<Statistics> stats;
};

#endif
