#include "tools/cli.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include <QCoreApplication>

#include "platform/media/capture_scene.h"
#include "platform/qt/window_platform_probe.h"
#include "platform/termination_signals.h"
#include "platform/ui/virtual_screen.h"
#include "tools/suite.h"
#include "tests/platform/media/capture_test_dir.h"
#include "tests/platform/media/capture_test_video.h"
#include "tests/footage.h"
#include "tests/platform/fifo_guard.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct CliRun {
  int status;
  std::string out, err;
};

CliRun run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

class CliTest : public TempDirTest {
 protected:
  // A few frames of a rendered scene as lossless pictures, plus its truth.
  std::string sceneFolder(const char* name, long frames) const {
    SceneParams p;
    EXPECT_TRUE(scenePreset(name, p));
    const std::string folder = path(name);
    fs::create_directories(folder);
    std::ofstream truth(path(std::string(name) + ".truth.csv"));
    truth << sceneTruthHeader() << "\n";
    SceneCaptureSource src(p);
    CaptureFrame f;
    char file[32];
    while (f.index + 1 < frames && src.next(f)) {
      std::snprintf(file, sizeof file, "/%04ld.png", f.index);
      cv::imwrite(folder + file, cv::Mat(f.height, f.width, CV_8UC4, f.bgra.data()));
      truth << sceneTruthRow(sceneTruth(p, sceneStateAt(p, f.index))) << "\n";
    }
    return folder;
  }
};

TEST_F(CliTest, BadArgumentsAndInputsExitTwoWithOneLine) {
  std::ofstream(path("empty.mp4"));
  std::ofstream(path("junk.mp4"), std::ios::binary) << std::string(5000, '\x07');
  std::ofstream(path("bad_track.csv")) << "time,speed\n0,abc\n";
  fs::create_directories(path("no_pictures"));
  // A video that takes nothing, as a full disk does.
  fs::create_symlink("/dev/full", path("full.avi"));
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"fly"},
      {"replay"},
      {"replay", path("missing.mp4"), "--speed", "90"},
      {"replay", path("empty.mp4"), "--speed", "90"},
      {"replay", path("junk.mp4"), "--speed", "90"},
      {"replay", path("no_pictures"), "--speed", "90"},
      {"replay", "scene:follow"},  // no speed
      {"replay", "scene:follow", "--speed"},
      {"replay", "scene:follow", "--speed", "fast"},
      {"replay", "scene:follow", "--speed", "-3"},
      {"replay", "scene:follow", "--speed", "90", "--every", "0"},
      {"replay", "scene:follow", "--speed", "90", "--every", "1.5"},
      {"replay", "scene:follow", "--speed", "90", "--crop-x", "241"},
      {"replay", "scene:follow", "--speed", "90", "--hold", "0"},
      {"replay", "scene:follow", "--speed", "90", "--fov", "200"},
      {"replay", "scene:follow", "--speed", "90", "--track", path("bad_track.csv")},
      {"replay", "scene:follow", "--track", path("bad_track.csv")},
      {"replay", "scene:follow", "--track", path("missing.csv")},
      {"replay", "scene:follow", "--speed", "90", "--truth", path("missing.csv")},
      {"replay", "scene:follow", "--speed", "90", "--out", path("video.txt")},
      {"replay", "scene:follow", "--speed", "90", "--results", path("no/such/dir/r.csv")},
      {"replay", "scene:follow", "--speed", "90", "--wobble"},
      {"replay", "scene:follow", "scene:empty", "--speed", "90"},
      {"replay", "scene:nowhere", "--speed", "90"},
      {"scene"},
      {"scene", "nowhere"},
      {"scene", "follow", "--lateral", "0.9"},
      {"scene", "follow", "--seconds", "0"},
      {"scene", "follow", "--gap", "x"},
      {"scene", "follow", "--out", path("follow.gif")},
      {"scene", "follow", "--drift-side", "up"},
      {"scene", "follow", "--left-line", "dotted"},
      {"scene", "follow", "--side-lane", "right"},  // no lane there
      {"scene", "follow", "--pitch", "-2"},
      {"scene", "follow", "--seconds", "1", "--quiet", "--out", path("full.avi"), "--truth",
       path("full.truth.csv")},
      {"suite", "--seeds", "8"},
      {"suite", "--frames", "0"},
      {"suite", "--scenario", "nowhere"},
      {"suite", "--golden"},
      {"suite", "--wobble"},
      {"suite", "--scenario", "empty", "--seeds", "1", "--write-golden", path("g")},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const CliRun r = run(args);
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << "\n" << r.err;
    EXPECT_EQ(r.out, "") << shown;
  }
}

// An option that takes a number is read alike in every command that takes
// it: one range, inclusive at both ends, and one line for a value outside
// it or no number at all. A value at an end is taken (the unknown option
// after it is then what is refused).
TEST(CommandOptions, EachNumberOptionHasOneRangeAndOneWordingInEveryCommand) {
  const std::vector<std::string> replayAndDrive = {"replay", "drive"};
  const struct {
    std::vector<std::string> commands;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {replayAndDrive, {"--speed", "-3"}, "--speed must be a number from 0 to 500 km/h"},
      {replayAndDrive, {"--speed", "fast"}, "--speed must be a number from 0 to 500 km/h"},
      {replayAndDrive, {"--speed", "500", "--wobble"}, "unknown option --wobble"},
      {replayAndDrive, {"--fov", "0.5"}, "--fov must be a number from 1 to 179 degrees"},
      {replayAndDrive, {"--fov", "179.5"}, "--fov must be a number from 1 to 179 degrees"},
      {replayAndDrive, {"--fov", "wide"}, "--fov must be a number from 1 to 179 degrees"},
      {replayAndDrive, {"--fov", "1", "--wobble"}, "unknown option --wobble"},
      {replayAndDrive, {"--fov", "179", "--wobble"}, "unknown option --wobble"},
      {replayAndDrive, {"--fps", "0"}, "--fps must be a number from 1 to 240"},
      {replayAndDrive, {"--fps", "240", "--wobble"}, "unknown option --wobble"},
      {replayAndDrive, {"--fov"}, "--fov needs a value"},
      {{"replay"}, {"--every", "1.5"}, "--every must be a whole number from 1 to 1000"},
      {{"replay"}, {"--hold", "0"}, "--hold must be a whole number from 1 to 1000"},
      {{"replay"}, {"--crop-x", "241"}, "--crop-x must be a whole number from 0 to 240"},
      {{"drive", "suite"}, {"--frames", "2.5"},
       "--frames must be a whole number from 1 to 1000000000"},
      {{"drive", "suite"}, {"--frames", "1000000000", "--wobble"}, "unknown option --wobble"},
      {{"drive"}, {"--snapshot-every", "0"},
       "--snapshot-every must be a whole number from 1 to 1000000000"},
      {{"suite"}, {"--seeds", "8"}, "--seeds must be a whole number from 1 to 7"},
  };
  for (const auto& c : cases) {
    for (const std::string& command : c.commands) {
      std::vector<std::string> args = {command};
      if (command != "suite") args.push_back("scene:follow");
      args.insert(args.end(), c.args.begin(), c.args.end());
      std::string shown;
      for (const auto& a : args) shown += a + " ";
      SCOPED_TRACE(shown);
      const CliRun r = run(args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "velmora " + command + ": " + c.message + "\n");
      EXPECT_EQ(r.out, "");
    }
  }
}

// The arguments of `command` with `options`: a replay or drive of a scene,
// the scene "follow", or the suite.
std::vector<std::string> commandWith(const std::string& command,
                                     const std::vector<std::string>& options) {
  std::vector<std::string> args = {command};
  if (command == "scene") args.push_back("follow");
  else if (command != "suite") args.push_back("scene:follow");
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

// A count is a whole number in every command that takes one: a fraction
// within its range is refused in the option's line. A whole number written
// with a point or an exponent is that number.
TEST(CommandOptions, AWholeNumberOptionRefusesAFraction) {
  const struct {
    std::vector<std::string> commands;
    std::string option, range;
  } cases[] = {
      {{"replay"}, "--every", "from 1 to 1000"},
      {{"replay"}, "--hold", "from 1 to 1000"},
      {{"replay"}, "--crop-x", "from 0 to 240"},
      {{"drive", "suite"}, "--frames", "from 1 to 1000000000"},
      {{"drive"}, "--snapshot-every", "from 1 to 1000000000"},
      {{"suite"}, "--seeds", "from 1 to 7"},
      {{"scene"}, "--seed", "from 0 to 4294967295"},
  };
  for (const auto& c : cases) {
    for (const std::string& command : c.commands) {
      for (const char* fraction : {"2.5", "3.001", "25e-1"}) {
        SCOPED_TRACE(command + " " + c.option + " " + fraction);
        const CliRun r = run(commandWith(command, {c.option, fraction}));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "velmora " + command + ": " + c.option + " must be a whole number " +
                             c.range + "\n");
        EXPECT_EQ(r.out, "");
      }
      for (const char* whole : {"2", "2.0", "2e0"}) {
        SCOPED_TRACE(command + " " + c.option + " " + whole);
        const CliRun r = run(commandWith(command, {c.option, whole, "--wobble"}));
        EXPECT_EQ(r.err, "velmora " + command + ": unknown option --wobble\n");
      }
    }
  }
}

// A scene's numbers are read through the same table and said in the same
// words, in the ranges its renderer draws. A value refused is said in the
// option's line; one at an end of its range is taken by the scene as a
// scenario too (the clash of its two outputs, checked after that, is what
// is then refused).
TEST(CommandOptions, ASceneNumberIsSaidInTheTableWording) {
  const struct {
    std::string option;
    std::vector<std::string> refused, taken;
    std::string message;
  } cases[] = {
      {"--seconds", {"0", "-1", "600.5", "1e9", "long"}, {"0.001", "600"},
       "a number above 0 and at most 600 s"},
      {"--fps", {"0", "0.5", "240.5"}, {"1", "240"}, "a number from 1 to 240"},
      {"--speed", {"-0.5", "250.5", "501"}, {"0", "250"}, "a number from 0 to 250 km/h"},
      {"--gap", {"-1", "1000.5", "x"}, {"0", "1000"}, "a number from 0 to 1000 m"},
      {"--lead-speed", {"-1", "250.5"}, {"0", "250"}, "a number from 0 to 250 km/h"},
      {"--lead-width", {"0.9", "3.1"}, {"1", "3"}, "a number from 1 to 3 m"},
      {"--brake-g", {"-0.1", "1.6"}, {"0", "1.5"}, "a number from 0 to 1.5 g"},
      {"--brake-at", {"-0.1"}, {"0", "1e300"}, "a number of at least 0 s"},
      {"--lateral", {"-0.1", "0.05", "0.65"}, {"0", "0.1", "0.6"},
       "0 or a number from 0.1 to 0.6 m/s"},
      {"--seed", {"-1", "4294967296"}, {"0", "4294967295"},
       "a whole number from 0 to 4294967295"},
      {"--sensor-noise", {"-1", "30.5"}, {"0", "30"}, "a number from 0 to 30"},
      {"--pitch", {"-2", "20.5"}, {"0", "20"}, "a number from 0 to 20 rows"},
      {"--light-change", {"-0.1", "0.6"}, {"0", "0.5"}, "a number from 0 to 0.5"},
      {"--side-gap", {"-100.5", "1000.5"}, {"-100", "1000"}, "a number from -100 to 1000 m"},
      {"--side-speed", {"-1", "250.5"}, {"0", "250"}, "a number from 0 to 250 km/h"},
      {"--cut-out-at", {"-1"}, {"0", "1e300"}, "a number of at least 0 s"},
      {"--cut-out-seconds", {"0.4", "20.5"}, {"0.5", "20"}, "a number from 0.5 to 20 s"},
  };
  for (const auto& c : cases) {
    for (const std::string& value : c.refused) {
      SCOPED_TRACE(c.option + " " + value);
      // Outputs that clash: a value wrongly taken renders nothing.
      const CliRun r =
          run({"scene", "follow", c.option, value, "--out", "same.mp4", "--truth", "same.mp4"});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "velmora scene: " + c.option + " must be " + c.message + "\n");
      EXPECT_EQ(r.out, "");
    }
    for (const std::string& value : c.taken) {
      SCOPED_TRACE(c.option + " " + value);
      const CliRun r =
          run({"scene", "follow", c.option, value, "--out", "same.mp4", "--truth", "same.mp4"});
      EXPECT_EQ(r.err, "velmora scene: --truth same.mp4 is the same file as --out same.mp4\n");
    }
  }
}

// The built program, run with `args`: its exit status and what it wrote on
// standard output and standard error.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

std::string programPath() { return std::string(VELMORA_BINARY_DIR) + "/velmora"; }

// `env` changes the environment it runs in: "NAME=value" sets, "-u NAME"
// removes; `shell` comes before it (a limit, a trap).
ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, const std::string& shell = "") {
  const TempFolder scratch;  // away from the folder a test compares
  std::string cmd = shell;
  if (!env.empty()) {
    cmd += "env";
    for (const std::string& e : env) cmd += " " + (e.rfind("-u ", 0) == 0 ? e : "'" + e + "'");
    cmd += " ";
  }
  cmd += "'" + programPath() + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  cmd += " 2>'" + scratch.file("stderr") + "'";
  ProgramRun r;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) r.out += buf;
  const int status = ::pclose(p);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.err = fileText(scratch.file("stderr"));
  return r;
}

// Exit status 2 and exactly one line on standard error, the command's own.
void expectOneErrorLine(const ProgramRun& r, const std::string& command, const std::string& shown) {
  EXPECT_EQ(r.status, 2) << shown;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << shown << ":\n" << r.err;
  EXPECT_EQ(r.err.rfind("velmora " + command + ": ", 0), 0u) << shown << ":\n" << r.err;
}

// The program itself: libraries probing an unreadable file must not add
// their own lines to the one-line error.
TEST_F(CliTest, ProgramPrintsOnlyItsOwnErrorLine) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  std::ofstream(path("junk.mp4"), std::ios::binary) << std::string(3000, '\x01') + "moov";
  std::ofstream(path("short.mp4"), std::ios::binary) << "abc";
  for (const std::string& input : {path("junk.mp4"), path("short.mp4"), path("missing.mp4")})
    expectOneErrorLine(runProgram({"replay", input, "--speed", "50"}), "replay", input);
}

// Every file below `folder`.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory()) files.push_back(it->path().string());
  return files;
}

// The environment of a user whose home is `home`, with no display of any
// kind: the platform Qt is to use set by `platform` (or, empty, left to Qt)
// and an X display named by `display` (empty: none).
std::vector<std::string> userWithoutDisplay(const std::string& home, const std::string& platform,
                                            const std::string& display) {
  std::vector<std::string> env = {"-u DISPLAY", "-u WAYLAND_DISPLAY", "-u QT_QPA_PLATFORM",
                                  "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_DATA_HOME=" + home + "/data"};
  if (!platform.empty()) env.push_back("QT_QPA_PLATFORM=" + platform);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

// An X display that takes the connection and never answers, as a wedged
// server does: a socket in the abstract namespace, where X clients look
// first, that queues connections and reads nothing. Its name (":N"), or
// empty when none could be made.
class SilentDisplay {
 public:
  SilentDisplay() {
    for (int n = 93; n < 200 && name_.empty(); ++n) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      if (fs::exists(path)) continue;
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return;
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd_, 8) == 0) {
        name_ = ":" + std::to_string(n);
      } else {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~SilentDisplay() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string name_;
};

// A drive in a window with nowhere to show it (no display named, an X
// display with no server behind it or one that never answers, a platform
// Qt has no plugin for, Qt's own choice on a machine with no display, a
// platform with no screen, a scale the window cannot be drawn at) says so
// in one line that gives the reason (naming the display, the plugin or
// the scale) and tells how to drive without one, and exits 2 within
// seconds, never through Qt's abort or a crash, with nothing written. A
// headless drive needs no display, whatever platform the user's
// environment names (their desktop's, over ssh), and draws its pictures
// at the screen's own size whatever scale the desktop has.
TEST_F(CliTest, AWindowWithNoDisplayIsOneLineAndAHeadlessDriveNeedsNone) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty());
  // No X server may answer on the display the test names.
  std::string unserved = ":97";
  for (int n = 97; fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                   ":" + std::to_string(n) == silent.name();
       ++n)
    unserved = ":" + std::to_string(n + 1);
  const struct {
    const char* platform;
    std::string display;
    bool headless;
    std::string named;  // what the reason names
    std::string scale;  // a scale variable (or the display's wait) set, or empty
  } cases[] = {
      {"xcb", "", false, "neither DISPLAY nor WAYLAND_DISPLAY is set", ""},
      {"xcb", unserved, false, "display " + unserved + ")", ""},
      {"xcb", silent.name(), false,
       "the display (DISPLAY=" + silent.name() + ") did not answer within 1 s",
       "VELMORA_DISPLAY_WAIT=1"},
      {"", "", false, "neither DISPLAY nor WAYLAND_DISPLAY is set", ""},
      {"nonesuch", "", false, "\"nonesuch\"", ""},
      {"linuxfb", "", false, "(the \"linuxfb\" platform has no screen)", ""},
      {"offscreen", "", false, "(a scale of 0 (QT_SCALE_FACTOR=0) cannot draw the 568x320 window",
       "QT_SCALE_FACTOR=0"},
      {"offscreen", "", false, "a scale of 1000 (QT_SCALE_FACTOR=1000)", "QT_SCALE_FACTOR=1000"},
      {"offscreen", "", false, "a scale of 80 (QT_SCALE_FACTOR=80)", "QT_SCALE_FACTOR=80"},
      {"offscreen", "", false, "a scale of nan (", "QT_SCALE_FACTOR=nan"},
      {"offscreen", "", false, "a scale of 1e-300 (QT_SCREEN_SCALE_FACTORS=1e-300)",
       "QT_SCREEN_SCALE_FACTORS=1e-300"},
      {"xcb", "", true, "", "QT_SCALE_FACTOR=2"},
      {"nonesuch", unserved, true, "", "QT_SCALE_FACTOR=0"},
  };
  // The rows run side by side: most of a row is waiting.
  struct Row {
    TempFolder home;
    std::future<std::pair<ProgramRun, std::chrono::steady_clock::duration>> run;
  };
  std::vector<Row> rows(std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& c = cases[i];
    const std::string home = rows[i].home.path();
    std::vector<std::string> args = {"drive", "scene:follow", "--agreed"};
    if (c.headless)
      args.insert(args.end(), {"--headless", "--frames", "3", "--snapshots", home + "/pictures"});
    std::vector<std::string> env = userWithoutDisplay(home, c.platform, c.display);
    if (!c.scale.empty()) env.push_back(c.scale);
    rows[i].run = std::async(std::launch::async, [args, env] {
      const auto started = std::chrono::steady_clock::now();
      // A drive that waits for good is ended, and fails its row.
      ProgramRun r = runProgram(args, env, "timeout -s KILL 30 ");
      return std::make_pair(r, std::chrono::steady_clock::now() - started);
    });
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& c = cases[i];
    const std::string shown = std::string(c.platform) + " " + c.display + " " + c.scale +
                              (c.headless ? " --headless" : "");
    SCOPED_TRACE(shown);
    const std::string home = rows[i].home.path();
    ASSERT_FALSE(home.empty());
    const auto [r, took] = rows[i].run.get();
    // A machine with a framebuffer shows a window on it.
    if (std::string(c.platform) == "linuxfb" && fs::exists("/dev/fb0")) continue;
    if (c.headless) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind("frames: 3 received", 0), 0u) << r.out;
      const cv::Mat picture = cv::imread(home + "/pictures/drive-00000.png");
      EXPECT_EQ(picture.cols, 568);
      EXPECT_EQ(picture.rows, 320);
      continue;
    }
    expectOneErrorLine(r, "drive", shown);
    EXPECT_EQ(r.err.rfind("velmora drive: cannot show a window (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("add --headless"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(filesBelow(home), std::vector<std::string>{});
    EXPECT_LT(took, std::chrono::seconds(15));
  }
}

// This process's environment with `set` ("NAME=value", or "-u NAME" to
// unset) while one lives; as it was after.
class EnvironmentWhile {
 public:
  explicit EnvironmentWhile(const std::vector<std::string>& set) {
    for (const std::string& s : set) {
      const bool unset = s.rfind("-u ", 0) == 0;
      const std::string name = unset ? s.substr(3) : s.substr(0, s.find('='));
      const char* was = std::getenv(name.c_str());
      saved_.push_back({name, was != nullptr, was ? was : ""});
      if (unset) ::unsetenv(name.c_str());
      else ::setenv(name.c_str(), s.substr(name.size() + 1).c_str(), 1);
    }
  }
  ~EnvironmentWhile() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->set) ::setenv(it->name.c_str(), it->value.c_str(), 1);
      else ::unsetenv(it->name.c_str());
    }
  }
  EnvironmentWhile(const EnvironmentWhile&) = delete;
  EnvironmentWhile& operator=(const EnvironmentWhile&) = delete;

 private:
  struct Saved {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// The display check, tried in this process as the drive tries it: before
// any application exists, termination signals caught. Skipped where an
// earlier test of the same process made an application.
#define SKIP_WHERE_AN_APPLICATION_EXISTS()                                          \
  if (QCoreApplication::instance())                                                  \
    GTEST_SKIP() << "an application exists: the check is made before there is one"

// The display check waits for a display that takes the connection and
// never answers (a wedged server) as long as VELMORA_DISPLAY_WAIT says,
// within a second; without it, or with a setting that is not a number of
// seconds above 0 and up to an hour, the program's own wait.
TEST_F(CliTest, TheDisplayCheckWaitsAsLongAsItsSettingSays) {
  SKIP_WHERE_AN_APPLICATION_EXISTS();
  const struct {
    const char* setting;  // nullptr: not set
    double seconds;
  } settings[] = {{nullptr, platform::kDisplayAnswerSeconds},
                  {"", platform::kDisplayAnswerSeconds},
                  {"2", 2.0},
                  {"0.5", 0.5},
                  {"3600", 3600.0},
                  {"3601", platform::kDisplayAnswerSeconds},
                  {"0", platform::kDisplayAnswerSeconds},
                  {"-2", platform::kDisplayAnswerSeconds},
                  {"2s", platform::kDisplayAnswerSeconds},
                  {"nan", platform::kDisplayAnswerSeconds},
                  {"two", platform::kDisplayAnswerSeconds}};
  for (const auto& c : settings) {
    SCOPED_TRACE(c.setting ? std::string("VELMORA_DISPLAY_WAIT=") + c.setting : "not set");
    const EnvironmentWhile env({c.setting ? std::string("VELMORA_DISPLAY_WAIT=") + c.setting
                                          : "-u VELMORA_DISPLAY_WAIT"});
    EXPECT_EQ(platform::displayAnswerSeconds(), c.seconds);
  }

  const SilentDisplay silent;
  ASSERT_FALSE(silent.name().empty());
  const EnvironmentWhile env({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + silent.name(),
                              "-u WAYLAND_DISPLAY", "VELMORA_DISPLAY_WAIT=2"});
  const platform::TerminationSignalCatch caught;
  const VirtualScreen screen = VirtualScreen::tall();
  const auto started = std::chrono::steady_clock::now();
  const platform::WindowPlatformProbe probe =
      platform::probeWindowPlatform(screen.width, screen.height);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(probe.outcome, platform::WindowPlatformProbe::Outcome::Fails);
  EXPECT_NE(probe.reason.find("did not answer within 2 s"), std::string::npos) << probe.reason;
  EXPECT_GE(took.count(), 2.0);
  EXPECT_LT(took.count(), 3.0);
}

// A SIGHUP the drive's starter set to be ignored (nohup) stays ignored
// while the display is checked: sent to the check's process and to the
// drive once the check has connected to a display that never answers, it
// ends neither, and the check waits on to its limit. One that is not
// ignored stops the check.
TEST_F(CliTest, ASighupTheStarterIgnoredStaysIgnoredDuringTheDisplayCheck) {
  SKIP_WHERE_AN_APPLICATION_EXISTS();
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &before), 0);
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored" : "SIGHUP not ignored");
    const SilentDisplay silent;
    ASSERT_FALSE(silent.name().empty());
    const EnvironmentWhile env({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + silent.name(),
                                "-u WAYLAND_DISPLAY", "VELMORA_DISPLAY_WAIT=2"});
    ::signal(SIGHUP, ignored ? SIG_IGN : SIG_DFL);
    platform::WindowPlatformProbe probe;
    {
      const platform::TerminationSignalCatch caught;
      // Once the check's process has connected, it and the drive are sent
      // the signal.
      std::atomic<bool> checked{false};
      std::thread hangUp([&silent, &checked] {
        pollfd p{silent.fd(), POLLIN, 0};
        if (::poll(&p, 1, 20000) != 1) return;
        const int connection = ::accept4(silent.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        ucred peer{};
        socklen_t size = sizeof peer;
        if (connection >= 0 &&
            ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0)
          ::kill(peer.pid, SIGHUP);
        ::kill(::getpid(), SIGHUP);
        // Held open until the check ends: the display took the connection
        // and never answers.
        for (int i = 0; i < 2000 && !checked; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (connection >= 0) ::close(connection);
      });
      const VirtualScreen screen = VirtualScreen::tall();
      probe = platform::probeWindowPlatform(screen.width, screen.height);
      checked = true;
      hangUp.join();
    }
    ::sigaction(SIGHUP, &before, nullptr);
    if (ignored) {
      EXPECT_EQ(probe.outcome, platform::WindowPlatformProbe::Outcome::Fails);
      EXPECT_NE(probe.reason.find("did not answer within 2 s"), std::string::npos)
          << probe.reason;
    } else {
      EXPECT_EQ(probe.outcome, platform::WindowPlatformProbe::Outcome::Stopped) << probe.reason;
    }
  }
}

// The display check refuses every scale at which the driving screen's
// window, at either of its sizes, would be larger than X can make a window
// (32767 of the screen's pixels a side: its coordinates are 16-bit and
// signed) or smaller than a pixel, in one line that names the scale, and
// lets every scale between through.
TEST_F(CliTest, TheDisplayCheckRefusesEveryScaleTheWindowCannotBeDrawnAt) {
  SKIP_WHERE_AN_APPLICATION_EXISTS();
  const platform::TerminationSignalCatch caught;
  for (const VirtualScreen& screen : {VirtualScreen::tall(), VirtualScreen::shorter()}) {
    const int largest = 32767 / std::max(screen.width, screen.height);
    const struct {
      std::string variable;
      bool opens;
    } cases[] = {
        {"QT_SCALE_FACTOR=" + std::to_string(largest), true},
        {"QT_SCALE_FACTOR=" + std::to_string(largest + 1), false},
        {"QT_SCREEN_SCALE_FACTORS=" + std::to_string(largest + 1), false},
        {"QT_SCALE_FACTOR=80", false},
        {"QT_SCALE_FACTOR=" + std::to_string(1.0 / std::min(screen.width, screen.height)), true},
        {"QT_SCALE_FACTOR=" + std::to_string(0.99 / std::min(screen.width, screen.height)), false},
        {"QT_SCALE_FACTOR=1", true},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(screen.width) + "x" + std::to_string(screen.height) + ", " +
                   c.variable);
      const EnvironmentWhile env({"QT_QPA_PLATFORM=offscreen", c.variable});
      const platform::WindowPlatformProbe probe =
          platform::probeWindowPlatform(screen.width, screen.height);
      if (c.opens) {
        EXPECT_EQ(probe.outcome, platform::WindowPlatformProbe::Outcome::Opens) << probe.reason;
        continue;
      }
      EXPECT_EQ(probe.outcome, platform::WindowPlatformProbe::Outcome::Fails);
      EXPECT_EQ(probe.reason.find('\n'), std::string::npos) << probe.reason;
      EXPECT_EQ(probe.reason.rfind("a scale of ", 0), 0u) << probe.reason;
      EXPECT_NE(probe.reason.find(c.variable), std::string::npos) << probe.reason;
    }
  }
}

// What the app says for whoever debugs it (its launch and life cycle, the
// first run's currency code, "EUR" here or an empty line where there is
// none, analytics that were never set up) is not on the terminal of a
// window drive, not even on a first run; the debug log has it.
TEST_F(CliTest, TheAppsOwnTracesAreOnlyInTheDebugLog) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  cv::imwrite(path("road.png"), cv::Mat(540, 960, CV_8UC3, cv::Scalar::all(90)));
  const char* const traces[] = {"didFinishLaunchingWithOptions", "applicationWillResignActive",
                                "applicationDidEnterBackground", "applicationWillTerminate",
                                "error in trackEvent", "error in trackPageview",
                                "error in setCustomVariableAtIndex", "EUR"};
  const struct {
    const char* locale;
    bool debug;
  } cases[] = {{"de_DE.UTF-8", false}, {"C", false}, {"de_DE.UTF-8", true}};
  for (const auto& c : cases) {
    const bool debug = c.debug;
    SCOPED_TRACE(std::string(c.locale) + (debug ? ", VELMORA_DEBUG=1" : ", no debug log"));
    const TempFolder home;
    ASSERT_FALSE(home.path().empty());
    std::vector<std::string> env = {"-u VELMORA_DEBUG", std::string("LANG=") + c.locale,
                                    std::string("LC_ALL=") + c.locale,
                                    "QT_QPA_PLATFORM=offscreen",
                                    "HOME=" + home.path(),
                                    "XDG_CONFIG_HOME=" + home.path() + "/config",
                                    "XDG_DATA_HOME=" + home.path() + "/data"};
    if (debug) env.push_back("VELMORA_DEBUG=1");
    const ProgramRun r = runProgram({"drive", path("road.png"), "--speed", "50", "--agreed"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream err(r.err);
    for (std::string line; std::getline(err, line);) lines.push_back(line);
    for (const char* trace : traces) {
      SCOPED_TRACE(std::string("\"") + trace + "\"");
      EXPECT_EQ(std::count(lines.begin(), lines.end(), trace) > 0, debug) << r.err;
    }
    if (!debug) {
      EXPECT_EQ(std::count(lines.begin(), lines.end(), ""), 0) << r.err;
    }
  }
}

// The built program started in a process of its own with `env` as its
// whole environment, its standard output and error written to `said` and
// `complained`. With `signalFirst`, that signal is sent to it before it
// starts, held back until its first instruction lets it come. `ignored` is
// a signal its starter sets to be ignored (as nohup does SIGHUP); with
// `stdoutFd` its standard output is that descriptor, not `said`. Its
// process id, or -1.
pid_t startProgram(const std::vector<std::string>& args, std::vector<std::string> env,
                   const std::string& said, const std::string& complained,
                   int signalFirst = 0, int ignored = 0, int stdoutFd = -1) {
  // Everything is made before the fork: between fork and exec only
  // async-signal-safe calls.
  std::vector<std::string> words = {programPath()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv, envp;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(stdoutFd >= 0 ? stdoutFd : ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    ::dup2(::open(complained.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (ignored != 0) ::signal(ignored, SIG_IGN);
    if (signalFirst != 0) {
      sigset_t held;
      sigemptyset(&held);
      sigaddset(&held, signalFirst);
      sigprocmask(SIG_BLOCK, &held, nullptr);
      ::kill(::getpid(), signalFirst);
    }
    ::execve(argv[0], argv.data(), envp.data());
    std::_Exit(127);
  }
  return child;
}

// This process's environment, for a program started with it.
std::vector<std::string> thisEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  return env;
}

// A program's run with a termination signal sent before it started.
class SignalFirstTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    out = path("out");
    home = path("home");
    fs::create_directories(out);
    fs::create_directories(home);
  }
  // Runs `args` as a user whose home is `home`, SIGTERM sent first.
  ProgramRun runSignalledFirst(const std::vector<std::string>& args) {
    const std::string said = path("said.txt"), complained = path("complained.txt");
    const pid_t child = startProgram(
        args,
        {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
         "QT_QPA_PLATFORM=offscreen"},
        said, complained, SIGTERM);
    ProgramRun r;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return r;
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    else ADD_FAILURE() << "ended by " << ::strsignal(WTERMSIG(status));
    r.out = fileText(said);
    r.err = fileText(complained);
    return r;
  }
  std::string out, home;
};

// A termination signal that comes before a command has begun (sent before
// the program starts, held back until its first instruction) ends it in one
// line, nothing written: no results, video, pictures, agreement, settings,
// goldens or differences. A replay and a drive, which end on a signal as at
// the end of their input, exit 0; a scene and the suite, which a signal
// stops short, 128 + its number, as a test run stopped must not read as a
// pass.
TEST_F(SignalFirstTest, ASignalBeforeTheCommandBeginsEndsItInOneLineWritingNothing) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const struct {
    std::vector<std::string> args;
    const char* line;
    int status;
  } cases[] = {
      {{"replay", "scene:follow", "--speed", "72", "--results", out + "/r.csv", "--out",
        out + "/r.mp4"},
       "replay began", 0},
      {{"drive", "scene:follow", "--headless", "--agreed", "--snapshots", out + "/pictures"},
       "drive began", 0},
      {{"scene", "follow", "--seconds", "1", "--out", out + "/s.mp4", "--truth", out + "/s.csv"},
       "scene began", 128 + SIGTERM},
      {{"suite", "--scenario", "empty", "--write-golden", out, "--diff", out + "/diff.txt"},
       "suite began", 128 + SIGTERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramRun r = runSignalledFirst(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, std::string("stopped by a signal (") + ::strsignal(SIGTERM) + ") before the " +
                         c.line + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{});
    EXPECT_EQ(filesBelow(home), std::vector<std::string>{});
  }
}

// A signal never hides a fault: arguments a command refuses, or an input it
// cannot read, are told in their one line with status 2 when a signal came
// before too (here before the program started), and nothing is written.
TEST_F(SignalFirstTest, AFaultIsToldWhenASignalCameToo) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string missing = path("missing.mp4");
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"replay", missing, "--speed", "72", "--results", out + "/r.csv", "--out", out + "/r.mp4"},
       "velmora replay: no such file or folder: " + missing},
      {{"drive", missing, "--headless", "--agreed", "--snapshots", out + "/pictures"},
       "velmora drive: no such file or folder: " + missing},
      {{"scene", "nowhere", "--out", out + "/s.mp4", "--truth", out + "/s.csv"},
       "velmora scene: unknown scenario nowhere (see --list)"},
      {{"suite", "--scenario", "nowhere", "--diff", out + "/diff.txt"},
       "velmora suite: no scenario nowhere (see --list)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramRun r = runSignalledFirst(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(filesBelow(out), std::vector<std::string>{});
    EXPECT_EQ(filesBelow(home), std::vector<std::string>{});
  }
}

// Every regular file under `root`, by path, with its bytes.
std::map<std::string, std::string> filesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[e.path().string()] = fileText(e.path().string());
  }
  return files;
}

// An output naming a file the command reads, or another output, is refused
// before anything is opened: the recording, the pictures, the truth and the
// track keep their bytes and no output appears. Links and spellings with
// ".." are the same file as the plain name.
TEST_F(CliTest, OutputThatIsAnInputOrAnotherOutputIsRefused) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string video = path("drive.avi");
  {
    cv::VideoWriter w(video, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, cv::Size(960, 540));
    ASSERT_TRUE(w.isOpened());
    for (int i = 0; i < 3; ++i) w.write(cv::Mat(540, 960, CV_8UC3, cv::Scalar(20 * i, 90, 160)));
  }
  const std::string pictures = sceneFolder("follow", 2);
  std::ofstream(path("track.csv")) << "time,speed\n0,60\n";
  fs::create_directories(path("sub"));
  fs::create_symlink(video, path("link.avi"));
  fs::create_hard_link(video, path("hard.avi"));
  fs::create_symlink(path("target.avi"), path("dangling.avi"));
  // Written relative, a link names a file from its own folder, not the cwd.
  fs::create_symlink("../near.avi", path("sub/dangling.avi"));
  const std::string sub = path("sub") + "/../";
  const std::string truth = path("follow.truth.csv");

  const std::vector<std::vector<std::string>> cases = {
      {"replay", video, "--speed", "60", "--results", video},
      {"replay", video, "--speed", "60", "--out", video},
      {"replay", video, "--speed", "60", "--results", sub + "drive.avi"},
      {"replay", video, "--speed", "60", "--results", path("link.avi")},
      {"replay", video, "--speed", "60", "--out", path("hard.avi")},
      {"replay", pictures, "--speed", "60", "--results", pictures + "/0001.png"},
      {"replay", "scene:follow", "--truth", truth, "--results", truth},
      {"replay", "scene:follow", "--track", path("track.csv"), "--results", path("track.csv")},
      {"replay", video, "--speed", "60", "--results", path("new.avi"), "--out", path("new.avi")},
      {"replay", video, "--speed", "60", "--results", sub + "new.avi", "--out", path("new.avi")},
      {"replay", video, "--speed", "60", "--results", path("dangling.avi"), "--out", path("target.avi")},
      {"replay", video, "--speed", "60", "--results", path("sub/dangling.avi"), "--out", path("near.avi")},
      {"scene", "follow", "--out", path("s.avi"), "--truth", path("s.avi")},
      {"scene", "follow", "--out", path("s.avi"), "--truth", sub + "s.avi"},
      {"scene", "follow", "--out", path("link.avi"), "--truth", video},
  };
  const std::map<std::string, std::string> before = filesUnder(dir_.string());
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const ProgramRun r = runProgram(args);
    expectOneErrorLine(r, args[0], shown);
    EXPECT_NE(r.err.find("is the same file as"), std::string::npos) << shown << "\n" << r.err;
    EXPECT_TRUE(filesUnder(dir_.string()) == before) << shown;
  }
  EXPECT_FALSE(fs::exists(path("new.avi")));
  EXPECT_FALSE(fs::exists(path("target.avi")));
  EXPECT_FALSE(fs::exists(path("near.avi")));
  EXPECT_FALSE(fs::exists(path("s.avi")));
}

// Writes the first half of `from`'s bytes to `to`, as a copy cut short.
void writeFirstHalf(const std::string& from, const std::string& to) {
  const std::string bytes = fileText(from);
  std::ofstream(to, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
}

// Pictures the engine cannot use are errors in one line of the command's own:
// a JPEG cut at half (which libjpeg would pad with grey and warn about), PNG
// and BMP files cut at half (whose libraries print their own complaints), a
// 1x1 picture, one too small to enlarge to the engine's frame and one that a narrow
// field of view shrinks below it. The whole pictures pass, without a word on
// standard error.
TEST_F(CliTest, DamagedOrTooSmallPicturesAreErrors) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  cv::Mat road(540, 960, CV_8UC3);
  cv::randu(road, 0, 255);
  for (const char* ext : {"jpg", "png", "bmp"}) {
    const std::string whole = path(std::string("road.") + ext);
    ASSERT_TRUE(cv::imwrite(whole, road));
    writeFirstHalf(whole, path(std::string("half.") + ext));
    const ProgramRun r = runProgram({"replay", whole, "--speed", "60"});
    EXPECT_EQ(r.status, 0) << whole << "\n" << r.err;
    EXPECT_EQ(r.err, "") << whole;
  }
  ASSERT_TRUE(cv::imwrite(path("one.png"), cv::Mat(1, 1, CV_8UC3, cv::Scalar(90, 90, 90))));
  ASSERT_TRUE(cv::imwrite(path("small.png"), road(cv::Rect(0, 0, 400, 225))));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{path("half.jpg")}, "damaged picture"},
      {{path("half.png")}, "cannot read picture"},
      {{path("half.bmp")}, "cannot read picture"},
      {{path("one.png")}, "picture 1x1 is too small to enlarge to the engine's 720x404 frame"},
      {{path("small.png")}, "picture 400x225 is too small"},
      {{path("road.jpg"), "--fov", "30"}, "scaled to the camera's view is 508x286"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"replay", "--speed", "60"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun r = runProgram(args);
    expectOneErrorLine(r, "replay", c.args[0]);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// A video with a frame the decoder cannot read is replayed to the end and the
// summary says how many frames could not be read.
TEST_F(CliTest, VideoWithAnUnreadableFrameSaysHowMany) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string video = path("damaged.avi");
  ASSERT_TRUE(writeGreyVideo(video, 12));
  ASSERT_TRUE(damageVideoFrame(video, 5));
  const ProgramRun r = runProgram({"replay", video, "--speed", "60", "--every", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("frames: 11 read"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frames that could not be read: 1\n"), std::string::npos) << r.out;
}

// A video that ends before its stream does (cut short, or still being
// copied) is replayed as far as it goes, and the summary says how far it
// got against the stream's own length, the frames still to come counted
// as unreadable.
TEST_F(CliTest, VideoCutShortSaysHowFarItGot) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  CodedVideo video;
  if (!encodeGreyH264(640, 360, 25, video)) GTEST_SKIP() << "no H.264 encoder (libx264)";
  const std::string whole = path("whole.mkv");
  ASSERT_TRUE(muxVideo(whole, "matroska", video, 640, 360));
  const std::string bytes = fileText(whole);
  std::ofstream(path("cut.mkv"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const ProgramRun r = runProgram({"replay", path("cut.mkv"), "--speed", "60", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("frames: 12 read"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("frames that could not be read: 13\n"
                       "the video ends at 0.5 s of its 1.0 s: the file is cut short or still "
                       "being written\n"),
            std::string::npos)
      << r.out;
}

TEST_F(CliTest, HelpOnEveryCommand) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"replay", "--help"}, {"scene", "--help"}, {"scene", "--list"},
           {"suite", "--help"}, {"suite", "--list"}}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.out.empty());
    EXPECT_TRUE(r.err.empty());
  }
  EXPECT_NE(run({"scene", "--list"}).out.find("fcw-braking"), std::string::npos);
  EXPECT_NE(run({"suite", "--list"}).out.find(
                "drift-left-dashed-0.2-night: velmora scene drift-left --night --lateral 0.2"),
            std::string::npos);
}

// Every suite scenario renders with the `velmora scene` command it lists.
TEST_F(CliTest, SuiteScenariosRenderFromTheirListedCommand) {
  std::istringstream list(run({"suite", "--list"}).out);
  std::string line;
  int scenes = 0;
  while (std::getline(list, line)) {
    const std::string command = line.substr(line.find(": velmora scene ") + 9);
    std::vector<std::string> args;
    std::istringstream words(command);
    for (std::string w; words >> w;) args.push_back(w);
    args.insert(args.end(), {"--seconds", "0.1", "--out", path("s.avi"), "--truth", path("s.csv"),
                             "--quiet"});
    const CliRun r = run(args);
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    // The same drive: its truth is the scenario's, frame for frame.
    const SuiteScenario* sc = findSuiteScenario(line.substr(0, line.find(':')));
    ASSERT_NE(sc, nullptr) << line;
    SceneParams p = sc->params;
    p.seed = suiteSeed(0);
    std::string truth = sceneTruthHeader() + "\n";
    for (long f = 0; f < 3; ++f) truth += sceneTruthRow(sceneTruth(p, sceneStateAt(p, f))) + "\n";
    EXPECT_EQ(fileText(path("s.csv")), truth) << command;
    ++scenes;
  }
  EXPECT_EQ(scenes, static_cast<int>(suiteScenarios().size()));
}

// Held pictures: each one is analysed from a fresh engine, so a picture
// seen again gives what it gave the first time, whatever came between.
TEST_F(CliTest, HeldPicturesAreAnalysedEachFromAFreshEngine) {
  SceneParams near;
  ASSERT_TRUE(scenePreset("follow", near));
  near.gapM = 10.0;
  SceneParams empty;
  ASSERT_TRUE(scenePreset("empty", empty));
  const std::string folder = path("held");
  fs::create_directories(folder);
  std::vector<uint8_t> px(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
  auto save = [&](const SceneParams& p, const char* name) {
    renderScene(p, sceneStateAt(p, 0), px.data());
    ASSERT_TRUE(cv::imwrite(folder + name, cv::Mat(kCameraHeight, kCameraWidth, CV_8UC4, px.data())));
  };
  save(near, "/0000.png");
  save(empty, "/0001.png");
  save(near, "/0002.png");
  const CliRun r = run({"replay", folder, "--speed", "72", "--crop-x", "120", "--hold", "12",
                        "--results", path("held.csv"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 read, 3 considered"), std::string::npos) << r.out;
  std::istringstream csv(fileText(path("held.csv")));
  std::string header, rows[3];
  std::getline(csv, header);
  for (std::string& row : rows) ASSERT_TRUE(std::getline(csv, row));
  // Past the frame and time columns the first and last rows agree.
  auto values = [](const std::string& row) {
    return row.substr(row.find(',', row.find(',') + 1));
  };
  EXPECT_EQ(values(rows[0]), values(rows[2]));
  // The car 10 m ahead is found in the held picture.
  std::istringstream first(rows[0]);
  std::string field;
  for (int i = 0; i <= 4; ++i) std::getline(first, field, ',');
  EXPECT_NEAR(std::stod(field), 10.0, 1.0) << rows[0];
}

// Two replays of the same frames give the same bytes, CSV or JSON Lines, and
// only every third frame is analysed.
TEST_F(CliTest, ReplayIsRepeatableByteForByte) {
  const std::string folder = sceneFolder("follow", 10);
  for (const char* ext : {".csv", ".jsonl"}) {
    const std::string a = path(std::string("a") + ext), b = path(std::string("b") + ext);
    const CliRun ra = run({"replay", folder, "--speed", "72", "--crop-x", "120", "--results", a, "--quiet"});
    ASSERT_EQ(ra.status, 0) << ra.err;
    const CliRun rb = run({"replay", folder, "--speed", "72", "--crop-x", "120", "--results", b, "--quiet"});
    ASSERT_EQ(rb.status, 0) << rb.err;
    const std::string ca = fileText(a);
    EXPECT_EQ(ca, fileText(b));
    const long lines = std::count(ca.begin(), ca.end(), '\n');
    EXPECT_EQ(lines, std::string(ext) == ".csv" ? 5 : 4) << ca;  // frames 0, 3, 6, 9
    EXPECT_NE(ra.out.find("10 read, 4 considered"), std::string::npos) << ra.out;
  }
  const std::string csv = fileText(path("a.csv"));
  EXPECT_EQ(csv.rfind("frame,time,speed_kmh,isNight,distance,impactTime,relativeSpeed,carX,"
                      "horizonX,horizonY,laneLeftX,laneRightX,bottomY,skipFrame,ldw\n0,0.000000,72,",
                      0),
            0u)
      << csv;
  const std::string json = fileText(path("a.jsonl"));
  EXPECT_EQ(json.rfind("{\"frame\":0,\"time\":0.000000,\"speed_kmh\":72,\"isNight\":", 0), 0u) << json;
}

TEST_F(CliTest, ReplayWithTruthTakesItsSpeedsAndReports) {
  const std::string folder = sceneFolder("fcw-slower", 7);
  const CliRun r = run({"replay", folder, "--truth", path("fcw-slower.truth.csv"), "--every", "2",
                     "--out", path("annotated.avi"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("7 read, 4 considered (one in 2), 4 analysed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("truth: 4 frames compared"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("in view in 4 frames"), std::string::npos) << r.out;
  EXPECT_GT(fs::file_size(path("annotated.avi")), 1000u);
}

TEST_F(CliTest, BelowSevenKmhTheEngineIsNotCalled) {
  const std::string folder = sceneFolder("empty", 4);
  std::ofstream(path("track.csv")) << "time,speed\n0,5\n0.05,5\n0.1,30\n";
  const CliRun r = run({"replay", folder, "--track", path("track.csv"), "--every", "1",
                     "--results", path("r.csv"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("4 considered (one in 1), 2 analysed (2 below 7 km/h)"), std::string::npos)
      << r.out;
  const std::string csv = fileText(path("r.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
  EXPECT_NE(csv.find("\n2,0.066667,13,"), std::string::npos) << csv;
}

TEST_F(CliTest, SceneWritesVideoAndTruth) {
  const CliRun r = run({"scene", "fcw-braking", "--seconds", "0.2", "--out", path("s.avi"),
                     "--truth", path("s.csv"), "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string truth = fileText(path("s.csv"));
  EXPECT_EQ(std::count(truth.begin(), truth.end(), '\n'), 7) << truth;  // header + 6 frames
  EXPECT_GT(fs::file_size(path("s.avi")), 1000u);
}

// Names of the files in `folder` (none: an empty list).
std::vector<std::string> namesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails (a full disk; here the file size limit, which any user
// may set, SIGXFSZ ignored or not, and /dev/full) ends the command with one line naming the file and
// the system's reason, and leaves no part of any of its outputs: neither a
// video without its index nor results cut mid-row, nor a temporary beside
// them, and a file of that name from before keeps its bytes. No library
// adds a line of its own (libpng's "Write Error", FFmpeg's).
TEST_F(CliTest, AWriteThatFailsLeavesNoOutputAndSaysWhy) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string out = path("out"), home = path("home");
  const std::string tooLarge = ::strerror(EFBIG), full = ::strerror(ENOSPC);
  const struct {
    long limitKb;  // 0: none
    std::vector<std::string> args;
    std::string failed;  // the file the line names
    std::string what, reason;
    std::vector<std::string> before;  // files there before, which stay
  } cases[] = {
      {100,
       {"scene", "follow", "--seconds", "2", "--out", out + "/s.mp4", "--truth", out + "/s.csv"},
       out + "/s.mp4", "video", tooLarge, {"s.mp4", "s.csv"}},
      {100,
       {"scene", "follow", "--seconds", "2", "--out", out + "/s.avi", "--truth", out + "/s.csv"},
       out + "/s.avi", "video", tooLarge, {}},
      {0,
       {"scene", "follow", "--seconds", "1", "--out", out + "/s.mp4", "--truth", out + "/full.csv"},
       out + "/full.csv", "truth", full, {"s.mp4"}},
      {100, {"replay", "scene:follow", "--speed", "72", "--out", out + "/r.mp4", "--results",
             out + "/r.csv"},
       out + "/r.mp4", "video", tooLarge, {"r.csv"}},
      {8, {"replay", "scene:follow", "--speed", "72", "--every", "1", "--results", out + "/r.csv"},
       out + "/r.csv", "results", tooLarge, {"r.csv"}},
      {0, {"replay", "scene:follow", "--speed", "72", "--results", out + "/full.jsonl", "--out",
           out + "/r.mp4"},
       out + "/full.jsonl", "results", full, {}},
  };
  // A run killed mid-write left the temporary of the file that fails: it
  // is removed too, its process being gone.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  for (const auto& c : cases) {
    // Under a file size limit, SIGXFSZ ignored by the starter, and left as
    // it is by default (ending a process that does not see to it).
    for (const bool ignored : {true, false}) {
      if (c.limitKb == 0 && !ignored) continue;
      std::string shown;
      for (const auto& a : c.args) shown += a + " ";
      SCOPED_TRACE(shown + (c.limitKb == 0 ? "" : ignored ? "(SIGXFSZ ignored)" : "(SIGXFSZ)"));
      fs::remove_all(out);
      fs::create_directories(out);
      fs::create_symlink("/dev/full", out + "/full.csv");
      fs::create_symlink("/dev/full", out + "/full.jsonl");
      for (const std::string& name : c.before) std::ofstream(out + "/" + name) << "before\n";
      if (c.limitKb > 0) std::ofstream(c.failed + ".tmp-" + std::to_string(gone) + "-0") << "left\n";
      // In 512-byte blocks.
      const std::string shell =
          c.limitKb > 0 ? std::string(ignored ? "trap '' XFSZ; " : "") + "ulimit -f " +
                              std::to_string(c.limitKb * 2) + "; "
                        : "";
      const ProgramRun r = runProgram(c.args, {}, shell);
      expectOneErrorLine(r, c.args[0], shown);
      EXPECT_EQ(r.err, "velmora " + c.args[0] + ": cannot write " + c.what + " " + c.failed + ": " +
                           c.reason + "\n");
      EXPECT_EQ(r.out, "");
      std::vector<std::string> left = c.before;
      left.push_back("full.csv");
      left.push_back("full.jsonl");
      std::sort(left.begin(), left.end());
      EXPECT_EQ(namesIn(out), left);
      // (Compared as a truth value: a file that changed is a video, no text.)
      for (const std::string& name : c.before)
        EXPECT_TRUE(fileText(out + "/" + name) == "before\n") << name << " changed";
    }
  }
  // A headless drive's picture: the PNG is made in memory, so the encoder
  // has no file to fail on and nothing to print. (The screen's picture is
  // 35 to 140 KB as its agreement slides in: the limit is below them all.)
  fs::remove_all(out);
  fs::create_directories(home);
  const ProgramRun r = runProgram(
      {"drive", "scene:follow", "--speed", "72", "--headless", "--frames", "3", "--snapshots",
       out + "/pictures"},
      {}, "trap '' XFSZ; ulimit -f 40; HOME='" + home + "' XDG_DATA_HOME='" + home +
          "/data' XDG_CONFIG_HOME='" + home + "/config' QT_QPA_PLATFORM=offscreen ");
  expectOneErrorLine(r, "drive", "drive");
  EXPECT_EQ(r.err, "velmora drive: cannot save picture " + out + "/pictures/drive-00000.png: " +
                       tooLarge + "\n");
  EXPECT_EQ(namesIn(out + "/pictures"), std::vector<std::string>{});
}

// Waits, for half a minute at most (or `tries` looks), until the temporary
// that `name` in `folder` is written under holds `bytes` or more: whether
// it came.
bool waitForTemporary(const std::string& folder, const std::string& name, uintmax_t bytes,
                      int tries = 6000) {
  for (int i = 0; i < tries; ++i) {
    for (const std::string& file : namesIn(folder)) {
      std::error_code ec;
      const uintmax_t size = fs::file_size(folder + "/" + file, ec);
      if (file.rfind(name + ".tmp-", 0) == 0 && !ec && size >= bytes) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// Ctrl-C, a termination request, the terminal closed or Ctrl-\ while a scene
// is written or the suite runs stops it between two frames: one line, the
// status 128 + the signal's number (a stopped test run must never read as a
// pass), and none of its outputs is left, nor a part of one (the scene's
// video and truth, the suite's goldens and differences); files of those
// names from before stay as they were.
TEST_F(CliTest, ASignalStopsARunningSceneOrSuiteLeavingNothing) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string out = path("out");
  struct Case {
    const char* what;  // "scene": "before the scene was finished"
    std::vector<int> sent;  // each in a run of its own
    std::vector<std::string> args;
    std::vector<std::string> before;  // files there before, as out/NAME
    // It runs once the temporary of out/`written` holds `bytes` or more.
    std::string written;
    uintmax_t bytes;
  };
  std::vector<Case> cases = {
      {"scene",
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT},
       {"scene", "follow", "--seconds", "60", "--quiet", "--out", out + "/s.mp4", "--truth",
        out + "/s.csv"},
       {"s.mp4"},
       "s.mp4",
       100000},
      // Stopped in its first run, once its difference file is open.
      {"suite",
       {SIGHUP},
       {"suite", "--scenario", "empty*", "--quiet", "--write-golden", out, "--diff",
        out + "/diff.txt"},
       {"diff.txt", "empty.csv.gz"},
       "diff.txt",
       0},
  };
#if !defined(__SANITIZE_ADDRESS__)
  // Stopped once the first scenario's golden is written aside (after its
  // seven runs, which under the sanitizers take seconds), in the second
  // one's runs: no golden is named unless every one is written.
  cases.push_back({"suite",
                   {SIGINT},
                   {"suite", "--scenario", "fcw-stopped*", "--quiet", "--write-golden", out,
                    "--diff", out + "/diff.txt"},
                   {"diff.txt", "fcw-stopped.csv.gz"},
                   "fcw-stopped.csv.gz",
                   1});
#endif
  for (const Case& c : cases) {
    for (int signal : c.sent) {
      SCOPED_TRACE(std::string(c.what) + ", " + ::strsignal(signal));
      fs::remove_all(out);
      fs::create_directories(out);
      for (const std::string& name : c.before) std::ofstream(out + "/" + name) << "before\n";
      const std::string said = path("said.txt"), complained = path("complained.txt");
      const pid_t child = startProgram(c.args, thisEnvironment(), said, complained);
      ASSERT_NE(child, -1);
      EXPECT_TRUE(waitForTemporary(out, c.written, c.bytes));
      ::kill(child, signal);
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by " << ::strsignal(WTERMSIG(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
      EXPECT_EQ(fileText(said), std::string("stopped by a signal (") + ::strsignal(signal) +
                                    ") before the " + c.what + " was finished: nothing written\n");
      EXPECT_EQ(fileText(complained), "");
      EXPECT_EQ(namesIn(out), c.before);
      for (const std::string& name : c.before)
        EXPECT_TRUE(fileText(out + "/" + name) == "before\n") << name << " changed";
    }
  }
}

// A suite whose results already differed from the goldens when a signal
// stopped it says both, the differences found and then its stop line, and
// exits 1, the difference's status, which tells more than the stop's. Its
// difference file, only part written, is not left.
TEST_F(CliTest, ASuiteStoppedAfterItsResultsDifferedExitsOne) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string golden = path("golden"), out = path("out");
  fs::create_directories(golden);
  fs::create_directories(out);
  std::ofstream(out + "/diff.txt") << "before\n";
  // The first scenario's golden holds no rows: every row of now differs.
  const std::string first = suiteScenarios().front().name;
  std::string error;
  ASSERT_TRUE(writeGolden(golden + "/" + goldenFileName(first), goldenText(first, "", {}), error))
      << error;
  const std::string said = path("said.txt"), complained = path("complained.txt");
  // Every scenario, each of a few frames: the first one's differences are
  // written long before the last scenario ends.
  const pid_t child =
      startProgram({"suite", "--seeds", "1", "--frames", "10", "--quiet", "--golden", golden,
                    "--diff", out + "/diff.txt"},
                   thisEnvironment(), said, complained);
  ASSERT_NE(child, -1);
  EXPECT_TRUE(waitForTemporary(out, "diff.txt", 1));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << ::strsignal(WTERMSIG(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = fileText(said);
  EXPECT_EQ(text.rfind(first + ": 0 frames compared, differences:", 0), 0u) << text;
  const std::string stop = std::string("stopped by a signal (") + ::strsignal(SIGINT) +
                           ") before the suite was finished: nothing written\n";
  ASSERT_GE(text.size(), stop.size()) << text;
  EXPECT_EQ(text.substr(text.size() - stop.size()), stop) << text;
  EXPECT_EQ(text.find("Forward collision"), std::string::npos) << text;
  EXPECT_EQ(fileText(complained), "");
  EXPECT_EQ(namesIn(out), std::vector<std::string>{"diff.txt"});
  EXPECT_TRUE(fileText(out + "/diff.txt") == "before\n") << "the older difference file changed";
}

// A signal the program's starter set to be ignored (nohup's SIGHUP; SIGINT
// and SIGQUIT, which a shell ignores for its background jobs) is none of
// the program's to hear: sent midway, every command runs on to its end and
// writes everything, as if it never came.
TEST_F(CliTest, ASignalItsStarterIgnoredLeavesTheCommandRunning) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string out = path("out"), home = path("home");
  std::vector<std::string> env = thisEnvironment();
  env.insert(env.begin(), {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                           "XDG_CONFIG_HOME=" + home + "/config", "QT_QPA_PLATFORM=offscreen"});
  const struct {
    const char* shown;
    int ignored;
    std::vector<std::string> args;
    std::string written;  // it is sent once this (or its temporary) holds `bytes`
    uintmax_t bytes;
    std::string said;  // how what it says begins, once it ran to its end
  } cases[] = {
      {"nohup replay", SIGHUP,
       {"replay", "scene:follow", "--speed", "72", "--quiet", "--results",
        out + "/r.csv"},
       "r.csv", 300, "frames: 360 read, 120 considered"},
      {"background replay", SIGINT,
       {"replay", "scene:follow", "--speed", "72", "--quiet", "--results",
        out + "/r.csv"},
       "r.csv", 300, "frames: 360 read, 120 considered"},
      {"background replay", SIGQUIT,
       {"replay", "scene:follow", "--speed", "72", "--quiet", "--results",
        out + "/r.csv"},
       "r.csv", 300, "frames: 360 read, 120 considered"},
      {"nohup scene", SIGHUP,
       {"scene", "follow", "--seconds", "3", "--quiet", "--out", out + "/s.mp4", "--truth",
        out + "/s.csv"},
       "s.mp4", 20000, "scene follow: 90 frames"},
      {"nohup headless drive", SIGHUP,
       {"drive", "scene:follow", "--headless", "--agreed", "--frames", "120", "--snapshots",
        out + "/pictures"},
       "pictures/drive-00000.png", 1, "frames: 120 received"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.shown) + ", " + ::strsignal(c.ignored));
    fs::remove_all(out);
    fs::remove_all(home);
    fs::create_directories(out);
    fs::create_directories(home);
    const std::string said = path("said.txt"), complained = path("complained.txt");
    const pid_t child = startProgram(c.args, env, said, complained, 0, c.ignored);
    ASSERT_NE(child, -1);
    const size_t slash = c.written.rfind('/');
    const std::string folder = slash == std::string::npos ? out : out + "/" + c.written.substr(0, slash);
    const std::string name = c.written.substr(slash == std::string::npos ? 0 : slash + 1);
    bool came = false;
    for (int i = 0; i < 6000 && !came; ++i) {
      std::error_code ec;
      const uintmax_t size = fs::file_size(folder + "/" + name, ec);
      came = (!ec && size >= c.bytes) ||
             waitForTemporary(folder, name, c.bytes, 1);
    }
    EXPECT_TRUE(came);
    ::kill(child, c.ignored);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << ::strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << fileText(complained);
    const std::string text = fileText(said);
    EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
    EXPECT_EQ(text.find("stopped by a signal"), std::string::npos) << text;
    EXPECT_EQ(fileText(complained), "");
  }
}

// A pipe whose reader has gone (`| head -1` having read its line) fails the
// write as a full disk does: one line naming the output and status 2, never
// the signal's end with temporaries left; none of the command's outputs is
// left, and files of those names from before keep their bytes.
TEST_F(CliTest, APipeWhoseReaderWentEndsTheCommandAsAFailedWrite) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string out = path("out");
  const struct {
    std::vector<std::string> args;
    const char* what;
    std::string before;
  } cases[] = {
      {{"replay", "scene:follow", "--speed", "72", "--quiet", "--results", "/dev/stdout", "--out",
        out + "/p.mp4"},
       "results", "p.mp4"},
      {{"scene", "follow", "--seconds", "1", "--quiet", "--out", out + "/s.mp4", "--truth",
        "/dev/stdout"},
       "truth", "s.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    fs::remove_all(out);
    fs::create_directories(out);
    std::ofstream(out + "/" + c.before) << "before\n";
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);  // its reader gone before the first write
    const std::string complained = path("complained.txt");
    const pid_t child = startProgram(c.args, thisEnvironment(), "", complained, 0, 0, ends[1]);
    ::close(ends[1]);
    ASSERT_NE(child, -1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << ::strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(fileText(complained), "velmora " + c.args[0] + ": cannot write " + c.what +
                                        " /dev/stdout: " + ::strerror(EPIPE) + "\n");
    EXPECT_EQ(namesIn(out), std::vector<std::string>{c.before});
    EXPECT_TRUE(fileText(out + "/" + c.before) == "before\n") << c.before << " changed";
  }
}

// Whether the process `pid` sleeps with `signal` caught, seen three times
// in a row (half a minute at most): it waits for something, past its start.
bool sleepsCatching(pid_t pid, int signal) {
  const std::string proc = "/proc/" + std::to_string(pid);
  int seen = 0;
  for (int i = 0; i < 6000 && seen < 3; ++i) {
    const std::string stat = fileText(proc + "/stat"), status = fileText(proc + "/status");
    const size_t close = stat.rfind(')'), caught = status.find("SigCgt:");
    const bool asleep = close != std::string::npos && stat.compare(close, 3, ") S") == 0;
    const bool catching =
        caught != std::string::npos &&
        (std::stoull(status.substr(caught + 7, 24), nullptr, 16) >> (signal - 1) & 1) != 0;
    seen = asleep && catching ? seen + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return seen >= 3;
}

// An output that is a FIFO no one reads yet waits for its reader (who may
// come a moment after: `velmora ... --results f & cat f`), as a shell's
// `echo > f` does, and as there a signal ends the wait: the command never
// began, and says so in its one line with its status.
TEST_F(CliTest, AFifoWithNoReaderWaitsOnlyUntilASignal) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string out = path("out"), fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string began = "began", finished = "was finished: nothing written";
  const struct {
    std::vector<std::string> args;
    int signal;
    std::string ending;  // "stopped by a signal (NAME) before the COMMAND ENDING"
    int status;
    std::vector<std::string> after;  // what out holds after
  } cases[] = {
      {{"replay", "scene:follow", "--speed", "72", "--quiet", "--results", fifo}, SIGTERM,
       "replay " + began, 0, {}},
      {{"scene", "follow", "--seconds", "1", "--quiet", "--out", out + "/s.mp4", "--truth", fifo},
       SIGINT, "scene " + began, 128 + SIGINT, {}},
      {{"suite", "--scenario", "empty", "--seeds", "1", "--quiet", "--diff", fifo}, SIGTERM,
       "suite " + began, 128 + SIGTERM, {}},
      // Its golden a FIFO, waited for once every run is done.
      {{"suite", "--scenario", "empty", "--quiet", "--write-golden", out}, SIGHUP,
       "suite " + finished, 128 + SIGHUP, {"empty.csv.gz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.ending);
    fs::remove_all(out);
    fs::create_directories(out);
    for (const std::string& name : c.after) ASSERT_EQ(::mkfifo((out + "/" + name).c_str(), 0600), 0);
    const std::string said = path("said.txt"), complained = path("complained.txt");
    const pid_t child = startProgram(c.args, thisEnvironment(), said, complained);
    ASSERT_NE(child, -1);
    EXPECT_TRUE(sleepsCatching(child, c.signal));
    ::kill(child, c.signal);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 2000 && ended == 0; ++i) {
      ended = ::waitpid(child, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended == 0) {
      ADD_FAILURE() << "still waiting ten seconds after the signal";
      // A reader for a moment lets the opening through.
      const int reader = ::open((c.after.empty() ? fifo : out + "/" + c.after[0]).c_str(),
                                O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ended = ::waitpid(child, &status, 0);
      if (reader >= 0) ::close(reader);
    }
    ASSERT_EQ(ended, child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << ::strsignal(WTERMSIG(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(fileText(said), std::string("stopped by a signal (") + ::strsignal(c.signal) +
                                  ") before the " + c.ending + "\n");
    EXPECT_EQ(fileText(complained), "");
    EXPECT_EQ(namesIn(out), c.after);
  }
}

// An output that cannot be what it is asked to be is refused before the
// command does its work, in one line naming it and the reason: a video into
// a FIFO or a pipe (its index goes back to its start), a pictures folder
// whose name a file holds, goldens for a folder that is not there.
TEST_F(CliTest, AnOutputThatCannotBeIsRefusedAtOnceSayingWhy) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string fifo = path("fifo.mp4"), file = path("file"), home = path("home");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(file) << "a file\n";
  const std::string index = " (its index is written after its frames, back at its start)";
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"replay", "scene:follow", "--speed", "72", "--quiet", "--out", fifo},
       "velmora replay: cannot write video " + fifo + ": a FIFO cannot hold an MP4" + index},
      {{"replay", "scene:follow", "--speed", "72", "--quiet", "--out", "/dev/stdout"},
       "velmora replay: cannot write video /dev/stdout: a pipe cannot hold a video" + index},
      {{"scene", "follow", "--seconds", "1", "--quiet", "--out", fifo, "--truth", path("s.csv")},
       "velmora scene: cannot write video " + fifo + ": a FIFO cannot hold an MP4" + index},
      {{"drive", "scene:follow", "--headless", "--agreed", "--frames", "3", "--snapshots", file},
       "velmora drive: cannot make " + file + ": " + file + " is in the way (not a folder)"},
      {{"drive", "scene:follow", "--headless", "--agreed", "--frames", "3", "--snapshots",
        file + "/pictures"},
       "velmora drive: cannot make " + file + "/pictures: " + file + " is in the way (not a folder)"},
      {{"suite", "--scenario", "empty", "--quiet", "--write-golden", path("missing/")},
       "velmora suite: cannot write golden results " + path("missing/") + ": " +
           ::strerror(ENOENT)},
      {{"suite", "--scenario", "empty", "--quiet", "--write-golden", file},
       "velmora suite: cannot write golden results " + file + ": " + ::strerror(ENOTDIR)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    fs::remove_all(home);
    fs::create_directories(home);
    ProgramRun r;
    // A writer that waits on the FIFO for a reader is let through after
    // ten seconds, and fails.
    EXPECT_TRUE(finishesWithoutBlockingOn(fifo, [&] {
      r = runProgram(c.args, {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                              "XDG_CONFIG_HOME=" + home + "/config", "QT_QPA_PLATFORM=offscreen"});
    }));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.line + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"fifo.mp4", "file", "home"}));
  }
}

// An option given an empty name (a script's unset variable) is refused in
// one line, status 2, by every command and for every file or folder it
// names, before anything is read, rendered or written; it is never taken
// for the option not given.
TEST_F(CliTest, AnEmptyNameIsRefusedInOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* option;
  } cases[] = {
      {{"replay", "scene:follow", "--speed", "90", "--results", ""}, "--results"},
      {{"replay", "scene:follow", "--speed", "90", "--out", ""}, "--out"},
      {{"replay", "scene:follow", "--speed", "90", "--truth", ""}, "--truth"},
      {{"replay", "scene:follow", "--track", ""}, "--track"},
      {{"scene", "follow", "--out", "", "--truth", path("t.csv")}, "--out"},
      {{"scene", "follow", "--out", path("v.mp4"), "--truth", ""}, "--truth"},
      {{"suite", "--scenario", ""}, "--scenario"},
      {{"suite", "--scenario", "empty", "--golden", ""}, "--golden"},
      {{"suite", "--scenario", "empty", "--write-golden", ""}, "--write-golden"},
      {{"suite", "--scenario", "empty", "--diff", ""}, "--diff"},
      {{"drive", "scene:follow", "--headless", "--track", ""}, "--track"},
      {{"drive", "scene:follow", "--headless", "--frames", "3", "--snapshots", ""}, "--snapshots"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.option);
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora " + c.args[0] + ": " + c.option + " was given an empty name\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(namesIn(path("")), std::vector<std::string>{});
  }
}

// Standard output put onto `fd` while it lives (a shell's `> v.mp4`), and
// put back after.
class StandardOutputOnto {
 public:
  explicit StandardOutputOnto(int fd) {
    std::fflush(stdout);
    ::dup2(fd, STDOUT_FILENO);
  }
  ~StandardOutputOnto() {
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
  }
  StandardOutputOnto(const StandardOutputOnto&) = delete;
  StandardOutputOnto& operator=(const StandardOutputOnto&) = delete;

 private:
  int saved_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
};

// `--out` naming a descriptor: onto a regular file the video is written in
// place, its container following the name of the file the shell opened
// (`--out /dev/stdout > v.mp4`), with nothing after its index (the
// command's own line goes to standard error when the video takes standard
// output). Onto a pipe, a terminal (behind a descriptor or named), a file
// open for appending or one that holds bytes past where the descriptor
// stands (`3<> keep.mp4`) it is refused in one line saying why, as onto a
// file whose name is no video's, and the file is left as it was.
TEST_F(CliTest, AVideoToADescriptorIsWrittenInPlaceOrRefusedSayingWhy) {
  const std::string index = " (its index is written after its frames, back at its start)";
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const int terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminalSide, 0);
  const auto opened = [&](const char* name, int flags) {
    return ::open(path(name).c_str(), O_CREAT | O_CLOEXEC | flags, 0644);
  };
  const struct {
    const char* shown;
    std::string out;      // the descriptor's name, "FD" standing for its number
    const char* file;     // the regular file the descriptor is open on, or null
    int fd;               // else the descriptor
    const char* magic;    // the container's first bytes (from byte 4 for MP4), or null
    std::string refused;  // the line, "FD" for the descriptor's number
    bool held = false;    // the file holds bytes, opened as `<>` does (else as `>`)
  } cases[] = {
      {"standard output onto v.mp4", "/dev/stdout", "v.mp4", -1, "ftyp", ""},
      {"a descriptor onto v.avi", "/dev/fd/FD", "v.avi", -1, "RIFF", ""},
      {"a thread's descriptor onto v.mov", "/proc/thread-self/fd/FD", "v.mov", -1, "ftyp", ""},
      {"standard output onto v.bin", "/dev/stdout", "v.bin", -1, nullptr,
       "cannot write video /dev/stdout: it is open on " + path("v.bin") +
           ", whose name does not end in .mp4, .m4v, .mov or .avi"},
      {"a pipe", "/dev/fd/FD", nullptr, pipeEnds[1], nullptr,
       "cannot write video /dev/fd/FD: a pipe cannot hold a video" + index},
      {"a terminal", "/proc/self/fd/FD", nullptr, terminalSide, nullptr,
       "cannot write video /proc/self/fd/FD: a terminal cannot hold a video" + index},
      {"a pseudo-terminal named", ::ptsname(terminal), nullptr, terminalSide, nullptr,
       std::string("cannot write video ") + ::ptsname(terminal) + ": a terminal cannot hold a video" +
           index},
      {"the controlling terminal named", "/dev/tty", nullptr, terminalSide, nullptr,
       "cannot write video /dev/tty: a terminal cannot hold a video" + index},
      {"a descriptor onto data past it", "/dev/fd/FD", "keep.mp4", -1, nullptr,
       "cannot write video /dev/fd/FD: it is open on " + path("keep.mp4") +
           ", which holds data past where the descriptor stands (opened with <>?): writing there "
           "would leave old bytes behind or lose them; use > to write it anew",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    fs::remove_all(path(""));
    fs::create_directories(path(""));
    const std::string held = c.held ? std::string(100000, 'k') : std::string();
    if (c.held) std::ofstream(path(c.file)) << held;
    const int fd = !c.file ? c.fd : opened(c.file, c.held ? O_RDWR : O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const auto numbered = [&](std::string text) {
      for (size_t at; (at = text.find("FD")) != std::string::npos;)
        text.replace(at, 2, std::to_string(fd));
      return text;
    };
    const bool onStandardOutput = c.out == "/dev/stdout";
    CliRun r;
    {
      const StandardOutputOnto onto(onStandardOutput ? fd : STDOUT_FILENO);
      r = run({"scene", "follow", "--seconds", "0.2", "--quiet", "--out", numbered(c.out),
               "--truth", path("t.csv")});
    }
    if (c.file) ::close(fd);
    if (!c.refused.empty()) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "velmora scene: " + numbered(c.refused) + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(namesIn(path("")), c.file ? std::vector<std::string>{c.file}
                                          : std::vector<std::string>{});
      if (c.file) {
        EXPECT_EQ(fileText(path(c.file)), held);
      }
      continue;
    }
    EXPECT_EQ(r.status, 0) << r.err;
    // The scene's line, on standard error when the video took standard output.
    EXPECT_NE((onStandardOutput ? r.err : r.out).find("scene follow: 6 frames"), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(onStandardOutput ? r.out : r.err, "");
    const std::string video = fileText(path(c.file));
    EXPECT_EQ(video.compare(std::string(c.magic) == "ftyp" ? 4 : 0, 4, c.magic), 0);
    EXPECT_EQ(video.find("scene follow"), std::string::npos);
    cv::VideoCapture read(path(c.file));
    EXPECT_EQ(read.get(cv::CAP_PROP_FRAME_COUNT), 6.0);
    EXPECT_EQ(namesIn(path("")), (std::vector<std::string>{"t.csv", c.file}));
  }
  for (const int end : {pipeEnds[0], pipeEnds[1], terminal, terminalSide}) ::close(end);
}

// A replay's output on a descriptor whose file holds bytes past where it
// stands (`3<> keep.csv`) is refused before any of its outputs is written:
// the results written in place onto another descriptor (`4> r.csv`) get
// not even their header, and the held file keeps its bytes.
TEST_F(CliTest, AReplayRefusesADescriptorWithBytesPastItBeforeWritingAny) {
  const struct {
    const char* option;  // the option given the held file
    const char* held;    // its name
    const char* what;    // as the refusal names it
  } cases[] = {
      {"--out", "keep.mp4", "video"},
      {"--results", "keep.csv", "results"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    fs::remove_all(path(""));
    fs::create_directories(path(""));
    const std::string bytes(4096, 'k');
    std::ofstream(path(c.held)) << bytes;
    const int held = ::open(path(c.held).c_str(), O_RDWR | O_CLOEXEC);
    const int rows = ::open(path("r.csv").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(held, 0);
    ASSERT_GE(rows, 0);
    const std::string heldName = "/dev/fd/" + std::to_string(held);
    std::vector<std::string> args = {"replay", "scene:follow", "--speed", "72", "--quiet",
                                     c.option, heldName};
    if (std::string(c.option) == "--out")
      args.insert(args.end(), {"--results", "/dev/fd/" + std::to_string(rows)});
    const CliRun r = run(args);
    ::close(held);
    ::close(rows);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora replay: cannot write " + std::string(c.what) + " " + heldName +
                         ": it is open on " + path(c.held) +
                         ", which holds data past where the descriptor stands (opened with <>?): "
                         "writing there would leave old bytes behind or lose them; use > to write "
                         "it anew\n");
    EXPECT_EQ(fileText(path(c.held)), bytes);
    EXPECT_EQ(fileText(path("r.csv")), "");
  }
}

// Results are JSON Lines when their name ends in .jsonl or .json, in any
// case, and CSV otherwise.
TEST_F(CliTest, TheResultsFormatFollowsTheNameInAnyCase) {
  const std::string json = "{\"frame\":0,", csv = "frame,time,";
  // Each name, and how its results begin.
  const std::map<std::string, std::string> cases = {
      {"r.jsonl", json}, {"R.JSONL", json}, {"r.Json", json},
      {"r.csv", csv},    {"R.CSV", csv},    {"r.txt", csv},
  };
  const std::string pictures = sceneFolder("follow", 2);
  for (const auto& [name, begins] : cases) {
    SCOPED_TRACE(name);
    const CliRun r = run({"replay", pictures, "--speed", "72", "--quiet", "--results", path(name)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fileText(path(name)).rfind(begins, 0), 0u) << fileText(path(name));
  }
}

// An output that is a symbolic link stays one: the file it leads to is
// replaced whole, and keeps who may read it.
TEST_F(CliTest, AnOutputThatIsALinkStaysOne) {
  fs::create_directories(path("kept"));
  std::ofstream(path("kept/truth.csv")) << "before\n";
  fs::permissions(path("kept/truth.csv"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("kept/truth.csv", path("truth.csv"));  // relative
  fs::create_symlink(path("kept/s.avi"), path("s.avi"));      // absolute, dangling
  const CliRun r = run({"scene", "follow", "--seconds", "0.1", "--quiet", "--out", path("s.avi"),
                        "--truth", path("truth.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(path("truth.csv")));
  EXPECT_TRUE(fs::is_symlink(path("s.avi")));
  EXPECT_GT(fs::file_size(path("kept/s.avi")), 1000u);
  EXPECT_EQ(fileText(path("kept/truth.csv")).rfind("frame,time,", 0), 0u);
  EXPECT_EQ(fs::status(path("kept/truth.csv")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(namesIn(path("kept")), (std::vector<std::string>{"s.avi", "truth.csv"}));
}

// Results written to a stream (a pipe, /dev/stdout) go there as they come:
// there is no file to name aside. A name that is one of the program's open
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N, a link to one) is
// written through the descriptor the shell opened: appended to a log with
// `>>`, the log keeps its earlier lines, and nothing is made beside it.
TEST_F(CliTest, ResultsToAStreamAreWrittenInPlace) {
  if (!fs::exists(programPath())) GTEST_SKIP() << "program not built: " << programPath();
  const std::string logs = path("logs"), log = logs + "/run.log";
  fs::create_directories(logs);
  fs::create_symlink("/dev/stdout", path("stdout.csv"));
  const std::string pictures = sceneFolder("follow", 4);
  const struct {
    std::string results;
    std::string shell;  // how the shell opens the descriptor; empty: a pipe to the test
  } cases[] = {
      {"/dev/stdout", ""},
      {"/dev/stdout", "exec >>'" + log + "'; "},
      {"/dev/fd/3", "exec 3>>'" + log + "'; "},
      {path("stdout.csv"), "exec >>'" + log + "'; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.results + (c.shell.empty() ? " to a pipe" : " appended to a log"));
    std::ofstream(log) << "earlier line\n";
    const ProgramRun r = runProgram({"replay", pictures, "--speed", "72", "--every", "1",
                                     "--quiet", "--results", c.results},
                                    {}, c.shell);
    EXPECT_EQ(r.status, 0) << r.err;
    // The log: its earlier line, then the results and the summary after it.
    const std::string earlier = "earlier line\n";
    std::string text = r.out;
    if (!c.shell.empty()) {
      text = fileText(log);
      EXPECT_EQ(text.rfind(earlier, 0), 0u) << text;
      text = text.substr(std::min(text.size(), earlier.size()));
    }
    EXPECT_EQ(text.rfind("frame,time,speed_kmh,", 0), 0u) << text;
    EXPECT_NE(text.find("\n3,0.100000,"), std::string::npos) << text;
    // (The summary goes to standard output: the log, or the pipe.)
    EXPECT_NE((text + r.out).find("4 analysed"), std::string::npos) << text << r.out;
    EXPECT_EQ(namesIn(logs), std::vector<std::string>{"run.log"});
  }
}

// A live source is ended with Ctrl-C, Ctrl-\, a termination request or its
// terminal closed: the replay stops after the frame in hand and keeps every
// row it wrote, its results and its video whole under their own names.
TEST_F(CliTest, InterruptEndsTheReplayCleanly) {
  for (int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(signal));
    const std::string name = "r-" + std::to_string(signal) + ".csv";
    const std::string results = path(name), video = path("r-" + std::to_string(signal) + ".mp4");
    std::thread interrupter([&] {
      // Rows are written as they come, under the temporary name.
      for (int i = 0; i < 6000; ++i) {
        std::string text;
        for (const std::string& file : namesIn(path("")))
          if (file.rfind(name + ".tmp-", 0) == 0) text = fileText(path(file));
        if (std::count(text.begin(), text.end(), '\n') >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::raise(signal);
    });
    const CliRun r = run({"replay", "scene:follow", "--speed", "72", "--every", "1", "--results",
                          results, "--out", video, "--quiet"});
    interrupter.join();
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& file : namesIn(path("")))
      EXPECT_EQ(file.find(".tmp-"), std::string::npos) << file;
    const std::string text = fileText(results);
    const long rows = std::count(text.begin(), text.end(), '\n') - 1;
    EXPECT_GE(rows, 2);
    EXPECT_LT(rows, 300);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(r.out.find(std::to_string(rows) + " analysed"), std::string::npos) << r.out;
    cv::VideoCapture written(video, cv::CAP_FFMPEG);
    EXPECT_EQ(written.get(cv::CAP_PROP_FRAME_COUNT), rows);
  }
}

TEST(CliRoadData, RecordedFootageRunsAndReports) {
  struct Case {
    std::vector<std::string> args;
    const char* summary;
  };
  const std::string road = VELMORA_ROAD_DATA;
  const Case cases[] = {
      {{"replay", road + "/solidWhiteRight.jpg", "--speed", "90", "--quiet"}, "1 read, 1 considered"},
      {{"replay", road + "/solidWhiteRight.mp4", "--speed", "90", "--quiet"}, "221 read, 74 considered"},
      {{"replay", road + "/test_video.mp4", "--speed", "90", "--fov", "60", "--crop-x", "120", "--quiet"},
       "38 read, 13 considered"},
  };
  for (const Case& c : cases) {
    REQUIRE_FOOTAGE(fs::exists(c.args[1]), c.args[1]);
    const CliRun r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[1] << ": " << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("analysed frames per second"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace velmora
