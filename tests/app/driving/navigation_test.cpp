// Moving between the driving screen and its child screens: the menu button,
// the swipes (only while no child is shown and test mode is off), each
// child's close, the first run's introduction and the end of test mode.
// Each child is the real screen, reporting its close to the driving screen.

#include <gtest/gtest.h>

#include <QLabel>

#include "app/screens/menu/alerts_dialog_view_controller.h"
#include "app/screens/menu/eula_view_controller.h"
#include "app/screens/music/media_player_view_controller.h"
#include "app/screens/phone/tabbed_dialer_view_controller.h"
#include "app/screens/menu/test_view_controller.h"
#include "driving_screen_rig.h"
#include "tests/app/screens/phone_test_support.h"

namespace {

class Navigation : public DrivingScreenRig {
 protected:
  void SetUp() override {
    DrivingScreenRig::SetUp();
    music.item = platform::MediaItem{"Night Drive", "The Wipers", "Route 9", 200.0};
    music.state = platform::PlaybackState::Playing;
    makeScreen();
    appState.becomeActive();
  }
  // A drag across the screen, as a finger would swipe.
  void swipe(QPoint from, QPoint to) {
    QTest::mousePress(screen.get(), Qt::LeftButton, {}, from);
    QTest::mouseRelease(screen.get(), Qt::LeftButton, {}, to);
  }
  template <class Screen>
  static Screen* child(const QPointer<ScreenController>& field) {
    return qobject_cast<Screen*>(field.data());
  }
  int closeCallbacks(const char* name) const {
    return static_cast<int>(std::count(screen->calls().begin(), screen->calls().end(), name));
  }
  // The song line the player shows once it was filled from the player.
  static std::string songShown(MediaPlayerViewController* player) {
    return player->somgLabel ? player->somgLabel->text().toStdString() : std::string();
  }
};

TEST_F(Navigation, MenuButtonOpensTheMenuAndItsCloseGivesTheSwipesBack) {
  tap("menuButton");
  TestViewController* menu = child<TestViewController>(screen->transparentModalViewController);
  ASSERT_TRUE(menu);
  EXPECT_NE(menu->delegate, nullptr);
  EXPECT_TRUE(shown(menu));
  EXPECT_TRUE(app->bFromMenuButton);
  EXPECT_TRUE(eventSent("MenuOpen"));
  EXPECT_FALSE(screen->bGesturesEnabled);
  EXPECT_TRUE(spinUntil([&] { return menu->geometry() == screen->screen().fullFrame(); }));
  keepPicture(screen.get(), "driving-screen-menu");

  // Swipes do nothing while a child is shown.
  swipe({100, 160}, {300, 160});
  EXPECT_FALSE(screen->tabbedDialerScreen);

  menu->closeButtonPressed();
  EXPECT_EQ(closeCallbacks("testViewControllerCloseButton"), 1);
  EXPECT_TRUE(screen->bGesturesEnabled);
  EXPECT_EQ(screen->transparentModalViewController, menu);  // kept for the next opening
  swipe({100, 160}, {300, 160});
  EXPECT_TRUE(shown(child<TabbedDialerViewController>(screen->tabbedDialerScreen)));
}

TEST_F(Navigation, MenusMusicChoiceOpensThePlayerAndKeepsTheSwipesOffUntilItCloses) {
  tap("menuButton");
  TestViewController* menu = child<TestViewController>(screen->transparentModalViewController);
  ASSERT_TRUE(menu);
  menu->musicPressed();
  auto* player = child<MediaPlayerViewController>(screen->medialPlayerViewController);
  ASSERT_TRUE(player);
  EXPECT_TRUE(shown(player));
  EXPECT_EQ(songShown(player), "Title: Night Drive");  // filled as it opened
  EXPECT_TRUE(eventSent("Music"));
  // The player counts its opening, and the driving screen the menu's choice.
  EXPECT_EQ(Statistics::GetInstance()->mMusicActivations, 2);
  EXPECT_FALSE(screen->bGesturesEnabled);

  player->closeButtonPressed();
  EXPECT_EQ(closeCallbacks("mediaPlayerViewController"), 1);
  EXPECT_FALSE(menu->bMusicPlayer);
  EXPECT_FALSE(screen->medialPlayerViewController);  // made afresh for each opening
  EXPECT_TRUE(screen->bGesturesEnabled);
  EXPECT_TRUE(music.commands.empty());  // the music plays on
}

TEST_F(Navigation, SwipesOpenThePhoneAndTheMusicPlayerAndNotInTestMode) {
  swipe({400, 160}, {200, 170});  // to the left
  auto* player = child<MediaPlayerViewController>(screen->medialPlayerViewController);
  ASSERT_TRUE(player);
  EXPECT_EQ(songShown(player), "Title: Night Drive");
  EXPECT_FALSE(eventSent("Music"));  // the menu's choice only
  EXPECT_EQ(Statistics::GetInstance()->mMusicActivations, 1);
  player->closeButtonPressed();
  EXPECT_FALSE(screen->medialPlayerViewController);

  screen->swipeRight();
  auto* phone = child<TabbedDialerViewController>(screen->tabbedDialerScreen);
  ASSERT_TRUE(phone);
  EXPECT_TRUE(shown(phone));
  EXPECT_FALSE(screen->bGesturesEnabled);
  phone->dialerViewController(phone->moreTabViewController);  // the keypad is done
  EXPECT_EQ(closeCallbacks("tabbedDialerViewController"), 1);
  EXPECT_FALSE(screen->tabbedDialerScreen);
  EXPECT_TRUE(screen->bGesturesEnabled);

  screen->bTestMode = true;
  screen->swipeRight();
  screen->swipeLeft();
  screen->swipeUp();
  EXPECT_FALSE(screen->tabbedDialerScreen);
  EXPECT_FALSE(screen->medialPlayerViewController);
  EXPECT_FALSE(screen->transparentModalViewController);
}

TEST_F(Navigation, SwipeUpLaunchesNavigationThroughTheMenu) {
  defaults.setString("NavigationSoftware", "waze");
  // No menu yet: one is made for the launch, reports to nobody, and goes.
  swipe({284, 300}, {284, 100});
  EXPECT_EQ(urls->opened, std::vector<std::string>{"waze://"});
  EXPECT_TRUE(eventSent("Navigation"));
  EXPECT_FALSE(screen->transparentModalViewController);
  EXPECT_EQ(closeCallbacks("testViewControllerCloseButton"), 0);

  // A menu opened before keeps the screen as its delegate: its close runs.
  tap("menuButton");
  QPointer<TestViewController> menu =
      child<TestViewController>(screen->transparentModalViewController);
  ASSERT_TRUE(menu);
  menu->closeButtonPressed();
  screen->swipeUp();
  EXPECT_EQ(urls->opened.size(), 2u);
  EXPECT_EQ(closeCallbacks("testViewControllerCloseButton"), 2);
  EXPECT_FALSE(screen->transparentModalViewController);
  EXPECT_TRUE(spinUntil([&] { return menu.isNull(); }));
}

TEST_F(Navigation, EndOfATestDriveFromTheIntroductionReopensTheAlertsDialog) {
  screen->bTestMode = true;
  defaults.setString("TestMode", "true");
  app->bFromEula = true;
  tap("closeTestModeButton");
  EXPECT_FALSE(screen->bTestMode);
  EXPECT_EQ(defaults.stringForKey("TestMode").value_or(""), "false");
  auto* dialog = child<AlertsDialogViewController>(screen->alertsViewController);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(shown(dialog));
  EXPECT_FALSE(screen->bGesturesEnabled);
  dialog->indicationsDilaogViewConreolller(nullptr);  // the last dialog after it closed
  EXPECT_EQ(closeCallbacks("alertsDialogViewController"), 1);
  EXPECT_TRUE(screen->bGesturesEnabled);
  EXPECT_EQ(screen->alertsViewController, dialog);  // kept, shown again as it was left

  // Returning to the foreground during test mode ends it too.
  screen->bTestMode = true;
  appState.enterBackground();
  screen->waitForBackgroundWork();
  appState.becomeActive();
  EXPECT_FALSE(screen->bTestMode);
  EXPECT_TRUE(shown(dialog));
}

TEST_F(Navigation, FirstRunShowsTheAgreementWithTheSwipesOffUntilItCloses) {
  screen.reset();
  platform::removeFile(dir.file("datafile.dat"));
  makeScreen();
  auto* eula = child<EulaViewController>(screen->eulaScreen);
  ASSERT_TRUE(eula);
  EXPECT_TRUE(shown(eula));
  EXPECT_FALSE(screen->bGesturesEnabled);
  eula->carMountDialogViewController(nullptr);  // the chain behind the agreement ended
  EXPECT_EQ(closeCallbacks("eulaViewController"), 1);
  EXPECT_TRUE(screen->bGesturesEnabled);
  EXPECT_TRUE(spinUntil([&] { return !shown(eula); }));
}

}  // namespace

namespace {

// A driving screen handed no orientation source follows its own fixed one,
// and hands it to the screens it opens: those let go of it when they go,
// so they must go before it.
TEST(DrivingScreenTearDown, ChildScreensGoBeforeTheOrientationSourceTheyWereHanded) {
  TempFolder dir;
  platform::setDocumentsFolder(dir.path());
  dir.writeText("datafile.dat", "Agreed");
  {
    DrivingServices s;
    s.machineModel = "x86_64";
    auto screen = std::make_unique<MainViewController>(std::move(s));
    screen->loadViewIfNeeded();
    screen->swipeRight();  // the phone screen, with its favourites
    screen->swipeLeft();   // ignored: the phone screen is open
    ASSERT_TRUE(screen->tabbedDialerScreen);
    screen.reset();  // the sanitizer build sees a use after free here
  }
  platform::setDocumentsFolder("");
  Statistics::DumpInstance();
}

}  // namespace
