#include "tools/command_options.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "platform/failure.h"
#include "platform/termination_signals.h"
#include "tools/command_signals.h"
#include "tools/engine_feed.h"
#include "tools/suite.h"
#include "tools/text/text_values.h"

namespace velmora {

namespace {

// An option's number, by its name: its least and greatest value, the unit
// they are told in, and whether it counts (a whole number).
struct NumberOption {
  const char* name;
  double least;
  double greatest;
  const char* unit;  // " km/h", or empty
  bool whole;
};

// Every option of the commands that takes a number within a range. A view
// narrower than a degree or as wide as a half-turn is no camera's; a count
// of frames goes to a billion (a camera's night), analysis steps and holds
// to a thousand.
const NumberOption kNumberOptions[] = {
    {"--speed", 0.0, 500.0, " km/h", false},
    {"--fov", 1.0, 179.0, " degrees", false},
    {"--fps", 1.0, 240.0, "", false},
    {"--every", 1.0, 1000.0, "", true},
    {"--hold", 1.0, 1000.0, "", true},
    {"--crop-x", 0.0, double(kMaxCropX), "", true},
    {"--frames", 1.0, 1e9, "", true},
    {"--snapshot-every", 1.0, 1e9, "", true},
    {"--seeds", 1.0, double(kSuiteSeeds), "", true},
};

const NumberOption* numberOption(const std::string& name) {
  for (const NumberOption& o : kNumberOptions)
    if (name == o.name) return &o;
  return nullptr;
}

// The option's number in [least, greatest], whole when asked: false with
// the one wording for a value that is no such number.
bool numberWithin(const std::vector<std::string>& a, size_t& i, double least, double greatest,
                  const char* unit, bool whole, double& out, std::string& error) {
  const std::string name = a[i];
  std::string text;
  if (!optionValue(a, i, text, error)) return false;
  double n = 0.0;
  if (parseNumber(text, n) && n >= least && n <= greatest && (!whole || n == std::floor(n))) {
    out = n;
    return true;
  }
  char buf[128];
  std::snprintf(buf, sizeof buf, " must be a %snumber from %.15g to %.15g%s", whole ? "whole " : "",
                least, greatest, unit);
  error = name + buf;
  return false;
}

}  // namespace

bool optionValue(const std::vector<std::string>& a, size_t& i, std::string& out,
                 std::string& error) {
  if (i + 1 >= a.size()) {
    error = a[i] + " needs a value";
    return false;
  }
  out = a[++i];
  return true;
}

bool nameArg(const std::vector<std::string>& a, size_t& i, std::string& out, std::string& error) {
  const std::string name = a[i];
  if (!optionValue(a, i, out, error)) return false;
  if (!out.empty()) return true;
  error = name + " was given an empty name";
  return false;
}

bool numberArg(const std::vector<std::string>& a, size_t& i, double& out, std::string& error) {
  const std::string name = a[i];
  std::string text;
  if (!optionValue(a, i, text, error)) return false;
  if (parseNumber(text, out)) return true;
  error = name + " must be a number";
  return false;
}

bool intArg(const std::vector<std::string>& a, size_t& i, long least, long greatest, long& out,
            std::string& error) {
  double n = 0.0;
  if (!numberWithin(a, i, double(least), double(greatest), "", true, n, error)) return false;
  out = static_cast<long>(n);
  return true;
}

bool rangedArg(const std::vector<std::string>& a, size_t& i, double& out, std::string& error) {
  const NumberOption* o = numberOption(a[i]);
  if (!o || o->whole) {
    error = "no number range for " + a[i];
    return false;
  }
  return numberWithin(a, i, o->least, o->greatest, o->unit, false, out, error);
}

bool wholeArg(const std::vector<std::string>& a, size_t& i, long& out, std::string& error) {
  const NumberOption* o = numberOption(a[i]);
  if (!o || !o->whole) {
    error = "no count range for " + a[i];
    return false;
  }
  double n = 0.0;
  if (!numberWithin(a, i, o->least, o->greatest, o->unit, true, n, error)) return false;
  out = static_cast<long>(n);
  return true;
}

OpenedInput openCommandInput(
    const CaptureOptions& options, const CommandSignals& onSignal, std::ostream& out,
    const std::function<std::unique_ptr<CaptureSource>(std::string&)>& opener) {
  OpenedInput in;
  platform::Failure opening;
  in.source = opener ? opener(opening.line) : openCaptureSource(options, opening);
  // A given opener tells faults alone.
  if (!in.source && opener) opening.kind = platform::Failure::Kind::Fault;
  in.error = opening.line;
  if (!in.source && !opening.bySignal()) return in;
  if (onSignal.stoppedBeforeBeginning(out, in.status)) {
    in.source.reset();
    in.stopped = true;
  }
  return in;
}

bool wantsHelp(const std::vector<std::string>& a) {
  for (const std::string& s : a)
    if (s == "--help" || s == "-h") return true;
  return false;
}

int usageError(std::ostream& err, const char* command, const std::string& message) {
  err << "velmora " << command << ": " << message << "\n";
  return 2;
}

}  // namespace velmora
