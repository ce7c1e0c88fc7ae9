#ifndef VELMORA_TESTS_APP_TELEMETRY_LOCAL_HTTP_SERVER_H
#define VELMORA_TESTS_APP_TELEMETRY_LOCAL_HTTP_SERVER_H

// A tiny HTTP/1.1 server for upload tests. It listens on 127.0.0.1 only, on
// a port the system picks, answers one request per connection (each on a
// thread of its own, so a hung connection does not hold up the next) and
// records every request it saw. Every wait is bounded, and so is an endless
// reply.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordedRequest {
  std::string requestLine;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::vector<uint8_t> body;

  std::string header(const std::string& name) const {
    for (const auto& [n, v] : headers) {
      if (n.size() != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < n.size(); ++i)
        same = same && std::tolower(static_cast<unsigned char>(n[i])) ==
                           std::tolower(static_cast<unsigned char>(name[i]));
      if (same) return v;
    }
    return std::string();
  }
};

struct CannedReply {
  int status = 200;
  std::string body;
  bool silent = false;  // read the request, never answer (until the client hangs up, the
                        // test releases it or the server ends)
  bool endless = false;  // answer 200 with a body that never ends (until the client hangs up)
  // A Content-Length above the body sent: the reply breaks off short of it
  // (the connection closes), or, when `stall`, stops there and holds the
  // connection as a silent reply does.
  size_t declaredLength = 0;
  bool stall = false;

  static CannedReply hung() { return CannedReply{200, std::string(), true, false}; }
  static CannedReply neverEnding() { return CannedReply{200, std::string(), false, true}; }
  static CannedReply cutShort(int status, std::string part, size_t declared, bool stall) {
    CannedReply r{status, std::move(part)};
    r.declaredLength = declared;
    r.stall = stall;
    return r;
  }
};

class LocalHttpServer {
 public:
  using Handler = std::function<CannedReply(const RecordedRequest&)>;

  explicit LocalHttpServer(Handler handler) : mHandler(std::move(handler)) {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(mListen, 8) != 0)
      return;
    socklen_t len = sizeof addr;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&addr), &len);
    mPort = ntohs(addr.sin_port);
    mThread = std::thread([this] { run(); });
  }

  ~LocalHttpServer() {
    mStop = true;
    if (mThread.joinable()) mThread.join();
    for (auto& t : mConnections) t.join();
    if (mListen >= 0) ::close(mListen);
  }

  // An endless reply stops by itself after this much, or after 10 s.
  static constexpr size_t kEndlessLimit = 256u << 20;
  // A silent reply's hold ends after this at the latest.
  static constexpr std::chrono::seconds kHoldLimit{120};

  int port() const { return mPort; }

  std::vector<RecordedRequest> requests() {
    std::lock_guard<std::mutex> lock(mLock);
    return mRequests;
  }

  // Waits (at most `seconds`) until `count` requests have arrived.
  bool waitForRequests(size_t count, int seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (requests().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Silent connections give up their hold now.
  void releaseHeld() { mReleaseHeld = true; }
  // Silent connections still held open by the server.
  int heldConnections() const { return mHeld; }

  // Of the endless replies: bytes sent, and whether every one ended because
  // the client hung up (not at the server's own limit).
  size_t endlessBytesSent() const { return mEndlessBytes; }
  bool endlessCutByClient() const { return mEndlessCutByClient; }

  // A port on 127.0.0.1 that nothing listens on (bound, then released).
  static int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
  }

 private:
  bool waitReadable(int fd, int millis) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, millis) > 0;
  }

  void run() {
    while (!mStop) {
      if (!waitReadable(mListen, 50)) continue;
      const int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      if (mConnections.size() >= kMaxConnections) {
        ::close(fd);
        continue;
      }
      mConnections.emplace_back([this, fd] {
        serve(fd);
        ::close(fd);
      });
    }
  }

  void streamForever(int fd) {
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n";
    if (::send(fd, head.data(), head.size(), MSG_NOSIGNAL) <= 0) return;
    const std::string chunk(65536, 'a');
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mStop && mEndlessBytes < kEndlessLimit && std::chrono::steady_clock::now() < until) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) return;  // the client hung up
      mEndlessBytes += static_cast<size_t>(n);
    }
    mEndlessCutByClient = false;
  }

  void serve(int fd) {
    std::string data;
    char buf[65536];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    while (std::chrono::steady_clock::now() < deadline && !mStop) {
      if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + contentLength) break;
      if (!waitReadable(fd, 50)) continue;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      data.append(buf, static_cast<size_t>(n));
      if (headerEnd == std::string::npos) {
        headerEnd = data.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
          RecordedRequest probe = parseHead(data.substr(0, headerEnd));
          contentLength = std::strtoul(probe.header("Content-Length").c_str(), nullptr, 10);
        }
      }
    }
    if (headerEnd == std::string::npos) return;
    RecordedRequest req = parseHead(data.substr(0, headerEnd));
    const size_t bodyStart = headerEnd + 4;
    const size_t bodyLen = std::min(contentLength, data.size() - bodyStart);
    req.body.assign(data.begin() + static_cast<long>(bodyStart),
                    data.begin() + static_cast<long>(bodyStart + bodyLen));
    {
      std::lock_guard<std::mutex> lock(mLock);
      mRequests.push_back(req);
    }
    const CannedReply reply = mHandler(req);
    if (reply.endless) {
      streamForever(fd);
      return;
    }
    if (reply.silent) {
      hold(fd);
      return;
    }
    const size_t length = std::max(reply.declaredLength, reply.body.size());
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\nContent-Length: " +
                      std::to_string(length) +
                      "\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n" + reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    if (reply.stall) hold(fd);
  }

  // Holds the connection until the client gives up or the test lets go (at
  // most kHoldLimit, so a test that forgets cannot hang).
  void hold(int fd) {
    char buf[4096];
    ++mHeld;
    const auto holdUntil = std::chrono::steady_clock::now() + kHoldLimit;
    while (!mStop && !mReleaseHeld && std::chrono::steady_clock::now() < holdUntil) {
      if (waitReadable(fd, 50) && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    --mHeld;
  }

  static RecordedRequest parseHead(const std::string& head) {
    RecordedRequest req;
    size_t pos = head.find("\r\n");
    req.requestLine = head.substr(0, pos);
    while (pos != std::string::npos) {
      const size_t start = pos + 2;
      pos = head.find("\r\n", start);
      const std::string line = head.substr(start, pos == std::string::npos ? pos : pos - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      req.headers.emplace_back(line.substr(0, colon), value);
    }
    return req;
  }

  Handler mHandler;
  int mListen = -1;
  int mPort = 0;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mReleaseHeld{false};
  std::atomic<int> mHeld{0};
  std::thread mThread;
  static constexpr size_t kMaxConnections = 32;
  std::vector<std::thread> mConnections;  // touched by the accepting thread only
  std::atomic<size_t> mEndlessBytes{0};
  std::atomic<bool> mEndlessCutByClient{true};
  std::mutex mLock;
  std::vector<RecordedRequest> mRequests;
};

#endif
