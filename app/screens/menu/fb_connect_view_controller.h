#ifndef VELMORA_APP_SCREENS_MENU_FB_CONNECT_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_FB_CONNECT_VIEW_CONTROLLER_H

#include "app/screens/menu/introduction_dialog.h"
#include "app/screens/menu/social_login_view.h"
#include "app/screens/menu/warning_dialog_view_controller.h"

class FBConnectViewController;

class FBConnectViewControllerDelegate {
 public:
  virtual ~FBConnectViewControllerDelegate() = default;
  virtual void fbConnectViewController(FBConnectViewController* dialog) = 0;
};

// The social-login dialog. It shows the one login view of the process and
// writes the logged-in user into the drive's statistics record. Logging in
// is optional: Next goes on either way.
class FBConnectViewController : public IntroductionDialog,
                                public WarningDialogViewControllerDelegate,
                                public SocialLoginViewDelegate {
  Q_OBJECT

 public:
  FBConnectViewController(CompanionServices services, const VirtualScreen& screen);
  ~FBConnectViewController() override;

  FBConnectViewControllerDelegate* delegate = nullptr;

  void nextButtonPressed();
  void warningDialogViewController(WarningDialogViewController* dialog) override;
  void loginViewFetchedUserInfo(SocialLoginView* view, const platform::SocialUser& user) override;

  // The process's login view: made by the first social-login dialog that
  // loads, kept when a dialog goes, moved to each dialog that loads.
  static SocialLoginView* loginView();

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
  void closeButtonAction() override;
};

#endif
