// Moving between the driving screen and its child screens: the menu button,
// the swipes (only while no child is shown and test mode is off), each
// child's close, the first run's introduction and the end of test mode.

#include <gtest/gtest.h>

#include "driving_screen_rig.h"

namespace {

class Navigation : public DrivingScreenRig {
 protected:
  void SetUp() override {
    DrivingScreenRig::SetUp();
    makeScreen();
    appState.becomeActive();
  }
  // A drag across the screen, as a finger would swipe.
  void swipe(QPoint from, QPoint to) {
    QTest::mousePress(screen.get(), Qt::LeftButton, {}, from);
    QTest::mouseRelease(screen.get(), Qt::LeftButton, {}, to);
  }
  PlaceholderScreen* child(const QPointer<ScreenController>& field) {
    return qobject_cast<PlaceholderScreen*>(field.data());
  }
};

TEST_F(Navigation, MenuButtonOpensTheMenuAndItsCloseGivesTheSwipesBack) {
  tap("menuButton");
  PlaceholderScreen* menu = child(screen->transparentModalViewController);
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->className(), "TestViewController");
  EXPECT_TRUE(shown(menu));
  EXPECT_TRUE(app->bFromMenuButton);
  EXPECT_TRUE(eventSent("MenuOpen"));
  EXPECT_FALSE(screen->bGesturesEnabled);

  // Swipes do nothing while a child is shown.
  swipe({100, 160}, {300, 160});
  EXPECT_FALSE(screen->tabbedDialerScreen);

  menu->tapClose();
  EXPECT_TRUE(screen->bGesturesEnabled);
  EXPECT_EQ(screen->transparentModalViewController, menu);  // kept for the next opening
  swipe({100, 160}, {300, 160});
  EXPECT_TRUE(shown(screen->tabbedDialerScreen));
}

TEST_F(Navigation, MenusMusicChoiceOpensThePlayerAndKeepsTheSwipesOffUntilItCloses) {
  tap("menuButton");
  PlaceholderScreen* menu = child(screen->transparentModalViewController);
  menu->bMusicPlayer = true;
  menu->tapClose();
  PlaceholderScreen* player = child(screen->medialPlayerViewController);
  ASSERT_TRUE(player);
  EXPECT_TRUE(shown(player));
  EXPECT_EQ(player->songInfoRefreshes, 1);
  EXPECT_TRUE(eventSent("Music"));
  EXPECT_EQ(Statistics::GetInstance()->mMusicActivations, 1);
  EXPECT_FALSE(screen->bGesturesEnabled);

  player->tapClose();
  EXPECT_FALSE(menu->bMusicPlayer);
  EXPECT_FALSE(screen->medialPlayerViewController);  // made afresh for each opening
  EXPECT_TRUE(screen->bGesturesEnabled);
}

TEST_F(Navigation, SwipesOpenThePhoneAndTheMusicPlayerAndNotInTestMode) {
  swipe({400, 160}, {200, 170});  // to the left
  PlaceholderScreen* player = child(screen->medialPlayerViewController);
  ASSERT_TRUE(player);
  EXPECT_EQ(player->songInfoRefreshes, 1);
  player->tapClose();

  screen->swipeRight();
  PlaceholderScreen* phone = child(screen->tabbedDialerScreen);
  ASSERT_TRUE(phone);
  EXPECT_EQ(phone->className(), "TabbedDialerViewController");
  EXPECT_FALSE(screen->bGesturesEnabled);
  phone->tapClose();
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
  // No menu yet: one is made for the launch, reports to nobody, and goes.
  swipe({284, 300}, {284, 100});
  EXPECT_FALSE(screen->transparentModalViewController);
  EXPECT_EQ(std::count(screen->calls().begin(), screen->calls().end(),
                       "testViewControllerCloseButton"),
            0);

  // A menu opened before keeps the screen as its delegate: its close runs.
  tap("menuButton");
  QPointer<PlaceholderScreen> menu = child(screen->transparentModalViewController);
  menu->tapClose();
  screen->swipeUp();
  EXPECT_EQ(std::count(screen->calls().begin(), screen->calls().end(),
                       "testViewControllerCloseButton"),
            2);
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
  PlaceholderScreen* dialog = child(screen->alertsViewController);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(shown(dialog));
  EXPECT_FALSE(screen->bGesturesEnabled);
  dialog->tapClose();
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
  PlaceholderScreen* eula = child(screen->eulaScreen);
  ASSERT_TRUE(eula);
  EXPECT_EQ(eula->className(), "EulaViewController");
  EXPECT_TRUE(shown(eula));
  EXPECT_FALSE(screen->bGesturesEnabled);
  eula->tapClose();
  EXPECT_TRUE(screen->bGesturesEnabled);
  EXPECT_TRUE(spinUntil([&] { return !shown(eula); }));
}

}  // namespace
