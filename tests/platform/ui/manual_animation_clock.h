#ifndef VELMORA_TESTS_PLATFORM_UI_MANUAL_ANIMATION_CLOCK_H
#define VELMORA_TESTS_PLATFORM_UI_MANUAL_ANIMATION_CLOCK_H

// The screens' animation clock under the test's hand: while it exists,
// animations advance only when the test moves the clock, so a test can look
// at a slide half-way and at its end without sleeping or depending on
// machine speed.

#include <QCoreApplication>

#include "platform/ui/view_animation.h"

class ManualAnimationClock {
 public:
  ManualAnimationClock() { useManualAnimationClock(true); }
  ~ManualAnimationClock() { useManualAnimationClock(false); }
  ManualAnimationClock(const ManualAnimationClock&) = delete;
  ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

  void advance(int ms) {
    advanceManualAnimationClock(ms);
    QCoreApplication::processEvents();
  }
};

#endif
