#ifndef VELMORA_TOOLS_DRIVE_H
#define VELMORA_TOOLS_DRIVE_H

// `velmora drive`: the driving screen on a recording or a camera, in a window
// on a desktop or headless with pictures saved.

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

struct CommandSignals;

extern const char* const kDriveHelp;

// Arguments after "drive", with how a signal ends the drive (its row of the
// command table); returns the exit status (0, also when a signal ended it,
// or 2 with one line on `err` for bad arguments and unreadable inputs).
int driveCommand(const std::vector<std::string>& args, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err);

}  // namespace velmora

#endif
