#ifndef VELMORA_PLATFORM_TERMINATION_SIGNALS_H
#define VELMORA_PLATFORM_TERMINATION_SIGNALS_H

// The signals that ask a drive or a replay to end as closing its window
// does: SIGTERM, SIGINT, SIGHUP (the terminal it was started from was
// closed) and SIGQUIT. While they are caught none ends the process at once:
// the first that comes is kept, and whoever runs the process ends what it
// must end with nothing half-written. An ending, once begun, is never cut
// short: every later signal is let pass unheard for the rest of the
// process's life (its record, its summary and its exit status are the first
// signal's ending's), even after the catch has ended. One the process's
// starter set to be ignored is no request to end, and is left ignored.

#include <csignal>
#include <string>

namespace platform {

inline constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The signals are caught for as long as one of these lives. The first of
// them to begin (none living) forgets any signal an earlier catch heard.
// When the last goes and no signal came, the signals end the process again;
// once one came they stay caught. One thread at a time makes and ends them.
class TerminationSignalCatch {
 public:
  TerminationSignalCatch();
  ~TerminationSignalCatch();
  TerminationSignalCatch(const TerminationSignalCatch&) = delete;
  TerminationSignalCatch& operator=(const TerminationSignalCatch&) = delete;
};

// Whether the process ignores `signal`: its starter set it so (nohup for
// SIGHUP, a shell's background job for SIGINT and SIGQUIT). Such a signal
// is never caught nor given back its default: it stays ignored, and so in
// every process started from here.
bool ignoredByStarter(int signal);

// From now on for the process's life, SIGPIPE and SIGXFSZ (a pipe's reader
// gone, the file size limit reached) no longer end it: the write that met
// them fails (EPIPE, EFBIG), and the command ends as on any failed write,
// its temporaries removed. A handler that does nothing, not SIG_IGN: a
// program started from here gets the default back, as its own starter
// would expect. One its starter ignored stays ignored.
void failWritesInsteadOfSignals();

// The first signal heard since the catch began, 0 while none has come. Any
// thread (and a signal handler) may ask; a decoder that may run long asks
// between its steps and gives up once the process is ending.
int terminationSignal();
// The first signal heard since the catch began, to the first who asks once
// it has come: true once, with its number, and false to every later call,
// so that an ending is begun only once.
bool takeTerminationSignal(int& signal);

// While a catch lives: a descriptor that turns readable once a signal
// comes, for an event loop to wake on (drain it with drainTerminationWakeUps),
// or -1 when none could be made.
int terminationWakeUpDescriptor();
void drainTerminationWakeUps();

// The line a command ends with when a signal ended it: "stopped by a signal
// (Terminated) before the drive began", `when` saying where it stood.
std::string stoppedBySignal(int signal, const std::string& when);

}  // namespace platform

#endif
