#ifndef VELMORA_TOOLS_CLI_H
#define VELMORA_TOOLS_CLI_H

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

struct CommandSignals;

// The `velmora` command without the program name: returns the exit status
// (0 success, 2 bad arguments or unreadable input, with one line on `err`;
// the suite's 1 for results that differ; a scene or the suite stopped by a
// termination signal 128 + its number).
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// How the command `name` ("replay") meets a termination signal, as the
// command table says; null for no such command.
const CommandSignals* commandSignals(const std::string& name);

}  // namespace velmora

#endif
