#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/platform/fifo_guard.h"
#include "tests/platform/temp_folder.h"

namespace {

TEST(Files, AtomicWritesReplaceOrRefuseAndLeaveNoTemporaries) {
  const TempFolder folder;
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  const std::string path = platform::joinPath(dir, "parking.dat");
  const std::string a = "1.000000,2.000000", b = "3.000000,4.000000";
  ASSERT_TRUE(platform::writeFileAtomically(path, reinterpret_cast<const uint8_t*>(a.data()), a.size()));
  ASSERT_TRUE(platform::writeFileAtomically(path, reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  std::vector<uint8_t> got;
  ASSERT_TRUE(platform::readFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), b);

  bool existed = false;
  EXPECT_FALSE(platform::writeNewFileAtomically(path, reinterpret_cast<const uint8_t*>(a.data()),
                                                a.size(), &existed));
  EXPECT_TRUE(existed);
  ASSERT_TRUE(platform::readFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), b);

  std::vector<std::string> names;
  ASSERT_TRUE(platform::listFolder(dir, names));
  EXPECT_EQ(names, std::vector<std::string>{"parking.dat"});
  EXPECT_TRUE(platform::removeFile(path));
  EXPECT_FALSE(platform::fileExists(path));
  EXPECT_FALSE(platform::readFile(path, got));
  EXPECT_FALSE(platform::writeFileAtomically(platform::joinPath(path, "below"),
                                             reinterpret_cast<const uint8_t*>(a.data()), a.size()));
}

TEST(Files, OnlyRegularFilesWithinTheLimitAreRead) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  folder.writeText("plain", "12345");
  folder.writeText("large", "123456789");
  ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(folder.file("folder").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(folder.file("plain").c_str(), folder.file("link").c_str()), 0);
  using platform::Links;
  using platform::ReadStatus;
  struct Case {
    const char* name;
    Links links;
    ReadStatus status;
    const char* content;
  };
  const Case cases[] = {
      {"plain", Links::Refuse, ReadStatus::Ok, "12345"},
      {"large", Links::Refuse, ReadStatus::TooLarge, ""},
      {"absent", Links::Refuse, ReadStatus::Missing, ""},
      {"fifo", Links::Refuse, ReadStatus::NotRegular, ""},
      {"folder", Links::Refuse, ReadStatus::NotRegular, ""},
      {"link", Links::Refuse, ReadStatus::NotRegular, ""},
      {"link", Links::Follow, ReadStatus::Ok, "12345"},
      {"plain/below", Links::Refuse, ReadStatus::Failed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.links == Links::Follow ? " following links" : ""));
    std::vector<uint8_t> got = {'x'};
    ReadStatus status = ReadStatus::Failed;
    EXPECT_TRUE(finishesWithoutBlockingOn(folder.file("fifo"), [&] {
      status = platform::readRegularFile(folder.file(c.name), 8, c.links, got);
    }));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(std::string(got.begin(), got.end()), c.content);
  }
}

TEST(Files, MovingAsideKeepsWhateverIsThereAndNeverReplaces) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  platform::setManualTime(1700000000, 0);
  folder.writeText("cache.vlm", "first");
  const std::string first = platform::moveAside(folder.file("cache.vlm"), "rejected");
  EXPECT_EQ(first, folder.file("cache.vlm.rejected-1700000000"));
  ASSERT_EQ(::mkdir(folder.file("cache.vlm").c_str(), 0700), 0);  // same name, now a folder
  const std::string second = platform::moveAside(folder.file("cache.vlm"), "rejected");
  EXPECT_EQ(second, folder.file("cache.vlm.rejected-1700000000-1"));
  EXPECT_EQ(fileText(first), "first");
  EXPECT_TRUE(std::filesystem::is_directory(second));
  EXPECT_EQ(platform::moveAside(folder.file("cache.vlm"), "rejected"), "");  // nothing left there
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"cache.vlm.rejected-1700000000",
                                                      "cache.vlm.rejected-1700000000-1"}));
  platform::useSystemTime();
}

TEST(Files, DocumentsFolderDefaultsUnderTheDataHomeAndCanBeMoved) {
  const TempFolder folder;
  const std::string dir = folder.path();
  ASSERT_FALSE(dir.empty());
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  EXPECT_EQ(platform::documentsFolder(), dir + "/velmora");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/velmora"));
  platform::setDocumentsFolder(dir + "/other/docs");
  EXPECT_EQ(platform::documentsFolder(), dir + "/other/docs");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/other/docs"));
  platform::setDocumentsFolder("");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(Files, NoAbsoluteHomeMeansNoDocumentsFolderNeverARelativeOne) {
  // An account without a passwd entry and without HOME: the folder would be
  // relative to wherever the process started. Needs root to become one.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as an account without a passwd entry";
  const TempFolder folder;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    ::chdir(folder.path().c_str());
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "relative/home", 1);  // not absolute: not taken
    if (::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(3);
    const std::string docs = platform::documentsFolder();
    [[maybe_unused]] ssize_t n = ::write(out[1], docs.data(), docs.size());
    ::_exit(docs.empty() ? 0 : 1);
  }
  ::close(out[1]);
  char buf[512];
  const ssize_t n = ::read(out[0], buf, sizeof buf);
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "documents folder: " << std::string(buf, n > 0 ? n : 0);
  // Nothing was made where the process stood.
  EXPECT_TRUE(folder.names().empty());
}

TEST(Files, TemporariesOfAWriteCutShortAreRemovedOthersStay) {
  const TempFolder folder;
  // A process that is gone: its pid can no longer be signalled.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), alive = std::to_string(::getpid());
  folder.writeText("Statistics-1700000000000.vlm.tmp-" + dead + "-0", "half a payload");
  folder.writeText("parking.dat.tmp-" + dead + "-12", "1.0,");
  folder.writeText("parking.dat.tmp-" + alive + "-3", "being written now");
  folder.writeText("Statistics-1700000000001.vlm", "a whole payload");
  folder.writeText("notes.tmp-draft", "not one of ours");
  ASSERT_EQ(::mkdir(folder.file("album.tmp-" + dead + "-1").c_str(), 0700), 0);
  EXPECT_EQ(platform::removeStaleTemporaries(folder.path()), 2);
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"Statistics-1700000000001.vlm", "album.tmp-" + dead + "-1",
                                      "notes.tmp-draft", "parking.dat.tmp-" + alive + "-3"}));
}

TEST(Clock, ManualTimeForTests) {
  platform::setManualTime(1700000000, 999999);
  EXPECT_EQ(platform::timeOfDay().seconds, 1700000000);
  EXPECT_EQ(platform::timeOfDay().micros, 999999);
  platform::advanceManualTimeMillis(1);
  EXPECT_EQ(platform::timeOfDay().seconds, 1700000001);
  EXPECT_EQ(platform::timeOfDay().micros, 999);
  platform::useSystemTime();
  EXPECT_GT(platform::timeOfDay().seconds, 1700000000);
}

}  // namespace
