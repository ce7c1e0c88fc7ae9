// `velmora drive` in a window whose display goes mid-drive: the X server
// killed under it. The drive's record is closed and kept for the next
// start, and the drive says so in one line with a failure's status.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/app/telemetry/posted_form.h"
#include "tests/footage.h"
#include "tests/platform/temp_folder.h"

namespace {

std::string programPath() { return std::string(VELMORA_BINARY_DIR) + "/velmora"; }

// The X server for tests, from the PATH; empty when there is none.
std::string findXvfb() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/Xvfb";
    if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// A process of the test's, killed and waited for when the test ends.
struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // Its wait status once it has ended within `limit`; -1 otherwise.
  int waitFor(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        pid = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
};

// Starts `args` with the environment `env` alone, standard output and
// error to `out` and `err` (empty: /dev/null), and `keep` left open in it.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& out, const std::string& err, int keep = -1) {
  std::vector<std::string> a = args, e = env;
  std::vector<char*> argv, envp;
  for (std::string& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (std::string& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const std::string outPath = out.empty() ? "/dev/null" : out;
  const std::string errPath = err.empty() ? "/dev/null" : err;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int r = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || r < 0 || ::dup2(o, 1) < 0 || ::dup2(r, 2) < 0) ::_exit(127);
    if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

// The lines of `text` that begin with `prefix`.
std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// The number in element `name` of the document; -1 when there is none.
long elementNumber(const std::string& document, const std::string& name) {
  const size_t at = document.find("<" + name + ">");
  return at == std::string::npos ? -1 : std::atol(document.c_str() + at + name.size() + 2);
}

TEST(DriveDisplay, TheXServerKilledMidDriveKeepsTheRecordWithOneLine) {
  if (!platform::fileExists(programPath())) GTEST_SKIP() << "program not built";
  const std::string xvfb = findXvfb();
  if (xvfb.empty()) {
    if (footageRequired()) FAIL() << "Xvfb is not installed (scripts/setup installs it)";
    GTEST_SKIP() << "Xvfb is not installed";
  }
  TempFolder home;
  ASSERT_FALSE(home.path().empty());
  ASSERT_TRUE(platform::makeFolders(home.file("run")));
  ::chmod(home.file("run").c_str(), 0700);

  // The server picks a free display and names it on the descriptor given.
  int named[2];
  ASSERT_EQ(::pipe2(named, O_CLOEXEC), 0);
  Child server;
  server.pid = start({xvfb, "-displayfd", std::to_string(named[1]), "-nolisten", "tcp", "-screen",
                      "0", "1024x768x24"},
                     {"PATH=/usr/bin:/bin"}, "", home.file("xvfb.log"), named[1]);
  ::close(named[1]);
  ASSERT_GT(server.pid, 0);
  std::string display;
  pollfd p{named[0], POLLIN, 0};
  char c = 0;
  while (::poll(&p, 1, 20000) == 1 && ::read(named[0], &c, 1) == 1 && c != '\n') display += c;
  ::close(named[0]);
  ASSERT_FALSE(display.empty()) << fileText(home.file("xvfb.log"));

  // A user's first drive in a window on that display, in a fresh home.
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home.path(),
                                  "XDG_DATA_HOME=" + home.file("data"),
                                  "XDG_CONFIG_HOME=" + home.file("config"),
                                  "XDG_STATE_HOME=" + home.file("state"),
                                  "XDG_RUNTIME_DIR=" + home.file("run"), "DISPLAY=:" + display};
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(passed)) env.push_back(std::string(passed) + "=" + v);
  const auto began = std::chrono::steady_clock::now();
  Child drive;
  drive.pid = start({programPath(), "drive", "scene:follow", "--speed", "72"}, env,
                    home.file("out"), home.file("err"));
  ASSERT_GT(drive.pid, 0);
  // Its screen is up once it wrote its first-run settings; 4 s into it at
  // the earliest, the server goes.
  const std::string settings = home.file("config/velmora/settings.plist");
  const auto limit = began + std::chrono::seconds(60);
  while (!platform::fileExists(settings) && std::chrono::steady_clock::now() < limit &&
         ::waitpid(drive.pid, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(platform::fileExists(settings)) << fileText(home.file("err"));
  std::this_thread::sleep_until(std::max(began + std::chrono::seconds(4),
                                         std::chrono::steady_clock::now()));
  ASSERT_EQ(::kill(server.pid, SIGKILL), 0);

  const int status = drive.waitFor(std::chrono::seconds(30));
  const std::string err = fileText(home.file("err"));
  ASSERT_NE(status, -1) << "the drive did not end once its display was gone\n" << err;
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  const std::vector<std::string> ours = linesStarting(err, "velmora drive: ");
  ASSERT_EQ(ours.size(), 1u) << err;
  EXPECT_EQ(ours[0].rfind("velmora drive: the display closed: ", 0), 0u) << ours[0];
  EXPECT_NE(ours[0].find("the drive's record is kept"), std::string::npos) << ours[0];
  EXPECT_EQ(fileText(home.file("out")), "");

  // The record, closed: its time in the foreground counted to the end (a
  // state never closed counts none).
  const std::string documents = home.file("data/velmora");
  std::vector<std::string> names, records;
  platform::listFolder(documents, names);
  for (const std::string& n : names)
    if (n.rfind("Statistics-", 0) == 0) records.push_back(n);
  ASSERT_EQ(records.size(), 1u) << "in " << documents;
  const std::string bytes = fileText(documents + "/" + records[0]);
  std::vector<uint8_t> plain = gunzip(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ServerConnection::EncodeDecode(plain.data(), static_cast<int>(plain.size()));
  const std::string document(plain.begin(), plain.end());
  EXPECT_NE(document.find("</Run>"), std::string::npos);
  EXPECT_GT(elementNumber(document, "ForegroundTime"), 0) << document.substr(0, 4000);
}

}  // namespace
