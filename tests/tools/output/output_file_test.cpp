#include "tools/output/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/platform/temp_folder.h"
#include "tools/suite.h"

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

// The suite's set (its differences, then a golden per scenario) named
// together: when the third cannot be named (a folder took its name), every
// file before it is put back, not only the last one placed: each older file
// is back with its bytes, no new one is left, and nothing kept aside stays
// as a temporary beside them.
TEST(OutputSet, ASetOfThreeWhoseThirdFailsPutsEveryOlderFileBack) {
  const std::string names[] = {"diff.txt", goldenFileName("empty"), goldenFileName("empty-night")};
  const struct {
    const char* shown;
    bool older[3];
    int blocked;  // which of the three a folder takes before the set is named
  } cases[] = {
      {"the third fails, all had older files", {true, true, true}, 2},
      {"the third fails, the first two had older files", {true, true, false}, 2},
      {"the third fails, only the first had one", {true, false, false}, 2},
      {"the second fails, all had older files", {true, true, true}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const TempFolder dir;
    for (int i = 0; i < 3; ++i)
      if (c.older[i]) dir.writeText(names[i], "older " + names[i] + "\n");
    OutputFile diff("differences"), first("golden results"), second("golden results");
    OutputFile* set[] = {&diff, &first, &second};
    for (int i = 0; i < 3; ++i) writeAndClose(*set[i], dir.file(names[i]), "new " + names[i]);
    fs::remove(dir.file(names[c.blocked]));
    fs::create_directories(dir.file(names[c.blocked]) + "/inside");
    std::string error;
    EXPECT_FALSE(publishTogether({set[0], set[1], set[2]}, error));
    EXPECT_EQ(error, "cannot write golden results " + dir.file(names[c.blocked]) + ": " +
                         std::strerror(EISDIR));
    std::vector<std::string> left = {names[c.blocked]};
    for (int i = 0; i < 3; ++i) {
      if (i == c.blocked) continue;
      if (c.older[i]) {
        EXPECT_EQ(fileText(dir.file(names[i])), "older " + names[i] + "\n") << names[i];
        left.push_back(names[i]);
      } else {
        EXPECT_FALSE(fs::exists(dir.file(names[i]))) << names[i];
      }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir.names(), left);
  }
}

// Standard output and standard error put onto `fd` while it lives (as a
// shell's `>> run.log 2>&1` does), and put back after.
class StandardStreamsOnto {
 public:
  explicit StandardStreamsOnto(int fd) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(fd, STDOUT_FILENO);
    ::dup2(fd, STDERR_FILENO);
  }
  ~StandardStreamsOnto() {
    ::dup2(out_, STDOUT_FILENO);
    ::dup2(err_, STDERR_FILENO);
    ::close(out_);
    ::close(err_);
  }
  StandardStreamsOnto(const StandardStreamsOnto&) = delete;
  StandardStreamsOnto& operator=(const StandardStreamsOnto&) = delete;

 private:
  int out_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  int err_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
};

// A process's own descriptor, by any of its names (and through a link), is
// written where it stands: a file the shell opened for appending keeps its
// lines and gets the new ones after them, and no temporary is made beside
// it. Renamed over instead, it would lose its earlier lines. A descriptor
// open only for reading, or not open, is refused.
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
  fs::create_symlink("/proc/thread-self/fd/" + fd, dir.file("thread-link.csv"));
  fs::create_symlink("/dev/stdout", dir.file("stdout-link.csv"));
  const struct {
    std::string path;
    const char* failure;  // empty: written
  } cases[] = {
      {"/dev/stdout", ""},
      {"/dev/stderr", ""},
      {dir.file("stdout-link.csv"), ""},
      {"/proc/thread-self/fd/" + fd, ""},
      {dir.file("thread-link.csv"), ""},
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
    bool opened = false, written = false, committed = false;
    {
      // Checked once the streams are back, so that a failure is seen.
      const StandardStreamsOnto onto(appended);
      opened = file.open(c.path, error);
      written = opened && file.write("row of " + c.path + "\n");
      committed = written && file.commit(error);
    }
    if (*c.failure) {
      EXPECT_FALSE(opened);
      EXPECT_EQ(error, "cannot write results " + c.path + ": " + c.failure);
      continue;
    }
    ASSERT_TRUE(opened) << error;
    ASSERT_TRUE(written);
    ASSERT_TRUE(committed) << error;
    expected += "row of " + c.path + "\n";
    EXPECT_EQ(fileText(dir.file("run.log")), expected);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"input.txt", "link.csv", "run.log",
                                                     "stdout-link.csv", "thread-link.csv"}));
    for (const char* link : {"link.csv", "stdout-link.csv", "thread-link.csv"})
      EXPECT_TRUE(fs::is_symlink(dir.file(link))) << link;
  }
  ::close(appended);
  ::close(readOnly);
}

// A descriptor open on a regular file that holds bytes past where it
// stands, not for appending (the shell's `3<> keep.mp4`), is refused in one
// line before anything is written, for a video as for rows: written there,
// the old bytes past what was written would stay after it, and a video
// taken back would lose them. The file and the shell's offset are left as
// they were, also once the output is dropped. A descriptor the shell
// truncated (`>`), one standing at its file's end, on an empty file, or
// appending (`>>`, which stands at 0 until its first write) is written.
TEST(OutputFileInPlace, ADescriptorWithBytesPastItIsRefused) {
  using Unfinished = OutputFile::Unfinished;
  const std::string earlier = "old bytes\n";
  const long end = static_cast<long>(earlier.size());
  const struct {
    const char* shown;
    std::string held;  // what the file holds before
    int flags;         // how the descriptor was opened
    long at;           // where it stands
    Unfinished unfinished;
    bool refused;
  } cases[] = {
      {"results on <> at the start", earlier, O_RDWR, 0, Unfinished::Kept, true},
      {"a video on <> at the start", earlier, O_RDWR, 0, Unfinished::TakenBack, true},
      {"results on <> part way", earlier, O_RDWR, 4, Unfinished::Kept, true},
      {"a video on <> one byte before the end", earlier, O_RDWR, end - 1, Unfinished::TakenBack,
       true},
      {"results on a write-only descriptor not truncated", earlier, O_WRONLY, 0, Unfinished::Kept,
       true},
      {"results on <> at the end", earlier, O_RDWR, end, Unfinished::Kept, false},
      {"a video on <> at the end", earlier, O_RDWR, end, Unfinished::TakenBack, false},
      {"a video on <> onto an empty file", "", O_RDWR, 0, Unfinished::TakenBack, false},
      {"results on >", earlier, O_WRONLY | O_TRUNC, 0, Unfinished::Kept, false},
      {"results on >>", earlier, O_WRONLY | O_APPEND, 0, Unfinished::Kept, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const TempFolder dir;
    dir.writeText("keep.mp4", c.held);
    const int shell = ::open(dir.file("keep.mp4").c_str(), c.flags | O_CLOEXEC);
    ASSERT_GE(shell, 0);
    ASSERT_EQ(::lseek(shell, c.at, SEEK_SET), static_cast<off_t>(c.at));
    const std::string name = "/dev/fd/" + std::to_string(shell);
    const std::string before = fileText(dir.file("keep.mp4"));
    {
      OutputFile file("video", c.unfinished);
      std::string error;
      const bool opened = file.open(name, error);
      if (c.refused) {
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, "cannot write video " + name + ": it is open on " + dir.file("keep.mp4") +
                             ", which holds data past where the descriptor stands (opened with "
                             "<>?): writing there would leave old bytes behind or lose them; use "
                             "> to write it anew");
        EXPECT_FALSE(file.write("new"));
      } else {
        ASSERT_TRUE(opened) << error;
        ASSERT_TRUE(file.write("new"));
        ASSERT_TRUE(file.commit(error)) << error;
      }
    }
    const bool appends = (c.flags & O_APPEND) != 0;
    EXPECT_EQ(fileText(dir.file("keep.mp4")),
              c.refused ? before : (appends ? before : before.substr(0, c.at)) + "new");
    const off_t written = static_cast<off_t>(fileText(dir.file("keep.mp4")).size());
    EXPECT_EQ(::lseek(shell, 0, SEEK_CUR), c.refused ? static_cast<off_t>(c.at) : written);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"keep.mp4"});
    ::close(shell);
  }
}

// A terminal named as a video's destination is refused as one, told
// without opening it; another device (the null device, by its name or
// through a link whose name is a video's) is left to be written.
TEST(VideoDestination, ATerminalNamedIsRefusedAnotherDeviceIsNot) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string pts = ::ptsname(terminal);
  const TempFolder dir;
  fs::create_symlink("/dev/null", dir.file("null.mp4"));
  fs::create_symlink(pts, dir.file("pts.mp4"));
  const std::string cannot = ": a terminal cannot hold ";
  const std::string index = " (its index is written after its frames, back at its start)";
  const struct {
    std::string path;
    std::string problem;
  } cases[] = {
      {"/dev/tty", "cannot write video /dev/tty" + cannot + "a video" + index},
      {pts, "cannot write video " + pts + cannot + "a video" + index},
      {dir.file("pts.mp4"), "cannot write video " + dir.file("pts.mp4") + cannot + "an MP4" + index},
      {"/dev/null", ""},
      {"/dev/zero", ""},
      {dir.file("null.mp4"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(videoDestinationProblem(c.path), c.problem);
  }
  ::close(terminal);
}

// A file of use only whole (a video) written through a descriptor onto a
// regular file (`--out /dev/stdout > v.mp4`) is cut back to where the
// descriptor stood when it is given up or its set cannot be named: the
// file, and the offset the shell shares, are as the shell left them. Rows
// written so (results) stay as they came; a finished video stays.
TEST(OutputFileInPlace, AnUnfinishedVideoOnADescriptorIsTakenBack) {
  enum class End { GivenUp, SetNotNamed, Finished };
  using Unfinished = OutputFile::Unfinished;
  const struct {
    const char* shown;
    Unfinished unfinished;
    End end;
    bool kept;
  } cases[] = {
      {"a video given up", Unfinished::TakenBack, End::GivenUp, false},
      {"a video whose set is not named", Unfinished::TakenBack, End::SetNotNamed, false},
      {"a video finished", Unfinished::TakenBack, End::Finished, true},
      {"results given up", Unfinished::Kept, End::GivenUp, true},
      {"results whose set is not named", Unfinished::Kept, End::SetNotNamed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const TempFolder dir;
    const std::string earlier = "earlier\n";
    dir.writeText("v.mp4", earlier);
    const int shell = ::open(dir.file("v.mp4").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(shell, 0);
    ASSERT_EQ(::lseek(shell, 0, SEEK_END), static_cast<off_t>(earlier.size()));
    {
      OutputFile file("video", c.unfinished);
      std::string error;
      ASSERT_TRUE(file.open("/dev/fd/" + std::to_string(shell), error)) << error;
      ASSERT_TRUE(file.write("frames and index"));
      if (c.end == End::GivenUp) {
        file.discard();
      } else {
        ASSERT_TRUE(file.close(error)) << error;
        OutputFile other("truth");
        if (c.end == End::SetNotNamed) {
          writeAndClose(other, dir.file("truth.csv"), "rows\n");
          fs::remove(dir.file("truth.csv"));
          fs::create_directories(dir.file("truth.csv") + "/inside");
        }
        EXPECT_EQ(publishTogether({&file, &other}, error), c.end == End::Finished) << error;
      }
    }
    const std::string whole = earlier + "frames and index";
    EXPECT_EQ(fileText(dir.file("v.mp4")), c.kept ? whole : earlier);
    EXPECT_EQ(::lseek(shell, 0, SEEK_CUR), static_cast<off_t>(c.kept ? whole.size() : earlier.size()));
    ::close(shell);
  }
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
