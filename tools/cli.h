#ifndef VELMORA_TOOLS_CLI_H
#define VELMORA_TOOLS_CLI_H

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

// The `velmora` command without the program name: returns the exit status
// (0 success, 2 bad arguments or unreadable input, with one line on `err`).
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora

#endif
