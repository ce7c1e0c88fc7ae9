#include "app/telemetry/drive_keeper.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/telemetry/constants.h"
#include "app/telemetry/upload_cache.h"
#include "platform/files.h"
#include "platform/log.h"

int64_t DriveKeeper::steadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

DriveKeeper::DriveKeeper(std::shared_ptr<UploadCache> cache, std::string type,
                         std::chrono::milliseconds every, Clock clock)
    : mCache(std::move(cache)),
      mType(std::move(type)),
      mEvery(every),
      mClock(clock ? std::move(clock) : Clock(steadyMillis)),
      mLastKept(mClock()) {}

DriveKeeper::~DriveKeeper() { closeFile(); }

void DriveKeeper::closeFile() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
}

bool DriveKeeper::due() const {
  std::lock_guard<std::mutex> lock(mLock);
  return !mOver && mEvery.count() > 0 && mClock() - mLastKept >= mEvery.count();
}

bool DriveKeeper::keepIfDue(const std::function<std::vector<uint8_t>()>& payload) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mOver || mEvery.count() <= 0 || mClock() - mLastKept < mEvery.count()) return false;
  // A disk that refuses the state is tried again an interval later, not
  // at every moment.
  mLastKept = mClock();
  const std::vector<uint8_t> bytes = payload();
  if (bytes.empty()) return false;
  std::string why;
  for (const std::string& folder : mCache->cacheFolders())
    if (writeIn(folder, bytes, why)) return true;
  tellNotKept(why, true);
  return false;
}

bool DriveKeeper::replace(const std::vector<uint8_t>& payload, std::string* folder,
                          std::string* name, std::string* why) {
  std::lock_guard<std::mutex> lock(mLock);
  if (why) why->clear();
  if (mOver) return false;
  std::string reasons;
  for (const std::string& f : mCache->cacheFolders()) {
    if (!writeIn(f, payload, reasons)) continue;
    if (folder) *folder = mFolder;
    if (name) *name = mName;
    return true;
  }
  if (why)
    *why = reasons;
  else
    tellNotKept(reasons, false);
  return false;
}

bool DriveKeeper::notKeptSaid() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mToldNotKept;
}

// With mLock held. Said once for each run of failures: a disk that stays
// full would otherwise fill the log every interval.
void DriveKeeper::tellNotKept(const std::string& why, bool retried) {
  if (mToldNotKept) return;
  mToldNotKept = true;
  const long long every = mEvery.count();
  if (retried)
    platform::logLine("%s payload of the running drive could not be kept on disk (%s); tried "
                      "again every %lld %s",
                      mType.c_str(), why.c_str(), every % 1000 == 0 ? every / 1000 : every,
                      every % 1000 == 0 ? "s" : "ms");
  else
    platform::logLine("%s payload of the drive could not be kept on disk (%s)", mType.c_str(),
                      why.c_str());
}

// With mLock held: the state written whole in `folder`, locked before it
// has its name, under the name it has there (a new one, when it had none
// there), the earlier state elsewhere removed. A folder that does not take
// it adds "<folder>: <why>" to `why`.
bool DriveKeeper::writeIn(const std::string& folder, const std::vector<uint8_t>& payload,
                          std::string& why) {
  const auto refused = [&](const char* reason) {
    why += (why.empty() ? "" : "; ") + folder + ": " + reason;
    return false;
  };
  if (folder.empty()) return false;
  if (!platform::makeFolders(folder)) return refused(std::strerror(errno));
  if (!mCache->readsFrom(folder)) return refused("not a private folder of this user");
  const bool sameFolder = !mName.empty() && folder == mFolder;
  int64_t stamp = Constants::GetCurrentTime();
  std::string name = sameFolder ? mName : mType + "-" + std::to_string(stamp) + ".vlm";
  std::string temporary;
  const int fd =
      platform::openWriteTemporary(platform::joinPath(folder, name), 0600, temporary);
  if (fd < 0) return refused(std::strerror(errno));
  // Locked while only this process knows it: no pass can find it unlocked.
  errno = 0;
  const bool written = ::flock(fd, LOCK_EX) == 0 &&
                       platform::writeAll(fd, payload.data(), payload.size()) && ::fsync(fd) == 0;
  int failure = written ? 0 : errno;
  bool named = false;
  if (written && sameFolder) {
    named = ::rename(temporary.c_str(), platform::joinPath(folder, name).c_str()) == 0;
    if (!named) failure = errno;
  } else if (written) {
    // A new name never replaces a payload already there (another drive's,
    // stamped in the same millisecond): the next free number is taken.
    for (int attempt = 0; attempt < 1000 && !named; ++attempt) {
      name = mType + "-" + std::to_string(stamp + attempt) + ".vlm";
      named = ::link(temporary.c_str(), platform::joinPath(folder, name).c_str()) == 0;
      if (!named) failure = errno;
      if (!named && errno != EEXIST) break;
    }
    ::unlink(temporary.c_str());
  }
  if (!named) {
    ::unlink(temporary.c_str());
    ::close(fd);
    return refused(failure != 0 ? std::strerror(failure) : "the write stopped short");
  }
  if (!mName.empty() && !sameFolder) {
    // One copy of the drive on disk, or it is sent twice. A folder that no
    // longer takes changes keeps the earlier state: noted as not to be sent,
    // as a delivered payload it cannot remove is.
    const std::string earlier = platform::joinPath(mFolder, mName);
    struct stat st {};
    if (!platform::removeFile(earlier) && errno != ENOENT && mFd >= 0 && ::fstat(mFd, &st) == 0)
      mCache->noteNotToSend(earlier, static_cast<uint64_t>(st.st_size),
                            "holds an earlier state of a drive kept since in " + folder);
  }
  if (!sameFolder && folder != mCache->folder())
    platform::logLine("%s payload could not be cached in %s; cached in %s instead", mType.c_str(),
                      mCache->folder().c_str(), folder.c_str());
  closeFile();
  mFd = fd;
  mFolder = folder;
  mName = name;
  mToldNotKept = false;
  mCache->cap(platform::joinPath(folder, name));
  return true;
}

void DriveKeeper::release() {
  std::lock_guard<std::mutex> lock(mLock);
  mOver = true;
  closeFile();
}

void DriveKeeper::discard() {
  std::lock_guard<std::mutex> lock(mLock);
  if (!mName.empty()) platform::removeFile(platform::joinPath(mFolder, mName));
  mFolder.clear();
  mName.clear();
  closeFile();
}

std::string DriveKeeper::path() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mName.empty() ? std::string() : platform::joinPath(mFolder, mName);
}
