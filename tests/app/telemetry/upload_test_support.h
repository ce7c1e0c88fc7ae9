#ifndef VELMORA_TESTS_APP_TELEMETRY_UPLOAD_TEST_SUPPORT_H
#define VELMORA_TESTS_APP_TELEMETRY_UPLOAD_TEST_SUPPORT_H

// What the upload client's and the upload cache's tests share: cache
// folders filled with payloads that take no room, the log, and a part run
// as an account that file permissions hold back.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/telemetry/server_connection.h"
#include "platform/log.h"
#include "tests/platform/temp_folder.h"

inline std::vector<uint8_t> bytesOf(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// The names in `dir` that end in ".vlm".
inline std::vector<std::string> vlmFiles(const TempFolder& dir) {
  std::vector<std::string> out;
  for (const auto& n : dir.names())
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vlm") == 0) out.push_back(n);
  return out;
}

// A cached payload of `bytes` that takes no room: the gzip header, then a
// hole.
inline void sparsePayload(const std::string& path, off_t bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "\x1f\x8b", 2), 2);
  ASSERT_EQ(ftruncate(fd, bytes), 0);
  close(fd);
}

// "Statistics-<ms>.vlm", a payload's name.
inline std::string payloadName(long long ms) {
  return "Statistics-" + std::to_string(ms) + ".vlm";
}

// The test servers speak plain http, which the settings must ask for.
inline ServerAddress local(int port) {
  ServerAddress a;
  a.scheme = "http";
  a.host = "127.0.0.1";
  a.port = port;
  return a;
}

class LogCapture {
 public:
  LogCapture() {
    platform::setLogSink([this](const std::string& line) { lines.push_back(line); });
  }
  ~LogCapture() { platform::setLogSink(nullptr); }
  bool has(const std::string& part) const { return count(part) > 0; }
  long count(const std::string& part) const {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::vector<std::string> lines;
};

// Runs `body` as an account that file permissions hold back. As root (whom
// a read-only folder does not stop) that is a child process that gave root
// up; its failures show in its output and its exit status.
inline void withoutRoot(const std::function<void()>& body) {
  if (geteuid() != 0) {
    body();
    return;
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(2);
    body();
    std::fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the part run without root failed (status " << status << ")";
}

#endif
