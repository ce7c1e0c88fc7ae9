#include "platform/qt/display_connection.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<void (*)()> gOnLost{nullptr};

int onIOError(Display*) {
  if (void (*end)() = gOnLost.load()) end();
  return 0;
}

}  // namespace

void onXlibDisplayLost(void (*end)()) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->display()) return;
  gOnLost = end;
  XSetIOErrorHandler(&onIOError);
}

std::string brokenDisplayConnection() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::string();
  switch (xcb_connection_has_error(connection)) {
    case 0: return std::string();
    case XCB_CONN_ERROR: return "the connection to the X server broke";
    case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "the X server lacks an extension it needs";
    case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "no memory for the X connection";
    case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request too long for the X server";
    case XCB_CONN_CLOSED_PARSE_ERR: return "the X display's name could not be read";
    case XCB_CONN_CLOSED_INVALID_SCREEN: return "the X server has no such screen";
    default: return "the connection to the X server failed";
  }
}

}  // namespace platform
