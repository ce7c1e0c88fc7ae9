#ifndef VELMORA_PLATFORM_DECODER_THREADS_H
#define VELMORA_PLATFORM_DECODER_THREADS_H

// How a video's decoder spreads its work over threads: how many, and whether
// each thread decodes a frame of its own (frame threading, which holds a
// frame and its tables in flight per thread) or the threads share one
// frame's slices, tiles and filters.

#include <cstdint>
#include <functional>

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

namespace velmora {

struct DecoderThreading {
  int threads = 1;
  bool frameThreading = true;  // false: one frame at a time
};

// For a stream of `codec` frames of `pixels` pixels stored as `format`
// (AV_PIX_FMT_NONE when unknown), on a machine of `cores` cores.
// `referenceFrames` tells how many frames the stream's H.264 sequence header
// keeps (0 for other codecs or when unknown); it is asked only where that
// decides, as it decodes the stream's first packet.
DecoderThreading decoderThreading(AVCodecID codec, AVPixelFormat format, int64_t pixels,
                                  const std::function<int()>& referenceFrames, unsigned cores);

}  // namespace velmora

#endif
