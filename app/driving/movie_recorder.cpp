/*
 * MovieRecorder runs every writer step as a job on the shared MovieWritingQueue. startRecording
 * posts the making of a writer, writeFrame is called per frame on the queue, and stopRecording
 * posts the finish and waits for it before the saveMovie hook gets the file. The atomic state
 * flags can be read from other threads, while mWriter and the dimensions are touched only inside
 * queue jobs. The free helpers build video settings, name error logs and redirect stderr.
 */
#include "app/driving/movie_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"

namespace {

// A folder only this user can enter, under a name no one could have chosen
// beforehand: the temporary movie never lies at a fixed path in a shared
// folder.
std::string makePrivateFolder() {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated copy.
  // An empty result leaves mMovieURL empty, and startRecording then reports that no folder could
  // be made.
  std::string pattern = (base / "velmora-movie-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const char* made = ::mkdtemp(buf.data());
  return made ? std::string(made) : std::string();
}

}  // namespace

platform::VideoOutputSettings movieSettings(int width, int height, int maxFrameRate) {
  platform::VideoOutputSettings s;
  s.width = width;
  s.height = height;
  // Example: 960x540 is 518400 pixels, giving 1036800 bits per second. maxFrameRate 30 gives a
  // key-frame interval of 10 frames at 10 frames per second. A rate below 3 gives an interval of
  // 0.
  s.averageBitRate = static_cast<long>(static_cast<float>(width * height) * 2.0f);
  s.maxKeyFrameInterval = maxFrameRate / 3;
  s.framesPerSecond = maxFrameRate / 3.0;
  return s;
}

std::string errorLogFileName(int64_t secondsSince1970) {
  const std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  // gmtime_r yields UTC, so the literal "+0000" is accurate. Example: 0 gives "1970-01-01 00:00:00
  // +0000.txt".
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000.txt", &utc);
  return buf;
}

bool redirectErrorStreamTo(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // Text already buffered for stderr is flushed to the old target before the descriptor is
  // replaced. Closing fd afterwards leaves STDERR_FILENO open on the file.
  std::fflush(stderr);
  const bool ok = ::dup2(fd, STDERR_FILENO) >= 0;
  ::close(fd);
  return ok;
}

MovieRecorder::MovieRecorder(MovieWritingQueue& queue, int maxFrameRate, Hooks hooks)
    : mQueue(queue), mMaxFrameRate(maxFrameRate), mHooks(std::move(hooks)) {
  mFolder = makePrivateFolder();
  if (!mFolder.empty()) mMovieURL = platform::joinPath(mFolder, "Movie.MOV");
}

MovieRecorder::~MovieRecorder() {
  // The queue may still run a job of ours: drop the writer on it.
  mQueue.postAndWait([this] {
    if (mWriter) {
      mWriter->cancelWriting();
      mWriter.reset();
      removeFile(mMovieURL);
    }
  });
  // A movie the photo library refused stays where the error said it is.
  if (!mFolder.empty()) ::rmdir(mFolder.c_str());
}

void MovieRecorder::showError(const std::string& error) {
  platform::logLine("Recording: %s", error.c_str());
  if (mHooks.showError) mHooks.showError(error);
}

void MovieRecorder::removeFile(const std::string& path) {
  if (path.empty() || !platform::fileExists(path)) return;
  if (!platform::removeFile(path)) showError("could not delete " + path);
}

void MovieRecorder::reset() {
  if (mWriter) mWriter->cancelWriting();
  mWriter.reset();
  removeFile(mMovieURL);
  mWidth = mHeight = 0;
  readyToRecordVideo = false;
  recordingWillBeStarted = false;
  recording = false;
  recordingWillBeStopped = false;
}

void MovieRecorder::startRecording() {
  mQueue.post([this] {
    // A start while a writer is being made or written is ignored.
    if (recordingWillBeStarted || recording) return;
    if (mMovieURL.empty()) {
      showError("no private folder for the movie could be made");
      return;
    }
    recordingWillBeStarted = true;
    // A leftover temporary movie is deleted before the new writer is made at the same path.
    removeFile(mMovieURL);
    std::string error;
    mWriter = mHooks.makeWriter ? mHooks.makeWriter(mMovieURL, error) : nullptr;
    if (!mWriter) {
      // Without a writer the recording could never start again: back to idle.
      reset();
      showError(error.empty() ? "the movie writer could not be made" : error);
    }
  });
}

void MovieRecorder::writeFrame(const MovieFrame& frame) {
  if (!mWriter) return;
  mTimestamp = frame.timeMicros;
  // The dimensions are taken from the first frame after a reset.
  if (mWidth == 0 && mHeight == 0) {
    mWidth = frame.width;
    mHeight = frame.height;
  }
  // Setting up the input is retried on every frame until it succeeds; until then no frame is
  // written.
  if (!readyToRecordVideo && mWidth > 0)
    readyToRecordVideo = setupAssetWriterVideoInput(mWidth, mHeight);
  if (readyToRecordVideo) writeSampleBuffer(frame);
  if (readyToRecordVideo) {
    recordingWillBeStarted = false;
    recording = true;
  }
}

bool MovieRecorder::setupAssetWriterVideoInput(int width, int height) {
  const platform::VideoOutputSettings s = movieSettings(width, height, mMaxFrameRate);
  if (!mWriter->canApplyOutputSettings(s)) {
    platform::logLine("Couldn't apply video output settings.");
    return false;
  }
  if (!mWriter->addVideoInput(s)) {
    platform::logLine("Couldn't add asset writer video input.");
    return false;
  }
  return true;
}

void MovieRecorder::writeSampleBuffer(const MovieFrame& frame) {
  using Status = platform::MovieWriter::Status;
  // The first frame that is written starts the writer, and the session starts at that frame's
  // timestamp.
  if (mWriter->status() == Status::Unknown) {
    if (mWriter->startWriting())
      mWriter->startSessionAtSourceTime(mTimestamp);
    else
      showError(mWriter->error());
  }
  // Frames that arrive while the writer is not writing or not ready are skipped without a report.
  if (mWriter->status() != Status::Writing || !mWriter->isReadyForMoreMediaData()) return;
  // Every refused frame is reported, whether or not the writer gave up.
  if (!mWriter->appendVideo(frame.bgra.data(), static_cast<size_t>(frame.width) * 4, frame.width,
                            frame.height, frame.timeMicros))
    showError(mWriter->error());
}

MovieRecorder::Stop MovieRecorder::stopRecording() {
  Stop result = Stop::NotRecording;
  mQueue.postAndWait([this, &result] {
    // With no writer, or a finish already under way, the result stays NotRecording.
    if (!mWriter || recordingWillBeStopped) return;
    if (!recording) {
      // Stopped before its first frame: nothing to keep.
      reset();
      result = Stop::NothingRecorded;
      showError("the recording stopped before its first frame; no movie was made");
      return;
    }
    recordingWillBeStopped = true;
    recordingWillBeStarted = false;
    if (!mWriter->finishWriting()) {
      const std::string error = mWriter->error();
      reset();
      result = Stop::FinishFailed;
      showError("the movie could not be finished: " + error);
      return;
    }
    mWriter.reset();
    // This is cleared so that the next writer sets up its video input again.
    readyToRecordVideo = false;
    result = saveMovieToCameraRoll();
    mWidth = mHeight = 0;
    recordingWillBeStarted = false;
    recordingWillBeStopped = false;
    recording = false;
  });
  return result;
}

MovieRecorder::Stop MovieRecorder::saveMovieToCameraRoll() {
  std::string error;
  // A missing hook counts as a refusal. The message shows the moved path, or the original path if
  // moveAside returned an empty one.
  if (!mHooks.saveMovie || !mHooks.saveMovie(mMovieURL, error)) {
    // Out of the way of the next recording, which starts by deleting the
    // temporary movie: the user's movie is never lost to it.
    const std::string kept = platform::moveAside(mMovieURL, "unsaved");
    showError("the movie could not be saved to the photo library (" +
              (error.empty() ? std::string("no photo library") : error) + "); it is kept at " +
              (kept.empty() ? mMovieURL : kept));
    return Stop::SaveFailed;
  }
  // Once the photo library has the movie, the temporary file is deleted.
  removeFile(mMovieURL);
  return Stop::Saved;
}
