#include "platform/media/packet_sizes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/media/picture_size.h"

namespace velmora {
namespace {

// The size in a JPEG 2000 codestream's SIZ segment (the image area less its
// offset), found near the packet's start (after a JP2 header when the
// container keeps one). False when there is none.
bool jpeg2000Size(const uint8_t* data, size_t size, int& width, int& height) {
  const size_t end = std::min<size_t>(size, 4096);
  for (size_t i = 0; i + 22 <= end; ++i) {
    if (data[i] != 0xFF || data[i + 1] != 0x4F || data[i + 2] != 0xFF || data[i + 3] != 0x51)
      continue;
    auto u32 = [&](size_t at) {
      return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 |
             uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    if (i + 4 + 2 + 2 + 16 > size) return false;
    const uint32_t x = u32(i + 8), y = u32(i + 12), x0 = u32(i + 16), y0 = u32(i + 20);
    if (x <= x0 || y <= y0 || x - x0 > 1u << 30 || y - y0 > 1u << 30) return false;
    width = int(x - x0);
    height = int(y - y0);
    return true;
  }
  return false;
}

// The size in a VP9 frame's uncompressed header, which only key frames and
// intra-only frames carry (FFmpeg's VP9 parser reports none). False for any
// other frame.
bool vp9Size(const uint8_t* data, size_t size, int& width, int& height) {
  size_t bit = 0;
  auto read = [&](int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit)
      v = v << 1 | (bit / 8 < size ? (data[bit / 8] >> (7 - bit % 8)) & 1 : 0);
    return v;
  };
  if (size < 10 || read(2) != 2) return false;
  const uint32_t profile = read(1) | read(1) << 1;
  if (profile == 3) read(1);
  if (read(1)) return false;  // shows a frame decoded before
  const bool key = read(1) == 0;
  const bool shown = read(1);
  const bool errorResilient = read(1);
  bool intraOnly = false;
  if (!key) {
    intraOnly = shown ? false : read(1);
    if (!intraOnly) return false;
    if (!errorResilient) read(2);  // reset_frame_context
  }
  if (read(24) != 0x498342) return false;
  if (key || profile > 0) {
    if (profile >= 2) read(1);
    const uint32_t colorSpace = read(3);
    if (colorSpace != 7) {
      read(1);
      if (profile == 1 || profile == 3) read(3);
    } else if (profile == 1 || profile == 3) {
      read(1);
    }
  }
  if (intraOnly) read(8);  // refresh_frame_flags
  width = int(read(16)) + 1;
  height = int(read(16)) + 1;
  return bit / 8 < size;
}

}  // namespace

// The size the decoder of an intra-only codec with no parser that reports
// one (ProRes, DNxHD, QOI, ... in MOV or Matroska) reads from a packet's own
// header: a decoder of its own, on one thread, reads the header and is
// refused the picture it then asks for, so no frame is decoded or held.
// Every frame of such a stream stands alone, so each packet is sized alone.
class HeaderSizes {
 public:
  explicit HeaderSizes(const AVCodecParameters* par) {
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder_ || avcodec_parameters_to_context(decoder_, par) < 0) {
      avcodec_free_context(&decoder_);
      return;
    }
    decoder_->thread_count = 1;
    decoder_->log_level_offset = AV_LOG_DEBUG;
    decoder_->opaque = this;
    decoder_->get_buffer2 = &HeaderSizes::refuse;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) avcodec_free_context(&decoder_);
    frame_ = decoder_ ? av_frame_alloc() : nullptr;
  }
  ~HeaderSizes() {
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
  }
  HeaderSizes(const HeaderSizes&) = delete;
  HeaderSizes& operator=(const HeaderSizes&) = delete;

  explicit operator bool() const { return frame_ != nullptr; }

  void sizeOf(const AVPacket* packet, int& width, int& height) {
    width_ = height_ = 0;
    if (frame_) {
      // The refused picture fails the packet, in the sending or the
      // receiving as the decoder works.
      avcodec_send_packet(decoder_, packet);
      while (avcodec_receive_frame(decoder_, frame_) >= 0) av_frame_unref(frame_);
    }
    width = width_;
    height = height_;
  }

 private:
  static int refuse(AVCodecContext* c, AVFrame*, int) {
    auto* self = static_cast<HeaderSizes*>(c->opaque);
    self->width_ = c->width;
    self->height_ = c->height;
    return AVERROR(EINVAL);
  }

  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  int width_ = 0, height_ = 0;
};

PacketSizes::PacketSizes(const AVCodecParameters* par) : codec_(par->codec_id) {
  if (codec_ == AV_CODEC_ID_MJPEG || codec_ == AV_CODEC_ID_JPEGLS ||
      codec_ == AV_CODEC_ID_PNG || codec_ == AV_CODEC_ID_JPEG2000 || codec_ == AV_CODEC_ID_VP9)
    return;
  const AVCodecDescriptor* d = avcodec_descriptor_get(codec_);
  if (d && (d->props & AV_CODEC_PROP_INTRA_ONLY)) {
    headers_ = std::make_unique<HeaderSizes>(par);
    if (!*headers_) headers_.reset();
  }
  parser_ = av_parser_init(codec_);
  scratch_ = parser_ ? avcodec_alloc_context3(nullptr) : nullptr;
  if (scratch_ && avcodec_parameters_to_context(scratch_, par) >= 0)
    parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
  else
    close();
}

PacketSizes::~PacketSizes() { close(); }

void PacketSizes::sizeOf(const AVPacket* packet, int& width, int& height) {
  width = height = 0;
  if (codec_ == AV_CODEC_ID_JPEG2000) {
    jpeg2000Size(packet->data, size_t(packet->size), width, height);
    return;
  }
  if (codec_ == AV_CODEC_ID_VP9) {
    vp9Size(packet->data, size_t(packet->size), width, height);
    return;
  }
  if (codec_ == AV_CODEC_ID_MJPEG || codec_ == AV_CODEC_ID_JPEGLS ||
      codec_ == AV_CODEC_ID_PNG) {
    const platform::PictureFormat format = codec_ == AV_CODEC_ID_PNG
                                               ? platform::PictureFormat::Png
                                               : platform::PictureFormat::Jpeg;
    platform::PictureSize size;
    if (platform::readPictureSize(packet->data, static_cast<size_t>(packet->size), size) &&
        size.format == format) {
      width = size.width;
      height = size.height;
    }
    return;
  }
  if (parser_) {
    uint8_t* out = nullptr;
    int outSize = 0;
    av_parser_parse2(parser_, scratch_, &out, &outSize, packet->data, packet->size,
                     packet->pts, packet->dts, packet->pos);
    width = parser_->width > 0 ? parser_->width : parser_->coded_width;
    height = parser_->height > 0 ? parser_->height : parser_->coded_height;
  }
  if ((width <= 0 || height <= 0) && headers_) headers_->sizeOf(packet, width, height);
}

void PacketSizes::close() {
  avcodec_free_context(&scratch_);
  if (parser_) av_parser_close(parser_);
  parser_ = nullptr;
}

}  // namespace velmora
