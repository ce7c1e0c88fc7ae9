#ifndef VELMORA_TOOLS_WINDOW_DRIVE_ENDING_H
#define VELMORA_TOOLS_WINDOW_DRIVE_ENDING_H

// How a window drive ends when it is not the drive that ends it: its
// display lost (the X server killed, the session closed) from the making of
// its application on, with or without a termination signal first. Qt's X11
// platform and the X library under it end the process with exit() when the
// connection breaks, and a graphics library under Qt can crash on what the
// broken connection never answered, on any thread, inside a signal handler
// or the handlers of exit(). Each of those ways in asks this one place,
// which keeps the drive's one state and its one table of endings, so the
// drive ends the same way whichever way the news came.

#include <iosfwd>

class MainViewController;

namespace velmora {

struct CommandSignals;

// The endings, in the order they are decided.
enum class WindowDriveEnd {
  // A termination signal came first (a logout sends one, then takes the
  // display): the drive ends as the signal ends it.
  BySignal,
  // The display went before the screen existed: nothing kept, one line.
  LostBeforeTheScreen,
  // The display went with the screen made: the record closed and kept.
  LostWithTheScreen,
  // The program ended (exit()) with its display whole: the window system
  // under the drive (a library of Qt's) ended it.
  EndedByTheWindowSystem,
};

// Watches a window drive's display from just before its application is
// made until the application is gone; one at a time, made and ended on the
// application's thread. A drive's ending, once begun on any thread, ends
// the process.
class WindowDriveEnding {
 public:
  // Just before the application is made; `onSignal` and `out` (where a
  // signal's line goes) outlive it.
  WindowDriveEnding(const CommandSignals& onSignal, std::ostream& out);
  // Once the application is gone: a display lost from then on is no longer
  // the drive's to tell.
  ~WindowDriveEnding();
  WindowDriveEnding(const WindowDriveEnding&) = delete;
  WindowDriveEnding& operator=(const WindowDriveEnding&) = delete;

  // The application is made: its connection can be looked at, and a crash
  // from here crashes, with its core.
  void applicationMade();
  // The screen exists (from here the drive has a record to keep), and when
  // it is gone (its work in the background finished).
  void screenMade(MainViewController& screen);
  void screenGone();

  // The drive's own look at its display, on the application's thread (on
  // any other, or with no drive watched, nothing): gone, the drive ends here.
  static void lookAtTheDisplay();
  // What Qt said, before it is logged: while the application is made, its
  // platform's words are the reason the display went, and its fatal line or
  // its word that the X connection broke ends the drive.
  static void heardFromQt(bool fatal, const char* category, const char* text);
};

}  // namespace velmora

#endif
