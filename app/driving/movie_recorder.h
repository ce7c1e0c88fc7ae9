#ifndef VELMORA_APP_DRIVING_MOVIE_RECORDER_H
#define VELMORA_APP_DRIVING_MOVIE_RECORDER_H

// The driving screen's movie recorder: the writer and its states, driven on
// the serial movie-writing queue. States: idle -> creating
// (recordingWillBeStarted: writer made, no frame written yet) -> writing
// (recording: from the first frame after the video input was set up) ->
// finishing (recordingWillBeStopped) -> idle. The temporary movie lives in
// a private folder of its own and goes to the photo library when the
// recording stops.
//
// Every job that touches the writer (making it, each frame, finishing it)
// runs on the movie queue, in the order it was queued: a stop finishes the
// writer after the frames handed to it before the stop, never beside them.
// A stop before the first frame, or a finish that fails, puts the recorder
// back to idle and reports the error, so the next start makes a new writer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/driving/movie_queue.h"
#include "platform/media/movie_writer.h"

class MovieRecorder {
 public:
  struct Hooks {
    platform::MovieWriterFactory makeWriter;
    // Moves the finished movie to the photo library; false with a reason.
    std::function<bool(const std::string& path, std::string& error)> saveMovie;
    // The recorder's error hook; called on the thread that met the error
    // (mostly the movie queue).
    std::function<void(const std::string& error)> showError;
  };

  // How a stop ended.
  enum class Stop {
    NotRecording,     // no writer: nothing to stop
    Saved,            // the movie is in the photo library
    SaveFailed,       // finished, but the photo library refused it (left in place)
    NothingRecorded,  // stopped before the first frame: the writer was dropped
    FinishFailed,     // the writer could not finish: dropped with its file
  };

  // `maxFrameRate`: the camera's rate; the recorder gets one frame in three.
  MovieRecorder(MovieWritingQueue& queue, int maxFrameRate, Hooks hooks);
  // Drops an unfinished writer; removes the private folder when empty.
  ~MovieRecorder();
  MovieRecorder(const MovieRecorder&) = delete;
  MovieRecorder& operator=(const MovieRecorder&) = delete;

  // Makes the writer on the movie queue (unless one is being made or
  // written); returns at once.
  void startRecording();
  // One camera frame handed over while recording (runs on the movie queue).
  void writeFrame(const MovieFrame& frame);
  // Finishes the writer on the movie queue and waits for it; any thread but
  // the movie queue's.
  Stop stopRecording();

  // The temporary movie's path (empty when no private folder could be made).
  const std::string& movieURL() const { return mMovieURL; }

  std::atomic<bool> readyToRecordVideo{false}, recordingWillBeStarted{false}, recording{false},
      recordingWillBeStopped{false};

 private:
  bool setupAssetWriterVideoInput(int width, int height);
  void writeSampleBuffer(const MovieFrame& frame);
  Stop saveMovieToCameraRoll();
  void removeFile(const std::string& path);
  void showError(const std::string& error);
  // Back to idle: the writer dropped, its file removed.
  void reset();

  MovieWritingQueue& mQueue;
  const int mMaxFrameRate;
  Hooks mHooks;
  std::string mFolder;
  std::string mMovieURL;
  // Touched on the movie queue only.
  std::unique_ptr<platform::MovieWriter> mWriter;
  int64_t mTimestamp = 0;
  int mWidth = 0, mHeight = 0;  // videoDimensions
};

// The video settings for frames of this size from a camera at `maxFrameRate`:
// two bits per pixel per second, a key frame at least once a second (the
// recorder gets one camera frame in three).
platform::VideoOutputSettings movieSettings(int width, int height, int maxFrameRate);

// The name of the error-stream log made when a recording starts: the date's
// standard description ("2013-05-01 12:34:56 +0000") and ".txt".
std::string errorLogFileName(int64_t secondsSince1970);

// Sends the process's error stream to `path` (appending) for the rest of the
// process. False, and the stream unchanged, when the file cannot be opened.
bool redirectErrorStreamTo(const std::string& path);

#endif
