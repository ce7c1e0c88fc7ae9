#include "app/driving/device_table.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>

namespace {

struct RowCase {
  const char* deviceModel;
  const char* modelName;
  double portraitHeight;  // main screen bounds height in points, 0: none
  int maxFrameRate;
  bool b640;
  int imageScale;
  double previewWidth, previewHeight;
  int xOffset, yOffset, cropWidth, cropHeight, screenWidth;
};

const RowCase kRows[] = {
    {"iPhone", "iPhone5", 568, 27, false, 1, 960, 540, 0, 136, 120, 136, 568},
    {"iPhone", "iPhone4S", 480, 24, false, 1, 960, 540, 0, 136, 120, 136, 480},
    {"iPhone", "iPhone4", 480, 21, true, 2, 640, 480, 0, 0, 0, 0, 480},
    {"iPhone", "iPhone3GS", 480, 18, true, 2, 480, 320, 0, 0, 120, 136, 480},
    // "iPhone4s" (lower-case s, from machine iPhone6,1) is any other iPhone.
    {"iPhone", "iPhone4s", 568, 24, false, 1, 606, 404, -57, 0, 120, 136, 568},
    {"iPod touch", "iPod4thGen", 568, 12, true, 2, 606, 404, -57, 0, 120, 136, 480},
    {"iPad", "iPad2", 1024, 24, false, 1, 960, 540, -57, 0, 0, 0, 480},
    // A desktop: the iPhone 5's capture at 30 frames a second.
    {"Desktop", "x86_64", 568, 30, false, 1, 960, 540, 0, 136, 120, 136, 568},
    {"Desktop", "x86_64", 480, 30, false, 1, 960, 540, 0, 136, 120, 136, 480},
    // Screen width: raised to 480, and 480 without a main screen.
    {"iPhone", "iPhone5", 320, 27, false, 1, 960, 540, 0, 136, 120, 136, 480},
    {"iPhone", "iPhone5", 0, 27, false, 1, 960, 540, 0, 136, 120, 136, 480},
    {"iPhone", "iPhone5", 568.9, 27, false, 1, 960, 540, 0, 136, 120, 136, 568},
};

TEST(DeviceTable, EachRow) {
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(std::string(c.deviceModel) + " " + c.modelName + " " +
                 std::to_string(c.portraitHeight));
    const DeviceRow r = deviceRowFor(c.deviceModel, c.modelName, c.portraitHeight);
    EXPECT_EQ(r.maxFrameRate, c.maxFrameRate);
    EXPECT_EQ(r.b640, c.b640);
    EXPECT_EQ(r.imageScale, c.imageScale);
    EXPECT_EQ(r.PreviewWidth, c.previewWidth);
    EXPECT_EQ(r.PreviewHeight, c.previewHeight);
    EXPECT_EQ(r.xOffset, c.xOffset);
    EXPECT_EQ(r.yOffset, c.yOffset);
    EXPECT_EQ(r.cropWidth, c.cropWidth);
    EXPECT_EQ(r.cropHeight, c.cropHeight);
    EXPECT_EQ(r.ScreenWidth, c.screenWidth);
  }
}

TEST(ModelName, NamedAndFallBackMachines) {
  const struct {
    const char* machine;
    const char* name;
  } cases[] = {
      {"i386", "Simulator"},     {"iPhone1,1", "iPhone1G"},   {"iPhone1,2", "iPhone3G"},
      {"iPhone2,1", "iPhone3GS"}, {"iPhone3,3", "iPhone4"},    {"iPhone4,1", "iPhone4S"},
      {"iPhone5,2", "iPhone5"},  {"iPod3,1", "iPod3rdGen"},   {"iPad1,1", "iPadWiFi"},
      {"iPad2,4", "iPad2"},
      // Not in the table: judged by the part before the first ",".
      {"iPhone6,1", "iPhone4s"}, {"iPhone3,9", "iPhone4"},    {"iPad3,1", "iPad2"},
      {"iPad1,9", "iPad3G"},     {"iPod5,1", "iPod4thGen"},
      // A number that names nothing falls through and comes back unchanged.
      {"iPhone2,9", "iPhone2,9"}, {"iPod3,9", "iPod3,9"},     {"x86_64", "x86_64"},
      {"aarch64", "aarch64"},    {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(modelNameForMachine(c.machine), c.name);
  }
}

TEST(ModelName, TheModelAndFirmwareAreThisMachinesOwn) {
  // The model is named from the kernel's machine text (a Linux machine name
  // passes through whole), the firmware is the kernel's release.
  utsname u{};
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(getModel(), u.machine);
  EXPECT_EQ(systemVersionText(), u.release);
}

}  // namespace
