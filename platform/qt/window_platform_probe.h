#ifndef VELMORA_PLATFORM_QT_WINDOW_PLATFORM_PROBE_H
#define VELMORA_PLATFORM_QT_WINDOW_PLATFORM_PROBE_H

// Whether Qt can open the platform a window needs, asked before the
// application exists. Qt opens its platform (the one QT_QPA_PLATFORM
// names, else its own choice for this desktop) as the application is made,
// and when none opens (no display to connect to, no such plugin, a plugin
// missing a library) it ends the process at once, telling the user to
// reinstall. So a second process makes the application first, as this one
// would, and only tells how it went: Qt's reading of the environment
// decides, and its failure ends that process, not this one. The try also
// fails when the platform opens with no screen (a framebuffer platform on
// a machine without one, where the window would abort), when the screen's
// scale (QT_SCALE_FACTOR and its kin, as Qt reads them) would draw the
// window smaller than a pixel or larger than a window can be, and when the
// display does not answer within kDisplayAnswerSeconds (a server that takes
// the connection and never replies would hold the window's start for
// good).
//
// A try that opens keeps its connection to the display until the drive's
// own is up (see DisplayHold): an X server whose only client leaves resets,
// and a connection made while it resets is dropped, which Qt takes for no
// display and aborts on.

#include <string>
#include <utility>

namespace platform {

// The try's process, its display connection open, waiting to be let go.
// Empty when the try did not open. Moved, not copied.
class DisplayHold {
 public:
  DisplayHold() = default;
  DisplayHold(int process, int letGo) : process_(process), letGo_(letGo) {}
  DisplayHold(DisplayHold&& other) noexcept { *this = std::move(other); }
  DisplayHold& operator=(DisplayHold&& other) noexcept;
  DisplayHold(const DisplayHold&) = delete;
  DisplayHold& operator=(const DisplayHold&) = delete;
  ~DisplayHold() { release(); }
  // Ends the try's process and waits for it; once the drive's own
  // connection to the display is up, the server has a client all along.
  void release();
  bool holding() const { return process_ > 0; }

 private:
  int process_ = -1;
  int letGo_ = -1;  // the try's process ends when this closes
};

struct WindowPlatformProbe {
  enum class Outcome {
    Opens,    // an application made now gets its platform
    Fails,    // it would not: `reason` says why, in Qt's words
    Stopped,  // a termination signal came while it was tried
  };
  Outcome outcome = Outcome::Opens;
  std::string reason;  // one line
  DisplayHold hold;    // while Opens: until the application is made
};

// The environment's say in the scale Qt draws windows at, as Qt 6 reads it.
inline constexpr const char* kScaleVariables[] = {
    "QT_SCALE_FACTOR",     "QT_SCREEN_SCALE_FACTORS",  "QT_ENABLE_HIGHDPI_SCALING",
    "QT_USE_PHYSICAL_DPI", "QT_DPI_ADJUSTMENT_POLICY", "QT_SCALE_FACTOR_ROUNDING_POLICY",
    "QT_FONT_DPI"};

// How long the display has to answer the try, unless VELMORA_DISPLAY_WAIT
// names another number of seconds above 0 (a test's shorter wait). Long
// enough for a slow machine to make the application, short enough that a
// wedged display is told before a person gives up.
constexpr int kDisplayAnswerSeconds = 10;

// The seconds the try waits for: VELMORA_DISPLAY_WAIT when it is a number
// above 0 (up to an hour), else kDisplayAnswerSeconds.
double displayAnswerSeconds();

// Tries the platform in a second process for a window of `width` x
// `height` of the program's own pixels, waiting for it to finish, for a
// termination signal (see termination_signals.h) or for the display's
// time to answer, whichever comes first. Call before any
// application exists, with no other thread running, and keep the result's
// hold until the application is made. Qt's own lines from the try go to
// the debug log.
WindowPlatformProbe probeWindowPlatform(int width, int height);

}  // namespace platform

#endif
