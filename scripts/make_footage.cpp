// The footage behind tests/compare/footage-and-tracks.txt: one clip (a
// scene's MP4, coded once in H.264) copied into the containers and forms
// phones and dashcams leave, then damaged as bad sectors, a broken copy or
// a recording cut short leave it. Beside them, counts.txt: the frames
// FFmpeg's own decoding gives of each, as its command line tool counts
// them. Same clip, same files.
//   make_footage CLIP.mp4 FOLDER

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
}

namespace {

struct Clip {
  AVCodecParameters* par = nullptr;
  AVRational timeBase{1, 30};
  int64_t frame = 1;  // a frame's ticks
  std::vector<AVPacket*> packets;
};

// The clip's pictures coded again in H.264 as a phone codes them (libx264,
// a key frame a second, two B-frames between references).
bool readClip(const char* path, Clip& clip) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, path, nullptr, nullptr) < 0) return false;
  const int v = avformat_find_stream_info(f, nullptr) >= 0
                    ? av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                    : -1;
  const AVCodec* decoder = v >= 0 ? avcodec_find_decoder(f->streams[v]->codecpar->codec_id) : nullptr;
  const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* d = decoder ? avcodec_alloc_context3(decoder) : nullptr;
  AVCodecContext* e = encoder ? avcodec_alloc_context3(encoder) : nullptr;
  bool ok = d && e && avcodec_parameters_to_context(d, f->streams[v]->codecpar) >= 0 &&
            avcodec_open2(d, decoder, nullptr) >= 0;
  const AVRational rate = ok ? f->streams[v]->avg_frame_rate : AVRational{30, 1};
  if (ok) {
    e->width = d->width;
    e->height = d->height;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = av_inv_q(rate);
    e->framerate = rate;
    e->gop_size = int(av_q2d(rate) + 0.5);
    e->max_b_frames = 2;
    e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(e->priv_data, "preset", "veryfast", 0);
    ok = avcodec_open2(e, encoder, nullptr) >= 0;
  }
  AVPacket* p = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t n = 0;
  auto take = [&] {
    while (avcodec_receive_packet(e, p) >= 0) {
      clip.packets.push_back(av_packet_clone(p));
      av_packet_unref(p);
    }
  };
  auto encode = [&](bool flush) {
    while (avcodec_receive_frame(d, frame) >= 0) {
      frame->pts = n++;
      frame->pict_type = AV_PICTURE_TYPE_NONE;
      if (avcodec_send_frame(e, frame) >= 0) take();
      av_frame_unref(frame);
    }
    if (flush) {
      avcodec_send_frame(e, nullptr);
      take();
    }
  };
  while (ok && av_read_frame(f, p) >= 0) {
    const bool ours = p->stream_index == v && avcodec_send_packet(d, p) >= 0;
    av_packet_unref(p);
    if (ours) encode(false);
  }
  if (ok) {
    avcodec_send_packet(d, nullptr);
    encode(true);
    clip.par = avcodec_parameters_alloc();
    avcodec_parameters_from_context(clip.par, e);
    clip.timeBase = e->time_base;
    clip.frame = 1;
  }
  av_frame_free(&frame);
  av_packet_free(&p);
  avcodec_free_context(&e);
  avcodec_free_context(&d);
  avformat_close_input(&f);
  return ok && !clip.packets.empty();
}

struct Form {
  const char* name;
  const char* format;
  const char* movflags;  // null: none
  int trimmed = 0;       // frames before the clip's start (an edit list in MP4)
  bool sound = false;    // sound running half a second past the picture
  double degrees = 0.0;  // a display matrix's turn
  int lateEvery = 0;     // every frame after a multiple of this comes a frame late
};

// Silent MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz (26.1 ms each).
std::vector<uint8_t> silence() {
  std::vector<uint8_t> s(417, 0);
  s[0] = 0xFF, s[1] = 0xFB, s[2] = 0x90, s[3] = 0x64;
  return s;
}

bool write(const Clip& clip, const Form& form, const std::string& path) {
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, form.format, path.c_str()) < 0) return false;
  AVStream* video = avformat_new_stream(out, nullptr);
  avcodec_parameters_copy(video->codecpar, clip.par);
  video->codecpar->codec_tag = 0;
  video->time_base = clip.timeBase;
  if (form.degrees != 0.0) {
    auto* m = reinterpret_cast<int32_t*>(
        av_stream_new_side_data(video, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
    av_display_rotation_set(m, form.degrees);
  }
  AVStream* sound = nullptr;
  if (form.sound) {
    sound = avformat_new_stream(out, nullptr);
    sound->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    sound->codecpar->codec_id = AV_CODEC_ID_MP3;
    sound->codecpar->sample_rate = 44100;
    sound->codecpar->format = AV_SAMPLE_FMT_S16P;
    av_channel_layout_default(&sound->codecpar->ch_layout, 1);
    sound->time_base = AVRational{1, 44100};
  }
  AVDictionary* options = nullptr;
  if (form.movflags) av_dict_set(&options, "movflags", form.movflags, 0);
  bool ok = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(out, &options) >= 0;
  av_dict_free(&options);
  const std::vector<uint8_t> mp3 = silence();
  const int64_t videoEnd = av_rescale_q(int64_t(clip.packets.size()) * clip.frame, clip.timeBase,
                                        AVRational{1, 44100});
  int64_t soundAt = 0;  // in samples
  for (size_t i = 0; ok && i < clip.packets.size(); ++i) {
    const int64_t late = form.lateEvery > 0 ? int64_t(i) / form.lateEvery : 0;
    const int64_t at = (int64_t(i) + late - form.trimmed) * clip.frame;
    // The sound up to this frame, and at the end half a second past it.
    const int64_t until = i + 1 == clip.packets.size()
                              ? videoEnd + 22050
                              : av_rescale_q(at, clip.timeBase, AVRational{1, 44100});
    while (ok && sound && soundAt < until) {
      AVPacket* s = av_packet_alloc();
      ok = av_new_packet(s, int(mp3.size())) >= 0;
      if (ok) {
        std::memcpy(s->data, mp3.data(), mp3.size());
        s->pts = s->dts = av_rescale_q(soundAt, AVRational{1, 44100}, sound->time_base);
        s->duration = av_rescale_q(1152, AVRational{1, 44100}, sound->time_base);
        s->flags = AV_PKT_FLAG_KEY;
        s->stream_index = sound->index;
        ok = av_interleaved_write_frame(out, s) >= 0;
      }
      av_packet_free(&s);
      soundAt += 1152;
    }
    AVPacket* p = av_packet_clone(clip.packets[i]);
    // Frames keep their order and B-frames their place: each time moves
    // by the frames before it made late, and by the trim.
    const int64_t shift = (late - form.trimmed) * clip.frame;
    const int64_t pts = clip.packets[i]->pts;
    const int64_t ptsLate = form.lateEvery > 0 ? pts / form.lateEvery * clip.frame : 0;
    const int64_t dtsLate = form.lateEvery > 0 && clip.packets[i]->dts >= 0
                                ? clip.packets[i]->dts / form.lateEvery * clip.frame
                                : late * clip.frame;
    p->pts = av_rescale_q(pts + ptsLate - form.trimmed * clip.frame, clip.timeBase, video->time_base);
    p->dts = av_rescale_q(clip.packets[i]->dts + dtsLate - form.trimmed * clip.frame, clip.timeBase,
                          video->time_base);
    (void)shift;
    p->duration = av_rescale_q(clip.frame, clip.timeBase, video->time_base);
    p->stream_index = video->index;
    p->pos = -1;
    ok = ok && av_interleaved_write_frame(out, p) >= 0;
    av_packet_free(&p);
  }
  ok = ok && av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void save(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

// The frames FFmpeg's own decoding gives of `path`, as `ffmpeg -i PATH -f
// null -` counts them; -1 when it cannot open it.
long decodeCount(const std::string& path) {
  AVFormatContext* f = nullptr;
  if (avformat_open_input(&f, path.c_str(), nullptr, nullptr) < 0) return -1;
  const int v = avformat_find_stream_info(f, nullptr) >= 0
                    ? av_find_best_stream(f, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                    : -1;
  const AVCodec* codec = v >= 0 ? avcodec_find_decoder(f->streams[v]->codecpar->codec_id) : nullptr;
  AVCodecContext* d = codec ? avcodec_alloc_context3(codec) : nullptr;
  long frames = -1;
  if (d && avcodec_parameters_to_context(d, f->streams[v]->codecpar) >= 0 &&
      avcodec_open2(d, codec, nullptr) >= 0) {
    frames = 0;
    AVPacket* p = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto drain = [&] {
      while (avcodec_receive_frame(d, frame) >= 0) ++frames;
    };
    for (int read; (read = av_read_frame(f, p)) >= 0 || read == AVERROR(EAGAIN);) {
      if (read < 0) continue;  // the demuxer finding the stream again past damage
      if (p->stream_index == v) {
        avcodec_send_packet(d, p);
        drain();
      }
      av_packet_unref(p);
    }
    avcodec_send_packet(d, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&p);
  }
  avcodec_free_context(&d);
  avformat_close_input(&f);
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_footage CLIP.mp4 FOLDER\n");
    return 2;
  }
  av_log_set_level(getenv("MAKE_FOOTAGE_LOG") ? AV_LOG_ERROR : AV_LOG_QUIET);
  Clip clip;
  if (!readClip(argv[1], clip)) {
    std::fprintf(stderr, "make_footage: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string dir = std::string(argv[2]) + "/";
  const Form forms[] = {
      {"phone.mp4", "mp4", "+faststart"},  // its index first, as a phone keeps it
      {"phone.mov", "mov", "+faststart"},
      {"phone.mkv", "matroska", nullptr},
      {"phone.ts", "mpegts", nullptr},
      {"phone-frag.mp4", "mp4", "frag_keyframe+empty_moov"},
      {"phone.flv", "flv", nullptr},
      {"trimmed.mp4", "mp4", nullptr, 5},
      {"trimmed.mov", "mov", nullptr, 5},
      {"trimmed.mkv", "matroska", nullptr, 5},
      {"sound.mp4", "mp4", nullptr, 0, true},
      {"sound.mkv", "matroska", nullptr, 0, true},
      {"sound.ts", "mpegts", nullptr, 0, true},
      {"sound-frag.mp4", "mp4", "frag_keyframe+empty_moov", 0, true},
      {"sound.flv", "flv", nullptr, 0, true},
      {"rotated.mp4", "mp4", nullptr, 0, false, 180.0},
      {"portrait.mp4", "mp4", nullptr, 0, false, 90.0},
      {"portrait.mov", "mov", nullptr, 0, false, -90.0},
      {"variable.mp4", "mp4", nullptr, 0, false, 0.0, 5},
      {"variable.mkv", "matroska", nullptr, 0, false, 0.0, 5},
      {"variable.ts", "mpegts", nullptr, 0, false, 0.0, 5},
  };
  for (const Form& form : forms)
    if (!write(clip, form, dir + form.name)) {
      std::fprintf(stderr, "make_footage: cannot write %s\n", form.name);
      return 1;
    }
  // Damaged: a region zeroed and bytes gone (40% to 55% of the file), cut
  // at 60%, and only its first 15% there (a copy under way).
  std::vector<std::string> names;
  for (const Form& form : forms) names.push_back(form.name);
  for (const char* name : {"phone.mp4", "phone.mov", "phone.mkv", "phone.ts", "phone-frag.mp4",
                           "phone.flv", "sound.mkv", "sound.ts"}) {
    const std::string whole = bytes(dir + name);
    const size_t n = whole.size(), from = n * 40 / 100, to = n * 55 / 100;
    std::string zeroed = whole;
    std::fill(zeroed.begin() + long(from), zeroed.begin() + long(to), '\0');
    save(dir + "zeroed-" + name, zeroed);
    save(dir + "hole-" + name, whole.substr(0, from) + whole.substr(to));
    save(dir + "cut-" + name, whole.substr(0, n * 60 / 100));
    save(dir + "copying-" + name, whole.substr(0, n * 15 / 100));
    for (const char* kind : {"zeroed-", "hole-", "cut-", "copying-"}) names.push_back(kind + std::string(name));
  }
  // An indexed MP4 whose last frame's bytes are gone.
  const std::string phone = bytes(dir + "phone.mp4");
  save(dir + "last-frame-cut.mp4", phone.substr(0, phone.size() - size_t(clip.packets.back()->size)));
  names.push_back("last-frame-cut.mp4");
  std::FILE* counts = std::fopen((dir + "counts.txt").c_str(), "w");
  if (!counts) return 1;
  for (const std::string& name : names)
    std::fprintf(counts, "%s: FFmpeg decodes %ld frames\n", name.c_str(), decodeCount(dir + name));
  std::fclose(counts);
  return 0;
}
