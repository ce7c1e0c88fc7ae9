#ifndef VELMORA_PLATFORM_QT_DISPLAY_CONNECTION_H
#define VELMORA_PLATFORM_QT_DISPLAY_CONNECTION_H

#include <string>

namespace platform {

// What broke the application's connection to its X display, in the words
// of the X library's error code ("the connection to the X server broke");
// empty while the connection is whole, or when the application does not
// show its windows on X. Needs the QGuiApplication; any thread.
std::string brokenDisplayConnection();

// From now on, when the X library finds the application's connection to
// its display broken, `end` is called (it should end the process) before
// the library says anything: its own handler prints its lines to the
// terminal and exits with 1. Should `end` return, the library exits with 1
// all the same, quietly. Nothing happens when the application does not
// show its windows on X through the X library. Needs the QGuiApplication,
// made: Qt sets its own handler as it connects.
void onXlibDisplayLost(void (*end)());

}  // namespace platform

#endif
