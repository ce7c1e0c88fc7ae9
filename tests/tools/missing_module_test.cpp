// The program without OpenCV's module beside it: what needs the module (a
// picture, a folder of pictures, a camera) stops with one line that passes
// on why the module could not be loaded; a video, read and written by
// FFmpeg, needs no module.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/jpeg.h"
#include "tests/platform/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

struct ModulelessRun {
  int status = -1;  // the exit status; -1 when it did not exit
  std::string out, err;
};

// `program` run with `args`, at home in `home` (its settings there, no
// display), its output kept in files there. A child that hangs is ended by
// an alarm and fails the case.
ModulelessRun runModuleless(const std::string& program, const std::vector<std::string>& args,
                            const std::string& home) {
  // Everything is made before the fork: between fork and exec only
  // async-signal-safe calls.
  std::vector<std::string> env = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                  "XDG_DATA_HOME=" + home + "/data",
                                  "XDG_CACHE_HOME=" + home + "/cache", "QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name.rfind("XDG_", 0) != 0 && name != "QT_QPA_PLATFORM" &&
        name != "DISPLAY" && name != "WAYLAND_DISPLAY")
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = {program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string outPath = home + "/stdout", errPath = home + "/stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0)
      ::_exit(127);
    ::alarm(60);
    ::execve(program.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ModulelessRun r;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return r;
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  r.out = fileText(outPath);
  r.err = fileText(errPath);
  return r;
}

// A grey picture of a dashcam's size, which a replay with the module reads:
// a PPM (read by OpenCV) or a JPEG (by our own decoder).
constexpr int kPictureWidth = 960, kPictureHeight = 540;

std::string greyPpm() {
  return "P6\n" + std::to_string(kPictureWidth) + " " + std::to_string(kPictureHeight) + "\n255\n" +
         std::string(size_t(kPictureWidth) * kPictureHeight * 3, '\x80');
}

std::string greyJpeg() {
  const std::vector<uint8_t> rgb(size_t(kPictureWidth) * kPictureHeight * 3, 128);
  std::vector<uint8_t> jpeg;
  if (!platform::encodeJpegRgb(rgb.data(), kPictureWidth, kPictureHeight, 90, jpeg)) return {};
  return std::string(jpeg.begin(), jpeg.end());
}

TEST(MissingOpencvModule, PicturesAndCamerasSayWhyVideosNeedNoModule) {
  const std::string built = std::string(VELMORA_BINARY_DIR) + "/velmora";
  if (!fs::exists(built)) GTEST_SKIP() << "program not built: " << built;
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  // The program alone in a folder: a hard link keeps its own name there (a
  // symbolic one would be followed back to the module); a copy where the
  // folders are on two file systems.
  const std::string bin = dir.file("bin"), program = bin + "/velmora";
  ASSERT_TRUE(fs::create_directories(bin));
  if (::link(built.c_str(), program.c_str()) != 0) {
    std::error_code ec;
    ASSERT_TRUE(fs::copy_file(built, program, ec)) << ec.message();
  }
  ASSERT_FALSE(fs::exists(bin + "/libvelmora_opencv_io.so"));
  const std::string home = dir.file("home");
  ASSERT_TRUE(fs::create_directories(home));
  const std::string jpeg = greyJpeg();
  ASSERT_FALSE(jpeg.empty());
  dir.writeText("grey.ppm", greyPpm());
  dir.writeText("grey.jpg", jpeg);
  ASSERT_TRUE(fs::create_directories(dir.file("pictures")));
  dir.writeText("pictures/1.ppm", greyPpm());
  dir.writeText("pictures/2.jpg", jpeg);

  // The loader's own words after ours, naming the module where it was
  // looked for.
  const std::string why = "cannot load OpenCV's picture and camera module: " + bin +
                          "/libvelmora_opencv_io.so: cannot open shared object file: No such "
                          "file or directory\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
  } needModule[] = {
      {"replay of a picture", {"replay", dir.file("grey.ppm"), "--speed", "50"}},
      {"replay of a JPEG", {"replay", dir.file("grey.jpg"), "--speed", "50"}},
      {"replay of a folder", {"replay", dir.file("pictures"), "--speed", "50"}},
      {"replay of a picture to a movie",
       {"replay", dir.file("grey.jpg"), "--speed", "50", "--out", dir.file("grey.mp4")}},
      // Refused before the device is opened, whether there is one or not.
      {"replay of a camera", {"replay", "/dev/video7", "--speed", "50"}},
      {"drive of a picture", {"drive", dir.file("grey.jpg"), "--headless", "--agreed"}},
      {"drive of a folder", {"drive", dir.file("pictures"), "--headless", "--agreed"}},
  };
  for (const auto& c : needModule) {
    SCOPED_TRACE(c.name);
    const ModulelessRun r = runModuleless(program, c.args, home);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora " + c.args[0] + ": " + why);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir.file("grey.mp4")));

  // A video made, replayed and written to a movie without it.
  const ModulelessRun scene =
      runModuleless(program,
                    {"scene", "follow", "--seconds", "0.2", "--fps", "10", "--quiet", "--out",
                     dir.file("scene.mp4"), "--truth", dir.file("scene.truth.csv")},
                    home);
  ASSERT_EQ(scene.status, 0) << scene.err;
  const ModulelessRun replay = runModuleless(
      program, {"replay", dir.file("scene.mp4"), "--speed", "50", "--out", dir.file("out.mp4")},
      home);
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(replay.err, "");
  EXPECT_NE(replay.out.find("frames: 2 read"), std::string::npos) << replay.out;
  std::error_code ec;
  EXPECT_GT(fs::file_size(dir.file("out.mp4"), ec), 0u) << ec.message();
}

}  // namespace
}  // namespace velmora
