/*
 * Encodes camera frames in BGRA into an MP4, MOV or AVI video through the platform VideoEncoder,
 * whose muxer writes through the callbacks here onto an OutputFile that takes back an unfinished
 * video. open picks container and codec from the name's extension, or from the file a descriptor
 * is open on, sets up the encoder, then opens the file and starts the muxer. writeBgra encodes
 * frames in order, close drains the encoder and writes the index, and publish names the file. Only
 * the first failure's reason is kept in problem. A failed open, close or publish drops the
 * Encoder, and its OutputFile goes with it.
 */
#include "tools/output/video_out.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/media/capture_source.h"
#include "platform/media/libav_log.h"
#include "platform/media/video_encoder.h"
#include "tools/output/output_file.h"

namespace velmora {

namespace {

using platform::VideoEncoder;

// The text after the last dot, lowercased; empty when there is no dot or the dot lies in a
// folder's name: "a/Clip.MP4" gives "mp4", "dir.v/clip" gives "".
std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

// The muxer writes through these onto the output file, so every failed
// write is ours to see, with its errno.
int writePacket(void* opaque, uint8_t* data, int size) {
  OutputFile* file = static_cast<OutputFile*>(opaque);
  // The muxer sees only EIO; the file keeps the real errno, which fail() reports.
  if (!file->write(data, static_cast<size_t>(size))) return AVERROR(EIO);
  return size;
}

int64_t seekFile(void* opaque, int64_t offset, int whence) {
  OutputFile* file = static_cast<OutputFile*>(opaque);
  // A request for the file's size is not answered; ENOSYS tells the muxer it is unknown.
  if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);
  long long at = 0;
  // AVSEEK_FORCE is only a hint; the rest of whence is passed on as a seek origin.
  if (!file->seek(offset, whence & ~AVSEEK_FORCE, at)) return AVERROR(EIO);
  return at;
}

// What a failed step of the encoder is called in the video's error line.
const char* stepName(VideoEncoder::Step step) {
  switch (step) {
    case VideoEncoder::Step::Header: return "header";
    case VideoEncoder::Step::Frame: return "encoder refused a frame";
    case VideoEncoder::Step::FrameBuffer: return "frame buffer";
    case VideoEncoder::Step::Encoding: return "encoder failed";
    case VideoEncoder::Step::Flush: return "encoder flush";
    case VideoEncoder::Step::Index: return "index";
    default: return "frame";
  }
}

}  // namespace

struct VideoOut::Encoder {
  // Half a video is of no use: written in place, it is taken back.
  explicit Encoder(const std::string& path)
      : file("video", OutputFile::Unfinished::TakenBack), path(path) {}

  // The reason a step failed: the file's own when a write failed (a full
  // disk: its errno), the library's otherwise.
  bool fail(const std::string& what, int code) {
    // A later step failing because of an earlier one never replaces the first reason.
    if (problem.empty())
      problem = file.failed() ? file.error()
                              : "cannot write video " + path + ": " + what + ": " +
                                    platform::libavErrorText(code);
    return false;
  }
  bool failedStep() { return fail(stepName(video.failedStep()), video.failedCode()); }

  OutputFile file;
  std::string path;
  std::string problem;
  VideoEncoder video;
  long frames = 0;
};

VideoOut::VideoOut() = default;
VideoOut::~VideoOut() = default;

VideoOut::operator bool() const { return e_ != nullptr; }

long VideoOut::frames() const { return e_ ? e_->frames : 0; }

std::string VideoOut::error() const { return e_ ? e_->problem : std::string(); }

bool VideoOut::open(const std::string& path, double fps, std::string& error) {
  e_.reset();
  std::string ext = extension(path);
  // A descriptor's name (/dev/stdout) tells nothing of the container; the
  // file the shell opened on it (`> v.mp4`) does.
  std::string file;
  // A name ending in a known extension is taken at its word; only other names, such as /dev/fd/3,
  // are looked up as descriptors.
  const bool known = ext == "mp4" || ext == "m4v" || ext == "mov" || ext == "avi";
  if (!known && descriptorFile(path, file)) {
    // The descriptor is not open, so there is no file to write.
    if (file.empty()) {
      error = "cannot write video " + path + ": " + std::strerror(EBADF);
      return false;
    }
    ext = extension(file);
  }
  platform::VideoEncoderSettings s;
  AVCodecID codecId = AV_CODEC_ID_MPEG4;
  s.pixels = AV_PIX_FMT_YUV420P;
  if (ext == "mp4" || ext == "m4v") s.container = "mp4";
  else if (ext == "mov") s.container = "mov";
  else if (ext == "avi") {
    s.container = "avi";
    // AVI gets MJPEG in full-range YUV; MP4 and MOV get MPEG-4 video in YUV 4:2:0.
    codecId = AV_CODEC_ID_MJPEG;
    s.pixels = AV_PIX_FMT_YUVJ420P;
  } else if (!file.empty()) {
    error = "cannot write video " + path + ": it is open on " + file +
            ", whose name does not end in .mp4, .m4v, .mov or .avi";
    return false;
  } else {
    error = "video name must end in .mp4, .m4v, .mov or .avi: " + path;
    return false;
  }
  platform::routeLibavLogToDebugLog();
  auto e = std::make_unique<Encoder>(path);
  s.codec = avcodec_find_encoder(codecId);
  const auto refuse = [&](const std::string& why) {
    error = "cannot write video " + path + ": " + why;
    return false;
  };
  if (!s.codec) return refuse("no encoder for it in FFmpeg");
  // MPEG-4 video counts time in at most 65535 ticks a second.
  const AVRational rate = av_d2q(fps > 0.0 ? fps : 30.0, 65535);
  s.width = kCameraWidth;
  s.height = kCameraHeight;
  s.timeBase = av_inv_q(rate);
  s.frameRate = rate;
  s.gopSize = 12;
  // A fixed quality, as fine as a replay's lines and boxes want.
  s.quantiser = 3;
  if (!e->video.open(s)) {
    const int rc = e->video.failedCode();
    switch (e->video.failedStep()) {
      case VideoEncoder::Step::Encoder:
        return refuse(rc == AVERROR(ENOMEM) ? "out of memory"
                                            : "cannot open the encoder: " +
                                                  platform::libavErrorText(rc));
      case VideoEncoder::Step::Conversion: return refuse("cannot convert the frames");
      case VideoEncoder::Step::FrameBuffer:
      case VideoEncoder::Step::Stream:
        return refuse(rc == AVERROR(ENOMEM) ? "out of memory" : platform::libavErrorText(rc));
      default: return refuse(platform::libavErrorText(rc));
    }
  }
  // Set on the first stream after the encoder made it, so the container records the rate.
  e->video.format()->streams[0]->avg_frame_rate = rate;

  // The encoder is set up first, so a video that cannot be encoded never makes a temporary nor
  // waits on a FIFO.
  if (!e->file.open(path, error)) return false;
  constexpr int kBuffer = 1 << 16;
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kBuffer));
  // Returning here destroys e, and its opened file with it.
  if (!buffer) return refuse("out of memory");
  // The opaque pointer is &e->file: the Encoder lives on the heap, so moving e into e_ keeps it
  // valid.
  AVIOContext* io = avio_alloc_context(buffer, kBuffer, 1, &e->file, nullptr, writePacket, seekFile);
  if (!io) {
    av_free(buffer);
    return refuse("out of memory");
  }
  if (!e->video.start(io)) {
    e->failedStep();
    error = e->problem;
    return false;
  }
  e_ = std::move(e);
  return true;
}

bool VideoOut::writeBgra(const unsigned char* bgra) {
  if (!e_ || !e_->problem.empty()) return false;
  Encoder& e = *e_;
  // The count of frames written so far is the frame's timestamp in time-base units.
  if (!e.video.encodeBgra(bgra, kCameraWidth * 4, e.frames)) return e.failedStep();
  // A write that failed during encoding is caught through the file's flag.
  if (e.file.failed()) return e.fail("frame", AVERROR(EIO));
  ++e.frames;
  return true;
}

bool VideoOut::close(std::string& error) {
  if (!e_) return true;
  Encoder& e = *e_;
  bool ok = e.problem.empty();
  if (ok && !e.video.finish()) ok = e.failedStep();
  AVIOContext* io = e.video.format()->pb;
  if (ok) {
    // The index may still sit in the buffer; flushing pushes it through writePacket so its failure
    // shows before the file is closed.
    avio_flush(io);
    if (io->error < 0 || e.file.failed()) ok = e.fail("index", io->error);
  }
  if (ok && !e.file.close(e.problem)) ok = false;
  if (ok) return true;
  error = e.problem;
  // The OutputFile's temporary is removed, or a file written in place is cut back.
  e_.reset();  // an unfinished file goes with it
  return false;
}

bool VideoOut::publish(std::string& error) {
  if (!e_) return true;
  // Kept apart from close so a video can be closed, then named together with other outputs.
  const bool ok = e_->file.publish(error);
  if (!ok) e_.reset();
  return ok;
}

// The file for publishTogether; null when no video is open.
OutputFile* VideoOut::output() { return e_ ? &e_->file : nullptr; }

void VideoOut::discard() { e_.reset(); }

}  // namespace velmora
