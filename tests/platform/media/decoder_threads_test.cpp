#include "platform/media/decoder_threads.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// Frames above 1080p get two decoding threads, smaller ones four (never
// more than the machine's cores). Large frames of more than 8 bits a sample,
// of a pixel format not known, of AV1 at any depth, or of an H.264 stream
// keeping more than 5 reference frames, are decoded one frame at a time; the
// reference frames are asked for (a decode of the stream's first packet)
// only where they decide.
TEST(DecoderThreading, FrameThreadingOnlyWhereItsFramesInFlightAreCheap) {
  constexpr int64_t k4K = 3840 * 2160, k1080p = 1920 * 1080;
  const struct {
    const char* what;
    AVCodecID codec;
    AVPixelFormat format;
    int64_t pixels;
    int refs;
    unsigned cores;
    int threads;
    bool frameThreading;
    bool refsAsked;
  } cases[] = {
      {"H.264 4K, 4 reference frames", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k4K, 4, 8, 2, true, true},
      {"H.264 4K, 5 reference frames", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k4K, 5, 8, 2, true, true},
      {"H.264 4K, 6 reference frames", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k4K, 6, 8, 2, false, true},
      {"H.264 1080p, 16 reference frames", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k1080p, 16, 8, 4, true, false},
      {"HEVC Main 4K", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, k4K, 0, 8, 2, true, true},
      {"HEVC Main 10 4K", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P10LE, k4K, 0, 8, 2, false, false},
      {"HEVC Main 10 just above 1080p", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P10LE, k1080p + 1, 0, 8, 2, false, false},
      {"HEVC Main 10 1080p", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P10LE, k1080p, 0, 8, 4, true, false},
      {"H.264 9-bit 4K", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P9LE, k4K, 4, 8, 2, false, false},
      {"HEVC 12-bit 4:4:4 4K", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV444P12LE, k4K, 0, 8, 2, false, false},
      {"ProRes 4K", AV_CODEC_ID_PRORES, AV_PIX_FMT_YUV422P10LE, k4K, 0, 8, 2, false, false},
      {"VP9 4K, format not known", AV_CODEC_ID_VP9, AV_PIX_FMT_NONE, k4K, 0, 8, 2, false, false},
      {"AV1 8-bit 4K", AV_CODEC_ID_AV1, AV_PIX_FMT_YUV420P, k4K, 0, 8, 2, false, false},
      {"AV1 8-bit 1080p", AV_CODEC_ID_AV1, AV_PIX_FMT_YUV420P, k1080p, 0, 8, 4, true, false},
      {"Motion JPEG 4K", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ422P, k4K, 0, 8, 2, true, true},
      {"1080p on 3 cores", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k1080p, 4, 3, 3, true, false},
      {"4K on one core", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k4K, 4, 1, 1, true, true},
      {"cores not known", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, k1080p, 4, 0, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool asked = false;
    const DecoderThreading t = decoderThreading(c.codec, c.format, c.pixels, [&] {
      asked = true;
      return c.refs;
    }, c.cores);
    EXPECT_EQ(t.threads, c.threads);
    EXPECT_EQ(t.frameThreading, c.frameThreading);
    EXPECT_EQ(asked, c.refsAsked);
  }
}

}  // namespace
}  // namespace velmora
