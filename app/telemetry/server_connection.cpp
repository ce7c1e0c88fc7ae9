#include "app/telemetry/server_connection.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "app/telemetry/constants.h"
#include "app/telemetry/drive_keeper.h"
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
    : ServerConnection(ServerAddress::fromSettings(), UploadCache::inDocumentsFolder()) {}

ServerConnection::ServerConnection(ServerAddress address, std::shared_ptr<UploadCache> cache,
                                   long timeoutSeconds)
    : mAddress(std::move(address)),
      mCache(cache ? std::move(cache) : std::make_shared<UploadCache>(std::string())),
      mTimeoutSeconds(timeoutSeconds > 0 ? timeoutSeconds : kTimeoutSeconds) {}

ServerConnection::ServerConnection(ServerAddress address, std::string cacheFolder,
                                   long timeoutSeconds)
    : ServerConnection(std::move(address), std::make_shared<UploadCache>(std::move(cacheFolder)),
                       timeoutSeconds) {}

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

std::optional<std::vector<uint8_t>> ServerConnection::MakePayload(const std::string& type,
                                                                  const std::string& document) {
  // Lengths travel as int: a document beyond that is refused, never cut.
  if (document.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  std::vector<uint8_t> bytes(document.begin(), document.end());
  EncodeDecode(bytes.data(), static_cast<int>(bytes.size()));
  auto compressed = CompressData(bytes.data(), static_cast<int>(bytes.size()));
  if (compressed && compressed->size() > UploadCache::kMaxPayloadBytes) {
    platform::logLine("%s payload of %zu bytes is above the upload limit; not sent", type.c_str(),
                      compressed->size());
    return std::nullopt;
  }
  return compressed;
}

bool ServerConnection::Send(const std::string& type, const std::string& data, bool onlyCache) {
  if (!mCache->takesType(type)) {
    platform::logLine("%s is not a record type this program uploads; not sent", type.c_str());
    return false;
  }
  auto compressed = MakePayload(type, data);
  if (!compressed) return false;
  // A drive kept on disk as it went: its closing state replaces the kept
  // one under the same name, and only then may a pass send it.
  std::string why;
  if (mKeptDrive && mKeptDrive->replace(*compressed, &mLastCacheFolder, &mLastCacheFile, &why)) {
    mKeptDrive->release();
    if (onlyCache) return true;
    return SendCachedData();
  }
  // The documents folder, or the next place that takes it: the drive is on
  // disk, so closing the app does not lose it.
  if (mCache->keep(type, *compressed, &mLastCacheFolder, &mLastCacheFile,
                   why.empty() ? &why : nullptr)) {
    // A state kept earlier is now one more copy of this drive.
    if (mKeptDrive) mKeptDrive->discard();
    if (onlyCache) return true;
    return SendCachedData();
  }
  // The payload has no copy on disk: post it now rather than lose the
  // drive, and keep it in memory for a later pass of this run if that
  // fails too. Said once, with each folder's reason and what comes next
  // (not again for a drive whose run of failures was said as it went);
  // the loss itself is said as the app quits.
  const std::string url = mAddress.uploadUrl();
  const bool posting = !onlyCache && !url.empty() &&
                       servers().backOffUntil(url) <= Constants::GetCurrentTime();
  if (!mKeptDrive || !mKeptDrive->notKeptSaid())
    platform::logLine("%s payload of the drive could not be kept on disk (%s); %s", type.c_str(),
                      why.c_str(),
                      posting ? "posting it without a copy on disk"
                              : "held in memory for a later send or start-up flush of this run");
  bool delivered = false;
  if (!onlyCache) {
    Pass pass(mTimeoutSeconds, mAbandon.get());
    if (posting) {
      delivered = PostPayload(type, *compressed, pass) == UploadCache::Fate::Delivered;
      if (!delivered)
        platform::logLine("%s payload not delivered; held in memory for a later send or "
                          "start-up flush of this run",
                          type.c_str());
    }
    RunPass(pass);  // older payloads, in what is left of the time-out
  }
  if (!delivered) mCache->hold(type, std::move(*compressed));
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
  platform::logDebug("%s: Compressed file from %d KB to %d KB", op, length / 1024,
                     static_cast<int>(out.size() / 1024));
  return out;
}

bool ServerConnection::CacheData(const std::string& type, const std::vector<uint8_t>& data) {
  if (!mCache->storeIn(mCache->folder(), type, data, &mLastCacheFile)) return false;
  mLastCacheFolder = mCache->folder();
  return true;
}

bool ServerConnection::SendCachedData() {
  Pass pass(mTimeoutSeconds, mAbandon.get());
  return RunPass(pass);
}

UploadServers& ServerConnection::servers() const { return mCache->servers(); }

void ServerConnection::NoteServerTrouble() {
  int failures = 0;
  const int64_t wait = servers().noteTrouble(mAddress.uploadUrl(), &failures);
  platform::logLine("Statistics server %s failed (%d in a row); payloads stay cached, next try in %lld s",
                    mAddress.uploadUrl().c_str(), failures, static_cast<long long>(wait / 1000));
}

UploadCache::Fate ServerConnection::PostPayload(const std::string& type,
                                                const std::vector<uint8_t>& payload, Pass& pass) {
  const long millis = pass.millisLeft();
  if (millis <= 0) return UploadCache::Fate::Kept;
  const FieldMap fields = {{"datatype", type}, {"uploadedfile", std::string()}};
  Outcome outcome = Outcome::NoReply;
  ConnectWithin(fields, payload, millis, &outcome);
  switch (outcome) {
    case Outcome::Accepted:
      servers().noteAnswered(mAddress.uploadUrl());
      return UploadCache::Fate::Delivered;
    case Outcome::Refused:
      servers().noteAnswered(mAddress.uploadUrl());
      return UploadCache::Fate::Refused;
    case Outcome::TryLater:
      // A server in trouble will not do better for the next payload: the
      // rest waits until the back-off has passed.
      pass.stopped = true;
      NoteServerTrouble();
      return UploadCache::Fate::Kept;
    case Outcome::Abandoned:
      pass.stopped = true;  // the app is quitting: nothing more this pass
      return UploadCache::Fate::Abandoned;
    case Outcome::NoReply:
      break;
  }
  return UploadCache::Fate::Kept;
}

bool ServerConnection::RunPass(Pass& pass) {
  const std::string url = mAddress.uploadUrl();
  const bool serverSet = !url.empty();
  const int64_t waitUntil = serverSet ? servers().backOffUntil(url) : 0;
  const bool backingOff = waitUntil > Constants::GetCurrentTime();
  const UploadCache::Post post = [&](const std::string& type,
                                     const std::vector<uint8_t>& payload) {
    return serverSet && !backingOff ? PostPayload(type, payload, pass) : UploadCache::Fate::Kept;
  };

  // Payloads held in memory go to a cache folder if one takes them now, else
  // straight to the server.
  bool result = mCache->postHeld(post);

  bool anyCached = false;
  try {
    anyCached = mCache->cap();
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
  if (mCache->postEach([&pass] { return pass.millisLeft() > 0; }, post)) result = true;
  return result;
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
    if (mAddress.scheme == "http" && servers().firstTimeFor("plain http", url))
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
    const long s = reply.status;  // known once the status line came, whatever came after
    if (s >= 200 && s <= 299) {
      // The server took the form. What follows the status (a body too long
      // to read, one that is not text, one cut off) changes nothing: taking
      // it for no reply would post the drive again at every pass.
      result = Outcome::Accepted;
      const bool text = reply.received && isValidUtf8(reply.body.data(), reply.body.size());
      return text ? trimmed(std::string(reply.body.begin(), reply.body.end())) : std::string();
    }
    if (reply.abandoned) {
      result = Outcome::Abandoned;
      return std::nullopt;
    }
    // A certificate stays bad for every try: said once.
    if (reply.tlsFailed && servers().firstTimeFor("secure connection", url))
      platform::logLine("Statistics server %s: the secure connection failed (%s); payloads stay "
                        "cached",
                        mAddress.baseUrl().c_str(), reply.error.c_str());
    if (s == 0) {
      // A server that does not answer in time, or a proxy that fails, may
      // do better later (logged with its back-off); a closed port or a name
      // that does not resolve costs nothing to try again, but is said once.
      if (reply.timedOut || reply.proxyFailed)
        result = Outcome::TryLater;
      else if (!reply.tlsFailed && servers().firstTimeFor("no reply", url))
        platform::logLine("Statistics server %s gave no reply (%s); payloads stay cached",
                          mAddress.baseUrl().c_str(), reply.error.c_str());
      return std::nullopt;
    }
    // Only the server's own refusal of the request counts against the
    // payload; a proxy asking for credentials (407), a request time-out
    // (408) or "too many requests" (429) say nothing about it.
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
