// The movie writer on libavcodec/libavformat: BGRA frames converted to
// 4:2:0 and encoded as H.264 into a QuickTime file, each frame at its own
// presentation time, by the program's one video encoder (video_encoder.h).

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "platform/media/libav_log.h"
#include "platform/media/movie_writer.h"
#include "platform/media/video_encoder.h"

namespace platform {
namespace {

// The track's clock: QuickTime players expect a timescale no finer than this.
constexpr AVRational kTrackTimeBase = {1, 90000};
constexpr AVRational kMicros = {1, 1000000};
// Frame interval assumed for a track's last frame when no earlier one tells.
constexpr int64_t kDefaultFrameMicros = 100000;

const AVCodec* h264Encoder() {
  // x264 first: it honours the bit rate and key-frame interval exactly.
  if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) return c;
  return avcodec_find_encoder(AV_CODEC_ID_H264);
}

class LibavMovieWriter : public MovieWriter {
 public:
  explicit LibavMovieWriter(std::string path) : mPath(std::move(path)) {}

  bool prepare(std::string& error) {
    if (!av_guess_format("mov", nullptr, nullptr)) {
      error = "no QuickTime muxer: " + libavErrorText(AVERROR_MUXER_NOT_FOUND);
      return false;
    }
    if (!h264Encoder()) {
      error = "no H.264 encoder in libavcodec";
      return false;
    }
    return true;
  }

  bool canApplyOutputSettings(const VideoOutputSettings& s) const override {
    // 4:2:0 needs even sizes; H.264 levels stop well below these bounds.
    return h264Encoder() && s.width > 0 && s.height > 0 && s.width % 2 == 0 &&
           s.height % 2 == 0 && s.width <= 8192 && s.height <= 8192 && s.averageBitRate > 0 &&
           s.maxKeyFrameInterval > 0;
  }

  bool addVideoInput(const VideoOutputSettings& s) override {
    if (mEncoder || mStatus != Status::Unknown || !canApplyOutputSettings(s)) return false;
    VideoEncoderSettings e;
    e.container = "mov";
    e.codec = h264Encoder();
    e.pixels = AV_PIX_FMT_YUV420P;
    e.width = s.width;
    e.height = s.height;
    e.timeBase = kTrackTimeBase;
    e.bitRate = s.averageBitRate;
    e.gopSize = s.maxKeyFrameInterval;
    e.frameRate = av_d2q(s.framesPerSecond > 0 ? s.framesPerSecond : 10.0, 1000);
    // Frames come in real time and are written as they come: no frame
    // waits for a later one.
    e.maxBFrames = 0;
    e.options = {{"preset", "veryfast"}, {"tune", "zerolatency"}};
    mEncoder = std::make_unique<VideoEncoder>();
    if (mEncoder->open(e)) {
      mWidth = s.width;
      mHeight = s.height;
      return true;
    }
    const int rc = mEncoder->failedCode();
    const VideoEncoder::Step step = mEncoder->failedStep();
    if (step == VideoEncoder::Step::Muxer)
      fail("no QuickTime muxer: " + libavErrorText(rc), true);
    else if (step == VideoEncoder::Step::Encoder)
      fail(rc == AVERROR(ENOMEM) ? "cannot make the encoder"
                                 : "cannot open the H.264 encoder: " + libavErrorText(rc),
           true);
    else if (step == VideoEncoder::Step::Stream)
      fail(rc == AVERROR(ENOMEM) ? "cannot add the video track"
                                 : "cannot describe the video track: " + libavErrorText(rc),
           true);
    else if (step == VideoEncoder::Step::Conversion)
      fail("cannot convert BGRA frames", true);
    else
      fail(rc == AVERROR(ENOMEM) ? "out of memory"
                                 : "cannot make the frame buffer: " + libavErrorText(rc),
           true);
    mEncoder.reset();
    return false;
  }

  bool startWriting() override {
    if (mStatus != Status::Unknown) return false;
    if (!mEncoder) return fail("no video track to write");
    int rc = 0;
    if (!mEncoder->startFile(mPath, rc)) {
      if (rc < 0) return fail("cannot open " + mPath + ": " + libavErrorText(rc));
      return failedStep();
    }
    mStatus = Status::Writing;
    return true;
  }

  void startSessionAtSourceTime(int64_t t) override { mSessionStart = t; }

  bool isReadyForMoreMediaData() const override { return mStatus == Status::Writing; }

  bool appendVideo(const uint8_t* bgra, size_t bytesPerRow, int width, int height,
                   int64_t timeMicros) override {
    if (!isReadyForMoreMediaData()) return false;
    if (!bgra || width != mWidth || height != mHeight ||
        bytesPerRow < static_cast<size_t>(width) * 4)
      return fail("frame of another size than the track");
    const int64_t pts = av_rescale_q(timeMicros - mSessionStart, kMicros, kTrackTimeBase);
    if (pts < 0 || (mLastPts >= 0 && pts <= mLastPts)) return false;  // dropped, not an error
    if (mLastPts >= 0) mFrameTicks = pts - mLastPts;
    mLastPts = pts;
    if (!mEncoder->encodeBgra(bgra, static_cast<int>(bytesPerRow), pts, frameTicks()))
      return failedStep();
    return true;
  }

  bool finishWriting() override {
    if (mStatus != Status::Writing) {
      if (mStatus != Status::Failed) fail("nothing is being written");
      return false;
    }
    if (!mEncoder->finish(frameTicks())) return failedStep();
    const int rc = mEncoder->closeFile();
    if (rc < 0) return fail("cannot close " + mPath + ": " + libavErrorText(rc));
    mStatus = Status::Completed;
    return true;
  }

  void cancelWriting() override {
    if (mStatus == Status::Completed) return;
    if (mEncoder) mEncoder->closeFile();
    mStatus = Status::Cancelled;
  }

  Status status() const override { return mStatus; }
  std::string error() const override { return mError; }

 private:
  bool fail(const std::string& why, bool keepStatus = false) {
    mError = why;
    if (!keepStatus) mStatus = Status::Failed;
    return false;
  }
  // A step of the encoder that failed, in the movie's words.
  bool failedStep() {
    const int rc = mEncoder->failedCode();
    const std::string text = libavErrorText(rc);
    switch (mEncoder->failedStep()) {
      case VideoEncoder::Step::Header: return fail("cannot write the movie header: " + text);
      case VideoEncoder::Step::FrameBuffer: return fail("frame buffer busy: " + text);
      case VideoEncoder::Step::Frame: return fail("encoder refused a frame: " + text);
      case VideoEncoder::Step::Encoding: return fail("encoder failed: " + text);
      case VideoEncoder::Step::Writing: return fail("cannot write to " + mPath + ": " + text);
      case VideoEncoder::Step::Flush: return fail("cannot flush the encoder: " + text);
      case VideoEncoder::Step::Index: return fail("cannot write the movie index: " + text);
      default: return fail(text);
    }
  }
  // Each frame lasts until the next; the last one as long as the one before.
  int64_t frameTicks() const {
    return mFrameTicks > 0 ? mFrameTicks
                           : av_rescale_q(kDefaultFrameMicros, kMicros, kTrackTimeBase);
  }

  std::string mPath;
  std::unique_ptr<VideoEncoder> mEncoder;
  int mWidth = 0, mHeight = 0;
  Status mStatus = Status::Unknown;
  std::string mError;
  int64_t mSessionStart = 0;
  int64_t mLastPts = -1;
  int64_t mFrameTicks = 0;
};

}  // namespace

std::unique_ptr<MovieWriter> makeQuickTimeMovieWriter(const std::string& path, std::string& error) {
  // The libraries' own chatter would fill the console at every recording;
  // what is left goes to the debug log, the failure told by the recorder.
  av_log_set_level(AV_LOG_ERROR);
  routeLibavLogToDebugLog();
  auto w = std::make_unique<LibavMovieWriter>(path);
  if (!w->prepare(error)) return nullptr;
  return w;
}

}  // namespace platform
