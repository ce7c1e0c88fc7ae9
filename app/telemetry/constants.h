#ifndef VELMORA_APP_TELEMETRY_CONSTANTS_H
#define VELMORA_APP_TELEMETRY_CONSTANTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/network.h"

// The app's short version, as a drive record names it ("i" is appended
// there) and the settings screen shows it.
extern const char* const kAppShortVersion;

// Default limits a new drive record reports. The warning logic keeps its
// own thresholds; only the record's constructor reads these.
extern const float RedCrashAlertLimit;       // 1.5 s
extern const float YellowCrashAlertLimit;    // 2.5 s
extern const float RedDistanceAlertLimit;    // 0.7 s headway
extern const int LowBatteryThreshold;        // 20 %
extern const int VeryLowBatteryThreshold;    // 10 %

class Constants {
 public:
  Constants() = delete;

  // Wall-clock milliseconds since 1970 (seconds * 1000 + micros / 1000).
  static int64_t GetCurrentTime();

  // The statistics user id: the link-layer address "XX:XX:XX:XX:XX:XX" of
  // "en0" where that interface exists, otherwise of the first non-loopback
  // interface that has a non-zero one. When there is none the result is a
  // failure text, which is also logged as "Error: <text>".
  static std::string GetMacAddress();

  // The choice above over a given interface list (`listed` false when the
  // list could not be read).
  static std::string MacAddressFrom(bool listed, const std::vector<platform::LinkAddress>& all);
};

#endif
