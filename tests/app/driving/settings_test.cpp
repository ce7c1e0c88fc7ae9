// The driving screen's settings: each pair's index key derived from its text
// key and back, the flags and the speeding limit, the first-run defaults per
// locale, and what the screen shows of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/screens/app_delegate.h"
#include "driving_screen_fixture.h"
#include "platform/analytics.h"

namespace {

// Each test builds the screen with load() and hands it a raw pointer to this fixture's store, so
// the store must outlive every screen the test makes.
class Settings : public DrivingScreenTest {
 protected:
  void SetUp() override {
    DrivingScreenTest::SetUp();
    // The store is backed by settings.plist inside the test's own folder, so each test starts from
    // a file that only it writes.
    store = std::make_unique<platform::SettingsStore>(dir.file("settings.plist"));
  }
  // The screen goes before the store because it still holds the pointer it was given by load().
  void TearDown() override {
    screen.reset();
    store.reset();
    DrivingScreenTest::TearDown();
  }
  // A missing key reads as "(none)", so an expectation on a key that was never written fails with
  // a visible value.
  std::string key(const char* k) const { return store->stringForKey(k).value_or("(none)"); }

  std::unique_ptr<platform::SettingsStore> store;
};

// With nothing stored, every index key derives to "0" and every text key to the first choice.
// "Sensetive" sets the yellow and red thresholds to 4 and 3, every flag is off, and the speeding
// limit is 0.
TEST_F(Settings, AnEmptyStoreDerivesToTheFirstChoices) {
  load(store.get());
  for (const char* k :
       {"TempratureG", "DrivingSpeedG", "BubbleG", "AlertsSensitivityG", "NavigationSoftwareG"})
    EXPECT_EQ(key(k), "0") << k;
  EXPECT_EQ(key("Temprature"), "Fahrenheit");
  EXPECT_EQ(key("DrivingSpeed"), "MpH");
  EXPECT_EQ(key("Bubble"), "Headway");
  EXPECT_EQ(key("AlertsSensitivity"), "Sensetive");
  EXPECT_EQ(key("NavigationSoftware"), "maps");
  EXPECT_EQ(screen->tempratureUnits, "F");
  EXPECT_EQ(screen->speedUnits, "MpH");
  EXPECT_TRUE(screen->bShowHeadway);
  EXPECT_EQ(screen->yellowAlertThreshold, 4.0f);
  EXPECT_EQ(screen->redAlertThreshold, 3.0f);
  EXPECT_FALSE(screen->bAudioFCW);
  EXPECT_FALSE(screen->bAudioLDW);
  EXPECT_FALSE(screen->bAudioHeadway);
  EXPECT_FALSE(screen->bAudioSpeeding);
  EXPECT_FALSE(screen->bSendStatistics);
  EXPECT_FALSE(screen->bTestMode);
  EXPECT_EQ(screen->speedingValue, 0);
  // The derived keys are kept in the settings file.
  platform::SettingsStore again(dir.file("settings.plist"));
  // A second store opened on the same path sees the derived text, so load wrote it to the file and
  // not only to memory.
  EXPECT_EQ(again.stringForKey("DrivingSpeed").value_or(""), "MpH");
}

// Each case is a round trip: a text key is written, readSettings turns it into an index, and
// updateSettings writes the text back from that index. Matching is exact and case-sensitive, so
// "Kelvin", "kmh", "here" and "Sensitive" all land on index 0 and come back as that setting's
// first choice.
TEST_F(Settings, TextToIndexAndBackTable) {
  const struct Case {
    const char* key;
    const char* text;
    const char* indexKey;
    const char* index;
    const char* back;  // the text key after the round trip
  } cases[] = {
      {"Temprature", "Celsius", "TempratureG", "1", "Celsius"},
      {"Temprature", "Kelvin", "TempratureG", "0", "Fahrenheit"},
      {"DrivingSpeed", "KmH", "DrivingSpeedG", "1", "KmH"},
      {"DrivingSpeed", "kmh", "DrivingSpeedG", "0", "MpH"},
      {"Bubble", "Distance", "BubbleG", "1", "Distance"},
      {"AlertsSensitivity", "LessSensetive", "AlertsSensitivityG", "2", "LessSensetive"},
      {"AlertsSensitivity", "Medium", "AlertsSensitivityG", "1", "Medium"},
      {"AlertsSensitivity", "Sensetive", "AlertsSensitivityG", "0", "Sensetive"},
      {"AlertsSensitivity", "Sensitive", "AlertsSensitivityG", "0", "Sensetive"},
      {"NavigationSoftware", "waze", "NavigationSoftwareG", "1", "waze"},
      {"NavigationSoftware", "sygic", "NavigationSoftwareG", "2", "sygic"},
      {"NavigationSoftware", "igo_myway", "NavigationSoftwareG", "3", "igo_myway"},
      {"NavigationSoftware", "comgooglemaps", "NavigationSoftwareG", "4", "comgooglemaps"},
      {"NavigationSoftware", "tomtom", "NavigationSoftwareG", "5", "tomtom"},
      {"NavigationSoftware", "here", "NavigationSoftwareG", "0", "maps"},
  };
  load(store.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.text);
    // readSettings has to run before updateSettings: the text key is rewritten from the index key,
    // so the index must already have been derived from the new text.
    store->setString(c.key, c.text);
    screen->readSettings();
    EXPECT_EQ(key(c.indexKey), c.index);
    screen->updateSettings();
    EXPECT_EQ(key(c.key), c.back);
  }
}

// Cases run in order and share one store, so the screen fields checked at the end come from the
// last case for each key. An index with no choice, such as 9 for the navigation software, falls
// back to "maps".
TEST_F(Settings, IndexKeysWrittenAsIntegersByTheSettingsScreen) {
  load(store.get());
  const struct Case {
    const char* indexKey;
    long long index;
    const char* textKey;
    const char* text;
  } cases[] = {
      {"TempratureG", 1, "Temprature", "Celsius"},
      {"DrivingSpeedG", 1, "DrivingSpeed", "KmH"},
      {"BubbleG", 1, "Bubble", "Distance"},
      {"AlertsSensitivityG", 2, "AlertsSensitivity", "LessSensetive"},
      {"AlertsSensitivityG", 1, "AlertsSensitivity", "Medium"},
      {"NavigationSoftwareG", 4, "NavigationSoftware", "comgooglemaps"},
      {"NavigationSoftwareG", 9, "NavigationSoftware", "maps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.indexKey) + " " + std::to_string(c.index));
    // Writing an integer here, rather than the decimal text readSettings produces, shows that
    // updateSettings accepts both forms.
    store->setInteger(c.indexKey, c.index);
    screen->updateSettings();
    EXPECT_EQ(key(c.textKey), c.text);
  }
  EXPECT_EQ(screen->tempratureUnits, "C");
  EXPECT_EQ(screen->speedUnits, "KmH");
  EXPECT_EQ(screen->bubbleUnits, "Distance");
  EXPECT_FALSE(screen->bShowHeadway);
  EXPECT_EQ(screen->alertsSensitivity, "Medium");
  // Sensitivity index 1 ("Medium") gives thresholds of 3 and 2, one step below the 4 and 3 of
  // index 0.
  EXPECT_EQ(screen->yellowAlertThreshold, 3.0f);
  EXPECT_EQ(screen->redAlertThreshold, 2.0f);
  EXPECT_EQ(screen->navigationSoftware, "maps");
}

// A flag can be stored as a boolean or as the text "true" or "YES", and a missing flag reads as
// false. The speeding limit is parsed from text or taken from an integer.
TEST_F(Settings, FlagsAndTheSpeedingLimitTable) {
  const struct Case {
    const char* name;
    std::function<void(platform::SettingsStore&)> write;
    std::function<bool(const MainViewController&)> read;
    bool expected;
  } cases[] = {
      {"collision sounds as a boolean",
       [](platform::SettingsStore& s) { s.setBool("CollisionAlertsAudio", true); },
       [](const MainViewController& m) { return m.bAudioFCW; }, true},
      {"collision sounds as the text true",
       [](platform::SettingsStore& s) { s.setString("CollisionAlertsAudio", "true"); },
       [](const MainViewController& m) { return m.bAudioFCW; }, true},
      {"lane sounds as the text false",
       [](platform::SettingsStore& s) { s.setString("LaneDepartureAudio", "false"); },
       [](const MainViewController& m) { return m.bAudioLDW; }, false},
      {"headway ding as a boolean",
       [](platform::SettingsStore& s) { s.setBool("HeadwayMonitorAudio", true); },
       [](const MainViewController& m) { return m.bAudioHeadway; }, true},
      {"speeding sound missing", [](platform::SettingsStore&) {},
       [](const MainViewController& m) { return m.bAudioSpeeding; }, false},
      {"statistics as YES",
       [](platform::SettingsStore& s) { s.setString("SendStatistics", "YES"); },
       [](const MainViewController& m) { return m.bSendStatistics; }, true},
      {"test mode as the text true",
       [](platform::SettingsStore& s) { s.setString("TestMode", "true"); },
       [](const MainViewController& m) { return m.bTestMode; }, true},
      {"test mode as a boolean off",
       [](platform::SettingsStore& s) { s.setBool("TestMode", false); },
       [](const MainViewController& m) { return m.bTestMode; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // &c - cases is the case's position in the table (0 to 7), so each case writes and reads a
    // file no earlier case has touched.
    platform::SettingsStore fresh(dir.file(std::string("flags-") + std::to_string(&c - cases)));
    c.write(fresh);
    load(&fresh);
    EXPECT_EQ(c.read(*screen), c.expected);
    // The screen points at `fresh`, which is destroyed at the end of this iteration, so the screen
    // is reset first.
    screen.reset();
  }

  const struct {
    std::function<void(platform::SettingsStore&)> write;
    int limit;
  } limits[] = {
      {[](platform::SettingsStore& s) { s.setString("SpeedAlertValue", "110"); }, 110},
      {[](platform::SettingsStore& s) { s.setString("SpeedAlertValue", "abc"); }, 0},
      {[](platform::SettingsStore& s) { s.setInteger("SpeedAlertValue", 70); }, 70},
      {[](platform::SettingsStore& s) { s.setString("SpeedAlertValue", "99999999999"); },
       2147483647},
  };
  for (const auto& l : limits) {
    SCOPED_TRACE(l.limit);
    l.write(*store);
    // The limit is read only when the screen loads, so each new value needs a rebuilt screen.
    screen.reset();
    load(store.get());
    EXPECT_EQ(screen->speedingValue, l.limit);
  }
}

// On a first run the defaults depend on the locale: the two _US locales get Fahrenheit, MpH and a
// limit of 70, every other locale gets Celsius, KmH and 110. Every locale gets "Medium"
// sensitivity, all warning sounds and statistics on, and test mode off.
TEST_F(Settings, FirstRunDefaultsPerLocale) {
  const struct Case {
    const char* locale;
    bool us;
  } cases[] = {
      {"en_US", true}, {"es_US", true}, {"en_GB", false}, {"de_DE", false}, {"C", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    platform::makeFolders(dir.file(c.locale));
    // This folder has no agreement marker, which is what makes checkEulaAgree report a first run.
    platform::setDocumentsFolder(dir.file(c.locale));  // no agreement marker: a first run
    platform::SettingsStore fresh(dir.file(std::string(c.locale) + ".plist"));
    // The lambda captures `c` by reference, so configure must be replaced before the loop moves to
    // the next case.
    configure = [&](DrivingServices& s) { s.localeName = c.locale; };
    load(&fresh);
    EXPECT_FALSE(screen->checkEulaAgree());
    EXPECT_EQ(fresh.stringForKey("Temprature").value_or(""), c.us ? "Fahrenheit" : "Celsius");
    EXPECT_EQ(fresh.stringForKey("TempratureG").value_or(""), c.us ? "0" : "1");
    EXPECT_EQ(fresh.stringForKey("DrivingSpeed").value_or(""), c.us ? "MpH" : "KmH");
    EXPECT_EQ(fresh.stringForKey("DrivingSpeedG").value_or(""), c.us ? "0" : "1");
    EXPECT_EQ(fresh.stringForKey("SpeedAlertValue").value_or(""), c.us ? "70" : "110");
    EXPECT_EQ(fresh.stringForKey("AlertsSensitivity").value_or(""), "Medium");
    EXPECT_EQ(fresh.stringForKey("AlertsSensitivityG").value_or(""), "1");
    for (const char* k : {"CollisionAlertsAudio", "LaneDepartureAudio", "HeadwayMonitorAudio",
                          "SpeedingAlertAudio", "SendStatistics"})
      EXPECT_TRUE(fresh.boolForKey(k)) << k;
    EXPECT_FALSE(fresh.boolForKey("TestMode"));
    // Read again after the defaults: the screen runs with them.
    EXPECT_EQ(screen->speedUnits, c.us ? "MpH" : "KmH");
    EXPECT_EQ(screen->tempratureUnits, c.us ? "F" : "C");
    EXPECT_EQ(screen->speedingValue, c.us ? 70 : 110);
    EXPECT_EQ(screen->yellowAlertThreshold, 3.0f);
    EXPECT_TRUE(screen->bAudioFCW);
    EXPECT_TRUE(screen->bAudioHeadway);
    // The settings are read twice on a first run: once when the screen loads, and once more after
    // the defaults are written, which is why the screen fields already show them.
    EXPECT_EQ(std::count(screen->calls().begin(), screen->calls().end(), "readSettings"), 2);
    screen.reset();
  }
}

// A user who agreed before, whose settings file cannot be read: the store
// begins empty, yet the screen runs with the first-run values (warnings
// sounding, the drive recorded), never with everything off. A file left
// alone stays as it was; a damaged one moved aside is replaced by a file of
// those values, as on a first start. A file read whole keeps its own.
TEST_F(Settings, ASettingsFileThatCannotBeReadGivesTheFirstRunValues) {
  const struct Case {
    const char* name;
    const char* contents;  // null: a folder in its place
    bool firstRunValues;
  } cases[] = {
      {"a folder", nullptr, true},
      {"damaged", "<?xml version=\"1.0\"?><plist><dict><key>Temp", true},
      {"read whole",
       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>SendStatistics</key><false/>"
       "</dict></plist>",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".plist");
    if (c.contents)
      dir.writeText(std::string(c.name) + ".plist", c.contents);
    else
      platform::makeFolders(path);
    // Both a folder in the file's place and a truncated file leave fileUnread true. A complete
    // file leaves it false, even though that file sets only one key.
    platform::SettingsStore unread(path);
    EXPECT_EQ(unread.fileUnread(), c.firstRunValues);
    // de_DE makes the first-run values 110 and KmH, which differ from the MpH and 0 that an empty
    // store derives. That lets the checks tell the two outcomes apart.
    configure = [](DrivingServices& s) { s.localeName = "de_DE"; };
    load(&unread);
    // The fixture's documents folder holds the agreement marker, so this is not a first run
    // despite the empty store.
    EXPECT_TRUE(screen->checkEulaAgree());
    EXPECT_EQ(screen->bSendStatistics, c.firstRunValues);
    EXPECT_EQ(screen->bAudioFCW, c.firstRunValues);
    EXPECT_EQ(screen->bAudioLDW, c.firstRunValues);
    EXPECT_EQ(screen->speedUnits, c.firstRunValues ? "KmH" : "MpH");
    EXPECT_EQ(screen->speedingValue, c.firstRunValues ? 110 : 0);
    screen.reset();
    if (!c.contents) {
      EXPECT_TRUE(std::filesystem::is_directory(path));
    } else if (c.firstRunValues) {
      // The damaged text is kept unchanged at movedAsidePath, and the original path now holds a
      // file written with the first-run values.
      EXPECT_EQ(fileText(unread.movedAsidePath()), c.contents);
      EXPECT_TRUE(platform::SettingsStore(path).boolForKey("SendStatistics"));
    }
  }
}

TEST_F(Settings, CelsiusToFahrenheitInWholeDegrees) {
  const struct {
    int c, f;
  } cases[] = {{20, 68}, {-1, 31}, {0, 32}, {-40, -40}, {37, 98}, {10, 50}};
  // The table matches c*9/5+32 with integer division truncating toward zero: -1 gives -9/5 = -1,
  // hence 31, and 37 gives 333/5 = 66, hence 98.
  for (const auto& t : cases) EXPECT_EQ(MainViewController::celsius2Farenhait(t.c), t.f) << t.c;
}

TEST_F(Settings, TheUnitsAndTheTestModeLook) {
  AppDelegate app{AppServices(), ServiceKeys()};
  auto tracker = std::make_unique<platform::RecordingAnalytics>();
  // `events` is only borrowed; the tracker is owned by `app` once moved, and `app` lives until the
  // test ends.
  platform::RecordingAnalytics* events = tracker.get();
  app.services().tracker = std::move(tracker);
  configure = [&](DrivingServices& s) { s.app = &app; };
  store->setString("Temprature", "Fahrenheit");
  store->setString("DrivingSpeed", "MpH");
  store->setString("TestMode", "true");
  load(store.get());
  screen->updateUIValues();
  EXPECT_EQ(text("weatherUnitsLabel"), "F");
  EXPECT_EQ(text("speedUnitsLabel"), "mph");
  EXPECT_EQ(screen->origSpeedKmh.load(), 60);
  // In MpH mode the shown speed converts the 60 km/h reading: 60 / 1.609 ≈ 37.3, shown as 37.
  EXPECT_EQ(screen->speed.load(), 37);
  EXPECT_EQ(text("speedOverlayLabel"), "37");
  for (const char* w : {"labelWeatherDarkBackground", "labelDarkBackground", "cameraButton",
                        "menuButton", "speedOverlayLabel", "recordButton", "labelWeatherIcon"})
    EXPECT_EQ(alpha(w), 0.0) << w;
  EXPECT_EQ(alpha("testModeView"), 1.0);
  EXPECT_EQ(alpha("closeTestModeButton"), 1.0);
  EXPECT_TRUE(stats->mTestMode);
  ASSERT_FALSE(events->calls.empty());
  EXPECT_NE(events->calls.back().find("TestMode"), std::string::npos);

  // Test mode ends: everything back but the weather plate, which waits for
  // a weather answer.
  screen->bTestMode = false;
  // The fields are set directly and are not read back from the store, so updateUIValues alone has
  // to restore the metric labels.
  screen->speedUnits = "KmH";
  screen->tempratureUnits = "C";
  screen->updateUIValues();
  EXPECT_EQ(text("weatherUnitsLabel"), "C");
  EXPECT_EQ(text("speedUnitsLabel"), "km/h");
  EXPECT_EQ(text("speedOverlayLabel"), "0");
  EXPECT_EQ(screen->origSpeedKmh.load(), 0);
  for (const char* w : {"labelDarkBackground", "cameraButton", "menuButton",
                        "speedOverlayLabel", "recordButton", "labelWeatherIcon"})
    EXPECT_EQ(alpha(w), 1.0) << w;
  // The weather plate stays hidden after test mode because only a weather answer shows it again.
  EXPECT_EQ(alpha("labelWeatherDarkBackground"), 0.0);
  EXPECT_EQ(alpha("testModeView"), 0.0);
  screen.reset();
}

// What a drive's record says of the drive, read back from the text that is
// uploaded: the bubble's units as the settings chose them, the app's version
// with its "i" and the system's version.
TEST_F(Settings, TheDriveRecordNamesItsBubbleUnitsVersionAndFirmware) {
  const struct Case {
    const char* bubble;
    const char* carInfoType;
  } cases[] = {{"Distance", "Distance"}, {"Headway", "Time"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.carInfoType);
    store->setString("Bubble", c.bubble);
    configure = [](DrivingServices& s) {
      s.appVersion = "3.2";
      s.firmware = "6.1.0-13-amd64";
    };
    load(store.get());
    // The drive record the screen fills is the Statistics singleton, which is the same object the
    // fixture's `stats` points at.
    ASSERT_EQ(stats, Statistics::GetInstance());
    const std::string xml = stats->Serialize();
    EXPECT_NE(xml.find(std::string("<CarInfoType>") + c.carInfoType + "</CarInfoType>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<AppVersion>3.2i</AppVersion>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<FirmwareVersion>6.1.0-13-amd64</FirmwareVersion>"), std::string::npos)
        << xml;
  }
  // Left to itself the screen names this build's version and this machine's system.
  configure = nullptr;
  // With no configure, the version comes from kAppShortVersion plus "i", and the firmware comes
  // from the running machine.
  load(store.get());
  EXPECT_EQ(stats->mAppVersion.value_or(""), std::string(kAppShortVersion) + "i");
  EXPECT_FALSE(stats->mFirmwareVersion.value_or("").empty());
}

TEST_F(Settings, TheAgreementMarkerIsTheFileInTheDocumentsFolder) {
  // The fixture leaves datafile.dat in the documents folder. Agreement is checked against that
  // file on each call, so removing it changes the next answer.
  EXPECT_TRUE(screen->checkEulaAgree());
  platform::removeFile(dir.file("datafile.dat"));
  EXPECT_FALSE(screen->checkEulaAgree());
}

}  // namespace
