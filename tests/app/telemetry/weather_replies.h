/*
 * Reads one recorded weather-service reply by file name, whole and in binary mode, from the
 * weather folder under VELMORA_SOURCE_DIR.
 */
#ifndef VELMORA_TESTS_APP_TELEMETRY_WEATHER_REPLIES_H
#define VELMORA_TESTS_APP_TELEMETRY_WEATHER_REPLIES_H

// Recorded replies of the weather service (tests/app/telemetry/weather/).

#include <fstream>
#include <sstream>
#include <string>

inline std::string weatherReply(const char* name) {
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/tests/app/telemetry/weather/" + name,
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

#endif
