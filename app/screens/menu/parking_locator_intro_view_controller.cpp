#include "app/screens/menu/parking_locator_intro_view_controller.h"

ParkingLocatorIntroViewController::ParkingLocatorIntroViewController(CompanionServices services,
                                                                     const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "ParkingLocatorIntroViewController",
                         ModalVariant::Fade) {}

LayoutActions ParkingLocatorIntroViewController::actions() {
  return {{"nextButtonPressed", [this] { nextButtonPressed(); }}};
}

void ParkingLocatorIntroViewController::dialogDidLoad() {
  mModal.setHeldChild(nullptr);
  if (screenLength() <= 480) shiftViews({"introParkingImage"}, -44);
  if (mServices.fromMenuButton()) addCloseButton();
  placeForwardButton("nextButton");
}

void ParkingLocatorIntroViewController::nextButtonPressed() {
  showNext<FBConnectViewController>(this);
}

void ParkingLocatorIntroViewController::fbConnectViewController(FBConnectViewController*) {
  dismissHeld();
  if (delegate) delegate->parkingLocatorIntroViewController(this);
}

void ParkingLocatorIntroViewController::closeButtonAction() {
  if (delegate) delegate->parkingLocatorIntroViewController(this);
}
