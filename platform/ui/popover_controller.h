#ifndef VELMORA_PLATFORM_UI_POPOVER_CONTROLLER_H
#define VELMORA_PLATFORM_UI_POPOVER_CONTROLLER_H

// A screen shown in a panel of its own size over a presenter, as a tablet
// shows a secondary screen: the rest of the presenter stays visible around
// it, and a tap outside the panel dismisses it. Only that dismissal by the
// user is reported to the delegate; a dismissal asked for by code is not.

#include <QPointer>
#include <QSize>
#include <QWidget>

class PopoverController;

class PopoverControllerDelegate {
 public:
  virtual ~PopoverControllerDelegate() = default;
  virtual void popoverControllerDidDismissPopover(PopoverController* popover) = 0;
};

class PopoverController : public QWidget {
  Q_OBJECT

 public:
  // `content` becomes the panel's child; the popover lies over `presenter`.
  PopoverController(QWidget* content, QSize contentSize, QWidget* presenter);

  PopoverControllerDelegate* delegate = nullptr;  // not owned

  QWidget* contentViewController() const { return mContent; }
  // Shows the panel centred over the presenter.
  void present();
  bool isPopoverVisible() const { return mVisible; }
  // Takes the panel away: at once, or after a 0.2 s fade when animated. Not
  // reported to the delegate.
  void dismissPopoverAnimated(bool animated);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  // The tap's other half stays here too: the presenter beneath never sees
  // half a tap (it would take it for a swipe).
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QPointer<QWidget> mContent;
  bool mVisible = false;
};

#endif
