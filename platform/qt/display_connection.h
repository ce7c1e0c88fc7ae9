#ifndef VELMORA_PLATFORM_QT_DISPLAY_CONNECTION_H
#define VELMORA_PLATFORM_QT_DISPLAY_CONNECTION_H

#include <string>

namespace platform {

// What broke the application's connection to its X display, in the words
// of the X library's error code ("the connection to the X server broke");
// empty while the connection is whole, or when the application does not
// show its windows on X. Needs the QGuiApplication; any thread.
std::string brokenDisplayConnection();

// From now on, when the X library finds a connection of the process to its
// display broken, `end` is called (it should end the process) before the
// library says anything: its own handler prints its lines to the terminal
// and exits with 1. Should `end` return, the library exits with 1 all the
// same, quietly. The library has one handler for the process: Qt sets its
// own as it connects, so this is set again once the application is (see
// qAddPreRoutine); set before, it holds while Qt's connection is opened.
// Null switches it off: the handler it replaced (Qt's, or the library's
// own) is put back.
void onXlibDisplayLost(void (*end)());

// From now on until called with null, a crash (SIGSEGV) met while the
// application's connection to its X display is broken calls `end` with
// what broke it, inside the signal handler: `end` must end the process
// with async-signal-safe calls alone (write, _exit). A graphics library
// under Qt reads a reply the broken connection never gave. Any other crash
// crashes as it would have, its fault's address and all: the handler before
// is put back and meets the fault itself. For the start-up alone, where there is nothing
// to keep yet: nothing else may be done in a crash. Needs the
// QGuiApplication on X (while it is made is enough), or, before it is
// made, a display on this machine: a crash as Qt's platform connects is
// then the display's when the server's socket refuses a connection.
// Armed before the application, it takes the application's connection
// when called again once there is one; nothing happens otherwise, or while
// armed already.
void endCrashesOnALostDisplay(void (*end)(const char* reason));

}  // namespace platform

#endif
