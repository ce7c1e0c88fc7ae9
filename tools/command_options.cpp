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

// An option's number, by its name and the commands that take it: its least
// and greatest value, the unit they are told in, whether it counts (a whole
// number), whether its least is left out (a length above 0) and whether 0
// is taken besides the range (0: none).
struct NumberOption {
  const char* name;
  const char* commands;  // "replay drive": the commands it is read in
  double least;
  double greatest;  // HUGE_VAL: no greatest
  const char* unit;  // " km/h", or empty
  bool whole;
  bool aboveLeast = false;
  bool orZero = false;
};

// Every option of the commands that takes a number within a range. A view
// narrower than a degree or as wide as a half-turn is no camera's; a count
// of frames goes to a billion (a camera's night), analysis steps and holds
// to a thousand. A scene's are what its renderer draws; they are checked
// once more, together, as a scenario.
const NumberOption kNumberOptions[] = {
    {"--speed", "replay drive", 0.0, 500.0, " km/h", false},
    {"--fov", "replay drive", 1.0, 179.0, " degrees", false},
    {"--fps", "replay drive scene", 1.0, 240.0, "", false},
    {"--every", "replay", 1.0, 1000.0, "", true},
    {"--hold", "replay", 1.0, 1000.0, "", true},
    {"--crop-x", "replay", 0.0, double(kMaxCropX), "", true},
    {"--frames", "drive suite", 1.0, 1e9, "", true},
    {"--snapshot-every", "drive", 1.0, 1e9, "", true},
    {"--seeds", "suite", 1.0, double(kSuiteSeeds), "", true},
    {"--seconds", "scene", 0.0, 600.0, " s", false, true},
    {"--speed", "scene", 0.0, 250.0, " km/h", false},
    {"--gap", "scene", 0.0, 1000.0, " m", false},
    {"--lead-speed", "scene", 0.0, 250.0, " km/h", false},
    {"--lead-width", "scene", 1.0, 3.0, " m", false},
    {"--brake-g", "scene", 0.0, 1.5, " g", false},
    {"--brake-at", "scene", 0.0, HUGE_VAL, " s", false},
    {"--lateral", "scene", 0.1, 0.6, " m/s", false, false, true},
    {"--seed", "scene", 0.0, 4294967295.0, "", true},
    {"--sensor-noise", "scene", 0.0, 30.0, "", false},
    {"--pitch", "scene", 0.0, 20.0, " rows", false},
    {"--light-change", "scene", 0.0, 0.5, "", false},
    {"--side-gap", "scene", -100.0, 1000.0, " m", false},
    {"--side-speed", "scene", 0.0, 250.0, " km/h", false},
    {"--cut-out-at", "scene", 0.0, HUGE_VAL, " s", false},
    {"--cut-out-seconds", "scene", 0.5, 20.0, " s", false},
};

bool takenBy(const NumberOption& o, const char* command) {
  const std::string commands = std::string(" ") + o.commands + " ";
  return commands.find(std::string(" ") + command + " ") != std::string::npos;
}

const NumberOption* numberOption(const char* command, const std::string& name) {
  for (const NumberOption& o : kNumberOptions)
    if (name == o.name && takenBy(o, command)) return &o;
  return nullptr;
}

// "from 1 to 179 degrees", "above 0 and at most 600 s", "of at least 0 s".
std::string rangeWords(const NumberOption& o) {
  char buf[96];
  if (o.greatest == HUGE_VAL)
    std::snprintf(buf, sizeof buf, "of at least %.15g%s", o.least, o.unit);
  else
    std::snprintf(buf, sizeof buf, "%s %.15g %s %.15g%s", o.aboveLeast ? "above" : "from",
                  o.least, o.aboveLeast ? "and at most" : "to", o.greatest, o.unit);
  return buf;
}

// The option's number in its range: false with the one wording for a
// value that is no such number.
bool numberWithin(const std::vector<std::string>& a, size_t& i, const NumberOption& o,
                  double& out, std::string& error) {
  const std::string name = a[i];
  std::string text;
  if (!optionValue(a, i, text, error)) return false;
  double n = 0.0;
  if (parseNumber(text, n)) {
    const bool inRange = (o.aboveLeast ? n > o.least : n >= o.least) && n <= o.greatest;
    if ((inRange || (o.orZero && n == 0.0)) && (!o.whole || n == std::floor(n))) {
      out = n;
      return true;
    }
  }
  error = name + " must be " + (o.orZero ? "0 or " : "") + "a " + (o.whole ? "whole " : "") +
          "number " + rangeWords(o);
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

bool rangedArg(const char* command, const std::vector<std::string>& a, size_t& i, double& out,
               std::string& error) {
  const NumberOption* o = numberOption(command, a[i]);
  if (!o || o->whole) {
    error = "no number range for " + a[i];
    return false;
  }
  return numberWithin(a, i, *o, out, error);
}

bool wholeArg(const char* command, const std::vector<std::string>& a, size_t& i, long& out,
              std::string& error) {
  const NumberOption* o = numberOption(command, a[i]);
  if (!o || !o->whole) {
    error = "no count range for " + a[i];
    return false;
  }
  double n = 0.0;
  if (!numberWithin(a, i, *o, n, error)) return false;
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
