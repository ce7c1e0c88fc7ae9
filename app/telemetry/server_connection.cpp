#include "app/telemetry/server_connection.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <set>

#include "app/telemetry/constants.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/settings_store.h"

namespace {

// The scramble table; the server holds the same one.
const uint16_t KEY[64] = {
    0x3A7C, 0x91E4, 0x5B12, 0xC86F, 0x0D39, 0x7EA1, 0xE255, 0x48C7, 0xB31E, 0x6F83, 0x14DA,
    0xA96C, 0x5720, 0xFC4B, 0x82B5, 0x2E97, 0xD10A, 0x66F3, 0x3B5D, 0x9C28, 0x07E6, 0xF471,
    0x58AC, 0xAB03, 0x1D8F, 0xE6D4, 0x7239, 0x4F62, 0xC5B0, 0x31CE, 0x8A17, 0x6D45, 0x13F8,
    0xBF2B, 0x4486, 0xD95F, 0x2C31, 0x97CA, 0x605E, 0xEB94, 0x0F27, 0x7A6D, 0xA5B3, 0x3608,
    0xCE7F, 0x52E1, 0x8934, 0x1BA9, 0xF05C, 0x64D2, 0x2A1F, 0xB78B, 0x4D66, 0xD2F0, 0x7F3A,
    0x0AC5, 0x9E48, 0x35B7, 0xE813, 0x5C9E, 0xA721, 0x1E74, 0x83DD, 0x6B0F};

// Servers in trouble, by upload address and cache folder: failures in a
// row, and the time (ms since 1970) before which no pass posts to it.
struct BackOff {
  int failures = 0;
  int64_t notBefore = 0;
  int64_t wait = 0;  // how long it was set for
};
std::mutex gBackOffLock;
std::map<std::string, BackOff> gBackOff;

int64_t backOffUntil(const std::string& key) {
  std::lock_guard<std::mutex> lock(gBackOffLock);
  auto it = gBackOff.find(key);
  if (it == gBackOff.end()) return 0;
  // Further ahead than it was set for: the clock was set back meanwhile,
  // and the wait would last as long again. It is over.
  if (it->second.notBefore - Constants::GetCurrentTime() > it->second.wait) return 0;
  return it->second.notBefore;
}

void noteServerTrouble(const std::string& key, const std::string& url) {
  std::lock_guard<std::mutex> lock(gBackOffLock);
  BackOff& b = gBackOff[key];
  b.failures = std::min(b.failures + 1, 30);
  int64_t wait = ServerConnection::kFirstBackOffMillis;
  for (int i = 1; i < b.failures && wait < ServerConnection::kMaxBackOffMillis; ++i) wait *= 2;
  wait = std::min(wait, ServerConnection::kMaxBackOffMillis);
  b.notBefore = Constants::GetCurrentTime() + wait;
  b.wait = wait;
  platform::logLine("Statistics server %s failed (%d in a row); payloads stay cached, next try in %lld s",
                    url.c_str(), b.failures, static_cast<long long>(wait / 1000));
}

void noteServerAnswered(const std::string& key) {
  std::lock_guard<std::mutex> lock(gBackOffLock);
  gBackOff.erase(key);
}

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

// Payloads that could not be cached, oldest first, waiting for the next pass.
struct HeldPayload {
  std::string type;
  std::vector<uint8_t> bytes;
};
// Kept per cache folder: a pass takes those of the folder it works on.
std::mutex gHeldLock;
std::map<std::string, std::deque<HeldPayload>> gHeld;

std::deque<HeldPayload> takeHeldPayloads(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gHeldLock);
  std::deque<HeldPayload> taken;
  auto it = gHeld.find(folder);
  if (it != gHeld.end()) {
    taken.swap(it->second);
    gHeld.erase(it);
  }
  return taken;
}

// Puts payloads back in front of any held meanwhile; past the memory limit
// the oldest are dropped, each with a log line.
void holdPayloads(const std::string& folder, std::deque<HeldPayload> older) {
  std::lock_guard<std::mutex> lock(gHeldLock);
  std::deque<HeldPayload>& held = gHeld[folder];
  for (auto& payload : held) older.push_back(std::move(payload));
  size_t total = 0;
  for (const auto& payload : older) total += payload.bytes.size();
  while (total > ServerConnection::kMaxHeldBytes && !older.empty()) {
    total -= older.front().bytes.size();
    platform::logLine("Uncached %s payload of %zu bytes dropped: too many waiting in memory",
                      older.front().type.c_str(), older.front().bytes.size());
    older.pop_front();
  }
  held.swap(older);
}

// True the first time `what` is said of the server `url` in this process:
// what holds for every request to a server is logged once, not at each.
bool firstTimeFor(const std::string& what, const std::string& url) {
  static std::mutex toldLock;
  static std::set<std::string> told;
  std::lock_guard<std::mutex> lock(toldLock);
  return told.insert(what + "\n" + url).second;
}

// Payloads delivered but not removable whose note no folder took: known for
// this run only. Entries are "<path>\t<bytes>".
std::mutex gDeliveredLock;
std::set<std::string> gDeliveredInMemory;

std::string deliveredEntry(const std::string& path, uint64_t bytes) {
  return path + "\t" + std::to_string(bytes);
}

// The entries of the note in `folder` (none when there is no note).
std::vector<std::string> readDeliveredNote(const std::string& folder) {
  std::vector<uint8_t> text;
  std::vector<std::string> entries;
  if (platform::readRegularFile(platform::joinPath(folder, ServerConnection::kDeliveredNote),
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

// A record type names a cache file and travels as a form value: it must be
// a plain name, never a path or anything that could break the form.
bool plainTypeName(const std::string& type) {
  if (type.empty() || type == "." || type == "..") return false;
  for (unsigned char c : type)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '"' || c == '\\') return false;
  return true;
}

// Beside a cached payload: how often the server refused it.
const char* const kRefusalsSuffix = ".refusals";

// The caching time in a cache file's name ("<type>-<ms>.vlm"); -1 if none.
long long cachedAt(const std::string& name) {
  const size_t dash = name.rfind('-');
  if (dash == std::string::npos || name.size() < 4) return -1;
  const std::string digits = name.substr(dash + 1, name.size() - 4 - dash - 1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::atoll(digits.c_str());
}

// Every payload this program writes is gzip.
bool startsAsGzip(const uint8_t* bytes, size_t size) {
  return size >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

// True when `name` is a cache file's ("<type>-<ms>.vlm") and the regular
// file at `path` starts as every payload does, with the gzip magic.
bool cachedPayload(const std::string& path, const std::string& name) {
  const size_t dash = name.rfind('-');
  if (cachedAt(name) < 0 || !plainTypeName(name.substr(0, dash))) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return false;
  uint8_t magic[2] = {0, 0};
  const bool gzip = ::read(fd, magic, 2) == 2 && startsAsGzip(magic, 2);
  ::close(fd);
  return gzip;
}

// Keeps the payloads of every folder in `folders` within the cache's size,
// one budget over them all: the oldest go first, wherever they are, each
// logged. Counters whose payload is gone go too. True when payloads are
// left.
bool capCachedPayloads(const std::vector<std::string>& folders) {
  struct Entry {
    long long at;
    std::string name;
    std::string folder;
    std::string path;
    uint64_t bytes;
  };
  std::vector<Entry> payloads;
  uint64_t total = 0;
  for (const std::string& folder : folders) {
    std::vector<std::string> names;
    if (!platform::listFolder(folder, names)) continue;
    for (const std::string& name : names) {
      const std::string path = platform::joinPath(folder, name);
      const size_t n = std::strlen(kRefusalsSuffix);
      if (name.size() > n && name.compare(name.size() - n, n, kRefusalsSuffix) == 0) {
        if (!platform::fileExists(path.substr(0, path.size() - n))) platform::removeFile(path);
        continue;
      }
      if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".vlm") != 0) continue;
      struct stat st {};
      // Anything else (and junk too large to be a payload) is moved aside by
      // the pass, never deleted here.
      if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
          static_cast<uint64_t>(st.st_size) > ServerConnection::kMaxPayloadBytes)
        continue;
      // Only what this program wrote is dropped: the user's own ".vlm" files
      // in the documents folder are not the cache's to spend.
      if (!cachedPayload(path, name)) continue;
      payloads.push_back(
          Entry{cachedAt(name), name, folder, path, static_cast<uint64_t>(st.st_size)});
      total += static_cast<uint64_t>(st.st_size);
    }
  }
  if (total <= ServerConnection::kMaxCacheBytes) return !payloads.empty();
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
  for (const Entry& e : payloads) {
    if (total <= ServerConnection::kMaxCacheBytes) break;
    if (!platform::removeFile(e.path)) continue;
    platform::removeFile(e.path + kRefusalsSuffix);
    total -= e.bytes;
    platform::logLine("Cache above %llu bytes: dropped the oldest payload %s (%llu bytes) from %s",
                      static_cast<unsigned long long>(ServerConnection::kMaxCacheBytes),
                      e.name.c_str(), static_cast<unsigned long long>(e.bytes),
                      e.folder.c_str());
  }
  return true;
}

const char* zlibErrorText(int code) {
  switch (code) {
    case Z_ERRNO: return "File system error.";
    case Z_STREAM_ERROR: return "Invalid stream state or parameter.";
    case Z_DATA_ERROR: return "Input data corrupted.";
    case Z_MEM_ERROR: return "Out of memory.";
    case Z_BUF_ERROR: return "Output buffer too small.";
    case Z_VERSION_ERROR: return "Incompatible zlib version.";
    default: return "Unknown error code.";
  }
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {  // bracketed IPv6 literal
    if (host.back() != ']' || host.size() < 4) return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](unsigned char c) {
      return std::isxdigit(c) || c == ':' || c == '.';
    });
  }
  return std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-';
  });
}

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n\v\f";
  const size_t b = text.find_first_not_of(space);
  if (b == std::string::npos) return std::string();
  const size_t e = text.find_last_not_of(space);
  return text.substr(b, e - b + 1);
}

}  // namespace

bool isValidUtf8(const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

ServerAddress ServerAddress::fromSettings() {
  return fromSettings(platform::SettingsStore::standard());
}

ServerAddress ServerAddress::fromSettings(const platform::SettingsStore& store) {
  ServerAddress a;
  if (auto scheme = store.stringForKey(kSchemeKey)) a.scheme = *scheme;
  if (auto host = store.stringForKey(kHostKey)) a.host = *host;
  const long long port = store.integerForKey(kPortKey);
  a.port = port > 0 && port < 65536 ? static_cast<int>(port) : (port == 0 ? 0 : -1);
  return a;
}

std::string ServerAddress::baseUrl() const {
  if (scheme != "http" && scheme != "https") return std::string();
  if (!plainHost(host) || port < 0 || port > 65535) return std::string();
  std::string url = scheme + "://" + host;
  if (port > 0) url += ":" + std::to_string(port);
  return url;
}

std::string ServerAddress::uploadUrl() const { return urlWithPath(ServerConnection::kUploadPath); }

std::string ServerAddress::urlWithPath(const std::string& path) const {
  const std::string base = baseUrl();
  return base.empty() ? base : base + path;
}

ServerConnection::ServerConnection()
    : ServerConnection(ServerAddress::fromSettings(), platform::documentsFolder()) {
  mFallbacks = standardFallbackFolders();
}

ServerConnection::ServerConnection(ServerAddress address, std::string cacheFolder,
                                   long timeoutSeconds)
    : mAddress(std::move(address)), mFolder(std::move(cacheFolder)),
      mTimeoutSeconds(timeoutSeconds > 0 ? timeoutSeconds : kTimeoutSeconds) {}

void UploadAbandon::abandon() {
  std::lock_guard<std::mutex> lock(mLock);
  mFlag = true;
  mWake.notify_all();
}

bool UploadAbandon::waitFor(std::chrono::milliseconds delay) const {
  std::unique_lock<std::mutex> lock(mLock);
  return mWake.wait_for(lock, delay, [this] { return mFlag.load(); });
}

bool ServerConnection::waitBeforePass(std::chrono::milliseconds delay) const {
  if (!mAbandon) {
    std::this_thread::sleep_for(delay);
    return true;
  }
  return !mAbandon->waitFor(delay);
}

size_t ServerConnection::payloadsOnlyInMemory() {
  std::lock_guard<std::mutex> lock(gHeldLock);
  size_t n = 0;
  for (const auto& [folder, held] : gHeld) n += held.size();
  return n;
}

std::vector<std::string> ServerConnection::CacheFolders() const {
  std::vector<std::string> folders{mFolder};
  for (const std::string& f : mFallbacks)
    if (!f.empty() && std::find(folders.begin(), folders.end(), f) == folders.end())
      folders.push_back(f);
  return folders;
}

std::vector<std::string> ServerConnection::BudgetFolders() const {
  std::vector<std::string> folders;
  for (const std::string& f : CacheFolders()) {
    // A fallback that is not a folder of our own holds nothing of ours.
    if (f != mFolder && !platform::isPrivateFolder(f)) continue;
    folders.push_back(f);
    folders.push_back(platform::joinPath(f, kRefusedFolder));
  }
  return folders;
}

bool ServerConnection::NotedDelivered(const std::string& path, uint64_t bytes) const {
  const std::string entry = deliveredEntry(path, bytes);
  {
    std::lock_guard<std::mutex> lock(gDeliveredLock);
    if (gDeliveredInMemory.count(entry)) return true;
  }
  for (const std::string& folder : CacheFolders()) {
    const std::vector<std::string> noted = readDeliveredNote(folder);
    if (std::find(noted.begin(), noted.end(), entry) != noted.end()) return true;
  }
  return false;
}

void ServerConnection::NoteDelivered(const std::string& path, uint64_t bytes) {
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
      platform::logLine("%s was delivered but cannot be removed; noted in %s and not sent again",
                        path.c_str(), platform::joinPath(folder, kDeliveredNote).c_str());
      return;
    }
  }
  std::lock_guard<std::mutex> lock(gDeliveredLock);
  gDeliveredInMemory.insert(entry);
  platform::logLine("%s was delivered but cannot be removed, and no folder takes a note of it: "
                    "not sent again in this run, but sent once more at the next start",
                    path.c_str());
}

std::vector<std::string> ServerConnection::standardFallbackFolders() {
  std::vector<std::string> folders;
  for (const std::string& f : {platform::stateFolder(), platform::privateTempFolder()})
    if (!f.empty()) folders.push_back(f);
  return folders;
}

// One upload pass: its time runs out one time-out after it began, or at
// once when the server is in trouble.
struct ServerConnection::Pass {
  Pass(long timeoutSeconds, const UploadAbandon* abandon)
      : deadline(std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds)),
        abandon(abandon) {}
  // Milliseconds left, 0 when the pass is over.
  long millisLeft() const {
    if (stopped || (abandon && abandon->abandoned())) return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<long>(left.count()) : 0;
  }
  std::chrono::steady_clock::time_point deadline;
  const UploadAbandon* abandon;
  bool stopped = false;
};

bool ServerConnection::Send(const std::string& type, const std::string& data, bool onlyCache) {
  // Lengths travel as int: a document beyond that is refused, never cut.
  if (data.size() > static_cast<size_t>(INT32_MAX)) return false;
  std::vector<uint8_t> bytes(data.begin(), data.end());
  EncodeDecode(bytes.data(), static_cast<int>(bytes.size()));
  auto compressed = CompressData(bytes.data(), static_cast<int>(bytes.size()));
  if (!compressed) return false;
  if (compressed->size() > kMaxPayloadBytes) {
    platform::logLine("%s payload of %zu bytes is above the upload limit; not sent", type.c_str(),
                      compressed->size());
    return false;
  }
  if (!plainTypeName(type)) return false;
  bool cached = CacheData(type, *compressed);
  // The documents folder does not take it: the next place that does keeps
  // the drive on disk, so closing the app does not lose it.
  for (size_t i = 0; !cached && i < mFallbacks.size(); ++i) {
    if (mFallbacks[i] == mFolder || !CacheDataIn(mFallbacks[i], type, *compressed)) continue;
    cached = true;
    platform::logLine("%s payload could not be cached in %s; cached in %s instead", type.c_str(),
                      mFolder.c_str(), mFallbacks[i].c_str());
  }
  if (cached) {
    if (onlyCache) return true;
    return SendCachedData();
  }
  // The payload has no copy on disk: post it now rather than lose the
  // drive, and keep it in memory for a later pass of this run if that
  // fails too.
  platform::logLine("%s payload could not be cached in %s nor in any fallback folder; posting "
                    "it without a copy on disk",
                    type.c_str(), mFolder.c_str());
  bool delivered = false;
  if (!onlyCache) {
    Pass pass(mTimeoutSeconds, mAbandon.get());
    const std::string url = mAddress.uploadUrl();
    if (!url.empty() && backOffUntil(url + "\n" + mFolder) <= Constants::GetCurrentTime())
      delivered = PostPayload(type, *compressed, pass);
    RunPass(pass);  // older payloads, in what is left of the time-out
  }
  if (!delivered) {
    platform::logLine("%s payload not delivered and could not be kept: no folder takes it, so "
                      "the drive is lost when the app quits (a later send or start-up flush of "
                      "this run still tries it)",
                      type.c_str());
    std::deque<HeldPayload> one;
    one.push_back(HeldPayload{type, std::move(*compressed)});
    holdPayloads(mFolder, std::move(one));
  }
  return delivered;
}

uint8_t* ServerConnection::EncodeDecode(uint8_t* bytes, int length) {
  if (!bytes) return bytes;
  for (int i = 0; i < length; ++i) bytes[i] ^= static_cast<uint8_t>(KEY[i % 64] & 0xFF);
  return bytes;
}

std::optional<std::vector<uint8_t>> ServerConnection::CompressData(const uint8_t* bytes,
                                                                   int length) {
  const char* op = "CompressData";
  if (!bytes || length <= 0) {
    platform::logLine("%s: Error: Can't compress an empty or null NSData object.", op);
    return std::nullopt;
  }
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(length);
  int rc = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    platform::logLine("%s: deflateInit2() Error: \"%s\" Message: \"%s\"", op, zlibErrorText(rc),
                      stream.msg ? stream.msg : "");
    return std::nullopt;
  }
  // Sized by zlib's own bound (gzip wrapper included), so even a payload of
  // a few bytes fits; grown only if the library ever asks for more.
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(length)));
  for (;;) {
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
    rc = deflate(&stream, Z_FINISH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK || (rc == Z_BUF_ERROR && stream.avail_out == 0)) {
      out.resize(out.size() * 2);
      continue;
    }
    platform::logLine("%s: deflate() Error: \"%s\" Message: \"%s\"", op, zlibErrorText(rc),
                      stream.msg ? stream.msg : "");
    deflateEnd(&stream);
    return std::nullopt;
  }
  out.resize(stream.total_out);
  deflateEnd(&stream);
  platform::logLine("%s: Compressed file from %d KB to %d KB", op, length / 1024,
                    static_cast<int>(out.size() / 1024));
  return out;
}

bool ServerConnection::CacheData(const std::string& type, const std::vector<uint8_t>& data) {
  return CacheDataIn(mFolder, type, data);
}

bool ServerConnection::CacheDataIn(const std::string& folder, const std::string& type,
                                   const std::vector<uint8_t>& data) {
  try {
    if (!plainTypeName(type)) return false;
    if (!platform::makeFolders(folder)) return false;
    // A fallback may sit in a shared place: only a folder of our own.
    if (folder != mFolder && !platform::isPrivateFolder(folder)) return false;
    int64_t stamp = Constants::GetCurrentTime();
    // Two payloads cached in the same millisecond get the next free number.
    for (int attempt = 0; attempt < 1000; ++attempt, ++stamp) {
      const std::string name = type + "-" + std::to_string(stamp) + ".vlm";
      bool existed = false;
      if (platform::writeNewFileAtomically(platform::joinPath(folder, name), data.data(),
                                           data.size(), &existed)) {
        mLastCacheFile = name;
        mLastCacheFolder = folder;
        // Held to its size on every path, a server set or not.
        capCachedPayloads(BudgetFolders());
        return true;
      }
      if (!existed) return false;  // the write itself failed
    }
    return false;
  } catch (const std::exception&) {
    return false;
  }
}

bool ServerConnection::SendCachedData() {
  Pass pass(mTimeoutSeconds, mAbandon.get());
  return RunPass(pass);
}

bool ServerConnection::PostPayload(const std::string& type, const std::vector<uint8_t>& payload,
                                   Pass& pass, Outcome* result) {
  Outcome scratch = Outcome::NoReply;
  Outcome& outcome = result ? *result : scratch;
  outcome = Outcome::NoReply;
  const long millis = pass.millisLeft();
  if (millis <= 0) return false;
  const FieldMap fields = {{"datatype", type}, {"uploadedfile", std::string()}};
  const bool delivered = ConnectWithin(fields, payload, millis, &outcome).has_value();
  const std::string url = mAddress.uploadUrl();
  const std::string key = url + "\n" + mFolder;
  if (outcome == Outcome::TryLater) {
    // A server in trouble will not do better for the next payload: the
    // rest waits until the back-off has passed.
    pass.stopped = true;
    noteServerTrouble(key, url);
  } else if (outcome == Outcome::Abandoned) {
    pass.stopped = true;  // the app is quitting: nothing more this pass
  } else if (outcome != Outcome::NoReply) {
    noteServerAnswered(key);
  }
  return delivered;
}

bool ServerConnection::RunPass(Pass& pass) {
  bool result = false;
  const std::string url = mAddress.uploadUrl();
  const bool serverSet = !url.empty();
  const int64_t waitUntil = serverSet ? backOffUntil(url + "\n" + mFolder) : 0;
  const bool backingOff = waitUntil > Constants::GetCurrentTime();

  const std::vector<std::string> folders = CacheFolders();

  // Payloads held in memory go to a cache folder if one takes them now, else
  // straight to the server.
  std::deque<HeldPayload> stillHeld;
  for (HeldPayload& held : takeHeldPayloads(mFolder)) {
    if (std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
          return CacheDataIn(f, held.type, held.bytes);
        }))
      continue;
    if (serverSet && !backingOff && PostPayload(held.type, held.bytes, pass)) {
      result = true;
      continue;
    }
    stillHeld.push_back(std::move(held));
  }
  if (!stillHeld.empty()) holdPayloads(mFolder, std::move(stillHeld));

  bool anyCached = false;
  try {
    anyCached = capCachedPayloads(BudgetFolders());
  } catch (const std::exception&) {
  }
  if (!serverSet) {
    if (anyCached && mAddress.host.empty())
      platform::logLine("Statistics server address not set: payloads stay cached");
    else if (anyCached)
      platform::logLine("Statistics server address in the settings is not usable (%s \"http\" or "
                        "\"https\", %s a name or address alone, %s 1 to 65535): payloads stay "
                        "cached",
                        ServerAddress::kSchemeKey, ServerAddress::kHostKey,
                        ServerAddress::kPortKey);
    return result;
  }
  if (backingOff) {
    if (anyCached)
      platform::logLine("Statistics server failed lately: payloads stay cached for %lld s more",
                        static_cast<long long>((waitUntil - Constants::GetCurrentTime()) / 1000));
    return result;
  }
  for (const std::string& folder : folders)
    if ((folder == mFolder || platform::isPrivateFolder(folder)) && PostFolder(folder, pass))
      result = true;
  return result;
}

bool ServerConnection::PostFolder(const std::string& folder, Pass& pass) {
  bool result = false;
  std::vector<std::string> names;
  try {
    if (!platform::listFolder(folder, names)) return result;
  } catch (const std::exception&) {
    return result;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (pass.millisLeft() <= 0) break;
    if (!endsWith(name, ".vlm")) continue;
    try {
      // The type is everything before the time stamp's dash: a type may
      // hold dashes of its own.
      const size_t dash = name.rfind('-');
      if (dash == std::string::npos) continue;
      const std::string type = name.substr(0, dash);
      if (!plainTypeName(type)) continue;
      const std::string path = platform::joinPath(folder, name);
      OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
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
        // ours to send (the user's file, or one damaged on the way).
        const std::string aside = platform::moveAside(path, "rejected");
        platform::logLine("Cache entry %s is not a payload of this program (no gzip header); %s",
                          name.c_str(),
                          aside.empty() ? "not sent, and it could not be moved aside"
                                        : ("moved to " + aside).c_str());
        continue;
      }
      if (NotedDelivered(path, payload.size())) {
        // Delivered before; gone now if the folder takes changes again.
        platform::removeFile(path);
        continue;
      }
      Outcome outcome = Outcome::NoReply;
      // Removed (or counted) while the lock is still held.
      if (PostPayload(type, payload, pass, &outcome)) {
        if (!platform::removeFile(path) && platform::fileExists(path))
          NoteDelivered(path, payload.size());
        platform::removeFile(path + kRefusalsSuffix);
        result = true;
      } else if (outcome == Outcome::Refused) {
        NoteRefusal(folder, name);
      } else if (outcome == Outcome::Abandoned) {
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

void ServerConnection::NoteRefusal(const std::string& folder, const std::string& name) {
  const std::string path = platform::joinPath(folder, name);
  const std::string counter = path + kRefusalsSuffix;
  std::vector<uint8_t> text;
  int refusals = 0;
  if (platform::readRegularFile(counter, 64, platform::Links::Refuse, text) ==
      platform::ReadStatus::Ok)
    refusals = std::atoi(std::string(text.begin(), text.end()).c_str());
  refusals = std::max(refusals, 0) + 1;
  if (refusals < kMaxRefusals) {
    const std::string n = std::to_string(refusals);
    platform::writeFileAtomically(counter, reinterpret_cast<const uint8_t*>(n.data()), n.size());
    return;
  }
  const std::string aside = platform::joinPath(folder, kRefusedFolder);
  const std::string target = platform::joinPath(aside, name);
  if (platform::makeFolders(aside) &&
      ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    platform::removeFile(counter);
    platform::logLine("%s refused %d times by the server; kept in %s, no longer sent", name.c_str(),
                      refusals, aside.c_str());
  } else {
    const std::string n = std::to_string(refusals);
    platform::writeFileAtomically(counter, reinterpret_cast<const uint8_t*>(n.data()), n.size());
  }
}

std::vector<uint8_t> ServerConnection::MultipartBody(const FieldMap& fields,
                                                     const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> body;
  auto add = [&body](const std::string& text) { body.insert(body.end(), text.begin(), text.end()); };
  const std::string boundary = kBoundary;
  for (const auto& [name, value] : fields) {
    add("--" + boundary + "\r\n");
    if (name == "uploadedfile") {
      add("Content-Disposition: form-data;name=\"" + name + "\";filename=\"dummy\";\r\n\r\n");
      body.insert(body.end(), payload.begin(), payload.end());
      add("\r\n");
    } else {
      add("Content-Disposition: form-data;name=\"" + name + "\"\r\n\r\n");
      add(value + "\r\n");
    }
  }
  add("--" + boundary + "--\r\n");
  return body;
}

std::optional<std::string> ServerConnection::Connect(const FieldMap& fields,
                                                     const std::vector<uint8_t>& payload) {
  return ConnectWithin(fields, payload, mTimeoutSeconds * 1000, nullptr);
}

std::optional<std::string> ServerConnection::ConnectWithin(const FieldMap& fields,
                                                           const std::vector<uint8_t>& payload,
                                                           long millis, Outcome* outcome) {
  Outcome scratch = Outcome::NoReply;
  Outcome& result = outcome ? *outcome : scratch;
  result = Outcome::NoReply;
  try {
    const std::string url = mAddress.uploadUrl();
    if (url.empty()) return std::nullopt;
    if (mAddress.scheme == "http" && firstTimeFor("plain http", url))
      platform::logLine("Statistics upload to %s goes over plain http, as the settings ask: "
                        "the drive record is not encrypted on the way",
                        mAddress.baseUrl().c_str());
    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeoutMillis = millis > 0 ? millis : 1;
    request.maxReplyBytes = kMaxReplyBytes;
    request.headers = {{"Connection", "Keep-Alive"},
                       {"Content-Type", std::string("multipart/form-data;boundary=") + kBoundary}};
    request.body = MultipartBody(fields, payload);
    request.abandon = mAbandon ? mAbandon->flag() : nullptr;
    const platform::HttpReply reply = platform::httpSend(request);
    if (reply.abandoned) {
      result = Outcome::Abandoned;
      return std::nullopt;
    }
    // A certificate stays bad for every try: said once.
    if (reply.tlsFailed && firstTimeFor("secure connection", url))
      platform::logLine("Statistics server %s: the secure connection failed (%s); payloads stay "
                        "cached",
                        mAddress.baseUrl().c_str(), reply.error.c_str());
    if (!reply.received) {
      // A server that does not answer in time, or a proxy that fails, may
      // do better later (logged with its back-off); a closed port or a name
      // that does not resolve costs nothing to try again, but is said once.
      if (reply.timedOut || reply.proxyFailed)
        result = Outcome::TryLater;
      else if (!reply.tlsFailed && firstTimeFor("no reply", url))
        platform::logLine("Statistics server %s gave no reply (%s); payloads stay cached",
                          mAddress.baseUrl().c_str(), reply.error.c_str());
      return std::nullopt;
    }
    const bool text = isValidUtf8(reply.body.data(), reply.body.size());
    if (reply.status >= 200 && reply.status <= 299 && text) {
      result = Outcome::Accepted;
      return trimmed(std::string(reply.body.begin(), reply.body.end()));
    }
    // Only the server's own refusal of the request counts against the
    // payload; a proxy asking for credentials (407), a request time-out
    // (408) or "too many requests" (429) say nothing about it.
    const long s = reply.status;
    const bool refusal = s >= 400 && s <= 499 && s != 407 && s != 408 && s != 429;
    result = refusal ? Outcome::Refused : Outcome::TryLater;
    return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void flushCachedUploads(std::chrono::milliseconds delay,
                        std::unique_ptr<ServerConnection> connection) {
  if (!connection) {
    std::this_thread::sleep_for(delay);
    connection = std::make_unique<ServerConnection>();
  } else if (!connection->waitBeforePass(delay)) {
    return;  // the app quit first: the payloads wait for the next start
  }
  connection->SendCachedData();
}

std::thread startCachedUploadFlush(std::chrono::milliseconds delay,
                                   std::unique_ptr<ServerConnection> connection) {
  return std::thread([delay, conn = std::move(connection)]() mutable {
    flushCachedUploads(delay, std::move(conn));
  });
}
