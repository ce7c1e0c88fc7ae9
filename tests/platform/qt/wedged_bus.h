#ifndef VELMORA_TESTS_PLATFORM_QT_WEDGED_BUS_H
#define VELMORA_TESTS_PLATFORM_QT_WEDGED_BUS_H

// A session bus that takes connections and never answers, as the socket of
// a bus daemon that hangs (or a stale one of a dead session) does: a
// listening socket nobody reads. The system queues each connection, and
// the client's first words wait there for ever.

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/platform/temp_folder.h"

class WedgedBus {
 public:
  // Where it listens: a socket file, a name in the abstract namespace, or
  // a port of the loopback interface.
  enum class Kind { Path, Abstract, Tcp };

  // The socket file (or abstract name) is "bus" in a fresh folder, or in
  // its subfolder `folder` when one is named.
  explicit WedgedBus(Kind kind = Kind::Path, const std::string& folder = std::string()) {
    if (mDir.path().empty()) return;
    mFolder = folder.empty() ? mDir.path() : mDir.file(folder);
    if (!folder.empty() && ::mkdir(mFolder.c_str(), 0700) != 0) return;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (kind == Kind::Tcp) {
      auto* in = reinterpret_cast<sockaddr_in*>(&address);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof(sockaddr_in);
    } else {
      auto* un = reinterpret_cast<sockaddr_un*>(&address);
      un->sun_family = AF_UNIX;
      const std::string path = mFolder + "/bus";  // unique, also as an abstract name
      const size_t offset = kind == Kind::Abstract ? 1 : 0;
      if (path.size() + offset >= sizeof un->sun_path) return;
      std::memcpy(un->sun_path + offset, path.c_str(), path.size());
      length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
      mAddress = (kind == Kind::Abstract ? "unix:abstract=" : "unix:path=") + path;
    }
    mSocket = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (mSocket < 0 || ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(mSocket, 64) != 0) {
      mAddress.clear();
      return;
    }
    if (kind == Kind::Tcp) {
      sockaddr_in bound{};
      socklen_t size = sizeof bound;
      ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&bound), &size);
      mAddress = "tcp:host=127.0.0.1,port=" + std::to_string(ntohs(bound.sin_port));
    }
  }
  ~WedgedBus() {
    if (mSocket >= 0) ::close(mSocket);
  }
  WedgedBus(const WedgedBus&) = delete;
  WedgedBus& operator=(const WedgedBus&) = delete;

  // Empty when the socket could not be made. Its path is not escaped.
  const std::string& address() const { return mAddress; }
  // The folder of the socket file.
  const std::string& folder() const { return mFolder; }

  // How many connections were made to it so far (this call takes each off
  // the queue and closes it, unanswered).
  int connectionsMade() {
    const int flags = ::fcntl(mSocket, F_GETFL);
    ::fcntl(mSocket, F_SETFL, flags | O_NONBLOCK);
    for (int taken; (taken = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ::close(taken);
      ++mTaken;
    }
    ::fcntl(mSocket, F_SETFL, flags);
    return mTaken;
  }

 private:
  TempFolder mDir;
  std::string mFolder;
  int mSocket = -1;
  int mTaken = 0;
  std::string mAddress;
};

#endif
