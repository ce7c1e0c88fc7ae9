#include "platform/media/video_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "tests/platform/media/capture_test_dir.h"
#include "tests/platform/media/capture_test_video.h"

namespace velmora {
namespace {

using DamagedVideoTest = TempDirTest;

constexpr int kFrames = 100;  // four seconds at 25 fps
constexpr const char* kNoEnd = "";

// kFrames frames of 640x360 in H.264, a key frame every ten, each frame
// busy enough (a moving ramp with noise) that a tenth of the file is some
// ten frames, as in a camera's footage. False without libx264.
bool encodeBusyClip(CodedVideo& out) {
  return encodeFrames(
      avcodec_find_encoder_by_name("libx264"), AV_PIX_FMT_YUV420P, 640, 360, kFrames, out,
      [](AVCodecContext* c) {
        c->gop_size = 10;
        c->max_b_frames = 0;
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        c->log_level_offset = AV_LOG_DEBUG;
      },
      [](AVFrame* f, int i) {
        for (int plane = 0; plane < 3; ++plane) {
          const int rows = plane ? 180 : 360, cols = plane ? 320 : 640;
          for (int y = 0; y < rows; ++y)
            for (int x = 0; x < cols; ++x) {
              const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^
                                 (uint32_t(i) * 83492791u);
              f->data[plane][y * f->linesize[plane] + x] =
                  plane ? 128 : uint8_t((x + y + 3 * i) % 200 + (h >> 28));
            }
        }
      });
}

// The frames FFmpeg's own decoding gives of `path`'s video, as its command
// line tool counts them: every packet of the stream sent, every frame the
// decoder gives counted, failures passed over, the file read on where the
// demuxer asks to be called again; -1 when it cannot open it.
long ffmpegDecodeCount(const std::string& path) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return -1;
  long frames = -1;
  const int v = avformat_find_stream_info(f, nullptr) >= 0
                    ? av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                    : -1;
  const AVCodec* codec = v >= 0 ? avcodec_find_decoder(f->streams[v]->codecpar->codec_id) : nullptr;
  AVCodecContext* d = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVPacket* p = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (d && p && frame && avcodec_parameters_to_context(d, f->streams[v]->codecpar) >= 0 &&
      avcodec_open2(d, codec, nullptr) >= 0) {
    frames = 0;
    d->log_level_offset = AV_LOG_DEBUG;
    auto drain = [&] {
      while (avcodec_receive_frame(d, frame) >= 0) ++frames, av_frame_unref(frame);
    };
    // A demuxer finding the stream again past damage asks to be called
    // again, as the tool does.
    for (int read; (read = av_read_frame(f, p)) >= 0 || read == AVERROR(EAGAIN);) {
      if (read < 0) continue;
      if (p->stream_index == v) {
        avcodec_send_packet(d, p);
        drain();
      }
      av_packet_unref(p);
    }
    avcodec_send_packet(d, nullptr);
    drain();
  }
  av_frame_free(&frame);
  av_packet_free(&p);
  avcodec_free_context(&d);
  avformat_close_input(&f);
  return frames;
}

enum class Form {
  Whole,
  Trimmed,
  LongSound,
  VariableRate,
  CutShort,
  LastFrameCut,
  Hole,
  Zeroed,
  ZeroedWide
};

// `whole`, the file of the clip as muxed, made into `form`: a cut keeps
// the first 60% of its bytes, a hole takes out the bytes from 40% to 55%,
// and a zeroed region writes zeros over them, as bad sectors leave it; a
// wide one from 30% to 60%, more than the 64 KB an MPEG-TS demuxer looks
// through for the stream at a time.
std::string damaged(std::string whole, Form form, size_t lastFrameBytes) {
  const size_t n = whole.size(), from = n * 40 / 100, to = n * 55 / 100;
  switch (form) {
    case Form::CutShort:
      return whole.substr(0, n * 60 / 100);
    case Form::LastFrameCut:
      return whole.substr(0, n - lastFrameBytes);
    case Form::Hole:
      return whole.erase(from, to - from);
    case Form::Zeroed:
      std::fill(whole.begin() + long(from), whole.begin() + long(to), '\0');
      return whole;
    case Form::ZeroedWide:
      std::fill(whole.begin() + long(n * 30 / 100), whole.begin() + long(n * 60 / 100), '\0');
      return whole;
    default:
      return whole;
  }
}

// What the reader tells of one short clip in each container FFmpeg writes
// and reads here, whole and as it is found damaged: the frames it reads,
// within a tenth of FFmpeg's own decoding of the same file, the frames it
// counts as lost (by the stream's own timestamps across a gap, the decoder's
// failures, and what the stream's own length or index says did not come),
// and the line on a file that ends before its video does. A clip trimmed
// with an edit list, sound running on past the picture and a rate that
// varies (a frame late every fifth, where Matroska, FLV and MPEG-TS keep
// no frame's duration) lose nothing.
TEST_F(DamagedVideoTest, WhatTheReaderTellsOfEachFormOfAClip) {
  CodedVideo video;
  if (!encodeBusyClip(video)) GTEST_SKIP() << "no H.264 encoder (libx264) in this FFmpeg";
  const CodedVideo sound = silentMp3(kFrames + 4);  // ends four frames after the picture
  using Options = std::vector<std::pair<const char*, const char*>>;
  const struct {
    const char* ext;
    const char* format;
    Options options;
  } containers[] = {
      {"mp4", "mp4", {{"movflags", "+faststart"}}},  // its index first, as a phone keeps it
      {"mov", "mov", {{"movflags", "+faststart"}}},
      {"mkv", "matroska", {}},
      {"ts", "mpegts", {}},
      {"frag.mp4", "mp4", {{"movflags", "frag_keyframe+empty_moov"}}},
      {"flv", "flv", {}},
  };
  const struct Row {
    const char* ext;
    Form form;
    long read;        // frames our reader gives
    long unreadable;  // "frames that could not be read: N", 0 for no line
    const char* end;  // "T s of its L s" of the line on a file ending early
  } rows[] = {
      {"mp4", Form::Whole, 100, 0, kNoEnd},
      {"mp4", Form::Trimmed, 95, 0, kNoEnd},
      {"mp4", Form::LongSound, 100, 0, kNoEnd},
      {"mp4", Form::VariableRate, 100, 0, kNoEnd},
      {"mp4", Form::CutShort, 60, 40, "2.4 s of its 4.0 s"},
      {"mp4", Form::LastFrameCut, 99, 1, "3.96 s of its 4.00 s"},
      // The index places every frame after the hole where other bytes now
      // are, and the last ones past the file's end.
      {"mp4", Form::Hole, 40, 60, "3.4 s of its 4.0 s"},
      {"mp4", Form::Zeroed, 81, 19, kNoEnd},
      {"mp4", Form::ZeroedWide, 70, 30, kNoEnd},
      {"mov", Form::Whole, 100, 0, kNoEnd},
      {"mov", Form::Trimmed, 95, 0, kNoEnd},
      {"mov", Form::LongSound, 100, 0, kNoEnd},
      {"mov", Form::VariableRate, 100, 0, kNoEnd},
      {"mov", Form::CutShort, 60, 40, "2.4 s of its 4.0 s"},
      {"mov", Form::Hole, 40, 60, "3.4 s of its 4.0 s"},
      {"mov", Form::Zeroed, 81, 19, kNoEnd},
      {"mov", Form::ZeroedWide, 70, 30, kNoEnd},
      {"mkv", Form::Whole, 100, 0, kNoEnd},
      {"mkv", Form::Trimmed, 100, 0, kNoEnd},
      {"mkv", Form::LongSound, 100, 0, kNoEnd},
      {"mkv", Form::VariableRate, 100, 0, kNoEnd},
      {"mkv", Form::CutShort, 60, 40, "2.4 s of its 4.0 s"},
      {"mkv", Form::Hole, 86, 14, kNoEnd},
      {"mkv", Form::Zeroed, 86, 14, kNoEnd},
      {"mkv", Form::ZeroedWide, 70, 30, kNoEnd},
      {"ts", Form::Whole, 100, 0, kNoEnd},
      {"ts", Form::Trimmed, 100, 0, kNoEnd},
      {"ts", Form::LongSound, 100, 0, kNoEnd},
      {"ts", Form::VariableRate, 100, 0, kNoEnd},
      // A transport stream's span is worked out from the last timestamps in
      // the file: nothing tells what a cut took.
      {"ts", Form::CutShort, 61, 0, kNoEnd},
      {"ts", Form::Hole, 81, 19, kNoEnd},
      {"ts", Form::Zeroed, 81, 19, kNoEnd},
      {"ts", Form::ZeroedWide, 70, 30, kNoEnd},
      {"frag.mp4", Form::Whole, 100, 0, kNoEnd},
      {"frag.mp4", Form::Trimmed, 100, 0, kNoEnd},
      {"frag.mp4", Form::LongSound, 100, 0, kNoEnd},
      {"frag.mp4", Form::VariableRate, 100, 0, kNoEnd},
      // Its span is that of the fragments FFmpeg finds: a cut leaves the
      // last frame's packet short, and after damage FFmpeg reads no
      // fragment on (as its own tools, which stop there too).
      {"frag.mp4", Form::CutShort, 60, 1, kNoEnd},
      {"frag.mp4", Form::Hole, 41, 0, kNoEnd},
      {"frag.mp4", Form::Zeroed, 41, 0, kNoEnd},
      {"frag.mp4", Form::ZeroedWide, 31, 0, kNoEnd},
      {"flv", Form::Whole, 100, 0, kNoEnd},
      {"flv", Form::Trimmed, 100, 0, kNoEnd},
      {"flv", Form::LongSound, 100, 0, kNoEnd},
      {"flv", Form::VariableRate, 100, 0, kNoEnd},
      {"flv", Form::CutShort, 60, 40, "2.4 s of its 4.0 s"},
      {"flv", Form::Hole, 81, 19, kNoEnd},
      {"flv", Form::Zeroed, 81, 19, kNoEnd},
      {"flv", Form::ZeroedWide, 61, 39, kNoEnd},
  };
  const char* const formNames[] = {"whole", "trimmed", "long-sound", "variable", "cut",
                                   "last-frame-cut", "hole", "zeroed", "zeroed-wide"};
  for (const auto& c : containers) {
    for (int form = 0; form <= int(Form::ZeroedWide); ++form) {
      const Form shape = Form(form);
      const Row* row = nullptr;
      for (const Row& r : rows)
        if (std::string(r.ext) == c.ext && r.form == shape) row = &r;
      if (!row) continue;
      const std::string name = std::string(formNames[form]) + "." + c.ext;
      SCOPED_TRACE(name);
      MuxedStream picture{AVMEDIA_TYPE_VIDEO, &video, 640, 360};
      if (shape == Form::Trimmed) picture.trimmed = 5;
      if (shape == Form::VariableRate) picture.lateEvery = 4;
      std::vector<MuxedStream> streams = {picture};
      if (shape == Form::LongSound) streams.push_back({AVMEDIA_TYPE_AUDIO, &sound});
      ASSERT_TRUE(muxStreams(path(name), c.format, streams, c.options));
      writeText(name, damaged(fileText(path(name)), shape, video.packets.back().size()));
      const long ffmpeg = ffmpegDecodeCount(path(name));
      std::string error;
      auto src = openVideoStream(path(name), 0.0, error);
      ASSERT_TRUE(src) << error;
      // Counted as a replay reads them, the pictures of all but the first
      // left unmade.
      CaptureFrame f;
      long read = 0;
      bool made = false;
      while (src->nextOneIn(kFrames * 2, f, made)) ++read;
      EXPECT_NEAR(double(read), double(ffmpeg), ffmpeg / 10.0);
      EXPECT_EQ(read, row->read);
      EXPECT_EQ(src->unreadableFrames(), row->unreadable);
      EXPECT_EQ(src->endedEarly(), *row->end ? std::string("the video ends at ") + row->end +
                                                   ": the file is cut short or still being written"
                                             : "");
      EXPECT_EQ(src->error(), "");
    }
  }
}

}  // namespace
}  // namespace velmora
