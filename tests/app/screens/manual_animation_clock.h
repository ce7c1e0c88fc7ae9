#ifndef VELMORA_TESTS_APP_SCREENS_MANUAL_ANIMATION_CLOCK_H
#define VELMORA_TESTS_APP_SCREENS_MANUAL_ANIMATION_CLOCK_H

// Qt's animation clock under the test's hand: while installed, animations
// advance only when the test moves the clock, so a test can look at a slide
// half-way and at its end without sleeping or depending on machine speed.

#include <QAnimationDriver>

class ManualAnimationClock : public QAnimationDriver {
 public:
  ManualAnimationClock() { install(); }
  ~ManualAnimationClock() override { uninstall(); }

  // Moves the clock on by `ms` and lets every running animation catch up.
  void advance(qint64 ms) {
    mNow += ms;
    QAnimationDriver::advance();
  }
  qint64 elapsed() const override { return mNow; }

 private:
  qint64 mNow = 0;
};

#endif
