#ifndef VELMORA_APP_TELEMETRY_SERVER_CONNECTION_H
#define VELMORA_APP_TELEMETRY_SERVER_CONNECTION_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class SettingsStore;
}

// Where statistics go. Read from the settings store; there is no built-in
// host: without one, payloads stay cached. The record names the account,
// its birthday, the device and the route, so it goes over https (the
// server's certificate and name checked) unless the settings ask for http.
struct ServerAddress {
  std::string scheme = "https";  // "https", or "http" only when the settings say so
  std::string host;             // name or address; empty = not configured
  int port = 0;                 // 0 = the scheme's default

  // The settings keys the address is read from.
  static constexpr const char* kSchemeKey = "StatisticsServerScheme";
  static constexpr const char* kHostKey = "StatisticsServerHost";
  static constexpr const char* kPortKey = "StatisticsServerPort";

  static ServerAddress fromSettings();
  static ServerAddress fromSettings(const platform::SettingsStore& store);
  // "scheme://host[:port]", or empty when the address is missing or
  // malformed (a host holding anything but a name or address, a bad port or
  // scheme).
  std::string baseUrl() const;
  // The upload URL, or empty when baseUrl() is.
  std::string uploadUrl() const;
  // The same for any path on this server (the path is taken as it is).
  std::string urlWithPath(const std::string& path) const;
};

// Told when the app quits and will not wait any longer for its uploads:
// every pass that holds it stops, and a request in flight is dropped within
// about a second. What was not delivered stays cached for the next start.
class UploadAbandon {
 public:
  void abandon();
  bool abandoned() const { return mFlag.load(); }
  // Waits `delay`, less when abandoned meanwhile; true when abandoned.
  bool waitFor(std::chrono::milliseconds delay) const;
  const std::atomic<bool>* flag() const { return &mFlag; }

 private:
  std::atomic<bool> mFlag{false};
  mutable std::mutex mLock;
  mutable std::condition_variable mWake;
};

using FieldMap = std::vector<std::pair<std::string, std::string>>;

// Carries a record's tag document to the statistics server: UTF-8 bytes,
// scrambled, gzip-compressed, cached as "<type>-<ms>.vlm" in the documents
// folder, then posted with every older cached payload. A cached payload is
// deleted only when the server accepted it (a 2xx reply whose body is
// UTF-8); anything else keeps it for the next pass.
//
// A payload that cannot be cached in the documents folder (full disk, no
// folder) goes to the next place that takes it, the fallback folders (the
// user's state folder, then a private temporary one), with a log line;
// passes post from those too. Only when none takes it is it posted all the
// same and kept in memory: the next pass caches it if it can, else posts it
// again. A pass never takes longer than one time-out: it ends when its time
// is spent or when a request timed out, and what it did not get to stays
// for the next pass. Every cache file is claimed with a lock on the file
// before it is read, so passes that run at the same time, in this process or
// another (a drive's send and the start-up flush, two windows), never post a
// payload twice and never wait for each other.
// Only regular gzip files are read from the cache and posted; anything else
// named ".vlm" (a link, a FIFO, a folder, a file this program did not write)
// or larger than kMaxPayloadBytes is moved aside under a name that no longer
// ends in ".vlm", never deleted.
// A payload the server took that cannot be removed (a read-only folder) is
// noted as delivered, in kDeliveredNote in the first of the fallback folders
// and the cache folder that takes the note (in memory for the run when none
// does), and never sent again.
//
// A server in trouble (a 5xx or 3xx reply, a proxy's error, a time-out, a
// 2xx whose body is not text) is tried again later: the pass ends, the
// payload stays, and passes to that server post nothing until a back-off
// (kFirstBackOffMillis, doubled at every further failure up to
// kMaxBackOffMillis) has passed. Only a refusal (a 4xx reply) counts, in a
// small "<file>.refusals" beside the payload; after kMaxRefusals refusals it
// is moved into the folder "refused" under the cache folder, which no pass
// retries. The cache, its refused folder and the fallback folders hold at
// most kMaxCacheBytes of payloads between them, whether or not a server is
// set: past that the oldest go first, wherever they are, each logged. Only
// this program's payloads ("<type>-<ms>.vlm", gzip) count and go; one
// stamped after now (a clock that ran ahead) counts as the oldest.
// A failed secure connection (a bad certificate, a wrong name), and any
// other request that gets no reply, is logged once per server, with the
// reason.
class ServerConnection {
 public:
  static constexpr const char* kUploadPath = "/VelmoraServer/index.jsp";
  static constexpr const char* kBoundary = "*****";
  static constexpr long kTimeoutSeconds = 300;
  // Far above any drive's payload (a few hundred KB even with many warning
  // pictures); a cache file above it is not read.
  static constexpr size_t kMaxPayloadBytes = 64u << 20;
  // The server answers with a short text; a longer reply counts as none.
  static constexpr size_t kMaxReplyBytes = 1u << 20;
  // Payloads held in memory when they could not be cached: at most this
  // many bytes in all, the oldest dropped first.
  static constexpr size_t kMaxHeldBytes = 64u << 20;
  // Refusals after which a payload is moved aside and no longer retried.
  static constexpr int kMaxRefusals = 5;
  // Payload bytes the cache keeps, and the refused folder; hundreds of drives.
  static constexpr uint64_t kMaxCacheBytes = 64u << 20;
  static constexpr const char* kRefusedFolder = "refused";
  // The note of payloads delivered but not removable.
  static constexpr const char* kDeliveredNote = "delivered-uploads.txt";
  // The wait after a server's first failure, and the longest one.
  static constexpr int64_t kFirstBackOffMillis = 30 * 1000;
  static constexpr int64_t kMaxBackOffMillis = 60 * 60 * 1000;

  // Address from the settings store, cache in the documents folder, the
  // standard fallback folders.
  ServerConnection();
  // No fallback folders unless set.
  ServerConnection(ServerAddress address, std::string cacheFolder,
                   long timeoutSeconds = kTimeoutSeconds);

  // Where payloads go, in order, when the cache folder takes none.
  void setFallbackFolders(std::vector<std::string> folders) { mFallbacks = std::move(folders); }
  // The user's state folder, then a private temporary folder (those that
  // can be named).
  static std::vector<std::string> standardFallbackFolders();
  // Passes stop, and a request in flight is dropped, once `abandon` is told.
  void abandonWith(std::shared_ptr<const UploadAbandon> abandon) { mAbandon = std::move(abandon); }
  // Waits `delay` before a pass; false when abandoned meanwhile.
  bool waitBeforePass(std::chrono::milliseconds delay) const;
  // Drives not delivered that no folder could keep: held in memory, lost
  // when the process ends.
  static size_t payloadsOnlyInMemory();

  bool Send(const std::string& type, const std::string& data, bool onlyCache);

  // XOR with the fixed table, in place; its own inverse.
  static uint8_t* EncodeDecode(uint8_t* bytes, int length);
  // gzip (default level, window bits 31, memory level 8); none on failure.
  static std::optional<std::vector<uint8_t>> CompressData(const uint8_t* bytes, int length);

  // Writes a new cache file atomically; false when it could not be written.
  bool CacheData(const std::string& type, const std::vector<uint8_t>& data);
  // Posts every cached payload once (and any held in memory); true when at
  // least one was accepted.
  bool SendCachedData();
  // Posts one form; the trimmed reply text when accepted, none otherwise.
  std::optional<std::string> Connect(const FieldMap& fields, const std::vector<uint8_t>& payload);

  // The multipart body for a field map ("uploadedfile" carries `payload`).
  static std::vector<uint8_t> MultipartBody(const FieldMap& fields,
                                            const std::vector<uint8_t>& payload);

  // Name of the cache file written last by CacheData (empty before), and
  // the folder it is in.
  const std::string& lastCacheFile() const { return mLastCacheFile; }
  const std::string& lastCacheFolder() const { return mLastCacheFolder; }

 private:
  struct Pass;
  // How a request ended, for what the pass does next.
  enum class Outcome { Accepted, Refused, TryLater, NoReply, Abandoned };
  bool CacheDataIn(const std::string& folder, const std::string& type,
                   const std::vector<uint8_t>& data);
  // The folders payloads are cached in (this one, then the usable
  // fallbacks), and with their refused folders: the cache's one budget.
  std::vector<std::string> CacheFolders() const;
  std::vector<std::string> BudgetFolders() const;
  bool RunPass(Pass& pass);
  bool PostFolder(const std::string& folder, Pass& pass);
  bool PostPayload(const std::string& type, const std::vector<uint8_t>& payload, Pass& pass,
                   Outcome* outcome = nullptr);
  // Payloads delivered that could not be removed.
  bool NotedDelivered(const std::string& path, uint64_t bytes) const;
  void NoteDelivered(const std::string& path, uint64_t bytes);
  std::optional<std::string> ConnectWithin(const FieldMap& fields,
                                           const std::vector<uint8_t>& payload, long millis,
                                           Outcome* outcome);
  // Counts a refusal of the cached file `name`; moves it aside at the limit.
  void NoteRefusal(const std::string& folder, const std::string& name);

  ServerAddress mAddress;
  std::string mFolder;
  std::vector<std::string> mFallbacks;
  long mTimeoutSeconds;
  std::string mLastCacheFile;
  std::string mLastCacheFolder;
  std::shared_ptr<const UploadAbandon> mAbandon;
};

// The start-up flush: waits `delay`, then sends every cached payload once
// (through `connection`, or a new one from the settings), on the calling
// thread.
void flushCachedUploads(std::chrono::milliseconds delay,
                        std::unique_ptr<ServerConnection> connection = nullptr);
// The same on a thread of its own; the caller joins or detaches it.
std::thread startCachedUploadFlush(std::chrono::milliseconds delay = std::chrono::seconds(1),
                                   std::unique_ptr<ServerConnection> connection = nullptr);

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const uint8_t* bytes, size_t size);

#endif
