#include "tools/replay.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include <opencv2/core.hpp>

#include "app/driving/frame_record.h"
#include "engine/vehicles/detect_crash.h"
#include "platform/media/capture_opencv.h"
#include "platform/media/capture_source.h"
#include "platform/media/frame_reader.h"
#include "platform/termination_signals.h"
#include "tools/annotate.h"
#include "tools/command_options.h"
#include "tools/command_signals.h"
#include "tools/output/output_file.h"
#include "tools/output/output_paths.h"
#include "tools/progress.h"
#include "tools/track/feed.h"
#include "tools/track/track.h"
#include "tools/truth.h"
#include "tools/output/video_out.h"

namespace velmora {

namespace {

// Whether the name ends in `suffix` (lower case), in any case: R.JSONL
// is JSON Lines as r.jsonl is.
bool endsWith(const std::string& s, const char* suffix) {
  const std::string t(suffix);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i]) return false;
  return true;
}

int fail(std::ostream& err, const std::string& message) {
  err << "velmora replay: " << message << "\n";
  return 2;
}

// Every file the replay reads; a folder stands for its pictures.
std::vector<NamedFile> replayInputs(const ReplayOptions& o) {
  std::vector<NamedFile> files = {{"the input", o.input}, {"--track", o.trackPath},
                                  {"--truth", o.truthPath}};
  std::error_code ec;
  if (std::filesystem::is_directory(o.input, ec)) {
    for (const std::string& picture : listPictures(o.input))
      files.push_back({"the input picture", picture});
  }
  return files;
}

}  // namespace

int runReplay(const ReplayOptions& o, const CommandSignals& onSignal, std::ostream& standardOut,
              std::ostream& err) {
  // A video written onto standard output (`--out /dev/stdout > v.mp4`) is
  // followed there by nothing: the replay's own lines go to standard error.
  std::ostream& out =
      !o.videoPath.empty() && sharesStandardOutput(o.videoPath) ? err : standardOut;
  // A live camera never ends: Ctrl-C (or a termination request, or the
  // terminal closed) ends the replay after the frame in hand (a picture
  // being decoded is given up), with the results and the video closed
  // properly; from the first moment, and none after the first cuts that
  // short.
  const platform::TerminationSignalCatch caught;
  if (o.every < 1) return fail(err, "--every must be a whole number from 1 to 1000");
  if (o.cropX < 0 || o.cropX > kMaxCropX)
    return fail(err, "--crop-x must be a whole number from 0 to " + std::to_string(kMaxCropX));
  // Before anything is opened: an output is truncated when it opens.
  const std::string clash =
      findOutputClash(replayInputs(o), {{"--results", o.resultsPath}, {"--out", o.videoPath}});
  if (!clash.empty()) return fail(err, clash);
  // Before a frame is encoded: a video whose index goes back to its start
  // cannot be written into a stream.
  const std::string unseekable = o.videoPath.empty() ? "" : videoDestinationProblem(o.videoPath);
  if (!unseekable.empty()) return fail(err, unseekable);

  // Speed: a constant, a track, or the ground truth's own speeds.
  std::vector<SceneTruth> truth;
  if (!o.truthPath.empty()) {
    std::string error;
    if (!loadTruth(o.truthPath, truth, error)) return fail(err, error);
  }
  SpeedTrack track;
  if (o.speedKmh >= 0.0) {
    track = SpeedTrack::constant(o.speedKmh);
  } else if (!o.trackPath.empty()) {
    std::string error;
    if (!track.load(o.trackPath, error)) return fail(err, error);
    if (!track.notice().empty()) err << "velmora replay: " << track.notice() << "\n";
  } else if (!truth.empty()) {
    std::string error;
    if (!truthSpeeds(truth, track, error)) return fail(err, error);
  } else {
    return fail(err, "give the speed with --speed KMH or --track FILE");
  }

  CaptureOptions co;
  co.location = o.input;
  co.fovDegrees = o.fovDegrees;
  co.framesPerSecond = o.pictureFps;
  // The replay begins once its input is open. The opening gives up on a
  // signal (a video's probing, a picture's decoding): the replay never
  // began, and says so in one line with nothing written. An input that
  // cannot be read is told all the same: the signal did not make it so.
  OpenedInput opened = openCommandInput(co, onSignal, out, o.openSource);
  if (opened.stopped) return opened.status;
  if (!opened.source) return fail(err, opened.error);
  std::unique_ptr<CaptureSource> source = std::move(opened.source);
  std::string error;
  if (o.speedKmh < 0.0 && !o.trackPath.empty()) {
    const std::string gap = trackCoverage(track, o.trackPath, source->frameCount(),
                                          source->framesPerSecond());
    if (!gap.empty()) err << "velmora replay: " << gap << "\n";
  }

  // The results and the video are written aside and named once the replay
  // has finished (a signal finishes it after the frame in hand); an error
  // or a failed write leaves neither.
  int status = 0;
  OutputFile results("results");
  const bool json = endsWith(o.resultsPath, ".jsonl") || endsWith(o.resultsPath, ".json");
  if (!o.resultsPath.empty()) {
    if (!results.open(o.resultsPath, error)) {
      // A FIFO waiting for its reader when a signal came: the replay never
      // began.
      if (results.stoppedBySignal() && onSignal.stoppedBeforeBeginning(out, status)) return status;
      return fail(err, error);
    }
    if (!json && !results.write(resultsHeaderCsv() + "\n")) return fail(err, results.error());
  }

  const double analysedFps = source->framesPerSecond() / o.every;
  VideoOut video;
  if (!o.videoPath.empty() && !video.open(o.videoPath, analysedFps, error))
    return fail(err, error);

  // The driving screen's side: one frame record and one exchange for the
  // whole drive, the engine from its start values.
  EngineFeed engine;
  if (!engine.ready()) return fail(err, "out of memory for the frame record");

  ReplaySummary sum;
  std::vector<ReplayRow> rows;
  Progress progress("replay", source->frameCount(), o.progress);
  // Read on a thread of its own: a read that never returns (a camera that
  // stops delivering, a stalled share) cannot hold up the ending a signal
  // asks for.
  FrameReader reader(std::move(source));
  // Frames the engine does not look at are only counted: a video then
  // leaves them unconverted.
  reader.start(false, o.hold > 0 ? 1 : o.every);
  const auto signalled = [] { return platform::terminationSignal() != 0; };
  CaptureFrame frame;
  int64_t startMicros = 0;
  bool made = true;
  while (reader.take(frame, startMicros, signalled, &made) == FrameReader::Taken::Frame) {
    ++sum.framesRead;
    progress.update(sum.framesRead);
    if (!made || (o.hold <= 0 && frame.index % o.every != 0)) continue;
    ++sum.framesConsidered;

    const double t = frame.timeMicros / 1e6;
    ReplayRow row;
    row.frame = frame.index;
    row.time = t;
    row.speedKmh = roundSpeed(track.speedAt(t));

    const auto start = std::chrono::steady_clock::now();
    bool ran = false;
    if (!engine.feed(frame, o.cropX, static_cast<float>(analysedFps), row, ran, o.hold)) {
      progress.finish();
      return fail(err, "frame " + std::to_string(frame.index) + " does not fit the frame record");
    }
    sum.engineSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sum.engineCalls = engine.calls();
    if (ran) {
      ++sum.framesAnalysed;
      if (row.values[kResLaneLeftX] != -1.0f && row.values[kResLaneRightX] != -1.0f)
        ++sum.withLanes;
      if (row.values[kResDistance] > 0.0f) ++sum.withVehicle;
      if (results.isOpen() &&
          !results.write((json ? resultsRowJson(row) : resultsRowCsv(row)) + "\n")) {
        progress.finish();
        return fail(err, results.error());
      }
      rows.push_back(row);
    }
    if (video) {
      cv::Mat m(frame.height, frame.width, CV_8UC4, frame.bgra.data());
      const MyRect* box = nullptr;
      if (ran && DetectCrash && DetectCrash->myCar) box = &DetectCrash->myCar->carBox;
      annotateFrame(m, row, o.cropX, box);
      if (!video.writeBgra(frame.bgra.data())) {
        progress.finish();
        return fail(err, video.error());
      }
    }
  }
  progress.finish();
  reader.stop();
  // A video that got no frame is no video (an MP4 of its header alone), and
  // results of a replay stopped before its first frame say nothing: neither
  // is left behind.
  if (video && video.frames() == 0) video.discard();
  if (results.isOpen() && sum.framesRead == 0 && platform::terminationSignal() != 0)
    results.discard();
  // A fault is told whether or not a signal came too.
  const platform::Failure ended = reader.failure();
  if (ended.failed() && !ended.bySignal()) return fail(err, ended.line);
  if (sum.framesRead == 0 && platform::terminationSignal() == 0)
    return fail(err, "no frames in " + o.input);
  const bool keepResults = results.isOpen();
  if ((keepResults && !results.close(error)) || !video.close(error) ||
      !publishTogether({keepResults ? &results : nullptr, video.output()}, error))
    return fail(err, error);

  auto pct = [](long a, long b) { return b > 0 ? 100.0 * a / b : 0.0; };
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "frames: %ld read, %ld considered (one in %d), %ld analysed (%ld below 7 km/h)\n",
                sum.framesRead, sum.framesConsidered, o.every, sum.framesAnalysed,
                sum.framesConsidered - sum.framesAnalysed);
  out << buf;
  if (reader.unreadableFrames() > 0) {
    std::snprintf(buf, sizeof buf, "frames that could not be read: %ld\n",
                  reader.unreadableFrames());
    out << buf;
  }
  const std::string endedEarly = reader.endedEarly();
  if (!endedEarly.empty()) out << endedEarly << "\n";
  std::snprintf(buf, sizeof buf, "with both lane lines: %.1f%%   with a vehicle: %.1f%%\n",
                pct(sum.withLanes, sum.framesAnalysed), pct(sum.withVehicle, sum.framesAnalysed));
  out << buf;
  std::snprintf(buf, sizeof buf, "analysed frames per second: %.1f\n",
                sum.engineSeconds > 0.0 ? sum.engineCalls / sum.engineSeconds : 0.0);
  out << buf;
  if (!truth.empty()) out << formatTruthReport(compareWithTruth(truth, rows, o.cropX));
  const int signal = platform::terminationSignal();
  if (signal == 0) return 0;
  out << platform::stoppedBySignal(signal, "before the end of the input");
  return onSignal.stopStatus(signal);
}

namespace {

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

}  // namespace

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
      ok = rangedArg("replay", a, i, o.speedKmh, error);
    } else if (s == "--track") {
      ok = nameArg(a, i, o.trackPath, error);
    } else if (s == "--every") {
      ok = wholeArg("replay", a, i, n, error);
      o.every = static_cast<int>(n);
    } else if (s == "--fov") {
      ok = rangedArg("replay", a, i, o.fovDegrees, error);
    } else if (s == "--crop-x") {
      ok = wholeArg("replay", a, i, n, error);
      o.cropX = static_cast<int>(n);
    } else if (s == "--fps") {
      ok = rangedArg("replay", a, i, o.pictureFps, error);
    } else if (s == "--hold") {
      ok = wholeArg("replay", a, i, n, error);
      o.hold = static_cast<int>(n);
    } else if (s == "--results") {
      ok = nameArg(a, i, o.resultsPath, error);
    } else if (s == "--out") {
      ok = nameArg(a, i, o.videoPath, error);
    } else if (s == "--truth") {
      ok = nameArg(a, i, o.truthPath, error);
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


}  // namespace velmora
