// The settings screen as the launch menu uses it: made with the plain
// constructor, presented with the menu's slide, edited, and closed by Done,
// after which the store already holds every change. A picture of the screen
// is kept in the build folder.

#include "app/screens/settings/settings_view_controller.h"

#include <gtest/gtest.h>

#include <QFile>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <memory>
#include <optional>
#include <string>

#include "WendroSettings/wendro_settings.h"
#include "app/screens/app_delegate.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/switch_button.h"
#include "platform/ui/table_view.h"
#include "platform/ui/transparent_modal.h"
#include "tests/platform/ui/manual_animation_clock.h"
#include "platform/analytics.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/secret_store.h"
#include "platform/settings_store.h"
#include "platform/sound_player.h"
#include "tests/app/screens/screen_test_support.h"

namespace {

// A presenter standing in for the launch menu: it shows the screen with the
// menu's slide and, told Done, takes it away and drops it.
class MenuStandIn : public ScreenController, public SettingsViewControllerDelegate {
 public:
  explicit MenuStandIn(const VirtualScreen& s)
      : ScreenController(s), modal(this, ModalVariant::Slide, true) {
    resize(s.width, s.height);
  }
  void settingsViewController(SettingsViewController* screen) override {
    navigationAtDone = platform::SettingsStore(settingsPath).stringForKey("NavigationSoftwareG");
    modal.dismiss(screen, true);
    screen->deleteLater();
    ++dones;
  }
  TransparentModal modal;
  std::string settingsPath;
  std::optional<std::string> navigationAtDone;
  int dones = 0;
};

class SettingsScreen : public AgreedUserTest {
 protected:
  void SetUp() override {
    AgreedUserTest::SetUp();
    // The screen's traces (a button pressed, a change) are debug lines.
    platform::setDebugLogging(true);
    platform::setLogSink([this](const std::string& line) { log.push_back(line); });
    defaults = std::make_unique<platform::SettingsStore>(dir.file("settings.plist"));
    AppServices s;
    tracker = new platform::RecordingAnalytics;
    s.tracker.reset(tracker);
    s.urlOpener = std::make_unique<platform::RecordingUrlOpener>();
    app = std::make_unique<AppDelegate>(std::move(s), ServiceKeys());
    menu = std::make_unique<MenuStandIn>(VirtualScreen::tall());
    menu->settingsPath = dir.file("settings.plist");
    menu->show();
  }
  void TearDown() override {
    menu.reset();
    app.reset();
    platform::setDebugLogging(false);
    AgreedUserTest::TearDown();
  }
  SettingsViewController* openScreen() {
    SettingsServices services;
    services.defaults = defaults.get();
    services.sounds = &sounds;
    services.app = app.get();
    auto* screen = new SettingsViewController(services, VirtualScreen::tall());
    screen->setDelegate(menu.get());
    menu->modal.present(screen, true, 1.0);
    return screen;
  }
  void step(int ms) {
    QCoreApplication::processEvents();
    clock.advance(ms);
    QCoreApplication::processEvents();
  }

  ManualAnimationClock clock;
  std::vector<std::string> log;
  std::unique_ptr<platform::SettingsStore> defaults;
  platform::RecordingAnalytics* tracker = nullptr;
  platform::RecordingSoundPlayer sounds;
  std::unique_ptr<AppDelegate> app;
  std::unique_ptr<MenuStandIn> menu;
};

TEST_F(SettingsScreen, OpensOverTheMenuAndStopsTheOrientationWarning) {
  SettingsViewController* screen = openScreen();
  EXPECT_TRUE(app->bDontShowOrientationAlert);
  EXPECT_EQ(tracker->calls, std::vector<std::string>({"event Velmora iOS / Settings / iOS / 99"}));
  step(600);
  EXPECT_EQ(screen->geometry(), QRect(0, 0, 568, 320));
  EXPECT_EQ(screen->navigationBar()->title(), "Settings");
  EXPECT_EQ(screen->tableView()->geometry(), QRect(0, 44, 568, 276));
  ASSERT_NE(screen->settings(), nullptr);
  EXPECT_EQ(screen->tableView()->numberOfSections(), 9);
  // For a person to look at (and for docs/screens.md).
  QTest::qWait(50);
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  ASSERT_TRUE(platform::makeFolders(keep));
  EXPECT_TRUE(menu->grab().save(QString::fromStdString(keep + "/settings-screen.png")));
  const struct {
    int section;
    const char* name;
  } views[] = {{2, "settings-screen-sounds.png"}, {6, "settings-screen-look.png"},
               {8, "settings-screen-about.png"}};
  for (const auto& v : views) {
    screen->tableView()->verticalScrollBar()->setValue(
        screen->tableView()->headerForSection(v.section)->y() - 4);
    EXPECT_TRUE(menu->grab().save(QString::fromStdString(keep + "/" + v.name)));
  }
}

TEST_F(SettingsScreen, ItsBarAndTableComeFromItsLayoutAndFollowTheScreensSize) {
  registerScreenResources();
  ASSERT_TRUE(QFile::exists(":/layouts/SettingsViewController.json"));
  SettingsViewController* screen = openScreen();
  step(600);
  EXPECT_EQ(screen->navigationBar()->objectName(), "navigationBar");
  EXPECT_EQ(screen->tableView()->objectName(), "tableView");
  EXPECT_EQ(screen->doneSettingsButton(), screen->navigationBar()->rightButton());
  EXPECT_TRUE(screen->doneSettingsButton()->isVisibleTo(screen));
  const struct {
    QSize size;
    QRect bar, table;
  } sizes[] = {
      {QSize(480, 320), QRect(0, 0, 480, 44), QRect(0, 44, 480, 276)},
      {QSize(568, 320), QRect(0, 0, 568, 44), QRect(0, 44, 568, 276)},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.size.width());
    screen->resize(c.size);
    EXPECT_EQ(screen->navigationBar()->geometry(), c.bar);
    EXPECT_EQ(screen->tableView()->geometry(), c.table);
  }
}

TEST_F(SettingsScreen, DoneReportsOnlyOnceTheStoreHoldsEveryChange) {
  SettingsViewController* screen = openScreen();
  step(600);
  auto* nav = qobject_cast<SegmentedControl*>(screen->settings()->widgetForKey("NavigationSoftwareG"));
  ASSERT_NE(nav, nullptr);
  QTest::mouseClick(nav->segment(1), Qt::LeftButton);
  QTest::mouseClick(nav->segment(5), Qt::LeftButton);
  // Done at once, as a quick finger would: the menu reads the index then.
  QTest::mouseClick(screen->doneSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(menu->dones, 1);
  EXPECT_EQ(menu->navigationAtDone, "5");
  EXPECT_FALSE(app->bDontShowOrientationAlert);
  QPointer<SettingsViewController> gone(screen);
  step(500);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(gone.isNull());
}

TEST_F(SettingsScreen, DoneWhileTypingKeepsWhatWasTyped) {
  SettingsViewController* screen = openScreen();
  step(600);
  menu->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(menu.get()));
  auto* limit = qobject_cast<QLineEdit*>(screen->settings()->widgetForKey("SpeedAlertValue"));
  ASSERT_NE(limit, nullptr);
  limit->setFocus();
  ASSERT_TRUE(limit->hasFocus());
  limit->selectAll();
  QTest::keyClicks(limit, "130");
  // No Return: the finger goes straight to Done.
  QTest::mouseClick(screen->doneSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(platform::SettingsStore(dir.file("settings.plist")).stringForKey("SpeedAlertValue"),
            "130");
}

TEST_F(SettingsScreen, ThePasswordGoesToTheApplicationsSecretStoreAndNoFile) {
  // Where an earlier version kept it, for the move at start-up.
  EXPECT_EQ(secureSettingsPathFor("/home/u/.config/velmora/settings.plist"),
            "/home/u/.config/velmora/secure-settings.plist");
  EXPECT_EQ(secureSettingsPathFor("settings.plist"), "secure-settings.plist");
  auto* keyring = new platform::KeyringOrThisRun(std::make_unique<platform::MemorySecretStore>());
  app->services().secrets.reset(keyring);
  SettingsViewController* screen = openScreen();
  auto* password = qobject_cast<QLineEdit*>(screen->settings()->widgetForKey("AccountPassword"));
  ASSERT_NE(password, nullptr);
  password->setText("hunter2");
  emit password->editingFinished();
  screen->donSettingSelected();
  // The keyring in memory answers at once.
  std::optional<std::string> kept = "(no answer)";
  keyring->lookupLater("AccountPassword", [&](bool answered, std::optional<std::string> s) {
    EXPECT_TRUE(answered);
    kept = s;
  });
  EXPECT_EQ(kept, "hunter2");
  EXPECT_FALSE(platform::SettingsStore(dir.file("settings.plist")).hasKey("AccountPassword"));
  EXPECT_FALSE(platform::fileExists(dir.file("secure-settings.plist")));
}

TEST_F(SettingsScreen, DelegateCallbacksOnlyLogAndAFailedEventIsLogged) {
  tracker->accept = false;
  SettingsViewController* screen = openScreen();
  EXPECT_NE(std::find(log.begin(), log.end(), "error in trackEvent"), log.end());
  screen->buttonPressed("Feedback", screen->settings());
  EXPECT_EQ(log.back(), "Button Pressed: Feedback");
  QTest::mouseClick(qobject_cast<SwitchButton*>(screen->settings()->widgetForKey("SendStatistics")),
                    Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return log.back() == "Delegate received 'settingsChanged' message"; }));
}

TEST_F(SettingsScreen, AnUnloadedViewIsBuiltAfreshWithANewRenderer) {
  SettingsViewController* screen = openScreen();
  screen->dropView();
  EXPECT_EQ(screen->tableView(), nullptr);
  EXPECT_EQ(screen->doneSettingsButton(), nullptr);
  screen->loadViewIfNeeded();
  ASSERT_NE(screen->tableView(), nullptr);
  EXPECT_NE(screen->settings(), nullptr);
  EXPECT_EQ(screen->tableView()->dataSource(), screen->settings());
}

}  // namespace
