// Moving between the driving screen and the companion screens: the menu
// button, the three swipes, the child screens' close callbacks, the first
// run's introduction and the end of test mode. Swipes act only while
// bGesturesEnabled is set: a child opened by the menu button, a swipe or the
// end of test mode clears it, and its close callback sets it again.

#include <QLabel>

#include "app/screens/app_delegate.h"
#include "app/screens/main_view_controller.h"
#include "app/screens/placeholder_screen.h"
#include "app/telemetry/statistics.h"
#include "platform/log.h"
#include "platform/settings_store.h"

PlaceholderScreen* MainViewController::childScreen(
    QPointer<ScreenController>& field, const char* className,
    void (MainViewController::*onClose)(ScreenController*)) {
  if (!field) {
    // Made on first use, named after its class, reporting its close here.
    auto* child = new PlaceholderScreen(QString::fromLatin1(className), screen(), this);
    child->hide();
    if (onClose) child->delegate = [this, onClose](PlaceholderScreen* c) { (this->*onClose)(c); };
    field = child;
  }
  return qobject_cast<PlaceholderScreen*>(field.data());
}

PlaceholderScreen* MainViewController::menu() const {
  return qobject_cast<PlaceholderScreen*>(transparentModalViewController.data());
}

namespace {

// Takes a child screen out of its field; it goes once its view is away.
void drop(QPointer<ScreenController>& field) {
  if (field) field->deleteLater();
  field = nullptr;
}

}  // namespace

void MainViewController::menuButtonAction() {
  record("menuButtonAction");
  if (mServices.app) mServices.app->bFromMenuButton = true;
  ScreenController* m = childScreen(transparentModalViewController, "TestViewController",
                                    &MainViewController::testViewControllerCloseButton);
  presentTransparentModalViewController(m, false, 1.0, Transition::FromLeft);
  trackEvent("MenuOpen");
  bGesturesEnabled = false;
}

void MainViewController::swipeRight() {
  record("swipeRight");
  if (!bGesturesEnabled || bTestMode) return;
  ScreenController* phone = childScreen(tabbedDialerScreen, "TabbedDialerViewController",
                                        &MainViewController::tabbedDialerViewController);
  presentTransparentModalViewController(phone, true, 1.0, Transition::FromBottom);
  bGesturesEnabled = false;
}

void MainViewController::swipeLeft() {
  record("swipeLeft");
  if (!bGesturesEnabled || bTestMode) return;
  platform::logLine("swipeLeft");
  platform::logLine("direction: left");
  PlaceholderScreen* player = childScreen(medialPlayerViewController, "MediaPlayerViewController",
                                          &MainViewController::mediaPlayerViewController);
  presentTransparentModalViewController(player, true, 1.0, Transition::FromTop);
  player->showSongInfo();
  bGesturesEnabled = false;
}

void MainViewController::swipeUp() {
  record("swipeUp");
  if (!bGesturesEnabled || bTestMode) return;
  // A menu made here reports its close to nobody; one the menu button made
  // keeps this screen as its delegate, so its close callback runs too.
  PlaceholderScreen* m = childScreen(transparentModalViewController, "TestViewController", nullptr);
  m->openNavigation();
  drop(transparentModalViewController);
}

void MainViewController::testViewControllerCloseButton(ScreenController*) {
  record("testViewControllerCloseButton");
  dismissTransparentModalViewControllerAnimated(transparentModalViewController, true);
  bool musicOpened = false;
  PlaceholderScreen* m = menu();
  if (m && m->bMusicPlayer) {
    PlaceholderScreen* player = childScreen(medialPlayerViewController,
                                            "MediaPlayerViewController",
                                            &MainViewController::mediaPlayerViewController);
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
  if (PlaceholderScreen* m = menu()) m->bMusicPlayer = false;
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
  ScreenController* eula = childScreen(eulaScreen, "EulaViewController",
                                       &MainViewController::eulaViewController);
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
  PlaceholderScreen* m = menu();
  const bool fromIntroduction = (m && m->bTestModeFromIntroduction) ||
                                (mServices.app && mServices.app->bFromEula);
  if (!fromIntroduction) return;
  ScreenController* dialog = childScreen(alertsViewController, "AlertsDialogViewController",
                                         &MainViewController::alertsDialogViewController);
  bGesturesEnabled = false;
  presentTransparentModalViewController(dialog, false, 1.0, Transition::FromLeft);
}
