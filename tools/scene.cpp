#include "tools/scene.h"

#include <ostream>

#include "platform/media/capture_scene.h"
#include "platform/termination_signals.h"
#include "tools/command_options.h"
#include "tools/command_signals.h"
#include "tools/output/output_file.h"
#include "tools/output/output_paths.h"
#include "tools/progress.h"
#include "tools/output/video_out.h"

namespace velmora {

namespace {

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

}  // namespace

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
    if (s == "--out") ok = nameArg(a, i, videoPath, error);
    else if (s == "--truth") ok = nameArg(a, i, truthPath, error);
    else if (s == "--night") p.night = true;
    else if (s == "--quiet") quiet = true;
    else if (s == "--seconds") { ok = rangedArg("scene", a, i, p.seconds, error); secondsGiven = true; }
    else if (s == "--fps") ok = rangedArg("scene", a, i, p.fps, error);
    else if (s == "--speed") ok = rangedArg("scene", a, i, p.egoSpeedKmh, error);
    else if (s == "--gap") ok = rangedArg("scene", a, i, p.gapM, error);
    else if (s == "--lead-speed") ok = rangedArg("scene", a, i, p.leadSpeedKmh, error);
    else if (s == "--lead-width") ok = rangedArg("scene", a, i, p.leadWidthM, error);
    else if (s == "--brake-g") ok = rangedArg("scene", a, i, p.brakeG, error);
    else if (s == "--brake-at") ok = rangedArg("scene", a, i, p.brakeAtS, error);
    else if (s == "--lateral") ok = rangedArg("scene", a, i, p.lateralMps, error);
    else if (s == "--seed") { ok = wholeArg("scene", a, i, n, error); p.seed = static_cast<uint32_t>(n); }
    else if (s == "--left-line") ok = lineArg(a, i, p.leftDashed, error);
    else if (s == "--right-line") ok = lineArg(a, i, p.rightDashed, error);
    else if (s == "--right-lane") p.rightLane = true;
    else if (s == "--drift-side") ok = sideArg(a, i, p.driftSide, error);
    else if (s == "--sensor-noise") ok = rangedArg("scene", a, i, p.sensorNoise, error);
    else if (s == "--pitch") ok = rangedArg("scene", a, i, p.pitchPx, error);
    else if (s == "--light-change") ok = rangedArg("scene", a, i, p.lightChange, error);
    else if (s == "--trees") p.treeShadows = true;
    else if (s == "--side-lane") ok = sideArg(a, i, p.sideLane, error);
    else if (s == "--side-gap") ok = rangedArg("scene", a, i, p.sideGapM, error);
    else if (s == "--side-speed") ok = rangedArg("scene", a, i, p.sideSpeedKmh, error);
    else if (s == "--cut-out") ok = sideArg(a, i, p.cutOutSide, error);
    else if (s == "--cut-out-at") ok = rangedArg("scene", a, i, p.cutOutAtS, error);
    else if (s == "--cut-out-seconds") ok = rangedArg("scene", a, i, p.cutOutSeconds, error);
    else { error = "unknown option " + s; ok = false; }
    if (!ok) return usageError(err, "scene", error);
  }
  // A drift scenario's length follows its drift speed unless given.
  if (!secondsGiven && p.lateralMps > 0.0) p.seconds = 0.0;
  if (!validateScene(p, error)) return usageError(err, "scene", error);

  const std::string clash = findOutputClash({}, {{"--out", videoPath}, {"--truth", truthPath}});
  if (!clash.empty()) return usageError(err, "scene", clash);

  const std::string unseekable = videoDestinationProblem(videoPath);
  if (!unseekable.empty()) return usageError(err, "scene", unseekable);
  // A video written onto standard output (`--out /dev/stdout > v.mp4`) is
  // followed there by nothing: the scene's own lines go to standard error.
  std::ostream& said = sharesStandardOutput(videoPath) ? err : out;

  const long count = sceneFrameCount(p);
  if (count <= 0) return usageError(err, "scene", "the scenario has no frames");
  int status = 0;
  if (onSignal.stoppedBeforeBeginning(said, status)) return status;
  // The video and its truth are whole together or not there: each is
  // written aside and named only once both are finished. A signal (Ctrl-C)
  // or a failed write leaves neither.
  VideoOut video;
  if (!video.open(videoPath, p.fps, error)) return usageError(err, "scene", error);
  OutputFile truth("truth");
  if (!truth.open(truthPath, error)) {
    // A FIFO waiting for its reader when a signal came: nothing begun.
    if (truth.stoppedBySignal() && onSignal.stoppedBeforeBeginning(said, status)) return status;
    return usageError(err, "scene", error);
  }

  SceneCaptureSource source(p);
  CaptureFrame frame;
  Progress progress("scene", count, !quiet);
  bool written = truth.write(sceneTruthHeader() + "\n");
  while (written && source.next(frame)) {
    if (const int signal = platform::terminationSignal()) {
      progress.finish();
      return onSignal.stoppedShort(said, signal);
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
  said << "scene " << a[0] << (p.night ? " (night)" : "") << ": " << count << " frames at "
      << p.fps << " fps; video " << videoPath << ", truth " << truthPath << "\n";
  return 0;
}

}  // namespace velmora
