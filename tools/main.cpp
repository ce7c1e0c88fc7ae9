#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "platform/media/frame_reader.h"
#include "platform/termination_signals.h"
#include "tools/cli.h"

int main(int argc, char** argv) {
  // First thing: a termination signal from here on is heard, never the end
  // of the process at once. Each command ends on it as the command table
  // says (one that came before it began: one line, nothing written).
  const platform::TerminationSignalCatch caught;
  // Signals its starter held back (blocked, and so still to come) come now,
  // to the catch.
  sigset_t held;
  sigemptyset(&held);
  for (int s : platform::kTerminationSignals) sigaddset(&held, s);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = velmora::runCommandLine(args, std::cout, std::cerr);
  // A drive or replay ended by a signal while its input was stuck in a read
  // leaves that read behind: the process ends around it.
  velmora::endProcessAfterReaders(status);
  return status;
}
