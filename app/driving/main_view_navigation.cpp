// Moving between the driving screen and the companion screens: the menu
// button, the three swipes, the child screens' close callbacks, the first
// run's introduction and the end of test mode. Swipes act only while
// bGesturesEnabled is set: a child opened by the menu button, a swipe or the
// end of test mode clears it, and its close callback sets it again.

#include <QLabel>

#include "app/screens/menu/alerts_dialog_view_controller.h"
#include "app/screens/app_delegate.h"
#include "app/screens/menu/eula_view_controller.h"
#include "app/driving/main_view_controller.h"
#include "app/screens/music/media_player_view_controller.h"
#include "app/screens/phone/tabbed_dialer_view_controller.h"
#include "app/screens/menu/test_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/log.h"
#include "platform/settings_store.h"

struct MainViewController::ChildReports : TestViewControllerDelegate,
                                          EulaViewControllerDelegate,
                                          AlertsDialogViewControllerDelegate,
                                          MediaPlayerViewControllerDelegate,
                                          TabbedDialerViewControllerDelegate {
  explicit ChildReports(MainViewController* screen) : screen(screen) {}
  void testViewControllerCloseButton(TestViewController* menu) override {
    screen->testViewControllerCloseButton(menu);
  }
  void eulaViewController(EulaViewController* eula) override { screen->eulaViewController(eula); }
  void alertsDialogViewController(AlertsDialogViewController* dialog) override {
    screen->alertsDialogViewController(dialog);
  }
  void mediaPlayerViewController(MediaPlayerViewController* player) override {
    screen->mediaPlayerViewController(player);
  }
  void tabbedDialerViewController(TabbedDialerViewController* phone) override {
    screen->tabbedDialerViewController(phone);
  }
  MainViewController* screen;
};

CompanionServices MainViewController::childServices() const {
  CompanionServices s = mServices.companions;
  if (!s.app) s.app = mServices.app;
  if (!s.defaults) s.defaults = mServices.defaults;
  if (!s.orientation)
    s.orientation = mServices.orientation ? mServices.orientation : mFixedOrientation.get();
  if (!s.location) s.location = mServices.location;
  s.scheduleCallsOnReminder();
  return s;
}

MainViewController::ChildReports* MainViewController::reports() {
  if (!mChildReports) mChildReports = std::make_shared<ChildReports>(this);
  return mChildReports.get();
}

TestViewController* MainViewController::menu() const {
  return qobject_cast<TestViewController*>(transparentModalViewController.data());
}

namespace {

// The child screen in `field`, made on first use (hidden, over `host`,
// reporting its close to `reports`; null: to nobody).
template <class Screen, class Reports>
Screen* childScreen(QPointer<ScreenController>& field, MainViewController* host,
                    const CompanionServices& services, Reports* reports) {
  if (!field) {
    auto* child = new Screen(services, host->screen());
    child->setParent(host);
    child->hide();
    child->delegate = reports;
    field = child;
  }
  return qobject_cast<Screen*>(field.data());
}

// Takes a child screen out of its field; it goes once its view is away.
void drop(QPointer<ScreenController>& field) {
  if (field) field->deleteLater();
  field = nullptr;
}

}  // namespace

void MainViewController::menuButtonAction() {
  record("menuButtonAction");
  if (mServices.app) mServices.app->bFromMenuButton = true;
  ScreenController* m = childScreen<TestViewController>(
      transparentModalViewController, this, childServices(), reports());
  presentTransparentModalViewController(m, false, 1.0, Transition::FromLeft);
  trackEvent("MenuOpen");
  bGesturesEnabled = false;
}

void MainViewController::swipeRight() {
  record("swipeRight");
  if (!bGesturesEnabled || bTestMode) return;
  ScreenController* phone = childScreen<TabbedDialerViewController>(
      tabbedDialerScreen, this, childServices(), reports());
  presentTransparentModalViewController(phone, true, 1.0, Transition::FromBottom);
  bGesturesEnabled = false;
}

void MainViewController::swipeLeft() {
  record("swipeLeft");
  if (!bGesturesEnabled || bTestMode) return;
  platform::logDebug("swipeLeft");
  platform::logDebug("direction: left");
  MediaPlayerViewController* player = childScreen<MediaPlayerViewController>(
      medialPlayerViewController, this, childServices(), reports());
  presentTransparentModalViewController(player, true, 1.0, Transition::FromTop);
  player->showSongInfo();
  bGesturesEnabled = false;
}

void MainViewController::swipeUp() {
  record("swipeUp");
  if (!bGesturesEnabled || bTestMode) return;
  // A menu made here reports its close to nobody; one the menu button made
  // keeps this screen as its delegate, so its close callback runs too.
  TestViewController* m = childScreen<TestViewController>(
      transparentModalViewController, this, childServices(),
      static_cast<TestViewControllerDelegate*>(nullptr));
  m->openNavigation();
  drop(transparentModalViewController);
}

void MainViewController::testViewControllerCloseButton(ScreenController*) {
  record("testViewControllerCloseButton");
  dismissTransparentModalViewControllerAnimated(transparentModalViewController, true);
  bool musicOpened = false;
  TestViewController* m = menu();
  if (m && m->bMusicPlayer) {
    MediaPlayerViewController* player = childScreen<MediaPlayerViewController>(
        medialPlayerViewController, this, childServices(), reports());
    presentTransparentModalViewController(player, false, 1.0, Transition::FromLeft);
    player->showSongInfo();
    trackEvent("Music");
    if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
      auto l = stats->lock();
      stats->mMusicActivations += 1;
    }
    musicOpened = true;
  }
  updateSettings();
  updateUIValues();
  // The music player keeps the swipes off until it closes.
  if (!musicOpened) bGesturesEnabled = true;
}

void MainViewController::eulaViewController(ScreenController*) {
  record("eulaViewController");
  updateSettings();
  if (auto* label = qobject_cast<QLabel*>(widgetNamed("speedOverlayLabel"))) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgbF(1.0f, 0.917f, 0.0f, 1.0f));
    label->setPalette(pal);
  }
  // The whole introduction chain lies inside the agreement dialog.
  dismissTransparentModalViewControllerAnimated(eulaScreen, false);
  bGesturesEnabled = true;
  readSettings();
  updateSettings();
  updateUIValues();
}

void MainViewController::alertsDialogViewController(ScreenController*) {
  record("alertsDialogViewController");
  dismissTransparentModalViewControllerAnimated(alertsViewController, false);
  readSettings();
  updateSettings();
  updateUIValues();
  bGesturesEnabled = true;
}

void MainViewController::mediaPlayerViewController(ScreenController*) {
  record("mediaPlayerViewController");
  dismissTransparentModalViewControllerAnimated(medialPlayerViewController, false);
  if (TestViewController* m = menu()) m->bMusicPlayer = false;
  drop(medialPlayerViewController);
  bGesturesEnabled = true;
}

void MainViewController::tabbedDialerViewController(ScreenController*) {
  record("tabbedDialerViewController");
  dismissTransparentModalViewControllerAnimated(tabbedDialerScreen, false);
  drop(tabbedDialerScreen);
  bGesturesEnabled = true;
}

void MainViewController::showIntroduction() {
  record("showIntroduction");
  // A new agreement dialog each time; the chain of dialogs ends in its close.
  drop(eulaScreen);
  ScreenController* eula =
      childScreen<EulaViewController>(eulaScreen, this, childServices(), reports());
  presentTransparentModalViewController(eula, false, 1.0, Transition::FromBottom);
}

void MainViewController::removeTestModeUI() {
  record("removeTestModeUI");
  bTestMode = false;
  if (mServices.defaults) mServices.defaults->setString("TestMode", "false");
  readSettings();
  updateSettings();
  updateUIValues();
  hideCarpetAndBubble();
  // A test drive begun from the introduction returns to its alerts dialog.
  TestViewController* m = menu();
  const bool fromIntroduction = (m && m->bTestModeFromIntroduction) ||
                                (mServices.app && mServices.app->bFromEula);
  if (!fromIntroduction) return;
  ScreenController* dialog =
      childScreen<AlertsDialogViewController>(alertsViewController, this, childServices(), reports());
  bGesturesEnabled = false;
  presentTransparentModalViewController(dialog, false, 1.0, Transition::FromLeft);
}
