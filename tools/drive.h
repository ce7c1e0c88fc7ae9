#ifndef VELMORA_TOOLS_DRIVE_H
#define VELMORA_TOOLS_DRIVE_H

// `velmora drive`: the driving screen on a recording or a camera, in a window
// on a desktop or headless with pictures saved.

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

extern const char* const kDriveHelp;

// Arguments after "drive"; returns the exit status (0, or 2 with one line on
// `err` for bad arguments and unreadable inputs).
int driveCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace velmora

#endif
