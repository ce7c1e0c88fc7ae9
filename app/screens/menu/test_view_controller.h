#ifndef VELMORA_APP_SCREENS_MENU_TEST_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_TEST_VIEW_CONTROLLER_H

// The launch menu: the button board the driving screen lays over the camera
// view. It opens the phone screen, the navigation app, the music player,
// the car locator, the settings screen, the introduction, the accessories
// shop and the driving-analytics page. It also launches the navigation app
// for the driving screen's upward swipe and schedules the reminder that
// brings the driver back.
//
// The driving screen makes the menu with a CompanionServices, sets itself
// as its delegate, presents it (not animated) from its menu button, and on
// testViewControllerCloseButton takes it away and reads bMusicPlayer; after
// a test drive begun from the menu's introduction it reads
// bTestModeFromIntroduction. Its upward swipe calls openNavigation().

#include <QPointer>
#include <optional>
#include <string>

#include "app/screens/web/analytics_view_controller.h"
#include "app/screens/menu/car_mount_dialog_view_controller.h"
#include "app/screens/companion_services.h"
#include "platform/ui/screen_controller.h"
#include "platform/ui/transparent_modal.h"

class TestViewController;

class TestViewControllerDelegate {
 public:
  virtual ~TestViewControllerDelegate() = default;
  virtual void testViewControllerCloseButton(TestViewController* menu) = 0;
};

class TestViewController : public ScreenController,
                           public CarMountDialogViewControllerDelegate,
                           public AnalyticsViewControllerDelegate {
  Q_OBJECT

 public:
  static constexpr const char* kNavigationAlertTitle = "Navigation App";
  static constexpr const char* kNavigationAlertMessage =
      "This Navigation app is not intalled on your iPhone, Please change your settings";
  static constexpr const char* kNavigationAlertButton = "Close";

  TestViewController(CompanionServices services, const VirtualScreen& screen,
                     QWidget* parent = nullptr);

  bool bMusicPlayer = false;
  bool bTestModeFromIntroduction = false;
  TestViewControllerDelegate* delegate = nullptr;

  // The board's buttons.
  void phonePressed();
  void navigationPressed();
  void musicPressed();
  void snapshotsPressed();
  void settingsPressed();
  void aboutPressed();
  void shopPressed();
  void analyticsPressed();
  void closeButtonPressed();
  void done();
  void carMount();

  // Opens the chosen navigation app ("NavigationSoftware") by its scheme.
  // Only the navigation apps' own schemes are opened; any other stored text,
  // or none, gets the not-installed alert.
  void openNavigation();

  // Close reports of the screens the menu opens.
  void carMountDialogViewController(CarMountDialogViewController* dialog) override;
  void analyticsViewController(AnalyticsViewController* page) override;
  void settingsViewController(ScreenController* screen);
  void tabbedDialerViewController(ScreenController* screen);
  void parkingLocatorViewController(ScreenController* screen);

  // The screens open now (null when closed).
  ScreenController* openChild() const;

 protected:
  void viewDidLoad() override;

 private:
  void reportClose();
  void present(ScreenController* child, bool animated);
  // Takes the child away, animated; it is dropped once gone.
  void takeAway(QPointer<ScreenController>& field);
  ScreenController* makeScreen(const ScreenMaker& maker, const char* title,
                               void (TestViewController::*closed)(ScreenController*));
  // Shows the screen in `field`, made first when there is none: by `maker`
  // (a placeholder named `title` without one), or one of the menu's own.
  void openMade(QPointer<ScreenController>& field, const ScreenMaker& maker, const char* title,
                void (TestViewController::*closed)(ScreenController*));
  template <class Screen>
  void openOwn(QPointer<ScreenController>& field, bool animated, const char* event);
  QWidget* alertWindow();

  CompanionServices mServices;
  TransparentModal mModal;
  QPointer<ScreenController> mCarMountDialogViewController, mSettingViewController,
      mTabbedDialerViewController, mParkingLocatorViewController, mAnalyticsViewController;
};

#endif
