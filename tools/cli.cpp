#include "tools/cli.h"

#include <cstdlib>
#include <ostream>

#include <opencv2/core/utils/logger.hpp>

#include "platform/termination_signals.h"
#include "tools/command_signals.h"
#include "tools/drive.h"
#include "tools/replay.h"
#include "tools/scene.h"
#include "tools/suite.h"

namespace velmora {

namespace {

const char* const kMainHelp =
    "usage: velmora COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  replay INPUT   run the engine on a video, a folder of pictures, one picture,\n"
    "                 a built-in scene (scene:NAME) or a camera (/dev/videoN)\n"
    "  scene NAME     render a built-in synthetic drive with its ground truth\n"
    "  drive INPUT    the driving screen on a recording or camera (window or headless)\n"
    "  suite          the collision-warning and lane-departure scenarios, measured\n"
    "                 and compared with the golden results\n"
    "\n"
    "`velmora COMMAND --help` tells more.\n";

using Runner = int (*)(const std::vector<std::string>& args, const CommandSignals& onSignal,
                       std::ostream& out, std::ostream& err);

struct Command {
  const char* name;
  Runner run;
  CommandSignals onSignal;
};

// Every command, and how a termination signal ends it. The signals are
// caught for each from its first moment. A replay and a drive end on one
// as at the end of their input, keeping what they did, and exit 0; a scene
// and the suite are stopped short by one, leaving nothing written, and exit
// 128 + its number. Where each begins, and looks for a signal that came
// before: a replay and a drive once their input is open, a scene once its
// arguments are read, the suite once its arguments are read and its outputs
// checked; none has written anything by then.
const Command kCommands[] = {
    {"replay", replayCommand, {"the replay", true}},
    {"scene", sceneCommand, {"the scene", false}},
    {"drive", driveCommand, {"the drive", true}},
    {"suite", suiteCommand, {"the suite", false}},
};

const Command* findCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

const CommandSignals* commandSignals(const std::string& name) {
  const Command* c = findCommand(name);
  return c ? &c->onSignal : nullptr;
}

// OpenCV and FFmpeg report every failed probe of a file on standard error;
// the command reports its own one-line error instead.
void quietenLibraries() {
  ::setenv("OPENCV_FFMPEG_LOGLEVEL", "-8", 0);
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
}

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  quietenLibraries();
  if (args.empty()) {
    err << "velmora: no command given (see --help)\n";
    return 2;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    out << kMainHelp;
    return 0;
  }
  const Command* command = findCommand(args[0]);
  if (!command) {
    err << "velmora: unknown command " << args[0] << " (see --help)\n";
    return 2;
  }
  // From the command's first moment to its exit: a signal ends it as its
  // row says, and none after the first cuts that ending short.
  const platform::TerminationSignalCatch caught;
  platform::failWritesInsteadOfSignals();
  return command->run(rest, command->onSignal, out, err);
}

}  // namespace velmora
