#include "tools/output/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/platform/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Writes `text` to `file` opened on `path` and closes it.
void writeAndClose(OutputFile& file, const std::string& path, const std::string& text) {
  std::string error;
  ASSERT_TRUE(file.open(path, error)) << error;
  ASSERT_TRUE(file.write(text));
  ASSERT_TRUE(file.close(error)) << error;
}

// A video and its truth are whole together or not there: when one of a set
// cannot be given its name (here a folder took it meanwhile), none is left,
// each older file of their names is back with its bytes, and nothing is left
// beside them (no temporary, no older file kept aside).
TEST(OutputSet, AFailedPublishKeepsEveryOlderFile) {
  const struct {
    const char* shown;
    bool olderVideo, olderTruth;
    const char* blocked;  // the name a folder takes before the set is named, or null
  } cases[] = {
      {"the second fails, both had older files", true, true, "truth.csv"},
      {"the second fails, only the first had one", true, false, "truth.csv"},
      {"the second fails, none had one", false, false, "truth.csv"},
      {"the first fails", false, true, "video.mp4"},
      {"both named", true, true, nullptr},
      {"both named, none before", false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const TempFolder dir;
    if (c.olderVideo) dir.writeText("video.mp4", "older video\n");
    if (c.olderTruth) dir.writeText("truth.csv", "older truth\n");
    OutputFile video("video"), truth("truth");
    writeAndClose(video, dir.file("video.mp4"), "new video\n");
    writeAndClose(truth, dir.file("truth.csv"), "new truth\n");
    if (c.blocked) {
      // A folder that is not empty: no file is renamed over it.
      fs::remove(dir.file(c.blocked));
      fs::create_directories(dir.file(c.blocked) + "/inside");
    }
    std::string error;
    const bool published = publishTogether({&video, &truth}, error);
    EXPECT_EQ(published, c.blocked == nullptr) << error;
    std::vector<std::string> names;
    if (c.blocked) {
      const std::string what = std::string(c.blocked) == "truth.csv" ? "truth" : "video";
      EXPECT_EQ(error, "cannot write " + what + " " + dir.file(c.blocked) + ": " +
                           std::strerror(EISDIR));
      names.push_back(c.blocked);
      const bool videoBlocked = std::string(c.blocked) == "video.mp4";
      if (!videoBlocked && c.olderVideo) {
        EXPECT_EQ(fileText(dir.file("video.mp4")), "older video\n");
        names.push_back("video.mp4");
      }
      if (videoBlocked && c.olderTruth) {
        EXPECT_EQ(fileText(dir.file("truth.csv")), "older truth\n");
        names.push_back("truth.csv");
      }
    } else {
      EXPECT_EQ(fileText(dir.file("video.mp4")), "new video\n");
      EXPECT_EQ(fileText(dir.file("truth.csv")), "new truth\n");
      names = {"truth.csv", "video.mp4"};
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
  }
}

// A process's own descriptor, by any of its names (and through a link), is
// written where it stands: a file the shell opened for appending keeps its
// lines and gets the new ones after them, and no temporary is made beside
// it. A descriptor open only for reading, or not open, is refused.
TEST(OutputFileInPlace, ADescriptorNameIsWrittenWhereItStands) {
  const TempFolder dir;
  dir.writeText("run.log", "earlier line\n");
  const int appended = ::open(dir.file("run.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appended, 0);
  dir.writeText("input.txt", "read only\n");
  const int readOnly = ::open(dir.file("input.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  const std::string fd = std::to_string(appended);
  fs::create_symlink("/dev/fd/" + fd, dir.file("link.csv"));
  const struct {
    std::string path;
    const char* failure;  // empty: written
  } cases[] = {
      {"/dev/fd/" + fd, ""},
      {"/proc/self/fd/" + fd, ""},
      {"/proc/" + std::to_string(::getpid()) + "/fd/" + fd, ""},
      {dir.file("link.csv"), ""},
      {"/dev/fd/" + std::to_string(readOnly), std::strerror(EBADF)},
      {"/dev/fd/987654", std::strerror(EBADF)},
  };
  std::string expected = "earlier line\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    OutputFile file("results");
    std::string error;
    const bool opened = file.open(c.path, error);
    if (*c.failure) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(error, "cannot write results " + c.path + ": " + c.failure);
      continue;
    }
    ASSERT_TRUE(opened) << error;
    ASSERT_TRUE(file.write("row of " + c.path + "\n"));
    ASSERT_TRUE(file.commit(error)) << error;
    expected += "row of " + c.path + "\n";
    EXPECT_EQ(fileText(dir.file("run.log")), expected);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"input.txt", "link.csv", "run.log"}));
    EXPECT_TRUE(fs::is_symlink(dir.file("link.csv")));
  }
  ::close(appended);
  ::close(readOnly);
}

// What a run killed mid-write left beside an output (its temporary, named
// with the dead process's id) goes when a later run opens that output;
// a temporary of a living process, of another name, or a name that only
// looks like one stays.
TEST(OutputFileTemporaries, ThoseOfARunThatIsGoneAreRemoved) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {"r.csv.tmp-" + dead + "-0", false},
      {"r.csv.tmp-" + dead + "-1000003", false},
      {"r.csv.tmp-" + alive + "-7", true},
      {"other.csv.tmp-" + dead + "-0", true},
      {"r.csv.tmp-" + dead + "-0.bak", true},
      {"r.csv.tmp-" + dead, true},
      {"r.csv.old-" + dead + "-0", true},
  };
  const TempFolder dir;
  for (const auto& c : cases) dir.writeText(c.name, "left\n");
  OutputFile file("results");
  writeAndClose(file, dir.file("r.csv"), "rows\n");
  std::string error;
  ASSERT_TRUE(file.publish(error)) << error;
  std::vector<std::string> names = {"r.csv"};
  for (const auto& c : cases)
    if (c.stays) names.push_back(c.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.names(), names);
}

}  // namespace
}  // namespace velmora
