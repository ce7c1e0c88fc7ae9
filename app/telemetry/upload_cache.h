#ifndef VELMORA_APP_TELEMETRY_UPLOAD_CACHE_H
#define VELMORA_APP_TELEMETRY_UPLOAD_CACHE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/telemetry/upload_servers.h"

// The payloads waiting for the statistics server, owned by the app for its
// run and shared by every upload pass it makes.
//
// A payload is a file "<type>-<ms>.vlm" (a type this program writes, the
// caching time in milliseconds) in the cache folder, the documents folder.
// One the cache folder does not take (full disk, no folder) goes to the
// first fallback folder that does (the user's state folder, then a private
// temporary one), with a log line; only when none takes it is it held in
// memory (at most kMaxHeldBytes, the oldest dropped first) until a later
// pass caches or delivers it. Nothing else in these folders is the cache's:
// a file whose name is not a payload's (the user's "notes.vlm",
// "my-notes.vlm", "Statistics-abc.vlm") is never posted, counted, moved or
// removed.
//
// Every payload file is claimed with a lock on the file before it is read,
// so passes that run at the same time, in this process or another, never
// post one twice and never wait for each other. A payload's name that holds
// something else (a link, a FIFO, a folder, a file above kMaxPayloadBytes or
// without the gzip header every payload has) is moved aside under a name
// that no longer ends in ".vlm", never deleted.
//
// A delivered payload is removed; one that cannot be (a read-only folder)
// is noted in kDeliveredNote, in the first of the fallback folders and the
// cache folder that takes the note (in memory for the run when none does),
// and never handed to a pass again. Refusals are counted beside the payload
// ("<file>.refusals"); after kMaxRefusals it moves into kRefusedFolder under
// its folder, which no pass reads.
//
// The size cap: the payloads of every folder and its refused folder hold at
// most kMaxCacheBytes between them. Past that the oldest go first, wherever
// they are, each logged; one stamped after now (a clock that ran ahead)
// counts as the oldest. The cap stops at the first payload it cannot remove
// (a read-only folder): it never removes a payload newer than one it kept
// for want of rights, nor the payload just written. A cache it cannot bring
// under the budget that way is said once, and kept whole, until it is under
// the budget again.
class UploadCache {
 public:
  // The type of the drive record, the only payload this program writes.
  static constexpr const char* kDriveRecordType = "Statistics";
  // Far above any drive's payload (a few hundred KB even with many warning
  // pictures); a cache file above it is not read.
  static constexpr size_t kMaxPayloadBytes = 64u << 20;
  // Payload bytes the folders keep; hundreds of drives.
  static constexpr uint64_t kMaxCacheBytes = 64u << 20;
  // Payloads held in memory when no folder took them: at most this many
  // bytes in all.
  static constexpr size_t kMaxHeldBytes = 64u << 20;
  // Refusals after which a payload is moved aside and no longer posted.
  static constexpr int kMaxRefusals = 5;
  static constexpr const char* kRefusedFolder = "refused";
  // The note of payloads delivered but not removable.
  static constexpr const char* kDeliveredNote = "delivered-uploads.txt";

  // What became of a payload a pass was handed.
  enum class Fate {
    Delivered,  // the server took it: it leaves the cache
    Refused,    // the server refused it: counted
    Kept,       // not sent, or no answer: it waits for the next pass
    Abandoned,  // the app quit while it was on the way: it waits, said so
  };
  // Posts one payload of `type`; says what became of it.
  using Post = std::function<Fate(const std::string& type, const std::vector<uint8_t>& payload)>;

  // `types`: the record types whose payloads this cache writes and sends.
  explicit UploadCache(std::string folder, std::vector<std::string> fallbacks = {},
                       std::vector<std::string> types = {kDriveRecordType});
  UploadCache(const UploadCache&) = delete;
  UploadCache& operator=(const UploadCache&) = delete;

  // The documents folder with the standard fallback folders: the app's.
  static std::shared_ptr<UploadCache> inDocumentsFolder();
  // The user's state folder, then a private temporary folder (those that
  // can be named).
  static std::vector<std::string> standardFallbackFolders();

  const std::string& folder() const { return mFolder; }
  // True for a type whose payloads this cache takes (a plain name, one of
  // its types).
  bool takesType(const std::string& type) const;

  // Writes a new payload file atomically in `folder` (the cache folder or
  // one of the fallbacks), then holds the cache to its size; false when it
  // could not be written, and why to `why`. The file's name goes to `name`.
  bool storeIn(const std::string& folder, const std::string& type,
               const std::vector<uint8_t>& data, std::string* name = nullptr,
               std::string* why = nullptr);
  // The cache folder, else the first fallback that takes it (logged); false
  // when none does, and each folder's reason goes to `why` as
  // "<folder>: <reason>; ..." for the caller to say with what it does next.
  // The folder and name go to `folder` and `name`.
  bool keep(const std::string& type, const std::vector<uint8_t>& data,
            std::string* folder = nullptr, std::string* name = nullptr,
            std::string* why = nullptr);

  // The folders payloads are cached in, in the order `keep` tries them:
  // this one, then the fallbacks.
  std::vector<std::string> cacheFolders() const;
  // The folder is one payloads are read from (a fallback only when private).
  bool readsFrom(const std::string& folder) const;

  // Keeps the payloads within kMaxCacheBytes (see above); `justWritten`,
  // the path of a payload written a moment ago, is never removed. True
  // when payloads are left.
  bool cap(const std::string& justWritten = std::string());

  // Hands every payload on disk to `post`, each claimed for the call, the
  // cache folder first, until `more` says no; a delivered one leaves the
  // cache, a refused one is counted. True when one was delivered.
  bool postEach(const std::function<bool()>& more, const Post& post);

  // True for a file name this cache writes: a payload of one of its types,
  // a payload's refusal counter, the note of delivered payloads.
  bool writesFile(const std::string& name) const;
  // Removes what writes cut short by a process that ended left in the cache
  // folders: the temporaries of its own files and, in the cache folder
  // (which the app shares), of those `alsoInFolder` names. The number
  // removed; each is logged.
  int removeStaleTemporaries(
      const std::function<bool(const std::string&)>& alsoInFolder = nullptr) const;

  // A payload no folder took: held in memory for the next pass.
  void hold(const std::string& type, std::vector<uint8_t> bytes);
  // Held payloads go to a folder that takes them now, else to `post`; those
  // neither takes stay held. True when one was delivered.
  bool postHeld(const Post& post);
  // Drives not delivered that no folder could keep: lost when the app ends.
  size_t payloadsOnlyInMemory() const;

  // The payload at `path` (`bytes` long) that cannot be removed is not to
  // be sent: noted as a delivered one is (see above). `what` says why, after
  // the path in the log: "was delivered", "holds an earlier state of ...".
  void noteNotToSend(const std::string& path, uint64_t bytes, const std::string& what);

  // What the upload client learned of the servers during this run.
  UploadServers& servers() const { return mServers; }

 private:
  struct Held {
    std::string type;
    std::vector<uint8_t> bytes;
  };
  // The folders payloads are cached in (this one, then the usable
  // fallbacks), and with their refused folders: the cap's one budget.
  std::vector<std::string> budgetFolders() const;
  // The record type of a payload's file name; empty when it is not one.
  std::string payloadType(const std::string& name) const;
  bool postFolder(const std::string& folder, const std::function<bool()>& more,
                  const Post& post);
  bool notedDelivered(const std::string& path, uint64_t bytes) const;
  // Counts a refusal of the payload `name`; moves it aside at the limit.
  void noteRefusal(const std::string& folder, const std::string& name);
  void putBack(std::deque<Held> older);

  const std::string mFolder;
  const std::vector<std::string> mFallbacks;
  const std::vector<std::string> mTypes;

  // Passes of the background work and of the start-up flush share these.
  mutable std::mutex mLock;
  std::deque<Held> mHeld;  // oldest first
  // Delivered payloads not removable whose note no folder took:
  // "<path>\t<bytes>".
  std::set<std::string> mDeliveredInMemory;
  // The cap said it could not get under the budget, and has not been under
  // it since.
  bool mSaidOverBudget = false;
  mutable UploadServers mServers;
};

#endif
