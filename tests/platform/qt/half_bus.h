#ifndef VELMORA_TESTS_PLATFORM_QT_HALF_BUS_H
#define VELMORA_TESTS_PLATFORM_QT_HALF_BUS_H

// A session bus that answers part of the way: it lets the client in (the
// EXTERNAL authentication, as a real daemon does; or only anonymously, as
// a bus on a network port may) and then, by its kind, never answers the
// Hello call, answers it with bytes that are no bus message or with an
// error, closes before letting it in, or lets no one in. It serves on a thread of its
// own, so a test child of this process can talk to it while the test
// waits for the child.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/temp_folder.h"

class HalfBus {
 public:
  enum class Kind {
    NeverAnswersHello,
    AnswersHelloWithGarbage,
    AnswersHelloWithAnError,
    ClosesBeforeLettingIn,
    LetsInOnlyAnonymouslyAndNeverAnswersHello,
    LetsNoOneIn,
  };

  explicit HalfBus(Kind kind) : mKind(kind) {
    if (mDir.path().empty()) return;
    const std::string path = mDir.file("bus");
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    if (path.size() >= sizeof un.sun_path) return;
    std::memcpy(un.sun_path, path.c_str(), path.size());
    mSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0 ||
        ::listen(mSocket, 16) != 0)
      return;
    mAddress = "unix:path=" + path;
    mServer = std::thread([this] { serve(); });
  }
  ~HalfBus() {
    mStop = true;
    if (mServer.joinable()) mServer.join();
    for (const int c : mClients) ::close(c);
    if (mSocket >= 0) ::close(mSocket);
  }
  HalfBus(const HalfBus&) = delete;
  HalfBus& operator=(const HalfBus&) = delete;

  // Empty when the socket could not be made.
  const std::string& address() const { return mAddress; }

 private:
  struct Client {
    int fd;
    std::string heard;  // the authentication lines not yet answered
    bool in = false;    // past BEGIN: what comes now is the Hello call
    bool gone = false;  // closed by the client
  };

  void serve() {
    std::vector<Client> clients;
    while (!mStop) {
      std::vector<pollfd> waits{{mSocket, POLLIN, 0}};
      // An end the client closed is not waited on (its fd stands in, as -1).
      for (const Client& c : clients) waits.push_back({c.gone ? -1 : c.fd, POLLIN, 0});
      if (::poll(waits.data(), waits.size(), 20) <= 0) continue;
      if (waits[0].revents & POLLIN) {
        const int fd = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) clients.push_back({fd, std::string()});
      }
      for (size_t i = 1; i < waits.size(); ++i) {
        if (!(waits[i].revents & (POLLIN | POLLHUP))) continue;
        Client& c = clients[i - 1];
        char buffer[1024];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n == 0) c.gone = true;
        if (n <= 0 || c.in) continue;  // the Hello call is left unanswered
        c.heard.append(buffer, static_cast<size_t>(n));
        for (size_t end; !c.in && (end = c.heard.find("\r\n")) != std::string::npos;) {
          std::string line = c.heard.substr(0, end);
          c.heard.erase(0, end + 2);
          if (!line.empty() && line[0] == '\0') line.erase(0, 1);
          answer(c, line);
        }
      }
    }
    for (const Client& c : clients) mClients.push_back(c.fd);
  }

  void answer(Client& c, const std::string& line) {
    auto say = [&c](const std::string& s) { ::send(c.fd, s.data(), s.size(), MSG_NOSIGNAL); };
    const bool anonymous = mKind == Kind::LetsInOnlyAnonymouslyAndNeverAnswersHello;
    if (line.rfind("AUTH", 0) == 0 && (mKind == Kind::LetsNoOneIn ||
                                       (anonymous && line.rfind("AUTH ANONYMOUS", 0) != 0))) {
      say(anonymous ? "REJECTED EXTERNAL ANONYMOUS\r\n" : "REJECTED EXTERNAL\r\n");
    } else if (line.rfind("AUTH", 0) == 0) {
      if (mKind == Kind::ClosesBeforeLettingIn) {
        ::shutdown(c.fd, SHUT_RDWR);
        return;
      }
      say("OK 0123456789abcdef0123456789abcdef\r\n");
    } else if (line.rfind("NEGOTIATE_UNIX_FD", 0) == 0) {
      say("AGREE_UNIX_FD\r\n");
    } else if (line.rfind("BEGIN", 0) == 0) {
      c.in = true;
      if (mKind == Kind::AnswersHelloWithGarbage) say(std::string(64, 'x'));
      if (mKind == Kind::AnswersHelloWithAnError) say(helloRefused());
    } else {
      say("ERROR\r\n");
    }
  }

  // An error message (little-endian) answering the client's first call
  // (serial 1): its name, and the serial it answers.
  static std::string helloRefused() {
    const std::string name = "org.freedesktop.DBus.Error.AccessDenied";
    auto u32 = [](uint32_t v) {
      return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    std::string fields = std::string("\4\1s\0", 4) + u32(uint32_t(name.size())) + name + '\0';
    fields.resize((fields.size() + 7) / 8 * 8, '\0');  // the next field starts aligned
    fields += std::string("\5\1u\0", 4) + u32(1);
    std::string m = std::string("l\3\0\1", 4) + u32(0) + u32(1) + u32(uint32_t(fields.size())) +
                    fields;
    m.resize((m.size() + 7) / 8 * 8, '\0');
    return m;
  }

  Kind mKind;
  TempFolder mDir;
  int mSocket = -1;
  std::string mAddress;
  std::atomic<bool> mStop{false};
  std::thread mServer;
  std::vector<int> mClients;  // closed when this goes, not before
};

#endif
