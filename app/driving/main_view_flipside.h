#ifndef VELMORA_APP_DRIVING_MAIN_VIEW_FLIPSIDE_H
#define VELMORA_APP_DRIVING_MAIN_VIEW_FLIPSIDE_H

// The driving screen's flip-side screen: a secondary screen whose content
// comes from its layout alone, opened through the "showAlternate" segue
// (full screen on a phone, in a popover on a tablet) and closed by its done
// action.

#include <QSize>
#include <string>
#include <vector>

#include "platform/ui/screen_controller.h"

class FlipsideViewController;
class PopoverController;

class FlipsideViewControllerDelegate {
 public:
  virtual ~FlipsideViewControllerDelegate() = default;
  virtual void flipsideViewControllerDidFinish(FlipsideViewController* controller) = 0;
};

class FlipsideViewController : public ScreenController {
  Q_OBJECT

 public:
  enum class Orientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight };

  // Made from its layout; waking from it, it asks for a 320 x 480 popover.
  explicit FlipsideViewController(const VirtualScreen& screen, QWidget* parent = nullptr);

  // Held weakly: the delegate is the screen that opened this one and
  // outlives it; nothing here owns or deletes it.
  FlipsideViewControllerDelegate* delegate = nullptr;

  QSize contentSizeForViewInPopover() const { return mPopoverContentSize; }
  // The layout's done button: reports the end to the delegate.
  void done();

  // Every orientation on a tablet, every one but upside-down on a phone.
  static bool shouldAutorotateToInterfaceOrientation(Orientation o, bool tablet) {
    return tablet || o != Orientation::PortraitUpsideDown;
  }

 protected:
  void viewDidLoad() override;

 private:
  QSize mPopoverContentSize;
};

// A segue being prepared: its identifier, the screen it opens and, on a
// tablet, the popover that will show it.
struct FlipsideSegue {
  std::string identifier;
  FlipsideViewController* destinationViewController = nullptr;
  PopoverController* popoverController = nullptr;
};

#endif
