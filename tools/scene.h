#ifndef VELMORA_TOOLS_SCENE_H
#define VELMORA_TOOLS_SCENE_H

// `velmora scene`: a built-in synthetic drive rendered to a video and its
// ground truth, both whole or neither.

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

struct CommandSignals;

// Arguments after "scene" (the scenario's name first), with how a signal
// stops the scene (its row of the command table); returns 0, 2 with one
// line on `err` for bad arguments and outputs that cannot be written, or
// 128 + the signal's number when one stopped it, nothing written.
int sceneCommand(const std::vector<std::string>& args, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err);

}  // namespace velmora

#endif
