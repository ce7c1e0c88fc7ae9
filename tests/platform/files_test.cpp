/*
 * Tests the platform file helpers against real folders. It covers atomic writes and their refusal
 * when a file exists, writes through symbolic links, and the state and private temporary folders
 * chosen from environment variables. It also covers bounded reads of regular files, moving a file
 * aside under a time-stamped name, the documents folder, and removing temporaries left by
 * processes that are gone. Each test works in its own TempFolder and puts back the environment
 * variables it changes. Tests that set the manual clock return to system time at the end.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"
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
  // The second write replaces the first, and b must be read back.
  ASSERT_TRUE(platform::writeFileAtomically(path, reinterpret_cast<const uint8_t*>(b.data()), b.size()));
  std::vector<uint8_t> got;
  ASSERT_TRUE(platform::readFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), b);

  bool existed = false;
  // writeNewFileAtomically refuses a path that already exists and reports that through existed;
  // the file keeps b.
  EXPECT_FALSE(platform::writeNewFileAtomically(path, reinterpret_cast<const uint8_t*>(a.data()),
                                                a.size(), &existed));
  EXPECT_TRUE(existed);
  ASSERT_TRUE(platform::readFile(path, got));
  EXPECT_EQ(std::string(got.begin(), got.end()), b);

  std::vector<std::string> names;
  ASSERT_TRUE(platform::listFolder(dir, names));
  // Only the target file is in the folder, so neither write left a temporary file behind.
  EXPECT_EQ(names, std::vector<std::string>{"parking.dat"});
  EXPECT_TRUE(platform::removeFile(path));
  EXPECT_FALSE(platform::fileExists(path));
  EXPECT_FALSE(platform::readFile(path, got));
  // A path below a regular file cannot be created, so the write fails.
  EXPECT_FALSE(platform::writeFileAtomically(platform::joinPath(path, "below"),
                                             reinterpret_cast<const uint8_t*>(a.data()), a.size()));
}

TEST(Files, AnAtomicWriteThroughALinkReplacesItsTargetAndKeepsTheLink) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  namespace fs = std::filesystem;
  fs::create_directory(folder.file("real"));
  folder.writeText("real/favourites.dat", "old");
  struct Case {
    const char* link;
    std::string target;  // what the link holds
    const char* written;  // the file that must end up with the new text
  };
  // Each link is made and then written through. The link must remain a link with its target
  // unchanged, while the file it resolves to receives the text. A chain is followed link by link,
  // and a dangling link gets its target file created.
  const Case cases[] = {
      {"relative.dat", "real/favourites.dat", "real/favourites.dat"},
      {"absolute.dat", folder.file("real/favourites.dat"), "real/favourites.dat"},
      {"chain.dat", "relative.dat", "real/favourites.dat"},
      {"dangling.dat", "real/made-by-the-write.dat", "real/made-by-the-write.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::create_symlink(c.target, folder.file(c.link));
    const std::string text = std::string("new through ") + c.link;
    ASSERT_TRUE(platform::writeFileAtomically(
        folder.file(c.link), reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(fs::is_symlink(folder.file(c.link)));
    EXPECT_EQ(fs::read_symlink(folder.file(c.link)).string(), c.target);
    EXPECT_EQ(fileText(folder.file(c.written)), text);
  }
  // No temporary or replacement file remains beside the links.
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"absolute.dat", "chain.dat", "dangling.dat",
                                                      "real", "relative.dat"}));
  // A loop of links names no file: nothing is written.
  fs::create_symlink("loop-b", folder.file("loop-a"));
  fs::create_symlink("loop-a", folder.file("loop-b"));
  // The loop of links is made after the cases, so resolving it cannot disturb them. The write
  // fails and leaves the link in place.
  EXPECT_FALSE(platform::writeFileAtomically(folder.file("loop-a"),
                                             reinterpret_cast<const uint8_t*>("x"), 1));
  EXPECT_TRUE(fs::is_symlink(folder.file("loop-a")));
}

TEST(Files, FallbackPlacesAreTheStateFolderAndAPrivateTemporaryOne) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string keptState = oldState ? oldState : "", keptTmp = oldTmp ? oldTmp : "";
  // XDG_STATE_HOME gives stateFolder its velmora subfolder. TMPDIR is where the private temporary
  // folder is named, with the user id appended.
  setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
  setenv("TMPDIR", folder.path().c_str(), 1);
  EXPECT_EQ(platform::stateFolder(), folder.file("state/velmora"));
  const std::string tmp = folder.file("velmora-" + std::to_string(getuid()));
  // privateTempFolder names the folder even before it exists.
  EXPECT_EQ(platform::privateTempFolder(), tmp) << "named before it is made";
  ASSERT_TRUE(platform::makeFolders(tmp));
  EXPECT_EQ(platform::privateTempFolder(), tmp);
  EXPECT_TRUE(platform::isPrivateFolder(tmp));
  // What someone else put there under that name is never used.
  std::filesystem::remove(tmp);
  std::filesystem::create_directory(folder.file("elsewhere"));
  std::filesystem::create_directory_symlink(folder.file("elsewhere"), tmp);
  // A symbolic link in the folder's place gives an empty name, even though it points to a real
  // folder.
  EXPECT_EQ(platform::privateTempFolder(), "");
  std::filesystem::remove(tmp);
  std::filesystem::create_directory(tmp);
  // perms::all makes the folder writable by everyone, so it no longer counts as private.
  std::filesystem::permissions(tmp, std::filesystem::perms::all);
  EXPECT_EQ(platform::privateTempFolder(), "") << "a folder others can write to";
  EXPECT_FALSE(platform::isPrivateFolder(tmp));
  if (oldState) setenv("XDG_STATE_HOME", keptState.c_str(), 1); else unsetenv("XDG_STATE_HOME");
  if (oldTmp) setenv("TMPDIR", keptTmp.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(Files, OnlyRegularFilesWithinTheLimitAreRead) {
  const TempFolder folder;
  ASSERT_FALSE(folder.path().empty());
  folder.writeText("plain", "12345");
  folder.writeText("large", "123456789");
  // A FIFO, a folder and a symbolic link to plain give the non-regular cases.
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
    // Opening the FIFO for reading would wait for a writer. Running the read under
    // finishesWithoutBlockingOn turns such a wait into a failed check instead of a hung test.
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
  // The new name is the path, a dot, the reason, a dash and the manual clock's seconds.
  EXPECT_EQ(first, folder.file("cache.vlm.rejected-1700000000"));
  ASSERT_EQ(::mkdir(folder.file("cache.vlm").c_str(), 0700), 0);  // same name, now a folder
  const std::string second = platform::moveAside(folder.file("cache.vlm"), "rejected");
  // That name is already taken, so -1 is appended instead of replacing it. A folder is moved aside
  // as well as a file.
  EXPECT_EQ(second, folder.file("cache.vlm.rejected-1700000000-1"));
  EXPECT_EQ(fileText(first), "first");
  EXPECT_TRUE(std::filesystem::is_directory(second));
  // When nothing is at the path, moveAside returns an empty string.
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
  // documentsFolder creates the velmora folder under XDG_DATA_HOME as well as naming it.
  EXPECT_EQ(platform::documentsFolder(), dir + "/velmora");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/velmora"));
  platform::setDocumentsFolder(dir + "/other/docs");
  EXPECT_EQ(platform::documentsFolder(), dir + "/other/docs");
  EXPECT_TRUE(std::filesystem::is_directory(dir + "/other/docs"));
  // Setting the empty string returns to the default, so later tests are unaffected.
  platform::setDocumentsFolder("");
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(Files, NoAbsoluteHomeMeansNoDocumentsFolderNeverARelativeOne) {
  // An account without a passwd entry and without HOME: the folder would be
  // relative to wherever the process started. Needs root to become one.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as an account without a passwd entry";
  const TempFolder folder;
  int out[2];
  // The pipe carries the folder name the child computed back to the parent, so a failure can be
  // shown.
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(out[0]);
    ::chdir(folder.path().c_str());
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "relative/home", 1);  // not absolute: not taken
    // The group is changed before the user, because without root the process could no longer
    // change its group. Exit code 3 marks a switch that failed.
    if (::setgid(54321) != 0 || ::setuid(54321) != 0) ::_exit(3);
    const std::string docs = platform::documentsFolder();
    // The child sends whatever name it got, then exits 0 only when that name is empty.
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
  // read may return -1, so only a positive count of bytes is turned into text.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "documents folder: " << std::string(buf, n > 0 ? n : 0);
  // Nothing was made where the process stood.
  EXPECT_TRUE(folder.names().empty());
}

TEST(Files, OnlyTemporariesOfOurOwnFilesLeftByAProcessThatIsGoneAreRemoved) {
  const TempFolder folder;
  // A process that is gone: its pid can no longer be signalled.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone), self = std::to_string(::getpid()),
                    parent = std::to_string(::getppid());
  // The files this program writes into the folder.
  const auto ours = [](const std::string& name) {
    return name == "parking.dat" || name == "settings.plist" ||
           name.rfind("Statistics-", 0) == 0;
  };
  struct Case {
    std::string name;
    bool folder;   // a folder, not a file
    bool removed;
  };
  // Taken together, the cases show that a removal needs all of these: a name accepted by ours
  // before ".tmp-", a suffix of exactly a pid and one number, a pid whose process is gone, and a
  // regular file. Each kept case breaks one of these.
  const Case cases[] = {
      {"Statistics-1700000000000.vlm.tmp-" + dead + "-0", false, true},
      {"parking.dat.tmp-" + dead + "-12", false, true},
      {"settings.plist.tmp-" + dead + "-3", false, true},
      // Writes still under way: here, and in another process.
      {"parking.dat.tmp-" + self + "-3", false, false},
      {"parking.dat.tmp-" + parent + "-4", false, false},
      // Not temporaries, or not a file.
      {"Statistics-1700000000001.vlm", false, false},
      {"parking.dat.tmp-" + dead, false, false},
      {"parking.dat.tmp-" + dead + "-1-2", false, false},
      {"parking.dat.tmp-" + dead + "-7", true, false},
      // The user's own files and other programs', named like temporaries.
      {"notes.tmp-draft", false, false},
      {"trip.tmp-2024-06", false, false},
      {"trip.tmp-" + dead + "-06", false, false},
      {"photo.jpg.tmp-99999-0", false, false},
      {"photo.jpg.tmp-" + dead + "-0", false, false},
      {"my parking.dat.tmp-" + dead + "-0", false, false},
  };
  for (const Case& c : cases) {
    if (c.folder)
      ASSERT_EQ(::mkdir(folder.file(c.name).c_str(), 0700), 0);
    else
      folder.writeText(c.name, "the file's own text");
  }
  std::vector<std::string> log;
  platform::setLogSink([&log](const std::string& line) { log.push_back(line); });
  // The return value is the number of files removed, and it is compared with the cases marked
  // removed.
  const int removed = platform::removeStaleTemporaries(folder.path(), ours);
  platform::setLogSink(nullptr);
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::fileExists(folder.file(c.name)), !c.removed);
    // A line is matched on the full path followed by a colon, so a line about one file cannot
    // count for another file whose path contains it.
    const auto said = std::count_if(log.begin(), log.end(), [&](const std::string& l) {
      return l.find(folder.file(c.name) + ":") != std::string::npos;
    });
    EXPECT_EQ(said, c.removed ? 1 : 0) << "each removal is one log line naming the file";
    expected += c.removed ? 1 : 0;
  }
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(log.size(), static_cast<size_t>(expected));
}

TEST(Clock, ManualTimeForTests) {
  // 999999 microseconds plus 1 ms is 1000999 microseconds, which carries one second, giving
  // 1700000001 s and 999 microseconds.
  platform::setManualTime(1700000000, 999999);
  EXPECT_EQ(platform::timeOfDay().seconds, 1700000000);
  EXPECT_EQ(platform::timeOfDay().micros, 999999);
  platform::advanceManualTimeMillis(1);
  EXPECT_EQ(platform::timeOfDay().seconds, 1700000001);
  EXPECT_EQ(platform::timeOfDay().micros, 999);
  platform::useSystemTime();
  // After useSystemTime, the real clock reads later than the manual seconds.
  EXPECT_GT(platform::timeOfDay().seconds, 1700000000);
}

}  // namespace
