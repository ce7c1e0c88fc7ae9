#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/log.h"
#include "platform/media/libav_log.h"
#include "platform/media/capture_convert.h"
#include "platform/media/decoder_threads.h"
#include "platform/media/video_file_source.h"
#include "platform/quiet_output.h"
#include "platform/termination_signals.h"

namespace velmora {
namespace libav_video {

bool LibavVideoSource::openDecoder(const AVStream* st, const AVPacket* first) {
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

bool LibavVideoSource::next(CaptureFrame& frame) {
  bool made = true;
  return nextOneIn(1, frame, made);
}

bool LibavVideoSource::nextOneIn(long every, CaptureFrame& frame, bool& made) {
  if (!decodeFrame()) return false;
  const long at = index_++;
  made = every <= 1 || at % every == 0;
  std::string why;
  const bool converted = !made || convert(frame, why);
  frame.index = at;
  frame.timeMicros = presentationTime(static_cast<int64_t>(std::llround(at * 1e6 / fps_)));
  // Given back to the decoder at once, not held until the next read: its
  // pool of frames then needs one frame less (25 MB at 4K and 10 bits).
  av_frame_unref(frame_);
  if (!converted)
    failure_ = platform::Failure::fault(path_ + ": frame " + std::to_string(at) + ": " + why);
  return converted;
}

bool LibavVideoSource::skip() {
  if (ended_ || count_ < 0 || index_ + 1 >= count_) return false;
  if (!decodeFrame()) return false;
  av_frame_unref(frame_);
  ++index_;
  return true;
}

int LibavVideoSource::h264ReferenceFrames(const AVCodecParameters* par, const AVPacket* first) {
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

Packet LibavVideoSource::readPacket() {
  while (true) {
    if (!pending_.empty()) {
      Packet p = std::move(pending_.front());
      pending_.pop_front();
      if (p->stream_index == stream_) return p;
      continue;
    }
    Packet p(av_packet_alloc());
    if (!p) return nullptr;
    if (readFromFile(p.get()) < 0) return nullptr;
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
    noteGap(p.get());
    return p;
  }
}

int LibavVideoSource::readFromFile(AVPacket* p) {
  const platform::LibavErrorLines said;
  int read = av_read_frame(format_, p);
  // A demuxer looking for the stream again through damage (an MPEG-TS
  // through zeros, 64 KB at a time) asks to be called again: FFmpeg's own
  // tools read on, as long as it gets on through the file.
  for (int64_t at = -1; read == AVERROR(EAGAIN) && format_->pb && avio_tell(format_->pb) > at &&
                        platform::terminationSignal() == 0;) {
    ++demuxerErrors_;
    at = avio_tell(format_->pb);
    read = av_read_frame(format_, p);
  }
  demuxerErrors_ += said.demuxerLines();
  return read;
}

LibavVideoSource::Outcome LibavVideoSource::decodeOne() {
  const platform::QuietDecoderOutput quiet;
  while (true) {
    const int got = avcodec_receive_frame(decoder_, frame_);
    if (got >= 0) {
      countGaps(frame_);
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
    // A frame before an edit's start (or after its end) is sent only for
    // the frames after it that refer to it: the decoder drops it, and it is
    // none of the clip's, whether it decodes or not.
    if (p->flags & AV_PKT_FLAG_DISCARD) continue;
    if (sent < 0 && sent != AVERROR(EAGAIN)) return failed(p->pos);
    ++sentToDecoder_;
    sent_.push_back(p->pos);
    if (sent_.size() > kPositionsKept) sent_.pop_front();
  }
}

void LibavVideoSource::countSwallowed(long readAgain) {
  const long swallowed = std::max(0L, sentToDecoder_ - outOfDecoder_ - readAgain);
  unreadable_ += swallowed;
  index_ += swallowed;
  sentToDecoder_ = outOfDecoder_ = 0;
  sent_.clear();
  maxFramePos_ = -1;
}

bool LibavVideoSource::decodeFrame() {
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
    failure_ = platform::Failure::fault(grewTo_);
  else if (stopped_)
    failure_ = platform::Failure::fault(stopped_(packetsRead_));
  else if (wasListed_ && !listed(stream_))
    failure_ = platform::Failure::fault("cannot read video " + path_ + " from frame " +
                                        std::to_string(packetsRead_) +
                                        " on: its program changed to one with no video stream");
  else
    countEnd();
  return false;
}

void LibavVideoSource::noteGap(const AVPacket* p) {
  const double interval = fps_ * timeBase_ > 0.0 ? 1.0 / (fps_ * timeBase_) : 0.0;
  if (!streamTimes_ || !followTimes_ || interval <= 0.0) return;
  // A stream whose frames come out of order keeps its decoding times; one
  // that has none gives its frames' own times, in order when no frame
  // waits for a later one.
  const int64_t t = p->dts != AV_NOPTS_VALUE ? p->dts
                    : format_->streams[stream_]->codecpar->video_delay == 0 ? p->pts
                                                                            : AV_NOPTS_VALUE;
  // A damaged packet may have lost its time with its header: the damage
  // then lies after the packet before.
  if (p->flags & AV_PKT_FLAG_CORRUPT)
    corruptDts_ = t != AV_NOPTS_VALUE ? t : lastDts_ != AV_NOPTS_VALUE ? lastDts_ : start_;
  if (t == AV_NOPTS_VALUE) return;
  const int64_t step = p->duration > 0 ? p->duration : int64_t(std::llround(interval));
  const int64_t reach = (p->pts != AV_NOPTS_VALUE ? std::max(p->pts, t) : t) + step;
  packetsEnd_ = packetsEnd_ == AV_NOPTS_VALUE ? reach : std::max(packetsEnd_, reach);
  const int64_t last = lastDts_, lastStep = lastDuration_;
  // A packet that comes late into a gap still to be counted (a demuxer
  // that held it) fills its place there.
  for (Gap& gap : gaps_)
    if (gap.after < t && t < gap.before && gap.missing > 0) {
      --gap.missing;
      return;
    }
  // Timestamps that start again (two recordings joined) make the step
  // after the first packet of the new ones no measure of what is missing.
  const bool restarted = restarted_;
  restarted_ = last != AV_NOPTS_VALUE && t < last;
  lastDts_ = t;
  lastDuration_ = step;
  if (last == AV_NOPTS_VALUE || t <= last + lastStep || restarted) return;
  const long missing = std::lround(double(t - last) / double(lastStep)) - 1;
  if (missing < 1) return;
  // A time past the stream's own end is no gap, but a timestamp gone wrong.
  if (ownSeconds_ > 0.0 && double(t - start_) * timeBase_ > ownSeconds_ + 1.0) return;
  // A gap counts only where FFmpeg found the stream damaged: the demuxer's
  // error lines as it read the file (Matroska's or FLV's reading on past
  // bytes it could not read), a packet it flagged (an MPEG-TS's continuity
  // broken) in the second before, or else the decoder's word by the first
  // frame after. Timestamps may jump on their own (an MPEG-TS joined from
  // two), and a rate that varies leaves gaps where a container keeps no
  // frame's duration (Matroska, FLV, MPEG-TS).
  const bool flagged = demuxerErrors_ > 0 ||
                       (corruptDts_ != AV_NOPTS_VALUE && corruptDts_ <= t &&
                        double(last - corruptDts_) * timeBase_ <= 1.0);
  gaps_.push_back({last, t, p->pos, missing, flagged, unreadable_});
}

void LibavVideoSource::countGaps(const AVFrame* frame) {
  while (!gaps_.empty()) {
    const Gap& gap = gaps_.front();
    // The frame is one after the gap by its time, or where it has none, by
    // where its packet lies in the file (a decoder's frame may carry the
    // place of a later packet, not its own).
    bool after = true, swallowedAfter = false;
    if (frame) {
      const int64_t time = frame->best_effort_timestamp;
      const bool byPlace = time == AV_NOPTS_VALUE && gap.at >= 0 && frame->pkt_pos >= 0;
      after = byPlace ? frame->pkt_pos >= gap.at : time != AV_NOPTS_VALUE && time >= gap.before;
      if (!after) break;
      // The packets right after the gap giving no frame of their own (their
      // references lost with it) is the decoder's word too, in a stream
      // whose frames come in the order they are decoded.
      swallowedAfter = (byPlace ? frame->pkt_pos > gap.at : time > gap.before) &&
                       format_->streams[stream_]->codecpar->video_delay == 0;
    }
    const bool frameDamaged =
        frame && (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT));
    if (gap.damaged || frameDamaged || swallowedAfter || unreadable_ > gap.unreadableThen) {
      unreadable_ += gap.missing;
      index_ += gap.missing;
    }
    gaps_.pop_front();
  }
}

void LibavVideoSource::countEnd() {
  countGaps(nullptr);
  // A count the container keeps (an MP4's index) says what did not come.
  if (count_ > index_ && !countEstimated_) unreadable_ += count_ - index_;
  // A count the container keeps is the stream's own length too, where
  // FFmpeg gives the span of what it found (an AVI whose index was cut off).
  const double own = std::max(ownSeconds_, countEstimated_ || count_ <= 0 ? 0.0 : count_ / fps_);
  if (own <= 0.0 || packetsEnd_ == AV_NOPTS_VALUE || !streamTimes_) return;
  // The stream's span runs from its first time, or from 0 where it starts
  // later (an edit list that starts with a pause).
  const double reached = double(packetsEnd_ - std::min<int64_t>(0, start_)) * timeBase_;
  const double short_ = own - reached;
  if (!(short_ * fps_ >= 0.5)) return;
  // A count worked out from the span may be a frame or more over (a rate
  // that varies, a span rounded): what is missing is told by the time the
  // stream got to, not by that count.
  if (countEstimated_) {
    const long missing = std::lround(short_ * fps_);
    unreadable_ += missing;
    index_ += missing;
  }
  char line[160];
  const int digits = std::lround(reached * 10) == std::lround(own * 10) ? 2 : 1;
  std::snprintf(line, sizeof line,
                "the video ends at %.*f s of its %.*f s: the file is cut short or still being "
                "written",
                digits, reached, digits, own);
  endedEarly_ = line;
}

int64_t LibavVideoSource::presentationTime(int64_t byPlace) {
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

bool LibavVideoSource::convert(CaptureFrame& out, std::string& why) {
  const platform::QuietDecoderOutput quiet;
  const int w = frame_->width, h = frame_->height;
  const bool turned = rotation_ % 2 == 1;
  const int shownW = turned ? h : w, shownH = turned ? w : h;
  if (w <= 0 || h <= 0) {
    why = "empty picture";
    return false;
  }
  if (!pictureFillsEngineFrame(shownW, shownH, fov_, why)) return false;
  const double scale = cameraScale(shownW, fov_);
  const bool scaleHere = int64_t(w) * h > kConvertedWholeUpTo && scale < 1.0;
  const int outW = scaleHere ? std::max(1, int(std::lround(w * scale))) : w;
  const int outH = scaleHere ? std::max(1, int(std::lround(h * scale))) : h;
  const AVPixelFormat target = scaleHere ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  scale_ = sws_getCachedContext(scale_, w, h, static_cast<AVPixelFormat>(frame_->format),
                                outW, outH, target, scaleHere ? SWS_AREA : SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
  if (!scale_) {
    why = "cannot convert its pixel format";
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
  if (!scaleHere) return convertToCameraFrame(m.data, m.cols, m.rows, 3, m.step[0], fov_, out, why);
  placeInCameraFrame(m.data, m.cols, m.rows, m.step[0], out);
  return true;
}

}  // namespace libav_video
}  // namespace velmora
