#include "app/telemetry/drive_keeper.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "app/telemetry/constants.h"
#include "app/telemetry/upload_cache.h"
#include "platform/files.h"
#include "platform/log.h"

namespace {

bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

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
  for (const std::string& folder : mCache->cacheFolders())
    if (writeIn(folder, bytes)) return true;
  return false;
}

bool DriveKeeper::replace(const std::vector<uint8_t>& payload, std::string* folder,
                          std::string* name) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mOver) return false;
  for (const std::string& f : mCache->cacheFolders()) {
    if (!writeIn(f, payload)) continue;
    if (folder) *folder = mFolder;
    if (name) *name = mName;
    return true;
  }
  return false;
}

// With mLock held: the state written whole in `folder`, locked before it
// has its name, under the name it has there (a new one, when it had none
// there), the earlier state elsewhere removed.
bool DriveKeeper::writeIn(const std::string& folder, const std::vector<uint8_t>& payload) {
  if (folder.empty() || !platform::makeFolders(folder) || !mCache->readsFrom(folder)) return false;
  const bool sameFolder = !mName.empty() && folder == mFolder;
  int64_t stamp = Constants::GetCurrentTime();
  std::string name = sameFolder ? mName : mType + "-" + std::to_string(stamp) + ".vlm";
  std::string temporary;
  const int fd =
      platform::openWriteTemporary(platform::joinPath(folder, name), 0600, temporary);
  if (fd < 0) return false;
  // Locked while only this process knows it: no pass can find it unlocked.
  const bool written = ::flock(fd, LOCK_EX) == 0 &&
                       writeAll(fd, payload.data(), payload.size()) && ::fsync(fd) == 0;
  bool named = false;
  if (written && sameFolder) {
    named = ::rename(temporary.c_str(), platform::joinPath(folder, name).c_str()) == 0;
  } else if (written) {
    // A new name never replaces a payload already there (another drive's,
    // stamped in the same millisecond): the next free number is taken.
    for (int attempt = 0; attempt < 1000 && !named; ++attempt) {
      name = mType + "-" + std::to_string(stamp + attempt) + ".vlm";
      named = ::link(temporary.c_str(), platform::joinPath(folder, name).c_str()) == 0;
      if (!named && errno != EEXIST) break;
    }
    ::unlink(temporary.c_str());
  }
  if (!named) {
    ::unlink(temporary.c_str());
    ::close(fd);
    return false;
  }
  if (!mName.empty() && !sameFolder) {
    platform::removeFile(platform::joinPath(mFolder, mName));
  }
  if (!sameFolder && folder != mCache->folder())
    platform::logLine("%s payload could not be cached in %s; cached in %s instead", mType.c_str(),
                      mCache->folder().c_str(), folder.c_str());
  closeFile();
  mFd = fd;
  mFolder = folder;
  mName = name;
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
