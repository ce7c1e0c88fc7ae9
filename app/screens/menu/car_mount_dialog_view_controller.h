#ifndef VELMORA_APP_SCREENS_MENU_CAR_MOUNT_DIALOG_VIEW_CONTROLLER_H
#define VELMORA_APP_SCREENS_MENU_CAR_MOUNT_DIALOG_VIEW_CONTROLLER_H

#include <QPointer>

#include "app/screens/menu/alerts_dialog_view_controller.h"
#include "app/screens/menu/introduction_dialog.h"

class CarMountDialogViewController;

class CarMountDialogViewControllerDelegate {
 public:
  virtual ~CarMountDialogViewControllerDelegate() = default;
  virtual void carMountDialogViewController(CarMountDialogViewController* dialog) = 0;
};

// The car-mount offer: opens the accessories shop, and is where the
// introduction opened from the launch menu starts.
class CarMountDialogViewController : public IntroductionDialog,
                                     public AlertsDialogViewControllerDelegate {
  Q_OBJECT

 public:
  CarMountDialogViewController(CompanionServices services, const VirtualScreen& screen);

  CarMountDialogViewControllerDelegate* delegate = nullptr;

  void nextButtonPressed();
  void getCarMountPressed();
  void alertsDialogViewController(AlertsDialogViewController* dialog) override;

  // The alerts dialog, kept once made until this dialog's view loads again.
  AlertsDialogViewController* alertsDialog() const { return mAlertsDialogViewController; }

 protected:
  LayoutActions actions() override;
  void dialogDidLoad() override;
  void closeButtonAction() override;
  bool keepsChild(const ScreenController* child) const override;

 private:
  QPointer<AlertsDialogViewController> mAlertsDialogViewController;
};

#endif
