#ifndef VELMORA_APP_SCREENS_MENU_WARNING_DIALOG_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_WARNING_DIALOG_VIEW_CONTROLLER_H

#include "app/screens/menu/introduction_dialog.h"
#include "app/screens/menu/swipes_view_controller.h"

class WarningDialogViewController;

class WarningDialogViewControllerDelegate {
 public:
  virtual ~WarningDialogViewControllerDelegate() = default;
  virtual void warningDialogViewController(WarningDialogViewController* dialog) = 0;
};

// The safety warning. Its Start button opens the swipe help on the first
// run and ends the introduction at once on the menu path.
class WarningDialogViewController : public IntroductionDialog, public SwipesViewControllerDelegate {
  Q_OBJECT

 public:
  WarningDialogViewController(CompanionServices services, const VirtualScreen& screen);

  WarningDialogViewControllerDelegate* delegate = nullptr;

  void startButtonPressed();
  void swipesViewController(SwipesViewController* dialog) override;

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
};

#endif
