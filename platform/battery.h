#ifndef VELMORA_PLATFORM_BATTERY_H
#define VELMORA_PLATFORM_BATTERY_H

// The device's battery as the phone reports it: a level from 0 to 1 and
// whether it is charging. A desktop usually has none: the level is then
// unknown (-1), never a number to show.

#include <string>

namespace platform {

enum class BatteryState { Unknown, Unplugged, Charging, Full };

struct BatteryReading {
  double level = -1.0;  // 0..1; negative: unknown
  BatteryState state = BatteryState::Unknown;
  bool known() const { return level >= 0.0; }
};

// Linux's power-supply folder.
extern const char* const kPowerSupplyFolder;  // "/sys/class/power_supply"

// The first battery (by name) under `folder`: an entry whose "type" is
// "Battery" and whose "present" is not "0", with its "capacity" (percent)
// and "status" ("Charging", "Full", "Discharging", ...). Without one, or
// with a capacity that is not a percentage, the level is unknown.
BatteryReading readBattery(const std::string& folder = kPowerSupplyFolder);

}  // namespace platform

#endif
