#ifndef VELMORA_TESTS_FOOTAGE_H
#define VELMORA_TESTS_FOOTAGE_H

// Real footage lives beside the project, not in it. A developer without it
// gets a skip that says what is missing; the CI machine (CI=true) always has
// it, so there a missing or unreadable file is a failure, never a quiet pass.

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

inline bool footageRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Ends a test that cannot read a piece of real footage. Use in the test body.
#define REQUIRE_FOOTAGE(available, what)                                  \
  do {                                                                    \
    if (!(available)) {                                                   \
      if (footageRequired()) FAIL() << "road footage missing: " << (what); \
      GTEST_SKIP() << "road footage not found: " << (what);               \
    }                                                                     \
  } while (0)

#endif
