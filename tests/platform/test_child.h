#ifndef VELMORA_TESTS_PLATFORM_TEST_CHILD_H
#define VELMORA_TESTS_PLATFORM_TEST_CHILD_H

// A second process for what one process cannot show of itself (a kill, a
// signal): this test program started again to run one disabled test alone.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Starts the disabled test `test` ("Suite.DISABLED_Name") in a second
// process with `env` ("NAME=value") added to this one's environment, from
// `program` (this test program, or another name of it). Its process id, or
// -1 when it could not be started.
inline pid_t startTestChild(const std::string& test, std::vector<std::string> env,
                            const std::string& program = "/proc/self/exe") {
  // Everything the second process is started with is made before the fork:
  // between fork and exec only async-signal-safe calls.
  for (char** e = environ; *e; ++e) env.push_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string filter = "--gtest_filter=" + test;
  const pid_t child = ::fork();
  if (child == 0) {
    ::execle(program.c_str(), "velmora-test-child", "--gtest_also_run_disabled_tests",
             filter.c_str(), nullptr, envp.data());
    ::_exit(127);
  }
  return child;
}

// Runs the disabled test `test` as startTestChild does and waits for it:
// its wait status (see waitpid), or -1 when it could not be started.
inline int runTestChild(const std::string& test, std::vector<std::string> env,
                        const std::string& program = "/proc/self/exe") {
  const pid_t child = startTestChild(test, std::move(env), program);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return status;
}

#endif
