#include "platform/media/frame_reader.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "platform/clock.h"

namespace velmora {

namespace {

std::atomic<long> gLetGo{0};

// How often a waiting take() asks its caller whether to give up.
constexpr std::chrono::milliseconds kGiveUpEvery{20};

}  // namespace

// Everything the reading thread touches, owned jointly by it and the
// reader: a thread let go keeps it alive for as long as its read lasts.
struct FrameReader::Shared {
  explicit Shared(std::unique_ptr<CaptureSource> s) : source(std::move(s)) {}

  // Read by the reading thread alone once it has started.
  std::unique_ptr<CaptureSource> source;
  bool paced = false;
  long madeEvery = 1;
  double fps = 0.0;

  std::mutex lock;
  // Wakes the taker (a frame, the end) and the reading thread (a frame
  // taken, a stop) alike.
  std::condition_variable wake;
  // The mailbox: at most one frame waits, with what the taker must know
  // of the source at that frame.
  CaptureFrame waiting;
  bool hasWaiting = false;
  bool waitingMade = true;
  int64_t waitingStartMicros = 0;
  long waitingUnreadable = 0;
  // The source's end, and the reading thread's.
  bool ended = false;
  platform::Failure endFailure;
  long endUnreadable = 0;
  std::string endedEarly;
  bool stopRequested = false;
  // What the taker took last.
  long unreadable = 0;
  platform::Failure failure;

  std::atomic<long> droppedLate{0};
};

FrameReader::FrameReader(std::unique_ptr<CaptureSource> source) {
  if (!source) return;
  fps_ = source->framesPerSecond();
  frameCount_ = source->frameCount();
  shared_ = std::make_shared<Shared>(std::move(source));
  shared_->fps = fps_;
}

FrameReader::~FrameReader() { stop(); }

bool FrameReader::start(bool paced, long madeEvery) {
  if (!shared_ || thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> l(shared_->lock);
    if (shared_->stopRequested) return false;
    shared_->paced = paced;
    shared_->madeEvery = paced ? 1 : std::max(1L, madeEvery);
  }
  // The thread gets its own share: it may outlive the reader.
  thread_ = std::thread(&FrameReader::read, shared_);
  return true;
}

void FrameReader::read(const std::shared_ptr<Shared>& shared) {
  using Clock = std::chrono::steady_clock;
  Shared& s = *shared;
  CaptureSource& source = *s.source;
  const int64_t interval =
      s.paced && s.fps > 0.0 && s.fps < 1e6 ? static_cast<int64_t>(std::llround(1e6 / s.fps)) : 0;
  CaptureFrame incoming;
  bool made = true;
  bool first = true;
  Clock::time_point begin;
  int64_t startMicros = 0;
  auto stopped = [&s] {
    std::lock_guard<std::mutex> l(s.lock);
    return s.stopRequested;
  };
  for (;;) {
    if (!s.paced) {
      // Every frame: the next is read once the last has been taken.
      std::unique_lock<std::mutex> l(s.lock);
      s.wake.wait(l, [&s] { return !s.hasWaiting || s.stopRequested; });
      if (s.stopRequested) break;
    } else if (stopped()) {
      break;
    }
    if (s.madeEvery > 1 ? !source.nextOneIn(s.madeEvery, incoming, made) : !source.next(incoming))
      break;
    if (first) {
      // The first frame fixes time 0: where pacing starts (a source slow to
      // open, or held back, would otherwise make every frame late), and the
      // time of day the frames' times count from.
      const platform::TimeOfDay now = platform::timeOfDay();
      begin = Clock::now() - std::chrono::microseconds(incoming.timeMicros);
      startMicros = now.seconds * 1000000 + now.micros - incoming.timeMicros;
      first = false;
    } else if (s.paced) {
      std::unique_lock<std::mutex> l(s.lock);
      s.wake.wait_until(l, begin + std::chrono::microseconds(incoming.timeMicros),
                        [&s] { return s.stopRequested; });
    }
    const int64_t posted = incoming.timeMicros;
    {
      std::lock_guard<std::mutex> l(s.lock);
      if (s.stopRequested) break;
      if (s.hasWaiting) ++s.droppedLate;  // the taker never got to it: late
      std::swap(s.waiting, incoming);
      s.hasWaiting = true;
      s.waitingMade = made;
      s.waitingStartMicros = startMicros;
      s.waitingUnreadable = source.unreadableFrames();
    }
    s.wake.notify_all();
    // Reading a frame can itself take longer than a frame (a starved
    // machine rendering or decoding it): a frame whose successor is already
    // due would only be replaced in the mailbox, so it is passed over
    // unmade, and the road is kept up with instead of fallen behind.
    for (int64_t skipped = posted + interval;
         interval > 0 && Clock::now() >= begin + std::chrono::microseconds(skipped + interval) &&
         !stopped();
         skipped += interval) {
      if (!source.skip()) break;
      ++s.droppedLate;
    }
  }
  const platform::Failure failure = source.failure();
  const long unreadable = source.unreadableFrames();
  std::string endedEarly = source.endedEarly();
  {
    std::lock_guard<std::mutex> l(s.lock);
    s.ended = true;
    s.endFailure = failure;
    s.endUnreadable = unreadable;
    s.endedEarly = std::move(endedEarly);
  }
  s.wake.notify_all();
}

FrameReader::Taken FrameReader::take(CaptureFrame& frame, int64_t& startMicros,
                                     const std::function<bool()>& giveUp, bool* made) {
  if (!shared_) return Taken::End;
  Shared& s = *shared_;
  std::unique_lock<std::mutex> l(s.lock);
  for (;;) {
    if (s.stopRequested || (giveUp && giveUp())) return Taken::Stopped;
    if (s.hasWaiting) {
      std::swap(frame, s.waiting);
      s.hasWaiting = false;
      if (made) *made = s.waitingMade;
      startMicros = s.waitingStartMicros;
      s.unreadable = s.waitingUnreadable;
      l.unlock();
      s.wake.notify_all();
      return Taken::Frame;
    }
    if (s.ended) {
      s.unreadable = s.endUnreadable;
      s.failure = s.endFailure;
      return Taken::End;
    }
    if (giveUp)
      s.wake.wait_for(l, kGiveUpEvery);
    else
      s.wake.wait(l);
  }
}

bool FrameReader::stop() {
  if (!shared_) return true;
  Shared& s = *shared_;
  bool ended = true;
  {
    std::unique_lock<std::mutex> l(s.lock);
    s.stopRequested = true;
    s.wake.notify_all();
    if (thread_.joinable())
      ended = s.wake.wait_for(l, kStopWait, [&s] { return s.ended; });
  }
  if (!thread_.joinable()) return true;
  if (ended) {
    thread_.join();
  } else {
    // The thread is in a read that has not returned (nothing can cut it
    // short): it holds its own share of the source and the mailbox, and
    // ends on its own once the read returns.
    thread_.detach();
    ++gLetGo;
  }
  return ended;
}

platform::Failure FrameReader::failure() const {
  if (!shared_) return {};
  std::lock_guard<std::mutex> l(shared_->lock);
  return shared_->failure;
}

std::string FrameReader::error() const { return failure().line; }

long FrameReader::unreadableFrames() const {
  if (!shared_) return 0;
  std::lock_guard<std::mutex> l(shared_->lock);
  return shared_->unreadable;
}

std::string FrameReader::endedEarly() const {
  if (!shared_) return "";
  std::lock_guard<std::mutex> l(shared_->lock);
  return shared_->ended ? shared_->endedEarly : "";
}

long FrameReader::framesDroppedLate() const {
  return shared_ ? shared_->droppedLate.load() : 0;
}

long readersLetGo() { return gLetGo.load(); }

void endProcessAfterReaders(int status) {
  if (readersLetGo() == 0) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Static destructors would tear down libraries (the video decoder's,
  // the image codecs') under the thread still reading in them: the process
  // ends here, its output complete, without them.
  std::_Exit(status);
}

}  // namespace velmora
