#ifndef VELMORA_PLATFORM_PACKET_SIZES_H
#define VELMORA_PLATFORM_PACKET_SIZES_H

// The size of a video stream's frames read from its packets before they are
// decoded, so that a frame too large is refused before the decoder holds it.

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace velmora {

class HeaderSizes;

// The size a stream's frames are coded at, read from each packet the way
// the decoder will read it: the sequence header for codecs with a parser
// that reports it (H.264, HEVC, MPEG-4, AV1, ...), the frame header of a
// Motion JPEG, PNG, JPEG 2000 or VP9 frame, and for the other intra-only
// codecs the header their own decoder reads (HeaderSizes). Read from every
// packet before it is decoded, so a stream whose frames grow past the limit
// mid-way is stopped by our check, not by the decoder's. Zero when the packet
// does not tell.
class PacketSizes {
 public:
  explicit PacketSizes(const AVCodecParameters* par);
  ~PacketSizes();
  PacketSizes(const PacketSizes&) = delete;
  PacketSizes& operator=(const PacketSizes&) = delete;

  // `width` x `height` as the packet tells; zero when it does not.
  void sizeOf(const AVPacket* packet, int& width, int& height);

 private:
  void close();

  AVCodecID codec_;
  AVCodecParserContext* parser_ = nullptr;
  AVCodecContext* scratch_ = nullptr;
  std::unique_ptr<HeaderSizes> headers_;
};

}  // namespace velmora

#endif
