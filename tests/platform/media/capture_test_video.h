#ifndef VELMORA_TESTS_PLATFORM_CAPTURE_TEST_VIDEO_H
#define VELMORA_TESTS_PLATFORM_CAPTURE_TEST_VIDEO_H

// A small Motion-JPEG video whose frames are told apart by their grey level,
// and the same video with one frame damaged. Beside them, videos written
// packet by packet with FFmpeg's libraries, whose container may declare
// another size than the stream holds.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace velmora {

// `frames` frames of 960x540 at 25 fps; frame i is grey level 20 * i.
inline bool writeGreyVideo(const std::string& path, int frames) {
  cv::VideoWriter w(path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0, cv::Size(960, 540));
  if (!w.isOpened()) return false;
  for (int i = 0; i < frames; ++i) w.write(cv::Mat(540, 960, CV_8UC3, cv::Scalar::all(20 * i)));
  return true;
}

// Overwrites the start of frame `bad`'s picture (its JPEG markers and tables)
// with zeros, in the middle of the file, so that the decoder finds no picture
// there. False when the frame is not found.
inline bool damageVideoFrame(const std::string& path, int bad) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  int seen = 0;
  // Each frame is a "00dc" chunk: tag, 4-byte size, then the JPEG (FF D8).
  for (size_t i = 0; i + 10 < bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], "00dc", 4) != 0 || static_cast<unsigned char>(bytes[i + 8]) != 0xFF ||
        static_cast<unsigned char>(bytes[i + 9]) != 0xD8)
      continue;
    if (seen++ < bad) continue;
    const size_t start = i + 8;
    const size_t n = std::min<size_t>(600, bytes.size() - start);
    std::memset(&bytes[start], 0, n);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
    return true;
  }
  return false;
}

// A stream's coded frames, and the headers a container keeps apart.
struct CodedVideo {
  AVCodecID codec = AV_CODEC_ID_NONE;
  std::vector<std::vector<uint8_t>> packets;
  std::vector<uint8_t> extradata;
};

// `frames` frames of `width` x `height` coded by FFmpeg's encoder `codec`
// at 25 fps: `setUp(context)` sets what the stream needs beyond that, and
// `paint(frame, i)` draws frame i. False when the encoder is missing, fails,
// or gives other than one packet a frame.
template <typename SetUp, typename Paint>
bool encodeFrames(const AVCodec* codec, AVPixelFormat format, int width, int height, int frames,
                  CodedVideo& out, SetUp setUp, Paint paint) {
  if (!codec) return false;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVFrame* f = av_frame_alloc();
  AVPacket* p = av_packet_alloc();
  bool ok = c && f && p;
  if (ok) {
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->time_base = AVRational{1, 25};
    c->framerate = AVRational{25, 1};
    setUp(c);
    f->format = c->pix_fmt;
    f->width = width;
    f->height = height;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0;
  }
  out = CodedVideo{codec->id, {}, {}};
  for (int i = 0; ok && i <= frames; ++i) {
    if (i == frames) {
      ok = avcodec_send_frame(c, nullptr) >= 0;
    } else {
      ok = av_frame_make_writable(f) >= 0;
      if (ok) paint(f, i);
      f->pts = i;
      ok = ok && avcodec_send_frame(c, f) >= 0;
    }
    while (ok && avcodec_receive_packet(c, p) >= 0) {
      out.packets.emplace_back(p->data, p->data + p->size);
      av_packet_unref(p);
    }
  }
  if (ok && c->extradata) out.extradata.assign(c->extradata, c->extradata + c->extradata_size);
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return ok && int(out.packets.size()) == frames;
}

// Paints 4:2:0 frame i of `height` rows grey, a shade lighter each frame;
// with `lightTop`, the top half lighter still.
inline auto greyPainter(int height, bool lightTop) {
  return [height, lightTop](AVFrame* f, int i) {
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane ? (height + 1) / 2 : height;
      for (int y = 0; y < rows; ++y) {
        const int luma = 40 + 20 * i + (lightTop && y < rows / 2 ? 150 : 0);
        std::memset(f->data[plane] + size_t(y) * f->linesize[plane], plane ? 128 : luma,
                    size_t(f->linesize[plane]));
      }
    }
  };
}

// `frames` grey frames of `width` x `height` in H.264 (libx264, as the movie
// writer uses), each a shade lighter; with `lightTop`, the top half of each
// is lighter still. With `inBand`, every key frame carries its own
// parameter sets (as a broadcast stream does), so streams of different sizes
// can follow one another. `refs`, when not 0, is the number of reference
// frames its sequence header asks the decoder to keep. False when the
// encoder is missing.
inline bool encodeGreyH264(int width, int height, int frames, CodedVideo& out,
                           bool lightTop = false, bool inBand = false, int refs = 0) {
  return encodeFrames(
      avcodec_find_encoder_by_name("libx264"), AV_PIX_FMT_YUV420P, width, height, frames, out,
      [&](AVCodecContext* c) {
        c->gop_size = frames;
        c->max_b_frames = 0;
        if (refs > 0) c->refs = refs;
        if (!inBand) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        c->log_level_offset = AV_LOG_DEBUG;  // its version banner
      },
      greyPainter(height, lightTop));
}

// The same in HEVC (libx265), its parameter sets with every key frame.
// False when the encoder is missing.
inline bool encodeGreyHevc(int width, int height, int frames, CodedVideo& out,
                           bool lightTop = false) {
  return encodeFrames(
      avcodec_find_encoder_by_name("libx265"), AV_PIX_FMT_YUV420P, width, height, frames, out,
      [&](AVCodecContext* c) {
        c->gop_size = frames;
        c->max_b_frames = 0;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "x265-params", "log-level=none", 0);
        c->log_level_offset = AV_LOG_DEBUG;
      },
      greyPainter(height, lightTop));
}

// One stream of a file written by muxStreams: its packets as coded, and
// what its header declares.
// `packets` silent MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz, as
// sound to mux beside a video.
inline CodedVideo silentMp3(int packets) {
  std::vector<uint8_t> silence(417, 0);
  silence[0] = 0xFF, silence[1] = 0xFB, silence[2] = 0x90, silence[3] = 0x64;
  return CodedVideo{AV_CODEC_ID_MP3, std::vector<std::vector<uint8_t>>(size_t(packets), silence),
                    {}};
}

struct MuxedStream {
  AVMediaType type = AVMEDIA_TYPE_VIDEO;
  const CodedVideo* coded = nullptr;
  int width = 0, height = 0;  // declared, for a picture stream
  double degrees = 0.0;       // a display matrix's turn, when not 0
  bool coverPicture = false;  // a still picture shown with sound, not video
  // Frames before the clip's start, as a trim that copies the stream leaves
  // them: written at times before 0, only the first a key frame, so that
  // the MP4 muxer writes an edit list starting the clip after them.
  int trimmed = 0;
  // When not 0, every frame after a multiple of this many comes a frame
  // late: a rate that varies, as a phone's does in the dark.
  int lateEvery = 0;
};

// Writes `streams` into `path` at 25 packets a second each, interleaved, in
// the container `format` names ("mp4", "matroska", "avi", "mpjpeg",
// "mpegts", "mov", "mp3", ...). Sound is mono, its packets the coded ones:
// MP3 at 44.1 kHz, anything else 16-bit PCM at 8000 Hz. `options` go to the
// muxer ("mpegts_start_pid", "output_ts_offset", ...).
inline bool muxStreams(const std::string& path, const char* format,
                       const std::vector<MuxedStream>& streams,
                       const std::vector<std::pair<const char*, const char*>>& options = {}) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, format, path.c_str()) < 0) return false;
  bool ok = true;
  for (const MuxedStream& m : streams) {
    AVStream* st = avformat_new_stream(out, nullptr);
    ok = ok && st != nullptr;
    if (!ok) break;
    st->time_base = AVRational{1, 25};
    AVCodecParameters* par = st->codecpar;
    par->codec_type = m.type;
    par->codec_id = m.coded->codec;
    if (m.type == AVMEDIA_TYPE_AUDIO) {
      par->sample_rate = m.coded->codec == AV_CODEC_ID_MP3 ? 44100 : 8000;
      par->format = AV_SAMPLE_FMT_S16;
      av_channel_layout_default(&par->ch_layout, 1);
    } else {
      par->width = m.width;
      par->height = m.height;
      par->format =
          m.coded->codec == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    }
    if (m.coverPicture) st->disposition |= AV_DISPOSITION_ATTACHED_PIC;
    if (!m.coded->extradata.empty()) {
      par->extradata = static_cast<uint8_t*>(
          av_mallocz(m.coded->extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
      std::memcpy(par->extradata, m.coded->extradata.data(), m.coded->extradata.size());
      par->extradata_size = int(m.coded->extradata.size());
    }
    if (m.degrees != 0.0) {
      auto* matrix = reinterpret_cast<int32_t*>(
          av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      if (matrix) av_display_rotation_set(matrix, m.degrees);
      ok = matrix != nullptr;
    }
  }
  AVDictionary* settings = nullptr;
  for (const auto& o : options) av_dict_set(&settings, o.first, o.second, 0);
  ok = ok && avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
       avformat_write_header(out, &settings) >= 0 && av_dict_count(settings) == 0;
  av_dict_free(&settings);
  size_t most = 0;
  for (const MuxedStream& m : streams) most = std::max(most, m.coded->packets.size());
  for (size_t i = 0; ok && i < most; ++i)
    for (size_t s = 0; ok && s < streams.size(); ++s) {
      const std::vector<std::vector<uint8_t>>& packets = streams[s].coded->packets;
      if (i >= packets.size()) continue;
      AVStream* st = out->streams[s];
      AVPacket* p = av_packet_alloc();
      ok = p && av_new_packet(p, int(packets[i].size())) >= 0;
      if (ok) {
        std::memcpy(p->data, packets[i].data(), packets[i].size());
        const int trimmed = streams[s].trimmed, late = streams[s].lateEvery;
        const int64_t at = int64_t(i) + (late > 0 ? int64_t(i) / late : 0) - trimmed;
        p->pts = p->dts = av_rescale_q(at, AVRational{1, 25}, st->time_base);
        p->duration = av_rescale_q(1, AVRational{1, 25}, st->time_base);
        if (trimmed == 0 || i == 0) p->flags |= AV_PKT_FLAG_KEY;
        p->stream_index = st->index;
        ok = av_interleaved_write_frame(out, p) >= 0;
      }
      av_packet_free(&p);
    }
  if (ok) ok = av_write_trailer(out) >= 0;
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

// Writes `video` into `path` at 25 frames a second, in the container
// `format` names, its header declaring frames of `width` x `height` whatever
// the stream holds, and a display matrix turning it `degrees`
// counter-clockwise when not 0.
inline bool muxVideo(const std::string& path, const char* format, const CodedVideo& video,
                     int width, int height, double degrees = 0.0) {
  return muxStreams(path, format, {{AVMEDIA_TYPE_VIDEO, &video, width, height, degrees}});
}

}  // namespace velmora

#endif
