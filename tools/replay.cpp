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
#include "tools/command_signals.h"
#include "tools/output_file.h"
#include "tools/output_paths.h"
#include "tools/progress.h"
#include "tools/track/feed.h"
#include "tools/track/track.h"
#include "tools/truth.h"
#include "tools/video_out.h"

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

int runReplay(const ReplayOptions& o, const CommandSignals& onSignal, std::ostream& out,
              std::ostream& err) {
  // A live camera never ends: Ctrl-C (or a termination request, or the
  // terminal closed) ends the replay after the frame in hand (a picture
  // being decoded is given up), with the results and the video closed
  // properly; from the first moment, and none after the first cuts that
  // short.
  const platform::TerminationSignalCatch caught;
  if (o.every < 1) return fail(err, "--every must be at least 1");
  if (o.cropX < 0 || o.cropX > kMaxCropX)
    return fail(err, "--crop-x must lie between 0 and " + std::to_string(kMaxCropX));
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
  std::string error;
  platform::Failure opening;
  std::unique_ptr<CaptureSource> source =
      o.openSource ? o.openSource(opening.line) : openCaptureSource(co, opening);
  // A given opener tells faults alone.
  if (!source && o.openSource) opening.kind = platform::Failure::Kind::Fault;
  // The replay begins once its input is open. The opening gives up on a
  // signal (a video's probing, a picture's decoding): the replay never
  // began, and says so in one line with nothing written. An input that
  // cannot be read is told all the same: the signal did not make it so.
  if (!source && !opening.bySignal()) return fail(err, opening.line);
  int status = 0;
  if (onSignal.stoppedBeforeBeginning(out, status)) return status;
  if (!source) return fail(err, opening.line);
  if (o.speedKmh < 0.0 && !o.trackPath.empty()) {
    const std::string gap = trackCoverage(track, o.trackPath, source->frameCount(),
                                          source->framesPerSecond());
    if (!gap.empty()) err << "velmora replay: " << gap << "\n";
  }

  // The results and the video are written aside and named once the replay
  // has finished (a signal finishes it after the frame in hand); an error
  // or a failed write leaves neither.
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

}  // namespace velmora
