#include "platform/video_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "platform/capture_convert.h"
#include "platform/picture_size.h"
#include "platform/quiet_output.h"

namespace velmora {
namespace {

// Frames up to this many pixels are converted to B, G, R at their full size
// and scaled afterwards, as they always were (so recorded footage gives the
// same frames, byte for byte); larger ones are scaled to the camera's view
// in the same pass as the colour conversion, never held in B, G, R at full
// size.
constexpr int64_t kConvertedWholeUpTo = 1920 * 1080;

// Decoding threads. Frame threading holds one more frame, and its tables,
// per thread: about 25 MB each at 4K, where two keep the program under 300
// MB (three would pass it). Smaller frames cost little, and get more.
constexpr int kDecoderThreads = 4;
constexpr int kLargeFrameDecoderThreads = 2;

// A run of failed reads this long (ten seconds of a 30 fps video) is taken
// as the end of the stream.
constexpr long kMaxFailedReads = 300;

bool usableRate(double fps) { return fps > 0.5 && fps < 1000.0; }

double rational(AVRational r) { return r.den ? static_cast<double>(r.num) / r.den : 0.0; }

// "8.8 million (4096x2160)" for messages.
std::string describeFrameLimit() {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f million (%dx%d)", kVideoFrameLimit.pixels() / 1e6,
                kVideoFrameLimit.width, kVideoFrameLimit.height);
  return buf;
}

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// The size a stream's frames are coded at, read from its first packet the way
// the decoder will read it: the sequence header for codecs with a parser that
// reports it (H.264, HEVC, MPEG-4, AV1, ...), the frame header of a Motion
// JPEG frame. Zero when neither tells.
void sizeFromPacket(const AVCodecParameters* par, const AVPacket* packet, int& width,
                    int& height) {
  width = height = 0;
  if (par->codec_id == AV_CODEC_ID_MJPEG || par->codec_id == AV_CODEC_ID_JPEGLS) {
    platform::PictureSize size;
    if (platform::readPictureSize(packet->data, static_cast<size_t>(packet->size), size) &&
        size.format == platform::PictureFormat::Jpeg) {
      width = size.width;
      height = size.height;
    }
    return;
  }
  AVCodecParserContext* parser = av_parser_init(par->codec_id);
  if (!parser) return;
  AVCodecContext* scratch = avcodec_alloc_context3(nullptr);
  if (scratch && avcodec_parameters_to_context(scratch, par) >= 0) {
    parser->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser, scratch, &out, &outSize, packet->data, packet->size, packet->pts,
                     packet->dts, packet->pos);
    width = parser->width > 0 ? parser->width : parser->coded_width;
    height = parser->height > 0 ? parser->height : parser->coded_height;
  }
  avcodec_free_context(&scratch);
  av_parser_close(parser);
}

class LibavVideoSource : public CaptureSource {
 public:
  LibavVideoSource(std::string path, double fov) : path_(std::move(path)), fov_(fov) {}
  ~LibavVideoSource() override {
    sws_freeContext(scale_);
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  bool open(std::string& error) {
    const platform::QuietDecoderOutput quiet;
    if (avformat_open_input(&format_, ("file:" + path_).c_str(), nullptr, nullptr) < 0) {
      error = "cannot read video " + path_;
      return false;
    }
    // Finding the streams' parameters may decode a frame or two: its decoders
    // get the same bound on a frame's size as ours.
    std::vector<AVDictionary*> options(format_->nb_streams, nullptr);
    for (AVDictionary*& o : options) {
      av_dict_set_int(&o, "max_pixels", decoderMaxPixels(), 0);
      av_dict_set(&o, "threads", "1", 0);
    }
    const int found = avformat_find_stream_info(format_, options.data());
    for (AVDictionary*& o : options) av_dict_free(&o);
    for (unsigned i = 0; found >= 0 && i < format_->nb_streams && stream_ < 0; ++i)
      if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) stream_ = int(i);
    if (stream_ < 0) {
      error = "cannot read video " + path_;
      return false;
    }
    AVStream* st = format_->streams[stream_];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    frame_ = av_frame_alloc();
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!frame_ || !decoder_ || avcodec_parameters_to_context(decoder_, st->codecpar) < 0) {
      error = "cannot read video " + path_ + ": no decoder for its "
              + avcodec_get_name(st->codecpar->codec_id) + " stream";
      return false;
    }
    if (!sizeAllowed(error)) return false;
    decoder_->max_pixels = decoderMaxPixels();
    const int threads = streamPixels_ > kConvertedWholeUpTo ? kLargeFrameDecoderThreads
                                                            : kDecoderThreads;
    decoder_->thread_count =
        std::max(1, std::min<int>(threads, int(std::thread::hardware_concurrency())));
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // A frame larger than 1080p is shrunk four times or more on its way to
    // the camera's view, where the deblocking filter's work no longer shows;
    // left out, a 4K H.264 frame decodes in a fifth less time (HEVC a
    // twentieth), while smaller frames keep every byte they had.
    if (streamPixels_ > kConvertedWholeUpTo) decoder_->skip_loop_filter = AVDISCARD_ALL;
    // Its threads' complaints about a damaged frame are lowered below what
    // is printed: the frame is counted as unreadable instead.
    decoder_->log_level_offset = AV_LOG_DEBUG;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) {
      error = "cannot read video " + path_;
      return false;
    }
    readTiming(st);
    rotation_ = rotationOf(st);
    return true;
  }

  // A frame the decoder cannot return fails one read, and the next read goes
  // on with the frame after it. At the end of the stream, the frames the
  // container announced and did not give could not be read either.
  bool next(CaptureFrame& frame) override {
    bool made = true;
    return nextOneIn(1, frame, made);
  }
  // A frame passed over is decoded (the next ones depend on it) but neither
  // converted nor scaled: at 4K that saves some 15 to 25 ms of a core.
  bool nextOneIn(long every, CaptureFrame& frame, bool& made) override {
    if (!decodeFrame()) return false;
    const long at = index_++;
    made = every <= 1 || at % every == 0;
    if (made && !convert(frame)) {
      error_ = path_ + ": frame " + std::to_string(at) + ": " + error_;
      return false;
    }
    frame.index = at;
    frame.timeMicros = presentationTime(static_cast<int64_t>(std::llround(at * 1e6 / fps_)));
    return true;
  }
  // The decoder still has to go through the frame (the next ones depend on
  // it), but it is neither converted nor scaled.
  bool skip() override {
    if (ended_ || count_ < 0 || index_ + 1 >= count_) return false;
    if (!decodeFrame()) return false;
    ++index_;
    return true;
  }
  double framesPerSecond() const override { return fps_; }
  long frameCount() const override { return count_; }
  long unreadableFrames() const override { return unreadable_; }

 private:
  enum class Outcome { Frame, Failed, End };

  // The decoder's own bound: the limit's pixels with room for the coded
  // size's alignment (a 2160-row frame is coded as 2176 rows). The stream
  // was sized before; this stops a stream whose size changes later on.
  static int64_t decoderMaxPixels() {
    return int64_t(kVideoFrameLimit.width + 64) * (kVideoFrameLimit.height + 64);
  }

  // Sized by the stream's first packet; the container's word is taken only
  // when the stream does not tell. The packets read meanwhile are decoded
  // first.
  bool sizeAllowed(std::string& error) {
    int width = 0, height = 0;
    for (int read = 0; read < 1000; ++read) {
      Packet p(av_packet_alloc());
      if (!p || av_read_frame(format_, p.get()) < 0) break;
      const bool ours = p->stream_index == stream_;
      if (ours) sizeFromPacket(format_->streams[stream_]->codecpar, p.get(), width, height);
      pending_.push_back(std::move(p));
      if (ours) break;
    }
    if (width <= 0 || height <= 0) {
      width = decoder_->width;
      height = decoder_->height;
    }
    streamPixels_ = int64_t(width) * height;
    if (streamPixels_ > kVideoFrameLimit.pixels()) {
      error = "video too large: " + path_ + " has frames of " + std::to_string(width) + "x" +
              std::to_string(height) + " pixels, more than the " + describeFrameLimit() +
              " a video frame may have";
      return false;
    }
    return true;
  }

  // Rate, frame count and start as the container gives them. A rate no
  // camera has (none, or a frame every few seconds) gives frame times to
  // match: the frames then come at their place at the standard rate.
  void readTiming(const AVStream* st) {
    double fps = rational(st->avg_frame_rate);
    if (fps <= 0.0) fps = rational(st->r_frame_rate);
    streamTimes_ = usableRate(fps);
    if (streamTimes_) fps_ = fps;
    double n = static_cast<double>(st->nb_frames);
    if (n <= 0.0) {
      double seconds = format_->duration > 0 ? double(format_->duration) / AV_TIME_BASE : 0.0;
      if (seconds <= 0.0 && st->duration > 0) seconds = st->duration * rational(st->time_base);
      n = std::floor(seconds * fps + 0.5);
    }
    count_ = (n >= 1.0 && n < 1e9) ? static_cast<long>(n) : -1;
    timeBase_ = rational(st->time_base);
    start_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  }

  // Quarter turns the stream's display matrix asks for, clockwise.
  static int rotationOf(const AVStream* st) {
    const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!m) return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (!std::isfinite(degrees)) return 0;
    int turn = -static_cast<int>(std::lround(degrees));
    turn = ((turn % 360) + 360) % 360;
    return turn % 90 == 0 ? turn / 90 : 0;
  }

  // The next packet of the video stream; null at the end of the file.
  Packet readPacket() {
    while (true) {
      if (!pending_.empty()) {
        Packet p = std::move(pending_.front());
        pending_.pop_front();
        if (p->stream_index == stream_) return p;
        continue;
      }
      Packet p(av_packet_alloc());
      if (!p || av_read_frame(format_, p.get()) < 0) return nullptr;
      if (p->stream_index == stream_) return p;
    }
  }

  Outcome decodeOne() {
    const platform::QuietDecoderOutput quiet;
    while (true) {
      const int got = avcodec_receive_frame(decoder_, frame_);
      if (got >= 0) return Outcome::Frame;
      if (got == AVERROR_EOF) return Outcome::End;
      if (got != AVERROR(EAGAIN)) return Outcome::Failed;
      if (flushed_) return Outcome::End;
      Packet p = readPacket();
      if (!p) {
        flushed_ = true;
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      const int sent = avcodec_send_packet(decoder_, p.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) return Outcome::Failed;
    }
  }

  // Decodes the next frame into frame_, counting the ones that fail on the
  // way; false at the end of the stream.
  bool decodeFrame() {
    if (ended_) return false;
    for (long failed = 0;; ++failed) {
      const Outcome o = decodeOne();
      if (o == Outcome::Frame) return true;
      if (o == Outcome::End || failed >= kMaxFailedReads) break;
      ++unreadable_;
      ++index_;
    }
    ended_ = true;
    if (count_ > index_) unreadable_ += count_ - index_;
    return false;
  }

  // The decoded frame's own time in the stream. A movie need not keep one
  // rate (the screen's own recordings keep each frame's capture time, gaps
  // included), so its place at the announced average rate would put its
  // frames at wrong times and wrong distances apart. Without a usable time
  // (none in the stream, or not after the frame before) the frame comes at
  // its place, or one average interval after the frame before when that is
  // later.
  int64_t presentationTime(int64_t byPlace) {
    if (!streamTimes_) return byPlace;
    const int64_t pts = frame_->pts != AV_NOPTS_VALUE && frame_->pts != 0 ? frame_->pts
                                                                           : frame_->pkt_dts;
    const double ms = pts == AV_NOPTS_VALUE ? 0.0 : double(pts - start_) * timeBase_ * 1000.0;
    int64_t t = std::isfinite(ms) && ms >= 0.0 && ms < 1e12 ? std::llround(ms * 1000.0) : byPlace;
    if (lastTime_ >= 0 && t <= lastTime_)
      t = std::max(byPlace, lastTime_ + std::max<int64_t>(1, std::llround(1e6 / fps_)));
    lastTime_ = t;
    return t;
  }

  // frame_ brought to the camera frame. The colour conversion, too, has its
  // say on the error stream (a Motion JPEG's full-range pixel format is
  // "deprecated"), which is kept off it.
  bool convert(CaptureFrame& out) {
    const platform::QuietDecoderOutput quiet;
    const int w = frame_->width, h = frame_->height;
    const bool turned = rotation_ % 2 == 1;
    const int shownW = turned ? h : w, shownH = turned ? w : h;
    if (w <= 0 || h <= 0) {
      error_ = "empty picture";
      return false;
    }
    if (!pictureFillsEngineFrame(shownW, shownH, fov_, error_)) return false;
    const double scale = cameraScale(shownW, fov_);
    const bool scaleHere = int64_t(w) * h > kConvertedWholeUpTo && scale < 1.0;
    const int outW = scaleHere ? std::max(1, int(std::lround(w * scale))) : w;
    const int outH = scaleHere ? std::max(1, int(std::lround(h * scale))) : h;
    const AVPixelFormat target = scaleHere ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    scale_ = sws_getCachedContext(scale_, w, h, static_cast<AVPixelFormat>(frame_->format),
                                  outW, outH, target, scaleHere ? SWS_AREA : SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
    if (!scale_) {
      error_ = "cannot convert its pixel format";
      return false;
    }
    const int channels = scaleHere ? 4 : 3;
    const size_t stride = (size_t(outW) * channels + 31) & ~size_t(31);
    pixels_.resize(stride * size_t(outH));
    uint8_t* planes[4] = {pixels_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    sws_scale(scale_, frame_->data, frame_->linesize, 0, h, planes, strides);
    cv::Mat m(outH, outW, channels == 4 ? CV_8UC4 : CV_8UC3, pixels_.data(), stride);
    if (rotation_ != 0) {
      static const cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                               cv::ROTATE_90_COUNTERCLOCKWISE};
      cv::Mat turnedMat;
      cv::rotate(m, turnedMat, kTurns[rotation_ - 1]);
      m = turnedMat;
    }
    if (!scaleHere) return convertToCameraFrame(m.data, m.cols, m.rows, 3, m.step[0], fov_, out,
                                                error_);
    placeInCameraFrame(m.data, m.cols, m.rows, m.step[0], out);
    return true;
  }

  std::string path_;
  double fov_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scale_ = nullptr;
  int stream_ = -1;
  int rotation_ = 0;
  int64_t streamPixels_ = 0;  // of a frame, as the stream was sized
  std::deque<Packet> pending_;
  std::vector<uint8_t> pixels_;
  double fps_ = 30.0;
  double timeBase_ = 0.0;
  int64_t start_ = 0;
  long count_ = -1;
  long index_ = 0;
  long unreadable_ = 0;
  bool streamTimes_ = false;
  bool flushed_ = false;
  bool ended_ = false;
  int64_t lastTime_ = -1;
};

}  // namespace

std::unique_ptr<CaptureSource> openVideoStream(const std::string& path, double fov,
                                               std::string& error) {
  auto source = std::make_unique<LibavVideoSource>(path, fov);
  if (!source->open(error)) return nullptr;
  return source;
}

}  // namespace velmora
