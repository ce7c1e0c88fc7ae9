#ifndef VELMORA_TOOLS_COMMAND_OPTIONS_H
#define VELMORA_TOOLS_COMMAND_OPTIONS_H

// Reading the commands' arguments, and opening their input. An option that
// takes a number has one range, and one way of saying a value is outside
// it, in every command that takes it: `replay --fov` and `drive --fov` are
// one option (a scene's speed alone is its renderer's own, said alike). Each reader takes the arguments and the index of the
// option's name, moves the index onto the value it read, and is false with
// a one-line message when there is none or it does not do.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/capture_source.h"

namespace velmora {

struct CommandSignals;

// "--name VALUE": the value as it is.
bool optionValue(const std::vector<std::string>& a, size_t& i, std::string& out,
                 std::string& error);
// "--name FILE" or "--name FOLDER": a name, never an empty one. An empty
// name (a script's unset variable) is refused in one line, "--out was
// given an empty name", rather than taken for the option not given.
bool nameArg(const std::vector<std::string>& a, size_t& i, std::string& out, std::string& error);
// The number of an option named by a[i], in the range that option has in
// `command` (the table in command_options.cpp; one range in every command
// but a scene's speed, which is the renderer's): "--fov must be a number
// from 1 to 179 degrees".
bool rangedArg(const char* command, const std::vector<std::string>& a, size_t& i, double& out,
               std::string& error);
// The same for an option that counts: "--every must be a whole number from
// 1 to 1000". A whole number is one whose value is whole: "2.0" and "1e3"
// are 2 and 1000, "2.5" is refused.
bool wholeArg(const char* command, const std::vector<std::string>& a, size_t& i, long& out,
              std::string& error);

// Whether the arguments ask for the command's help (--help or -h).
bool wantsHelp(const std::vector<std::string>& a);
// "velmora COMMAND: MESSAGE" on `err`; the status of bad arguments (2).
int usageError(std::ostream& err, const char* command, const std::string& message);

// A command's input, opened.
struct OpenedInput {
  std::unique_ptr<CaptureSource> source;  // null when the command ends here
  bool stopped = false;  // by a signal before it began: its line told
  int status = 0;        // the exit when stopped
  std::string error;     // else why the input cannot be read
};

// Opens a command's input (through `opener` when it is set), the moment
// the command begins: a signal that came by then ends it before it began,
// with its line on `out`. An input that cannot be read is told all the
// same: the signal did not make it so.
OpenedInput openCommandInput(
    const CaptureOptions& options, const CommandSignals& onSignal, std::ostream& out,
    const std::function<std::unique_ptr<CaptureSource>(std::string&)>& opener = {});

}  // namespace velmora

#endif
