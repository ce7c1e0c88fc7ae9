#include "app/screens/menu/swipes_view_controller.h"

#include "app/screens/app_delegate.h"

SwipesViewController::SwipesViewController(CompanionServices services, const VirtualScreen& screen)
    : IntroductionDialog(std::move(services), screen, "SwipesViewController", ModalVariant::Fade) {}

LayoutActions SwipesViewController::actions() {
  return {{"swipesImagePressed", [this] { swipesImagePressed(); }}};
}

void SwipesViewController::dialogDidLoad() {
  mBackground = QColor(30, 33, 38);
  if (screenLength() == 480) shiftViews({"swipesImageButton"}, -44);
}

void SwipesViewController::swipesImagePressed() {
  if (AppDelegate* app = mServices.app) {
    app->bFromMenuButton = true;
    app->bFromEula = false;
  }
  if (delegate) delegate->swipesViewController(this);
}
