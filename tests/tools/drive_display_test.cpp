// `velmora drive` in a window whose display goes mid-drive: the X server
// killed under it. The drive's record is closed and kept for the next
// start, and the drive says so in one line with a failure's status; when a
// termination signal came first (a logout), the drive ends as the signal
// ends it. Its display's server has no other client, as under xvfb-run.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/app/telemetry/posted_form.h"
#include "tests/footage.h"
#include "tests/platform/qt/x_server.h"
#include "tests/platform/temp_folder.h"

namespace {

using x_server::Child;
using x_server::findXvfb;
using x_server::start;
using x_server::startXServer;

std::string programPath() { return std::string(VELMORA_BINARY_DIR) + "/velmora"; }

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

// The drive's record in `documents`, read: empty when there is not
// exactly one.
std::string onlyRecord(const std::string& documents) {
  std::vector<std::string> names, records;
  platform::listFolder(documents, names);
  for (const std::string& n : names)
    if (n.rfind("Statistics-", 0) == 0) records.push_back(n);
  EXPECT_EQ(records.size(), 1u) << "in " << documents;
  if (records.size() != 1) return std::string();
  const std::string bytes = fileText(documents + "/" + records[0]);
  std::vector<uint8_t> plain = gunzip(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ServerConnection::EncodeDecode(plain.data(), static_cast<int>(plain.size()));
  return std::string(plain.begin(), plain.end());
}

// Whether process `pid` holds a socket: the drive's first is its
// application's connection to the display (its display check's is in a
// process of its own).
bool holdsASocket(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<std::string> names;
  platform::listFolder(folder, names);
  for (const std::string& n : names) {
    char target[64] = {};
    const ssize_t got = ::readlink((folder + "/" + n).c_str(), target, sizeof target - 1);
    if (got > 0 && std::string(target, static_cast<size_t>(got)).rfind("socket:", 0) == 0)
      return true;
  }
  return false;
}

// A user's first drive in a window, in a fresh home, on an X server of its
// own that has no other client. The server ends when its last client
// leaves (-terminate), where a server started with no options resets:
// either way the display check's own connection must not be the last
// before the drive's window has its own.
class DriveDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::fileExists(programPath())) GTEST_SKIP() << "program not built";
    const std::string xvfb = findXvfb();
    if (xvfb.empty()) {
      if (footageRequired()) FAIL() << "Xvfb is not installed (scripts/setup installs it)";
      GTEST_SKIP() << "Xvfb is not installed";
    }
    ASSERT_FALSE(home.path().empty());
    ASSERT_TRUE(platform::makeFolders(home.file("run")));
    ::chmod(home.file("run").c_str(), 0700);

    const std::string display = startXServer(xvfb, server, home.file("xvfb.log"));
    ASSERT_FALSE(display.empty()) << fileText(home.file("xvfb.log"));

    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home.path(),
                                    "XDG_DATA_HOME=" + home.file("data"),
                                    "XDG_CONFIG_HOME=" + home.file("config"),
                                    "XDG_STATE_HOME=" + home.file("state"),
                                    "XDG_RUNTIME_DIR=" + home.file("run"), "DISPLAY=:" + display};
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(passed)) env.push_back(std::string(passed) + "=" + v);
    addEnvironment(env);
    began = std::chrono::steady_clock::now();
    drive.pid = start({programPath(), "drive", "scene:follow", "--speed", "72", "--agreed"}, env,
                      home.file("out"), home.file("err"), -1,
                      dumpsCore() ? home.path() : std::string());
    ASSERT_GT(drive.pid, 0);
    if (!waitsForTheScreen()) return;
    // Its screen is up once it wrote its first-run settings.
    const std::string settings = home.file("config/velmora/settings.plist");
    const auto limit = began + std::chrono::seconds(60);
    while (!platform::fileExists(settings) && std::chrono::steady_clock::now() < limit &&
           ::waitpid(drive.pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(platform::fileExists(settings)) << fileText(home.file("err"));
  }

  virtual bool waitsForTheScreen() const { return true; }
  // Whether the drive may dump a core, in the home folder.
  virtual bool dumpsCore() const { return false; }
  virtual void addEnvironment(std::vector<std::string>&) const {}

  TempFolder home;
  Child server, drive;
  std::chrono::steady_clock::time_point began;
};

// The display gone as the drive starts: its server killed as soon as the
// drive's application has connected to it, while the application and its
// shared graphics context are made over that connection (the screen
// after, on a slower machine).
class DriveDisplayAtStart : public DriveDisplay,
                            public ::testing::WithParamInterface<bool> {
 protected:
  bool waitsForTheScreen() const override { return false; }
};

// Without a signal, the drive says in one line that the display closed
// (before it began, or after, its record then kept) and fails; after a
// SIGTERM (a logout), it ends as the signal ends it, with no line of its
// own on the terminal. Either way no crash, nothing from the X library or
// Qt, and no record left half written.
TEST_P(DriveDisplayAtStart, TheDrivesEndIsOneOfItsOwn) {
  const bool signalFirst = GetParam();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  siginfo_t ended{};
  while (!holdsASocket(drive.pid) && std::chrono::steady_clock::now() < limit &&
         ::waitid(P_PID, static_cast<id_t>(drive.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  if (signalFirst) ASSERT_EQ(::kill(drive.pid, SIGTERM), 0);
  ASSERT_EQ(::kill(server.pid, SIGKILL), 0);

  const int status = drive.waitFor(std::chrono::seconds(30));
  const std::string err = fileText(home.file("err"));
  ASSERT_NE(status, -1) << "the drive did not end once its display was gone\n" << err;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << ::strsignal(WTERMSIG(status)) << "\n" << err;
  for (const char* library : {"XIO", "X server \"", "xcb", "qt.", "Qt"})
    EXPECT_EQ(err.find(library), std::string::npos) << err;
  const std::vector<std::string> ours = linesStarting(err, "velmora drive: ");
  std::vector<std::string> names;
  platform::listFolder(home.file("data/velmora"), names);
  for (const std::string& n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  if (signalFirst) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_EQ(ours, std::vector<std::string>{}) << err;
    return;
  }
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  ASSERT_EQ(ours.size(), 1u) << err;
  EXPECT_EQ(ours[0].rfind("velmora drive: the display closed", 0), 0u) << ours[0];
  if (ours[0].find("the drive's record is kept") != std::string::npos)
    EXPECT_NE(onlyRecord(home.file("data/velmora")).find("</Run>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BySignal, DriveDisplayAtStart, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "AfterASigterm" : "Alone";
                         });

// Whether process `pid` catches `signal`: a handler of its own is set.
bool catches(pid_t pid, int signal) {
  const std::string status = fileText("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("\nSigCgt:\t");
  return at != std::string::npos &&
         (std::strtoull(status.c_str() + at + 9, nullptr, 16) >> (signal - 1) & 1) != 0;
}

// A crash while the drive's application is made over a display that is
// alive: the drive's crash handler, set as the application connects for a
// graphics library that reads what a lost display never answered, must
// hand it back, to crash and dump its core as any other crash does. The
// sanitizers' build runs it with the system's handling of SIGSEGV, not the
// sanitizer's (a handler of its own from the first moment, which would
// hide the drive's), and with its cores.
class DriveCrashAtStart : public DriveDisplay {
 protected:
  bool waitsForTheScreen() const override { return false; }
  bool dumpsCore() const override { return true; }
  void addEnvironment(std::vector<std::string>& env) const override {
    const char* systems = "handle_segv=0:disable_coredump=0";
    for (std::string& v : env)
      if (v.rfind("ASAN_OPTIONS=", 0) == 0) {
        v += std::string(":") + systems;
        return;
      }
    env.push_back(std::string("ASAN_OPTIONS=") + systems);
  }
};

TEST_F(DriveCrashAtStart, ACrashWithTheDisplayAliveCrashesWithItsCore) {
  // Its application connected, and the crash handler set over it.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  siginfo_t ended{};
  while (!catches(drive.pid, SIGSEGV) && std::chrono::steady_clock::now() < limit &&
         ::waitid(P_PID, static_cast<id_t>(drive.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == 0)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ASSERT_TRUE(catches(drive.pid, SIGSEGV)) << fileText(home.file("err"));
  ASSERT_EQ(::kill(drive.pid, SIGSEGV), 0);

  const int status = drive.waitFor(std::chrono::seconds(30));
  const std::string err = fileText(home.file("err"));
  ASSERT_NE(status, -1) << "the drive did not end on its crash\n" << err;
  ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status) << "\n" << err;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV) << ::strsignal(WTERMSIG(status)) << "\n" << err;
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max > 0) {
    EXPECT_TRUE(WCOREDUMP(status)) << "no core dumped";
  }
  EXPECT_EQ(linesStarting(err, "velmora drive: "), std::vector<std::string>{}) << err;
}

TEST_F(DriveDisplay, TheXServerKilledMidDriveKeepsTheRecordWithOneLine) {
  // 4 s into the drive at the earliest, the server goes.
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
  const std::string document = onlyRecord(home.file("data/velmora"));
  EXPECT_NE(document.find("</Run>"), std::string::npos);
  EXPECT_GT(elementNumber(document, "ForegroundTime"), 0) << document.substr(0, 4000);
}

// A logout: SIGTERM, then the display gone before the drive has ended. The
// drive is held still while both come, so that it meets them together as
// it goes on. It ends as a SIGTERM ends a window drive (status 0, no line
// of its own), keeps its record, and nothing of the X library or Qt
// reaches the terminal.
TEST_F(DriveDisplay, ASignalWithTheDisplayGoingEndsTheDriveAsTheSignalDoes) {
  // A second into the drive: its screen drawn, its event loop running.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_EQ(::kill(drive.pid, SIGSTOP), 0);
  ASSERT_EQ(::kill(drive.pid, SIGTERM), 0);
  ASSERT_EQ(::kill(server.pid, SIGKILL), 0);
  ASSERT_NE(server.waitFor(std::chrono::seconds(30)), -1);
  ASSERT_EQ(::kill(drive.pid, SIGCONT), 0);

  const int status = drive.waitFor(std::chrono::seconds(30));
  const std::string err = fileText(home.file("err"));
  ASSERT_NE(status, -1) << err;
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 0) << err;
  EXPECT_EQ(linesStarting(err, "velmora drive: "), std::vector<std::string>{}) << err;
  for (const char* library : {"XIO", "X server", "xcb", "qt", "Qt"})
    EXPECT_EQ(err.find(library), std::string::npos) << err;
  EXPECT_EQ(fileText(home.file("out")), "");
  const std::string document = onlyRecord(home.file("data/velmora"));
  EXPECT_NE(document.find("</Run>"), std::string::npos);
}

}  // namespace
