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

#include "app/telemetry/upload_cache.h"

class DriveKeeper;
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
// scrambled, gzip-compressed, kept in the upload cache (see UploadCache),
// then posted with every older payload the cache holds. A payload leaves
// the cache only when the server accepted it: a reply with a 2xx status,
// whatever its body (an empty one, a long one, one that is not text);
// anything else keeps it for the next pass. Only a payload no folder takes
// is posted all the same and held in the cache's memory.
//
// A pass never takes longer than one time-out: it ends when its time is
// spent or when a request timed out, and what it did not get to stays for
// the next pass.
//
// A server in trouble (a 5xx or 3xx reply, a proxy's error, a time-out) is
// tried again later: the pass ends, the payload stays, and passes to that
// server post nothing until a back-off (kFirstBackOffMillis, doubled at
// every further failure up to kMaxBackOffMillis) has passed. Only a refusal
// (a 4xx reply) counts against the payload. A failed secure connection (a
// bad certificate, a wrong name), and any other request that gets no reply,
// is logged once per server, with the reason. What is learned of a server
// (its back-off, what was said) stays with the cache for the app's run, so
// every connection made on that cache keeps to it.
class ServerConnection {
 public:
  static constexpr const char* kUploadPath = "/VelmoraServer/index.jsp";
  static constexpr const char* kBoundary = "*****";
  static constexpr long kTimeoutSeconds = 300;
  // The server answers with a short text: no more of a reply's body is
  // read (its status counts all the same).
  static constexpr size_t kMaxReplyBytes = 1u << 20;
  // The wait after a server's first failure, and the longest one.
  static constexpr int64_t kFirstBackOffMillis = UploadServers::kFirstBackOffMillis;
  static constexpr int64_t kMaxBackOffMillis = UploadServers::kMaxBackOffMillis;

  // Address from the settings store; a cache of its own in the documents
  // folder, with the standard fallback folders.
  ServerConnection();
  // Posts through `cache`, which the app keeps for its run.
  ServerConnection(ServerAddress address, std::shared_ptr<UploadCache> cache,
                   long timeoutSeconds = kTimeoutSeconds);
  // A cache of its own in `cacheFolder`, without fallback folders.
  ServerConnection(ServerAddress address, std::string cacheFolder,
                   long timeoutSeconds = kTimeoutSeconds);

  UploadCache& cache() const { return *mCache; }
  // Passes stop, and a request in flight is dropped, once `abandon` is told.
  void abandonWith(std::shared_ptr<const UploadAbandon> abandon) { mAbandon = std::move(abandon); }
  // Waits `delay` before a pass; false when abandoned meanwhile.
  bool waitBeforePass(std::chrono::milliseconds delay) const;

  bool Send(const std::string& type, const std::string& data, bool onlyCache);
  // The next Send's payload replaces the state `kept` holds of a drive
  // (whose file a pass may send from then on), rather than adding a file.
  void replaceKept(std::shared_ptr<DriveKeeper> kept) { mKeptDrive = std::move(kept); }
  // A document's payload: UTF-8 scrambled, then gzip; none when it cannot
  // be made or is above what one upload carries (logged).
  static std::optional<std::vector<uint8_t>> MakePayload(const std::string& type,
                                                         const std::string& document);

  // XOR with the fixed table, in place; its own inverse.
  static uint8_t* EncodeDecode(uint8_t* bytes, int length);
  // gzip (default level, window bits 31, memory level 8); none on failure.
  static std::optional<std::vector<uint8_t>> CompressData(const uint8_t* bytes, int length);

  // Writes a new cache file atomically in the cache folder; false when it
  // could not be written.
  bool CacheData(const std::string& type, const std::vector<uint8_t>& data);
  // Posts every cached payload once (and any held in memory); true when at
  // least one was accepted.
  bool SendCachedData();
  // Posts one form; the trimmed reply text when accepted (empty when the
  // body is not UTF-8 or not all of it was read), none otherwise.
  std::optional<std::string> Connect(const FieldMap& fields, const std::vector<uint8_t>& payload);

  // The multipart body for a field map ("uploadedfile" carries `payload`).
  static std::vector<uint8_t> MultipartBody(const FieldMap& fields,
                                            const std::vector<uint8_t>& payload);

  // Name of the cache file this connection wrote last (empty before), and
  // the folder it is in.
  const std::string& lastCacheFile() const { return mLastCacheFile; }
  const std::string& lastCacheFolder() const { return mLastCacheFolder; }

 private:
  struct Pass;
  // How a request ended, for what the pass does next.
  enum class Outcome { Accepted, Refused, TryLater, NoReply, Abandoned };
  bool RunPass(Pass& pass);
  UploadCache::Fate PostPayload(const std::string& type, const std::vector<uint8_t>& payload,
                                Pass& pass);
  std::optional<std::string> ConnectWithin(const FieldMap& fields,
                                           const std::vector<uint8_t>& payload, long millis,
                                           Outcome* outcome);
  // What is known of the servers, kept with the cache for the app's run:
  // the back-off of each (so per server and cache) and what was said once.
  UploadServers& servers() const;
  // One more failure of the server in a row: its back-off grows, logged.
  void NoteServerTrouble();

  ServerAddress mAddress;
  std::shared_ptr<UploadCache> mCache;
  long mTimeoutSeconds;
  std::string mLastCacheFile;
  std::string mLastCacheFolder;
  std::shared_ptr<const UploadAbandon> mAbandon;
  std::shared_ptr<DriveKeeper> mKeptDrive;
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
