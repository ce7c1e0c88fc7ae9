#ifndef VELMORA_APP_TELEMETRY_WEATHER_THREAD_H
#define VELMORA_APP_TELEMETRY_WEATHER_THREAD_H

// The weather lookup: one request per refresh to the weather service for the
// nearest city's current weather, on a thread of its own, whose answer goes
// back to a handler. The reply is searched as plain text for the
// temperature, the condition code and the description.

#include <functional>
#include <map>
#include <string>

#include "app/telemetry/server_connection.h"

namespace platform {
class SettingsStore;
}

// One weather answer.
struct WeatherInfo {
  static constexpr float kNoTemperature = -273.15f;
  float temperature = kNoTemperature;  // degrees Celsius; kNoTemperature: none
  std::string icon;                    // picture name; empty: no known condition
  std::string weather;                 // the reply's description
  std::string country, city;           // never filled
};

// A temperature the screen may show: finite and between -100 and 100 degrees
// Celsius. Anything else (a garbled or hostile reply) counts as none.
bool plausibleTemperature(float celsius);

// Where the lookup goes. The service's host and key are settings, never
// built in: without a host the lookup is off. https unless the settings ask
// for http (a local or test server).
struct WeatherService {
  static constexpr const char* kSchemeKey = "WeatherServerScheme";
  static constexpr const char* kHostKey = "WeatherServerHost";
  static constexpr const char* kPortKey = "WeatherServerPort";
  static constexpr const char* kKeyKey = "WeatherServiceKey";
  static constexpr const char* kPath = "/data/2.1/find/city";

  ServerAddress address;  // scheme "https" unless set
  std::string key;        // the service's API key; empty: none sent

  static WeatherService fromSettings(const platform::SettingsStore& defaults);
  bool configured() const { return !address.host.empty(); }
  // The request for a position: the query "lat=%f&lon=%f&cnt=1" (in the C
  // locale whatever the process's is) and, with a key, "&appid=" and the key
  // percent-encoded. Empty when the address is missing or malformed.
  std::string requestUrl(double latitude, double longitude) const;
};

class WeatherThread {
 public:
  using Handler = std::function<void(const WeatherInfo&)>;
  static constexpr long kTimeoutMillis = 30000;

  // `hasLocation` false asks for latitude and longitude 0.
  WeatherThread(Handler handler, bool hasLocation, double latitude, double longitude,
                WeatherService service, long timeoutMillis = kTimeoutMillis);

  // Runs main() on a thread of its own, which ends with it. The thread owns
  // a copy of everything it needs, so nothing here must outlive the call.
  void start() const;
  // The lookup: request, reply, answer. The handler is called exactly once,
  // on the calling thread, whatever happens (no service, no reply, a time-out,
  // a garbled reply, an exception).
  void main() const;

  // The answer found in a reply's text.
  static WeatherInfo parseReply(const std::string& text);
  // Condition code (as text) to picture name.
  static const std::map<std::string, std::string>& weatherIcons();

 private:
  Handler mResponseHandler;
  double mLatitude, mLongitude;
  WeatherService mService;
  long mTimeoutMillis;
};

#endif
