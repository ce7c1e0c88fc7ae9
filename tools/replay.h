#ifndef VELMORA_TOOLS_REPLAY_H
#define VELMORA_TOOLS_REPLAY_H

// `velmora replay`: runs the engine on recorded or synthetic frames exactly as
// the driving screen feeds it, and writes what it found.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/media/capture_source.h"
#include "tools/engine_feed.h"

namespace velmora {

struct ReplayOptions {
  std::string input;
  double speedKmh = -1.0;       // constant speed; < 0 when a track gives it
  std::string trackPath;
  int every = 3;
  double fovDegrees = 0.0;
  int cropX = 0;
  double pictureFps = 30.0;     // for pictures, which carry no frame rate
  // When above 0, every input frame (a picture of a folder) is analysed this
  // many times in a row by an engine reset before it, and only the last
  // analysis is reported: single pictures settle like a steady scene.
  int hold = 0;
  std::string resultsPath;
  std::string videoPath;
  std::string truthPath;
  bool progress = true;
  // When set, opens the recording instead of `input` (which then only
  // names it).
  std::function<std::unique_ptr<CaptureSource>(std::string& error)> openSource;
};

struct ReplaySummary {
  long framesRead = 0;
  long framesConsidered = 0;  // one in `every`
  long framesAnalysed = 0;    // considered and at 7 km/h or more
  long withLanes = 0;         // both lane lines found
  long withVehicle = 0;       // a distance above 0
  double engineSeconds = 0.0;
  long engineCalls = 0;       // a held picture is analysed several times
};

struct CommandSignals;

// Runs the replay, which ends on a termination signal as `onSignal` (its row
// of the command table) says; returns the process exit status (0, or 2 with
// a one-line message on `err` for bad arguments and unreadable inputs).
int runReplay(const ReplayOptions& o, const CommandSignals& onSignal, std::ostream& out,
              std::ostream& err);

// `velmora replay`: the arguments after "replay" read into the options,
// then the replay run; bad arguments give status 2 with one line on `err`.
int replayCommand(const std::vector<std::string>& args, const CommandSignals& onSignal,
                  std::ostream& out, std::ostream& err);

}  // namespace velmora

#endif
