#ifndef VELMORA_APP_TELEMETRY_DRIVE_KEEPER_H
#define VELMORA_APP_TELEMETRY_DRIVE_KEEPER_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class UploadCache;

// A drive's record kept in the upload cache while the drive goes on, so
// that an ending that is not the drive's own (the display gone, a crash, a
// kill, a power cut) loses at most one interval of it.
//
// The record's state is one payload file of the cache, "Statistics-<ms>.vlm"
// (named at its first write), replaced whole by each newer state and at
// last by the closing one: written to a temporary beside it, flushed, and
// renamed over it. The file is locked (flock) from before it has its name
// until the drive is over, so no upload pass, of this process or another
// on the same folders, sends it while the drive runs; the lock dies with
// the process, and a drive that ended any other way is sent by the next
// start like any other payload.
//
// The interval runs on a steady clock, the time a person waits: a drive
// replayed faster than real time is kept as often as a live one.
class DriveKeeper {
 public:
  static constexpr std::chrono::milliseconds kKeepEvery{30000};
  // Milliseconds on a steady clock.
  using Clock = std::function<int64_t()>;
  static int64_t steadyMillis();

  // `every`: the interval (0: never due). The drive begins now.
  DriveKeeper(std::shared_ptr<UploadCache> cache, std::string type,
              std::chrono::milliseconds every = kKeepEvery, Clock clock = steadyMillis);
  // The lock goes; the last state kept stays for the next start.
  ~DriveKeeper();
  DriveKeeper(const DriveKeeper&) = delete;
  DriveKeeper& operator=(const DriveKeeper&) = delete;

  // An interval has passed since the drive began or its last state was
  // kept (or tried), and the drive is not over.
  bool due() const;
  // When due, keeps the payload `payload` makes (none: nothing kept); the
  // next interval starts now, kept or not. True when a state was written.
  // A state no folder takes is logged with each folder's reason, once until
  // a state is kept again (here or by `replace`).
  bool keepIfDue(const std::function<std::vector<uint8_t>()>& payload);
  // Writes `payload` in place of the state kept (the cache folder, else the
  // first fallback that takes it), still locked. False when no folder took
  // it, or the drive is over. Its folder and name go to `folder`, `name`.
  // A failure is logged as above; given `why`, it is not logged here: each
  // folder's reason goes there, for the caller to say once with what it
  // does next (unless `notKeptSaid`).
  bool replace(const std::vector<uint8_t>& payload, std::string* folder = nullptr,
               std::string* name = nullptr, std::string* why = nullptr);
  // The log said that no folder takes this drive's state, and none was kept
  // since: the same run of failures is not said again.
  bool notKeptSaid() const;
  // The drive is over: its file, if any, may be sent from now on.
  void release();
  // The state kept is no longer wanted (the drive is not to be sent):
  // removed. A later state starts a file of its own.
  void discard();

  // The file of the state kept, empty when none.
  std::string path() const;

 private:
  bool writeIn(const std::string& folder, const std::vector<uint8_t>& payload,
               std::string& why);
  void tellNotKept(const std::string& why, bool retried);
  void closeFile();

  const std::shared_ptr<UploadCache> mCache;
  const std::string mType;
  const std::chrono::milliseconds mEvery;
  const Clock mClock;

  mutable std::mutex mLock;
  int64_t mLastKept;
  bool mOver = false;
  std::string mFolder, mName;  // of the state kept; empty when none
  int mFd = -1;                // holds the lock on it
  bool mToldNotKept = false;   // the log said no folder took the last state
};

#endif
