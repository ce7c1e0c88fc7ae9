// `velmora drive`: its arguments and a short headless run with pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"
#include "tests/platform/temp_folder.h"
#include "tools/cli.h"

namespace velmora {
namespace {

struct DriveRun {
  int status;
  std::string out, err;
};

DriveRun drive(std::vector<std::string> args) {
  args.insert(args.begin(), "drive");
  std::ostringstream out, err;
  const int status = runCommandLine(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(DriveCommand, BadArgumentsAreRefusedWithOneLine) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no input given"},
      {{"scene:follow", "--speed"}, "--speed needs a value"},
      {{"scene:follow", "--speed", "fast"}, "--speed must be a number"},
      {{"scene:follow", "--speed", "60", "--track", "t.csv"}, "either --speed or --track"},
      {{"scene:follow", "--snapshots", "out"}, "--snapshots needs --headless"},
      {{"scene:follow", "--frames", "30"}, "--frames needs --headless"},
      {{"scene:follow", "--wobble"}, "unknown option --wobble"},
      {{"a.mp4", "b.mp4"}, "more than one input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const DriveRun r = drive(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
  }
}

TEST(DriveCommand, HeadlessRunSavesPicturesOfTheScreen) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  platform::setDocumentsFolder(dir.path());
  platform::setLogSink([](const std::string&) {});
  const std::string pictures = dir.file("pictures");
  const DriveRun r = drive({"scene:follow", "--speed", "72", "--headless", "--frames", "30",
                            "--snapshots", pictures, "--snapshot-every", "10"});
  platform::setLogSink({});
  platform::setDocumentsFolder("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames: 30 received, 10 considered, 10 handled, 10 analysed"),
            std::string::npos)
      << r.out;
  // Only every third frame reaches the frame step: every 10 becomes every 12.
  for (const char* name : {"drive-00000.png", "drive-00012.png", "drive-00024.png"})
    EXPECT_TRUE(platform::fileExists(pictures + "/" + name)) << name;
  EXPECT_FALSE(platform::fileExists(pictures + "/drive-00010.png"));
}

TEST(DriveCommand, AFirstRunAgreedAndStandingStillSavesPicturesOfTheRoad) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  platform::setDocumentsFolder(dir.path());
  platform::setLogSink([](const std::string&) {});
  const std::string pictures = dir.file("pictures");
  // No agreement yet, and a speed of 0: no frame is handled, yet every
  // considered frame asked for is saved, and the agreement is not over it.
  const DriveRun r = drive({"scene:follow", "--speed", "0", "--headless", "--frames", "30",
                            "--snapshots", pictures, "--snapshot-every", "12", "--agreed"});
  platform::setLogSink({});
  platform::setDocumentsFolder("");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("10 considered, 0 handled"), std::string::npos) << r.out;
  EXPECT_TRUE(platform::fileExists(dir.file("datafile.dat")));
  for (const char* name : {"drive-00000.png", "drive-00012.png", "drive-00024.png"}) {
    SCOPED_TRACE(name);
    const cv::Mat shot = cv::imread(pictures + "/" + name);
    ASSERT_FALSE(shot.empty());
    // The sky shows above the road, light blue; the agreement's dark page
    // would cover it.
    const cv::Vec3b sky = shot.at<cv::Vec3b>(shot.rows * 3 / 10, shot.cols / 6);
    EXPECT_GT(sky[0], 180) << int(sky[0]);  // blue
    EXPECT_GT(sky[0], sky[2]) << int(sky[2]);  // bluer than red
  }
}

TEST(DriveCommand, PicturesThatWouldLandOnTheInputAreRefusedWithOneLine) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  cv::Mat road(540, 960, CV_8UC3);
  cv::randu(road, 0, 255);
  const std::string input = dir.file("drive-00000.png");
  ASSERT_TRUE(cv::imwrite(input, road));
  std::filesystem::create_symlink("drive-00000.png", dir.file("road.png"));
  const std::string before = fileText(input);
  const std::vector<std::string> inputs = {input, dir.file("road.png"), dir.path()};
  for (const std::string& in : inputs) {
    SCOPED_TRACE(in);
    const DriveRun r = drive({in, "--speed", "72", "--headless", "--snapshots", dir.path() + "/.",
                              "--frames", "1", "--snapshot-every", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("is the same file as the input"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
    EXPECT_EQ(fileText(input), before);
  }
}

TEST(DriveCommand, UnreadableInputFails) {
  const DriveRun r = drive({"/nonexistent/drive.mp4", "--headless"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("velmora drive: "), std::string::npos);
}

}  // namespace
}  // namespace velmora
