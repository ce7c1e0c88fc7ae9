#ifndef VELMORA_TESTS_APP_SCREENS_PHONE_TEST_SUPPORT_H
#define VELMORA_TESTS_APP_SCREENS_PHONE_TEST_SUPPORT_H

// What the tests of the phone screen, favourites, music player and car
// locator share: a fresh documents folder and settings file, recording
// services handed to the screens, the reminders they schedule, and a place
// to keep their pictures for a person to look at.

#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <QWidget>
#include <string>
#include <vector>

#include "app/screens/app_delegate.h"
#include "app/screens/companion_services.h"
#include "app/telemetry/statistics.h"
#include "platform/analytics.h"
#include "platform/files.h"
#include "platform/location_source.h"
#include "platform/log.h"
#include "platform/orientation_source.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "platform/url_opener.h"
#include "screen_test_support.h"

struct ScheduledReminder {
  double seconds;
  std::string text;
};

class PhoneScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    platform::setDocumentsFolder(dir.path());
    platform::setLogSink([this](const std::string& line) { logged.push_back(line); });
    // Usage events go through the application delegate's sender.
    app = recordingAppDelegate(analytics);
  }
  void TearDown() override {
    platform::setLogSink({});
    platform::setDocumentsFolder("");
    Statistics::DumpInstance();
  }

  CompanionServices services() {
    CompanionServices s;
    s.defaults = &defaults;
    s.urlOpener = &opener;
    s.dialRegion = "US";  // never the test machine's locale
    s.soundPlayer = &sounds;
    s.app = app.get();
    s.location = &location;
    s.orientation = &orientation;
    s.scheduleReturnReminder = [this](double seconds, const std::string& text) {
      reminders.push_back({seconds, text});
    };
    return s;
  }

  // The usage events sent with this action.
  int events(const std::string& action) const {
    int n = 0;
    for (const std::string& c : analytics->calls)
      if (c == "event Velmora iOS / " + action + " / iOS / 99") ++n;
    return n;
  }
  bool loggedLine(const std::string& line) const {
    for (const std::string& l : logged)
      if (l == line) return true;
    return false;
  }

  TempFolder dir;
  platform::SettingsStore defaults{dir.file("settings.plist")};
  platform::RecordingUrlOpener opener;
  platform::RecordingSoundPlayer sounds;
  std::unique_ptr<AppDelegate> app;
  platform::RecordingAnalytics* analytics = nullptr;
  platform::ScriptedLocationSource location;
  platform::ScriptedOrientationSource orientation;
  std::vector<ScheduledReminder> reminders;
  std::vector<std::string> logged;
};

// Keeps a screen's picture in the build folder ("screens/<name>.png").
inline void keepPicture(const QImage& picture, const std::string& name) {
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  ASSERT_TRUE(platform::makeFolders(keep));
  EXPECT_TRUE(picture.save(QString::fromStdString(keep + "/" + name + ".png")));
}

inline void keepPicture(QWidget* screen, const std::string& name) {
  keepPicture(screen->grab().toImage(), name);
}

#endif
