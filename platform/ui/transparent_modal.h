#ifndef VELMORA_PLATFORM_UI_TRANSPARENT_MODAL_H
#define VELMORA_PLATFORM_UI_TRANSPARENT_MODAL_H

// How every screen other than the driving screen shows its child screens:
// the child's view is laid over the presenter's view and animated in, and
// later animated out and taken away. Three variants, by presenter:
// - Slide: the launch menu, music player, keypad and favourites;
// - Fade: the introduction dialogs (Indications adds interaction during its
//   slide), which dismiss the one child they hold;
// - FadingSlide: the car-mount dialog, whose dismissal drops the child's view.
// The driving screen has its own copy (MainViewController).

#include <QPointer>
#include <functional>

#include "platform/ui/screen_controller.h"

enum class ModalVariant { Slide, Fade, FadeIndications, FadingSlide };

class TransparentModal {
 public:
  // `menuDismissal`: the launch menu's slide dismissal, which takes the child
  // away after 0.5 s without a visible slide.
  TransparentModal(ScreenController* presenter, ModalVariant variant, bool menuDismissal = false);

  // Shows the child over the presenter. In the fade variants the present
  // call itself holds the child when `holdChild` (the alerts, agreement and
  // speed-units dialogs); the others set the held child before presenting.
  void present(ScreenController* child, bool animated, double alpha, bool holdChild = false);
  // Slide and FadingSlide: takes the child away. Not animated: nothing
  // happens, the child stays on screen.
  void dismiss(ScreenController* child, bool animated);
  // Fade variants: takes the held child away and forgets it. Not animated,
  // or with no held child: nothing.
  void dismissHeld(bool animated);

  ScreenController* heldChild() const { return mHeld; }
  void setHeldChild(ScreenController* child) { mHeld = child; }
  // Run on every dismissal call (the favourites clear their picker flag).
  std::function<void()> onEveryDismissal;
  // Run when a dismissal has ended and the child's view is gone, with the
  // child: the presenter drops the controllers it does not keep.
  std::function<void(ScreenController*)> onDismissed;

 private:
  void takeAway(ScreenController* child, int durationMs, std::function<void()> after);
  void dismissed(ScreenController* child);

  ScreenController* mPresenter;
  ModalVariant mVariant;
  bool mMenuDismissal;
  QPointer<ScreenController> mHeld;
};

#endif
