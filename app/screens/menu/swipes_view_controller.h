#ifndef VELMORA_APP_SCREENS_MENU_SWIPES_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_SWIPES_VIEW_CONTROLLER_H

#include "app/screens/menu/introduction_dialog.h"

class SwipesViewController;

class SwipesViewControllerDelegate {
 public:
  virtual ~SwipesViewControllerDelegate() = default;
  virtual void swipesViewController(SwipesViewController* dialog) = 0;
};

// The swipe-gesture help, last dialog of the first-run introduction: a tap
// on its picture ends the introduction.
class SwipesViewController : public IntroductionDialog {
  Q_OBJECT

 public:
  SwipesViewController(CompanionServices services, const VirtualScreen& screen);

  SwipesViewControllerDelegate* delegate = nullptr;

  void swipesImagePressed();

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
};

#endif
