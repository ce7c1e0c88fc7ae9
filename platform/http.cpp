#include "platform/http.h"

#include <curl/curl.h>

#include <mutex>
#include <string>

namespace platform {
namespace {

std::once_flag gCurlInit;

struct ReplySink {
  std::vector<uint8_t>* body;
  size_t limit;
  bool overflowed = false;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<ReplySink*>(user);
  const size_t n = size * count;
  if (n > sink->limit - sink->body->size()) {
    sink->overflowed = true;
    return 0;  // ends the transfer
  }
  sink->body->insert(sink->body->end(), data, data + n);
  return n;
}

int stopWhenAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* abandon = static_cast<const std::atomic<bool>*>(user);
  return abandon->load() ? 1 : 0;
}

bool tlsFailure(CURLcode rc) {
  switch (rc) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
      return true;
    default:
      return false;
  }
}

bool allowedScheme(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

HttpReply httpSend(const HttpRequest& request) {
  HttpReply reply;
  if (!allowedScheme(request.url)) {
    reply.error = "unsupported address";
    return reply;
  }
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) {
    reply.error = "no transfer handle";
    return reply;
  }
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // Leave out what the library would add on its own.
  headers = curl_slist_append(headers, "Accept:");
  headers = curl_slist_append(headers, "Expect:");

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.timeoutMillis > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.timeoutMillis);
  else
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, request.timeoutSeconds > 0 ? request.timeoutSeconds : 60L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  // The library's own account of a failure (which certificate check, which
  // handshake step), more than its code's general text.
  char detail[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
  if (request.abandon) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAbandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, request.abandon);
  }
  ReplySink sink{&reply.body, request.maxReplyBytes};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else if (request.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  const CURLcode rc = request.abandon && request.abandon->load() ? CURLE_ABORTED_BY_CALLBACK
                                                                  : curl_easy_perform(curl);
  // The status stands once its line came, however the rest went: a server
  // that answered 200 and then sent more than the caller reads still took
  // the request.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  if (rc == CURLE_OK) {
    reply.received = true;
  } else {
    reply.body.clear();
    reply.timedOut = rc == CURLE_OPERATION_TIMEDOUT;
    reply.proxyFailed = rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_PROXY;
    reply.tlsFailed = tlsFailure(rc);
    reply.abandoned = rc == CURLE_ABORTED_BY_CALLBACK;
    reply.error = sink.overflowed ? "reply larger than " + std::to_string(request.maxReplyBytes) +
                                        " bytes"
                  : detail[0] ? std::string(detail)
                              : std::string(curl_easy_strerror(rc));
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace platform
