// Lines that may carry private data are written only while debugging.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/log.h"

namespace {

TEST(DebugLog, OffUnlessAskedFor) {
  std::vector<std::string> lines;
  platform::setLogSink([&](const std::string& l) { lines.push_back(l); });
  ::unsetenv("VELMORA_DEBUG");
  platform::logDebug("spot %d", 1);
  platform::logLine("plain %d", 2);
  platform::setDebugLogging(true);
  platform::logDebug("spot %d", 3);
  platform::setDebugLogging(false);
  platform::logDebug("spot %d", 4);
  platform::setLogSink({});
  EXPECT_EQ(lines, (std::vector<std::string>{"plain 2", "spot 3"}));
}

TEST(DebugLog, TheEnvironmentTurnsItOn) {
  // Read once per process: a fresh process of this test, with it set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::setenv("VELMORA_DEBUG", "1", 1);
  EXPECT_EXIT(
      {
        platform::logDebug("spot from the environment");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "spot from the environment");
}

}  // namespace
