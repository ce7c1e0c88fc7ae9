#include "platform/qt/session_bus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/log.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the application is ending.
constexpr int kStopCheckMs = 50;

// ---------------------------------------------------------------- addresses

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A value of a D-Bus address, where any byte may be written %XX.
std::string unescaped(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && hexDigit(value[i + 1]) >= 0 &&
        hexDigit(value[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(value[i + 1]) * 16 + hexDigit(value[i + 2]));
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

std::string escaped(const std::string& value) {
  static const char* const kPlain =
      "-_/.\\*0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string out;
  for (const char c : value) {
    if (c != '\0' && std::strchr(kPlain, c)) {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
      out += hex;
    }
  }
  return out;
}

// This user's session bus, as libdbus finds it: the environment's address,
// else the socket a systemd user session keeps in the runtime folder.
std::string sessionAddress() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::string();
  const std::string path = std::string(runtime) + "/bus";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::string();
  return "unix:path=" + escaped(path);
}

// A socket an address names, which the probe can open.
struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
  std::string shown;  // for the log
};

// The sockets of one address entry ("transport:key=value,..."); false for a
// transport the probe does not know (the bus's own library may).
bool endpointsOf(const std::string& entry, std::vector<Endpoint>* out) {
  const size_t colon = entry.find(':');
  if (colon == std::string::npos) return false;
  const std::string transport = entry.substr(0, colon);
  std::map<std::string, std::string> keys;
  size_t at = colon + 1;
  while (at <= entry.size()) {
    size_t comma = entry.find(',', at);
    if (comma == std::string::npos) comma = entry.size();
    const std::string pair = entry.substr(at, comma - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) keys[pair.substr(0, eq)] = unescaped(pair.substr(eq + 1));
    at = comma + 1;
  }
  if (transport == "unix") {
    const bool abstract = keys.count("abstract") != 0;
    const std::string path = abstract ? keys["abstract"] : keys["path"];
    if (!abstract && !keys.count("path")) return false;
    Endpoint e;
    auto* un = reinterpret_cast<sockaddr_un*>(&e.address);
    un->sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (path.size() + offset >= sizeof un->sun_path) return false;
    std::memcpy(un->sun_path + offset, path.data(), path.size());
    e.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() +
                                      (abstract ? 0 : 1));
    e.shown = entry;
    out->push_back(e);
    return true;
  }
  if (transport == "tcp") {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = keys["family"] == "ipv4" ? AF_INET : keys["family"] == "ipv6" ? AF_INET6
                                                                                    : AF_UNSPEC;
    const std::string host = keys.count("host") ? keys["host"] : "localhost";
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), keys["port"].c_str(), &hints, &found) != 0) return true;
    for (addrinfo* a = found; a; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Endpoint e;
      std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
      e.length = a->ai_addrlen;
      e.shown = entry;
      out->push_back(e);
    }
    ::freeaddrinfo(found);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- the probe

// Waits for `events` on `fd` until `deadline`; false when it passed first or
// the application is ending.
bool waitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& stop) {
  for (;;) {
    if (stop) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

enum class Probe { Answered, Silent, Unknown };

// Opens a socket to `e` and asks the bus to authenticate this user: it
// answers when any line comes back before `deadline` (an OK, or a
// REJECTED that names other mechanisms: either way the daemon is at work).
Probe askToAuthenticate(const Endpoint& e, Clock::time_point deadline,
                        const std::atomic<bool>& stop, std::string* trouble) {
  const int fd = ::socket(e.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Probe::Unknown;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  auto failed = [&](const char* what) {
    *trouble = e.shown + ": " + what;
    return Probe::Silent;
  };
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&e.address), e.length) != 0) {
    // A local daemon whose queue of connections is full takes no more.
    if (errno == EAGAIN) return failed("takes no connections");
    if (errno != EINPROGRESS) return failed(std::strerror(errno));
    if (!waitFor(fd, POLLOUT, deadline, stop)) return failed("no connection in time");
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
      return failed(std::strerror(error));
  }
  std::string uid = std::to_string(::getuid()), hexUid;
  for (const char c : uid) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    hexUid += hex;
  }
  const std::string request = std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n";
  size_t sent = 0;
  while (sent < request.size()) {
    if (!waitFor(fd, POLLOUT, deadline, stop)) return failed("no answer in time");
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno != EAGAIN && errno != EINTR) return failed(std::strerror(errno));
    if (n > 0) sent += static_cast<size_t>(n);
  }
  std::string answer;
  while (answer.find("\r\n") == std::string::npos) {
    if (!waitFor(fd, POLLIN, deadline, stop)) return failed("no answer in time");
    char buffer[256];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return failed("closed the connection unanswered");
    if (n < 0 && errno != EAGAIN && errno != EINTR) return failed(std::strerror(errno));
    if (n > 0) answer.append(buffer, static_cast<size_t>(n));
  }
  return Probe::Answered;
}

// Whether the bus at `address` answers, at the first of its entries that
// does within kBusAnswerMs: `answering` is then that entry, the one to hand
// to the bus's own library (which would wait for ever at an earlier entry
// that takes the connection and stays silent). Unknown when none answered
// but some are of a kind the probe cannot open: `answering` is then those,
// for the library to try.
Probe probe(const std::string& address, const std::atomic<bool>& stop, std::string* answering,
            std::string* trouble) {
  std::string unknown;  // the entries left to the library
  size_t at = 0;
  while (at <= address.size()) {
    size_t semicolon = address.find(';', at);
    if (semicolon == std::string::npos) semicolon = address.size();
    const std::string entry = address.substr(at, semicolon - at);
    at = semicolon + 1;
    if (entry.empty()) continue;
    std::vector<Endpoint> endpoints;
    bool probed = endpointsOf(entry, &endpoints);
    if (probed && endpoints.empty()) *trouble = entry + ": no such host";
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kBusAnswerMs);
    for (const Endpoint& e : endpoints) {
      const Probe p = askToAuthenticate(e, deadline, stop, trouble);
      if (p == Probe::Answered) {
        *answering = entry;
        return Probe::Answered;
      }
      if (p == Probe::Unknown) probed = false;
    }
    if (!probed) unknown += (unknown.empty() ? "" : ";") + entry;
  }
  if (!unknown.empty()) {
    *answering = unknown;
    return Probe::Unknown;
  }
  if (trouble->empty()) *trouble = address + ": no bus named";
  return Probe::Silent;
}

std::map<std::string, QPointer<SessionBus>>& buses() {
  static std::map<std::string, QPointer<SessionBus>> all;
  return all;
}

}  // namespace

SessionBus& SessionBus::at(const std::string& address) {
  QPointer<SessionBus>& bus = buses()[address];
  if (!bus) bus = new SessionBus(address);
  return *bus;
}

SessionBus::SessionBus(const std::string& asked) : QObject(QCoreApplication::instance()) {
  const std::string address = asked.empty() ? sessionAddress() : asked;
  if (address.empty()) {
    settle(QString(), "none named: DBUS_SESSION_BUS_ADDRESS is not set");
    return;
  }
  mWorker = std::thread([this, address] {
    std::string answering, trouble;
    QString name;
    if (probe(address, mStop, &answering, &trouble) != Probe::Silent) {
      // The bus answered (or only its library can reach it): Qt's own
      // connect now takes as long as a call.
      name = "velmora-bus-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
      QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(answering), name);
      if (!bus.isConnected()) {
        trouble = answering + ": " + bus.lastError().message().toStdString();
        QDBusConnection::disconnectFromBus(name);
        name.clear();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mOutcomeLock);
      mOutcomeName = name;
      mOutcomeTrouble = trouble;
    }
    QMetaObject::invokeMethod(this, "settleAsTheWorkerFound", Qt::QueuedConnection);
  });
}

void SessionBus::settleAsTheWorkerFound() {
  QString name;
  std::string trouble;
  {
    std::lock_guard<std::mutex> lock(mOutcomeLock);
    name = mOutcomeName;
    trouble = mOutcomeTrouble;
  }
  settle(name, trouble);
}

SessionBus::~SessionBus() {
  mStop = true;
  if (mWorker.joinable()) mWorker.join();
}

void SessionBus::settle(const QString& name, const std::string& trouble) {
  if (name.isEmpty()) {
    mState = State::GivenUp;
    logLine("The desktop does not answer on its session bus (%s): going on without it "
            "(no screen-saver hold, desktop notifications, keyring or music player)",
            trouble.c_str());
  } else {
    mBus = QDBusConnection(name);
    mState = State::Connected;
  }
  for (auto& [context, ready] : std::exchange(mWaiting, {}))
    if (context) ready(mBus);
}

void SessionBus::whenReady(QObject* context, Ready ready) {
  if (mState != State::Connecting) return ready(mBus);
  mWaiting.emplace_back(context, std::move(ready));
}

}  // namespace platform
