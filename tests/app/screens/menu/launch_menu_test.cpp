// The launch menu over the driving screen: its buttons, the screens it
// opens and drops, the flags the driving screen reads, the navigation app's
// launch with its alert and return reminder, and the board's place on the
// shorter screen.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <fstream>

#include "app/screens/companion_screens.h"
#include "app/screens/menu/navigation_apps.h"
#include "platform/ui/navigation_bar.h"
#include "app/screens/car_locator/parking_locator_view_controller.h"
#include "app/screens/settings/settings_view_controller.h"
#include "app/screens/phone/tabbed_dialer_view_controller.h"
#include "app/screens/menu/placeholder_screen.h"
#include "app/screens/menu/test_view_controller.h"
#include "app/screens/music/media_player_view_controller.h"
#include "tests/app/screens/companion_test_support.h"
#include "platform/url_opener.h"

namespace {

// The menu is opened by the real driving screen's menu button, and its
// closes reach the driving screen's own callback.
class LaunchMenu : public CompanionTest {};

TEST_F(LaunchMenu, OpensEachScreenAndDropsItWhenItCloses) {
  // The phone screen comes from the maker handed in; a maker left empty
  // opens a placeholder.
  int phoneMade = 0;
  services.makePhoneScreen = [&](const CompanionServices&, const VirtualScreen& vs,
                                 std::function<void()> closed) {
    ++phoneMade;
    return new PlaceholderScreen("Keypad", closed, vs);
  };
  TestViewController* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  keepPicture("launch-menu");
  const struct {
    const char* button;
    const char* title;
  } cases[] = {{"phoneButton", "KEYPAD"},
               {"snapshotsButton", "CAR LOCATOR"},
               {"settingsButton", "SETTINGS"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    tap(menu, c.button);
    step(300);  // animated: half-way up
    QPointer<ScreenController> child = menu->openChild();
    ASSERT_FALSE(child.isNull());
    EXPECT_GT(child->y(), 0);
    settle();
    EXPECT_EQ(child->geometry(), VirtualScreen::tall().fullFrame());
    auto* bar = child->findChild<NavigationBar*>("navigationBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->titleLabel()->text().toStdString(), c.title);
    tap(child->findChild<QWidget*>("navigationBar"), "leftBarButton");
    EXPECT_EQ(menu->openChild(), nullptr);
    settle();
    EXPECT_TRUE(child.isNull());  // dropped: the next opening makes a new one
  }
  EXPECT_EQ(phoneMade, 1);
  tap(menu, "phoneButton");
  settle();
  EXPECT_EQ(phoneMade, 2);
  EXPECT_TRUE(menuAndAlertsCloses().empty());
  EXPECT_TRUE(layoutProblems().empty());
}

TEST_F(LaunchMenu, TheAppsMakersOpenTheRealScreensAndTheirCloseReachesTheMenu) {
  useRealCompanionScreens(services);
  TestViewController* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  const struct {
    const char* button;
    const char* screen;
    std::function<void(ScreenController*)> close;  // the screen's own close
  } cases[] = {
      {"phoneButton", "TabbedDialerViewController",
       [](ScreenController* s) {
         auto* phone = qobject_cast<TabbedDialerViewController*>(s);
         phone->dialerViewController(phone->moreTabViewController);
       }},
      {"snapshotsButton", "ParkingLocatorViewController",
       [](ScreenController* s) { qobject_cast<ParkingLocatorViewController*>(s)->closeDialog(); }},
      {"settingsButton", "SettingsViewController",
       [](ScreenController* s) { qobject_cast<SettingsViewController*>(s)->donSettingSelected(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    tap(menu, c.button);
    settle();
    QPointer<ScreenController> child = menu->openChild();
    ASSERT_FALSE(child.isNull());
    EXPECT_STREQ(child->metaObject()->className(), c.screen);
    EXPECT_TRUE(child->isVisibleTo(driving.get()));
    c.close(child);
    EXPECT_EQ(menu->openChild(), nullptr);
    settle();
    EXPECT_TRUE(child.isNull());
  }
  EXPECT_TRUE(menuAndAlertsCloses().empty());
}

TEST_F(LaunchMenu, MusicAndCloseReportTheCloseWithTheirFlags) {
  TestViewController* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(menu->bMusicPlayer);
  bool musicAtReport = false;
  // Notes the flag the driving screen is handed, then hands the report on.
  struct Spy : TestViewControllerDelegate {
    TestViewControllerDelegate* screen;
    bool* music;
    void testViewControllerCloseButton(TestViewController* m) override {
      *music = m->bMusicPlayer;
      screen->testViewControllerCloseButton(m);
    }
  } spy;
  spy.screen = menu->delegate;
  ASSERT_NE(spy.screen, nullptr);
  spy.music = &musicAtReport;
  menu->delegate = &spy;

  tap(menu, "musicButton");
  EXPECT_TRUE(musicAtReport);
  EXPECT_TRUE(menu->bMusicPlayer);  // the driving screen clears it when the player closes
  settle();
  EXPECT_FALSE(isShownOver(menu, driving.get()));

  // The driving screen opened the music player the menu asked for, and
  // clears the choice when the player closes.
  auto* player = shown<MediaPlayerViewController>();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player, driving->medialPlayerViewController.data());
  driving->mediaPlayerViewController(player);
  settle();
  EXPECT_FALSE(menu->bMusicPlayer);
  EXPECT_EQ(shown<MediaPlayerViewController>(), nullptr);

  // A choice still set at the close is reported, then cleared.
  EXPECT_EQ(openMenu(), menu);
  menu->bMusicPlayer = true;
  tap(menu, "closeButton");
  EXPECT_TRUE(musicAtReport);
  EXPECT_FALSE(menu->bMusicPlayer);
  EXPECT_EQ(menuAndAlertsCloses(), (std::vector<std::string>{"menu", "menu"}));
}

TEST_F(LaunchMenu, ShopAndIntroductionButtonsSendTheirEvents) {
  TestViewController* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  tap(menu, "shopButton");
  EXPECT_EQ(shop->shown, 1);
  EXPECT_EQ(eventCount("Shop"), 1);
  EXPECT_EQ(alert(), nullptr);
  // A shop that cannot be shown says why on the screen, not only in the log.
  shop->available = false;
  tap(menu, "shopButton");
  EXPECT_EQ(eventCount("Shop"), 2);
  expectAlertAndCloseIt("Shop", "The shop is unavailable.");
  tap(menu, "aboutButton");
  EXPECT_EQ(eventCount("Introduction"), 1);
  settle();
  // A failed send is logged (in the debug log) and changes nothing else.
  events->accept = false;
  tap(menu->openChild(), "closeButton");
  settle();
  logged.clear();
  platform::setDebugLogging(true);
  tap(menu, "aboutButton");
  platform::setDebugLogging(false);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), "error in trackEvent"), 1);
  EXPECT_NE(menu->openChild(), nullptr);
}

TEST_F(LaunchMenu, ShorterScreenMovesTheBoardLeft) {
  TestViewController tall(services, VirtualScreen::tall());
  TestViewController shorter(services, VirtualScreen::shorter());
  tall.loadViewIfNeeded();
  shorter.loadViewIfNeeded();
  const QWidget* board = shorter.findChild<QWidget*>("launchMenuImage");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->x() + board->width() / 2, 240);
  EXPECT_EQ(board->y() + board->height() / 2, 196);
  const QWidget* tallBoard = tall.findChild<QWidget*>("launchMenuImage");
  EXPECT_EQ(tallBoard->x() + tallBoard->width() / 2, 284);
  for (const char* name :
       {"closeButton", "phoneButton", "navigationButton", "musicButton", "snapshotsButton",
        "settingsButton", "aboutButton", "analyticsButton", "shopButton"}) {
    SCOPED_TRACE(name);
    const QWidget* a = tall.findChild<QWidget*>(name);
    const QWidget* b = shorter.findChild<QWidget*>(name);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(b->geometry(), a->geometry().translated(-44, 0));
    // Everything stays on the shorter screen.
    EXPECT_GE(b->x(), 0);
    EXPECT_LE(b->x() + b->width(), 480);
  }
}

// ---- the navigation app

TEST(NavigationApps, IndexToScheme) {
  // The navigation-app setting stores the chosen row's index as text;
  // anything else than a known index falls back to the built-in maps.
  const char* const kMapsRow = "0";
  const char* const kWazeRow = "1";
  const char* const kSygicRow = "2";
  const char* const kIgoRow = "3";
  const char* const kGoogleMapsRow = "4";
  const char* const kTomTomRow = "5";
  const char* const kOnePastTheLastRow = "6";
  const char* const kWellPastTheLastRow = "9";
  const char* const kTwoDigitsPastTheLastRow = "11";
  const char* const kBeforeTheFirstRow = "-1";
  const struct {
    const char* index;  // null: none stored
    const char* scheme;
  } cases[] = {{kMapsRow, "maps"},
               {kWazeRow, "waze"},
               {kSygicRow, "sygic"},
               {kIgoRow, "igo_myway"},
               {kGoogleMapsRow, "comgooglemaps"},
               {kTomTomRow, "tomtom"},
               {kOnePastTheLastRow, "maps"},
               {kWellPastTheLastRow, "maps"},
               {kBeforeTheFirstRow, "maps"},
               {kTwoDigitsPastTheLastRow, "maps"},
               {"", "maps"},
               {"waze", "maps"},
               {nullptr, "maps"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index ? c.index : "(none)");
    const std::optional<std::string> index =
        c.index ? std::optional<std::string>(c.index) : std::nullopt;
    EXPECT_EQ(navigationSchemeForIndex(index), c.scheme);
    EXPECT_TRUE(isNavigationScheme(c.scheme));
  }
  for (const char* other : {"", "Maps", "waze ", "http", "tel", "javascript:alert(1);//",
                            "maps://evil", "file:///etc/passwd#"})
    EXPECT_FALSE(isNavigationScheme(other)) << other;
}

TEST_F(LaunchMenu, SettingsClosingDerivesTheStoredScheme) {
  TestViewController* menu = openMenu();
  ASSERT_NE(menu, nullptr);
  for (const auto& [index, scheme] : std::vector<std::pair<long long, std::string>>{
           {3, "igo_myway"}, {4, "comgooglemaps"}, {9, "maps"}}) {
    SCOPED_TRACE(index);
    tap(menu, "settingsButton");
    settle();
    // The settings screen keeps a segmented row's choice as an integer.
    defaults.setInteger("NavigationSoftwareG", index);
    tap(menu->openChild()->findChild<QWidget*>("navigationBar"), "leftBarButton");
    EXPECT_EQ(defaults.stringForKey("NavigationSoftware"), scheme);
    settle();
  }
}

TEST_F(LaunchMenu, NavigationButtonOpensTheChosenAppAndSchedulesTheReminder) {
  Statistics::NewInstance();
  reminder->schedule(ReturnReminder::Occasion::CallPlaced);  // a call's reminder first
  for (const char* scheme : {"maps", "waze", "sygic", "igo_myway", "comgooglemaps", "tomtom"}) {
    SCOPED_TRACE(scheme);
    defaults.setString("NavigationSoftware", scheme);
    TestViewController* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const size_t closesBefore = menuAndAlertsCloses().size();
    tap(menu, "navigationButton");
    EXPECT_EQ(urls->opened.back(), std::string(scheme) + "://");
    // One pending reminder: the navigation one replaced the call's.
    EXPECT_TRUE(reminder->isPending());
    EXPECT_EQ(reminder->pendingDelayMs(), 5000);
    EXPECT_EQ(reminder->pendingText(), "Velmora protection is off, click here to reactivate");
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(menuAndAlertsCloses().size(), closesBefore + 1);
    EXPECT_EQ(menuAndAlertsCloses().back(), "menu");
    settle();
  }
  EXPECT_EQ(eventCount("Navigation"), 6);
  EXPECT_EQ(Statistics::GetInstance()->mNavActivations, 6);
}

TEST_F(LaunchMenu, AppNotThereOrStoredTextNotAnAppGetsTheAlertAndNothingIsOpened) {
  const struct {
    const char* stored;  // null: nothing stored
    bool opensAnything;  // the URL opener is asked
  } cases[] = {
      {"waze", true},  // no handler on the desktop for it
      {nullptr, false},
      {"", false},
      {"javascript:alert(1);//", false},
      {"http://example.com/x?", false},
      {"tel://0800123456#", false},
      {"Waze", false},
  };
  urls->answer = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    defaults.removeObject("NavigationSoftware");
    if (c.stored) defaults.setString("NavigationSoftware", c.stored);
    urls->opened.clear();
    TestViewController* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const size_t closesBefore = menuAndAlertsCloses().size();
    tap(menu, "navigationButton");
    EXPECT_EQ(urls->opened.size(), c.opensAnything ? 1u : 0u);
    EXPECT_FALSE(reminder->isPending());
    AlertView* shownAlert = alert();
    ASSERT_NE(shownAlert, nullptr);
    EXPECT_EQ(shownAlert->title(), "Navigation App");
    EXPECT_EQ(shownAlert->message(),
              "This Navigation app is not intalled on your iPhone, Please change your settings");
    EXPECT_EQ(shownAlert->button()->text(), "Close");
    // The close report, the event and the counter happen all the same.
    EXPECT_EQ(menuAndAlertsCloses().size(), closesBefore + 1);
    EXPECT_EQ(menuAndAlertsCloses().back(), "menu");
    settle();
    if (c.opensAnything) keepPicture("navigation-app-not-installed");
    tapThroughWindow(driving.get(), shownAlert->button());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alert(), nullptr);
  }
  EXPECT_EQ(eventCount("Navigation"), 7);
}

TEST_F(LaunchMenu, SwipeUpWithoutAMenuOpensTheAppAndReportsToNobody) {
  drivingScreen();
  defaults.setString("NavigationSoftware", "tomtom");
  TestViewController swipeMenu(services, VirtualScreen::tall());
  swipeMenu.openNavigation();
  EXPECT_EQ(urls->opened, std::vector<std::string>{"tomtom://"});
  EXPECT_TRUE(reminder->isPending());
  // Not there: the alert goes over the app's window.
  urls->answer = false;
  swipeMenu.openNavigation();
  ASSERT_NE(alert(), nullptr);
  EXPECT_EQ(eventCount("Navigation"), 2);
}

// ---- asking the desktop for a scheme's program

class DesktopSchemeHandlers : public ::testing::Test {
 protected:
  // A stand-in xdg-mime on PATH that names a program for "waze" only.
  void SetUp() override {
    const std::string tool = dir.file("xdg-mime");
    std::ofstream(tool) << "#!/bin/sh\n"
                           "[ \"$1 $2\" = \"query default\" ] || exit 2\n"
                           "[ \"$3\" = \"x-scheme-handler/waze\" ] && echo waze.desktop\n"
                           "exit 0\n";
    ::chmod(tool.c_str(), 0755);
    const char* path = std::getenv("PATH");
    mPath = path ? path : "";
    ::setenv("PATH", (dir.path() + ":" + mPath).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", mPath.c_str(), 1); }
  TempFolder dir;
  std::string mPath;
};

TEST_F(DesktopSchemeHandlers, OnlyASchemeWithAProgramCounts) {
  EXPECT_TRUE(platform::desktopHandlesScheme("waze"));
  EXPECT_FALSE(platform::desktopHandlesScheme("tomtom"));
  EXPECT_FALSE(platform::desktopHandlesScheme(""));
  ::setenv("PATH", dir.file("none").c_str(), 1);  // no xdg-mime at all
  EXPECT_FALSE(platform::desktopHandlesScheme("waze"));
}

}  // namespace
