#include "app/screens/menu/test_mode_view_controller.h"

#include "app/screens/app_delegate.h"
#include "platform/settings_store.h"

TestModeViewController::TestModeViewController(CompanionServices services,
                                               const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "TestModeViewController",
                         ModalVariant::Fade) {}

LayoutActions TestModeViewController::actions() {
  return {{"startButtonPressed", [this] { startButtonPressed(); }},
          {"closeButtonPressed", [this] { closeButtonPressed(); }}};
}

void TestModeViewController::dialogDidLoad() { placeForwardButton("startButton"); }

void TestModeViewController::startButtonPressed() {
  // A text, as the driving screen's reading of the key expects.
  if (mServices.defaults) mServices.defaults->setString("TestMode", "true");
  if (mServices.app && !mServices.app->bFromMenuButton) mServices.app->bFromEula = true;
  if (delegate) delegate->testModeViewController(this);
}

void TestModeViewController::closeButtonPressed() {
  if (delegate) delegate->testModeViewController(this);
}
