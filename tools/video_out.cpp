#include "tools/video_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/media/capture_source.h"
#include "platform/media/libav_log.h"
#include "tools/output_file.h"

namespace velmora {

namespace {

std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

std::string avText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// The muxer writes through these onto the output file, so every failed
// write is ours to see, with its errno.
int writePacket(void* opaque, uint8_t* data, int size) {
  OutputFile* file = static_cast<OutputFile*>(opaque);
  if (!file->write(data, static_cast<size_t>(size))) return AVERROR(EIO);
  return size;
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
  OutputFile* file = static_cast<OutputFile*>(opaque);
  if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
  long long at = 0;
  if (!file->seek(offset, whence & ~AVSEEK_FORCE, at)) return AVERROR(EIO);
  return at;
}

}  // namespace

struct VideoOut::Encoder {
  explicit Encoder(const std::string& path) : file("video"), path(path) {}
  ~Encoder() {
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) {
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
      }
      avformat_free_context(format);
    }
  }

  // The reason a step failed: the file's own when a write failed (a full
  // disk: its errno), the library's otherwise.
  bool fail(const std::string& what, int code) {
    if (problem.empty())
      problem = file.failed() ? file.error()
                              : "cannot write video " + path + ": " + what + ": " + avText(code);
    return false;
  }

  bool drain() {
    for (;;) {
      const int rc = avcodec_receive_packet(codec, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
      if (rc < 0) return fail("encoder failed", rc);
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int wrc = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (wrc < 0) return fail("frame", wrc);
    }
  }

  OutputFile file;
  std::string path;
  std::string problem;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  long frames = 0;
};

VideoOut::VideoOut() = default;
VideoOut::~VideoOut() = default;

VideoOut::operator bool() const { return e_ != nullptr; }

long VideoOut::frames() const { return e_ ? e_->frames : 0; }

std::string VideoOut::error() const { return e_ ? e_->problem : std::string(); }

bool VideoOut::open(const std::string& path, double fps, std::string& error) {
  e_.reset();
  const std::string ext = extension(path);
  const char* container = nullptr;
  AVCodecID codecId = AV_CODEC_ID_MPEG4;
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  if (ext == "mp4" || ext == "m4v") container = "mp4";
  else if (ext == "mov") container = "mov";
  else if (ext == "avi") {
    container = "avi";
    codecId = AV_CODEC_ID_MJPEG;
    pixels = AV_PIX_FMT_YUVJ420P;
  } else {
    error = "video name must end in .mp4, .m4v, .mov or .avi: " + path;
    return false;
  }
  platform::routeLibavLogToDebugLog();
  auto e = std::make_unique<Encoder>(path);
  const AVCodec* encoder = avcodec_find_encoder(codecId);
  const auto refuse = [&](const std::string& why) {
    error = "cannot write video " + path + ": " + why;
    return false;
  };
  if (!encoder) return refuse("no encoder for it in FFmpeg");
  int rc = avformat_alloc_output_context2(&e->format, nullptr, container, nullptr);
  if (rc < 0 || !e->format) return refuse(avText(rc));
  e->codec = avcodec_alloc_context3(encoder);
  e->frame = av_frame_alloc();
  e->packet = av_packet_alloc();
  if (!e->codec || !e->frame || !e->packet) return refuse("out of memory");
  // MPEG-4 video counts time in at most 65535 ticks a second.
  const AVRational rate = av_d2q(fps > 0.0 ? fps : 30.0, 65535);
  e->codec->width = kCameraWidth;
  e->codec->height = kCameraHeight;
  e->codec->pix_fmt = pixels;
  e->codec->time_base = av_inv_q(rate);
  e->codec->framerate = rate;
  e->codec->gop_size = 12;
  // A fixed quality, as fine as a replay's lines and boxes want.
  e->codec->flags |= AV_CODEC_FLAG_QSCALE;
  e->codec->global_quality = FF_QP2LAMBDA * 3;
  if (e->format->oformat->flags & AVFMT_GLOBALHEADER)
    e->codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(e->codec, encoder, nullptr);
  if (rc < 0) return refuse("cannot open the encoder: " + avText(rc));
  e->stream = avformat_new_stream(e->format, nullptr);
  if (!e->stream) return refuse("out of memory");
  e->stream->time_base = e->codec->time_base;
  e->stream->avg_frame_rate = rate;
  rc = avcodec_parameters_from_context(e->stream->codecpar, e->codec);
  if (rc < 0) return refuse(avText(rc));
  e->frame->format = pixels;
  e->frame->width = kCameraWidth;
  e->frame->height = kCameraHeight;
  rc = av_frame_get_buffer(e->frame, 0);
  if (rc < 0) return refuse(avText(rc));
  e->scale = sws_getContext(kCameraWidth, kCameraHeight, AV_PIX_FMT_BGRA, kCameraWidth,
                            kCameraHeight, pixels, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!e->scale) return refuse("cannot convert the frames");

  if (!e->file.open(path, error)) return false;
  constexpr int kBuffer = 1 << 16;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  if (!buffer) return refuse("out of memory");
  e->format->pb = avio_alloc_context(buffer, kBuffer, 1, &e->file, nullptr, writePacket, seekFile);
  if (!e->format->pb) {
    av_free(buffer);
    return refuse("out of memory");
  }
  e->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  rc = avformat_write_header(e->format, nullptr);
  if (rc < 0) {
    e->fail("header", rc);
    error = e->problem;
    return false;
  }
  e_ = std::move(e);
  return true;
}

bool VideoOut::writeBgra(const unsigned char* bgra) {
  if (!e_ || !e_->problem.empty()) return false;
  Encoder& e = *e_;
  int rc = av_frame_make_writable(e.frame);
  if (rc < 0) return e.fail("frame buffer", rc);
  const uint8_t* src[1] = {bgra};
  const int stride[1] = {kCameraWidth * 4};
  sws_scale(e.scale, src, stride, 0, kCameraHeight, e.frame->data, e.frame->linesize);
  e.frame->pts = e.frames;
  e.frame->quality = e.codec->global_quality;
  rc = avcodec_send_frame(e.codec, e.frame);
  if (rc < 0) return e.fail("encoder refused a frame", rc);
  if (!e.drain()) return false;
  if (e.file.failed()) return e.fail("frame", AVERROR(EIO));
  ++e.frames;
  return true;
}

bool VideoOut::close(std::string& error) {
  if (!e_) return true;
  Encoder& e = *e_;
  bool ok = e.problem.empty();
  if (ok) {
    const int rc = avcodec_send_frame(e.codec, nullptr);
    ok = rc >= 0 ? e.drain() : e.fail("encoder flush", rc);
  }
  if (ok) {
    const int rc = av_write_trailer(e.format);
    if (rc < 0) ok = e.fail("index", rc);
  }
  if (ok) {
    avio_flush(e.format->pb);
    if (e.format->pb->error < 0 || e.file.failed()) ok = e.fail("index", e.format->pb->error);
  }
  if (ok && !e.file.close(e.problem)) ok = false;
  if (ok) return true;
  error = e.problem;
  e_.reset();  // an unfinished file goes with it
  return false;
}

bool VideoOut::publish(std::string& error) {
  if (!e_) return true;
  const bool ok = e_->file.publish(error);
  if (!ok) e_.reset();
  return ok;
}

OutputFile* VideoOut::output() { return e_ ? &e_->file : nullptr; }

void VideoOut::discard() { e_.reset(); }

}  // namespace velmora
