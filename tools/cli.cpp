#include "tools/cli.h"

#include <cstdlib>
#include <ostream>

#include <opencv2/core/utils/logger.hpp>

#include "platform/media/capture_convert.h"
#include "platform/media/capture_scene.h"
#include "platform/termination_signals.h"
#include "tools/command_options.h"
#include "tools/command_signals.h"
#include "tools/drive.h"
#include "tools/output_file.h"
#include "tools/output_paths.h"
#include "tools/progress.h"
#include "tools/replay.h"
#include "tools/suite.h"
#include "tools/text_values.h"
#include "tools/video_out.h"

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

const char* const kReplayHelp =
    "usage: velmora replay INPUT [options]\n"
    "\n"
    "Runs the engine on every Nth frame as the driving screen does: 960x540\n"
    "frames, rows 136-539 and 720 columns handed to the engine.\n"
    "\n"
    "  --speed KMH       constant vehicle speed\n"
    "  --track FILE      speed over time: CSV of time (s from the input's first\n"
    "                    frame, or ISO 8601 times with their zone, the first\n"
    "                    at that frame) and speed (km/h), or GPX (its first\n"
    "                    point is the input's first frame)\n"
    "  --every N         analyse one frame in N (default 3)\n"
    "  --fov DEG         horizontal view of the recording camera; the picture is\n"
    "                    centre-cropped to the engine's model view first\n"
    "  --crop-x X        the analysed 720 columns start at camera column X\n"
    "                    (0-240, default 0; 120 centres them)\n"
    "  --fps F           frame rate of picture input (default 30)\n"
    "  --hold N          analyse every picture N times in a row from a fresh\n"
    "                    engine and report the last analysis (--every then only\n"
    "                    sets the analysed frame rate)\n"
    "  --results FILE    per-frame results, CSV or JSON Lines (.jsonl)\n"
    "  --out FILE.mp4    annotated video of the analysed frames\n"
    "  --truth FILE      compare with a scene's ground truth (also gives the\n"
    "                    speed when neither --speed nor --track is given)\n"
    "  --quiet           no progress bar\n";

const char* const kSceneHelp =
    "usage: velmora scene NAME [options]\n"
    "\n"
    "Renders a synthetic drive as a 960x540 video plus a ground-truth CSV, seen by\n"
    "a level camera 1.2 m above the road with the engine's model focal length.\n"
    "\n"
    "  --out FILE        video (default NAME.mp4)\n"
    "  --truth FILE      ground truth (default NAME.truth.csv)\n"
    "  --night           darkness, tail lights, oncoming headlights\n"
    "  --seconds S       duration\n"
    "  --fps F           frame rate (default 30)\n"
    "  --speed KMH       ego speed\n"
    "  --gap M           initial gap to the lead vehicle (0: none)\n"
    "  --lead-speed KMH  lead vehicle speed\n"
    "  --lead-width M    lead vehicle width (default 1.55)\n"
    "  --brake-g G       lead braking, in g\n"
    "  --brake-at S      when the lead starts braking\n"
    "  --lateral MPS     lane-departure drift speed (0.1-0.6)\n"
    "  --seed N          noise seed (default 1)\n"
    "  --left-line solid|dashed, --right-line solid|dashed\n"
    "                    the ego lane's lines (default dashed left, solid right)\n"
    "  --right-lane      a second lane to the right, in the ego's direction\n"
    "  --drift-side left|right\n"
    "                    drift one way, from the lane centre over that line\n"
    "  --sensor-noise N  extra sensor noise, gray levels (standard deviation)\n"
    "  --pitch PX        amplitude of the camera's pitch bounce, rows\n"
    "  --light-change F  how far the light level wanders (0.1: by 10%)\n"
    "  --trees           shadows of roadside trees across the road (by day)\n"
    "  --side-lane left|right, --side-gap M, --side-speed KMH\n"
    "                    a car in the next lane, its gap at the start and speed\n"
    "  --cut-out left|right, --cut-out-at S, --cut-out-seconds S\n"
    "                    the lead moves into the next lane at S over S seconds\n"
    "  --list            list the scenarios\n";

const char* const kSuiteHelp =
    "usage: velmora suite [options]\n"
    "\n"
    "Renders each scenario with seeds 1 to 7 (sensor noise, pitch bounce, light\n"
    "changes), replays every third frame through the engine as the driving\n"
    "screen does (720 columns from camera column 120) and prints the\n"
    "forward-collision and lane-departure tables and the expectations.\n"
    "Exit status 1 when the results differ from the golden results (a golden\n"
    "that cannot be read differs) or an expectation that is required is not\n"
    "met, 2 for bad arguments or an output that cannot be written, and\n"
    "128 + the signal's number when SIGTERM, SIGINT, SIGHUP or SIGQUIT stopped\n"
    "it (nothing written; 1 if results differed by then).\n"
    "\n"
    "  --scenario NAME   only this scenario (a trailing * matches a prefix);\n"
    "                    may be given more than once\n"
    "  --seeds N         the first N seeds (default 7)\n"
    "  --frames N        at most N analysed frames per run\n"
    "  --golden DIR      compare with the golden results in DIR\n"
    "  --write-golden DIR  record the results as the golden results in DIR\n"
    "  --recorded-at TEXT  what the recorded golden results say they came from\n"
    "  --diff FILE       every difference from the golden results, one a line\n"
    "  --list            the scenarios, each as a `velmora scene` command\n"
    "  --quiet           no progress bar\n";

// Reads "--name left|right" as -1 or +1.
bool sideArg(const std::vector<std::string>& a, size_t& i, int& out, std::string& error) {
  std::string text;
  if (!optionValue(a, i, text, error)) return false;
  if (text == "left" || text == "right") {
    out = text == "left" ? -1 : 1;
    return true;
  }
  error = a[i - 1] + " must be left or right";
  return false;
}

// Reads "--name solid|dashed" as whether the line is dashed.
bool lineArg(const std::vector<std::string>& a, size_t& i, bool& dashed, std::string& error) {
  std::string text;
  if (!optionValue(a, i, text, error)) return false;
  if (text == "solid" || text == "dashed") {
    dashed = text == "dashed";
    return true;
  }
  error = a[i - 1] + " must be solid or dashed";
  return false;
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

int replayCommand(const std::vector<std::string>& a, const CommandSignals& onSignal,
                  std::ostream& out, std::ostream& err) {
  if (wantsHelp(a)) {
    out << kReplayHelp;
    return 0;
  }
  ReplayOptions o;
  std::string error;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    bool ok = true;
    long n = 0;
    if (s == "--speed") {
      ok = rangedArg(a, i, o.speedKmh, error);
    } else if (s == "--track") {
      ok = optionValue(a, i, o.trackPath, error);
    } else if (s == "--every") {
      ok = wholeArg(a, i, n, error);
      o.every = static_cast<int>(n);
    } else if (s == "--fov") {
      ok = rangedArg(a, i, o.fovDegrees, error);
    } else if (s == "--crop-x") {
      ok = wholeArg(a, i, n, error);
      o.cropX = static_cast<int>(n);
    } else if (s == "--fps") {
      ok = rangedArg(a, i, o.pictureFps, error);
    } else if (s == "--hold") {
      ok = wholeArg(a, i, n, error);
      o.hold = static_cast<int>(n);
    } else if (s == "--results") {
      ok = optionValue(a, i, o.resultsPath, error);
    } else if (s == "--out") {
      ok = optionValue(a, i, o.videoPath, error);
    } else if (s == "--truth") {
      ok = optionValue(a, i, o.truthPath, error);
    } else if (s == "--quiet") {
      o.progress = false;
    } else if (!s.empty() && s[0] == '-' && s != "-") {
      error = "unknown option " + s;
      ok = false;
    } else if (o.input.empty()) {
      o.input = s;
    } else {
      error = "more than one input: " + s;
      ok = false;
    }
    if (!ok) return usageError(err, "replay", error);
  }
  if (o.input.empty()) return usageError(err, "replay", "no input given (see --help)");
  if (o.speedKmh >= 0.0 && !o.trackPath.empty())
    return usageError(err, "replay", "give either --speed or --track, not both");
  return runReplay(o, onSignal, out, err);
}

int sceneCommand(const std::vector<std::string>& a, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err) {
  if (wantsHelp(a)) {
    out << kSceneHelp;
    return 0;
  }
  for (const std::string& s : a) {
    if (s == "--list") {
      for (const std::string& n : sceneNames()) out << n << ": " << sceneDescription(n) << "\n";
      return 0;
    }
  }
  if (a.empty() || a[0].empty() || a[0][0] == '-')
    return usageError(err, "scene", "no scenario given (see --list)");
  SceneParams p;
  if (!scenePreset(a[0], p)) return usageError(err, "scene", "unknown scenario " + a[0] + " (see --list)");
  std::string videoPath = a[0] + ".mp4";
  std::string truthPath = a[0] + ".truth.csv";
  bool quiet = false;
  bool secondsGiven = false;
  std::string error;
  for (size_t i = 1; i < a.size(); ++i) {
    const std::string& s = a[i];
    bool ok = true;
    long n = 0;
    if (s == "--out") ok = optionValue(a, i, videoPath, error);
    else if (s == "--truth") ok = optionValue(a, i, truthPath, error);
    else if (s == "--night") p.night = true;
    else if (s == "--quiet") quiet = true;
    else if (s == "--seconds") { ok = numberArg(a, i, p.seconds, error); secondsGiven = true; }
    else if (s == "--fps") ok = numberArg(a, i, p.fps, error);
    else if (s == "--speed") ok = numberArg(a, i, p.egoSpeedKmh, error);
    else if (s == "--gap") ok = numberArg(a, i, p.gapM, error);
    else if (s == "--lead-speed") ok = numberArg(a, i, p.leadSpeedKmh, error);
    else if (s == "--lead-width") ok = numberArg(a, i, p.leadWidthM, error);
    else if (s == "--brake-g") ok = numberArg(a, i, p.brakeG, error);
    else if (s == "--brake-at") ok = numberArg(a, i, p.brakeAtS, error);
    else if (s == "--lateral") ok = numberArg(a, i, p.lateralMps, error);
    else if (s == "--seed") { ok = intArg(a, i, 0, 4294967295L, n, error); p.seed = static_cast<uint32_t>(n); }
    else if (s == "--left-line") ok = lineArg(a, i, p.leftDashed, error);
    else if (s == "--right-line") ok = lineArg(a, i, p.rightDashed, error);
    else if (s == "--right-lane") p.rightLane = true;
    else if (s == "--drift-side") ok = sideArg(a, i, p.driftSide, error);
    else if (s == "--sensor-noise") ok = numberArg(a, i, p.sensorNoise, error);
    else if (s == "--pitch") ok = numberArg(a, i, p.pitchPx, error);
    else if (s == "--light-change") ok = numberArg(a, i, p.lightChange, error);
    else if (s == "--trees") p.treeShadows = true;
    else if (s == "--side-lane") ok = sideArg(a, i, p.sideLane, error);
    else if (s == "--side-gap") ok = numberArg(a, i, p.sideGapM, error);
    else if (s == "--side-speed") ok = numberArg(a, i, p.sideSpeedKmh, error);
    else if (s == "--cut-out") ok = sideArg(a, i, p.cutOutSide, error);
    else if (s == "--cut-out-at") ok = numberArg(a, i, p.cutOutAtS, error);
    else if (s == "--cut-out-seconds") ok = numberArg(a, i, p.cutOutSeconds, error);
    else { error = "unknown option " + s; ok = false; }
    if (!ok) return usageError(err, "scene", error);
  }
  // A drift scenario's length follows its drift speed unless given.
  if (!secondsGiven && p.lateralMps > 0.0) p.seconds = 0.0;
  if (secondsGiven && !(p.seconds > 0.0)) return usageError(err, "scene", "--seconds must be above 0");
  if (!validateScene(p, error)) return usageError(err, "scene", error);

  const std::string clash = findOutputClash({}, {{"--out", videoPath}, {"--truth", truthPath}});
  if (!clash.empty()) return usageError(err, "scene", clash);

  const std::string unseekable = videoDestinationProblem(videoPath);
  if (!unseekable.empty()) return usageError(err, "scene", unseekable);

  const long count = sceneFrameCount(p);
  if (count <= 0) return usageError(err, "scene", "the scenario has no frames");
  int status = 0;
  if (onSignal.stoppedBeforeBeginning(out, status)) return status;
  // The video and its truth are whole together or not there: each is
  // written aside and named only once both are finished. A signal (Ctrl-C)
  // or a failed write leaves neither.
  VideoOut video;
  if (!video.open(videoPath, p.fps, error)) return usageError(err, "scene", error);
  OutputFile truth("truth");
  if (!truth.open(truthPath, error)) {
    // A FIFO waiting for its reader when a signal came: nothing begun.
    if (truth.stoppedBySignal() && onSignal.stoppedBeforeBeginning(out, status)) return status;
    return usageError(err, "scene", error);
  }

  SceneCaptureSource source(p);
  CaptureFrame frame;
  Progress progress("scene", count, !quiet);
  bool written = truth.write(sceneTruthHeader() + "\n");
  while (written && source.next(frame)) {
    if (const int signal = platform::terminationSignal()) {
      progress.finish();
      return onSignal.stoppedShort(out, signal);
    }
    progress.update(frame.index + 1);
    written = video.writeBgra(frame.bgra.data()) &&
              truth.write(sceneTruthRow(sceneTruth(p, sceneStateAt(p, frame.index))) + "\n");
  }
  progress.finish();
  if (!written)
    return usageError(err, "scene", video.error().empty() ? truth.error() : video.error());
  if (!video.close(error) || !truth.close(error) ||
      !publishTogether({video.output(), &truth}, error))
    return usageError(err, "scene", error);
  out << "scene " << a[0] << (p.night ? " (night)" : "") << ": " << count << " frames at "
      << p.fps << " fps; video " << videoPath << ", truth " << truthPath << "\n";
  return 0;
}

int suiteCommand(const std::vector<std::string>& a, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err) {
  if (wantsHelp(a)) {
    out << kSuiteHelp;
    return 0;
  }
  SuiteOptions o;
  std::string error;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    bool ok = true;
    long n = 0;
    std::string text;
    if (s == "--scenario") {
      ok = optionValue(a, i, text, error);
      o.scenarios.push_back(text);
    } else if (s == "--seeds") {
      ok = wholeArg(a, i, n, error);
      o.seeds = static_cast<int>(n);
    } else if (s == "--frames") {
      ok = wholeArg(a, i, n, error);
      o.maxRows = n;
    } else if (s == "--golden") {
      ok = optionValue(a, i, o.goldenDir, error);
    } else if (s == "--write-golden") {
      ok = optionValue(a, i, o.writeGoldenDir, error);
    } else if (s == "--recorded-at") {
      ok = optionValue(a, i, o.recordedAt, error);
    } else if (s == "--diff") {
      ok = optionValue(a, i, o.diffPath, error);
    } else if (s == "--list") {
      o.list = true;
    } else if (s == "--quiet") {
      o.progress = false;
    } else {
      error = "unknown option " + s;
      ok = false;
    }
    if (!ok) return usageError(err, "suite", error);
  }
  return runSuite(o, onSignal, out, err);
}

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
