/*
 * A full-size layer over the presenter that holds the content centred inside it. present resizes
 * the layer to its parent and makes it opaque. dismissPopoverAnimated hides it at once or after a
 * fade. mVisible records the intended state, so a fade that ends after a new present does not hide
 * the popover. A press outside the content dismisses it and tells the delegate.
 */
#include "platform/ui/popover_controller.h"

#include <QMouseEvent>

#include "platform/ui/screen_controller.h"
#include "platform/ui/view_animation.h"

PopoverController::PopoverController(QWidget* content, QSize contentSize, QWidget* presenter)
    : QWidget(presenter), mContent(content) {
  setObjectName("popover");
  hide();
  // The popover itself covers the presenter to catch taps outside the panel.
  if (presenter) setGeometry(presenter->rect());
  if (content) {
    content->setParent(this);
    // The content is clamped to the layer's size. With no presenter the layer has no size, so the
    // content keeps its requested size.
    const QSize size = contentSize.boundedTo(this->size().isEmpty() ? contentSize : this->size());
    content->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2),
                               size));
    content->show();
  }
}

void PopoverController::present() {
  if (QWidget* p = parentWidget()) setGeometry(p->rect());
  setViewAlpha(this, 1.0);
  show();
  raise();
  mVisible = true;
}

void PopoverController::dismissPopoverAnimated(bool animated) {
  mVisible = false;
  if (!animated) {
    hide();
    return;
  }
  // The QPointer lets the completion do nothing if the popover is deleted during the fade.
  QPointer<PopoverController> self(this);
  ViewAnimation a;
  a.durationMs = 200;
  a.completion = [self] {
    if (self && !self->mVisible) self->hide();
  };
  animateAlpha(this, 0.0, a);
}

void PopoverController::mousePressEvent(QMouseEvent* e) {
  if (mContent && mContent->geometry().contains(e->position().toPoint())) return;
  // Stops a second press during the fade from reporting the dismissal twice.
  if (!mVisible) return;
  dismissPopoverAnimated(true);
  if (delegate) delegate->popoverControllerDidDismissPopover(this);
}

void PopoverController::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
