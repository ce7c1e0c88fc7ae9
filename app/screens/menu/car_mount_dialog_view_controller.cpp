#include "app/screens/menu/car_mount_dialog_view_controller.h"


CarMountDialogViewController::CarMountDialogViewController(CompanionServices services,
                                                           const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "CarMountDialogViewController",
                         ModalVariant::FadingSlide) {}

LayoutActions CarMountDialogViewController::actions() {
  return {{"nextButtonPressed", [this] { nextButtonPressed(); }},
          {"getCarMountPressed", [this] { getCarMountPressed(); }}};
}

void CarMountDialogViewController::dialogDidLoad() {
  mAlertsDialogViewController = nullptr;
  if (screenLength() <= 480) shiftViews({"introCarMountImage"}, -44);
  if (mServices.fromMenuButton()) addCloseButton();
  placeForwardButton("nextButton");
}

bool CarMountDialogViewController::keepsChild(const ScreenController* child) const {
  return child == mAlertsDialogViewController.data();
}

void CarMountDialogViewController::getCarMountPressed() { mServices.showShop(window()); }

void CarMountDialogViewController::nextButtonPressed() {
  if (!mAlertsDialogViewController) {
    mAlertsDialogViewController = new AlertsDialogViewController(mServices, screen());
    mAlertsDialogViewController->delegate = this;
  }
  mModal.present(mAlertsDialogViewController, false, 1.0);
}

void CarMountDialogViewController::alertsDialogViewController(AlertsDialogViewController*) {
  // The alerts dialog is kept, but its view is dropped: it is built afresh
  // when it is shown again.
  mModal.dismiss(mAlertsDialogViewController, true);
  if (delegate) delegate->carMountDialogViewController(this);
}

void CarMountDialogViewController::closeButtonAction() {
  if (mAlertsDialogViewController) mModal.dismiss(mAlertsDialogViewController, true);
  if (delegate) delegate->carMountDialogViewController(this);
}
