/*
 * Finds the first battery, by entry name, among the power-supply entries of a folder and reads its
 * charge and status from the small text files each entry holds. A missing folder, no present
 * battery, or a capacity outside 0..100 leaves the reading unknown.
 */
#include "platform/battery.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/files.h"

namespace platform {

const char* const kPowerSupplyFolder = "/sys/class/power_supply";

namespace {

// The first line of a small attribute file, without its line end; empty when
// it cannot be read.
std::string attribute(const std::string& entry, const char* name) {
  std::ifstream in(joinPath(entry, name));
  std::string line;
  if (!in || !std::getline(in, line)) return std::string();
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Takes only one to three decimal digits, so stoi can neither throw nor overflow; "100" gives 100,
// while "101" is parsed and then refused.
bool percent(const std::string& text, int& out) {
  if (text.empty() || text.size() > 3) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  out = std::stoi(text);
  return out <= 100;
}

}  // namespace

BatteryReading readBattery(const std::string& folder) {
  BatteryReading r;
  std::vector<std::string> names;
  if (!listFolder(folder, names)) return r;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string entry = joinPath(folder, name);
    if (attribute(entry, "type") != "Battery" || attribute(entry, "present") == "0") continue;
    int level = 0;
    // The first battery found decides: a bad capacity on it returns the unknown reading instead of
    // trying the next entry. A capacity of 45 becomes a level of 0.45.
    if (!percent(attribute(entry, "capacity"), level)) return r;
    r.level = level / 100.0;
    const std::string status = attribute(entry, "status");
    r.state = status == "Charging" ? BatteryState::Charging
              : status == "Full"   ? BatteryState::Full
                                   : BatteryState::Unplugged;
    return r;
  }
  return r;
}

}  // namespace platform
