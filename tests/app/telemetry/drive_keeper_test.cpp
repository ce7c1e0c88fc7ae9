// A drive's record kept in the upload cache as the drive goes: each
// interval's state whole under one name, replaced by the next and by the
// closing one, and never sent while its drive runs.

#include "app/telemetry/drive_keeper.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/telemetry/statistics.h"
#include "app/telemetry/upload_cache.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "posted_form.h"
#include "tests/platform/temp_folder.h"
#include "tests/platform/test_child.h"
#include "upload_test_support.h"

namespace {

constexpr std::chrono::milliseconds kEvery{30000};

// A manual steady clock: the test moves it.
struct ManualClock {
  std::shared_ptr<int64_t> now = std::make_shared<int64_t>(1000);
  DriveKeeper::Clock clock() const {
    auto n = now;
    return [n] { return *n; };
  }
};

// Starts as every payload does, then names its state.
std::vector<uint8_t> payload(const std::string& state) {
  std::vector<uint8_t> bytes = {0x1f, 0x8b};
  bytes.insert(bytes.end(), state.begin(), state.end());
  return bytes;
}

std::string contentOf(const std::string& path) { return path.empty() ? "" : fileText(path); }

// Everything in the folder that is not a payload: temporaries left, say.
std::vector<std::string> othersIn(const TempFolder& dir) {
  std::vector<std::string> others;
  for (const std::string& n : dir.names())
    if (n.size() <= 4 || n.compare(n.size() - 4, 4, ".vlm") != 0) others.push_back(n);
  return others;
}

// One upload pass over the cache, as a start-up flush makes it: the
// payloads it was handed, each taken as delivered.
std::vector<std::string> passOver(UploadCache& cache) {
  std::vector<std::string> posted;
  cache.postEach([] { return true; },
                 [&](const std::string&, const std::vector<uint8_t>& bytes) {
                   posted.emplace_back(bytes.begin(), bytes.end());
                   return UploadCache::Fate::Delivered;
                 });
  return posted;
}

TEST(DriveKeeper, EachIntervalIsKeptWholeUnderOneNameUntilTheCloseReplacesIt) {
  TempFolder dir;
  auto cache = std::make_shared<UploadCache>(dir.path());
  ManualClock clock;
  DriveKeeper keeper(cache, "Statistics", kEvery, clock.clock());
  // A second cache on the same folder: the start-up flush of this process,
  // or of another drive in the same home.
  UploadCache other(dir.path());

  struct Step {
    int64_t atMillis;  // since the drive began
    const char* state;  // the record's state at that moment
    bool close;         // the drive's own end writes it
    bool written;
    const char* onDisk;  // the payload's content then ("" : none)
  };
  const std::vector<Step> steps = {
      {0, "begun", false, false, ""},
      {29999, "almost", false, false, ""},
      {30000, "first", false, true, "first"},
      {45000, "between", false, false, "first"},
      {60000, "second", false, true, "second"},
      {75000, "closing", true, true, "closing"},
      {120000, "after", false, false, "closing"},
  };
  std::string name;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.atMillis) + " ms: " + s.state);
    *clock.now = 1000 + s.atMillis;
    bool wrote = false;
    if (s.close) {
      wrote = keeper.replace(payload(s.state));
      keeper.release();
    } else {
      wrote = keeper.keepIfDue([&] { return payload(s.state); });
    }
    EXPECT_EQ(wrote, s.written);
    const std::vector<std::string> payloads = vlmFiles(dir);
    EXPECT_TRUE(othersIn(dir).empty());  // no temporary stays
    if (*s.onDisk == '\0') {
      EXPECT_TRUE(payloads.empty());
      continue;
    }
    ASSERT_EQ(payloads.size(), 1u);
    if (name.empty()) name = payloads[0];
    EXPECT_EQ(payloads[0], name);  // one name from the first state to the last
    EXPECT_EQ(keeper.path(), dir.file(name));
    const std::vector<uint8_t> expected = payload(s.onDisk);
    EXPECT_EQ(contentOf(dir.file(name)), std::string(expected.begin(), expected.end()));
    // Sent by no pass while the drive runs.
    if (s.atMillis < 75000) {
      EXPECT_TRUE(passOver(other).empty());
      EXPECT_EQ(vlmFiles(dir).size(), 1u);
    }
  }
  // Over: the first pass sends the closing state, once.
  const std::vector<std::string> posted = passOver(other);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].substr(2), "closing");
  EXPECT_TRUE(vlmFiles(dir).empty());
  EXPECT_TRUE(passOver(other).empty());
}

TEST(DriveKeeper, AStateNoFolderTakesIsTriedAgainAnIntervalLater) {
  TempFolder dir;
  const std::string blocked = dir.file("not-a-folder");
  ASSERT_TRUE(platform::writeFileAtomically(blocked, payload("x").data(), 3));
  auto cache = std::make_shared<UploadCache>(blocked);
  ManualClock clock;
  DriveKeeper keeper(cache, "Statistics", kEvery, clock.clock());
  int made = 0;
  auto state = [&] {
    ++made;
    return payload("state");
  };
  *clock.now += 30000;
  EXPECT_FALSE(keeper.keepIfDue(state));
  EXPECT_FALSE(keeper.due());
  *clock.now += 1000;
  EXPECT_FALSE(keeper.keepIfDue(state));
  EXPECT_EQ(made, 1);
  *clock.now += 29000;
  EXPECT_TRUE(keeper.due());
}

// The payload files in a folder: name and content.
std::vector<std::string> keptIn(const std::string& folder) {
  std::vector<std::string> out;
  std::vector<std::string> names;
  if (!platform::listFolder(folder, names)) return out;
  for (const std::string& n : names)
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".vlm") == 0)
      out.push_back(contentOf(platform::joinPath(folder, n)).substr(2));
  return out;
}

TEST(DriveKeeper, AStateKeptInAFallbackGoesWhenTheDocumentsFolderTakesTheNext) {
  TempFolder dir;
  // The documents folder cannot be made while a file holds its name.
  const std::string documents = dir.file("documents"), fallback = dir.file("state");
  auto cache = std::make_shared<UploadCache>(documents, std::vector<std::string>{fallback});
  ManualClock clock;
  DriveKeeper keeper(cache, "Statistics", kEvery, clock.clock());
  struct Step {
    const char* state;
    bool documentsWritable;
    bool close;
    std::vector<std::string> inDocuments, inFallback;
  };
  const std::vector<Step> steps = {
      {"first", false, false, {}, {"first"}},
      {"second", true, false, {"second"}, {}},
      {"closing", true, true, {"closing"}, {}},
  };
  dir.writeText("documents", "not a folder");
  for (const Step& s : steps) {
    SCOPED_TRACE(s.state);
    if (s.documentsWritable && !std::filesystem::is_directory(documents))
      std::filesystem::remove(documents);
    *clock.now += kEvery.count();
    if (s.close) {
      EXPECT_TRUE(keeper.replace(payload(s.state)));
      keeper.release();
    } else {
      EXPECT_TRUE(keeper.keepIfDue([&] { return payload(s.state); }));
    }
    EXPECT_EQ(keptIn(documents), s.inDocuments);
    EXPECT_EQ(keptIn(fallback), s.inFallback);
  }
  // One copy of the drive, sent once.
  UploadCache next(documents, {fallback});
  const std::vector<uint8_t> closing = payload("closing");
  EXPECT_EQ(passOver(next), std::vector<std::string>{std::string(closing.begin(), closing.end())});
  EXPECT_TRUE(passOver(next).empty());
}

// The other way round: the documents folder stops taking changes after a
// state was kept there (remounted read-only, its rights taken). The earlier
// state cannot be removed, and must not be sent beside the later one.
TEST(DriveKeeper, AnEarlierStateThatCannotBeRemovedIsNeverSentBesideTheLaterOne) {
  // As root a read-only folder takes changes all the same.
  withoutRoot([] {
    TempFolder dir;
    const std::string documents = dir.file("documents"), fallback = dir.file("state");
    ASSERT_TRUE(platform::makeFolders(documents));
    auto cache = std::make_shared<UploadCache>(documents, std::vector<std::string>{fallback});
    ManualClock clock;
    DriveKeeper keeper(cache, "Statistics", kEvery, clock.clock());
    *clock.now += kEvery.count();
    ASSERT_TRUE(keeper.keepIfDue([] { return payload("first"); }));
    ASSERT_EQ(chmod(documents.c_str(), 0555), 0);
    *clock.now += kEvery.count();
    EXPECT_TRUE(keeper.keepIfDue([] { return payload("second"); }));
    EXPECT_TRUE(keeper.replace(payload("closing")));
    keeper.release();
    EXPECT_EQ(keptIn(documents), std::vector<std::string>{"first"});
    EXPECT_EQ(keptIn(fallback), std::vector<std::string>{"closing"});
    // The drive goes out once, its closing state, from this start and the next.
    const std::vector<uint8_t> closing = payload("closing");
    UploadCache next(documents, {fallback});
    EXPECT_EQ(passOver(next), std::vector<std::string>{std::string(closing.begin(), closing.end())});
    UploadCache later(documents, {fallback});
    EXPECT_TRUE(passOver(later).empty());
    // Once the folder takes changes again, the earlier state goes.
    ASSERT_EQ(chmod(documents.c_str(), 0700), 0);
    EXPECT_TRUE(passOver(later).empty());
    EXPECT_TRUE(keptIn(documents).empty());
  });
}

TEST(DriveKeeper, AStateNoFolderTakesIsLoggedOnceForEachRunOfFailuresWithEachFoldersReason) {
  TempFolder dir;
  const std::string documents = dir.file("documents"), shared = dir.file("shared");
  dir.writeText("documents", "not a folder");
  // A fallback others can write to is never used.
  ASSERT_TRUE(platform::makeFolders(shared));
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  auto cache = std::make_shared<UploadCache>(documents, std::vector<std::string>{shared});
  ManualClock clock;
  DriveKeeper keeper(cache, "Statistics", kEvery, clock.clock());
  LogCapture log;
  const std::string said = "Statistics payload of the running drive could not be kept on disk (" +
                           documents + ": " + std::strerror(ENOTDIR) + "; " + shared +
                           ": not a private folder of this user); tried again every 30 s";
  struct Step {
    const char* what;
    bool documentsWritable;
    bool kept;
    long linesSaid;  // the failure's lines in the log so far
  };
  const std::vector<Step> steps = {
      {"no folder takes the first state", false, false, 1},
      {"nor the second: not said again", false, false, 1},
      {"nor the third", false, false, 1},
      {"the documents folder takes the fourth", true, true, 1},
      {"a new run of failures is said anew", false, false, 2},
      {"and only once", false, false, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::error_code ec;
    if (s.documentsWritable) {
      std::filesystem::remove(documents, ec);
    } else if (std::filesystem::is_directory(documents)) {
      std::filesystem::remove_all(documents, ec);
      dir.writeText("documents", "not a folder");
    }
    *clock.now += kEvery.count();
    EXPECT_EQ(keeper.keepIfDue([] { return payload("state"); }), s.kept);
    EXPECT_EQ(log.count("could not be kept"), s.linesSaid);
  }
  EXPECT_EQ(log.count(said), 2) << (log.lines.empty() ? "" : log.lines.back());
  // The close that no folder takes either is part of the same run.
  EXPECT_FALSE(keeper.replace(payload("closing")));
  EXPECT_EQ(log.count("could not be kept"), 2);
  // A drive closed before its first interval, that no folder takes: said
  // at its close.
  DriveKeeper shortDrive(cache, "Statistics", kEvery, clock.clock());
  EXPECT_FALSE(shortDrive.replace(payload("closing")));
  EXPECT_EQ(log.count("Statistics payload of the drive could not be kept on disk (" + documents +
                      ": " + std::strerror(ENOTDIR) + "; " + shared +
                      ": not a private folder of this user)"),
            1);
}

TEST(DriveKeeper, AReadOnlyDocumentsFolderIsSaidWithItsReason) {
  // As root a read-only folder takes files all the same.
  withoutRoot([] {
    TempFolder dir;
    const std::string documents = dir.file("documents");
    ASSERT_TRUE(platform::makeFolders(documents));
    ASSERT_EQ(chmod(documents.c_str(), 0555), 0);
    auto cache = std::make_shared<UploadCache>(documents);
    ManualClock clock;
    DriveKeeper keeper(cache, "Statistics", kEvery, clock.clock());
    LogCapture log;
    *clock.now += kEvery.count();
    EXPECT_FALSE(keeper.keepIfDue([] { return payload("state"); }));
    EXPECT_EQ(log.count("could not be kept on disk (" + documents + ": " +
                        std::strerror(EACCES) + "); tried again every 30 s"),
              1);
    ASSERT_EQ(chmod(documents.c_str(), 0700), 0);
  });
}

// The record of a drive: its kept state and its close.
struct KeptDrive {
  TempFolder dir;
  std::shared_ptr<UploadCache> cache = std::make_shared<UploadCache>(dir.path());
  ManualClock clock;
  std::shared_ptr<Statistics> record = std::make_shared<Statistics>();
  std::shared_ptr<DriveKeeper> keeper =
      std::make_shared<DriveKeeper>(cache, "Statistics", kEvery, clock.clock());
  KeptDrive() {
    platform::setManualTime(1800000000, 0);
    record->StartTimeMeasurements();
    record->StartDriving(false, false, true);
    record->KeepWith(keeper);
  }
  ~KeptDrive() { platform::useSystemTime(); }
  // The document in the cache, read back as the server reads it.
  std::string document() const {
    const std::vector<std::string> names = vlmFiles(dir);
    if (names.size() != 1) return "(" + std::to_string(names.size()) + " payloads)";
    const std::string bytes = fileText(dir.file(names[0]));
    std::vector<uint8_t> plain = gunzip(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ServerConnection::EncodeDecode(plain.data(), static_cast<int>(plain.size()));
    return std::string(plain.begin(), plain.end());
  }
};

std::string element(const std::string& document, const std::string& name) {
  const size_t b = document.find("<" + name + ">");
  const size_t e = document.find("</" + name + ">");
  if (b == std::string::npos || e == std::string::npos) return "(none)";
  return document.substr(b + name.size() + 2, e - b - name.size() - 2);
}

TEST(DriveKeeper, TheRecordIsKeptAsIfItEndedThenAndGoesOnUnchanged) {
  KeptDrive drive;
  platform::advanceManualTimeMillis(30000);
  *drive.clock.now += 30000;
  ASSERT_TRUE(keepDriveSoFar(*drive.record));
  const std::string kept = drive.document();
  EXPECT_EQ(element(kept, "ForegroundTime"), "30000");
  EXPECT_NE(element(kept, "EndTime"), element(kept, "StartTime"));
  EXPECT_EQ(drive.record->mForegroundTime, 0);  // the drive goes on
  EXPECT_EQ(drive.record->mEndTime, 0);
  // Not due again until the next interval.
  platform::advanceManualTimeMillis(10000);
  *drive.clock.now += 10000;
  EXPECT_FALSE(keepDriveSoFar(*drive.record));
  EXPECT_EQ(element(drive.document(), "ForegroundTime"), "30000");
}

TEST(DriveKeeper, TheCloseReplacesTheKeptStateOrRemovesItWhenTheDriveIsNotSent) {
  struct Case {
    const char* what;
    bool send;
    bool kept;  // a state was kept before the close
    const char* foreground;  // the closing record's, "" : no payload left
  };
  const std::vector<Case> cases = {
      {"sent after a kept state", true, true, "45000"},
      {"sent before any state was kept", true, false, "45000"},
      {"not sent after a kept state", false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KeptDrive drive;
    if (c.kept) {
      platform::advanceManualTimeMillis(30000);
      *drive.clock.now += 30000;
      ASSERT_TRUE(keepDriveSoFar(*drive.record));
      platform::advanceManualTimeMillis(15000);
    } else {
      platform::advanceManualTimeMillis(45000);
    }
    const std::string keptName = c.kept ? vlmFiles(drive.dir)[0] : "";
    // No server: the closing state stays cached for the next start.
    ASSERT_TRUE(closeDrive(drive.record, 30.0f, 20.0f, c.send,
                           std::make_unique<ServerConnection>(ServerAddress(), drive.cache)));
    const std::vector<std::string> names = vlmFiles(drive.dir);
    if (*c.foreground == '\0') {
      EXPECT_TRUE(names.empty());
      continue;
    }
    ASSERT_EQ(names.size(), 1u);
    if (c.kept) EXPECT_EQ(names[0], keptName);
    EXPECT_EQ(element(drive.document(), "ForegroundTime"), c.foreground);
    EXPECT_EQ(element(drive.document(), "AverageFrameRate"), "30.000000");
    // The drive is over: a pass sends it.
    UploadCache other(drive.dir.path());
    EXPECT_EQ(passOver(other).size(), 1u);
  }
}

// The drive of another process in the same home.
const char* const kChildFolder = "VELMORA_KEEPER_CHILD_FOLDER";
const char* const kChildReady = "VELMORA_KEEPER_CHILD_READY";

// Keeps one state of its drive in the folder it is given, says so on the
// descriptor it is given, and runs until it is killed. Run only by the test
// below (disabled in every ordinary run).
TEST(KeptDriveChild, DISABLED_RunsUntilKilled) {
  const char* folder = std::getenv(kChildFolder);
  const char* ready = std::getenv(kChildReady);
  ASSERT_TRUE(folder && ready);
  // Never outlives the test that started it.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  auto cache = std::make_shared<UploadCache>(folder);
  DriveKeeper keeper(cache, "Statistics");
  ASSERT_TRUE(keeper.replace(payload("running")));
  const int fd = std::atoi(ready);
  ASSERT_EQ(::write(fd, "k", 1), 1);
  ::close(fd);
  for (;;) ::pause();
}

TEST(DriveKeeper, ARunningDrivesRecordIsSentOnlyOnceItsProcessIsGone) {
  TempFolder dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child =
      startTestChild("KeptDriveChild.DISABLED_RunsUntilKilled",
                     {std::string(kChildFolder) + "=" + dir.path(),
                      std::string(kChildReady) + "=" + std::to_string(ready[1])});
  ::close(ready[1]);
  ASSERT_GT(child, 0);
  // Killed and waited for whatever the test finds.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reaper{child};
  pollfd p{ready[0], POLLIN, 0};
  char said = 0;
  const bool running = ::poll(&p, 1, 20000) == 1 && ::read(ready[0], &said, 1) == 1;
  ::close(ready[0]);
  ASSERT_TRUE(running);

  // This process's start, while the other drive runs: not sent, kept.
  UploadCache cache(dir.path());
  EXPECT_TRUE(passOver(cache).empty());
  ASSERT_EQ(vlmFiles(dir).size(), 1u);

  // Killed outright: its last state is whole on disk and goes once.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  reaper.pid = 0;
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(vlmFiles(dir).size(), 1u);
  const std::vector<std::string> posted = passOver(cache);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].substr(2), "running");
  EXPECT_TRUE(passOver(cache).empty());
  EXPECT_TRUE(vlmFiles(dir).empty());
}

}  // namespace
