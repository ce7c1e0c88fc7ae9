// The 4K clips behind scripts/measure-4k-memory: a moving pattern of bars,
// rings and noise at 3840x2160 and 30 frames a second, coded by FFmpeg's
// encoders at the bit depth, colour sampling and reference frames a slow
// desktop preset or a camera's high profile writes. Same input, same clips.
//   make_4k_clips FOLDER SECONDS

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr int kWidth = 3840, kHeight = 2160, kRate = 30;

// One output clip: its name becomes the file name, the encoder is looked up by its FFmpeg name,
// and every format used below is 10-bit little-endian planar.
struct Clip {
  const char* name;
  const char* encoder;
  AVPixelFormat format;
  int refs;               // 0: the encoder's own
  // Parsed with "=" between key and value and ";" between pairs, so the whole x265-params value,
  // with its own ":" and "=", stays one option.
  const char* options;    // the encoder's private options, "key=value;..."
};

// Frame i: bars moving right, rings growing from the centre, a band of
// noise, so that every frame differs from the one before in every part.
void paint(AVFrame* f, int i) {
  // The descriptor's chroma shifts size planes 1 and 2, rounded up; for 4:2:2 they are 1920x2160,
  // for 4:2:0 1920x1080, for 4:4:4 full size.
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  // The noise generator is seeded from the frame index, so each frame's noise is fixed from run to
  // run yet differs between frames.
  uint32_t noise = 12345u + uint32_t(i);
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane ? AV_CEIL_RSHIFT(kWidth, d->log2_chroma_w) : kWidth;
    const int h = plane ? AV_CEIL_RSHIFT(kHeight, d->log2_chroma_h) : kHeight;
    for (int y = 0; y < h; ++y) {
      // Each 10-bit sample fills a 16-bit word; linesize counts bytes, so the row address is
      // worked out on bytes before the cast.
      auto* row = reinterpret_cast<uint16_t*>(f->data[plane] + size_t(y) * f->linesize[plane]);
      for (int x = 0; x < w; ++x) {
        const double cx = x - w / 2.0, cy = y - h / 2.0;
        // Stripes 64 pixels wide shift 8 pixels a frame and add 0 or 300; the ring term lies in
        // 0..400 and moves outward as i grows, so v spans 0..700.
        int v = ((x + 8 * i) / 64 % 2) * 300 + int(200 + 200 * std::sin(std::sqrt(cx * cx + cy * cy) / 20.0 - i / 3.0));
        // A band one tenth of the plane high, just below its middle, takes the top 10 bits of the
        // generator, 0..1023.
        if (y > h / 2 && y < h / 2 + h / 10) {
          noise = noise * 1664525u + 1013904223u;
          v = int(noise >> 22);
        }
        // Luma is clamped to 0..1023; chroma centres on 512 and shrinks by 4, e.g. v 700 gives
        // 562, and 0..1023 stays within 387..643.
        row[x] = uint16_t(plane ? 512 + (v - 500) / 4 : std::min(1023, std::max(0, v)));
      }
    }
  }
}

bool write(const std::string& path, const Clip& c, int frames) {
  const AVCodec* codec = avcodec_find_encoder_by_name(c.encoder);
  if (!codec) {
    std::fprintf(stderr, "%s: no %s encoder in this FFmpeg\n", path.c_str(), c.encoder);
    return false;
  }
  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, "mp4", path.c_str());
  AVCodecContext* e = avcodec_alloc_context3(codec);
  e->width = kWidth;
  e->height = kHeight;
  e->pix_fmt = c.format;
  e->time_base = AVRational{1, kRate};
  e->framerate = AVRational{kRate, 1};
  // A keyframe every 4 seconds, 120 frames.
  e->gop_size = 4 * kRate;
  e->thread_count = 3;
  // Zero leaves the encoder's default; the x265 clips set their references through x265-params
  // instead.
  if (c.refs > 0) e->refs = c.refs;
  e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  av_dict_parse_string(&opts, c.options, "=", ";", 0);
  if (avcodec_open2(e, codec, &opts) < 0) {
    std::fprintf(stderr, "%s: %s will not code %s\n", path.c_str(), c.encoder,
                 av_get_pix_fmt_name(c.format));
    return false;
  }
  av_dict_free(&opts);
  AVStream* st = avformat_new_stream(out, nullptr);
  st->time_base = e->time_base;
  // Copied after the encoder is opened, so the stream gets the global header it produced.
  avcodec_parameters_from_context(st->codecpar, e);
  if (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(out, nullptr) < 0)
    return false;
  AVFrame* f = av_frame_alloc();
  f->format = c.format;
  f->width = kWidth;
  f->height = kHeight;
  av_frame_get_buffer(f, 0);
  AVPacket* p = av_packet_alloc();
  // One pass beyond the last frame sends nullptr, which flushes the frames the encoder still
  // holds.
  for (int i = 0; i <= frames; ++i) {
    if (i < frames) {
      // The encoder may still hold a reference to the previous frame's buffer.
      av_frame_make_writable(f);
      paint(f, i);
      f->pts = i;
    }
    avcodec_send_frame(e, i < frames ? f : nullptr);
    while (avcodec_receive_packet(e, p) >= 0) {
      // Packet times are in 1/30 s; the header writer may have given the stream another time base.
      av_packet_rescale_ts(p, e->time_base, st->time_base);
      p->stream_index = 0;
      av_interleaved_write_frame(out, p);
    }
  }
  av_write_trailer(out);
  avio_closep(&out->pb);
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&e);
  avformat_free_context(out);
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_4k_clips FOLDER SECONDS\n");
    return 2;
  }
  const std::string folder = argv[1];
  // A SECONDS argument that is not a number gives 0 frames: the clip is only a flush.
  const int frames = std::atoi(argv[2]) * kRate;
  av_log_set_level(AV_LOG_ERROR);
  const Clip clips[] = {
      {"h264-422-10bit-16refs", "libx264", AV_PIX_FMT_YUV422P10LE, 16, "preset=ultrafast"},
      {"h264-444-10bit-16refs", "libx264", AV_PIX_FMT_YUV444P10LE, 16, "preset=ultrafast"},
      {"hevc-422-10bit-16refs", "libx265", AV_PIX_FMT_YUV422P10LE, 0,
       "preset=ultrafast;x265-params=log-level=none:ref=16:allow-non-conformance=1"},
      {"hevc-444-10bit-16refs", "libx265", AV_PIX_FMT_YUV444P10LE, 0,
       "preset=ultrafast;x265-params=log-level=none:ref=16:allow-non-conformance=1"},
      {"av1-420-10bit", "libsvtav1", AV_PIX_FMT_YUV420P10LE, 0, "preset=12"},
      {"av1-444-10bit", "libaom-av1", AV_PIX_FMT_YUV444P10LE, 0,
       "cpu-used=8;usage=realtime;row-mt=1"},
  };
  int failed = 0;
  for (const Clip& c : clips) {
    const std::string path = folder + "/" + c.name + ".mp4";
    // A clip already on disk is skipped and not counted as failed, so a rerun makes only the
    // missing ones.
    if (FILE* made = std::fopen(path.c_str(), "rb")) {  // made before
      std::fclose(made);
      continue;
    }
    if (!write(path, c, frames)) ++failed;
  }
  return failed ? 1 : 0;
}
