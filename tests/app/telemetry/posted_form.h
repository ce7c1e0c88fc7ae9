#ifndef VELMORA_TESTS_APP_TELEMETRY_POSTED_FORM_H
#define VELMORA_TESTS_APP_TELEMETRY_POSTED_FORM_H

// Reading an upload back as the statistics server does: the file part of
// the posted form, unzipped and unscrambled to the tag document.

#include <zlib.h>

#include <string>
#include <vector>

#include "app/telemetry/server_connection.h"
#include "local_http_server.h"

inline std::vector<uint8_t> gunzip(const std::vector<uint8_t>& in) {
  z_stream s{};
  if (inflateInit2(&s, 31) != Z_OK) return {};
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  std::vector<uint8_t> out;
  uint8_t buf[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    s.next_out = buf;
    s.avail_out = sizeof buf;
    rc = inflate(&s, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
  }
  inflateEnd(&s);
  return rc == Z_STREAM_END ? out : std::vector<uint8_t>{};
}

// The file part of a posted form: the payload as it was cached; empty when
// the form has none.
inline std::string payloadOf(const RecordedRequest& req) {
  const std::string body(req.body.begin(), req.body.end());
  const std::string head = "filename=\"dummy\";\r\n\r\n";
  const size_t start = body.find(head);
  const size_t end = body.rfind("\r\n--*****--\r\n");
  if (start == std::string::npos || end == std::string::npos || end < start + head.size())
    return std::string();
  return body.substr(start + head.size(), end - start - head.size());
}

// The document a posted form carries: its file part unzipped and unscrambled.
inline std::string documentOf(const RecordedRequest& req) {
  const std::string payload = payloadOf(req);
  if (payload.empty()) return "(no file part)";
  std::vector<uint8_t> plain = gunzip(std::vector<uint8_t>(payload.begin(), payload.end()));
  ServerConnection::EncodeDecode(plain.data(), static_cast<int>(plain.size()));
  return std::string(plain.begin(), plain.end());
}

#endif
