#ifndef VELMORA_PLATFORM_FRAME_READER_H
#define VELMORA_PLATFORM_FRAME_READER_H

// A capture source read on a thread of its own, one frame ahead of whoever
// takes the frames. Reading may block for as long as the source likes (a
// camera that stops delivering, a pipe nobody writes, a file on a stalled
// network share, a picture or a video frame slow to decode), and nothing
// can interrupt it from outside; what the reader bounds is the wait of
// whoever stops it. The reading thread shares only the source and the
// one-frame mailbox with the reader, and owns them jointly with it, so a
// stop that has waited its time lets the thread go: it ends on its own when
// its read returns, touching nothing else.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/failure.h"
#include "platform/media/capture_source.h"

namespace velmora {

class FrameReader {
 public:
  // How long stop() waits for a read in progress before it lets it go.
  static constexpr std::chrono::milliseconds kStopWait{1000};

  explicit FrameReader(std::unique_ptr<CaptureSource> source);
  // Stops as stop() does.
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Starts reading. Paced: the source's frames at its own rate from its
  // first frame, as a camera delivers them; a frame not yet taken when the
  // next is due is replaced by it (counted as dropped late), and frames the
  // reader is behind on are passed over unmade. Otherwise every frame, in
  // order, each read as soon as the one before has been taken. False
  // without a source or when already started. Unpaced, `madeEvery` above 1
  // asks the source to make only the frames whose index is a multiple of
  // it (the others are read and counted, their pixels left unmade: see
  // CaptureSource::nextOneIn); take() tells which were made.
  bool start(bool paced, long madeEvery = 1);

  enum class Taken { Frame, End, Stopped };
  // Waits for the next frame: Frame with it in `frame` and, in
  // `startMicros`, the time of day (microseconds since 1970) at the
  // source's time 0, taken when its first frame came in; End once the
  // source has ended (failure() tells how) and no frame waits; Stopped once
  // stop() was called or `giveUp` says so (asked on entry and every 20 ms
  // while waiting, under the reader's lock: a quick look at a flag). One
  // thread takes.
  // `made`, when given, says whether the frame's pixels were made.
  Taken take(CaptureFrame& frame, int64_t& startMicros, const std::function<bool()>& giveUp = {},
             bool* made = nullptr);

  // Stops reading: a take() waiting returns Stopped; a read in progress is
  // waited for up to kStopWait, then let go. True when the reading thread
  // had ended, false when it was let go. Any thread but the one reading; a
  // second call returns at once.
  bool stop();

  // How the source ended once take() returned End: no failure at a clean
  // end, else its fault or the signal that stopped its read.
  platform::Failure failure() const;
  // That failure's line (empty at a clean end).
  std::string error() const;
  // Frames the source could not read, as of the last frame or end taken.
  long unreadableFrames() const;
  // The source's word on ending before its own length, once take() returned
  // End (see CaptureSource::endedEarly).
  std::string endedEarly() const;
  // Frames a paced reader replaced or passed over (any thread).
  long framesDroppedLate() const;
  // The source's, read once when the reader was made.
  double framesPerSecond() const { return fps_; }
  long frameCount() const { return frameCount_; }

 private:
  struct Shared;
  static void read(const std::shared_ptr<Shared>& shared);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
  double fps_ = 0.0;
  long frameCount_ = -1;
};

// Reading threads this process let go while still in a read. Such a thread
// may be inside a decoding library when the process ends: a process that
// let one go must end without running static destructors under it (see
// endProcessAfterReaders).
long readersLetGo();

// Ends the process with `status` when a reading thread was let go, once
// the standard streams are flushed, without running static destructors
// (the thread may still be inside a library they tear down); otherwise
// returns, and the process ends as usual.
void endProcessAfterReaders(int status);

}  // namespace velmora

#endif
