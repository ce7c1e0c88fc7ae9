#include "app/telemetry/constants.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/log.h"

const char* const kAppShortVersion = "1.0";
const float RedCrashAlertLimit = 1.5f;
const float YellowCrashAlertLimit = 2.5f;
const float RedDistanceAlertLimit = 0.7f;
const int LowBatteryThreshold = 20;
const int VeryLowBatteryThreshold = 10;

int64_t Constants::GetCurrentTime() {
  const platform::TimeOfDay now = platform::timeOfDay();
  return now.seconds * 1000 + now.micros / 1000;
}

namespace {

bool allZero(const platform::LinkAddress& a) {
  for (uint8_t b : a.bytes)
    if (b != 0) return false;
  return true;
}

std::string failure(const char* text) {
  platform::logLine("Error: %s", text);
  return text;
}

}  // namespace

std::string Constants::MacAddressFrom(bool listed, const std::vector<platform::LinkAddress>& all) {
  if (!listed) return failure("sysctl mgmtInfoBase failure");
  const platform::LinkAddress* chosen = nullptr;
  for (const auto& a : all)
    if (a.name == "en0") {
      chosen = &a;
      break;
    }
  if (!chosen)
    for (const auto& a : all)
      if (!a.loopback && !allZero(a)) {
        chosen = &a;
        break;
      }
  if (!chosen) return failure("if_nametoindex failure");
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", chosen->bytes[0],
                chosen->bytes[1], chosen->bytes[2], chosen->bytes[3], chosen->bytes[4],
                chosen->bytes[5]);
  return text;
}

std::string Constants::GetMacAddress() {
  std::vector<platform::LinkAddress> all;
  const bool listed = platform::listLinkAddresses(all);
  return MacAddressFrom(listed, all);
}
