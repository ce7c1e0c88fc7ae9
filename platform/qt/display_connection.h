#ifndef VELMORA_PLATFORM_QT_DISPLAY_CONNECTION_H
#define VELMORA_PLATFORM_QT_DISPLAY_CONNECTION_H

#include <string>

namespace platform {

// What broke the application's connection to its X display, in the words
// of the X library's error code ("the connection to the X server broke");
// empty while the connection is whole, or when the application does not
// show its windows on X. Needs the QGuiApplication; any thread.
std::string brokenDisplayConnection();

}  // namespace platform

#endif
