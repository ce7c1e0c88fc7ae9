#ifndef VELMORA_PLATFORM_MOVIE_WRITER_H
#define VELMORA_PLATFORM_MOVIE_WRITER_H

// A movie file being written: one H.264 video track in a QuickTime file,
// fed with BGRA camera frames stamped with their own presentation times.
// The life of a writer: made for a path -> video input added -> writing
// started -> timeline started at the first frame's time -> frames appended
// -> finished (or cancelled). Not thread-safe: one queue drives it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct VideoOutputSettings {
  int width = 0;
  int height = 0;
  long averageBitRate = 0;      // bits per second
  int maxKeyFrameInterval = 0;  // frames
  // The rate frames are expected at; the bit rate is shared out by it.
  double framesPerSecond = 10.0;
};

class MovieWriter {
 public:
  enum class Status { Unknown, Writing, Completed, Failed, Cancelled };

  virtual ~MovieWriter() = default;
  // Whether the writer can encode with these settings (nothing is changed).
  virtual bool canApplyOutputSettings(const VideoOutputSettings& settings) const = 0;
  // The video track; false when refused (settings, or a track already there).
  virtual bool addVideoInput(const VideoOutputSettings& settings) = 0;
  // Opens the file and writes its header; false (status Failed) on error.
  virtual bool startWriting() = 0;
  // Frame times are counted from here on (microseconds, the frames' clock).
  virtual void startSessionAtSourceTime(int64_t timeMicros) = 0;
  // Frames are taken only while writing with a video track.
  virtual bool isReadyForMoreMediaData() const = 0;
  // Encodes one frame of the track's size. False when it was not taken: an
  // encoder or file error (status Failed), or a time not after the previous
  // frame's (dropped, status unchanged).
  virtual bool appendVideo(const uint8_t* bgra, size_t bytesPerRow, int width, int height,
                           int64_t timeMicros) = 0;
  // Writes what the encoder still holds and closes the file; waits for it.
  // True when the file is complete (status Completed).
  virtual bool finishWriting() = 0;
  // Stops without finishing; the file is left incomplete.
  virtual void cancelWriting() = 0;
  virtual Status status() const = 0;
  // The last error as one line of text (empty when none).
  virtual std::string error() const = 0;
};

// Makes a writer for `path`; null with a reason when none can be made.
using MovieWriterFactory =
    std::function<std::unique_ptr<MovieWriter>(const std::string& path, std::string& error)>;

// libavcodec/libavformat: H.264 in a QuickTime (".mov") file.
std::unique_ptr<MovieWriter> makeQuickTimeMovieWriter(const std::string& path, std::string& error);

// Tests: a writer that keeps the frames' times and sizes instead of encoding,
// and fails where it is told to. Its state outlives it in `Script`.
class ScriptedMovieWriter : public MovieWriter {
 public:
  struct Script {
    bool refuseSettings = false;
    bool failStart = false;
    bool failFinish = false;
    bool failAppend = false;  // every frame refused, the writer still writing
    // What the writers made with this script did.
    std::vector<int64_t> appendedTimes;
    int64_t sessionStart = -1;
    int made = 0, started = 0, finished = 0, cancelled = 0;
    std::vector<std::string> paths;
  };
  explicit ScriptedMovieWriter(std::shared_ptr<Script> script) : mScript(std::move(script)) {}
  static MovieWriterFactory factory(std::shared_ptr<Script> script);

  bool canApplyOutputSettings(const VideoOutputSettings& s) const override {
    return !mScript->refuseSettings && s.width > 0 && s.height > 0;
  }
  bool addVideoInput(const VideoOutputSettings& s) override {
    if (mHasInput || !canApplyOutputSettings(s)) return false;
    mHasInput = true;
    return true;
  }
  bool startWriting() override;
  void startSessionAtSourceTime(int64_t t) override { mScript->sessionStart = t; }
  bool isReadyForMoreMediaData() const override {
    return mStatus == Status::Writing && mHasInput;
  }
  bool appendVideo(const uint8_t* bgra, size_t bytesPerRow, int width, int height,
                   int64_t timeMicros) override;
  bool finishWriting() override;
  void cancelWriting() override;
  Status status() const override { return mStatus; }
  std::string error() const override { return mError; }

 private:
  std::shared_ptr<Script> mScript;
  std::string mPath;
  bool mHasInput = false;
  Status mStatus = Status::Unknown;
  std::string mError;
};

}  // namespace platform

#endif
