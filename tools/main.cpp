#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/frame_reader.h"
#include "platform/termination_signals.h"
#include "tools/cli.h"

int main(int argc, char** argv) {
  // First thing: a termination signal from here on is heard, never the end
  // of the process at once. A replay and a drive end on it as they decide
  // (one that came before they began: one line, nothing written).
  std::optional<platform::TerminationSignalCatch> caught(std::in_place);
  // Signals its starter held back (blocked, and so still to come) come now,
  // to the catch.
  sigset_t held;
  sigemptyset(&held);
  for (int s : platform::kTerminationSignals) sigaddset(&held, s);
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool endsOnSignals =
      !args.empty() && (args[0] == "replay" || args[0] == "drive" || args[0] == "scene");
  if (!endsOnSignals) {
    // The suite: the signals end it at once again, as programs do, and one
    // that came already ends it before it begins.
    caught.reset();
    if (const int signal = platform::terminationSignal()) {
      std::cout << platform::stoppedBySignal(signal, "before the command began");
      return 0;
    }
  }
  const int status = velmora::runCommandLine(args, std::cout, std::cerr);
  // A drive or replay ended by a signal while its input was stuck in a read
  // leaves that read behind: the process ends around it.
  velmora::endProcessAfterReaders(status);
  return status;
}
