// The upload cache on its own, without a server: which files are its
// payloads, and the size cap's rules.

#include "app/telemetry/upload_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "tests/platform/temp_folder.h"
#include "upload_test_support.h"

namespace {

// Starts as every payload does.
const std::vector<uint8_t> kPayload = {0x1f, 0x8b, 0x08, 0x00, 'd', 'r', 'i', 'v', 'e'};

// The manual clock for the cap's tests: now, in milliseconds.
constexpr int64_t kNowSeconds = 1800000000;
constexpr long long kNowMillis = kNowSeconds * 1000LL;

TEST(UploadCache, TheCapIsOneBudgetOverEveryFolder) {
  // 20 MB in each place a payload may wait (sparse: nothing is written):
  // each well under the cap, all together above it. The oldest waits in the
  // temporary folder, the newest in the documents folder.
  TempFolder dir;
  const std::string documents = dir.file("documents"), state = dir.file("state"),
                    tmp = dir.file("tmp"), refused = dir.file("documents/refused");
  const std::vector<std::string> oldestFirst = {tmp, state, refused, documents};
  std::vector<std::string> payloads;
  for (size_t i = 0; i < oldestFirst.size(); ++i) {
    ASSERT_TRUE(platform::makeFolders(oldestFirst[i]));
    payloads.push_back(platform::joinPath(oldestFirst[i], payloadName(1700000000000LL + i * 1000)));
    sparsePayload(payloads.back(), 20 << 20);
  }
  LogCapture log;
  UploadCache cache(documents, {state, tmp});
  std::string folder, name;
  ASSERT_TRUE(cache.keep("Statistics", kPayload, &folder, &name));
  // 80 MB and the new drive: only the oldest had to go, wherever it was.
  EXPECT_FALSE(platform::fileExists(payloads[0]));
  for (size_t i = 1; i < payloads.size(); ++i) EXPECT_TRUE(platform::fileExists(payloads[i]));
  EXPECT_EQ(folder, documents);
  EXPECT_TRUE(platform::fileExists(platform::joinPath(documents, name)));
  EXPECT_TRUE(log.has("dropped the oldest payload Statistics-1700000000000.vlm"));
}

TEST(UploadCache, TheCapDropsTheOldestOfItsOwnPayloadsAndNothingElse) {
  // A full cache (sparse files: nothing is written), then one more drive:
  // exactly `dropped` makes room; every other file and the new drive stay.
  struct File {
    const char* name;
    bool payload;  // starts with the gzip magic, as every payload does
    off_t bytes;
  };
  struct Case {
    const char* what;
    std::vector<File> files;
    const char* dropped;
  };
  const off_t half = UploadCache::kMaxCacheBytes / 2;
  const std::vector<Case> cases = {
      {"the-users-own-vlm-files-are-not-the-caches",
       {{"Statistics-1700000001000.vlm", true, half},
        {"Statistics-1700000002000.vlm", true, half},
        {"holiday.vlm", false, 8 << 20},
        {"notes-1600000000000.vlm", false, 8 << 20}},
       "Statistics-1700000001000.vlm"},
      {"stamps-of-a-clock-that-ran-ahead-are-older-than-now",
       {{"Statistics-4000000000000.vlm", true, half},
        {"Statistics-4000000001000.vlm", true, half}},
       "Statistics-4000000000000.vlm"},
      {"junk-too-large-for-a-payload-is-moved-aside-by-a-pass-never-dropped",
       {{"Statistics-1600000000000.vlm", true, 300 << 20},
        {"Statistics-1700000001000.vlm", true, half},
        {"Statistics-1700000002000.vlm", true, half}},
       "Statistics-1700000001000.vlm"},
      {"a-name-moved-on-past-one-taken-this-millisecond-is-not-ahead",
       {{"Statistics-1700000000000.vlm", true, half},
        {"Statistics-1800000000000.vlm", true, half}},
       "Statistics-1700000000000.vlm"},
  };
  platform::setManualTime(kNowSeconds, 0);  // the clock stands still
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    for (const File& f : c.files) {
      if (f.payload) {
        sparsePayload(dir.file(f.name), f.bytes);
      } else {
        dir.writeText(f.name, "the user's own");
        ASSERT_EQ(truncate(dir.file(f.name).c_str(), f.bytes), 0);
      }
    }
    UploadCache cache(dir.path());
    std::string name;
    ASSERT_TRUE(cache.storeIn(dir.path(), "Statistics", kPayload, &name));
    EXPECT_TRUE(platform::fileExists(dir.file(name))) << "the new drive stays";
    for (const File& f : c.files)
      EXPECT_EQ(platform::fileExists(dir.file(f.name)), std::string(f.name) != c.dropped) << f.name;
  }
  platform::useSystemTime();
}

TEST(UploadCache, TheCapDropsTheOldestWithALogLineAndCountersWhosePayloadIsGone) {
  TempFolder dir;
  // Two payloads that together pass the limit (sparse: nothing is written).
  const uint64_t each = UploadCache::kMaxCacheBytes / 2 + 1;
  for (const char* name : {"Statistics-1700000000000.vlm", "Statistics-1700000001000.vlm"})
    sparsePayload(dir.file(name), static_cast<off_t>(each));
  dir.writeText("Statistics-1700000000000.vlm.refusals", "2");
  dir.writeText("Statistics-1600000000000.vlm.refusals", "3");  // its payload is long gone
  LogCapture log;
  EXPECT_TRUE(UploadCache(dir.path()).cap());
  EXPECT_EQ(dir.names(), std::vector<std::string>{"Statistics-1700000001000.vlm"});
  EXPECT_TRUE(log.has("dropped the oldest payload Statistics-1700000000000.vlm"));
}

TEST(UploadCache, TheCapNeverDropsAPayloadNewerThanOneItCannotRemove) {
  // The documents folder is read-only (the account cannot remove what is
  // in it); a new drive goes to the state folder. Sparse payloads: nothing
  // is written.
  struct Payload {
    bool inDocuments;  // else in the state folder
    long long age;     // milliseconds before now (below 0: after)
    off_t megabytes;
    bool dropped;
  };
  struct Case {
    const char* what;
    std::vector<Payload> payloads;
  };
  const std::vector<Case> cases = {
      {"read-only documents full of older drives: all kept, the new one too",
       {{true, 2000, 35, false}, {true, 1000, 35, false}}},
      {"an older drive in the state folder goes; the cap stops at the read-only one",
       {{false, 3000, 10, true},
        {true, 2000, 30, false},
        {true, 1000, 30, false},
        {false, 500, 10, false}}},
      {"a drive stamped a moment ahead (the clock was set back) outlasts the new one's write",
       {{false, -30000, 64, false}}},
  };
  withoutRoot([&] {
    platform::setManualTime(kNowSeconds, 0);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      TempFolder dir;
      const std::string documents = dir.file("documents"), state = dir.file("state");
      ASSERT_TRUE(platform::makeFolders(documents));
      ASSERT_TRUE(platform::makeFolders(state));
      ASSERT_EQ(chmod(state.c_str(), 0700), 0);
      std::vector<std::string> paths;
      for (const Payload& p : c.payloads) {
        paths.push_back(
            platform::joinPath(p.inDocuments ? documents : state, payloadName(kNowMillis - p.age)));
        sparsePayload(paths.back(), p.megabytes << 20);
      }
      ASSERT_EQ(chmod(documents.c_str(), 0555), 0);
      LogCapture log;
      UploadCache cache(documents, {state});
      std::string folder, name;
      ASSERT_TRUE(cache.keep("Statistics", kPayload, &folder, &name));
      EXPECT_EQ(folder, state);
      EXPECT_TRUE(log.has("cached in " + state + " instead"));
      EXPECT_TRUE(platform::fileExists(platform::joinPath(state, name))) << "the new drive stays";
      for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(platform::fileExists(paths[i]), !c.payloads[i].dropped) << paths[i];
      EXPECT_EQ(log.count("cannot be trimmed"), 1);
      // What cannot be removed stays so: said once, however often the cap
      // runs again over the same cache, and the new drive still stays.
      if (std::any_of(c.payloads.begin(), c.payloads.end(),
                      [](const Payload& p) { return p.inDocuments; })) {
        cache.cap();
        cache.cap();
        EXPECT_EQ(log.count("cannot be trimmed"), 1);
        EXPECT_TRUE(platform::fileExists(platform::joinPath(state, name)));
      }
      chmod(documents.c_str(), 0700);
    }
    platform::useSystemTime();
  });
}

TEST(UploadCache, OnlyThisProgramsPayloadsArePostedCappedOrMovedAside) {
  // Beside one payload of ours, files a pass and the cap must leave as they
  // are: names that are not "<type>-<ms>.vlm" with a type this program
  // writes. Sparse gzip files: together with ours well above the cap.
  enum class Kind { Gzip, Text, Link };
  struct File {
    const char* name;
    Kind kind;
  };
  const File files[] = {
      {"my-notes.vlm", Kind::Gzip},                // a type of its own
      {"Statistics-abc.vlm", Kind::Gzip},          // no time stamp
      {"Statistics-.vlm", Kind::Gzip},             // an empty one
      {"Statistics-12345678901234567890.vlm", Kind::Gzip},  // nobody's time
      {"Other-1600000000000.vlm", Kind::Gzip},     // a type this program does not write
      {"Statistics-1700000000000 (1).vlm", Kind::Gzip},  // a copy a file manager made
      {"Statistics-v2.vlm", Kind::Gzip},           // a version, not a time
      {"Statistics-v2-1700000000000.vlm", Kind::Gzip},   // a type of its own again
      {"holiday-photos.vlm", Kind::Text},          // not gzip either
      {"my-link.vlm", Kind::Link},                 // a link
      {"notes.refusals", Kind::Text},              // a counter's ending, no payload of ours
  };
  TempFolder dir;
  const std::string documents = dir.file("documents");
  ASSERT_TRUE(platform::makeFolders(documents));
  dir.writeText("target.txt", "the user's");
  std::map<std::string, struct stat> before;
  for (const File& f : files) {
    const std::string path = platform::joinPath(documents, f.name);
    if (f.kind == Kind::Gzip) sparsePayload(path, 40 << 20);
    if (f.kind == Kind::Text) {
      std::ofstream(path) << "the user's own";
    }
    if (f.kind == Kind::Link) {
      ASSERT_EQ(symlink(dir.file("target.txt").c_str(), path.c_str()), 0);
    }
    ASSERT_EQ(lstat(path.c_str(), &before[f.name]), 0) << f.name;
  }
  const std::string ours = payloadName(1700000000000LL);
  sparsePayload(platform::joinPath(documents, ours), 40 << 20);

  UploadCache cache(documents);
  LogCapture log;
  EXPECT_TRUE(cache.cap());
  std::vector<std::string> posted;
  EXPECT_TRUE(cache.postEach([] { return true; },
                             [&](const std::string& type, const std::vector<uint8_t>& payload) {
                               posted.push_back(type + " " + std::to_string(payload.size()));
                               return UploadCache::Fate::Delivered;
                             }));
  EXPECT_EQ(posted, std::vector<std::string>{"Statistics " + std::to_string(40 << 20)});
  EXPECT_FALSE(platform::fileExists(platform::joinPath(documents, ours))) << "delivered";
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    struct stat now {};
    if (lstat(platform::joinPath(documents, f.name).c_str(), &now) != 0) {
      ADD_FAILURE() << "gone";
      continue;
    }
    EXPECT_EQ(now.st_ino, before[f.name].st_ino);
    EXPECT_EQ(now.st_size, before[f.name].st_size);
  }
  EXPECT_FALSE(log.has("dropped"));
  EXPECT_FALSE(log.has("moved to"));
  // Nor does it write one of a type it does not send.
  EXPECT_FALSE(cache.storeIn(documents, "my", kPayload));
  EXPECT_FALSE(cache.keep("Other", kPayload));
}

TEST(UploadCache, HeldPayloadsPastTheMemoryLimitLoseTheOldestAndGoOutOldestFirst) {
  // No folder takes a payload (a file stands where the cache folder should
  // be), so each is held in memory. Three that together pass the limit,
  // told apart by their sizes.
  TempFolder dir;
  dir.writeText("documents", "a file, not a folder");
  UploadCache cache(dir.file("documents"));
  const size_t third = UploadCache::kMaxHeldBytes / 3 + 1;
  LogCapture log;
  for (size_t k = 0; k < 3; ++k) {
    std::vector<uint8_t> payload(third + k, 0);
    payload[0] = 0x1f;
    payload[1] = 0x8b;
    cache.hold("Statistics", std::move(payload));
  }
  EXPECT_EQ(cache.payloadsOnlyInMemory(), 2u);
  ASSERT_EQ(log.count("dropped"), 1);
  EXPECT_TRUE(log.has("Uncached Statistics payload of " + std::to_string(third) + " bytes dropped"))
      << log.lines.back();

  // A pass posts what is left, the oldest first; one the server does not
  // take stays held for the next.
  std::vector<size_t> posted;
  EXPECT_TRUE(cache.postHeld([&](const std::string& type, const std::vector<uint8_t>& payload) {
    EXPECT_EQ(type, "Statistics");
    posted.push_back(payload.size());
    return posted.size() == 1 ? UploadCache::Fate::Kept : UploadCache::Fate::Delivered;
  }));
  EXPECT_EQ(posted, (std::vector<size_t>{third + 1, third + 2}));
  EXPECT_EQ(cache.payloadsOnlyInMemory(), 1u);
  posted.clear();
  EXPECT_TRUE(cache.postHeld([&](const std::string&, const std::vector<uint8_t>& payload) {
    posted.push_back(payload.size());
    return UploadCache::Fate::Delivered;
  }));
  EXPECT_EQ(posted, std::vector<size_t>{third + 1});
  EXPECT_EQ(cache.payloadsOnlyInMemory(), 0u);
}

TEST(UploadCache, AtStartOnlyTemporariesOfItsOwnFilesAndThoseNamedForItsFolderGo) {
  const pid_t gone = fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) _exit(0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string tmp = ".tmp-" + std::to_string(gone) + "-0";
  TempFolder dir;
  const std::string documents = dir.file("documents"), state = dir.file("state"),
                    shared = dir.file("shared");
  ASSERT_TRUE(platform::makeFolders(documents));
  ASSERT_TRUE(platform::makeFolders(state));
  // A fallback others can write to, as the temporary folder is: what looks
  // like ours there may be another user's or program's.
  ASSERT_TRUE(platform::makeFolders(shared));
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  struct Case {
    const std::string& folder;
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {documents, payloadName(1700000000000LL) + tmp, true},
      {documents, payloadName(1700000000000LL) + ".refusals" + tmp, true},
      {documents, std::string(UploadCache::kDeliveredNote) + tmp, true},
      {documents, "parking.dat" + tmp, true},  // the app's file beside the cache
      {state, payloadName(1700000000000LL) + tmp, true},
      {state, std::string(UploadCache::kDeliveredNote) + tmp, true},
      // Only the cache folder is shared with the app's other files.
      {state, "parking.dat" + tmp, false},
      // Nothing in a fallback that is not a folder of our own.
      {shared, payloadName(1700000000000LL) + tmp, false},
      {shared, std::string(UploadCache::kDeliveredNote) + tmp, false},
      // Names the cache never writes.
      {documents, "Statistics-1700000000000 (1).vlm" + tmp, false},
      {documents, "Other-1700000000000.vlm" + tmp, false},
      {documents, "notes.refusals" + tmp, false},
      {documents, "photo.jpg" + tmp, false},
  };
  for (const Case& c : cases) {
    std::ofstream(platform::joinPath(c.folder, c.name)) << "half written";
  }
  const UploadCache cache(documents, {state, shared});
  LogCapture log;
  int expected = 0;
  EXPECT_EQ(cache.removeStaleTemporaries([](const std::string& n) { return n == "parking.dat"; }),
            std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.removed; }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.name);
    const std::string path = platform::joinPath(c.folder, c.name);
    EXPECT_EQ(platform::fileExists(path), !c.removed);
    EXPECT_EQ(log.count(path + ":"), c.removed ? 1 : 0);
    expected += c.removed;
  }
  EXPECT_EQ(log.lines.size(), static_cast<size_t>(expected));
}

}  // namespace
