#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/decimal_comma_locale.h"
#include "tests/platform/temp_folder.h"

namespace {

class SettingsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::make_unique<TempFolder>();
    ASSERT_FALSE(folder->path().empty());
    dir = folder->path();
    path = folder->file("settings.plist");
  }
  void TearDown() override { folder.reset(); }
  std::vector<std::string> names() const { return folder->names(); }
  std::unique_ptr<TempFolder> folder;
  std::string dir, path;
};

TEST_F(SettingsFolder, TypedReadsConvertLikeThePhoneStore) {
  platform::SettingsStore store(path);
  store.setString("yesText", "YES");
  store.setString("trueText", "true");
  store.setString("oneText", "1");
  store.setString("noText", "NO");
  store.setString("wordText", "maybe");
  store.setString("numberText", "110 km/h");
  store.setString("signedText", "  -12abc");
  store.setString("emptyText", "");
  store.setBool("flag", true);
  store.setInteger("count", 70);
  store.setDouble("ratio", 2.5);
  struct Case { const char* key; const char* text; bool truth; long long integer; };
  const Case cases[] = {
      {"yesText", "YES", true, 0},     {"trueText", "true", true, 0},
      {"oneText", "1", true, 1},       {"noText", "NO", false, 0},
      {"wordText", "maybe", false, 0}, {"numberText", "110 km/h", true, 110},
      {"signedText", "  -12abc", true, -12}, {"emptyText", "", false, 0},
      {"flag", "1", true, 1},          {"count", "70", true, 70},
      {"ratio", "2.5", true, 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.stringForKey(c.key)) << c.key;
    EXPECT_EQ(*store.stringForKey(c.key), c.text) << c.key;
    EXPECT_EQ(store.boolForKey(c.key), c.truth) << c.key;
    EXPECT_EQ(store.integerForKey(c.key), c.integer) << c.key;
  }
  EXPECT_EQ(store.stringForKey("missing"), std::nullopt);
  EXPECT_FALSE(store.boolForKey("missing"));
  EXPECT_EQ(store.integerForKey("missing"), 0);
  EXPECT_DOUBLE_EQ(store.doubleForKey("ratio"), 2.5);
  EXPECT_DOUBLE_EQ(store.doubleForKey("numberText"), 110.0);
}

TEST_F(SettingsFolder, TextTruthAndLeadingInteger) {
  struct Case { const char* text; bool truth; long long integer; };
  const Case cases[] = {
      {"Y", true, 0},        {"t", true, 0},      {"  +007", true, 7}, {"-0y", true, 0},
      {"000", false, 0},     {"0", false, 0},     {"no", false, 0},    {"", false, 0},
      {"99999999999999999999", true, 9223372036854775807LL},
      {"-3 lanes", true, -3}, {"x12", false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::textBoolValue(c.text), c.truth) << "'" << c.text << "'";
    EXPECT_EQ(platform::textIntegerValue(c.text), c.integer) << "'" << c.text << "'";
  }
}

TEST_F(SettingsFolder, ValuesSurviveAWriteAndAReload) {
  {
    platform::SettingsStore store(path);
    store.setString("Temprature", "C");
    store.setInteger("DrivingSpeedG", 1);
    store.setBool("SendStatistics", false);
    store.setDouble("SpeedAlertValue", 112.5);
    store.setString("Text", "a & b <c>");
    ASSERT_TRUE(store.synchronize());
  }
  platform::SettingsStore again(path);
  EXPECT_EQ(again.stringForKey("Temprature"), std::string("C"));
  EXPECT_EQ(again.integerForKey("DrivingSpeedG"), 1);
  EXPECT_TRUE(again.hasKey("SendStatistics"));
  EXPECT_FALSE(again.boolForKey("SendStatistics"));
  EXPECT_DOUBLE_EQ(again.doubleForKey("SpeedAlertValue"), 112.5);
  EXPECT_EQ(again.stringForKey("Text"), std::string("a & b <c>"));
  again.removeObject("Temprature");
  EXPECT_FALSE(again.hasKey("Temprature"));
  EXPECT_EQ(names(), std::vector<std::string>{"settings.plist"});  // no temporary left behind
}

TEST_F(SettingsFolder, CorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
  const std::string bytes[] = {
      std::string("<?xml version=\"1.0\"?><plist><dict><key>Temp"),  // cut short
      std::string("\x00\x01garbage\xff", 11),
      std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>"),
  };
  for (const std::string& content : bytes) {
    TearDown();
    SetUp();
    std::ofstream(path, std::ios::binary) << content;
    platform::SettingsStore store(path);
    EXPECT_FALSE(store.hasKey("Temprature"));
    ASSERT_FALSE(store.movedAsidePath().empty());
    EXPECT_EQ(fileText(store.movedAsidePath()), content);
    store.setString("Temprature", "F");
    ASSERT_TRUE(store.synchronize());
    platform::SettingsStore reread(path);
    EXPECT_EQ(reread.stringForKey("Temprature"), std::string("F"));
    EXPECT_EQ(fileText(store.movedAsidePath()), content) << "the kept copy is never overwritten";
    EXPECT_EQ(names().size(), 2u);
  }
}

TEST_F(SettingsFolder, ConcurrentWritersAndReaders) {
  platform::SettingsStore store(path);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 200; ++i) {
        store.setInteger("k" + std::to_string(t), i);
        (void)store.stringForKey("k" + std::to_string((t + 1) % 4));
        if (i % 50 == 0) store.synchronize();
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(store.integerForKey("k" + std::to_string(t)), 199);
  ASSERT_TRUE(store.synchronize());
  platform::SettingsStore reread(path);
  EXPECT_EQ(reread.integerForKey("k3"), 199);
}

TEST_F(SettingsFolder, RealsKeepTheirFractionUnderADecimalCommaLocale) {
  if (!useDecimalCommaLocale(dir)) GTEST_SKIP() << "no decimal-comma locale available";
  {
    platform::SettingsStore store(path);
    store.setDouble("SpeedAlertValue", 112.5);
    ASSERT_TRUE(store.synchronize());
  }
  EXPECT_NE(fileText(path).find("<real>112.5</real>"), std::string::npos);
  platform::SettingsStore again(path);
  EXPECT_DOUBLE_EQ(again.doubleForKey("SpeedAlertValue"), 112.5);
  std::setlocale(LC_ALL, "C");
}

TEST_F(SettingsFolder, StandardStoreFollowsTheConfiguredPath) {
  platform::SettingsStore::setStandardPath(path);
  platform::SettingsStore::standard().setString("NavigationSoftware", "waze");
  ASSERT_TRUE(platform::SettingsStore::standard().synchronize());
  EXPECT_EQ(platform::SettingsStore::standard().path(), path);
  platform::SettingsStore::setStandardPath(path);  // reloads from the file
  EXPECT_EQ(platform::SettingsStore::standard().stringForKey("NavigationSoftware"),
            std::string("waze"));
  platform::SettingsStore::setStandardPath("");
}

}  // namespace
