#ifndef VELMORA_TOOLS_COMMAND_SIGNALS_H
#define VELMORA_TOOLS_COMMAND_SIGNALS_H

// How a command meets the termination signals (SIGTERM, SIGINT, SIGHUP,
// SIGQUIT), which every command catches: each command's row of the command
// table (tools/cli.cpp) says it, and every command makes the same checks
// against its row.
//
// A command first reads its arguments and opens what it reads, and refuses
// them as it would with no signal: a fault is never hidden by a signal that
// came with it. Where it begins (before it writes anything) it looks for a
// signal once; one that came ends it there in one line.

#include <iosfwd>
#include <string>

namespace velmora {

struct CommandSignals {
  // What has begun once the command is under way, as its line for a signal
  // that came earlier says it: "the replay" in "stopped by a signal
  // (Terminated) before the replay began".
  const char* begun;
  // Whether a signal is one of the command's own ways to end (a drive and a
  // replay: a camera ends no other way): what it did is kept and told, and
  // it exits 0. Otherwise a signal stops it short: nothing it writes is
  // left, and it exits as a process the signal ended does, 128 + the
  // signal's number, so that a stopped test run never reads as a pass.
  bool endsOnSignal;

  // The exit status of the command stopped by `signal`.
  int stopStatus(int signal) const;
  // The line of a command that `signal` stopped before it began: "stopped
  // by a signal (Terminated) before the replay began".
  std::string beforeBeginningLine(int signal) const;
  // The one check of a signal that came before the command began, made
  // where it begins: true once one came, with its line on `out` and the
  // status to exit with in `status`.
  bool stoppedBeforeBeginning(std::ostream& out, int& status) const;
  // A command that a signal stops short, stopped by `signal` between two of
  // its steps: its line on `out`; the status to exit with.
  int stoppedShort(std::ostream& out, int signal) const;
};

}  // namespace velmora

#endif
