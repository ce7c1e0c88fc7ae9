#ifndef VELMORA_PLATFORM_FAILURE_H
#define VELMORA_PLATFORM_FAILURE_H

// Why a step gave no result, told where it happened: whoever asked decides
// by the kind, never by the words of the line. A fault is the input's or
// the step's own (what is wrong, and where); a signal is the process
// ending, which a step that may run long gives up for (its line, when it
// has one, is never a fault's); a refused format is a file of a kind that
// is named and not read ("a KML file"). A fault found while a signal came
// is still a fault: the signal did not make it so.

#include <string>
#include <utility>

namespace platform {

struct Failure {
  enum class Kind { None, Fault, Signal, RefusedFormat };
  Kind kind = Kind::None;
  // A fault's line ("cannot read video V: ..."), what a refused file is,
  // or what a signal stopped ("stopped by a signal while opening V"),
  // empty when it stopped what has no line of its own (a picture's
  // decoding).
  std::string line;

  static Failure fault(std::string line) { return {Kind::Fault, std::move(line)}; }
  static Failure signal(std::string line = {}) { return {Kind::Signal, std::move(line)}; }
  static Failure refusedFormat(std::string what) { return {Kind::RefusedFormat, std::move(what)}; }

  bool failed() const { return kind != Kind::None; }
  bool bySignal() const { return kind == Kind::Signal; }
};

}  // namespace platform

#endif
