#include "platform/qt/display_connection.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <signal.h>

#include <atomic>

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
  }
  ::sigaction(SIGSEGV, &gBeforeCrashHandler, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

}  // namespace

void endCrashesOnALostDisplay(void (*end)(const char* reason)) {
  if (end) {
    xcb_connection_t* connection = applicationConnection();
    if (!connection || gOnCrash.load()) return;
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
