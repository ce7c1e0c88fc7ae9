// The crash handler a window drive sets as its application connects, for a
// graphics library that reads what a lost display never answered: a crash
// with the connection broken is the display's, and ends as the caller
// says; any other is handed back to the handler that was there before,
// with the fault itself (its kind and its address), as a core dump or a
// sanitizer's report shows it. Each case runs in a program of its own on
// an X server of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/qt/display_connection.h"
#include "tests/footage.h"
#include "tests/platform/qt/x_server.h"
#include "tests/platform/temp_folder.h"

namespace {

// How the crash ended the child program (its exit status).
constexpr int kHandedBackWithItsAddress = 10;
constexpr int kHandedBackOtherwise = 11;
constexpr int kTheDisplaysWithItsReason = 20;
constexpr int kTheDisplaysOtherwise = 21;

// The page the child's crash touches; written before any handler is set.
void* gUntouchable = nullptr;

// The handler there before the crash handler: did the fault itself reach it?
void handlerBefore(int, siginfo_t* info, void*) {
  ::_exit(info->si_code == SEGV_ACCERR && info->si_addr == gUntouchable ? kHandedBackWithItsAddress
                                                                        : kHandedBackOtherwise);
}

void endForTheDisplay(const char* reason) {
  ::_exit(std::strcmp(reason, "the connection to the X server broke") == 0 ? kTheDisplaysWithItsReason
                                                                          : kTheDisplaysOtherwise);
}

// In the child, its application on the X server: the connection broken
// first or not as VELMORA_CRASH_CASE says, then a genuine fault.
TEST(DisplayCrashChild, DISABLED_Crashes) {
  const char* which = std::getenv("VELMORA_CRASH_CASE");
  ASSERT_NE(which, nullptr);
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr) << "not on X";
  xcb_connection_t* connection = x11->connection();
  gUntouchable = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(gUntouchable, MAP_FAILED);
  struct sigaction before {};
  before.sa_sigaction = &handlerBefore;
  before.sa_flags = SA_SIGINFO;
  sigemptyset(&before.sa_mask);
  ASSERT_EQ(::sigaction(SIGSEGV, &before, nullptr), 0);
  platform::endCrashesOnALostDisplay(&endForTheDisplay);
  if (std::string(which) == "broken") {
    // The server's end of the connection gone: the next reply never comes.
    ::shutdown(xcb_get_file_descriptor(connection), SHUT_RDWR);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    ASSERT_NE(xcb_connection_has_error(connection), 0);
  }
  *static_cast<volatile char*>(gUntouchable) = 1;
  FAIL() << "the page did not fault";
}

struct CrashCase {
  const char* name;
  int ending;
};

class CrashOnTheConnection : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashOnTheConnection, EndsAsItsConnectionSays) {
  const std::string xvfb = x_server::findXvfb();
  if (xvfb.empty()) {
    if (footageRequired()) FAIL() << "Xvfb is not installed (scripts/setup installs it)";
    GTEST_SKIP() << "Xvfb is not installed";
  }
  TempFolder home;
  ASSERT_FALSE(home.path().empty());
  x_server::Child server, child;
  const std::string display = x_server::startXServer(xvfb, server, home.file("xvfb.log"));
  ASSERT_FALSE(display.empty()) << fileText(home.file("xvfb.log"));
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home.path(),
                                  "QT_QPA_PLATFORM=xcb", "DISPLAY=:" + display,
                                  std::string("VELMORA_CRASH_CASE=") + GetParam().name};
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(passed)) env.push_back(std::string(passed) + "=" + v);
  child.pid = x_server::start({QCoreApplication::applicationFilePath().toStdString(),
                               "--gtest_filter=DisplayCrashChild.DISABLED_Crashes",
                               "--gtest_also_run_disabled_tests"},
                              env, home.file("out"), home.file("out"));
  const int status = child.waitFor(std::chrono::seconds(60));
  const std::string out = fileText(home.file("out"));
  ASSERT_NE(status, -1) << "the child did not end\n" << out;
  ASSERT_TRUE(WIFEXITED(status)) << ::strsignal(WTERMSIG(status)) << "\n" << out;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().ending) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Connection, CrashOnTheConnection,
    ::testing::Values(CrashCase{"whole", kHandedBackWithItsAddress},
                      CrashCase{"broken", kTheDisplaysWithItsReason}),
    [](const ::testing::TestParamInfo<CrashCase>& i) { return std::string(i.param.name); });

}  // namespace
