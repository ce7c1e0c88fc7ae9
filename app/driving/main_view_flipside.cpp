// The flip-side screen and the driving screen's side of it: the segue that
// opens it, its done action, the popover toggle and the popover the user
// dismissed; and the curl buttons' actions, which a layout may wire and
// which do nothing.

#include "app/driving/main_view_flipside.h"

#include "app/driving/main_view_controller.h"
#include "platform/ui/popover_controller.h"
#include "platform/ui/screen_layout.h"
#include "platform/ui/view_animation.h"

namespace {

constexpr const char* kShowAlternate = "showAlternate";
constexpr int kModalDismissMs = 300;

}  // namespace

FlipsideViewController::FlipsideViewController(const VirtualScreen& screen, QWidget* parent)
    : ScreenController(screen, parent), mPopoverContentSize(320, 480) {
  setObjectName("FlipsideViewController");
}

void FlipsideViewController::viewDidLoad() {
  loadLayout(this, QStringLiteral("FlipsideViewController"), {{"done", [this] { done(); }}});
}

void FlipsideViewController::done() {
  if (delegate) delegate->flipsideViewControllerDidFinish(this);
}

// ---------------------------------------------------------------- driving screen

bool MainViewController::isTablet() const { return mServices.deviceModel.rfind("iPad", 0) == 0; }

void MainViewController::prepareForSegue(FlipsideSegue& segue) {
  if (segue.identifier != kShowAlternate) return;
  if (segue.destinationViewController) segue.destinationViewController->delegate = this;
  if (isTablet() && segue.popoverController) {
    flipsidePopoverController = segue.popoverController;
    segue.popoverController->delegate = this;
  }
}

void MainViewController::performSegueWithIdentifier(const std::string& identifier) {
  record("performSegue " + identifier);
  // The main interface knows one segue from here.
  if (identifier != kShowAlternate) return;
  auto* flipside = new FlipsideViewController(screen());
  flipside->loadViewIfNeeded();
  FlipsideSegue segue{identifier, flipside, nullptr};
  if (isTablet())
    segue.popoverController =
        new PopoverController(flipside, flipside->contentSizeForViewInPopover(), this);
  prepareForSegue(segue);
  if (segue.popoverController) {
    segue.popoverController->present();
    return;
  }
  // A phone shows it as a modal screen over the whole driving screen.
  flipside->setParent(this);
  flipside->setGeometry(screen().fullFrame());
  flipside->show();
  flipside->raise();
  flipsideViewController = flipside;
}

void MainViewController::flipsideViewControllerDidFinish(FlipsideViewController* controller) {
  record("flipsideViewControllerDidFinish");
  if (!isTablet()) {
    // Dismissed as a modal screen: it slides away and, made by the segue
    // alone, goes with its view.
    QPointer<FlipsideViewController> guard(controller);
    ViewAnimation a;
    a.durationMs = kModalDismissMs;
    a.completion = [guard] {
      if (!guard) return;
      guard->hide();
      guard->deleteLater();
    };
    if (controller) animateFrame(controller, screen().exitFrame(), a);
    if (flipsideViewController == controller) flipsideViewController = nullptr;
    return;
  }
  if (flipsidePopoverController) {
    flipsidePopoverController->dismissPopoverAnimated(true);
    flipsidePopoverController->deleteLater();
  }
  flipsidePopoverController = nullptr;
}

void MainViewController::togglePopover() {
  record("togglePopover");
  if (flipsidePopoverController) {
    flipsidePopoverController->dismissPopoverAnimated(true);
    flipsidePopoverController->deleteLater();
    flipsidePopoverController = nullptr;
    return;
  }
  performSegueWithIdentifier(kShowAlternate);
}

void MainViewController::popoverControllerDidDismissPopover(PopoverController* popover) {
  record("popoverControllerDidDismissPopover");
  if (popover) popover->deleteLater();
  if (flipsidePopoverController == popover) flipsidePopoverController = nullptr;
}

void MainViewController::curlButtonAction() {}

void MainViewController::uncurlButtonAction() {}
