#ifndef VELMORA_APP_SCREENS_MENU_TEST_MODE_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_TEST_MODE_VIEW_CONTROLLER_H

#include "app/screens/menu/introduction_dialog.h"

class TestModeViewController;

class TestModeViewControllerDelegate {
 public:
  virtual ~TestModeViewControllerDelegate() = default;
  virtual void testModeViewController(TestModeViewController* dialog) = 0;
};

// The test-drive offer over the alerts dialog: Start turns the driving
// screen's test mode on through the "TestMode" setting; close declines.
class TestModeViewController : public IntroductionDialog {
  Q_OBJECT

 public:
  TestModeViewController(CompanionServices services, const VirtualScreen& screen);

  TestModeViewControllerDelegate* delegate = nullptr;

  void startButtonPressed();
  void closeButtonPressed();

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
};

#endif
