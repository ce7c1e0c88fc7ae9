#include "platform/media/video_encoder.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace platform {

std::string libavErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

VideoEncoder::~VideoEncoder() {
  sws_freeContext(scale_);
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
  if (format_) {
    if (ownsFile_) {
      avio_closep(&format_->pb);
    } else if (format_->pb) {
      av_freep(&format_->pb->buffer);
      avio_context_free(&format_->pb);
    }
    avformat_free_context(format_);
  }
}

bool VideoEncoder::fail(Step step, int code) {
  if (step_ == Step::None) {
    step_ = step;
    code_ = code;
  }
  return false;
}

bool VideoEncoder::open(const VideoEncoderSettings& s) {
  int rc = avformat_alloc_output_context2(&format_, nullptr, s.container, nullptr);
  if (rc < 0 || !format_) return fail(Step::Muxer, rc);
  if (!s.codec) return fail(Step::Encoder, AVERROR_ENCODER_NOT_FOUND);
  codec_ = avcodec_alloc_context3(s.codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!codec_) return fail(Step::Encoder, AVERROR(ENOMEM));
  if (!frame_ || !packet_) return fail(Step::FrameBuffer, AVERROR(ENOMEM));
  codec_->width = s.width;
  codec_->height = s.height;
  codec_->pix_fmt = s.pixels;
  codec_->time_base = s.timeBase;
  codec_->framerate = s.frameRate;
  codec_->gop_size = s.gopSize;
  if (s.bitRate > 0) codec_->bit_rate = s.bitRate;
  if (s.maxBFrames >= 0) codec_->max_b_frames = s.maxBFrames;
  if (s.quantiser > 0) {
    codec_->flags |= AV_CODEC_FLAG_QSCALE;
    codec_->global_quality = FF_QP2LAMBDA * s.quantiser;
  }
  for (const auto& o : s.options) av_opt_set(codec_->priv_data, o.first.c_str(), o.second.c_str(), 0);
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  rc = avcodec_open2(codec_, s.codec, nullptr);
  if (rc < 0) return fail(Step::Encoder, rc);
  stream_ = avformat_new_stream(format_, nullptr);
  if (!stream_) return fail(Step::Stream, AVERROR(ENOMEM));
  stream_->time_base = s.timeBase;
  rc = avcodec_parameters_from_context(stream_->codecpar, codec_);
  if (rc < 0) return fail(Step::Stream, rc);
  frame_->format = s.pixels;
  frame_->width = s.width;
  frame_->height = s.height;
  rc = av_frame_get_buffer(frame_, 0);
  if (rc < 0) return fail(Step::FrameBuffer, rc);
  scale_ = sws_getContext(s.width, s.height, AV_PIX_FMT_BGRA, s.width, s.height, s.pixels,
                          SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scale_) return fail(Step::Conversion, AVERROR(EINVAL));
  return true;
}

bool VideoEncoder::start(AVIOContext* io) {
  format_->pb = io;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  const int rc = avformat_write_header(format_, nullptr);
  return rc >= 0 || fail(Step::Header, rc);
}

bool VideoEncoder::startFile(const std::string& path, int& code) {
  code = avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (code < 0) return false;
  ownsFile_ = true;
  const int rc = avformat_write_header(format_, nullptr);
  return rc >= 0 || fail(Step::Header, rc);
}

bool VideoEncoder::encodeBgra(const uint8_t* bgra, int bytesPerRow, int64_t pts,
                              int64_t packetDuration) {
  int rc = av_frame_make_writable(frame_);
  if (rc < 0) return fail(Step::FrameBuffer, rc);
  const uint8_t* src[1] = {bgra};
  const int stride[1] = {bytesPerRow};
  sws_scale(scale_, src, stride, 0, codec_->height, frame_->data, frame_->linesize);
  frame_->pts = pts;
  frame_->quality = codec_->global_quality;
  rc = avcodec_send_frame(codec_, frame_);
  if (rc < 0) return fail(Step::Frame, rc);
  return drain(packetDuration);
}

bool VideoEncoder::finish(int64_t packetDuration) {
  const int rc = avcodec_send_frame(codec_, nullptr);
  if (rc < 0) return fail(Step::Flush, rc);
  if (!drain(packetDuration)) return false;
  const int wrc = av_write_trailer(format_);
  return wrc >= 0 || fail(Step::Index, wrc);
}

int VideoEncoder::closeFile() {
  if (!ownsFile_ || !format_ || !format_->pb) return 0;
  return avio_closep(&format_->pb);
}

bool VideoEncoder::drain(int64_t packetDuration) {
  for (;;) {
    const int rc = avcodec_receive_packet(codec_, packet_);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return fail(Step::Encoding, rc);
    if (packetDuration > 0) packet_->duration = packetDuration;
    av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
    packet_->stream_index = stream_->index;
    const int wrc = av_interleaved_write_frame(format_, packet_);
    av_packet_unref(packet_);
    if (wrc < 0) return fail(Step::Writing, wrc);
  }
}

}  // namespace platform
