#ifndef VELMORA_APP_SCREENS_MENU_PARKING_LOCATOR_INTRO_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_PARKING_LOCATOR_INTRO_VIEW_CONTROLLER_H

#include "app/screens/menu/fb_connect_view_controller.h"
#include "app/screens/menu/introduction_dialog.h"

class ParkingLocatorIntroViewController;

class ParkingLocatorIntroViewControllerDelegate {
 public:
  virtual ~ParkingLocatorIntroViewControllerDelegate() = default;
  virtual void parkingLocatorIntroViewController(ParkingLocatorIntroViewController* dialog) = 0;
};

// The car-locator teaser: what the car locator does.
class ParkingLocatorIntroViewController : public IntroductionDialog,
                                          public FBConnectViewControllerDelegate {
  Q_OBJECT

 public:
  ParkingLocatorIntroViewController(CompanionServices services, const VirtualScreen& screen);

  ParkingLocatorIntroViewControllerDelegate* delegate = nullptr;

  void nextButtonPressed();
  void fbConnectViewController(FBConnectViewController* dialog) override;

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
  void closeButtonAction() override;
};

#endif
