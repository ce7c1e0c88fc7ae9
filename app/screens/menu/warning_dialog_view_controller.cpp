#include "app/screens/menu/warning_dialog_view_controller.h"

WarningDialogViewController::WarningDialogViewController(CompanionServices services,
                                                         const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "WarningDialogViewController",
                         ModalVariant::Fade) {}

LayoutActions WarningDialogViewController::actions() {
  return {{"startButtonPressed", [this] { startButtonPressed(); }}};
}

void WarningDialogViewController::dialogDidLoad() {
  mModal.setHeldChild(nullptr);
  if (screenLength() > 480) shiftViews({"introWarningImage"}, 44);
  placeForwardButton("startButton");
}

void WarningDialogViewController::startButtonPressed() {
  if (mServices.fromMenuButton()) {
    if (delegate) delegate->warningDialogViewController(this);
    return;
  }
  showNext<SwipesViewController>(this);
}

void WarningDialogViewController::swipesViewController(SwipesViewController*) {
  dismissHeld();
  if (delegate) delegate->warningDialogViewController(this);
}
