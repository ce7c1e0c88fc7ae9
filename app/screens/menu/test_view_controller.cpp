#include "app/screens/menu/test_view_controller.h"

#include "platform/ui/alert_view.h"
#include "app/screens/app_delegate.h"
#include "app/screens/menu/navigation_apps.h"
#include "app/screens/menu/placeholder_screen.h"
#include "app/screens/menu/return_reminder.h"
#include "platform/ui/screen_layout.h"
#include "app/telemetry/statistics.h"
#include "platform/log.h"
#include "platform/settings_store.h"
#include "platform/url_opener.h"

namespace {

// On the shorter phones the board moves left by this much, its picture to
// this centre.
constexpr int kShortScreenShift = -44;
const QPoint kShortScreenBoardCentre(240, 196);

const char* const kShiftedButtons[] = {"closeButton", "phoneButton",     "navigationButton",
                                       "musicButton", "snapshotsButton", "settingsButton",
                                       "aboutButton", "analyticsButton", "shopButton"};

}  // namespace

TestViewController::TestViewController(CompanionServices services, const VirtualScreen& screen,
                                       QWidget* parent)
    : ScreenController(screen, parent),
      mServices(std::move(services)),
      mModal(this, ModalVariant::Slide, true) {
  setObjectName("TestViewController");
  // Every screen the menu opens is dropped once it is gone.
  mModal.onDismissed = [](ScreenController* child) { child->deleteLater(); };
}

void TestViewController::viewDidLoad() {
  loadLayout(this, "TestViewController",
             {{"phonePressed", [this] { phonePressed(); }},
              {"navigationPressed", [this] { navigationPressed(); }},
              {"musicPressed", [this] { musicPressed(); }},
              {"snapshotsPressed", [this] { snapshotsPressed(); }},
              {"settingsPressed", [this] { settingsPressed(); }},
              {"aboutPressed", [this] { aboutPressed(); }},
              {"shopPressed", [this] { shopPressed(); }},
              {"analyticsPressed", [this] { analyticsPressed(); }},
              {"closeButtonPressed", [this] { closeButtonPressed(); }},
              {"done", [this] { done(); }},
              {"carMount", [this] { carMount(); }}});
  bMusicPlayer = false;
  bTestModeFromIntroduction = false;
  if (static_cast<int>(screen().boundsHeight()) != 480) return;
  if (QWidget* board = findChild<QWidget*>("launchMenuImage", Qt::FindDirectChildrenOnly))
    board->setGeometry(frameAround(kShortScreenBoardCentre, board->size()));
  for (const char* name : kShiftedButtons)
    if (QWidget* b = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
      b->move(b->x() + kShortScreenShift, b->y());
}

ScreenController* TestViewController::openChild() const {
  for (const QPointer<ScreenController>* f :
       {&mCarMountDialogViewController, &mSettingViewController, &mTabbedDialerViewController,
        &mParkingLocatorViewController, &mAnalyticsViewController})
    if (*f) return *f;
  return nullptr;
}

void TestViewController::reportClose() {
  if (delegate) delegate->testViewControllerCloseButton(this);
}

void TestViewController::present(ScreenController* child, bool animated) {
  mModal.present(child, animated, 1.0);
}

void TestViewController::takeAway(QPointer<ScreenController>& field) {
  ScreenController* child = field;
  field = nullptr;
  if (child) mModal.dismiss(child, true);
}

ScreenController* TestViewController::makeScreen(
    const ScreenMaker& maker, const char* title,
    void (TestViewController::*closed)(ScreenController*)) {
  auto report = [this, closed] { (this->*closed)(nullptr); };
  if (maker) {
    // A call placed from the screen is followed by the menu's one reminder.
    CompanionServices services = mServices;
    services.scheduleCallsOnReminder();
    return maker(services, screen(), report);
  }
  return new PlaceholderScreen(title, report, screen());
}

// ---- the board's buttons

void TestViewController::openMade(QPointer<ScreenController>& field, const ScreenMaker& maker,
                                  const char* title,
                                  void (TestViewController::*closed)(ScreenController*)) {
  if (!field) field = makeScreen(maker, title, closed);
  present(field, true);
}

template <class Screen>
void TestViewController::openOwn(QPointer<ScreenController>& field, bool animated,
                                 const char* event) {
  if (!field) {
    auto* made = new Screen(mServices, screen());
    made->delegate = this;
    field = made;
  }
  present(field, animated);
  mServices.trackEvent(event);
}

void TestViewController::phonePressed() {
  openMade(mTabbedDialerViewController, mServices.makePhoneScreen, "Phone",
           &TestViewController::tabbedDialerViewController);
}

void TestViewController::navigationPressed() { openNavigation(); }

void TestViewController::musicPressed() {
  bMusicPlayer = true;
  reportClose();
}

void TestViewController::snapshotsPressed() {
  openMade(mParkingLocatorViewController, mServices.makeCarLocator, "Car Locator",
           &TestViewController::parkingLocatorViewController);
}

void TestViewController::settingsPressed() {
  openMade(mSettingViewController, mServices.makeSettingsScreen, "Settings",
           &TestViewController::settingsViewController);
}

void TestViewController::aboutPressed() {
  openOwn<CarMountDialogViewController>(mCarMountDialogViewController, true, "Introduction");
}

void TestViewController::shopPressed() {
  mServices.showShop(alertWindow());
  mServices.trackEvent("Shop");
}

void TestViewController::analyticsPressed() {
  openOwn<AnalyticsViewController>(mAnalyticsViewController, false, "Analytics");
}

void TestViewController::closeButtonPressed() {
  QPointer<TestViewController> self(this);
  reportClose();
  if (self) bMusicPlayer = false;
}

void TestViewController::done() { reportClose(); }

void TestViewController::carMount() { takeAway(mTabbedDialerViewController); }

// ---- the navigation app

QWidget* TestViewController::alertWindow() {
  if (isVisible()) return window();
  return mServices.app ? mServices.app->window : nullptr;
}

void TestViewController::openNavigation() {
  // The close report may end the menu: what follows it uses copies.
  const CompanionServices services = mServices;
  const std::optional<std::string> scheme =
      services.defaults ? services.defaults->stringForKey("NavigationSoftware") : std::nullopt;
  platform::UrlOpener* opener = services.app ? services.app->services().urlOpener.get() : nullptr;
  const bool opened =
      scheme && isNavigationScheme(*scheme) && opener && opener->openURL(*scheme + "://");
  if (opened) {
    if (services.reminder) services.reminder->schedule(ReturnReminder::Occasion::NavigationOpened);
  } else if (QWidget* window = alertWindow()) {
    AlertView::show(window, kNavigationAlertTitle, kNavigationAlertMessage, kNavigationAlertButton);
  } else {
    platform::logLine("%s: %s", kNavigationAlertTitle, kNavigationAlertMessage);
  }
  reportClose();
  services.trackEvent("Navigation");
  if (std::shared_ptr<Statistics> stats = Statistics::GetInstance()) {
    auto lock = stats->lock();
    ++stats->mNavActivations;
  }
}

// ---- close reports of the screens the menu opens

void TestViewController::carMountDialogViewController(CarMountDialogViewController*) {
  takeAway(mCarMountDialogViewController);
  const std::optional<std::string> testMode =
      mServices.defaults ? mServices.defaults->stringForKey("TestMode") : std::nullopt;
  if (testMode && platform::textBoolValue(*testMode)) {
    bTestModeFromIntroduction = true;
    reportClose();
  }
}

void TestViewController::settingsViewController(ScreenController*) {
  takeAway(mSettingViewController);
  if (platform::SettingsStore* d = mServices.defaults)
    d->setString("NavigationSoftware",
                 navigationSchemeForIndex(d->stringForKey("NavigationSoftwareG")));
}

void TestViewController::tabbedDialerViewController(ScreenController*) {
  takeAway(mTabbedDialerViewController);
}

void TestViewController::parkingLocatorViewController(ScreenController*) {
  takeAway(mParkingLocatorViewController);
}

void TestViewController::analyticsViewController(AnalyticsViewController*) {
  takeAway(mAnalyticsViewController);
}
