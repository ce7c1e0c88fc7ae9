#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/log.h"
#include "platform/media/video_file_source.h"
#include "platform/termination_signals.h"

namespace velmora {
namespace libav_video {

bool LibavVideoSource::mayReplace(int i) const {
  const AVStream* s = format_->streams[i];
  return probed_ && format_->nb_programs > 0 && s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         !(s->disposition & AV_DISPOSITION_ATTACHED_PIC);
}

bool LibavVideoSource::listed(int i) const {
  for (unsigned p = 0; p < format_->nb_programs; ++p) {
    const AVProgram* program = format_->programs[p];
    for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
      if (int(program->stream_index[k]) == i) return true;
  }
  return false;
}

void LibavVideoSource::programChanged(const AVPacket* packet) {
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

std::function<std::string(long)> LibavVideoSource::undecodable(AVCodecID codec) const {
  return [this, codec](long at) {
    return "cannot read video " + path_ + " from frame " + std::to_string(at) +
           " on: its program changed to a " + avcodec_get_name(codec) +
           " stream, which could not be decoded";
  };
}

bool LibavVideoSource::refused(int i) const {
  return std::find(refused_.begin(), refused_.end(), i) != refused_.end();
}

bool LibavVideoSource::switchStream() {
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
  // Its timestamps are its own: no gap runs from the last stream's.
  lastDts_ = packetsEnd_ = corruptDts_ = AV_NOPTS_VALUE;
  return true;
}

LibavVideoSource::Outcome LibavVideoSource::failed(int64_t sentAt) {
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

int64_t LibavVideoSource::firstPacketAfterFrames(int64_t sentAt) const {
  for (int64_t pos : sent_)
    if (pos > maxFramePos_) return sentAt >= 0 ? std::min(pos, sentAt) : pos;
  return sentAt;
}

AVCodecID LibavVideoSource::codecFrom(int64_t at) const {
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

bool LibavVideoSource::resume() {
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
  // The packets from the change on, whose times were read as the old
  // codec's, are read anew, from a byte where FFmpeg finds the new codec:
  // the first packets it finds there may be the tail of one before, and
  // the times are no longer to be followed for gaps.
  gaps_.clear();
  followTimes_ = false;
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
  platform::Failure failed;
  if (!demux(from, failed) || !openDecoder(format_->streams[stream_], nullptr)) {
    const std::string why = failed.line;
    const std::string codec = avcodec_get_name(changedTo_);
    const bool tooLarge = tooLargeFrames_;
    stopped_ = [this, why, codec, at, tooLarge](long) {
      if (tooLarge) return why;
      return "cannot read video " + path_ + " from frame " + std::to_string(at) +
             " on: its stream changed to " + codec + ", which could not be read" +
             (why.empty() ? "" : " (" + why + ")");
    };
    return false;
  }
  AVStream* st = format_->streams[stream_];
  packetsRead_ = at + 1;
  // Its frames' times go on from the last frame's.
  resumeAfter_ = lastTime_ < 0 ? 0 : lastTime_ + std::max<int64_t>(1, std::llround(1e6 / fps_));
  readTiming(st);
  if (count_ > 0) count_ += at;
  rotation_ = rotationOf(st);
  return true;
}

}  // namespace libav_video
}  // namespace velmora
