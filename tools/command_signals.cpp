#include "tools/command_signals.h"

#include <ostream>
#include <string>

#include "platform/termination_signals.h"

namespace velmora {

int CommandSignals::stopStatus(int signal) const { return endsOnSignal ? 0 : 128 + signal; }

std::string CommandSignals::beforeBeginningLine(int signal) const {
  return platform::stoppedBySignal(signal, std::string("before ") + begun + " began");
}

bool CommandSignals::stoppedBeforeBeginning(std::ostream& out, int& status) const {
  const int signal = platform::terminationSignal();
  if (signal == 0) return false;
  out << beforeBeginningLine(signal);
  status = stopStatus(signal);
  return true;
}

int CommandSignals::stoppedShort(std::ostream& out, int signal) const {
  out << platform::stoppedBySignal(signal,
                                   std::string("before ") + begun + " was finished: nothing written");
  return stopStatus(signal);
}

}  // namespace velmora
