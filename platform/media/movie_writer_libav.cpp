// The movie writer on libavcodec/libavformat: BGRA frames converted to
// 4:2:0 and encoded as H.264 into a QuickTime file, each frame at its own
// presentation time.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/media/libav_log.h"
#include "platform/media/movie_writer.h"

namespace platform {
namespace {

// The track's clock: QuickTime players expect a timescale no finer than this.
constexpr AVRational kTrackTimeBase = {1, 90000};
constexpr AVRational kMicros = {1, 1000000};
// Frame interval assumed for a track's last frame when no earlier one tells.
constexpr int64_t kDefaultFrameMicros = 100000;

std::string avText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

const AVCodec* h264Encoder() {
  // x264 first: it honours the bit rate and key-frame interval exactly.
  if (const AVCodec* c = avcodec_find_encoder_by_name("libx264")) return c;
  return avcodec_find_encoder(AV_CODEC_ID_H264);
}

class LibavMovieWriter : public MovieWriter {
 public:
  explicit LibavMovieWriter(std::string path) : mPath(std::move(path)) {}
  ~LibavMovieWriter() override { release(); }

  bool prepare(std::string& error) {
    const int rc = avformat_alloc_output_context2(&mFormat, nullptr, "mov", mPath.c_str());
    if (rc < 0 || !mFormat) {
      error = "no QuickTime muxer: " + avText(rc);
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
    if (mCodec || mStatus != Status::Unknown || !canApplyOutputSettings(s)) return false;
    const AVCodec* encoder = h264Encoder();
    mCodec = avcodec_alloc_context3(encoder);
    if (!mCodec) return fail("cannot make the encoder");
    mCodec->width = s.width;
    mCodec->height = s.height;
    mCodec->pix_fmt = AV_PIX_FMT_YUV420P;
    mCodec->time_base = kTrackTimeBase;
    mCodec->bit_rate = s.averageBitRate;
    mCodec->gop_size = s.maxKeyFrameInterval;
    mCodec->framerate = av_d2q(s.framesPerSecond > 0 ? s.framesPerSecond : 10.0, 1000);
    // Frames come in real time and are written as they come: no frame
    // waits for a later one.
    mCodec->max_b_frames = 0;
    av_opt_set(mCodec->priv_data, "preset", "veryfast", 0);
    av_opt_set(mCodec->priv_data, "tune", "zerolatency", 0);
    if (mFormat->oformat->flags & AVFMT_GLOBALHEADER) mCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(mCodec, encoder, nullptr);
    if (rc < 0) return fail("cannot open the H.264 encoder: " + avText(rc), true);
    mStream = avformat_new_stream(mFormat, nullptr);
    if (!mStream) return fail("cannot add the video track", true);
    mStream->time_base = kTrackTimeBase;
    rc = avcodec_parameters_from_context(mStream->codecpar, mCodec);
    if (rc < 0) return fail("cannot describe the video track: " + avText(rc), true);
    mFrame = av_frame_alloc();
    mPacket = av_packet_alloc();
    if (!mFrame || !mPacket) return fail("out of memory", true);
    mFrame->format = AV_PIX_FMT_YUV420P;
    mFrame->width = s.width;
    mFrame->height = s.height;
    rc = av_frame_get_buffer(mFrame, 0);
    if (rc < 0) return fail("cannot make the frame buffer: " + avText(rc), true);
    return true;
  }

  bool startWriting() override {
    if (mStatus != Status::Unknown) return false;
    if (!mStream) return fail("no video track to write");
    int rc = avio_open(&mFormat->pb, mPath.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) return fail("cannot open " + mPath + ": " + avText(rc));
    rc = avformat_write_header(mFormat, nullptr);
    if (rc < 0) return fail("cannot write the movie header: " + avText(rc));
    mStatus = Status::Writing;
    return true;
  }

  void startSessionAtSourceTime(int64_t t) override { mSessionStart = t; }

  bool isReadyForMoreMediaData() const override { return mStatus == Status::Writing; }

  bool appendVideo(const uint8_t* bgra, size_t bytesPerRow, int width, int height,
                   int64_t timeMicros) override {
    if (!isReadyForMoreMediaData()) return false;
    if (!bgra || width != mCodec->width || height != mCodec->height ||
        bytesPerRow < static_cast<size_t>(width) * 4)
      return fail("frame of another size than the track");
    const int64_t pts = av_rescale_q(timeMicros - mSessionStart, kMicros, kTrackTimeBase);
    if (pts < 0 || (mLastPts >= 0 && pts <= mLastPts)) return false;  // dropped, not an error
    if (mLastPts >= 0) mFrameTicks = pts - mLastPts;
    mLastPts = pts;

    int rc = av_frame_make_writable(mFrame);
    if (rc < 0) return fail("frame buffer busy: " + avText(rc));
    mScale = sws_getCachedContext(mScale, width, height, AV_PIX_FMT_BGRA, width, height,
                                  AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!mScale) return fail("cannot convert BGRA frames");
    const uint8_t* src[1] = {bgra};
    const int srcStride[1] = {static_cast<int>(bytesPerRow)};
    sws_scale(mScale, src, srcStride, 0, height, mFrame->data, mFrame->linesize);
    mFrame->pts = pts;
    rc = avcodec_send_frame(mCodec, mFrame);
    if (rc < 0) return fail("encoder refused a frame: " + avText(rc));
    return drainPackets();
  }

  bool finishWriting() override {
    if (mStatus != Status::Writing) {
      if (mStatus != Status::Failed) fail("nothing is being written");
      return false;
    }
    int rc = avcodec_send_frame(mCodec, nullptr);
    if (rc < 0) return fail("cannot flush the encoder: " + avText(rc));
    if (!drainPackets()) return false;
    rc = av_write_trailer(mFormat);
    if (rc < 0) return fail("cannot write the movie index: " + avText(rc));
    rc = avio_closep(&mFormat->pb);
    if (rc < 0) return fail("cannot close " + mPath + ": " + avText(rc));
    mStatus = Status::Completed;
    return true;
  }

  void cancelWriting() override {
    if (mStatus == Status::Completed) return;
    if (mFormat && mFormat->pb) avio_closep(&mFormat->pb);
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

  bool drainPackets() {
    for (;;) {
      const int rc = avcodec_receive_packet(mCodec, mPacket);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return fail("encoder failed: " + avText(rc));
      // Each frame lasts until the next; the last one as long as the one before.
      mPacket->duration = mFrameTicks > 0
                              ? mFrameTicks
                              : av_rescale_q(kDefaultFrameMicros, kMicros, kTrackTimeBase);
      av_packet_rescale_ts(mPacket, mCodec->time_base, mStream->time_base);
      mPacket->stream_index = mStream->index;
      const int wrc = av_interleaved_write_frame(mFormat, mPacket);
      av_packet_unref(mPacket);
      if (wrc < 0) return fail("cannot write to " + mPath + ": " + avText(wrc));
    }
  }

  void release() {
    if (mFormat && mFormat->pb) avio_closep(&mFormat->pb);
    sws_freeContext(mScale);
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    avcodec_free_context(&mCodec);
    avformat_free_context(mFormat);
    mFormat = nullptr;
  }

  std::string mPath;
  AVFormatContext* mFormat = nullptr;
  AVCodecContext* mCodec = nullptr;
  AVStream* mStream = nullptr;
  AVFrame* mFrame = nullptr;
  AVPacket* mPacket = nullptr;
  SwsContext* mScale = nullptr;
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
