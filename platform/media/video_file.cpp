#include "platform/media/video_file.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/parseutils.h>
#include <libswscale/swscale.h>
}

#include "platform/media/libav_log.h"
#include "platform/media/video_file_source.h"
#include "platform/quiet_output.h"
#include "platform/termination_signals.h"

namespace velmora {
namespace libav_video {

LibavVideoSource::~LibavVideoSource() {
  sws_freeContext(scale_);
  av_frame_free(&frame_);
  avcodec_free_context(&decoder_);
  avformat_close_input(&format_);
}

bool LibavVideoSource::open(platform::Failure& failure) {
  // FFmpeg's decoders log from their own threads: a video the program
  // cannot read is told in one line of its own, never in theirs.
  platform::routeLibavLogToDebugLog();
  const platform::QuietDecoderOutput quiet;
  openUntil_ = clock_() + std::chrono::seconds(kVideoOpeningSeconds);
  if (!demux(0, failure)) return false;
  AVStream* st = format_->streams[stream_];
  const AVPacket* first = nullptr;
  for (const Packet& p : pending_)
    if (p->stream_index == stream_) first = p.get();
  if (!openDecoder(st, first)) {
    failure = platform::Failure::fault("cannot read video " + path_);
    return false;
  }
  readTiming(st);
  rotation_ = rotationOf(st);
  return true;
}

bool LibavVideoSource::demux(int64_t from, platform::Failure& failure) {
  const platform::LibavErrorLines said;
  format_ = avformat_alloc_context();
  if (!format_) {
    failure = platform::Failure::fault("cannot read video " + path_ + ": out of memory");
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
    failure = opened == AVERROR_EXIT && openingStopped()
                  ? stoppedWhileOpening()
                  : platform::Failure::fault(unreadableFile(opened, said.last()));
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
    failure = stoppedWhileOpening();
    return false;
  }
  probed_ = true;
  chooseStream();  // streams found in probing are discarded too
  if (found < 0) {
    failure = platform::Failure::fault(unreadableFile(found, said.last()));
    return false;
  }
  if (stream_ < 0) {
    failure = platform::Failure::fault("not a video: " + path_ + (holdsSound() ? " holds sound but no video stream"
                                                    : " holds no video stream"));
    return false;
  }
  AVStream* st = format_->streams[stream_];
  frame_ = av_frame_alloc();
  if (!frame_ || !avcodec_find_decoder(st->codecpar->codec_id)) {
    failure = platform::Failure::fault("cannot read video " + path_ + ": no decoder for its "
            + avcodec_get_name(st->codecpar->codec_id) + " stream");
    return false;
  }
  sizes_ = std::make_unique<PacketSizes>(st->codecpar);
  std::string tooLarge;
  if (!sizeAllowed(tooLarge)) {
    failure = platform::Failure::fault(tooLarge);
    return false;
  }
  opened_ = true;
  demuxerErrors_ += said.demuxerLines();
  return true;
}

int LibavVideoSource::findStreamInfo(AVFormatContext* f) {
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

std::string LibavVideoSource::unreadableFile(int code, const std::string& said) const {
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

bool LibavVideoSource::formatByContents() const {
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

const PictureLimit& LibavVideoSource::frameLimit(AVCodecID codec) {
  return slowToDecode(codec) ? kSlowCodecFrameLimit : kVideoFrameLimit;
}

int64_t LibavVideoSource::decoderMaxPixels(AVCodecID codec) {
  const PictureLimit& limit = frameLimit(codec);
  return int64_t(limit.width + 64) * (limit.height + 64);
}

int LibavVideoSource::openingInterrupted(void* self) {
  const auto* source = static_cast<const LibavVideoSource*>(self);
  return !source->opened_ && source->openingStopped();
}

bool LibavVideoSource::openingStopped() const {
  return platform::terminationSignal() != 0 || clock_() > openUntil_;
}

platform::Failure LibavVideoSource::stoppedWhileOpening() const {
  return platform::terminationSignal() != 0
             ? platform::Failure::signal("stopped by a signal while opening " + path_)
             : platform::Failure::fault("cannot read video " + path_ + ": not open after " +
                                        std::to_string(kVideoOpeningSeconds) + " s");
}

void LibavVideoSource::chooseStream() {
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

bool LibavVideoSource::holdsSound() const {
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return true;
  return false;
}

std::string LibavVideoSource::tooLarge(int width, int height, long from) const {
  return tooLarge(format_->streams[stream_]->codecpar->codec_id, width, height, from);
}

std::string LibavVideoSource::tooLarge(AVCodecID codec, int width, int height, long from) const {
  const PictureLimit& limit = frameLimit(codec);
  std::string what = "video too large: " + path_ + " has frames of " + std::to_string(width) +
                     "x" + std::to_string(height) + " pixels";
  if (from > 0) what += " from frame " + std::to_string(from) + " on";
  if (slowToDecode(codec))
    return what + ", more than the " + describeFrameLimit(limit) + " a " +
           avcodec_get_name(codec) + " frame may have (it takes a second or more to decode)";
  return what + ", more than the " + describeFrameLimit(limit) + " a video frame may have";
}

bool LibavVideoSource::sizeAllowed(std::string& error) {
  int width = 0, height = 0;
  for (int read = 0; read < 1000; ++read) {
    Packet p(av_packet_alloc());
    if (!p || readFromFile(p.get()) < 0) break;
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
    // From the frame reading has come to: the first, or where the stream
    // changed codec.
    error = tooLarge(width, height, index_);
    tooLargeFrames_ = true;
    return false;
  }
  return true;
}

void LibavVideoSource::readTiming(AVStream* st) {
  double fps = rational(st->avg_frame_rate);
  if (fps <= 0.0) fps = rational(st->r_frame_rate);
  streamTimes_ = usableRate(fps);
  if (streamTimes_) fps_ = fps;
  const long edited = framesInEdits(st);
  double n = static_cast<double>(edited >= 0 ? edited : st->nb_frames);
  countEstimated_ = n <= 0.0;
  if (countEstimated_) n = std::floor(streamSeconds(st) * fps + 0.5);
  count_ = (n >= 1.0 && n < 1e9) ? static_cast<long>(n) : -1;
  timeBase_ = rational(st->time_base);
  start_ = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
  ownSeconds_ = ownSeconds(st);
}

double LibavVideoSource::ownSeconds(const AVStream* st) const {
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  int64_t micros = 0;
  if (tag && av_parse_time(&micros, tag->value, 1) == 0 && micros > 0) return micros / 1e6;
  // A span FFmpeg worked out from the timestamps it found at the end of
  // the file, or from its size, is where the file ends, not the stream.
  if (format_->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return 0.0;
  if (st->duration > 0) return st->duration * rational(st->time_base);
  if (format_->nb_streams == 1 && format_->duration > 0)
    return double(format_->duration) / AV_TIME_BASE;
  return 0.0;
}

double LibavVideoSource::streamSeconds(const AVStream* st) const {
  // The video's own span: the container's runs to the end of its longest
  // stream, and a clip's sound often runs on a frame or two past its last
  // picture (a cut that copies the streams ends each at its own packet).
  // Matroska keeps each track's span in a tag of its own, in FFmpeg's
  // time syntax ("00:00:05.920000000"); FFmpeg gives such a stream the
  // container's span when it finds no start of the stream's own as it
  // probes.
  const AVDictionaryEntry* tag = av_dict_get(st->metadata, "DURATION", nullptr, 0);
  int64_t micros = 0;
  if (tag && av_parse_time(&micros, tag->value, 1) == 0 && micros > 0) return micros / 1e6;
  if (st->duration > 0) return st->duration * rational(st->time_base);
  return format_->duration > 0 ? double(format_->duration) / AV_TIME_BASE : 0.0;
}

long LibavVideoSource::framesInEdits(AVStream* st) {
  // The stream's own sample count holds every frame it has, in the edits
  // or not; the demuxer's index, once it has applied the edit list, flags
  // the ones it keeps only to be decoded for others.
  const int entries = avformat_index_get_entries_count(st);
  long kept = 0, dropped = 0;
  for (int i = 0; i < entries; ++i)
    ++(avformat_index_get_entry(st, i)->flags & AVINDEX_DISCARD_FRAME ? dropped : kept);
  return dropped > 0 ? kept : -1;
}

int LibavVideoSource::rotationOf(const AVStream* st) {
  const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (!m) return 0;
  const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
  if (!std::isfinite(degrees)) return 0;
  int turn = -static_cast<int>(std::lround(degrees));
  turn = ((turn % 360) + 360) % 360;
  return turn % 90 == 0 ? turn / 90 : 0;
}

}  // namespace libav_video

std::unique_ptr<CaptureSource> openVideoStream(const std::string& path, double fov,
                                               platform::Failure& failure, VideoClock clock) {
  auto source = std::make_unique<libav_video::LibavVideoSource>(path, fov, std::move(clock));
  if (!source->open(failure)) return nullptr;
  return source;
}

std::unique_ptr<CaptureSource> openVideoStream(const std::string& path, double fov,
                                               std::string& error, VideoClock clock) {
  platform::Failure failure;
  std::unique_ptr<CaptureSource> source = openVideoStream(path, fov, failure, std::move(clock));
  error = failure.line;
  return source;
}

}  // namespace velmora
