#include "platform/qt/session_bus_probe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the application is ending.
constexpr int kStopCheckMs = 50;
// How long an entry still at work past its time (stuck in a name look-up,
// say) is waited for before it is left behind.
constexpr int kStragglerMs = 500;
// How long a program a `unixexec:` entry ran is given to end once asked.
constexpr int kProgramEndMs = 200;
// Nothing the bus says before the answer to Hello is this long.
constexpr size_t kLongestGreeting = 512;
constexpr uint32_t kLongestMessage = 1u << 20;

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

std::string hex(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", static_cast<unsigned char>(c));
    out += h;
  }
  return out;
}

// The runtime folder's bus socket, or empty.
std::string runtimeBusPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::string();
  const std::string path = std::string(runtime) + "/bus";
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::string();
  return path;
}

// One entry of an address: "transport:key=value,...".
struct Entry {
  std::string text;
  std::string transport;
  std::map<std::string, std::string> keys;
};

Entry parsed(const std::string& text) {
  Entry e;
  e.text = text;
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return e;
  e.transport = text.substr(0, colon);
  size_t at = colon + 1;
  while (at < text.size()) {
    size_t comma = text.find(',', at);
    if (comma == std::string::npos) comma = text.size();
    const std::string pair = text.substr(at, comma - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) e.keys[pair.substr(0, eq)] = unescaped(pair.substr(eq + 1));
    at = comma + 1;
  }
  return e;
}

// ------------------------------------------------------------- the peer

// The probe's end of one connection to a bus, and the program a
// `unixexec:` entry ran to be that bus, which ends with it.
class Peer {
 public:
  Peer() = default;
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    if (fd >= 0) ::close(fd);
    if (program <= 0) return;
    // Closing its socket ends a well-behaved one; this one is asked, then
    // made to.
    ::kill(program, SIGTERM);
    for (int waited = 0; waited < kProgramEndMs; waited += 10) {
      const pid_t ended = ::waitpid(program, nullptr, WNOHANG);
      // Gone, or no longer ours to end (already reaped elsewhere).
      if (ended == program || (ended < 0 && errno != EINTR)) return;
      ::usleep(10 * 1000);
    }
    ::kill(program, SIGKILL);
    while (::waitpid(program, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  int fd = -1;
  pid_t program = 0;
};

// Waits for `events` on `fd` until `deadline`; false when it passed first or
// the probe was stopped.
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

// Why an entry did not answer (empty while it may yet).
struct Talk {
  Clock::time_point deadline;
  const std::atomic<bool>& stop;
  std::string trouble;

  bool fail(const std::string& why) {
    trouble = why;
    return false;
  }

  bool send(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      if (!waitFor(fd, POLLOUT, deadline, stop)) return fail("no answer in time");
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return fail(std::strerror(errno));
      if (n > 0) sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Adds what the bus says next to `in`.
  bool receive(int fd, std::string& in) {
    if (!waitFor(fd, POLLIN, deadline, stop)) return fail("no answer in time");
    char buffer[4096];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n == 0) return fail("closed the connection unanswered");
    if (n < 0 && errno != EAGAIN && errno != EINTR) return fail(std::strerror(errno));
    if (n > 0) in.append(buffer, static_cast<size_t>(n));
    return true;
  }
};

// A socket to `address`, connected (or refused) before the deadline.
bool connectTo(const sockaddr* address, socklen_t length, Peer& peer, Talk& talk) {
  peer.fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (peer.fd < 0) return talk.fail(std::strerror(errno));
  if (::connect(peer.fd, address, length) == 0) return true;
  // A local daemon whose queue of connections is full takes no more.
  if (errno == EAGAIN) return talk.fail("takes no connections");
  if (errno != EINPROGRESS) return talk.fail(std::strerror(errno));
  if (!waitFor(peer.fd, POLLOUT, talk.deadline, talk.stop))
    return talk.fail("no connection in time");
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(peer.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
    return talk.fail(std::strerror(error));
  return true;
}

// ------------------------------------------------------------- messages

uint32_t readU32(const std::string& b, size_t at, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint32_t byte = static_cast<unsigned char>(b[at + (bigEndian ? i : 3 - i)]);
    v = (v << 8) | byte;
  }
  return v;
}

void appendU32(std::string& m, uint32_t v) {
  for (int i = 0; i < 4; ++i) m += static_cast<char>((v >> (8 * i)) & 0xff);  // little-endian
}

size_t aligned(size_t at, size_t to) { return (at + to - 1) / to * to; }

constexpr uint32_t kHelloSerial = 1;
enum MessageType : char { kMethodCall = 1, kMethodReturn = 2, kError = 3 };
enum HeaderField : char {
  kPathField = 1,
  kInterfaceField = 2,
  kMemberField = 3,
  kReplySerialField = 5,
  kDestinationField = 6,
};

// The bus's own Hello call, the first thing a client says once in.
std::string helloCall() {
  std::string m{'l', kMethodCall, 0, 1};  // little-endian, no flags, protocol 1
  appendU32(m, 0);                        // no body
  appendU32(m, kHelloSerial);
  appendU32(m, 0);  // the header fields' length, set below
  auto field = [&m](char code, char type, const std::string& value) {
    m.resize(aligned(m.size(), 8), '\0');
    m += {code, 1, type, '\0'};
    appendU32(m, static_cast<uint32_t>(value.size()));
    m += value;
    m += '\0';
  };
  field(kPathField, 'o', "/org/freedesktop/DBus");
  field(kInterfaceField, 's', "org.freedesktop.DBus");
  field(kMemberField, 's', "Hello");
  field(kDestinationField, 's', "org.freedesktop.DBus");
  const uint32_t fields = static_cast<uint32_t>(m.size() - 16);
  for (int i = 0; i < 4; ++i) m[12 + i] = static_cast<char>((fields >> (8 * i)) & 0xff);
  m.resize(aligned(m.size(), 8), '\0');
  return m;
}

// A message's fixed header as far as the probe needs it.
struct Message {
  char type = 0;
  uint32_t replySerial = 0;
  size_t length = 0;  // of the whole message
};

enum class Read { Whole, NeedsMore, NotAMessage };

// The first message in `b`.
Read firstMessage(const std::string& b, Message* m) {
  if (b.size() < 16) return Read::NeedsMore;
  if ((b[0] != 'l' && b[0] != 'B') || b[3] != 1 || b[1] < kMethodCall || b[1] > 4)
    return Read::NotAMessage;
  const bool big = b[0] == 'B';
  const uint32_t body = readU32(b, 4, big), fields = readU32(b, 12, big);
  if (body > kLongestMessage || fields > kLongestMessage) return Read::NotAMessage;
  const size_t fieldsEnd = 16 + fields;
  m->type = b[1];
  m->length = aligned(fieldsEnd, 8) + body;
  if (b.size() < m->length) return Read::NeedsMore;
  for (size_t at = 16; (at = aligned(at, 8)) < fieldsEnd;) {
    // Every header field's value is of one basic type.
    if (at + 4 > fieldsEnd || b[at + 1] != 1 || b[at + 3] != '\0') return Read::NotAMessage;
    const char code = b[at], type = b[at + 2];
    at += 4;
    if (type == 'u') {
      if (at + 4 > fieldsEnd) return Read::NotAMessage;
      if (code == kReplySerialField) m->replySerial = readU32(b, at, big);
      at += 4;
    } else if (type == 's' || type == 'o') {
      if (at + 4 > fieldsEnd) return Read::NotAMessage;
      at += 4 + static_cast<size_t>(readU32(b, at, big)) + 1;
    } else if (type == 'g') {
      if (at >= fieldsEnd) return Read::NotAMessage;
      at += 1 + static_cast<unsigned char>(b[at]) + 1;
    } else {
      return Read::NotAMessage;
    }
    if (at > fieldsEnd) return Read::NotAMessage;
  }
  return Read::Whole;
}

// ------------------------------------------------------------- the talk

enum class Answer { Hello, OwnWayIn, None };

// The bus's next line of the authentication, taken off `in`.
bool nextLine(Peer& peer, std::string& in, std::string* line, Talk& talk) {
  size_t end;
  while ((end = in.find("\r\n")) == std::string::npos) {
    if (in.size() > kLongestGreeting) return talk.fail("does not speak the bus's protocol");
    if (!talk.receive(peer.fd, in)) return false;
  }
  *line = in.substr(0, end);
  in.erase(0, end + 2);
  return true;
}

// Whether `line` (a REJECTED one) offers `mechanism`.
bool offers(const std::string& line, const std::string& mechanism) {
  return (line + " ").find(" " + mechanism + " ") != std::string::npos;
}

// Authenticates as this user and says Hello, after `preamble` (a nonce);
// Hello when the bus answered it in time. A bus that does not take the
// user's credentials (one on a network port cannot see them) is let in
// to as its library would: anonymously, when that is all it offers besides;
// OwnWayIn when it also offers a cookie from the user's keyring folder,
// which only the library reads.
Answer askToAuthenticate(Peer& peer, const std::string& preamble, Talk& talk) {
  const std::string uid = std::to_string(::getuid());
  if (!talk.send(peer.fd, preamble + std::string(1, '\0') + "AUTH EXTERNAL " + hex(uid) + "\r\n"))
    return Answer::None;
  std::string in, line;
  if (!nextLine(peer, in, &line, talk)) return Answer::None;
  if (line.rfind("REJECTED", 0) == 0) {
    if (offers(line, "DBUS_COOKIE_SHA1")) return Answer::OwnWayIn;
    if (!offers(line, "ANONYMOUS")) {
      talk.fail("does not let this user in");
      return Answer::None;
    }
    if (!talk.send(peer.fd, "AUTH ANONYMOUS " + hex("velmora") + "\r\n") ||
        !nextLine(peer, in, &line, talk))
      return Answer::None;
  }
  if (line.rfind("OK ", 0) != 0) {
    talk.fail(line.rfind("REJECTED", 0) == 0 ? "does not let this user in"
                                              : "does not speak the bus's protocol");
    return Answer::None;
  }
  if (!talk.send(peer.fd, "BEGIN\r\n" + helloCall())) return Answer::None;
  for (;;) {
    Message m;
    const Read r = firstMessage(in, &m);
    if (r == Read::NotAMessage) {
      talk.fail("answered Hello with something that is no bus message");
      return Answer::None;
    }
    if (r == Read::NeedsMore) {
      if (!talk.receive(peer.fd, in)) {
        if (talk.trouble == "no answer in time")
          talk.trouble = "let in, but no answer to Hello in time";
        return Answer::None;
      }
      continue;
    }
    in.erase(0, m.length);
    if (m.replySerial != kHelloSerial) continue;  // a signal before the answer
    if (m.type == kMethodReturn) return Answer::Hello;
    talk.fail("refused Hello");
    return Answer::None;
  }
}

// The file of the program `name`, searched for in PATH as a shell would
// when the name has no folder; empty when there is none to run.
std::string programFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  const std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t at = 0; at <= folders.size();) {
    size_t colon = folders.find(':', at);
    if (colon == std::string::npos) colon = folders.size();
    const std::string file =
        (colon > at ? folders.substr(at, colon - at) : std::string(".")) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return file;
    at = colon + 1;
  }
  return std::string();
}

// Runs the program a `unixexec:` entry names, its input and output one end
// of a socket pair, as the bus's library does. Such an entry runs a program
// (ssh carrying a remote bus, say); asking it once here, bounded like any
// other, is what lets a program that never answers (or one that is not a
// bus) cost the run its few seconds rather than whatever the program takes.
// Everything the child needs is made before the fork: between the fork and
// the exec it only moves its socket into place.
bool runProgram(const Entry& e, Peer& peer, Talk& talk) {
  if (!e.keys.count("path")) return talk.fail("names no program");
  const std::string file = programFile(e.keys.at("path"));
  if (file.empty()) return talk.fail(std::strerror(ENOENT));
  std::vector<std::string> args{e.keys.count("argv0") ? e.keys.at("argv0") : e.keys.at("path")};
  for (int i = 1; e.keys.count("argv" + std::to_string(i)); ++i)
    args.push_back(e.keys.at("argv" + std::to_string(i)));
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    return talk.fail(std::strerror(errno));
  peer.fd = ends[0];
  const pid_t child = ::fork();
  if (child == 0) {
    // dup2 leaves the copies open across the exec.
    if (::dup2(ends[1], STDIN_FILENO) < 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) ::_exit(127);
    ::execve(file.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  const int error = errno;
  ::close(ends[1]);
  if (child < 0) return talk.fail(std::strerror(error));
  peer.program = child;
  const int flags = ::fcntl(peer.fd, F_GETFL);
  ::fcntl(peer.fd, F_SETFL, flags | O_NONBLOCK);
  return true;
}

// What asking one entry found.
struct Asked {
  bool over = false;
  Answer answer = Answer::None;
  bool leftToTheLibrary = false;  // a kind the probe does not open
  std::string handTo;
  std::string trouble;
};

Asked askEntry(const std::string& text, Clock::time_point deadline, const std::atomic<bool>& stop) {
  Asked asked;
  asked.handTo = text;
  const Entry e = parsed(text);
  Talk talk{deadline, stop, std::string()};
  auto answered = [&](Answer a) {
    asked.answer = a;
    if (a == Answer::None) asked.trouble = text + ": " + talk.trouble;
    return asked;
  };
  auto refused = [&](const char* why) {
    talk.fail(why);
    return answered(Answer::None);
  };
  // The sockets it names, each asked in turn until one answers.
  std::vector<std::pair<sockaddr_storage, socklen_t>> sockets;
  std::string preamble;
  if (e.transport == "unix" || e.transport == "autolaunch") {
    std::string path;
    bool abstract = false;
    if (e.transport == "autolaunch" || e.keys.count("runtime")) {
      // An autolaunch entry is the runtime folder's bus when there is one
      // (the library looks there first); otherwise the library starts a
      // bus of its own on the display, or says no at once without one.
      path = runtimeBusPath();
      if (path.empty()) {
        if (e.transport == "unix") return refused("no bus in the runtime folder");
        asked.leftToTheLibrary = true;
        return asked;
      }
      asked.handTo = "unix:path=" + escaped(path);
    } else if (e.keys.count("path")) {
      path = e.keys.at("path");
    } else if (e.keys.count("abstract")) {
      path = e.keys.at("abstract");
      abstract = true;
    } else {
      asked.leftToTheLibrary = true;  // a listening address: the library says no
      return asked;
    }
    sockaddr_storage address{};
    auto* un = reinterpret_cast<sockaddr_un*>(&address);
    un->sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (path.size() + offset >= sizeof un->sun_path)
      return refused("a path too long for a socket");
    std::memcpy(un->sun_path + offset, path.data(), path.size());
    sockets.emplace_back(address, static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                         path.size() + (abstract ? 0 : 1)));
  } else if (e.transport == "tcp" || e.transport == "nonce-tcp") {
    if (e.transport == "nonce-tcp") {
      // The bus lets in who shows the nonce it keeps in a file.
      std::ifstream file(e.keys.count("noncefile") ? e.keys.at("noncefile") : std::string(),
                         std::ios::binary);
      char nonce[16];
      if (!file.read(nonce, sizeof nonce))
        return refused("no nonce to read");
      preamble.assign(nonce, sizeof nonce);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    const std::string family = e.keys.count("family") ? e.keys.at("family") : std::string();
    hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
    const std::string host = e.keys.count("host") ? e.keys.at("host") : "localhost";
    const std::string port = e.keys.count("port") ? e.keys.at("port") : std::string();
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
      return refused("no such host");
    for (addrinfo* a = found; a; a = a->ai_next) {
      if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
      sockaddr_storage address{};
      std::memcpy(&address, a->ai_addr, a->ai_addrlen);
      sockets.emplace_back(address, a->ai_addrlen);
    }
    ::freeaddrinfo(found);
    if (sockets.empty()) return refused("no such host");
  } else if (e.transport == "unixexec") {
    Peer peer;
    if (!runProgram(e, peer, talk)) return answered(Answer::None);
    return answered(askToAuthenticate(peer, preamble, talk));
  } else {
    asked.leftToTheLibrary = true;
    return asked;
  }
  for (const auto& [address, length] : sockets) {
    Peer peer;
    if (!connectTo(reinterpret_cast<const sockaddr*>(&address), length, peer, talk)) continue;
    const Answer a = askToAuthenticate(peer, preamble, talk);
    if (a != Answer::None) return answered(a);
  }
  return answered(Answer::None);
}

// Entries asked at once; each on a thread of its own, which may outlive
// the probe when stuck past its time (in a name look-up, say), so all they
// share is here.
struct Asking {
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Asked> entries;
};

}  // namespace

std::string sessionBusAddress() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  const std::string path = runtimeBusPath();
  return path.empty() ? std::string() : "unix:path=" + escaped(path);
}

BusProbe probeBus(const std::string& address, const std::atomic<bool>& stop) {
  std::vector<std::string> texts;
  for (size_t at = 0; at <= address.size();) {
    size_t semicolon = address.find(';', at);
    if (semicolon == std::string::npos) semicolon = address.size();
    if (semicolon > at) texts.push_back(address.substr(at, semicolon - at));
    at = semicolon + 1;
  }
  BusProbe result;
  if (texts.empty()) {
    result.trouble = address + ": no bus named";
    return result;
  }
  auto asking = std::make_shared<Asking>();
  asking->entries.resize(texts.size());
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kBusAnswerMs);
  for (size_t i = 0; i < texts.size(); ++i) {
    std::thread([asking, i, text = texts[i], deadline] {
      Asked asked = askEntry(text, deadline, asking->stop);
      asked.over = true;
      std::lock_guard<std::mutex> lock(asking->lock);
      asking->entries[i] = std::move(asked);
      asking->changed.notify_all();
    }).detach();
  }
  // The first in order that answered, once every one before it is over.
  const Clock::time_point givenUp = deadline + std::chrono::milliseconds(kStragglerMs);
  std::unique_lock<std::mutex> lock(asking->lock);
  for (;;) {
    const bool late = Clock::now() >= givenUp;
    if (stop || late) {
      asking->stop = true;
      if (stop) return BusProbe{BusProbe::Outcome::Silent, std::string(), "the run ended"};
    }
    const auto chosen =
        std::find_if(asking->entries.begin(), asking->entries.end(), [late](const Asked& a) {
          return (!a.over && !late) || a.answer != Answer::None;
        });
    if (chosen == asking->entries.end()) break;
    if (chosen->over) {
      asking->stop = true;  // the ones after it are not needed
      result.outcome = chosen->answer == Answer::Hello ? BusProbe::Outcome::Answered
                                                       : BusProbe::Outcome::LeftToTheLibrary;
      result.handTo = chosen->handTo;
      return result;
    }
    asking->changed.wait_for(lock, std::chrono::milliseconds(kStopCheckMs));
  }
  asking->stop = true;
  for (size_t i = 0; i < texts.size(); ++i) {
    const Asked& a = asking->entries[i];
    if (a.leftToTheLibrary)
      result.handTo += (result.handTo.empty() ? "" : ";") + a.handTo;
    else
      result.trouble += (result.trouble.empty() ? "" : "; ") +
                        (a.over ? a.trouble : texts[i] + ": no answer in time");
  }
  if (!result.handTo.empty()) result.outcome = BusProbe::Outcome::LeftToTheLibrary;
  return result;
}

}  // namespace platform
