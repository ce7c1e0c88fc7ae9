#include "app/telemetry/upload_cache.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "app/telemetry/constants.h"
#include "platform/files.h"
#include "platform/log.h"

namespace {

// A cache file's descriptor, closed (and so its lock released) at the end
// of the scope.
class OpenFile {
 public:
  explicit OpenFile(int fd) : mFd(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (mFd >= 0) ::close(mFd);
  }
  int fd() const { return mFd; }

 private:
  int mFd;
};

// Beside a cached payload: how often the server refused it.
const char* const kRefusalsSuffix = ".refusals";
const char* const kPayloadSuffix = ".vlm";
// A caching time in milliseconds needs 13 digits until the year 2286; more
// than this many is nobody's time stamp.
const size_t kMaxStampDigits = 18;

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A record type names a cache file and travels as a form value: it must be
// a plain name, never a path or anything that could break the form.
bool plainTypeName(const std::string& type) {
  if (type.empty() || type == "." || type == "..") return false;
  for (unsigned char c : type)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '"' || c == '\\') return false;
  return true;
}

// The caching time in a payload's name ("<type>-<ms>.vlm"); -1 if none.
long long cachedAt(const std::string& name) {
  const size_t dash = name.rfind('-');
  const size_t end = name.size() - std::strlen(kPayloadSuffix);
  if (!endsWith(name, kPayloadSuffix) || dash == std::string::npos || dash + 1 >= end) return -1;
  const std::string digits = name.substr(dash + 1, end - dash - 1);
  if (digits.size() > kMaxStampDigits ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::atoll(digits.c_str());
}

// Every payload this program writes is gzip.
bool startsAsGzip(const uint8_t* bytes, size_t size) {
  return size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

// The regular file at `path` starts as every payload does.
bool fileStartsAsGzip(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return false;
  uint8_t magic[2] = {0, 0};
  const bool gzip = ::read(fd, magic, 2) == 2 && startsAsGzip(magic, 2);
  ::close(fd);
  return gzip;
}

std::string deliveredEntry(const std::string& path, uint64_t bytes) {
  return path + "\t" + std::to_string(bytes);
}

// The entries of the note in `folder` (none when there is no note).
std::vector<std::string> readDeliveredNote(const std::string& folder) {
  std::vector<uint8_t> text;
  std::vector<std::string> entries;
  if (platform::readRegularFile(platform::joinPath(folder, UploadCache::kDeliveredNote),
                                1u << 20, platform::Links::Refuse,
                                text) != platform::ReadStatus::Ok)
    return entries;
  std::string line;
  for (uint8_t c : text) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
    } else if (!line.empty()) {
      entries.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) entries.push_back(line);
  return entries;
}

}  // namespace

UploadCache::UploadCache(std::string folder, std::vector<std::string> fallbacks,
                         std::vector<std::string> types)
    : mFolder(std::move(folder)), mFallbacks(std::move(fallbacks)), mTypes(std::move(types)) {}

std::shared_ptr<UploadCache> UploadCache::inDocumentsFolder() {
  return std::make_shared<UploadCache>(platform::documentsFolder(), standardFallbackFolders());
}

std::vector<std::string> UploadCache::standardFallbackFolders() {
  std::vector<std::string> folders;
  for (const std::string& f : {platform::stateFolder(), platform::privateTempFolder()})
    if (!f.empty()) folders.push_back(f);
  return folders;
}

bool UploadCache::takesType(const std::string& type) const {
  return plainTypeName(type) && std::find(mTypes.begin(), mTypes.end(), type) != mTypes.end();
}

std::string UploadCache::payloadType(const std::string& name) const {
  if (cachedAt(name) < 0) return std::string();
  const std::string type = name.substr(0, name.rfind('-'));
  return takesType(type) ? type : std::string();
}

bool UploadCache::writesFile(const std::string& name) const {
  if (name == kDeliveredNote) return true;
  if (endsWith(name, kRefusalsSuffix))
    return !payloadType(name.substr(0, name.size() - std::strlen(kRefusalsSuffix))).empty();
  return !payloadType(name).empty();
}

int UploadCache::removeStaleTemporaries(
    const std::function<bool(const std::string&)>& alsoInFolder) const {
  int removed = 0;
  for (const std::string& folder : cacheFolders()) {
    if (folder.empty() || !readsFrom(folder)) continue;
    const bool shared = folder == mFolder && alsoInFolder;
    removed += platform::removeStaleTemporaries(folder, [&](const std::string& name) {
      return writesFile(name) || (shared && alsoInFolder(name));
    });
  }
  return removed;
}

std::vector<std::string> UploadCache::cacheFolders() const {
  std::vector<std::string> folders{mFolder};
  for (const std::string& f : mFallbacks)
    if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end())
      folders.push_back(f);
  return folders;
}

bool UploadCache::readsFrom(const std::string& folder) const {
  // A fallback may sit in a shared place: only a folder of our own.
  return folder == mFolder || platform::isPrivateFolder(folder);
}

std::vector<std::string> UploadCache::budgetFolders() const {
  std::vector<std::string> folders;
  for (const std::string& f : cacheFolders()) {
    if (!readsFrom(f)) continue;
    folders.push_back(f);
    folders.push_back(platform::joinPath(f, kRefusedFolder));
  }
  return folders;
}

bool UploadCache::storeIn(const std::string& folder, const std::string& type,
                          const std::vector<uint8_t>& data, std::string* written,
                          std::string* why) {
  const auto refused = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  try {
    if (!takesType(type)) return refused("not a record type this program uploads");
    if (folder.empty()) return refused("no folder");
    if (!platform::makeFolders(folder)) return refused(std::strerror(errno));
    if (!readsFrom(folder)) return refused("not a private folder of this user");
    int64_t stamp = Constants::GetCurrentTime();
    // Two payloads cached in the same millisecond get the next free number.
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
      const std::string name = type + "-" + std::to_string(stamp) + kPayloadSuffix;
      const std::string path = platform::joinPath(folder, name);
      bool existed = false;
      errno = 0;
      if (platform::writeNewFileAtomically(path, data.data(), data.size(), &existed)) {
        if (written) *written = name;
        // Held to its size on every path, a server set or not.
        cap(path);
        return true;
      }
      if (!existed)  // the write itself failed, not the name
        return refused(errno != 0 ? std::strerror(errno) : "the write stopped short");
    }
    return refused("no free name");
  } catch (const std::exception& e) {
    return refused(e.what());
  }
}

bool UploadCache::keep(const std::string& type, const std::vector<uint8_t>& data,
                       std::string* folder, std::string* name, std::string* why) {
  if (why) why->clear();
  for (const std::string& f : cacheFolders()) {
    std::string reason;
    if (!storeIn(f, type, data, name, &reason)) {
      if (why && !f.empty()) *why += (why->empty() ? "" : "; ") + f + ": " + reason;
      continue;
    }
    if (folder) *folder = f;
    if (f != mFolder)
      platform::logLine("%s payload could not be cached in %s; cached in %s instead",
                        type.c_str(), mFolder.c_str(), f.c_str());
    return true;
  }
  return false;
}

bool UploadCache::cap(const std::string& justWritten) {
  struct Entry {
    long long at;
    std::string name;
    std::string folder;
    std::string path;
    uint64_t bytes;
  };
  std::vector<Entry> payloads;
  uint64_t total = 0;
  for (const std::string& folder : budgetFolders()) {
    std::vector<std::string> names;
    if (!platform::listFolder(folder, names)) continue;
    for (const std::string& name : names) {
      const std::string path = platform::joinPath(folder, name);
      if (endsWith(name, kRefusalsSuffix)) {
        // A counter whose payload is gone goes too; anything else of that
        // name is not ours.
        const std::string payload = name.substr(0, name.size() - std::strlen(kRefusalsSuffix));
        if (!payloadType(payload).empty() &&
            !platform::fileExists(platform::joinPath(folder, payload)))
          platform::removeFile(path);
        continue;
      }
      if (payloadType(name).empty()) continue;
      struct stat st {};
      // Anything else under a payload's name (and junk too large to be one)
      // is moved aside by a pass, never deleted here.
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
          static_cast<uint64_t>(st.st_size) > kMaxPayloadBytes || !fileStartsAsGzip(path))
        continue;
      payloads.push_back(
          Entry{cachedAt(name), name, folder, path, static_cast<uint64_t>(st.st_size)});
      total += static_cast<uint64_t>(st.st_size);
    }
  }
  if (total <= kMaxCacheBytes) {
    std::lock_guard<std::mutex> lock(mLock);
    mSaidOverBudget = false;
    return !payloads.empty();
  }
  // A stamp after now was made by a clock that ran ahead (or by this one
  // before it was set back): its age is unknown, and taking it for the
  // newest would drop every new drive at once. Such payloads go first. (A
  // stamp a moment ahead is one moved on past a name already taken.)
  const int64_t ahead = Constants::GetCurrentTime() + 60 * 1000;
  std::sort(payloads.begin(), payloads.end(), [ahead](const Entry& a, const Entry& b) {
    const bool aAhead = a.at > ahead, bAhead = b.at > ahead;
    if (aAhead != bAhead) return aAhead;
    return a.at != b.at ? a.at < b.at : a.name < b.name;
  });
  const Entry* keptFrom = nullptr;
  for (const Entry& e : payloads) {
    if (total <= kMaxCacheBytes) break;
    // Passing over a payload that stays to drop a newer one would spend the
    // drives the budget is there to keep: the newest, the one just written
    // first of all.
    if (e.path == justWritten ||
        (!platform::removeFile(e.path) && platform::fileExists(e.path))) {
      keptFrom = &e;
      break;
    }
    platform::removeFile(e.path + kRefusalsSuffix);
    total -= e.bytes;
    platform::logLine("Cache above %llu bytes: dropped the oldest payload %s (%llu bytes) from %s",
                      static_cast<unsigned long long>(kMaxCacheBytes), e.name.c_str(),
                      static_cast<unsigned long long>(e.bytes), e.folder.c_str());
  }
  bool say = false;
  {
    std::lock_guard<std::mutex> lock(mLock);
    say = keptFrom && !mSaidOverBudget;
    mSaidOverBudget = keptFrom != nullptr;
  }
  if (say)
    platform::logLine("Cache above %llu bytes (%llu bytes of payloads) cannot be trimmed: %s in %s "
                      "%s, so it and every newer payload are kept",
                      static_cast<unsigned long long>(kMaxCacheBytes),
                      static_cast<unsigned long long>(total), keptFrom->name.c_str(),
                      keptFrom->folder.c_str(),
                      keptFrom->path == justWritten ? "was just written" : "cannot be removed");
  return true;
}

bool UploadCache::postEach(const std::function<bool()>& more, const Post& post) {
  bool result = false;
  for (const std::string& folder : cacheFolders())
    if (readsFrom(folder) && postFolder(folder, more, post)) result = true;
  return result;
}

bool UploadCache::postFolder(const std::string& folder, const std::function<bool()>& more,
                             const Post& post) {
  bool result = false;
  std::vector<std::string> names;
  try {
    if (!platform::listFolder(folder, names)) return result;
  } catch (const std::exception&) {
    return result;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!more()) break;
    try {
      const std::string type = payloadType(name);
      if (type.empty()) continue;  // not ours: left as it is
      const std::string path = platform::joinPath(folder, name);
      OpenFile file(
          ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
      std::vector<uint8_t> payload;
      platform::ReadStatus read = platform::ReadStatus::Failed;
      if (file.fd() < 0) {
        struct stat st {};
        // Gone (delivered by another pass meanwhile), or a link or a socket.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (!S_ISREG(st.st_mode)) read = platform::ReadStatus::NotRegular;
      } else {
        // The claim: a lock on the file itself, which passes of every
        // process see. One that is held is another pass's to post.
        if (::flock(file.fd(), LOCK_EX | LOCK_NB) != 0) continue;
        // Locked only once the other pass was done with it: delivered
        // (unlinked) or moved aside (the name now names something else).
        struct stat held {}, named {};
        if (::fstat(file.fd(), &held) != 0 || held.st_nlink == 0 ||
            ::lstat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev)
          continue;
        read = platform::readRegularDescriptor(file.fd(), kMaxPayloadBytes, payload);
      }
      if (read == platform::ReadStatus::NotRegular || read == platform::ReadStatus::TooLarge) {
        // Never a payload of ours: a link (whose target is not ours to
        // send), a FIFO or a folder, or junk too large to be one.
        const std::string aside = platform::moveAside(path, "rejected");
        platform::logLine("Cache entry %s is %s; moved to %s", name.c_str(),
                          read == platform::ReadStatus::TooLarge ? "too large for a payload"
                                                                 : "not a plain file",
                          aside.empty() ? "(could not be moved)" : aside.c_str());
        continue;
      }
      if (read != platform::ReadStatus::Ok) continue;
      if (!startsAsGzip(payload.data(), payload.size())) {
        // Every payload this program writes is gzip: anything else is not
        // ours to send (damaged on the way, or written by hand).
        const std::string aside = platform::moveAside(path, "rejected");
        platform::logLine("Cache entry %s is not a payload of this program (no gzip header); %s",
                          name.c_str(),
                          aside.empty() ? "not sent, and it could not be moved aside"
                                        : ("moved to " + aside).c_str());
        continue;
      }
      if (notedDelivered(path, payload.size())) {
        // Delivered before; gone now if the folder takes changes again.
        platform::removeFile(path);
        continue;
      }
      // Removed (or counted) while the lock is still held.
      const Fate fate = post(type, payload);
      if (fate == Fate::Delivered) {
        if (!platform::removeFile(path) && platform::fileExists(path))
          noteNotToSend(path, payload.size(), "was delivered");
        platform::removeFile(path + kRefusalsSuffix);
        result = true;
      } else if (fate == Fate::Refused) {
        noteRefusal(folder, name);
      } else if (fate == Fate::Abandoned) {
        platform::logLine("Upload of %s abandoned as the app quits; it stays cached in %s and is "
                          "sent at the next start (twice, if the server had taken it already)",
                          name.c_str(), folder.c_str());
      }
    } catch (const std::exception&) {
      // this file is skipped; the pass goes on
    }
  }
  return result;
}

bool UploadCache::notedDelivered(const std::string& path, uint64_t bytes) const {
  const std::string entry = deliveredEntry(path, bytes);
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mDeliveredInMemory.count(entry)) return true;
  }
  for (const std::string& folder : cacheFolders()) {
    const std::vector<std::string> noted = readDeliveredNote(folder);
    if (std::find(noted.begin(), noted.end(), entry) != noted.end()) return true;
  }
  return false;
}

void UploadCache::noteNotToSend(const std::string& path, uint64_t bytes, const std::string& what) {
  const std::string entry = deliveredEntry(path, bytes);
  // The state and temporary folders first: the cache folder is most likely
  // the one that refuses changes.
  std::vector<std::string> places(mFallbacks.begin(), mFallbacks.end());
  places.push_back(mFolder);
  for (const std::string& folder : places) {
    if (folder.empty()) continue;
    // A fallback folder may not be there yet on a machine that never needed
    // one: made now, or the note is lost with the run.
    if (folder != mFolder && !(platform::makeFolders(folder) && platform::isPrivateFolder(folder)))
      continue;
    // Payloads removed since (by hand, or once the folder took changes
    // again) leave the note.
    std::string text;
    for (const std::string& e : readDeliveredNote(folder)) {
      const std::string notedPath = e.substr(0, e.rfind('\t'));
      if (e != entry && platform::fileExists(notedPath)) text += e + "\n";
    }
    text += entry + "\n";
    if (platform::writeFileAtomically(platform::joinPath(folder, kDeliveredNote),
                                      reinterpret_cast<const uint8_t*>(text.data()),
                                      text.size())) {
      platform::logLine("%s %s but cannot be removed; noted in %s and not sent again",
                        path.c_str(), what.c_str(),
                        platform::joinPath(folder, kDeliveredNote).c_str());
      return;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mLock);
    mDeliveredInMemory.insert(entry);
  }
  platform::logLine("%s %s but cannot be removed, and no folder takes a note of it: "
                    "not sent again in this run, but sent once more at the next start",
                    path.c_str(), what.c_str());
}

void UploadCache::noteRefusal(const std::string& folder, const std::string& name) {
  const std::string path = platform::joinPath(folder, name);
  const std::string counter = path + kRefusalsSuffix;
  std::vector<uint8_t> text;
  int refusals = 0;
  if (platform::readRegularFile(counter, 64, platform::Links::Refuse, text) ==
      platform::ReadStatus::Ok)
    refusals = std::atoi(std::string(text.begin(), text.end()).c_str());
  refusals = std::max(refusals, 0) + 1;
  const std::string aside = platform::joinPath(folder, kRefusedFolder);
  const std::string target = platform::joinPath(aside, name);
  if (refusals >= kMaxRefusals && platform::makeFolders(aside) &&
      ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    platform::removeFile(counter);
    platform::logLine("%s refused %d times by the server; kept in %s, no longer sent", name.c_str(),
                      refusals, aside.c_str());
    return;
  }
  const std::string n = std::to_string(refusals);
  platform::writeFileAtomically(counter, reinterpret_cast<const uint8_t*>(n.data()), n.size());
}

void UploadCache::hold(const std::string& type, std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(mLock);
  mHeld.push_back(Held{type, std::move(bytes)});
  putBack(std::deque<Held>());
}

bool UploadCache::postHeld(const Post& post) {
  std::deque<Held> taken;
  {
    std::lock_guard<std::mutex> lock(mLock);
    taken.swap(mHeld);
  }
  if (taken.empty()) return false;
  bool result = false;
  std::deque<Held> stillHeld;
  const std::vector<std::string> folders = cacheFolders();
  for (Held& held : taken) {
    if (std::any_of(folders.begin(), folders.end(),
                    [&](const std::string& f) { return storeIn(f, held.type, held.bytes); }))
      continue;
    if (post(held.type, held.bytes) == Fate::Delivered) {
      result = true;
      continue;
    }
    stillHeld.push_back(std::move(held));
  }
  std::lock_guard<std::mutex> lock(mLock);
  putBack(std::move(stillHeld));
  return result;
}

// With mLock held: puts `older` in front of the payloads held meanwhile;
// past the memory limit the oldest are dropped, each with a log line.
void UploadCache::putBack(std::deque<Held> older) {
  for (Held& payload : mHeld) older.push_back(std::move(payload));
  size_t total = 0;
  for (const Held& payload : older) total += payload.bytes.size();
  while (total > kMaxHeldBytes && !older.empty()) {
    total -= older.front().bytes.size();
    platform::logLine("Uncached %s payload of %zu bytes dropped: too many waiting in memory",
                      older.front().type.c_str(), older.front().bytes.size());
    older.pop_front();
  }
  mHeld.swap(older);
}

size_t UploadCache::payloadsOnlyInMemory() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mHeld.size();
}
