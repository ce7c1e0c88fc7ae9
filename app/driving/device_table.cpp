#include "app/driving/device_table.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <utility>

const char* const kDesktopDeviceModel = "Desktop";

std::string systemVersionText() {
  // The kernel's release names the system a desktop runs.
  utsname u{};
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

namespace {

// Machine texts named whole.
const std::pair<const char*, const char*> kMachineNames[] = {
    {"i386", "Simulator"},       {"iPhone1,1", "iPhone1G"},   {"iPhone1,2", "iPhone3G"},
    {"iPhone2,1", "iPhone3GS"},  {"iPhone3,1", "iPhone4"},    {"iPhone3,2", "iPhone4"},
    {"iPhone3,3", "iPhone4"},    {"iPhone4,1", "iPhone4S"},   {"iPhone5,1", "iPhone5"},
    {"iPhone5,2", "iPhone5"},    {"iPod1,1", "iPod1stGen"},   {"iPod2,1", "iPod2ndGen"},
    {"iPod3,1", "iPod3rdGen"},   {"iPod4,1", "iPod4thGen"},   {"iPad1,1", "iPadWiFi"},
    {"iPad1,2", "iPad3G"},       {"iPad2,1", "iPad2"},        {"iPad2,2", "iPad2"},
    {"iPad2,3", "iPad2"},        {"iPad2,4", "iPad2"},
};

// Integer value of a text as the phone's text classes read it: the leading
// decimal integer, 0 when there is none.
int leadingInt(const std::string& s) { return std::atoi(s.c_str()); }

// The number after a family name in the part before the first ",", with the
// family name taken out ("iPhone6" -> 6).
bool familyNumber(const std::string& head, const std::string& family, int& number) {
  const size_t at = head.find(family);
  if (at == std::string::npos) return false;
  std::string rest = head;
  rest.erase(at, family.size());
  number = leadingInt(rest);
  return true;
}

}  // namespace

int screenWidthFromBounds(double portraitHeight) {
  if (!(portraitHeight > 0.0)) return 480;
  const int w = static_cast<int>(portraitHeight);
  return w < 480 ? 480 : w;
}

namespace {

// The device table: device model, model name (null: any), then the row.
// "screen" rows take the screen's width; the others are 480 points wide.
struct DeviceTableRow {
  const char* deviceModel;
  const char* modelName;
  bool screenWide;
  DeviceRow row;  // ScreenWidth set below
};

const DeviceTableRow kDeviceTable[] = {
    {"iPhone", "iPhone5", true, {27, false, 1, 960, 540, 0, 136, 120, 136}},
    {"iPhone", "iPhone4S", true, {24, false, 1, 960, 540, 0, 136, 120, 136}},
    {"iPhone", "iPhone4", true, {21, true, 2, 640, 480, 0, 0, 0, 0}},
    {"iPhone", "iPhone3GS", true, {18, true, 2, 480, 320, 0, 0, 120, 136}},
    {"iPhone", nullptr, true, {24, false, 1, 606, 404, -57, 0, 120, 136}},
    {"iPod touch", nullptr, false, {12, true, 2, 606, 404, -57, 0, 120, 136}},
    // A desktop: the iPhone 5's capture at a desktop camera's 30 frames a second.
    {kDesktopDeviceModel, nullptr, true, {30, false, 1, 960, 540, 0, 136, 120, 136}},
};

// Any other device model.
const DeviceRow kOtherDevice = {24, false, 1, 960, 540, -57, 0, 0, 0};

}  // namespace

DeviceRow deviceRowFor(const std::string& deviceModel, const std::string& modelName,
                       double portraitHeight) {
  for (const DeviceTableRow& t : kDeviceTable) {
    if (deviceModel != t.deviceModel || (t.modelName && modelName != t.modelName)) continue;
    DeviceRow r = t.row;
    r.ScreenWidth = t.screenWide ? screenWidthFromBounds(portraitHeight) : 480;
    return r;
  }
  DeviceRow r = kOtherDevice;
  r.ScreenWidth = 480;
  return r;
}

std::string modelNameForMachine(const std::string& machine) {
  for (const auto& m : kMachineNames)
    if (machine == m.first) return m.second;

  const std::string head = machine.substr(0, machine.find(','));
  int n = 0;
  // A number that names nothing falls through to the next family.
  if (familyNumber(head, "iPhone", n)) {
    if (n == 3) return "iPhone4";
    if (n >= 4) return "iPhone4s";
  }
  if (familyNumber(head, "iPod", n) && n >= 4) return "iPod4thGen";
  if (familyNumber(head, "iPad", n)) {
    if (n == 1) return "iPad3G";
    if (n >= 2) return "iPad2";
  }
  return machine;
}

std::string getModel() {
  utsname u{};
  if (uname(&u) != 0) return std::string();
  return modelNameForMachine(u.machine);
}
