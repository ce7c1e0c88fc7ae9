// The weather lookup: the reply searched as text, the request it sends, and
// its answers from a loopback server serving recorded replies (good, empty,
// garbage, a server error, a time-out), each answered exactly once.

#include "app/telemetry/weather_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "../../platform/decimal_comma_locale.h"
#include "../../platform/temp_folder.h"
#include "local_http_server.h"
#include "weather_replies.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

// The answers a lookup hands back, and on which thread.
struct Answers {
  // Guards infos and thread, which the handler writes from whatever thread the lookup answers on.
  std::mutex lock;
  std::condition_variable arrived;
  // One entry per answer, so tests can check that a lookup answers exactly once.
  std::vector<WeatherInfo> infos;
  // The thread of the latest answer, compared with the test's own thread when the lookup runs
  // through start.
  std::thread::id thread;

  // Each call records the answer and its thread under the lock, then wakes any waitFor.
  WeatherThread::Handler handler() {
    return [this](const WeatherInfo& info) {
      std::lock_guard<std::mutex> l(lock);
      infos.push_back(info);
      thread = std::this_thread::get_id();
      arrived.notify_all();
    };
  }
  // Returns false if fewer than n answers arrive within the given seconds, so a lookup that never
  // answers fails the test instead of hanging it.
  bool waitFor(size_t n, int seconds = 10) {
    std::unique_lock<std::mutex> l(lock);
    return arrived.wait_for(l, std::chrono::seconds(seconds), [&] { return infos.size() >= n; });
  }
};

// Aims the service at the loopback server. The key holds a slash, spaces and an ampersand so that
// the request shows them escaped as %2F, %20 and %26.
WeatherService loopback(int port) {
  WeatherService s;
  s.address.scheme = "http";
  s.address.host = "127.0.0.1";
  s.address.port = port;
  s.key = "k3y/with spaces&more";
  return s;
}

class WeatherLookup : public ::testing::Test {
 protected:
  // Swallows log lines so that lookups stay quiet. TearDown hands an empty sink back.
  void SetUp() override { platform::setLogSink([](const std::string&) {}); }
  void TearDown() override { platform::setLogSink({}); }
};

TEST_F(WeatherLookup, ReplyTextTable) {
  const struct Case {
    const char* name;
    std::string reply;
    float temperature;  // kNoTemperature: none
    const char* icon;
    const char* weather;
  } cases[] = {
      {"clear sky", weatherReply("clear.json"), 10.0f, "sunny.png", "sky is clear"},
      {"overcast, just below freezing", weatherReply("overcast.json"), -0.5f, "cloudy.png",
       "overcast clouds"},
      {"no city found", weatherReply("no_city.json"), WeatherInfo::kNoTemperature, "", ""},
      {"an error page", weatherReply("error500.html"), WeatherInfo::kNoTemperature, "", ""},
      {"exactly 0 K counts as none", R"({"temp":0,"weather":[{"id":800,"description":"x"}]})",
       WeatherInfo::kNoTemperature, "sunny.png", "x"},
      {"an unknown condition code", R"({"temp":293.15,"weather":[{"id":999,"description":"odd"}]})",
       20.0f, "", "odd"},
      {"the weather before the temperature is not found",
       R"({"weather":[{"id":800,"description":"x"}],"main":{"temp":293.15,"p":1}})", 20.0f, "",
       ""},
      {"a temperature without a comma after it", R"({"main":{"temp":293.15}})",
       WeatherInfo::kNoTemperature, "", ""},
      {"a temperature without condition", R"({"temp":303.15,"p":1})", 30.0f, "", ""},
      {"a condition without description", R"({"temp":303.15,"weather":[{"id":601,"main":"Snow"}]})",
       30.0f, "snow.png", ""},
      {"a temperature that is not a number", R"({"temp":"warm","weather":[]})",
       WeatherInfo::kNoTemperature, "", ""},
      {"a temperature no thermometer shows", R"({"temp":1e30,"weather":[]})",
       WeatherInfo::kNoTemperature, "", ""},
      {"an infinite temperature", R"({"temp":inf,"weather":[]})", WeatherInfo::kNoTemperature,
       "", ""},
      {"a temperature of NaN", R"({"temp":nan,"weather":[]})", WeatherInfo::kNoTemperature, "",
       ""},
      {"a temperature beyond any float", R"({"temp":1e999,"weather":[]})",
       WeatherInfo::kNoTemperature, "", ""},
      {"an empty reply", "", WeatherInfo::kNoTemperature, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WeatherInfo info = WeatherThread::parseReply(c.reply);
    // kNoTemperature is compared exactly, as a marker. Real temperatures allow for float rounding
    // from the kelvin conversion.
    if (c.temperature == WeatherInfo::kNoTemperature)
      EXPECT_EQ(info.temperature, WeatherInfo::kNoTemperature);
    else
      EXPECT_NEAR(info.temperature, c.temperature, 1e-3f);
    EXPECT_EQ(info.icon, c.icon);
    EXPECT_EQ(info.weather, c.weather);
    // parseReply leaves country and city empty for every reply in the table.
    EXPECT_EQ(info.country, "");
    EXPECT_EQ(info.city, "");
  }
}

TEST_F(WeatherLookup, TheIconTableHasEveryConditionCode) {
  const auto& icons = WeatherThread::weatherIcons();
  // Holds exactly 48 codes. A code outside the table, like 999 above, gives an empty icon.
  EXPECT_EQ(icons.size(), 48u);
  EXPECT_EQ(icons.at("200"), "thunder_storm.png");
  EXPECT_EQ(icons.at("520"), "rain.png");
  EXPECT_EQ(icons.at("902"), "storm.png");
  EXPECT_EQ(icons.at("711"), "smoke.png");
  EXPECT_EQ(icons.at("904"), "sunny.png");
  EXPECT_EQ(icons.at("906"), "icy.png");
  EXPECT_EQ(icons.at("905"), "mostly_sunny.png");
}

TEST_F(WeatherLookup, TheRequestAndItsAddress) {
  // A store whose file does not exist yields a service that is not configured.
  platform::SettingsStore none("/nonexistent/velmora-weather.plist");
  EXPECT_FALSE(WeatherService::fromSettings(none).configured());

  TempFolder dir;
  platform::SettingsStore store(dir.file("s.plist"));
  store.setString(WeatherService::kHostKey, "weather.example.org");
  store.setString(WeatherService::kKeyKey, "abc");
  WeatherService s = WeatherService::fromSettings(store);
  // The defaults in this case are https, no port in the address, coordinates with six decimals,
  // and the key as appid.
  EXPECT_EQ(s.requestUrl(48.137, 11.575),
            "https://weather.example.org/data/2.1/find/city?lat=48.137000&lon=11.575000&cnt=1"
            "&appid=abc");
  // With http, port 8080 and no key, the port joins the host and the appid parameter is left out.
  store.setString(WeatherService::kSchemeKey, "http");
  store.setInteger(WeatherService::kPortKey, 8080);
  store.removeObject(WeatherService::kKeyKey);
  EXPECT_EQ(WeatherService::fromSettings(store).requestUrl(-33.5, -70.25),
            "http://weather.example.org:8080/data/2.1/find/city?lat=-33.500000&lon=-70.250000"
            "&cnt=1");
  // A host that is not a plain name gives no request.
  store.setString(WeatherService::kHostKey, "evil.org/path?x=");
  // A host carrying a slash or a query is refused with an empty address instead of being spliced
  // into the request.
  EXPECT_EQ(WeatherService::fromSettings(store).requestUrl(1, 2), "");
}

TEST_F(WeatherLookup, CoordinatesKeepTheirPointInADecimalCommaLocale) {
  TempFolder dir;
  // Skipped where no decimal-comma locale can be set up. Otherwise the written coordinates and the
  // read temperature (283.65 K to 10.5) must both keep a point.
  if (!useDecimalCommaLocale(dir.path())) GTEST_SKIP() << "no decimal-comma locale here";
  // A port set explicitly is written even when it is 80, as the expected address shows.
  WeatherService s = loopback(80);
  s.key.clear();
  EXPECT_EQ(s.requestUrl(48.5, 11.25),
            "http://127.0.0.1:80/data/2.1/find/city?lat=48.500000&lon=11.250000&cnt=1");
  EXPECT_NEAR(WeatherThread::parseReply(R"({"temp":283.65,"weather":[]})").temperature, 10.5f,
              1e-3f);
}

TEST_F(WeatherLookup, RepliesFromTheServerTable) {
  // Not UTF-8: the temperature in it is never read.
  const char garbage[] = "\xff\xfe{\"temp\":283.15,\x80";
  // The status code is not checked. A 500 whose body holds weather is read like a 200, and the
  // error page yields no temperature only because none is found in it.
  const struct Case {
    const char* name;
    CannedReply reply;
    float temperature;
    const char* weather;
  } cases[] = {
      {"good", CannedReply{200, weatherReply("clear.json")}, 10.0f, "sky is clear"},
      {"empty", CannedReply{200, ""}, WeatherInfo::kNoTemperature, ""},
      {"garbage", CannedReply{200, std::string(garbage, sizeof garbage - 1)},
       WeatherInfo::kNoTemperature, ""},
      {"server error", CannedReply{500, weatherReply("error500.html")}, WeatherInfo::kNoTemperature,
       ""},
      {"server error with a weather body", CannedReply{500, weatherReply("overcast.json")}, -0.5f,
       "overcast clouds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server, and main runs the lookup on this thread, so its one answer is
    // already recorded when main returns.
    LocalHttpServer server([&](const RecordedRequest&) { return c.reply; });
    Answers answers;
    WeatherThread(answers.handler(), true, 48.137, 11.575, loopback(server.port()), 1000).main();
    ASSERT_EQ(answers.infos.size(), 1u);
    if (c.temperature == WeatherInfo::kNoTemperature)
      EXPECT_EQ(answers.infos[0].temperature, WeatherInfo::kNoTemperature);
    else
      EXPECT_NEAR(answers.infos[0].temperature, c.temperature, 1e-3f);
    EXPECT_EQ(answers.infos[0].weather, c.weather);
    const std::vector<RecordedRequest> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    // Exactly one request reaches the server per lookup, with the key percent-escaped in the
    // query.
    EXPECT_EQ(seen[0].requestLine,
              "GET /data/2.1/find/city?lat=48.137000&lon=11.575000&cnt=1"
              "&appid=k3y%2Fwith%20spaces%26more HTTP/1.1");
  }
}

// The server never replies. Given 1000 as its last argument, the lookup must give up, answer once
// without a temperature, and finish in under five seconds.
TEST_F(WeatherLookup, ATimeOutIsAnsweredOnce) {
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply::hung(); });
  Answers answers;
  const auto start = std::chrono::steady_clock::now();
  WeatherThread(answers.handler(), true, 1, 2, loopback(server.port()), 1000).main();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(answers.infos.size(), 1u);
  EXPECT_EQ(answers.infos[0].temperature, WeatherInfo::kNoTemperature);
  EXPECT_LT(seconds, 5.0);
}

// A reply that never ends is cut off instead of being read forever, and still yields one answer
// without a temperature.
TEST_F(WeatherLookup, AnEndlessReplyIsCutAndAnsweredOnce) {
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply::neverEnding(); });
  Answers answers;
  WeatherThread(answers.handler(), true, 1, 2, loopback(server.port()), 5000).main();
  ASSERT_EQ(answers.infos.size(), 1u);
  EXPECT_EQ(answers.infos[0].temperature, WeatherInfo::kNoTemperature);
}

// A port with nothing listening and a default, unconfigured service each still produce one answer
// without a temperature.
TEST_F(WeatherLookup, NoServerAndNoServiceAreAnsweredToo) {
  Answers answers;
  WeatherThread(answers.handler(), true, 1, 2, loopback(LocalHttpServer::closedPort()), 1000)
      .main();
  WeatherThread(answers.handler(), true, 1, 2, WeatherService(), 1000).main();
  ASSERT_EQ(answers.infos.size(), 2u);
  EXPECT_EQ(answers.infos[0].temperature, WeatherInfo::kNoTemperature);
  EXPECT_EQ(answers.infos[1].temperature, WeatherInfo::kNoTemperature);
}

TEST_F(WeatherLookup, WithoutALocationItAsksForZeroZero) {
  LocalHttpServer server([](const RecordedRequest&) { return CannedReply{200, "{}"}; });
  Answers answers;
  // With the location flag false, the coordinates passed in are ignored and 0,0 is asked for.
  WeatherThread(answers.handler(), false, 48.1, 11.5, loopback(server.port()), 1000).main();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].requestLine.find("lat=0.000000&lon=0.000000"), std::string::npos);
}

TEST_F(WeatherLookup, StartRunsOnAThreadOfItsOwn) {
  LocalHttpServer server(
      [](const RecordedRequest&) { return CannedReply{200, weatherReply("clear.json")}; });
  // The thread may still be ending when the test is over: it keeps its own
  // share of the answers.
  auto answers = std::make_shared<Answers>();
  // The handler holds a copy of the shared_ptr, which keeps Answers alive for as long as the
  // lookup's handler does.
  WeatherThread([answers](const WeatherInfo& info) { answers->handler()(info); }, true, 48.137,
                11.575, loopback(server.port()), 1000)
      .start();
  // Waits at most waitFor's default of ten seconds. The lock is then taken before reading, because
  // the handler writes these fields under it.
  ASSERT_TRUE(answers->waitFor(1));
  std::lock_guard<std::mutex> l(answers->lock);
  // start runs the lookup off the caller's thread, unlike main, which answers on the caller's own.
  EXPECT_NE(answers->thread, std::this_thread::get_id());
  EXPECT_NEAR(answers->infos[0].temperature, 10.0f, 1e-3f);
}

}  // namespace
