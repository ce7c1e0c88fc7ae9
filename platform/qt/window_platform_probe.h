#ifndef VELMORA_PLATFORM_QT_WINDOW_PLATFORM_PROBE_H
#define VELMORA_PLATFORM_QT_WINDOW_PLATFORM_PROBE_H

// Whether Qt can open the platform a window needs, asked before the
// application exists. Qt opens its platform (the one QT_QPA_PLATFORM
// names, else its own choice for this desktop) as the application is made,
// and when none opens (no display to connect to, no such plugin, a plugin
// missing a library) it ends the process at once, telling the user to
// reinstall. So a second process makes the application first, as this one
// would, and only tells how it went: Qt's reading of the environment
// decides, and its failure ends that process, not this one.

#include <string>

namespace platform {

struct WindowPlatformProbe {
  enum class Outcome {
    Opens,    // an application made now gets its platform
    Fails,    // it would not: `reason` says why, in Qt's words
    Stopped,  // a termination signal came while it was tried
  };
  Outcome outcome = Outcome::Opens;
  std::string reason;  // one line
};

// Tries the platform in a second process, waiting for it to finish or for
// a termination signal (see termination_signals.h), whichever comes first.
// Call before any application exists, with no other thread running. Qt's
// own lines from the try go to the debug log.
WindowPlatformProbe probeWindowPlatform();

}  // namespace platform

#endif
