#include "platform/media/video_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/media/capture_convert.h"
#include "platform/media/decoder_threads.h"
#include "platform/media/libav_log.h"
#include "platform/media/picture_size.h"
#include "platform/log.h"
#include "platform/quiet_output.h"
#include "platform/termination_signals.h"

namespace velmora {
namespace {

// Frames up to this many pixels are converted to B, G, R at their full size
// and scaled afterwards, as they always were (so recorded footage gives the
// same frames, byte for byte); larger ones are scaled to the camera's view
// in the same pass as the colour conversion, never held in B, G, R at full
// size.
constexpr int64_t kConvertedWholeUpTo = 1920 * 1080;

// Codecs whose frames take a core a second or more to decode at 4K (JPEG
// 2000: about 1.7 s a 4K frame, a quarter of that at 1080p), where even a
// replay would wait seconds a frame, and a decoder thread holds its frame
// and the codec's working buffers for that long: such a stream is read up
// to 1080p and refused above.
bool slowToDecode(AVCodecID codec) { return codec == AV_CODEC_ID_JPEG2000; }
constexpr PictureLimit kSlowCodecFrameLimit{1920, 1080};

// Opening a video reads at most this much of the file and of its time to
// find its streams' parameters (FFmpeg's own defaults, made ours here so
// that no format widens them), and gives up after kVideoOpeningSeconds, or
// at once on a termination signal. Reading on is never timed: a video is as
// long as it is.
constexpr int64_t kProbeBytes = 5000000;
constexpr int64_t kProbeMicros = 5000000;

// A run of failed reads this long (ten seconds of a 30 fps video) is taken
// as the end of the stream.
constexpr long kMaxFailedReads = 300;

bool usableRate(double fps) { return fps > 0.5 && fps < 1000.0; }

double rational(AVRational r) { return r.den ? static_cast<double>(r.num) / r.den : 0.0; }

// "8.8 million (4096x2160)" for messages.
std::string describeFrameLimit(const PictureLimit& limit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f million (%dx%d)", limit.pixels() / 1e6, limit.width,
                limit.height);
  return buf;
}

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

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
  explicit PacketSizes(const AVCodecParameters* par) : codec_(par->codec_id) {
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
  ~PacketSizes() { close(); }
  PacketSizes(const PacketSizes&) = delete;
  PacketSizes& operator=(const PacketSizes&) = delete;

  void sizeOf(const AVPacket* packet, int& width, int& height) {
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

 private:
  void close() {
    avcodec_free_context(&scratch_);
    if (parser_) av_parser_close(parser_);
    parser_ = nullptr;
  }

  AVCodecID codec_;
  AVCodecParserContext* parser_ = nullptr;
  AVCodecContext* scratch_ = nullptr;
  std::unique_ptr<HeaderSizes> headers_;
};

class LibavVideoSource : public CaptureSource {
 public:
  LibavVideoSource(std::string path, double fov, VideoClock clock)
      : path_(std::move(path)), fov_(fov), clock_(std::move(clock)) {}
  ~LibavVideoSource() override {
    sws_freeContext(scale_);
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
  }

  bool open(std::string& error) {
    // FFmpeg's decoders log from their own threads: a video the program
    // cannot read is told in one line of its own, never in theirs.
    platform::routeLibavLogToDebugLog();
    const platform::QuietDecoderOutput quiet;
    openUntil_ = clock_() + std::chrono::seconds(kVideoOpeningSeconds);
    if (!demux(0, error)) return false;
    AVStream* st = format_->streams[stream_];
    const AVPacket* first = nullptr;
    for (const Packet& p : pending_)
      if (p->stream_index == stream_) first = p.get();
    if (!openDecoder(st, first)) {
      error = "cannot read video " + path_;
      return false;
    }
    readTiming(st);
    rotation_ = rotationOf(st);
    return true;
  }

 private:
  // Opens the file from byte `from` on, chooses its video stream and sizes
  // it (the first packets read for that wait in pending_).
  bool demux(int64_t from, std::string& error) {
    const platform::LibavErrorLines said;
    format_ = avformat_alloc_context();
    if (!format_) {
      error = "cannot read video " + path_ + ": out of memory";
      return false;
    }
    // Reading and probing ask between their steps whether to go on: a
    // signal, or an opening that has taken too long, stops them.
    format_->interrupt_callback.callback = &LibavVideoSource::openingInterrupted;
    format_->interrupt_callback.opaque = this;
    format_->probesize = kProbeBytes;
    format_->max_analyze_duration = kProbeMicros;
    // FFmpeg gives AVERROR_EXIT for a read the question stopped; any other
    // failure (a file not there, not a video) is the file's own, and is told
    // as such even when a signal came meanwhile.
    AVDictionary* from_ = nullptr;
    if (from > 0) av_dict_set_int(&from_, "skip_initial_bytes", from, 0);
    const int opened = avformat_open_input(&format_, ("file:" + path_).c_str(),
                                           from > 0 ? previousFormat_ : nullptr, &from_);
    av_dict_free(&from_);
    if (opened < 0) {
      error = opened == AVERROR_EXIT && openingStopped() ? stoppedWhileOpening()
                                                         : unreadableFile(opened, said.last());
      return false;
    }
    // Only the stream read is demuxed: the others (sound, more camera
    // angles, a cover picture) are dropped by the demuxer unread and never
    // decoded while the streams are probed. Formats that find their streams
    // only in probing get the same once it has found them.
    chooseStream();
    // What the container declares, kept before a probe that fails to decode
    // a frame (too large for its bound) clears it.
    if (stream_ >= 0) {
      declaredWidth_ = format_->streams[stream_]->codecpar->width;
      declaredHeight_ = format_->streams[stream_]->codecpar->height;
    }
    // Finding the stream's parameters may decode a frame or two: its
    // decoder gets the same bound on a frame's size as ours.
    const int found = findStreamInfo(format_);
    if (openingStopped()) {
      error = stoppedWhileOpening();
      return false;
    }
    probed_ = true;
    chooseStream();  // streams found in probing are discarded too
    if (found < 0) {
      error = unreadableFile(found, said.last());
      return false;
    }
    if (stream_ < 0) {
      error = "not a video: " + path_ + (holdsSound() ? " holds sound but no video stream"
                                                      : " holds no video stream");
      return false;
    }
    AVStream* st = format_->streams[stream_];
    frame_ = av_frame_alloc();
    if (!frame_ || !avcodec_find_decoder(st->codecpar->codec_id)) {
      error = "cannot read video " + path_ + ": no decoder for its "
              + avcodec_get_name(st->codecpar->codec_id) + " stream";
      return false;
    }
    sizes_ = std::make_unique<PacketSizes>(st->codecpar);
    if (!sizeAllowed(error)) return false;
    opened_ = true;
    return true;
  }

  // FFmpeg's probing of `f`'s streams, which may decode a frame or two of
  // each, on one thread, within the same bound on a frame's size as ours.
  static int findStreamInfo(AVFormatContext* f) {
    std::vector<AVDictionary*> options(f->nb_streams, nullptr);
    for (unsigned i = 0; i < f->nb_streams; ++i) {
      av_dict_set_int(&options[i], "max_pixels",
                      decoderMaxPixels(f->streams[i]->codecpar->codec_id), 0);
      av_dict_set(&options[i], "threads", "1", 0);
    }
    const int found = avformat_find_stream_info(f, options.data());
    for (AVDictionary*& o : options) av_dict_free(&o);
    return found;
  }

  // Why FFmpeg could not open the file (`code`, and the last line it
  // logged), in a user's words: an empty file, one FFmpeg finds no format
  // in by its contents (whatever its name says), an MP4 whose index was
  // never written (a recording cut short), or FFmpeg's own reason.
  std::string unreadableFile(int code, const std::string& said) const {
    std::error_code ec;
    if (std::filesystem::file_size(path_, ec) == 0 && !ec)
      return "cannot read video " + path_ + ": the file is empty";
    if (!formatByContents())
      return "not a video: " + path_ + " is in no format FFmpeg reads";
    if (said == "moov atom not found")
      return "cannot read video " + path_ +
             ": it has no index (moov atom): the recording was cut before its index was written";
    if (!said.empty()) return "cannot read video " + path_ + ": " + said;
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return "cannot read video " + path_ + ": " + text;
  }
  // Whether FFmpeg knows the file's format by its first bytes alone (its
  // name left out: a text file named .mp4 is taken for an MP4 by its name).
  bool formatByContents() const {
    std::vector<uint8_t> head((size_t(1) << 16) + AVPROBE_PADDING_SIZE, 0);
    FILE* f = std::fopen(path_.c_str(), "rb");
    if (!f) return true;
    const size_t n = std::fread(head.data(), 1, head.size() - AVPROBE_PADDING_SIZE, f);
    std::fclose(f);
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = head.data();
    probe.buf_size = int(n);
    int score = 0;
    return av_probe_input_format3(&probe, 1, &score) != nullptr &&
           score > AVPROBE_SCORE_RETRY;
  }

  // The decoder for `st`, whose frames were sized at streamPixels_ and whose
  // first packet is `first` (when read).
  bool openDecoder(const AVStream* st, const AVPacket* first) {
    avcodec_free_context(&decoder_);
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    decoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder_ || avcodec_parameters_to_context(decoder_, st->codecpar) < 0) return false;
    decoder_->max_pixels = decoderMaxPixels(st->codecpar->codec_id);
    const DecoderThreading threading = decoderThreading(
        st->codecpar->codec_id, static_cast<AVPixelFormat>(st->codecpar->format), streamPixels_,
        [&] { return h264ReferenceFrames(st->codecpar, first); },
        std::thread::hardware_concurrency());
    decoder_->thread_count = threading.threads;
    decoder_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (!threading.frameThreading) {
      // The threads share the frame's slices, tiles and filters.
      decoder_->thread_type = FF_THREAD_SLICE;
      decoder_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    }
    // A frame larger than 1080p is shrunk four times or more on its way to
    // the camera's view, where the deblocking filter's work no longer shows;
    // left out, a 4K H.264 frame decodes in a fifth less time (HEVC a
    // twentieth), while smaller frames keep every byte they had.
    if (streamPixels_ > kConvertedWholeUpTo) decoder_->skip_loop_filter = AVDISCARD_ALL;
    // Its threads' complaints about a damaged frame are lowered below what
    // is printed: the frame is counted as unreadable instead.
    decoder_->log_level_offset = AV_LOG_DEBUG;
    if (avcodec_open2(decoder_, codec, nullptr) < 0) return false;
    // As the decoder took them.
    platform::logDebug("video %s: %s decoder, %d threads, %s", path_.c_str(), codec->name,
                       decoder_->thread_count,
                       decoder_->active_thread_type & FF_THREAD_FRAME ? "frame threading"
                                                                      : "one frame at a time");
    return true;
  }

 public:
  // A frame the decoder cannot return fails one read, and the next read goes
  // on with the frame after it. At the end of the stream, the frames the
  // container announced and did not give could not be read either.
  bool next(CaptureFrame& frame) override {
    bool made = true;
    return nextOneIn(1, frame, made);
  }
  // A frame passed over is decoded (the next ones depend on it) but neither
  // converted nor scaled: at 4K that saves some 15 to 25 ms of a core.
  bool nextOneIn(long every, CaptureFrame& frame, bool& made) override {
    if (!decodeFrame()) return false;
    const long at = index_++;
    made = every <= 1 || at % every == 0;
    const bool converted = !made || convert(frame);
    frame.index = at;
    frame.timeMicros = presentationTime(static_cast<int64_t>(std::llround(at * 1e6 / fps_)));
    // Given back to the decoder at once, not held until the next read: its
    // pool of frames then needs one frame less (25 MB at 4K and 10 bits).
    av_frame_unref(frame_);
    if (!converted) error_ = path_ + ": frame " + std::to_string(at) + ": " + error_;
    return converted;
  }
  // The decoder still has to go through the frame (the next ones depend on
  // it), but it is neither converted nor scaled.
  bool skip() override {
    if (ended_ || count_ < 0 || index_ + 1 >= count_) return false;
    if (!decodeFrame()) return false;
    av_frame_unref(frame_);
    ++index_;
    return true;
  }
  double framesPerSecond() const override { return fps_; }
  long frameCount() const override { return count_; }
  long unreadableFrames() const override { return unreadable_; }

 private:
  enum class Outcome { Frame, Failed, End };

  static const PictureLimit& frameLimit(AVCodecID codec) {
    return slowToDecode(codec) ? kSlowCodecFrameLimit : kVideoFrameLimit;
  }

  // The decoder's own bound: the limit's pixels with room for the coded
  // size's alignment (a 2160-row frame is coded as 2176 rows). The stream
  // is sized before and as it is read; this stops a stream whose size
  // changes where no header tells.
  static int64_t decoderMaxPixels(AVCodecID codec) {
    const PictureLimit& limit = frameLimit(codec);
    return int64_t(limit.width + 64) * (limit.height + 64);
  }

  // The reference frames an H.264 stream keeps, as its decoder reads them
  // from the sequence header when it decodes the stream's first packet
  // (whatever the container says); 0 for other codecs or when that fails.
  // Decoded here alone and let go, before the stream's decoder holds a
  // frame.
  static int h264ReferenceFrames(const AVCodecParameters* par, const AVPacket* first) {
    if (par->codec_id != AV_CODEC_ID_H264 || !first) return 0;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    int refs = 0;
    if (c && avcodec_parameters_to_context(c, par) >= 0) {
      c->thread_count = 1;
      c->max_pixels = decoderMaxPixels(par->codec_id);
      c->skip_loop_filter = AVDISCARD_ALL;
      c->log_level_offset = AV_LOG_DEBUG;
      c->refs = 0;
      if (avcodec_open2(c, codec, nullptr) >= 0 && avcodec_send_packet(c, first) >= 0)
        refs = c->refs;
    }
    avcodec_free_context(&c);
    return refs;
  }

  // While the video opens: a termination signal, or the opening's time up.
  static int openingInterrupted(void* self) {
    const auto* source = static_cast<const LibavVideoSource*>(self);
    return !source->opened_ && source->openingStopped();
  }
  bool openingStopped() const {
    return platform::terminationSignal() != 0 || clock_() > openUntil_;
  }
  std::string stoppedWhileOpening() const {
    return platform::terminationSignal() != 0
               ? "stopped by a signal while opening " + path_
               : "cannot read video " + path_ + ": not open after " +
                     std::to_string(kVideoOpeningSeconds) + " s";
  }

  // The first video stream (a cover picture is no video) unless one was
  // chosen already; every other stream discarded.
  void chooseStream() {
    for (unsigned i = 0; i < format_->nb_streams && stream_ < 0; ++i) {
      const AVStream* s = format_->streams[i];
      if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
          !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
        stream_ = int(i);
    }
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      if (int(i) != stream_)
        format_->streams[i]->discard = mayReplace(int(i)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  // Whether stream `i` may take over from the one read: the video streams
  // of a file whose program table can change as it is read (an MPEG-TS), kept
  // demuxed once the streams are probed, never decoded unless it does.
  bool mayReplace(int i) const {
    const AVStream* s = format_->streams[i];
    return probed_ && format_->nb_programs > 0 && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
  }
  // Whether a program of the file lists stream `i` as its table stands now.
  bool listed(int i) const {
    for (unsigned p = 0; p < format_->nb_programs; ++p) {
      const AVProgram* program = format_->programs[p];
      for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
        if (int(program->stream_index[k]) == i) return true;
    }
    return false;
  }
  // A packet of another stream than the one read, in a file whose program
  // table no longer lists ours: a video stream the table lists takes over
  // (nextStream_) when its frames are within the limit and have a decoder.
  // One that cannot be read ends the reading where the stream read ends,
  // saying from which frame on and why (stopped_): the stream read goes on
  // meanwhile, as the demuxer may still give frames of it, held until the
  // end of the file. (A program left with no video is told at the end.)
  void programChanged(const AVPacket* packet) {
    const int i = packet->stream_index;
    if (!wasListed_ || listed(stream_) || !listed(i) || refused(i) || !mayReplace(i)) return;
    const AVCodecParameters* par = format_->streams[i]->codecpar;
    const AVCodecID codec = par->codec_id;
    int width = 0, height = 0;
    PacketSizes(par).sizeOf(packet, width, height);
    if (width <= 0 || height <= 0) width = par->width, height = par->height;
    if (int64_t(width) * height > frameLimit(codec).pixels()) {
      stopped_ = [this, codec, width, height](long at) {
        return tooLarge(codec, width, height, at);
      };
    } else if (!avcodec_find_decoder(codec)) {
      stopped_ = undecodable(codec);
    } else {
      nextStream_ = i;
      nextPixels_ = int64_t(width) * height;
      return;
    }
    refused_.push_back(i);
    format_->streams[i]->discard = AVDISCARD_ALL;
  }
  std::function<std::string(long)> undecodable(AVCodecID codec) const {
    return [this, codec](long at) {
      return "cannot read video " + path_ + " from frame " + std::to_string(at) +
             " on: its program changed to a " + avcodec_get_name(codec) +
             " stream, which could not be decoded";
    };
  }
  bool refused(int i) const {
    return std::find(refused_.begin(), refused_.end(), i) != refused_.end();
  }
  bool holdsSound() const {
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
    return false;
  }

  // Reading goes on with stream nextStream_, whose first packet is the first
  // of pending_, once the frames of the one before are out of the decoder.
  // False when its decoder cannot be opened: the reading ends there.
  bool switchStream() {
    const int to = nextStream_;
    nextStream_ = -1;
    const AVStream* st = format_->streams[to];
    streamPixels_ = nextPixels_;
    previous_.push_back(stream_);
    stream_ = to;
    if (!openDecoder(st, pending_.front().get())) {
      stopped_ = undecodable(st->codecpar->codec_id);
      return false;
    }
    stopped_ = nullptr;
    wasListed_ = true;
    sizes_ = std::make_unique<PacketSizes>(st->codecpar);
    int width = 0, height = 0;
    sizes_->sizeOf(pending_.front().get(), width, height);
    timeBase_ = rational(st->time_base);
    ++packetsRead_;
    flushed_ = false;
    return true;
  }

  // "video too large: ..." for a stream of `width` x `height` frames; `from`
  // names the frame they start at when not the first.
  std::string tooLarge(int width, int height, long from) const {
    return tooLarge(format_->streams[stream_]->codecpar->codec_id, width, height, from);
  }
  std::string tooLarge(AVCodecID codec, int width, int height, long from) const {
    const PictureLimit& limit = frameLimit(codec);
    std::string what = "video too large: " + path_ + " has frames of " + std::to_string(width) +
                       "x" + std::to_string(height) + " pixels";
    if (from > 0) what += " from frame " + std::to_string(from) + " on";
    if (slowToDecode(codec))
      return what + ", more than the " + describeFrameLimit(limit) + " a " +
             avcodec_get_name(codec) + " frame may have (it takes a second or more to decode)";
    return what + ", more than the " + describeFrameLimit(limit) + " a video frame may have";
  }

  // Sized by the stream's first packet; the container's word is taken only
  // when the stream does not tell. The packets read meanwhile are decoded
  // first.
  bool sizeAllowed(std::string& error) {
    int width = 0, height = 0;
    for (int read = 0; read < 1000; ++read) {
      Packet p(av_packet_alloc());
      if (!p || av_read_frame(format_, p.get()) < 0) break;
      const bool ours = p->stream_index == stream_;
      if (ours) sizes_->sizeOf(p.get(), width, height);
      pending_.push_back(std::move(p));
      if (ours) break;
    }
    const AVCodecParameters* par = format_->streams[stream_]->codecpar;
    if (width <= 0 || height <= 0) {
      width = std::max(par->width, declaredWidth_);
      height = std::max(par->height, declaredHeight_);
    }
    streamPixels_ = int64_t(width) * height;
    if (streamPixels_ > frameLimit(par->codec_id).pixels()) {
      error = tooLarge(width, height, 0);
      return false;
    }
    return true;
  }

  // Rate, frame count and start as the container gives them. A rate no
  // camera has (none, or a frame every few seconds) gives frame times to
  // match: the frames then come at their place at the standard rate.
  void readTiming(const AVStream* st) {
    double fps = rational(st->avg_frame_rate);
    if (fps <= 0.0) fps = rational(st->r_frame_rate);
    streamTimes_ = usableRate(fps);
    if (streamTimes_) fps_ = fps;
    double n = static_cast<double>(st->nb_frames);
    if (n <= 0.0) {
      double seconds = format_->duration > 0 ? double(format_->duration) / AV_TIME_BASE : 0.0;
      if (seconds <= 0.0 && st->duration > 0) seconds = st->duration * rational(st->time_base);
      n = std::floor(seconds * fps + 0.5);
    }
    count_ = (n >= 1.0 && n < 1e9) ? static_cast<long>(n) : -1;
    timeBase_ = rational(st->time_base);
    start_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  }

  // Quarter turns the stream's display matrix asks for, clockwise.
  static int rotationOf(const AVStream* st) {
    const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!m) return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (!std::isfinite(degrees)) return 0;
    int turn = -static_cast<int>(std::lround(degrees));
    turn = ((turn % 360) + 360) % 360;
    return turn % 90 == 0 ? turn / 90 : 0;
  }

  // The next packet of the video stream; null at the end of the file.
  Packet readPacket() {
    while (true) {
      if (!pending_.empty()) {
        Packet p = std::move(pending_.front());
        pending_.pop_front();
        if (p->stream_index == stream_) return p;
        continue;
      }
      Packet p(av_packet_alloc());
      if (!p || av_read_frame(format_, p.get()) < 0) return nullptr;
      if (p->stream_index != stream_) {
        // A frame of a stream read before, which the demuxer held until the
        // end of the file (it learns where a frame ends from the next one's
        // start): out of its place, it could not be read.
        if (std::find(previous_.begin(), previous_.end(), p->stream_index) != previous_.end()) {
          ++unreadable_;
          ++index_;
          continue;
        }
        programChanged(p.get());
        if (nextStream_ < 0) continue;
        pending_.push_front(std::move(p));
        return nullptr;
      }
      if (!wasListed_) wasListed_ = listed(stream_);
      int width = 0, height = 0;
      sizes_->sizeOf(p.get(), width, height);
      ++packetsRead_;
      if (int64_t(width) * height > frameLimit(decoder_->codec_id).pixels()) {
        grewTo_ = tooLarge(width, height, packetsRead_ - 1);
        return nullptr;
      }
      return p;
    }
  }

  Outcome decodeOne() {
    const platform::QuietDecoderOutput quiet;
    while (true) {
      const int got = avcodec_receive_frame(decoder_, frame_);
      if (got >= 0) {
        ++outOfDecoder_;
        maxFramePos_ = std::max(maxFramePos_, frame_->pkt_pos);
        checked_ = false;
        return Outcome::Frame;
      }
      if (got == AVERROR_EOF && resumeFrom_ >= 0 && resume()) continue;
      if (got == AVERROR_EOF) countSwallowed(0);
      if (got == AVERROR_EOF && nextStream_ >= 0 && switchStream()) continue;
      if (got == AVERROR_EOF) return Outcome::End;
      if (got != AVERROR(EAGAIN)) return failed(-1);
      if (flushed_) return Outcome::End;
      Packet p = resumeFrom_ >= 0 ? nullptr : readPacket();
      if (!p) {
        flushed_ = true;
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      const int sent = avcodec_send_packet(decoder_, p.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) return failed(p->pos);
      ++sentToDecoder_;
      sent_.push_back(p->pos);
      if (sent_.size() > kPositionsKept) sent_.pop_front();
    }
  }

  // A frame the decoder failed: in sending the packet at `sentAt` in the
  // file, or in receiving (-1). In a file whose streams may change as it
  // goes (an MPEG-TS, whose stream on one PID may change codec with the
  // program table, which the demuxer keeps to its first reading), the first
  // failure after a frame was read asks FFmpeg what the stream is from the
  // first packet after that frame: a codec of another kind is read on, once
  // the decoder has given out the frames before (resume).
  Outcome failed(int64_t sentAt) {
    // Draining for a change: what fails is of the packets read again.
    if (resumeFrom_ >= 0) return decodeOne();
    const int64_t at = firstPacketAfterFrames(sentAt);
    if (!checked_ && at >= 0 && (format_->iformat->flags & AVFMT_TS_DISCONT)) {
      checked_ = true;
      const AVCodecID now = codecFrom(at);
      if (now != AV_CODEC_ID_NONE && now != decoder_->codec_id) {
        changedTo_ = now;
        failedSendAt_ = sentAt;
        resumeFrom_ = at;
        return decodeOne();
      }
    }
    if (sentAt < 0) ++outOfDecoder_;
    return Outcome::Failed;
  }
  // Where the first packet sent after the last frame read lies in the file
  // (the packet at `sentAt`, when sending it failed, at the latest).
  int64_t firstPacketAfterFrames(int64_t sentAt) const {
    for (int64_t pos : sent_)
      if (pos > maxFramePos_) return sentAt >= 0 ? std::min(pos, sentAt) : pos;
    return sentAt;
  }
  // Packets the decoder took and gave no frame for, even when drained (a
  // frame it dropped without a word): each is a frame that could not be
  // read, but the `readAgain` a change of codec reads anew.
  void countSwallowed(long readAgain) {
    const long swallowed = std::max(0L, sentToDecoder_ - outOfDecoder_ - readAgain);
    unreadable_ += swallowed;
    index_ += swallowed;
    sentToDecoder_ = outOfDecoder_ = 0;
    sent_.clear();
    maxFramePos_ = -1;
  }

  // The codec FFmpeg finds for the stream read when it opens the file anew
  // at byte `at`; none when it finds no such stream there.
  AVCodecID codecFrom(int64_t at) const {
    AVFormatContext* f = avformat_alloc_context();
    if (!f) return AV_CODEC_ID_NONE;
    f->probesize = kProbeBytes;
    f->max_analyze_duration = kProbeMicros;
    f->interrupt_callback.callback = [](void*) { return platform::terminationSignal() != 0 ? 1 : 0; };
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "skip_initial_bytes", at, 0);
    AVCodecID codec = AV_CODEC_ID_NONE;
    if (avformat_open_input(&f, ("file:" + path_).c_str(), format_->iformat, &options) >= 0) {
      if (findStreamInfo(f) >= 0) {
        const int id = format_->streams[stream_]->id;
        for (unsigned i = 0; i < f->nb_streams; ++i)
          if (f->streams[i]->id == id &&
              f->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            codec = f->streams[i]->codecpar->codec_id;
      }
    }
    av_dict_free(&options);
    avformat_close_input(&f);
    return codec;
  }

  // Reads on from byte resumeFrom_, where the stream changed codec, as a
  // file of its own, its frames after the ones before. False when it cannot
  // be read from there: the reading ends, saying why.
  bool resume() {
    resumeFrom_ = -1;
    const int64_t from = firstPacketAfterFrames(failedSendAt_);
    platform::logDebug("video %s: its stream changes from %s to %s at byte %lld", path_.c_str(),
                       avcodec_get_name(decoder_->codec_id), avcodec_get_name(changedTo_),
                       static_cast<long long>(from));
    // The packets sent from there on (in order: a packet the parser made
    // up has no place of its own) are read again.
    const auto again = std::find_if(sent_.begin(), sent_.end(),
                                    [from](int64_t pos) { return pos >= from; });
    countSwallowed(long(sent_.end() - again));
    previousFormat_ = format_->iformat;
    sizes_.reset();
    sws_freeContext(scale_);
    scale_ = nullptr;
    avcodec_free_context(&decoder_);
    avformat_close_input(&format_);
    pending_.clear();
    previous_.clear();
    refused_.clear();
    stopped_ = nullptr;
    nextStream_ = -1;
    stream_ = -1;
    probed_ = false;
    opened_ = false;
    wasListed_ = false;
    flushed_ = false;
    openUntil_ = clock_() + std::chrono::seconds(kVideoOpeningSeconds);
    const long at = index_;
    std::string why;
    if (!demux(from, why) || !openDecoder(format_->streams[stream_], nullptr)) {
      const std::string codec = avcodec_get_name(changedTo_);
      stopped_ = [this, why, codec, at](long) {
        return "cannot read video " + path_ + " from frame " + std::to_string(at) +
               " on: its stream changed to " + codec + ", which could not be read" +
               (why.empty() ? "" : " (" + why + ")");
      };
      return false;
    }
    const AVStream* st = format_->streams[stream_];
    packetsRead_ = at + 1;
    // Its frames' times go on from the last frame's.
    resumeAfter_ = lastTime_ < 0 ? 0 : lastTime_ + std::max<int64_t>(1, std::llround(1e6 / fps_));
    readTiming(st);
    if (count_ > 0) count_ += at;
    rotation_ = rotationOf(st);
    return true;
  }

  // Decodes the next frame into frame_, counting the ones that fail on the
  // way; false at the end of the stream.
  bool decodeFrame() {
    if (ended_) return false;
    for (long failed = 0;; ++failed) {
      const Outcome o = decodeOne();
      if (o == Outcome::Frame) return true;
      if (o == Outcome::End || failed >= kMaxFailedReads) break;
      ++unreadable_;
      ++index_;
    }
    ended_ = true;
    // Frames grown too large end the stream once the frames before them are
    // out: the ones after are refused, not counted as unreadable.
    if (!grewTo_.empty())
      error_ = grewTo_;
    else if (stopped_)
      error_ = stopped_(packetsRead_);
    else if (wasListed_ && !listed(stream_))
      error_ = "cannot read video " + path_ + " from frame " + std::to_string(packetsRead_) +
               " on: its program changed to one with no video stream";
    else if (count_ > index_)
      unreadable_ += count_ - index_;
    return false;
  }

  // The decoded frame's own time in the stream. A movie need not keep one
  // rate (the screen's own recordings keep each frame's capture time, gaps
  // included), so its place at the announced average rate would put its
  // frames at wrong times and wrong distances apart. Without a usable time
  // (none in the stream, or not after the frame before) the frame comes at
  // its place, or one average interval after the frame before when that is
  // later.
  int64_t presentationTime(int64_t byPlace) {
    if (!streamTimes_) return byPlace;
    const int64_t pts = frame_->pts != AV_NOPTS_VALUE && frame_->pts != 0 ? frame_->pts
                                                                           : frame_->pkt_dts;
    const double ms = pts == AV_NOPTS_VALUE ? 0.0 : double(pts - start_) * timeBase_ * 1000.0;
    int64_t t = std::isfinite(ms) && ms >= 0.0 && ms < 1e12
                    ? resumeAfter_ + std::llround(ms * 1000.0)
                    : byPlace;
    if (lastTime_ >= 0 && t <= lastTime_)
      t = std::max(byPlace, lastTime_ + std::max<int64_t>(1, std::llround(1e6 / fps_)));
    lastTime_ = t;
    return t;
  }

  // frame_ brought to the camera frame. The colour conversion, too, has its
  // say on the error stream (a Motion JPEG's full-range pixel format is
  // "deprecated"), which is kept off it.
  bool convert(CaptureFrame& out) {
    const platform::QuietDecoderOutput quiet;
    const int w = frame_->width, h = frame_->height;
    const bool turned = rotation_ % 2 == 1;
    const int shownW = turned ? h : w, shownH = turned ? w : h;
    if (w <= 0 || h <= 0) {
      error_ = "empty picture";
      return false;
    }
    if (!pictureFillsEngineFrame(shownW, shownH, fov_, error_)) return false;
    const double scale = cameraScale(shownW, fov_);
    const bool scaleHere = int64_t(w) * h > kConvertedWholeUpTo && scale < 1.0;
    const int outW = scaleHere ? std::max(1, int(std::lround(w * scale))) : w;
    const int outH = scaleHere ? std::max(1, int(std::lround(h * scale))) : h;
    const AVPixelFormat target = scaleHere ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    scale_ = sws_getCachedContext(scale_, w, h, static_cast<AVPixelFormat>(frame_->format),
                                  outW, outH, target, scaleHere ? SWS_AREA : SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
    if (!scale_) {
      error_ = "cannot convert its pixel format";
      return false;
    }
    if (scaleHere && rotation_ == 0 && outW == kCameraWidth && outH == kCameraHeight) {
      // Scaled to the camera frame itself (a 3840x2160 video): converted
      // straight into the frame handed on, with no buffer and copy between.
      out.width = kCameraWidth;
      out.height = kCameraHeight;
      out.bgra.resize(size_t(kCameraWidth) * kCameraHeight * 4);
      uint8_t* planes[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
      int strides[4] = {kCameraWidth * 4, 0, 0, 0};
      sws_scale(scale_, frame_->data, frame_->linesize, 0, h, planes, strides);
      return true;
    }
    const int channels = scaleHere ? 4 : 3;
    const size_t stride = (size_t(outW) * channels + 31) & ~size_t(31);
    pixels_.resize(stride * size_t(outH));
    uint8_t* planes[4] = {pixels_.data(), nullptr, nullptr, nullptr};
    int strides[4] = {int(stride), 0, 0, 0};
    sws_scale(scale_, frame_->data, frame_->linesize, 0, h, planes, strides);
    cv::Mat m(outH, outW, channels == 4 ? CV_8UC4 : CV_8UC3, pixels_.data(), stride);
    if (rotation_ != 0) {
      static const cv::RotateFlags kTurns[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180,
                                               cv::ROTATE_90_COUNTERCLOCKWISE};
      cv::Mat turnedMat;
      cv::rotate(m, turnedMat, kTurns[rotation_ - 1]);
      m = turnedMat;
    }
    if (!scaleHere) return convertToCameraFrame(m.data, m.cols, m.rows, 3, m.step[0], fov_, out,
                                                error_);
    placeInCameraFrame(m.data, m.cols, m.rows, m.step[0], out);
    return true;
  }

  std::string path_;
  double fov_;
  VideoClock clock_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scale_ = nullptr;
  int stream_ = -1;
  int rotation_ = 0;
  int64_t streamPixels_ = 0;  // of a frame, as the stream was sized
  std::unique_ptr<PacketSizes> sizes_;
  std::string grewTo_;  // why reading stopped when the frames grew too large
  // Why reading stopped where the program changed, given the frames read.
  std::function<std::string(long)> stopped_;
  int nextStream_ = -1;       // the stream to read on with, once the decoder is drained
  int64_t nextPixels_ = 0;    // of its frames
  std::vector<int> previous_;  // streams read before a program change
  std::vector<int> refused_;   // streams a program change named, which could not be read
  bool probed_ = false;
  bool wasListed_ = false;  // whether a program listed the stream read (a change delists it)
  std::chrono::steady_clock::time_point openUntil_;
  bool opened_ = false;
  int declaredWidth_ = 0, declaredHeight_ = 0;  // by the container, before probing
  long packetsRead_ = 1;  // of the stream, the one sized at the opening included
  std::deque<Packet> pending_;
  std::vector<uint8_t> pixels_;
  double fps_ = 30.0;
  double timeBase_ = 0.0;
  int64_t start_ = 0;
  long count_ = -1;
  long index_ = 0;
  long unreadable_ = 0;
  bool streamTimes_ = false;
  bool flushed_ = false;
  bool ended_ = false;
  int64_t lastTime_ = -1;
  // Packets sent to the decoder, and frames out of it, read or failed (a
  // decoder gives one for each packet); where the last packets sent lie in
  // the file, and the furthest of the frames out.
  static constexpr size_t kPositionsKept = 64;
  long sentToDecoder_ = 0, outOfDecoder_ = 0;
  std::deque<int64_t> sent_;
  int64_t maxFramePos_ = -1;
  bool checked_ = false;        // whether a failure since the last frame asked for a change
  int64_t failedSendAt_ = -1;   // the packet whose sending failed where the codec changed
  int64_t resumeFrom_ = -1;     // >= 0: the stream changes codec, read on once drained
  AVCodecID changedTo_ = AV_CODEC_ID_NONE;
  const AVInputFormat* previousFormat_ = nullptr;  // the file's, when read on from a change
  int64_t resumeAfter_ = 0;     // microseconds the frames after a change come after
};

}  // namespace

std::unique_ptr<CaptureSource> openVideoStream(const std::string& path, double fov,
                                               std::string& error, VideoClock clock) {
  auto source = std::make_unique<LibavVideoSource>(path, fov, std::move(clock));
  if (!source->open(error)) return nullptr;
  return source;
}

}  // namespace velmora
