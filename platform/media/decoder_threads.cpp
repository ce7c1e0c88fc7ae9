#include "platform/media/decoder_threads.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace velmora {
namespace {

// Above 1080p a frame is large: 4K and its kin.
constexpr int64_t kLargeFrame = 1920 * 1080;

// Decoding threads. Frame threading holds one more frame, and its tables,
// per thread: about 25 MB each at 4K, where two keep the program under 300
// MB (three would pass it). Smaller frames cost little, and get more.
constexpr int kDecoderThreads = 4;
constexpr int kLargeFrameDecoderThreads = 2;
// The most reference frames a large H.264 frame's stream keeps with frame
// threading. The levels 4K is recorded at (5.1 and 5.2) hold at most 5
// frames of 3840x2160; a stream that keeps more (16, as slow desktop presets
// write) takes the program past 300 MB whatever the threading, and is
// decoded one frame at a time, sparing the frame and tables frame threading
// holds for its second thread (23 MB for 16 reference frames).
constexpr int kFrameThreadedReferenceFrames = 5;

// Whether a large frame of this stream is decoded without frame threading:
// a 4K frame of 10-bit samples is 25 MB, and an AV1 decoder keeps a frame in
// flight per thread whatever its depth (an HEVC Main 10 4K drive takes some
// 30 MB more with frame threading). A format not known is taken as deep.
bool holdsFewFrames(AVCodecID codec, AVPixelFormat format) {
  if (codec == AV_CODEC_ID_AV1) return true;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
  return !d || d->comp[0].depth > 8;
}

}  // namespace

DecoderThreading decoderThreading(AVCodecID codec, AVPixelFormat format, int64_t pixels,
                                  const std::function<int()>& referenceFrames, unsigned cores) {
  const bool large = pixels > kLargeFrame;
  DecoderThreading t;
  t.threads = std::max(1, std::min<int>(large ? kLargeFrameDecoderThreads : kDecoderThreads,
                                        int(cores)));
  t.frameThreading = !(large && (holdsFewFrames(codec, format) ||
                                 referenceFrames() > kFrameThreadedReferenceFrames));
  return t;
}

}  // namespace velmora
