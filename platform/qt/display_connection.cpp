#include "platform/qt/display_connection.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {

// The X library's handler of a broken connection while ours is set, and
// the handler ours replaced (Qt's, once it has connected), put back when
// ours is switched off.
std::atomic<void (*)()> gOnLost{nullptr};
XIOErrorHandler gBeforeLostHandler = nullptr;

int onIOError(Display*) {
  if (void (*end)() = gOnLost.load()) end();
  return 0;
}

// The application's own connection, and what ends the process when a
// crash meets it broken; read by the crash handler, so lock-free atomics,
// set before the handler is, as the handler it replaced is.
static_assert(std::atomic<xcb_connection_t*>::is_always_lock_free &&
                  std::atomic<void (*)(const char*)>::is_always_lock_free,
              "a signal handler needs lock-free pointers");
std::atomic<xcb_connection_t*> gCrashConnection{nullptr};
std::atomic<void (*)(const char*)> gOnCrash{nullptr};
struct sigaction gBeforeCrashHandler;

// The X server's socket on this machine, for a crash before the
// application has a connection to ask: Qt's platform crashes in its own
// making on replies a server killed meanwhile never gave. Set before the
// handler is.
sockaddr_un gServerSocket{};
std::atomic<bool> gServerSocketKnown{false};

// The local socket of $DISPLAY (":N", ":N.S", "unix:N"); false for a
// display elsewhere.
bool localServerSocket(sockaddr_un& address) {
  const char* display = std::getenv("DISPLAY");
  if (!display) return false;
  std::string name = display;
  if (name.rfind("unix:", 0) == 0) name.erase(0, 4);
  if (name.empty() || name[0] != ':') return false;
  const size_t digits = name.find_first_not_of("0123456789", 1);
  const std::string number = name.substr(1, digits == std::string::npos ? std::string::npos : digits - 1);
  if (number.empty() || (digits != std::string::npos && name[digits] != '.')) return false;
  const std::string path = "/tmp/.X11-unix/X" + number;
  if (path.size() >= sizeof(address.sun_path)) return false;
  address = {};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether the X server is gone: its socket refuses a connection or is no
// longer there, or takes one only to close it (a server being killed may
// still queue one, or be too busy ending to queue any: asked again for a
// second). socket, connect, poll, read, nanosleep and close alone, so a
// signal handler may ask; a server that is there costs a fifth of a second.
bool serverGone() {
  if (!gServerSocketKnown.load()) return false;
  const int saved = errno;
  bool gone = false;
  for (int tries = 0; tries < 100; ++tries) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&gServerSocket), sizeof(gServerSocket)) == 0) {
      // A server answers a client only once it has spoken: closed on us
      // before, it is ending.
      pollfd ready{fd, POLLIN, 0};
      char byte = 0;
      gone = ::poll(&ready, 1, 200) > 0 &&
             ((ready.revents & (POLLHUP | POLLERR)) != 0 || ::read(fd, &byte, 1) <= 0);
      ::close(fd);
      break;
    }
    const int why = errno;
    ::close(fd);
    if (why == ECONNREFUSED || why == ENOENT) {
      gone = true;
      break;
    }
    if (why != EAGAIN && why != EINTR) break;
    const timespec tick{0, 10 * 1000 * 1000};
    ::nanosleep(&tick, nullptr);
  }
  errno = saved;
  return gone;
}

xcb_connection_t* applicationConnection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

const char* reasonFor(int code) {
  switch (code) {
    case 0: return nullptr;
    case XCB_CONN_ERROR: return "the connection to the X server broke";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server lacks an extension it needs";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "no memory for the X connection";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the X display's name could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    default: return "the connection to the X server failed";
  }
}

// A crash is the display's only when the connection is already broken
// (xcb_connection_has_error reads a field, and takes no lock). Any other
// crash is handed back as it came, to whatever handled it before (the
// default: a core dump; a sanitizer's report): the handler before is put
// back, and a fault is left to happen again as this handler returns, the
// same instruction at the same address, so the core and the report show
// the fault itself. A SIGSEGV another process sent (no fault to happen
// again) is sent again, to this thread.
void onCrash(int signal, siginfo_t* info, void*) {
  xcb_connection_t* connection = gCrashConnection.load();
  void (*end)(const char*) = gOnCrash.load();
  if (connection && end) {
    if (const char* reason = reasonFor(xcb_connection_has_error(connection))) end(reason);
  } else if (end && info && info->si_code > 0 && serverGone()) {
    // Asked of the server's socket only for a fault of this process's own:
    // a SIGSEGV another process sent is no reply a killed server never gave.
    end(reasonFor(XCB_CONN_ERROR));
  }
  ::sigaction(SIGSEGV, &gBeforeCrashHandler, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void endCrashesOnALostDisplay(void (*end)(const char* reason)) {
  if (end) {
    xcb_connection_t* connection = applicationConnection();
    // Armed before the application was made: its connection now.
    if (gOnCrash.load()) {
      if (connection && !gCrashConnection.load()) gCrashConnection = connection;
      return;
    }
    if (!connection) {
      if (!localServerSocket(gServerSocket)) return;
      gServerSocketKnown = true;
    }
    gCrashConnection = connection;
    gOnCrash = end;
    struct sigaction action {};
    action.sa_sigaction = &onCrash;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    // Read before ours is set (the call that sets it writes the one it
    // replaced only after), so the handler never meets it half-written.
    ::sigaction(SIGSEGV, nullptr, &gBeforeCrashHandler);
    ::sigaction(SIGSEGV, &action, nullptr);
    return;
  }
  if (!gOnCrash.exchange(nullptr)) return;
  ::sigaction(SIGSEGV, &gBeforeCrashHandler, nullptr);
  gCrashConnection = nullptr;
  gServerSocketKnown = false;
}

void onXlibDisplayLost(void (*end)()) {
  gOnLost = end;
  if (!end) {
    // One set after ours stays.
    const XIOErrorHandler now = XSetIOErrorHandler(gBeforeLostHandler);
    if (now != &onIOError) XSetIOErrorHandler(now);
    gBeforeLostHandler = nullptr;
    return;
  }
  const XIOErrorHandler before = XSetIOErrorHandler(&onIOError);
  if (before != &onIOError) gBeforeLostHandler = before;
}

std::string brokenDisplayConnection() {
  xcb_connection_t* connection = applicationConnection();
  const char* reason = connection ? reasonFor(xcb_connection_has_error(connection)) : nullptr;
  return reason ? reason : std::string();
}

}  // namespace platform
