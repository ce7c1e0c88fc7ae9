// The introduction chain tapped through as a person would, on both paths:
// from the driving screen on the first run, and from the launch menu. Also
// the user-agreement marker, the close buttons, the places of the buttons
// the dialogs set themselves, the test drive and the social login.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "app/screens/menu/alerts_dialog_view_controller.h"
#include "app/screens/menu/car_mount_dialog_view_controller.h"
#include "app/screens/menu/eula_view_controller.h"
#include "app/screens/menu/fb_connect_view_controller.h"
#include "app/screens/menu/indications_dilaog_view_conreolller.h"
#include "app/screens/menu/parking_locator_intro_view_controller.h"
#include "app/screens/menu/swipes_view_controller.h"
#include "app/screens/menu/test_mode_view_controller.h"
#include "app/screens/menu/warning_dialog_view_controller.h"
#include "platform/ui/screen_pictures.h"
#include "tests/app/screens/companion_test_support.h"

namespace {

// The centre of a widget's frame in its parent, as the dialogs place them.
QPoint centreOf(const QWidget* w) {
  return QPoint(w->x() + w->width() / 2, w->y() + w->height() / 2);
}

class IntroductionChain : public CompanionTest {
 protected:
  // Opens the introduction from the launch menu: the car-mount dialog.
  CarMountDialogViewController* openFromMenu() {
    TestViewController* menu = openMenu();
    if (!menu) return nullptr;
    tap(menu, "aboutButton");
    settle();
    return shown<CarMountDialogViewController>();
  }
  // Taps the dialog's forward button and lets the next one come in.
  void forward(QWidget* dialog, const char* button = "nextButton") {
    tap(dialog, button);
    settle();
  }
  // Nothing of the introduction is shown any more.
  bool chainGone() const {
    return !shown<EulaViewController>() && !shown<CarMountDialogViewController>() &&
           !shown<AlertsDialogViewController>() && !shown<IndicationsDilaogViewConreolller>() &&
           !shown<ParkingLocatorIntroViewController>() && !shown<FBConnectViewController>() &&
           !shown<WarningDialogViewController>() && !shown<SwipesViewController>() &&
           !shown<TestModeViewController>();
  }
  // The dialog on top: shown, with no dialog shown over it.
  IntroductionDialog* topDialog() const {
    for (IntroductionDialog* d : driving->findChildren<IntroductionDialog*>()) {
      if (!d->isVisibleTo(driving.get())) continue;
      const auto over = d->findChildren<IntroductionDialog*>(Qt::FindDirectChildrenOnly);
      if (std::none_of(over.begin(), over.end(), [d](IntroductionDialog* c) {
            return c->isVisibleTo(d);
          }))
        return d;
    }
    return nullptr;
  }
  // The dialog shown over `d` (the car-mount dialog keeps its alerts dialog
  // in a field of its own).
  static IntroductionDialog* nextOf(IntroductionDialog* d) {
    if (auto* mount = qobject_cast<CarMountDialogViewController*>(d)) return mount->alertsDialog();
    return qobject_cast<IntroductionDialog*>(d->heldChild());
  }
  std::string stored(const char* key) const {
    return defaults.stringForKey(key).value_or("(none)");
  }

  // The driving screen's close callbacks of the introduction's dialogs, in
  // the order they ran.
  std::vector<std::string> drivingScreenCloses() const {
    std::vector<std::string> out;
    for (const std::string& c : driving->calls())
      if (c == "eulaViewController" || c == "alertsDialogViewController") out.push_back(c);
    return out;
  }
};

TEST_F(IntroductionChain, FirstRunGoesThroughEveryDialogToTheSwipeHelpAndBack) {
  // The driving screen's first run: it stores its defaults and opens the
  // agreement itself.
  drivingScreen(VirtualScreen::tall(), false);
  app->bFromEula = true;  // left from an earlier test drive: the speed-units dialog clears it
  settle();
  // Each dialog in turn, the picture kept of it and the button that goes on
  // (the agreement and the swipe help keep their layout's place for it).
  const struct {
    const char* dialog;
    const char* picture;
    const char* forward;
    bool placed;
  } steps[] = {
      {"EulaViewController", "intro-1-agreement", "iAgreeButton", false},
      {"CarMountDialogViewController", "intro-2-car-mount", "nextButton", true},
      {"AlertsDialogViewController", "intro-3-alerts", "nextButton", true},
      {"IndicationsDilaogViewConreolller", "intro-4-speed-units", "nextButton", true},
      {"ParkingLocatorIntroViewController", "intro-5-car-locator", "nextButton", true},
      {"FBConnectViewController", "intro-6-social-login", "nextButton", true},
      {"WarningDialogViewController", "intro-7-safety-warning", "startButton", true},
      {"SwipesViewController", "intro-8-swipe-help", "swipesImageButton", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.dialog);
    IntroductionDialog* dialog = topDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->objectName().toStdString(), step.dialog);
    keepPicture(step.picture);
    EXPECT_EQ(dialog->closeButton(), nullptr);  // none on the first run
    QWidget* forwardButton = dialog->findChild<QWidget*>(step.forward, Qt::FindDirectChildrenOnly);
    ASSERT_NE(forwardButton, nullptr);
    EXPECT_EQ(centreOf(forwardButton) == QPoint(527, 297), step.placed);
    // The marker comes with the agree button; the flag of a test drive goes
    // when the speed-units dialog loads.
    EXPECT_EQ(platform::fileExists(dir.file("datafile.dat")), &step != &steps[0]);
    EXPECT_EQ(app->bFromEula, &step < &steps[3]);
    forward(dialog, step.forward);
  }
  EXPECT_EQ(fileText(dir.file("datafile.dat")), "Agreed");
  EXPECT_FALSE(app->bFromEula);
  EXPECT_TRUE(app->bFromMenuButton);
  EXPECT_EQ(drivingScreenCloses(), std::vector<std::string>{"eulaViewController"});
  EXPECT_TRUE(driving->bGesturesEnabled);
  EXPECT_TRUE(chainGone());
  EXPECT_TRUE(layoutProblems().empty()) << layoutProblems().front();
  EXPECT_EQ(eventCount("Introduction"), 0);
}

TEST_F(IntroductionChain, MenuPathStartsAtTheCarMountAndItsStartEndsAtTheMenu) {
  CarMountDialogViewController* mount = openFromMenu();
  ASSERT_NE(mount, nullptr);
  EXPECT_EQ(eventCount("Introduction"), 1);
  forward(mount);
  forward(shown<AlertsDialogViewController>());
  forward(shown<IndicationsDilaogViewConreolller>());
  forward(shown<ParkingLocatorIntroViewController>());
  keepPicture("intro-menu-path-social-login");
  forward(shown<FBConnectViewController>());
  auto* warning = shown<WarningDialogViewController>();
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(warning->closeButton(), nullptr);

  // On the menu path Start ends the chain at once: no swipe help.
  forward(warning, "startButton");
  EXPECT_EQ(shown<SwipesViewController>(), nullptr);
  EXPECT_TRUE(chainGone());
  // The menu stays open, and has let the dialog go.
  EXPECT_TRUE(menuAndAlertsCloses().empty());
  EXPECT_TRUE(isShownOver(drivingMenu(), driving.get()));
  EXPECT_EQ(drivingMenu()->openChild(), nullptr);
  EXPECT_TRUE(driving->findChildren<CarMountDialogViewController*>().isEmpty());
}

TEST_F(IntroductionChain, EachCloseButtonClosesEveryOpenDialogBackToTheMenu) {
  // How many forward steps from the car-mount dialog to the dialog closed.
  const struct {
    int steps;
    const char* dialog;
  } cases[] = {{0, "CarMountDialogViewController"},
               {1, "AlertsDialogViewController"},
               {2, "IndicationsDilaogViewConreolller"},
               {3, "ParkingLocatorIntroViewController"},
               {4, "FBConnectViewController"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    const size_t closesBefore = menuAndAlertsCloses().size();
    IntroductionDialog* dialog = openFromMenu();
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < c.steps; ++i) {
      forward(dialog);
      dialog = nextOf(dialog);
      ASSERT_NE(dialog, nullptr);
    }
    EXPECT_EQ(dialog->objectName().toStdString(), c.dialog);
    ASSERT_NE(dialog->closeButton(), nullptr);
    EXPECT_EQ(centreOf(dialog->closeButton()), QPoint(546, 26));
    EXPECT_EQ(centreOf(dialog->findChild<QWidget*>("nextButton", Qt::FindDirectChildrenOnly)),
              QPoint(527, 297));
    tap(dialog, "closeButton");
    settle();
    EXPECT_TRUE(chainGone());
    EXPECT_TRUE(isShownOver(drivingMenu(), driving.get()));
    EXPECT_EQ(menuAndAlertsCloses().size(), closesBefore);
    // The menu is ready for the next opening.
    tap(drivingMenu(), "closeButton");
    settle();
    EXPECT_EQ(menuAndAlertsCloses().size(), closesBefore + 1);
    EXPECT_EQ(menuAndAlertsCloses().back(), "menu");
  }
}

TEST_F(IntroductionChain, TheCloseButtonShowsItsHighlightedPictureWhileHeldDown) {
  CarMountDialogViewController* mount = openFromMenu();
  ASSERT_NE(mount, nullptr);
  QAbstractButton* close = mount->closeButton();
  ASSERT_NE(close, nullptr);
  // The two pictures as the button's 34x34 frame shows them.
  auto drawn = [](const char* name) {
    QImage out(34, 34, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(out.rect(), screenPicture(name));
    return out;
  };
  const QImage normal = drawn("VLM_iphone_test.mode_close.btn_reg.png");
  const QImage held = drawn("VLM_iphone_test.mode_close.btn_over.png");
  ASSERT_NE(normal, held);
  auto shown = [&] {
    return close->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  QWindow* window = mount->window()->windowHandle();
  const QPoint centre = close->mapTo(mount->window(), close->rect().center());
  EXPECT_EQ(shown(), normal);
  QTest::mousePress(window, Qt::LeftButton, {}, centre);
  EXPECT_EQ(shown(), held);
  QTest::mouseRelease(window, Qt::LeftButton, {}, centre);
  EXPECT_EQ(shown(), normal);
}

TEST_F(IntroductionChain, ShorterScreenMovesTheDialogsViews) {
  app->bFromMenuButton = true;
  // A dialog's view shift from the 4-inch screen to the 3.5-inch one.
  const struct {
    std::function<IntroductionDialog*(const VirtualScreen&)> make;
    std::vector<const char*> views;
    int shift;  // x on the shorter screen minus x on the longer one
    bool close;           // a close button, on the menu path
    const char* forward;  // the button going on (nullptr: none)
  } cases[] = {
      {[this](const VirtualScreen& s) { return new CarMountDialogViewController(services, s); },
       {"introCarMountImage"},
       -44, true, "nextButton"},
      {[this](const VirtualScreen& s) {
         return new ParkingLocatorIntroViewController(services, s);
       },
       {"introParkingImage"},
       -44, true, "nextButton"},
      {[this](const VirtualScreen& s) { return new IndicationsDilaogViewConreolller(services, s); },
       {"speedingButton", "unitsSegment", "headwayButton", "speedingSlider", "speedingLabel",
        "introAlertsImage"},
       -44, true, "nextButton"},
      {[this](const VirtualScreen& s) { return new FBConnectViewController(services, s); },
       {"introFeaturesLabel"},
       -44, true, "nextButton"},
      {[this](const VirtualScreen& s) { return new WarningDialogViewController(services, s); },
       {"introWarningImage"},
       -44, false, "startButton"},
      {[this](const VirtualScreen& s) { return new SwipesViewController(services, s); },
       {"swipesImageButton"},
       -44, false, nullptr},
      {[this](const VirtualScreen& s) { return new AlertsDialogViewController(services, s); },
       {"playYellowAlertButton", "testVelmoraButton"},
       0, true, "nextButton"},
      {[this](const VirtualScreen& s) { return new EulaViewController(services, s); },
       {"iAgreeButton"},
       0, false, nullptr},  // its agree button keeps its place in the layout
  };
  for (const auto& c : cases) {
    std::unique_ptr<IntroductionDialog> tall(c.make(VirtualScreen::tall()));
    std::unique_ptr<IntroductionDialog> shorter(c.make(VirtualScreen::shorter()));
    SCOPED_TRACE(tall->objectName().toStdString());
    tall->loadViewIfNeeded();
    shorter->loadViewIfNeeded();
    shorter->resize(480, 320);
    keepPicture("short-screen-" + shorter->objectName().toStdString(), shorter.get());
    for (const char* name : c.views) {
      SCOPED_TRACE(name);
      QWidget* a = tall->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
      QWidget* b = shorter->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
      ASSERT_TRUE(a && b);
      EXPECT_EQ(b->x() - a->x(), c.shift);
      EXPECT_EQ(b->y(), a->y());
      EXPECT_EQ(b->size(), a->size());
    }
    ASSERT_EQ(shorter->closeButton() != nullptr, c.close);
    if (c.close) {
      EXPECT_EQ(centreOf(shorter->closeButton()), QPoint(458, 26));
    }
    if (c.forward) {
      QWidget* f = shorter->findChild<QWidget*>(c.forward, Qt::FindDirectChildrenOnly);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(centreOf(f), QPoint(439, 297));
    }
  }
  EXPECT_TRUE(layoutProblems().empty());
}

TEST_F(IntroductionChain, AgreementMarkerIsSixBytesWrittenOnceAndItsFailureIsLogged) {
  EulaViewController eula(services, VirtualScreen::tall());
  EXPECT_FALSE(eula.updateLocalFile());
  EXPECT_EQ(fileText(dir.file("datafile.dat")), "Agreed");
  EXPECT_TRUE(eula.updateLocalFile());

  // A marker already there is left as it is.
  dir.writeText("datafile.dat", "kept as it was");
  EXPECT_TRUE(eula.updateLocalFile());
  EXPECT_EQ(fileText(dir.file("datafile.dat")), "kept as it was");

  // A documents folder that cannot take the file: logged, nothing left
  // half-written, and the agree button still goes on.
  dir.writeText("not-a-folder", "x");
  platform::setDocumentsFolder(dir.file("not-a-folder"));
  logged.clear();
  EXPECT_FALSE(eula.updateLocalFile());
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("user agreement not recorded"), std::string::npos) << logged[0];
  EXPECT_EQ(fileText(dir.file("not-a-folder")), "x");
}

TEST_F(IntroductionChain, SoundButtonsPlayTheDrivingScreensWarnings) {
  AlertsDialogViewController alerts(services, VirtualScreen::tall());
  alerts.loadViewIfNeeded();
  alerts.show();
  EXPECT_EQ(sounds.loaded, (std::vector<std::string>{"careful", "warning", "ldw"}));
  for (const char* b :
       {"playYellowAlertButton", "playRedAlertButton", "playLDWButton", "playDingButton"})
    tap(&alerts, b);
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"careful", "warning", "ldw", "ldw"}));

  IndicationsDilaogViewConreolller units(services, VirtualScreen::tall());
  units.loadViewIfNeeded();
  units.show();
  sounds.played.clear();
  tap(&units, "headwayButton");
  tap(&units, "speedingButton");
  EXPECT_EQ(sounds.played, (std::vector<std::string>{"tooclose", "speeding"}));
}

// The dialogs' sounds go with their views: a button pressed after the view
// came back plays only what the new view loaded.
TEST_F(IntroductionChain, TheDialogsSoundsAreUnloadedWithTheirViews) {
  AlertsDialogViewController alerts(services, VirtualScreen::tall());
  alerts.loadViewIfNeeded();
  const int before = sounds.unloads;
  alerts.dropView();
  EXPECT_EQ(sounds.unloads, before + 1);
  IndicationsDilaogViewConreolller units(services, VirtualScreen::tall());
  units.loadViewIfNeeded();
  units.dropView();
  EXPECT_EQ(sounds.unloads, before + 2);
  // Loaded again with the view, and playable.
  sounds.loaded.clear();
  alerts.loadViewIfNeeded();
  alerts.show();
  EXPECT_EQ(sounds.loaded, (std::vector<std::string>{"careful", "warning", "ldw"}));
  sounds.played.clear();
  tap(&alerts, "playRedAlertButton");
  EXPECT_EQ(sounds.played, std::vector<std::string>{"warning"});
}

TEST_F(IntroductionChain, TheCarMountDialogsShopButtonOpensTheShop) {
  CarMountDialogViewController* mount = openFromMenu();
  ASSERT_NE(mount, nullptr);
  tap(mount, "getCarMountButton");
  EXPECT_EQ(shop->shown, 1);
  EXPECT_EQ(alert(), nullptr);
  // A shop that cannot open leaves the dialog where it is, and says why.
  shop->available = false;
  tap(mount, "getCarMountButton");
  EXPECT_EQ(shop->shown, 2);
  expectAlertAndCloseIt("Shop", "The shop is unavailable.");
  EXPECT_EQ(shown<CarMountDialogViewController>(), mount);
}

TEST_F(IntroductionChain, TestDriveFromTheFirstRunComesBackToTheAlertsDialog) {
  drivingScreen(VirtualScreen::tall(), false);
  settle();
  forward(shown<EulaViewController>(), "iAgreeButton");
  forward(shown<CarMountDialogViewController>());
  auto* alerts = shown<AlertsDialogViewController>();
  ASSERT_NE(alerts, nullptr);

  // Declining the offer writes nothing and stays in the chain (the driving
  // screen's first run has stored its defaults, "TestMode" off among them).
  const std::string testModeBefore = stored("TestMode");
  forward(alerts, "testVelmoraButton");
  TestModeViewController* offer = shown<TestModeViewController>();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(centreOf(offer->findChild<QWidget*>("startButton", Qt::FindDirectChildrenOnly)),
            QPoint(527, 297));
  keepPicture("intro-3a-test-mode-offer");
  forward(offer, "closeButton");
  EXPECT_EQ(shown<TestModeViewController>(), nullptr);
  EXPECT_EQ(shown<AlertsDialogViewController>(), alerts);
  EXPECT_EQ(stored("TestMode"), testModeBefore);
  EXPECT_FALSE(app->bFromEula);

  // The test picture opens the same offer again; Start begins the drive.
  forward(alerts, "testDriveVLMButton");
  EXPECT_EQ(shown<TestModeViewController>(), offer);
  forward(offer, "startButton");
  EXPECT_EQ(stored("TestMode"), "true");
  EXPECT_TRUE(app->bFromEula);
  EXPECT_TRUE(chainGone());
  EXPECT_EQ(drivingScreenCloses(), std::vector<std::string>{"eulaViewController"});
  EXPECT_TRUE(driving->bTestMode);
  keepPicture("test-drive");

  // The drive ends: the alerts dialog opens again, over the driving screen.
  tapThroughWindow(driving.get(), driving->widgetNamed("closeTestModeButton"));
  settle();
  EXPECT_EQ(stored("TestMode"), "false");
  EXPECT_FALSE(driving->bTestMode);
  auto* again = shown<AlertsDialogViewController>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, driving->alertsViewController.data());
  EXPECT_EQ(again->closeButton(), nullptr);
  forward(again);
  EXPECT_FALSE(app->bFromEula);
  forward(shown<IndicationsDilaogViewConreolller>());
  forward(shown<ParkingLocatorIntroViewController>());
  forward(shown<FBConnectViewController>());
  forward(shown<WarningDialogViewController>(), "startButton");
  tap(shown<SwipesViewController>(), "swipesImageButton");
  settle();
  EXPECT_EQ(drivingScreenCloses(),
            (std::vector<std::string>{"eulaViewController", "alertsDialogViewController"}));
  EXPECT_TRUE(chainGone());
}

// Start sets the flag that brings the alerts dialog back only on the
// first-run path; on the menu path it leaves the flag as it found it,
// either way.
TEST_F(IntroductionChain, TestModeStartSetsTheEulaFlagOnlyOnTheFirstRun) {
  const struct {
    bool menuPath, before, after;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.menuPath ? "menu path, " : "first run, ") + (c.before ? "set" : "clear"));
    app->bFromMenuButton = c.menuPath;
    app->bFromEula = c.before;
    TestModeViewController offer(services, VirtualScreen::tall());
    offer.loadViewIfNeeded();
    offer.startButtonPressed();
    EXPECT_EQ(app->bFromEula, c.after);
    EXPECT_EQ(stored("TestMode"), "true");
  }
}

TEST_F(IntroductionChain, TestDriveFromTheMenuClosesTheMenuAndComesBackToTheAlertsDialog) {
  CarMountDialogViewController* mount = openFromMenu();
  ASSERT_NE(mount, nullptr);
  forward(mount);
  forward(shown<AlertsDialogViewController>(), "testVelmoraButton");
  forward(shown<TestModeViewController>(), "startButton");
  EXPECT_EQ(stored("TestMode"), "true");
  EXPECT_FALSE(app->bFromEula);  // the menu keeps its own flag instead (see below)
  EXPECT_TRUE(drivingMenu()->bTestModeFromIntroduction);
  EXPECT_EQ(menuAndAlertsCloses(), std::vector<std::string>{"menu"});
  // The menu's close put the driving screen in test mode, with its look.
  EXPECT_TRUE(driving->bTestMode);
  EXPECT_EQ(viewAlpha(driving->widgetNamed("testModeView")), 1.0);
  EXPECT_TRUE(chainGone());
  EXPECT_FALSE(isShownOver(drivingMenu(), driving.get()));

  // The driving screen's own close button ends the drive.
  tapThroughWindow(driving.get(), driving->widgetNamed("closeTestModeButton"));
  settle();
  EXPECT_FALSE(driving->bTestMode);
  EXPECT_EQ(stored("TestMode"), "false");
  EXPECT_EQ(viewAlpha(driving->widgetNamed("testModeView")), 0.0);
  EXPECT_FALSE(driving->bGesturesEnabled);
  auto* again = shown<AlertsDialogViewController>();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, driving->alertsViewController.data());
  // Opened by the driving screen, still on the menu path: it can be closed.
  ASSERT_NE(again->closeButton(), nullptr);
  tap(again, "closeButton");
  settle();
  EXPECT_EQ(menuAndAlertsCloses(), (std::vector<std::string>{"menu", "alerts"}));
  EXPECT_TRUE(chainGone());
  EXPECT_TRUE(driving->bGesturesEnabled);
}

class SocialLoginDialog : public IntroductionChain {
 protected:
  FBConnectViewController* openSocialLogin() {
    CarMountDialogViewController* mount = openFromMenu();
    if (!mount) return nullptr;
    forward(mount);
    forward(shown<AlertsDialogViewController>());
    forward(shown<IndicationsDilaogViewConreolller>());
    forward(shown<ParkingLocatorIntroViewController>());
    return shown<FBConnectViewController>();
  }
  QPushButton* loginButton() const {
    SocialLoginView* v = FBConnectViewController::loginView();
    return v ? v->button() : nullptr;
  }
};

TEST_F(SocialLoginDialog, WithoutAProviderTheButtonSaysSoAndTheChainGoesOn) {
  login->isAvailable = false;
  Statistics::NewInstance();
  // The login view is made once per process: a fresh one for this test.
  delete FBConnectViewController::loginView();
  FBConnectViewController* social = openSocialLogin();
  ASSERT_NE(social, nullptr);
  ASSERT_NE(loginButton(), nullptr);
  EXPECT_EQ(loginButton()->text(), "Login service unavailable");
  EXPECT_FALSE(loginButton()->isEnabled());
  forward(social);
  EXPECT_NE(shown<WarningDialogViewController>(), nullptr);
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  EXPECT_EQ(stats->mAccountType, std::string());
  EXPECT_EQ(stats->mAccountName, std::string());
  EXPECT_EQ(stats->mBirthday, std::string());
}

TEST_F(SocialLoginDialog, AFailedLoginStoresNothingAndCanBeTriedAgain) {
  Statistics::NewInstance();
  delete FBConnectViewController::loginView();
  FBConnectViewController* social = openSocialLogin();
  ASSERT_NE(social, nullptr);
  ASSERT_EQ(loginButton()->text(), "Log in");
  tap(FBConnectViewController::loginView(), "loginButton");
  EXPECT_EQ(loginButton()->text(), "Waiting for the browser");
  login->fail("the token request was refused (HTTP 400, invalid_grant)");
  EXPECT_EQ(loginButton()->text(), "Login failed: try again");
  EXPECT_TRUE(loginButton()->isEnabled());
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  EXPECT_EQ(stats->mAccountType, std::string());
  EXPECT_EQ(stats->mAccountName, std::string());
  EXPECT_EQ(stats->mBirthday, std::string());
  // Another try logs in.
  tap(FBConnectViewController::loginView(), "loginButton");
  EXPECT_EQ(std::count(login->calls.begin(), login->calls.end(), "logIn"), 2);
  login->fetchUser({"100004211", "07/14/1985"});
  EXPECT_EQ(loginButton()->text(), "Logged in");
  EXPECT_EQ(stats->mAccountName, std::string("100004211"));
  forward(social);
  EXPECT_NE(shown<WarningDialogViewController>(), nullptr);
}

TEST_F(SocialLoginDialog, LoggedInUserGoesIntoTheDrivesRecord) {
  // Users as the login provider reports them: its user id and birthday.
  const char* const kDriverUserId = "100004211";
  const char* const kDriverBirthday = "07/14/1985";
  const char* const kLaterUserId = "2";
  const char* const kLaterBirthday = "01/01/2000";
  Statistics::NewInstance();
  delete FBConnectViewController::loginView();
  FBConnectViewController* social = openSocialLogin();
  ASSERT_NE(social, nullptr);
  SocialLoginView* view = FBConnectViewController::loginView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->pos(), QPoint(204, 205));
  tap(view, "loginButton");
  ASSERT_EQ(login->calls.back(), "logIn");
  login->fetchUser({kDriverUserId, kDriverBirthday});
  std::shared_ptr<Statistics> stats = Statistics::GetInstance();
  EXPECT_EQ(stats->mAccountType, std::string("Facebook-iOS"));
  EXPECT_EQ(stats->mAccountName, std::string(kDriverUserId));
  EXPECT_EQ(stats->mBirthday, std::string(kDriverBirthday));

  // Without a drive record a fetched user changes nothing.
  Statistics::DumpInstance();
  login->fetchUser({kLaterUserId, kLaterBirthday});
  EXPECT_EQ(Statistics::GetInstance(), nullptr);

  // A second opening reuses the one login view, not moved again.
  QPointer<FBConnectViewController> first(social);
  tap(social, "closeButton");
  settle();
  EXPECT_TRUE(first.isNull());
  tap(drivingMenu(), "aboutButton");
  settle();
  forward(shown<CarMountDialogViewController>());
  forward(shown<AlertsDialogViewController>());
  forward(shown<IndicationsDilaogViewConreolller>());
  forward(shown<ParkingLocatorIntroViewController>());
  FBConnectViewController* second = shown<FBConnectViewController>();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(FBConnectViewController::loginView(), view);
  EXPECT_EQ(view->parentWidget(), second);
  EXPECT_EQ(view->pos(), QPoint(204, 205));
}

}  // namespace
