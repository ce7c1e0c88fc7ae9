#ifndef VELMORA_PLATFORM_UI_VIEW_ANIMATION_H
#define VELMORA_PLATFORM_UI_VIEW_ANIMATION_H

// View animations on Qt's animation clock, with the phone's rules: a view
// being animated takes no taps (they reach what lies beneath) unless the
// animation allows interaction, a new animation of a view replaces the one
// running, and the completion runs on the main thread once it has ended.

#include <QEasingCurve>
#include <QRect>
#include <functional>

class QWidget;

struct ViewAnimation {
  int durationMs = 0;
  // How the change spreads over the duration (ease-in starts slow and
  // ends at full speed).
  QEasingCurve::Type curve = QEasingCurve::Linear;
  bool allowInteraction = false;
  std::function<void()> completion;
};

// Moves `view` to `to`.
void animateFrame(QWidget* view, const QRect& to, const ViewAnimation& a);
// Moves `view` to `to` and brings its alpha to `alpha` together.
void animateFrameAndAlpha(QWidget* view, const QRect& to, double alpha, const ViewAnimation& a);
// Brings the view's alpha to `alpha`.
void animateAlpha(QWidget* view, double alpha, const ViewAnimation& a);
// Runs `step` with the animation's progress, from 0 to 1 along its curve,
// each time the clock moves: for changes that are no widget property (a
// turn of content on a stage).
void animateProgress(QWidget* view, const ViewAnimation& a, std::function<void(double)> step);
// An animation request with no animated change: only the completion runs,
// when the duration has passed.
void animateNothing(QWidget* view, const ViewAnimation& a);

// True while an animation started here runs on the view.
bool isAnimating(const QWidget* view);

// The clock these animations run on: Qt's own, or one moved by hand (tests
// and headless runs, which must not depend on the wall clock or on machine
// speed). Switch before starting animations.
void useManualAnimationClock(bool manual);
// Moves the manual clock on: every animation started since the switch
// advances by `ms`; the ones that reach their end finish, completions run.
void advanceManualAnimationClock(int ms);

#endif
