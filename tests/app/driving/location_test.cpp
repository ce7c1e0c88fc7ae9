// Location, speed and motion on the driving screen: speed plate, speeding,
// GPS acceleration, route points and battery samples on a manual clock, the
// weather refresh states, the accelerometer window and the clock and battery
// plates.

#include <gtest/gtest.h>

#include <QPalette>
#include <cstdlib>
#include <ctime>

#include "platform/ui/overlay_images.h"
#include "app/telemetry/weather_thread.h"
#include "driving_screen_fixture.h"
#include "platform/accelerometer_source.h"

namespace {

// Every fix carries a coordinate and the same position, course and accuracies, so a test varies
// only the speed in m/s; PositionAndTopSpeedOfTheFixes and RoutePointsAtLeastFiveSecondsApart
// compare against these exact values.
platform::LocationFix fixAt(double mps, double lat = 48.137, double lon = 11.575) {
  platform::LocationFix f;
  f.hasCoordinate = true;
  f.latitude = lat;
  f.longitude = lon;
  f.altitude = 519.7;
  f.course = 270.0;
  f.horizontalAccuracy = 6.0;
  f.verticalAccuracy = 9.0;
  f.speed = mps;
  return f;
}

// The fixture feeds fixes straight into screen->locationUpdate, with no location source in
// between, and reads the speed plate's colour from its WindowText palette role.
class Location : public DrivingScreenTest {
 protected:
  void fix(double mps) {
    const platform::LocationFix f = fixAt(mps);
    screen->locationUpdate(&f);
  }
  QColor speedColour() const {
    return label("speedOverlayLabel")->palette().color(QPalette::WindowText);
  }
};

// Traced cases: 1.95 m/s × 3.6 = 7.02 km/h is shown as 8; 100 km/h in miles is 100 / 1.6 = 62.5,
// shown as 62; 16.6 m/s gives 59.76, so 60 km/h and 37 mph; -1 m/s gives -3 km/h but shows 0; test
// mode gives 60 km/h whatever the fix says.
TEST_F(Location, SpeedTable) {
  const struct Case {
    const char* name;
    double mps;
    const char* units;
    bool testMode;
    int kmh, shown;
  } cases[] = {
      {"1.95 m/s is rounded up to 8 km/h", 1.95, "KmH", false, 8, 8},
      {"20 m/s", 20.0, "KmH", false, 72, 72},
      {"100 km/h in miles", 100 / 3.6, "MpH", false, 100, 62},
      {"60 km/h in miles", 16.6, "MpH", false, 60, 37},
      {"standing", 0.0, "KmH", false, 0, 0},
      {"no valid speed", -1.0, "KmH", false, -3, 0},
      {"test mode", 3.0, "KmH", true, 60, 60},
      {"test mode in miles", 3.0, "MpH", true, 60, 37},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Units and test mode are set before each fix because they are read when the fix arrives.
    screen->speedUnits = c.units;
    screen->bTestMode = c.testMode;
    fix(c.mps);
    // origSpeedKmh stays in km/h even in miles and keeps the negative value of a fix without a
    // valid speed, while speed is the shown value.
    EXPECT_EQ(screen->origSpeedKmh.load(), c.kmh);
    EXPECT_EQ(screen->speed.load(), c.shown);
    EXPECT_EQ(text("speedOverlayLabel"), QString::number(c.shown));
  }
}

// 25 m/s is 90 km/h and 10 m/s is 36 km/h, so 90 is the top speed.
TEST_F(Location, PositionAndTopSpeedOfTheFixes) {
  fix(25.0);
  fix(10.0);
  EXPECT_EQ(screen->maxSpeed, 90);
  EXPECT_EQ(screen->lastSpeed.load(), 90);
  EXPECT_EQ(screen->latitude, 48.137);
  EXPECT_EQ(screen->longitude, 11.575);
  EXPECT_EQ(screen->altitude, 519.7);
  EXPECT_EQ(screen->course, 270.0);
  EXPECT_EQ(screen->horizonyalAccuracy, 6.0);
  EXPECT_EQ(screen->verticalAccuracy, 9.0);
  // A fix without a location.
  screen->locationUpdate(nullptr);
  EXPECT_EQ(screen->latitude, 0.0);
  EXPECT_EQ(screen->longitude, 0.0);
  EXPECT_EQ(screen->altitude, 0.0);
  EXPECT_EQ(screen->course, 0.0);
  EXPECT_EQ(screen->horizonyalAccuracy, 0.0);
  EXPECT_EQ(screen->verticalAccuracy, 0.0);
  // A null fix zeroes the position and leaves a negative speed, not the last one.
  EXPECT_LT(screen->origSpeedKmh.load(), 0);
  // A failure changes nothing.
  fix(10.0);
  screen->locationError("gone");
  EXPECT_EQ(screen->latitude, 48.137);
}

// With a 70 mph limit, the alert and the red plate are on at or above the limit, but the sound
// plays once per spell: 75 and 70 after 70 add none, and only a new spell after the 69 adds a
// second.
TEST_F(Location, SpeedingOncePerSpell) {
  screen->speedUnits = "MpH";
  screen->speedingValue = 70;
  const QColor yellow = speedColour();
  const struct Step {
    double mph;
    bool on;
    int sounds;
  } steps[] = {
      {69, false, 0}, {70, true, 1}, {75, true, 1}, {70, true, 1}, {69, false, 1}, {72, true, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mph);
    advanceMs(1000);
    // The shown speed is whole km/h over 1.6: aim a little above it.
    fix((s.mph * 1.6 + 0.5) / 3.6);
    EXPECT_EQ(screen->speed.load(), static_cast<int>(s.mph));
    EXPECT_EQ(screen->bOnSpeedingAlert, s.on);
    EXPECT_EQ(played("speeding"), s.sounds);
    if (s.on)
      EXPECT_EQ(speedColour(), QColor::fromRgbF(1.0f, 0.1f, 0.1f, 1.0f));
    else
      EXPECT_EQ(speedColour(), yellow);
  }
}

// Even at 108 km/h a limit of 0 or 5 raises no alert; 6 does, and with bAudioSpeeding off the
// alert comes without a sound.
TEST_F(Location, ALimitOfFiveOrLessNeverWarns) {
  for (int limit : {0, 5}) {
    SCOPED_TRACE(limit);
    screen->speedingValue = limit;
    fix(30.0);
    EXPECT_FALSE(screen->bOnSpeedingAlert);
  }
  screen->bAudioSpeeding = false;
  screen->speedingValue = 6;
  fix(30.0);
  EXPECT_TRUE(screen->bOnSpeedingAlert);
  EXPECT_EQ(played("speeding"), 0);
}

// The rate is the change in km/h over the seconds between valid fixes: 36 from standing at load in
// 1 s, (54 - 36) / 1 = 18, (45 - 54) / 0.5 = -18; zero elapsed time or an invalid speed leaves it,
// and the last row is (40 - 36) / 2 = 2 against the earlier 36 km/h fix.
TEST_F(Location, GpsAccelerationTable) {
  const struct Step {
    const char* name;
    int afterMs;
    double kmh;
    double acceleration;  // km/h per second after the fix
  } steps[] = {
      {"first fix, 1 s after the view loaded", 1000, 36, 36.0},
      {"18 km/h more in a second", 1000, 54, 18.0},
      {"half a second, 9 km/h less", 500, 45, -18.0},
      {"no time between fixes: the rate stands", 0, 90, -18.0},
      {"no valid speed: the rate stands", 1000, -3.6, -18.0},
      {"after an invalid speed: still none", 1000, 36, -18.0},
      {"two valid fixes again", 2000, 40, 2.0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // The manual clock is advanced before each fix because its elapsed time is the divisor.
    advanceMs(s.afterMs);
    fix(s.kmh / 3.6);
    EXPECT_NEAR(screen->mGpsAcceleration, s.acceleration, 1e-9);
  }
}

// Twelve fixes a second apart at 72 km/h give route points only at 5 s and 10 s, while the speed
// counter counts all twelve.
TEST_F(Location, RoutePointsAtLeastFiveSecondsApart) {
  for (int second = 1; second <= 12; ++second) {
    advanceMs(1000);
    fix(20.0);
  }
  // 5 s and 10 s after the timers were reset at view load.
  ASSERT_EQ(stats->mRoute.size(), 2u);
  // Qualified with :: because the fixture class is also named Location.
  const ::Location& p = *stats->mRoute[0];
  EXPECT_EQ(p.mSpeed, 72.0f);
  EXPECT_EQ(p.mBearing, 270.0f);
  EXPECT_EQ(p.mLatitude, 48.137);
  EXPECT_EQ(p.mLongitude, 11.575);
  // The 519.7 m altitude is recorded as a whole 519.
  EXPECT_EQ(p.mAltitude, 519);
  EXPECT_EQ(p.mGpsAccuracy, 6.0f);
  EXPECT_EQ(stats->mRoute[1]->mTimestamp - p.mTimestamp, 5000);
  EXPECT_EQ(stats->mSpeedCounter, 12);

  // A fix without a valid speed records neither.
  advanceMs(6000);
  fix(-1.0);
  EXPECT_EQ(stats->mRoute.size(), 2u);
  EXPECT_EQ(stats->mSpeedCounter, 12);
}

// Thirteen fixes ten seconds apart, up to 130 s, yield only two samples; a level of 0.57 is stored
// as 57 percent, and a fix without a valid speed still samples.
TEST_F(Location, BatterySamplesAtLeastAMinuteApart) {
  battery.level = 0.57;
  battery.state = platform::BatteryState::Charging;
  for (int second = 10; second <= 130; second += 10) {
    advanceMs(10000);
    fix(-1.0);  // whatever the speed
  }
  ASSERT_EQ(stats->mBattery.size(), 2u);
  EXPECT_FLOAT_EQ(stats->mBattery[0]->mLevel, 57.0f);
  EXPECT_TRUE(stats->mBattery[0]->mCharging);
  EXPECT_EQ(stats->mBattery[0]->mTemperature, 0.0f);

  // A full battery is recorded as charging.
  battery.state = platform::BatteryState::Full;
  advanceMs(60000);
  fix(10.0);
  ASSERT_EQ(stats->mBattery.size(), 3u);
  EXPECT_TRUE(stats->mBattery[2]->mCharging);

  // No battery (a desktop): no sample, never -100 %.
  battery = platform::BatteryReading();
  advanceMs(60000);
  fix(10.0);
  EXPECT_EQ(stats->mBattery.size(), 3u);
}

// Without a drive record the speed still updates, and no record is created on the way.
TEST_F(Location, WithoutADriveRecordNothingIsRecorded) {
  Statistics::DumpInstance();
  advanceMs(70000);
  fix(20.0);
  EXPECT_EQ(screen->origSpeedKmh.load(), 72);
  EXPECT_EQ(Statistics::GetInstance(), nullptr);
}

// The weather state starts at never asked; with no service each request ends at once as missing.
TEST_F(Location, WeatherRefreshStates) {
  // No weather service is set up: each request is answered at once without a
  // temperature.
  EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherNeverAsked);
  fix(10.0);
  EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherMissing);
  const platform::TimeOfDay asked = screen->gWeatherTime;
  // A missing answer is asked again 60 s later: 59999 ms is not enough, 60000 is.
  advanceMs(59999);
  fix(10.0);
  EXPECT_EQ(screen->gWeatherTime.seconds, asked.seconds);  // not yet
  advanceMs(1);
  fix(10.0);
  EXPECT_EQ(screen->gWeatherTime.seconds, asked.seconds + 60);

  // A shown answer is refreshed after five minutes.
  WeatherInfo good;
  good.temperature = 12.0f;
  screen->HandleWeatherResponse(good);
  EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherShown);
  // A shown answer is asked again only after a full 300 s.
  advanceMs(299999);
  fix(10.0);
  EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherShown);
  advanceMs(1);
  fix(10.0);
  EXPECT_EQ(screen->gWeatherTime.seconds, asked.seconds + 60 + 300);

  // While a request is under way no other starts, however long it takes.
  screen->gWeatherFrame = MainViewController::kWeatherAsking;
  advanceMs(600000);
  fix(10.0);
  EXPECT_EQ(screen->gWeatherTime.seconds, asked.seconds + 60 + 300);
}

// The accelerometer is configured before load, which starts it at 0.1 s intervals; its two z
// values 0.25 and 0.75 average to 0.5 over two samples.
TEST_F(Location, TheAccelerometersVerticalAxisFillsItsWindow) {
  platform::ScriptedAccelerometerSource accelerometer;
  configure = [&](DrivingServices& s) { s.accelerometer = &accelerometer; };
  load();
  EXPECT_TRUE(accelerometer.started);
  EXPECT_DOUBLE_EQ(accelerometer.interval, 0.1);
  accelerometer.push({0.1, -0.9, 0.25});
  accelerometer.push({0.1, -0.9, 0.75});
  EXPECT_FLOAT_EQ(screen->mSmoothAccelerometerZ.getValue(), 0.5f);
  EXPECT_EQ(screen->mSmoothAccelerometerZ.getCurrentCounter(), 2);
  // The screen is dropped here so it is gone before the local accelerometer.
  screen.reset();
}

TEST_F(Location, FixesComeThroughTheLocationWrapper) {
  platform::ScriptedLocationSource source;
  configure = [&](DrivingServices& s) { s.location = &source; };
  load();
  EXPECT_TRUE(source.started);
  source.push(fixAt(15.0));
  // 15 m/s through the source is 54 km/h; the error after it leaves the speed as it was.
  EXPECT_EQ(screen->origSpeedKmh.load(), 54);
  source.pushError("no signal");
  EXPECT_EQ(screen->origSpeedKmh.load(), 54);
  screen.reset();  // the source outlives the screen
}

// ---------------------------------------------------------------- plates

TEST_F(Location, BatteryPlateTable) {
  // Levels below 50 % take the 0 % icon, 57 % the 50 % icon, charging its own icon whatever the
  // level; no battery leaves empty text and no pixmap.
  const struct Case {
    const char* name;
    double level;
    platform::BatteryState state;
    const char* text;
    const char* icon;
  } cases[] = {
      {"7 %", 0.07, platform::BatteryState::Unplugged, "   7%", "VLM_Battery_icon_0%.png"},
      {"57 %", 0.57, platform::BatteryState::Unplugged, "  57%", "VLM_Battery_icon_50%.png"},
      {"100 %", 1.0, platform::BatteryState::Full, "100%", "VLM_Battery_icon_100%.png"},
      {"charging", 0.33, platform::BatteryState::Charging, "  33%",
       "VLM_Battery_icon_charge.png"},
      {"no battery", -1.0, platform::BatteryState::Unknown, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    battery.level = c.level;
    battery.state = c.state;
    screen->updateTimeAndBattery();
    EXPECT_EQ(text("batteryOverlayLabel").toStdString(), c.text);
    if (c.icon)
      EXPECT_EQ(label("labelBatteryIcon")->pixmap().toImage(),
                overlayImage(c.icon).toImage());
    else
      EXPECT_TRUE(label("labelBatteryIcon")->pixmap().isNull());
  }
}

// Every whole percentage is checked, since levels such as 0.29 × 100 give 28.999999999999996 in
// doubles and must still read 29%.
TEST_F(Location, EveryPercentageReadsAsItself) {
  for (int percent = 0; percent <= 100; ++percent) {
    battery.level = percent / 100.0;
    battery.state = platform::BatteryState::Unplugged;
    screen->updateTimeAndBattery();
    EXPECT_EQ(text("batteryOverlayLabel").trimmed(), QString("%1%").arg(percent));
  }
}

// UTC keeps the expected clock text the same on any machine's time zone.
TEST_F(Location, TheClockAndBatteryRefreshEverySixtyFourthTick) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // A counter of 0 makes the first tick refresh both plates; 65 ticks leave it at 65, refreshing
  // again only on the 65th call.
  screen->gyroCounter = 0;
  battery.level = 0.8;
  platform::setManualTime(kStartSeconds, 0);  // 02:40 UTC
  screen->doGyroUpdate();
  EXPECT_EQ(text("clockOverlayLabel"), "02:40");
  EXPECT_EQ(text("batteryOverlayLabel"), "  80%");
  // The level and the minute change before the next 63 ticks, so plates not yet refreshed still
  // show 02:40 and 80 %.
  battery.level = 0.3;
  advanceMs(60000);
  for (int tick = 1; tick < 64; ++tick) screen->doGyroUpdate();
  EXPECT_EQ(text("clockOverlayLabel"), "02:40");
  EXPECT_EQ(text("batteryOverlayLabel"), "  80%");
  screen->doGyroUpdate();  // the 64th
  EXPECT_EQ(text("clockOverlayLabel"), "02:41");
  EXPECT_EQ(text("batteryOverlayLabel"), "  30%");
  EXPECT_EQ(screen->gyroCounter, 65);
}

}  // namespace
