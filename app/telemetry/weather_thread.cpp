#include "app/telemetry/weather_thread.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <exception>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <thread>

#include "platform/http.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

// The service's weather condition codes and the pictures shown for them.
const std::map<std::string, std::string> kWeatherIcons = {
    {"200", "thunder_storm.png"}, {"201", "thunder_storm.png"}, {"202", "thunder_storm.png"},
    {"210", "thunder_storm.png"}, {"211", "thunder_storm.png"}, {"212", "thunder_storm.png"},
    {"221", "thunder_storm.png"}, {"230", "thunder_storm.png"}, {"231", "thunder_storm.png"},
    {"232", "thunder_storm.png"},
    {"300", "rain.png"}, {"301", "rain.png"}, {"302", "rain.png"}, {"310", "rain.png"},
    {"311", "rain.png"}, {"312", "rain.png"}, {"321", "rain.png"}, {"500", "rain.png"},
    {"520", "rain.png"},
    {"501", "storm.png"}, {"502", "storm.png"}, {"503", "storm.png"}, {"504", "storm.png"},
    {"511", "storm.png"}, {"521", "storm.png"}, {"522", "storm.png"}, {"901", "storm.png"},
    {"902", "storm.png"},
    {"600", "flurries.png"},
    {"601", "snow.png"}, {"602", "snow.png"}, {"621", "snow.png"},
    {"611", "sleet.png"},
    {"701", "mist.png"},
    {"711", "smoke.png"}, {"900", "smoke.png"},
    {"721", "haze.png"},
    {"731", "dust.png"},
    {"741", "fog.png"},
    {"800", "sunny.png"}, {"904", "sunny.png"},
    {"801", "partly_cloudy.png"},
    {"802", "cloudy.png"}, {"803", "cloudy.png"}, {"804", "cloudy.png"},
    {"903", "icy.png"}, {"906", "icy.png"},
    {"905", "mostly_sunny.png"},
};

// Search texts of the reply.
const char* const kTemperatureKey = "\"temp\":";
const char* const kWeatherKey = "\"weather\":";
const char* const kCodeKey = "\"id\":";
const char* const kDescriptionKey = "\"description\":\"";

// The text after the first `key` in `text`; false when there is none.
bool after(const std::string& text, const char* key, std::string& rest) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return false;
  rest = text.substr(at + std::char_traits<char>::length(key));
  return true;
}

// The text before the first `end` in `text`; false when there is none.
bool before(const std::string& text, const char* end, std::string& head) {
  const size_t at = text.find(end);
  if (at == std::string::npos) return false;
  head = text.substr(0, at);
  return true;
}

// The leading number of a text as the phone's text classes read it: white
// space, a sign, digits, a point, an exponent; 0 when there is none. Read
// the same in every locale.
float leadingFloat(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  float v = 0.0f;
  const char* first = text.data() + i;
  const auto r = std::from_chars(first, text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) return std::numeric_limits<float>::infinity();
  return r.ec == std::errc() ? v : 0.0f;
}

std::string percentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

bool plausibleTemperature(float celsius) {
  return std::isfinite(celsius) && celsius >= -100.0f && celsius <= 100.0f;
}

WeatherService WeatherService::fromSettings(const platform::SettingsStore& defaults) {
  WeatherService s;
  s.address.scheme = "https";
  if (auto scheme = defaults.stringForKey(kSchemeKey)) s.address.scheme = *scheme;
  if (auto host = defaults.stringForKey(kHostKey)) s.address.host = *host;
  const long long port = defaults.integerForKey(kPortKey);
  s.address.port = port > 0 && port < 65536 ? static_cast<int>(port) : (port == 0 ? 0 : -1);
  if (auto key = defaults.stringForKey(kKeyKey)) s.key = *key;
  return s;
}

std::string WeatherService::requestUrl(double latitude, double longitude) const {
  const std::string base = address.urlWithPath(kPath);
  if (base.empty()) return base;
  std::ostringstream q;
  q.imbue(std::locale::classic());
  q << std::fixed << std::setprecision(6) << "?lat=" << latitude << "&lon=" << longitude
    << "&cnt=1";
  if (!key.empty()) q << "&appid=" << percentEncoded(key);
  return base + q.str();
}

WeatherThread::WeatherThread(Handler handler, bool hasLocation, double latitude,
                             double longitude, WeatherService service, long timeoutMillis)
    : mResponseHandler(std::move(handler)),
      mLatitude(hasLocation ? latitude : 0.0),
      mLongitude(hasLocation ? longitude : 0.0),
      mService(std::move(service)),
      mTimeoutMillis(timeoutMillis > 0 ? timeoutMillis : kTimeoutMillis) {}

const std::map<std::string, std::string>& WeatherThread::weatherIcons() { return kWeatherIcons; }

void WeatherThread::start() const {
  std::thread([copy = *this] { copy.main(); }).detach();
}

WeatherInfo WeatherThread::parseReply(const std::string& text) {
  WeatherInfo info;
  std::string rest, temperature;
  if (!after(text, kTemperatureKey, rest) || !before(rest, ",", temperature)) return info;
  const float celsius = leadingFloat(temperature) - 273.15f;
  // A value no thermometer gives is no temperature: it must never reach the
  // conversion to whole degrees.
  if (plausibleTemperature(celsius)) info.temperature = celsius;

  std::string weather, condition, code;
  if (!after(rest, kWeatherKey, weather) || !after(weather, kCodeKey, condition) ||
      !before(condition, ",", code))
    return info;
  const auto icon = kWeatherIcons.find(code);
  if (icon != kWeatherIcons.end()) info.icon = icon->second;

  std::string description, text2;
  if (!after(condition, kDescriptionKey, description) || !before(description, "\"", text2))
    return info;
  info.weather = text2;
  return info;
}

void WeatherThread::main() const {
  WeatherInfo info;
  try {
    const std::string url = mService.requestUrl(mLatitude, mLongitude);
    if (url.empty()) {
      platform::logLine("weather: no service configured");
    } else {
      platform::HttpRequest request;
      request.url = url;
      request.timeoutMillis = mTimeoutMillis;
      request.maxReplyBytes = 256 * 1024;
      const platform::HttpReply reply = platform::httpSend(request);
      if (!reply.received) {
        platform::logLine("weather: no reply%s", reply.timedOut ? " (timed out)" : "");
      } else if (!reply.body.empty() && isValidUtf8(reply.body.data(), reply.body.size())) {
        info = parseReply(std::string(reply.body.begin(), reply.body.end()));
      }
    }
  } catch (const std::exception& e) {
    // Whatever failed, the screen still gets its one answer: without it the
    // weather would wait for a reply that never comes.
    platform::logLine("weather: %s", e.what());
    info = WeatherInfo();
  } catch (...) {
    info = WeatherInfo();
  }
  if (mResponseHandler) mResponseHandler(info);
}
