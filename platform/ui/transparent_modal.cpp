/*
 * Presents a child controller by making it a child of the presenter and raising it. When animated,
 * the child moves from the screen's entry frame to the full frame; when not, it is placed at the
 * full frame, and the fade variants fade it in. The dismissal paths hide the child and then pass
 * it to onDismissed, and onEveryDismissal runs first on every dismissal call, animated or not.
 * QPointer guards make the completions skip a controller that was deleted while it was animating.
 */
#include "platform/ui/transparent_modal.h"

#include "platform/ui/view_animation.h"

namespace {

// Slide and fade durations of the companion screens' presentations.
constexpr int kSlideMs = 600;
constexpr int kFadeMs = 500;
constexpr int kMenuDismissMs = 500;
constexpr int kFadingSlideMs = 500;

void addOver(ScreenController* child, QWidget* presenter) {
  // setParent hides a widget, so show follows, and raise puts the child above the presenter's
  // other views.
  if (child->parentWidget() != presenter) child->setParent(presenter);
  child->show();
  child->raise();
}

void removeView(ScreenController* child) { child->hide(); }

}  // namespace

TransparentModal::TransparentModal(ScreenController* presenter, ModalVariant variant,
                                   bool menuDismissal)
    : mPresenter(presenter), mVariant(variant), mMenuDismissal(menuDismissal) {}

void TransparentModal::present(ScreenController* child, bool animated, double alpha,
                               bool holdChild) {
  const VirtualScreen& s = mPresenter->screen();
  const bool fade = mVariant != ModalVariant::Slide;
  // Only the fade variants hold the child here, and only when asked; mHeld is the child that
  // dismissHeld takes away later.
  if (fade && holdChild) mHeld = child;
  applyPresentAlpha(child, alpha);
  if (animated) {
    addOver(child, mPresenter);
    child->setGeometry(s.entryFrame());
    ViewAnimation a;
    // FadingSlide animates the alpha to 1 along with the frame. The other animated variants only
    // slide, and only FadeIndications sets allowInteraction for its slide.
    if (mVariant == ModalVariant::FadingSlide) {
      a.durationMs = kFadingSlideMs;
      a.allowInteraction = true;
      animateFrameAndAlpha(child, s.fullFrame(), 1.0, a);
      return;
    }
    a.durationMs = kSlideMs;
    a.allowInteraction = mVariant == ModalVariant::FadeIndications;
    animateFrame(child, s.fullFrame(), a);
    return;
  }
  // The phone gives the child the screen's portrait-shaped bounds here; a
  // widget is cut to its frame, so that would leave a landscape screen only
  // its left third (a dialog's Next button out of reach). It gets the whole
  // landscape screen instead.
  child->setGeometry(s.fullFrame());
  addOver(child, mPresenter);
  // Without animation the fade variants still fade in from alpha 0 over kFadeMs; Slide shows the
  // child at once.
  if (fade) {
    setViewAlpha(child, 0.0);
    ViewAnimation a;
    a.durationMs = kFadeMs;
    animateAlpha(child, 1.0, a);
  }
}

void TransparentModal::dismissed(ScreenController* child) {
  if (child && onDismissed) onDismissed(child);
}

void TransparentModal::takeAway(ScreenController* child, int durationMs,
                                std::function<void()> after) {
  QPointer<ScreenController> guard(child);
  ViewAnimation a;
  a.durationMs = durationMs;
  // after runs before dismissed, so dismissHeld clears mHeld and FadingSlide drops the view before
  // onDismissed sees the child. If the child was deleted, dismissed gets null and does nothing.
  a.completion = [this, guard, after] {
    if (guard) removeView(guard);
    if (after) after();
    dismissed(guard);
  };
  animateFrame(child, mPresenter->screen().exitFrame(), a);
}

void TransparentModal::dismiss(ScreenController* child, bool animated) {
  if (onEveryDismissal) onEveryDismissal();
  if (!animated || !child) return;
  // The menu dismissal leaves the child where it is for kMenuDismissMs, then moves it to the exit
  // frame and hides it in one step, so no slide shows.
  if (mMenuDismissal) {
    QPointer<ScreenController> guard(child);
    const QRect exit = mPresenter->screen().exitFrame();
    ViewAnimation a;
    a.durationMs = kMenuDismissMs;
    a.completion = [this, guard, exit] {
      if (!guard) return;
      guard->setGeometry(exit);
      removeView(guard);
      dismissed(guard);
    };
    animateNothing(child, a);
    return;
  }
  if (mVariant == ModalVariant::FadingSlide) {
    QPointer<ScreenController> guard(child);
    takeAway(child, kSlideMs, [guard] {
      if (guard) guard->dropView();
    });
    return;
  }
  takeAway(child, kSlideMs, {});
}

void TransparentModal::dismissHeld(bool animated) {
  if (onEveryDismissal) onEveryDismissal();
  if (!animated || !mHeld) return;
  ScreenController* child = mHeld;
  // mHeld is cleared only when the slide has ended.
  takeAway(child, kSlideMs, [this] { mHeld = nullptr; });
}
