#ifndef VELMORA_PLATFORM_QT_SESSION_BUS_PROBE_H
#define VELMORA_PLATFORM_QT_SESSION_BUS_PROBE_H

// Asks a session bus whether it answers, before the bus's own library is
// handed its address. That library waits 25 s for the first call's answer,
// and when the bus fails it there, Qt lets go of the half-made connection
// in a way the library treats as fatal and aborts the process. So the
// probe goes as far as that first call (Hello) itself, with a time limit,
// over a socket of its own.

#include <atomic>
#include <string>

namespace platform {

// How long an address may take to answer, all its entries together,
// before the run goes on without it.
constexpr int kBusAnswerMs = 3000;

// This user's session bus, as the bus's library finds it: the
// environment's address, else the socket a systemd user session keeps in
// the runtime folder. Empty when neither names one.
std::string sessionBusAddress();

struct BusProbe {
  enum class Outcome {
    Answered,  // `handTo` answered Hello: safe to hand to the library
    // None answered, but `handTo` are of kinds only the library can open
    // (it says no at once to those it cannot).
    LeftToTheLibrary,
    Silent,  // nothing to hand over; `trouble` says why
  };
  Outcome outcome = Outcome::Silent;
  std::string handTo;
  std::string trouble;  // for each entry that did not answer, why
};

// Asks every entry of `address` at once and picks the first, in the
// address's order, that answers within kBusAnswerMs (as the library
// would take the first that works). Returns early, Silent, once `stop`
// is set.
BusProbe probeBus(const std::string& address, const std::atomic<bool>& stop);

}  // namespace platform

#endif
