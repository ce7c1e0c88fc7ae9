// The weather plate: a fix asks the loopback server for the weather, the
// answer comes back on the main thread and is shown (or, without a
// temperature, leaves the plate as it was and asks again a minute later).

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "tests/app/telemetry/local_http_server.h"
#include "tests/app/telemetry/weather_replies.h"

#include "platform/ui/overlay_images.h"
#include "app/telemetry/weather_thread.h"
#include "driving_screen_fixture.h"

namespace {

class WeatherPlate : public DrivingScreenTest {
 protected:
  void SetUp() override {
    DrivingScreenTest::SetUp();
    server = std::make_unique<LocalHttpServer>([this](const RecordedRequest&) {
      std::lock_guard<std::mutex> l(cannedLock);
      return canned;
    });
    store = std::make_unique<platform::SettingsStore>(dir.file("settings.plist"));
    store->setString("Temprature", "Celsius");
    store->setString(WeatherService::kSchemeKey, "http");
    store->setString(WeatherService::kHostKey, "127.0.0.1");
    store->setInteger(WeatherService::kPortKey, server->port());
    load(store.get());
    screen->weatherTimeoutMillis = 1000;
  }
  void TearDown() override {
    screen.reset();
    server.reset();
    store.reset();
    DrivingScreenTest::TearDown();
  }
  // A fix, then the event loop until the answer has been handled.
  void fixAndWait() {
    platform::LocationFix f;
    f.hasCoordinate = true;
    f.latitude = 48.137;
    f.longitude = 11.575;
    f.speed = 20.0;
    screen->locationUpdate(&f);
    EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherAsking);
    EXPECT_TRUE(spinUntil(
        [&] { return screen->gWeatherFrame != MainViewController::kWeatherAsking; }));
  }
  bool iconIs(const char* name) const {
    return label("labelWeatherIcon")->pixmap().toImage() == overlayImage(name).toImage();
  }

  // The reply the server thread hands out; set it with answer().
  void answer(const CannedReply& reply) {
    std::lock_guard<std::mutex> l(cannedLock);
    canned = reply;
  }
  std::mutex cannedLock;
  CannedReply canned{200, weatherReply("clear.json")};
  std::unique_ptr<LocalHttpServer> server;
  std::unique_ptr<platform::SettingsStore> store;
};

// Every condition the weather service can report is shown with a picture
// the overlay kit draws: a name in the table with no picture would leave
// the plate blank.
TEST(WeatherPictures, EveryConditionHasAPictureThatIsDrawn) {
  const auto& icons = WeatherThread::weatherIcons();
  ASSERT_FALSE(icons.empty());
  for (const auto& [code, picture] : icons) {
    SCOPED_TRACE(code + " " + picture);
    EXPECT_FALSE(overlayImage(QString::fromStdString(picture)).isNull());
  }
  // Each group of the weather service's own condition codes (its reply's
  // "id") has its entry: the first code of each group.
  const char* const kThunderstormWithLightRain = "200";
  const char* const kLightDrizzle = "300";
  const char* const kLightRain = "500";
  const char* const kLightSnow = "600";
  const char* const kMist = "701";
  const char* const kClearSky = "800";
  const char* const kTornado = "900";
  for (const char* code : {kThunderstormWithLightRain, kLightDrizzle, kLightRain, kLightSnow,
                           kMist, kClearSky, kTornado})
    EXPECT_EQ(icons.count(code), 1u) << code;
}

TEST_F(WeatherPlate, AGoodAnswerIsShown) {
  EXPECT_EQ(alpha("labelWeatherDarkBackground"), 0.0);
  fixAndWait();
  EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherShown);
  EXPECT_EQ(text("weatherOverlayLabel"), QString::fromUtf8("10\u00B0"));
  EXPECT_EQ(alpha("labelWeatherDarkBackground"), 1.0);
  EXPECT_TRUE(iconIs("sunny.png"));
  EXPECT_EQ(*stats->mWeather, "sky is clear");
  ASSERT_EQ(server->requests().size(), 1u);
  EXPECT_NE(server->requests()[0].requestLine.find("lat=48.137000&lon=11.575000&cnt=1"),
            std::string::npos);

  // A picture of the plates for a person to look at, in the build folder.
  battery.level = 0.57;
  battery.state = platform::BatteryState::Unplugged;
  screen->updateTimeAndBattery();
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  platform::makeFolders(keep);
  EXPECT_TRUE(screen->grab().save(QString::fromStdString(keep + "/weather-plate.png")));
}

TEST_F(WeatherPlate, FahrenheitAndTheNightPictures) {
  store->setString("TempratureG", "0");
  screen->updateSettings();
  // The night flag the weather pictures follow is the last frame step's.
  screen->exchange().isNight = true;
  screen->processImage();
  fixAndWait();
  EXPECT_EQ(text("weatherOverlayLabel"), QString::fromUtf8("50\u00B0"));
  EXPECT_TRUE(iconIs("night-clear_.png"));

  answer(CannedReply{200, weatherReply("overcast.json")});
  screen->gWeatherFrame = MainViewController::kWeatherMissing;
  advanceMs(60000);
  fixAndWait();
  EXPECT_EQ(text("weatherOverlayLabel"), QString::fromUtf8("32\u00B0"));  // -0.5 C is 0 C
  EXPECT_TRUE(iconIs("night-cloudy_.png"));

  // A few clouds (801) have no night picture: the day one stays.
  answer(CannedReply{200, R"({"temp":280.15,"weather":[{"id":801,"description":"few clouds"}]})"});
  screen->gWeatherFrame = MainViewController::kWeatherMissing;
  advanceMs(60000);
  fixAndWait();
  EXPECT_TRUE(iconIs("partly_cloudy.png"));
}

TEST_F(WeatherPlate, AnswerTable) {
  const struct Case {
    const char* name;
    CannedReply reply;
    long state;
    const char* shown;  // the plate's text afterwards
    const char* weather;
  } cases[] = {
      {"no city: nothing shown", CannedReply{200, weatherReply("no_city.json")},
       MainViewController::kWeatherMissing, "", ""},
      {"server error", CannedReply{500, weatherReply("error500.html")},
       MainViewController::kWeatherMissing, "", ""},
      {"an unknown code keeps the picture",
       CannedReply{200, R"({"temp":280.15,"weather":[{"id":999,"description":"odd"}]})"},
       MainViewController::kWeatherShown, "7\u00B0", "odd"},
      {"a time-out", CannedReply::hung(), MainViewController::kWeatherMissing, "7\u00B0", ""},
      {"a hostile temperature", CannedReply{200, R"({"temp":4e9,"weather":[]})"},
       MainViewController::kWeatherMissing, "7\u00B0", ""},
  };
  const QImage before = label("labelWeatherIcon")->pixmap().toImage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.reply);
    screen->gWeatherFrame = MainViewController::kWeatherNeverAsked;
    fixAndWait();
    EXPECT_EQ(screen->gWeatherFrame, c.state);
    EXPECT_EQ(text("weatherOverlayLabel"), QString::fromUtf8(c.shown));
    EXPECT_EQ(label("labelWeatherIcon")->pixmap().toImage(), before);
    EXPECT_EQ(*stats->mWeather, c.weather);  // stored even without a temperature
  }
}

TEST_F(WeatherPlate, AnAnswerAfterTheScreenIsGoneIsDropped) {
  answer(CannedReply::hung());
  platform::LocationFix f;
  f.speed = 10.0;
  screen->locationUpdate(&f);
  screen.reset();
  // The lookup times out after a second and finds no screen to answer: the
  // sanitizer build stops here if the answer reaches the freed screen.
  QTest::qWait(1500);
  EXPECT_EQ(server->requests().size(), 1u);  // the lookup did run
}

TEST_F(WeatherPlate, WithoutAHostNothingIsAsked) {
  store->removeObject(WeatherService::kHostKey);
  platform::LocationFix f;
  screen->locationUpdate(&f);
  EXPECT_EQ(screen->gWeatherFrame, MainViewController::kWeatherMissing);
  EXPECT_TRUE(server->requests().empty());
}

}  // namespace
