// Lines that may carry private data are written only while debugging.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "tests/platform/temp_folder.h"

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

// A library's helper processes started meanwhile write their own lines to
// the standard error they inherit: not this program's terminal, unless
// debugging; this program's own lines still reach it.
TEST(QuietStderr, ProcessesStartedMeanwhileWriteNowhereWhileOurLinesGoOn) {
  TempFolder dir;
  const std::string terminal = dir.file("terminal");
  const int stand = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(stand, 0);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(stand, STDERR_FILENO);
  ::close(stand);
  for (const bool debugging : {false, true}) {
    platform::setDebugLogging(debugging);
    platform::runWithStderrQuiet([&] {
      EXPECT_EQ(std::system(debugging ? "echo helper-debugging >&2" : "echo helper >&2"), 0);
      platform::logLine("ours %d", debugging ? 2 : 1);
    });
    platform::logLine("after %d", debugging ? 2 : 1);
  }
  platform::setDebugLogging(false);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(terminal);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "ours 1\nafter 1\nhelper-debugging\nours 2\nafter 2\n");
}

}  // namespace
