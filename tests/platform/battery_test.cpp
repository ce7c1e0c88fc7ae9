// The battery read from a power-supply folder laid out as Linux's: the first
// present battery's level and state, and an unknown level without one.

#include "platform/battery.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_folder.h"

namespace {

// One power-supply entry with its attribute files (sysfs ends each with a
// line break).
void supply(const TempFolder& dir, const std::string& name,
            std::vector<std::pair<std::string, std::string>> attributes) {
  // The entry folder is made first, so an entry with no attributes still exists as a folder.
  std::filesystem::create_directories(dir.file(name));
  // Each value ends in a line break, so readBattery must trim it before parsing a capacity or
  // status.
  for (const auto& [key, value] : attributes) dir.writeText(name + "/" + key, value + "\n");
}

TEST(Battery, PowerSupplyTable) {
  using S = platform::BatteryState;
  // Each case gives the entries to lay out, the expected level as a fraction (capacity 57 gives
  // 0.57) or -1 when unknown, and the expected state.
  const struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> entries;
    double level;
    S state;
  } cases[] = {
      {"no power supply at all", {}, -1.0, S::Unknown},
      {"mains only", {{"AC", {{"type", "Mains"}, {"online", "1"}}}}, -1.0, S::Unknown},
      {"a discharging battery",
       {{"AC", {{"type", "Mains"}}},
        {"BAT0", {{"type", "Battery"}, {"capacity", "57"}, {"status", "Discharging"}}}},
       0.57, S::Unplugged},
      {"charging", {{"BAT0", {{"type", "Battery"}, {"capacity", "80"}, {"status", "Charging"}}}},
       0.80, S::Charging},
      {"full", {{"BAT0", {{"type", "Battery"}, {"capacity", "100"}, {"status", "Full"}}}}, 1.0,
       S::Full},
      {"not charging on mains",
       {{"BAT1", {{"type", "Battery"}, {"capacity", "60"}, {"status", "Not charging"}}}}, 0.60,
       S::Unplugged},
      {"the first battery by name",
       {{"BAT1", {{"type", "Battery"}, {"capacity", "10"}, {"status", "Discharging"}}},
        {"BAT0", {{"type", "Battery"}, {"capacity", "90"}, {"status", "Discharging"}}}},
       0.90, S::Unplugged},
      {"an absent battery is skipped",
       {{"BAT0", {{"type", "Battery"}, {"present", "0"}}},
        {"BAT1", {{"type", "Battery"}, {"capacity", "42"}, {"status", "Charging"}}}},
       0.42, S::Charging},
      {"a capacity that is no percentage",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "142"}, {"status", "Full"}}}}, -1.0,
       S::Unknown},
      {"a capacity that is no number",
       {{"BAT0", {{"type", "Battery"}, {"capacity", "-5"}, {"status", "Full"}}}}, -1.0,
       S::Unknown},
      {"no capacity", {{"BAT0", {{"type", "Battery"}, {"status", "Full"}}}}, -1.0, S::Unknown},
  };
  // Taken together, the cases show these rules: entries are chosen by name, not creation order
  // (BAT0 before BAT1); present=0 skips an entry; "Not charging" reads as Unplugged; and a
  // capacity outside 0 to 100, or none at all, makes both the level and the state unknown, even
  // when the status is Full.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    for (const auto& [name, attributes] : c.entries) supply(dir, name, attributes);
    const platform::BatteryReading r = platform::readBattery(dir.path());
    EXPECT_DOUBLE_EQ(r.level, c.level);
    EXPECT_EQ(r.state, c.state);
    // known() is true exactly when the level is not negative.
    EXPECT_EQ(r.known(), c.level >= 0.0);
  }
}

TEST(Battery, AMissingFolderIsNoBattery) {
  // A path that does not exist reads as an unknown battery rather than an error.
  const platform::BatteryReading r = platform::readBattery("/nonexistent/power_supply");
  EXPECT_FALSE(r.known());
}

}  // namespace
