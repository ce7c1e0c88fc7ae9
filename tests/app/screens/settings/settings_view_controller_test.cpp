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

#include "WendroSettings/Views/web_view_controller.h"
#include "WendroSettings/wendro_settings.h"
#include "app/screens/app_delegate.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/web_view.h"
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
#include "tests/platform/test_child.h"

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

TEST_F(SettingsScreen, TheAboutRowsShowThisVersionAndTheLanguageInUse) {
  SettingsViewController* screen = openScreen();
  auto* version = qobject_cast<QLabel*>(screen->settings()->widgetForKey("AppVersion"));
  auto* language = qobject_cast<QLabel*>(screen->settings()->widgetForKey("AppLanguage"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(language, nullptr);
  EXPECT_EQ(version->text(), "1.0");
  EXPECT_EQ(language->text(), SettingsViewController::languageInUse(QLocale::system()));
  // Shown whole, however long.
  EXPECT_GE(language->width(), language->sizeHint().width());
  const struct {
    const char* locale;
    const char* shown;
  } cases[] = {{"en_GB", "English (United Kingdom)"},
               {"de_AT", "German (Austria)"},
               {"C", "C (no language set)"},
               {"fr", "French (France)"}};
  for (const auto& c : cases)
    EXPECT_EQ(SettingsViewController::languageInUse(QLocale(c.locale)), c.shown) << c.locale;
}

TEST_F(SettingsScreen, SendFeedbackWritesToTheAppsMailAddressOrSaysWhyItCannot) {
  SettingsViewController* screen = openScreen();
  auto* opener = static_cast<platform::RecordingUrlOpener*>(app->services().urlOpener.get());
  const IndexPath feedback{8, 5};
  ASSERT_EQ(screen->settings()->titleOfRow(feedback.row, feedback.section), "Send feedback");
  screen->settings()->didSelectRowAtIndexPath(screen->tableView(), feedback);
  ASSERT_EQ(opener->opened.size(), 1u);
  EXPECT_EQ(opener->opened[0], "mailto:support@velmora.example?subject=Feedback%20on%20Velmora%201.0");
  EXPECT_EQ(menu->findChild<AlertView*>(), nullptr);

  // No mail program takes it: the screen says so, with the address.
  opener->answer = false;
  screen->settings()->didSelectRowAtIndexPath(screen->tableView(), feedback);
  auto* alert = menu->findChild<AlertView*>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Send feedback");
  EXPECT_EQ(alert->message(),
            "No program on this desktop sends mail. Write to support@velmora.example.");
  QTest::mouseClick(alert->button(0), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return menu->findChild<AlertView*>() == nullptr; }));

  // So does the "Write to us" row.
  const IndexPath writeToUs{8, 4};
  ASSERT_EQ(screen->settings()->titleOfRow(writeToUs.row, writeToUs.section), "Write to us");
  screen->settings()->didSelectRowAtIndexPath(screen->tableView(), writeToUs);
  EXPECT_EQ(opener->opened.back(), "mailto:support@velmora.example");
  alert = menu->findChild<AlertView*>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Write to us");
  EXPECT_EQ(alert->message(),
            "No program on this desktop sends mail. Write to support@velmora.example.");
}

// Run alone with neither of the web engine's switches (below), as a root
// user starts the program.
TEST_F(SettingsScreen, DISABLED_AsRootItsPagesSayWhyTheyAreNotShown) {
  ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
  ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The About page is preloaded as the screen opens.
  SettingsViewController* screen = openScreen();
  step(600);
  WebViewController* about = screen->settings()->preloadedViewer("pages/about.html");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->webView()->engineView(), nullptr);
  EXPECT_TRUE(about->webView()->unavailableReason().startsWith(
      "Web pages are not shown: the web engine's sandbox does not run as root"));
  screen->settings()->didSelectRowAtIndexPath(screen->tableView(), {8, 2});
  step(300);
  EXPECT_TRUE(about->isShown());
  QTest::mouseClick(about->navigationBar()->rightButton(), Qt::LeftButton);
  step(300);
  // Help, not preloaded, is not kept dark waiting for a load that never
  // comes: the reason shows at once.
  screen->settings()->didSelectRowAtIndexPath(screen->tableView(), {8, 3});
  step(300);
  WebViewController* help = screen->settings()->currentViewer();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isShown());
  EXPECT_DOUBLE_EQ(viewAlpha(help->webView()), 1.0);
  EXPECT_FALSE(help->webView()->unavailableReason().isEmpty());
  const std::string keep = std::string(VELMORA_BINARY_DIR) + "/screens";
  ASSERT_TRUE(platform::makeFolders(keep));
  EXPECT_TRUE(menu->grab().save(QString::fromStdString(keep + "/settings-page-as-root.png")));
}

TEST(SettingsScreenAsRoot, ItsPagesSayWhyTheyAreNotShown) {
  if (::getuid() != 0 && ::geteuid() != 0) GTEST_SKIP() << "not run as root";
  // The process goes on: the web engine never ended it.
  const int status = runTestChild("SettingsScreen.DISABLED_AsRootItsPagesSayWhyTheyAreNotShown", {});
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
