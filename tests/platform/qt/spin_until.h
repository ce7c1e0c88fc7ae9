#ifndef VELMORA_TESTS_PLATFORM_QT_SPIN_UNTIL_H
#define VELMORA_TESTS_PLATFORM_QT_SPIN_UNTIL_H

#include <QTest>
#include <functional>

// Runs the event loop until `done` holds; false after `timeoutMs`.
inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    if (done()) return true;
    QTest::qWait(5);
  }
  return done();
}

#endif
