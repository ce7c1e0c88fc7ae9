#include "tools/window_drive_ending.h"

#include <QCoreApplication>
#include <QThread>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <ostream>
#include <string>

#include "app/driving/main_view_controller.h"
#include "app/telemetry/statistics.h"
#include "platform/files.h"
#include "platform/qt/display_connection.h"
#include "platform/termination_signals.h"
#include "tools/command_signals.h"

namespace velmora {

namespace {

// Where a watched drive stands. An ending takes it to Ending, once, from
// any other stage but Off; nothing takes it back.
enum Stage : int {
  Off,       // no window drive watched
  Starting,  // its application is being made
  Made,      // the application is made, the screen not yet
  Began,     // the screen was made: the drive has a record
  Ending,    // an ending is under way; it ends the process
};

// The endings: the words after "velmora drive: " (none for a signal's,
// whose own line says what it says) and whether the display's reason
// follows them. Every ending but a signal's fails, with this status.
struct EndingRow {
  WindowDriveEnd end;
  const char* words;
  bool reasonFollows;
};
constexpr EndingRow kEndings[] = {
    {WindowDriveEnd::BySignal, nullptr, false},
    {WindowDriveEnd::LostBeforeTheScreen, "the display closed before the drive began: ", true},
    {WindowDriveEnd::LostWithTheScreen, "the display closed: ", true},
    {WindowDriveEnd::EndedByTheWindowSystem, "the window system ended the program", false},
};
constexpr int kFailedStatus = 2;
constexpr char kLinePrefix[] = "velmora drive: ";
// The reason heard when the X library found the connection broken.
constexpr char kXConnectionBroke[] = "the connection to the X server broke";

const EndingRow& rowOf(WindowDriveEnd end) {
  for (const EndingRow& row : kEndings)
    if (row.end == end) return row;
  return kEndings[0];
}

// Which ending: a signal that came first decides; then whether the display
// went (a reason for it is known), before the screen or after. Reads its
// arguments alone, so a signal handler may ask.
WindowDriveEnd decide(int signal, int stage, bool displayLost) {
  if (signal != 0) return WindowDriveEnd::BySignal;
  if (!displayLost) return WindowDriveEnd::EndedByTheWindowSystem;
  return stage == Began ? WindowDriveEnd::LostWithTheScreen : WindowDriveEnd::LostBeforeTheScreen;
}

static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<const char*>::is_always_lock_free,
              "a signal handler needs lock-free atomics");

// A signal's ending before the screen: its line and its exit status, made
// for each termination signal before any handler can run, so that a crash
// handler says what the ending says elsewhere.
struct SignalEnding {
  std::atomic<int> signal{0};
  std::atomic<const char*> line{nullptr};
  std::atomic<int> status{0};
};
constexpr size_t kSignals = std::size(platform::kTerminationSignals);

// The one state. What a signal handler reads (the stage, the signals'
// endings) is lock-free atomics, set before the handler is; the rest is
// read outside signal handlers only.
struct State {
  std::atomic<int> stage{Off};
  SignalEnding signalEndings[kSignals];
  std::string signalLines[kSignals];  // the lines' text, owned here
  std::atomic<std::ostream*> out{nullptr};
  std::atomic<MainViewController*> screen{nullptr};
  // What the window system said as the application was made (Qt's
  // platform, the X library), before the application can be asked for its
  // connection: the reason then.
  std::mutex heardLock;
  std::string heard;
};
State gState;

// Takes the drive to its ending: the stage it stood at, or Off when there
// is no drive to end or its ending is already under way.
int claimTheEnding() {
  int stage = gState.stage.load();
  while (stage != Off && stage != Ending)
    if (gState.stage.compare_exchange_weak(stage, Ending)) return stage;
  return Off;
}

// The stage moves on unless the drive is ending.
void moveOn(int from, int to) { gState.stage.compare_exchange_strong(from, to); }

void hear(const char* words, bool overriding) {
  std::lock_guard<std::mutex> lock(gState.heardLock);
  if (overriding || gState.heard.empty()) gState.heard = words;
}

const SignalEnding* signalEnding(int signal) {
  for (const SignalEnding& e : gState.signalEndings)
    if (e.signal.load() == signal) return &e;
  return nullptr;
}

// Ends the drive as the table says, outside any signal handler, on any
// thread (among exit()'s handlers too): the record closed as a normal end
// closes it (written for the next start to send; a drive that ended
// already has none left), the screen's work in the background let finish,
// and the process ended without the rest of the clean-up of a window
// system that is gone. Returns at once when there is nothing to end.
void endTheDrive() {
  const int stage = claimTheEnding();
  if (stage == Off) return;
  std::string reason = platform::brokenDisplayConnection();
  // Ended by the window system as the application is made, its connection
  // not yet the application's to look at: the display the check opened a
  // moment ago went, in the window system's words when it gave them.
  if (reason.empty() && stage == Starting) {
    std::lock_guard<std::mutex> lock(gState.heardLock);
    reason = gState.heard.empty() ? rowOf(WindowDriveEnd::EndedByTheWindowSystem).words : gState.heard;
  }
  const bool began = stage == Began;
  bool keeping = false;
  const bool kept = began && closeDriveOnDisk(&keeping);
  if (MainViewController* screen = gState.screen.load()) screen->finishWorkBeforeQuit();
  const int signal = platform::terminationSignal();
  const EndingRow& row = rowOf(decide(signal, stage, !reason.empty()));
  if (row.end == WindowDriveEnd::BySignal) {
    const SignalEnding* e = signalEnding(signal);
    std::ostream* out = gState.out.load();
    if (!began && e && out) *out << e->line.load() << std::flush;
    std::fflush(stdout);
    ::_exit(e ? e->status.load() : 128 + signal);
  }
  const std::string line = kLinePrefix + std::string(row.words) + (row.reasonFollows ? reason : "") +
                           (!began    ? ""
                            : kept    ? "; the drive's record is kept and sent at the next start"
                            : keeping ? "; the drive's record could not be kept"
                                      : "; the drive ended") +
                           "\n";
  platform::writeAll(STDERR_FILENO, line.data(), line.size());
  ::_exit(kFailedStatus);
}

// Any text to standard error, in a signal handler.
void say(const char* text) { platform::writeAll(STDERR_FILENO, text, std::strlen(text)); }

// A crash in a graphics library under Qt that read what the broken
// connection never answered, as the application is made: inside the signal
// handler, so async-signal-safe calls alone, the table's ending without
// the rest (there is nothing kept yet to close). An ending under way on
// another thread ends the process: it is given its time, and should it not
// end it, the crash is handed back.
void endInACrash(const char* reason) {
  const int stage = claimTheEnding();
  if (stage == Off) {
    for (int waited = 0; waited < 50 && gState.stage.load() == Ending; ++waited) {
      const timespec tick{0, 100 * 1000 * 1000};
      ::nanosleep(&tick, nullptr);
    }
    return;
  }
  const int signal = platform::terminationSignal();
  const EndingRow& row = rowOf(decide(signal, stage, true));
  if (row.end == WindowDriveEnd::BySignal) {
    const SignalEnding* e = signalEnding(signal);
    if (const char* line = e ? e->line.load() : nullptr)
      platform::writeAll(STDOUT_FILENO, line, std::strlen(line));
    ::_exit(e ? e->status.load() : 128 + signal);
  }
  say(kLinePrefix);
  say(row.words);
  if (row.reasonFollows) say(reason);
  say("\n");
  ::_exit(kFailedStatus);
}

// The X library found the connection broken.
void endAsTheXConnectionBroke() {
  if (gState.stage.load() == Starting) hear(kXConnectionBroke, false);
  endTheDrive();
}

// Qt runs its start-up routines inside the application's making, once its
// platform has connected to the display and before the rest (a graphics
// context shared by every window, the screens) is made over that
// connection; then for every application made after, so the stage says
// whether it is a window drive's. Qt has set its own handler of the X
// library's by then.
void watchTheConnectionFromTheStart() {
  if (gState.stage.load() != Starting) return;
  platform::onXlibDisplayLost(endAsTheXConnectionBroke);
  platform::endCrashesOnALostDisplay(endInACrash);
}

// Qt's X11 platform ends the process with exit(1) when the connection to
// the display breaks (the X server killed, the session closed), from
// within the event loop or as the application is made, and so does the X
// library under it: the drive ends first where it can (the X library's
// handler, Qt's word, the drive's own looks), and otherwise here, among
// the handlers of exit(), on the thread that called it.
void endAtExit() { endTheDrive(); }

}  // namespace

WindowDriveEnding::WindowDriveEnding(const CommandSignals& onSignal, std::ostream& out) {
  static const bool atExit = std::atexit(endAtExit) == 0;
  static const bool watching = (qAddPreRoutine(watchTheConnectionFromTheStart), true);
  for (size_t i = 0; i < kSignals; ++i) {
    const int s = platform::kTerminationSignals[i];
    SignalEnding& e = gState.signalEndings[i];
    gState.signalLines[i] = onSignal.beforeBeginningLine(s);
    e.line = gState.signalLines[i].c_str();
    e.status = onSignal.stopStatus(s);
    e.signal = s;
  }
  gState.out = &out;
  {
    std::lock_guard<std::mutex> lock(gState.heardLock);
    gState.heard.clear();
  }
  // Set before the application's connection is opened, so it holds while
  // Qt's is, until Qt sets its own.
  platform::onXlibDisplayLost(endAsTheXConnectionBroke);
  gState.stage = atExit && watching ? Starting : Off;
  // Qt's platform may crash in its own making, before its start-up
  // routines run, on replies from a server killed meanwhile: armed here,
  // where the server's socket tells whether it went.
  if (gState.stage.load() == Starting) platform::endCrashesOnALostDisplay(endInACrash);
}

WindowDriveEnding::~WindowDriveEnding() {
  platform::endCrashesOnALostDisplay(nullptr);
  platform::onXlibDisplayLost(nullptr);
  gState.screen = nullptr;
  for (int stage : {Starting, Made, Began}) moveOn(stage, Off);
}

void WindowDriveEnding::applicationMade() {
  moveOn(Starting, Made);
  lookAtTheDisplay();
  // A crash from here is no longer the graphics context's at the start: it
  // crashes, with its core.
  platform::endCrashesOnALostDisplay(nullptr);
}

void WindowDriveEnding::screenMade(MainViewController& screen) {
  gState.screen = &screen;
  moveOn(Made, Began);
}

void WindowDriveEnding::screenGone() { gState.screen = nullptr; }

void WindowDriveEnding::lookAtTheDisplay() {
  const int stage = gState.stage.load();
  if (stage == Off || stage == Ending) return;
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return;
  if (!platform::brokenDisplayConnection().empty()) endTheDrive();
}

void WindowDriveEnding::heardFromQt(bool fatal, const char* category, const char* text) {
  // As the application is made, on this thread alone, before the
  // application can be asked for its connection: its platform failing (the
  // fatal line) over the display the check opened a moment ago, or the X
  // library's handler, which Qt sets as it connects and which says this
  // before the library prints its own lines and exits, mean the display
  // went.
  if (gState.stage.load() != Starting) return;
  if (category && std::strncmp(category, "qt.qpa", 6) == 0) hear(text, false);
  if (std::strncmp(text, "The X11 connection broke", 24) == 0) {
    hear(kXConnectionBroke, true);
    endTheDrive();
  }
  if (fatal) endTheDrive();
}

}  // namespace velmora
