#ifndef VELMORA_PLATFORM_HTTP_H
#define VELMORA_PLATFORM_HTTP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // http:// or https:// only
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;
  long timeoutSeconds = 60;
  long timeoutMillis = 0;  // when above 0, the whole request's limit in place of timeoutSeconds
  // A reply body longer than this ends the transfer (received false, the
  // status kept), so a server that never ends its body cannot fill the
  // memory.
  size_t maxReplyBytes = kDefaultMaxReplyBytes;
  // When set and it turns true, the request is dropped at once (within
  // about a second) and counts as no reply.
  const std::atomic<bool>* abandon = nullptr;

  static constexpr size_t kDefaultMaxReplyBytes = 1 << 20;
};

struct HttpReply {
  bool received = false;  // a whole reply came back (any status)
  // The reply's status, 0 before its status line came. Set even when the
  // rest did not come (received false): a body longer than maxReplyBytes,
  // a time-out, a dropped connection or an abandon after the status line.
  long status = 0;
  std::vector<uint8_t> body;  // empty unless received
  std::string error;  // transport failure text when nothing came back
  bool timedOut = false;  // nothing (or not all) came back within the time limit
  bool proxyFailed = false;  // the proxy on the way could not be reached or failed
  bool tlsFailed = false;  // the secure connection failed (certificate, name, handshake)
  bool abandoned = false;  // dropped because the request's `abandon` turned true
};

// Synchronous request. Only the headers given are added to what HTTP
// itself needs (Host, Content-Length); no redirects are followed; https
// checks the server's certificate and name.
HttpReply httpSend(const HttpRequest& request);

}  // namespace platform

#endif
