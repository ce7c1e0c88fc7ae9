#include "platform/media/capture_opencv.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <opencv2/core.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "platform/media/capture_convert.h"
#include "platform/media/jpeg.h"
#include "platform/media/opencv_io.h"
#include "platform/media/picture_size.h"
#include "platform/termination_signals.h"
#include "platform/quiet_output.h"
#include "platform/media/video_file.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Every OpenCV picture goes through the same conversion; a failure there is
// reported as the source's error.
// `sizeChecked`: the picture's full size already passed the engine frame's
// check, before it was decoded at a smaller scale.
bool convertMat(const cv::Mat& m, double fov, CaptureFrame& frame, std::string& error,
                bool sizeChecked = false) {
  if (m.empty()) {
    error = "empty picture";
    return false;
  }
  if (m.depth() != CV_8U) {
    error = "unsupported picture depth (8 bits per channel expected)";
    return false;
  }
  if (!sizeChecked && !pictureFillsEngineFrame(m.cols, m.rows, fov, error)) return false;
  return convertToCameraFrame(m.data, m.cols, m.rows, m.channels(), m.step[0], fov, frame,
                              error);
}

// The file's bytes, read whole when it is no larger than any picture under
// the limits can be; refused unread otherwise. Only as many bytes as it had
// when looked at are read, should it grow meanwhile.
bool readPictureFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (!ec && size > kMaxPictureFileBytes) {
    error = "picture too large: " + path + " is a picture of " +
            std::to_string((size + (1u << 20) - 1) >> 20) + " MB, over the " +
            std::to_string(kMaxPictureFileBytes >> 20) + " MB a picture may be";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (ec || size == 0 || !in) {
    error = "cannot read picture " + path;
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    error = "cannot read picture " + path;
    return false;
  }
  return true;
}

// "24 million (6000x4000)" for messages.
std::string describeLimit(const PictureLimit& l) {
  char millions[32];
  const double m = l.pixels() / 1e6;
  std::snprintf(millions, sizeof millions, m == std::floor(m) ? "%.0f" : "%.1f", m);
  return std::string(millions) + " million (" + std::to_string(l.width) + "x" +
         std::to_string(l.height) + ")";
}

// The video reader (FFmpeg) decodes a picture into a frame, converts it and
// copies it: it gets its own, lower limit whatever the format.
enum class PictureReader { OpenCv, VideoReader };

// A decoder allocates for the size a header announces before it learns
// whether the data behind it is real, so the size is read from the header
// and checked first: a few hundred bytes must not cost gigabytes.
bool pictureSizeAllowed(const std::vector<uint8_t>& bytes, const std::string& path,
                        PictureReader reader, platform::PictureSize& size, std::string& error) {
  static const char kRead[] =
      "(JPEG, PNG, GIF, BMP, WebP, TIFF, Sun raster, Netpbm and QOI pictures are read)";
  using F = platform::PictureFormat;
  if (!platform::readPictureSize(bytes.data(), bytes.size(), size)) {
    const bool known = size.format == F::Ico || size.format == F::Cur ||
                       size.format == F::Avif || size.format == F::Heif ||
                       size.format == F::JpegXl;
    error = "cannot read picture " + path + ": " +
            (known ? std::string(platform::pictureFormatName(size.format)) +
                         " pictures are not read "
                   : std::string("its header gives no size ")) +
            kRead;
    return false;
  }
  PictureLimit limit = pictureLimit(size.format);
  if (reader == PictureReader::VideoReader && kVideoReaderPictureLimit.pixels() < limit.pixels())
    limit = kVideoReaderPictureLimit;
  const std::string most = "more than the " + describeLimit(limit) + " a " +
                           platform::pictureFormatName(size.format) + " picture may have";
  if (size.pixels() > limit.pixels()) {
    error = "picture too large: " + path + " is " + platform::describePictureSize(size) +
            " pixels, " + most;
    return false;
  }
  if (size.tilePixels() > limit.pixels()) {
    error = "picture too large: " + path + " is " + platform::describePictureSize(size) +
            " pixels stored in tiles of " + std::to_string(size.tileWidth) + "x" +
            std::to_string(size.tileHeight) + ", " + most;
    return false;
  }
  return true;
}

// A JPEG of a coding process libjpeg does not decode (lossless, hierarchical,
// JPEG-LS) is named, not taken for a damaged one.
std::string jpegNotDecoded(const std::string& path, int frameMarker) {
  const char* process = platform::jpegProcessNotDecoded(frameMarker);
  if (!process) return std::string();
  return "cannot read picture " + path + ": " + process +
         ", which is not supported (baseline, extended and progressive JPEGs are read)";
}

bool readPictureBytes(const std::string& path, std::vector<uint8_t>& bytes,
                      platform::PictureSize& size, std::string& error) {
  if (!readPictureFile(path, bytes, error) ||
      !pictureSizeAllowed(bytes, path, PictureReader::OpenCv, size, error))
    return false;
  if (size.format != platform::PictureFormat::Jpeg) return true;
  const std::string notDecoded = jpegNotDecoded(path, size.jpegFrameMarker);
  if (notDecoded.empty()) return true;
  error = notDecoded;
  return false;
}

// A decoded picture; `mat` may point into `storage`.
struct DecodedPicture {
  std::vector<uint8_t> storage;
  cv::Mat mat;
  bool sizeChecked = false;  // against the engine frame, at its full size
};

// Turns a picture upright as its EXIF orientation asks, as OpenCV's own
// decoder does with the pictures it reads.
void applyOrientation(int orientation, cv::Mat& m) {
  if (orientation >= 5) {
    cv::Mat turned;
    cv::transpose(m, turned);
    m = turned;
  }
  switch (orientation) {
    case 2: case 6: cv::flip(m, m, 1); break;
    case 3: case 7: cv::flip(m, m, -1); break;
    case 4: case 8: cv::flip(m, m, 0); break;
    default: break;
  }
}

// A JPEG decoded by libjpeg at the scale the frame needs, the smallest M/8
// that keeps it at least as wide (as shown) as its part of the camera frame,
// so that only scaling down remains; full size when it is narrower. OpenCV
// hands back a damaged JPEG (a truncated one filled with grey) as if it were
// whole and lets libjpeg print its warnings; ours reports any damage and
// prints nothing.
bool readJpeg(std::vector<uint8_t>& bytes, const platform::PictureSize& size,
              const std::string& path, double fov, DecodedPicture& out,
              platform::Failure& failure) {
  const bool turned = size.orientation >= 5;
  const int shownWidth = turned ? size.height : size.width;
  const int shownHeight = turned ? size.width : size.height;
  std::string error;
  if (!pictureFillsEngineFrame(shownWidth, shownHeight, fov, error)) {
    failure = platform::Failure::fault(path + ": " + error);
    return false;
  }
  const int eighths = decodeEighths(shownWidth, fov);
  platform::JpegLimits limits;
  limits.maxPixels = pictureLimit(platform::PictureFormat::Jpeg).pixels();
  limits.maxDecodedPixels = kMaxDecodedJpeg.pixels();
  limits.maxMemory = kMaxJpegDecoderBytes;
  // A drive or replay being ended waits for no picture.
  limits.stop = [] { return platform::terminationSignal() != 0; };
  int w = 0, h = 0;
  const platform::JpegDecode result =
      platform::decodeJpegBgr(bytes.data(), bytes.size(), eighths, limits, out.storage, w, h);
  std::vector<uint8_t>().swap(bytes);
  const std::string full = platform::describePictureSize(size);
  switch (result) {
    case platform::JpegDecode::Done: break;
    case platform::JpegDecode::Damaged:
      failure = platform::Failure::fault("damaged picture " + path + ": the JPEG decoder reports errors");
      return false;
    case platform::JpegDecode::Unsupported:
      error = jpegNotDecoded(path, size.jpegFrameMarker);
      if (error.empty()) error = "cannot read picture " + path + ": a JPEG process not supported";
      failure = platform::Failure::fault(error);
      return false;
    case platform::JpegDecode::TooLarge:
      failure = platform::Failure::fault("picture too large: " + path + " is " + full + " pixels, more than the " +
              describeLimit(kMaxDecodedJpeg) + " a JPEG may have at the scale the frame needs");
      return false;
    case platform::JpegDecode::TooMuchMemory:
      failure = platform::Failure::fault("picture too large: " + path + " is a JPEG of " + full +
              " pixels whose decoding needs more than the " +
              std::to_string(kMaxJpegDecoderBytes >> 20) +
              " MB a picture may take (a progressive JPEG holds all its coefficients)");
      return false;
    case platform::JpegDecode::TooManyScans:
      failure = platform::Failure::fault("damaged picture " + path + ": a progressive JPEG of more than " +
              std::to_string(platform::kMaxJpegScans) +
              " scans, each decoded over the whole picture (a real one has a few dozen at most)");
      return false;
    case platform::JpegDecode::Stopped:
      // Not the picture's fault: the input ends here, as the process does.
      failure = platform::Failure::signal();
      return false;
  }
  out.mat = cv::Mat(h, w, CV_8UC3, out.storage.data());
  applyOrientation(size.orientation, out.mat);
  if (out.mat.data != out.storage.data()) std::vector<uint8_t>().swap(out.storage);
  out.sizeChecked = true;
  return true;
}

// One picture for a frame: its file and header checked, then decoded. The
// file's bytes are let go as soon as the decoder is done with them.
bool readPicture(const std::string& path, double fov, DecodedPicture& out,
                 platform::Failure& failure) {
  std::vector<uint8_t> bytes;
  platform::PictureSize size;
  std::string error;
  if (!readPictureBytes(path, bytes, size, error)) {
    failure = platform::Failure::fault(error);
    return false;
  }
  if (size.format == platform::PictureFormat::Jpeg)
    return readJpeg(bytes, size, path, fov, out, failure);
  const platform::OpencvIo* io = platform::opencvIo(error);
  if (!io) {
    failure = platform::Failure::fault(error);
    return false;
  }
  {
    const platform::QuietDecoderOutput quiet;
    out.mat = io->decodePicture(bytes);
  }
  if (out.mat.empty()) {
    failure = platform::Failure::fault("cannot read picture " + path);
    return false;
  }
  return true;
}

bool usableRate(double fps) { return fps > 0.5 && fps < 1000.0; }

// A recorded source: frames carry their place in the stream, not the wall
// clock, so a replay gives the same times however fast it runs.
class RecordedSource : public CaptureSource {
 public:
  RecordedSource(double fov, double fps) : fov_(fov), fps_(fps) {}
  double framesPerSecond() const override { return fps_; }

 protected:
  bool deliver(const cv::Mat& m, const std::string& where, CaptureFrame& frame,
               bool sizeChecked = false) {
    std::string why;
    if (!convertMat(m, fov_, frame, why, sizeChecked)) {
      failure_ = platform::Failure::fault(where + ": " + why);
      return false;
    }
    frame.index = index_;
    frame.timeMicros = static_cast<int64_t>(std::llround(index_ * 1e6 / fps_));
    ++index_;
    return true;
  }
  double fov_;
  double fps_;
  long index_ = 0;
};

class PictureListSource : public RecordedSource {
 public:
  PictureListSource(std::vector<std::string> files, double fov, double fps)
      : RecordedSource(fov, fps), files_(std::move(files)) {}
  bool next(CaptureFrame& frame) override {
    if (index_ >= static_cast<long>(files_.size())) return false;
    const std::string& path = files_[static_cast<size_t>(index_)];
    DecodedPicture picture;
    if (!readPicture(path, fov_, picture, failure_)) return false;
    return deliver(picture.mat, path, frame, picture.sizeChecked);
  }
  bool skip() override {
    if (index_ + 1 >= static_cast<long>(files_.size())) return false;
    ++index_;  // a picture passed over is never read
    return true;
  }
  long frameCount() const override { return static_cast<long>(files_.size()); }

 private:
  std::vector<std::string> files_;
};

class CameraSource : public CaptureSource {
 public:
  CameraSource(std::unique_ptr<platform::OpencvCamera> cap, int device, double fov)
      : cap_(std::move(cap)), device_(device), fov_(fov),
        start_(std::chrono::steady_clock::now()) {
    const double fps = cap_->framesPerSecond();
    fps_ = usableRate(fps) ? fps : 30.0;
  }
  bool next(CaptureFrame& frame) override {
    if (!cap_->read(mat_)) {
      failure_ = platform::Failure::fault("camera " + std::to_string(device_) +
                                          " stopped delivering frames");
      return false;
    }
    std::string why;
    if (!convertMat(mat_, fov_, frame, why)) {
      failure_ = platform::Failure::fault(why);
      return false;
    }
    frame.index = index_++;
    // A live camera has no stream position: its frames carry their arrival.
    frame.timeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
    return true;
  }
  double framesPerSecond() const override { return fps_; }

 private:
  std::unique_ptr<platform::OpencvCamera> cap_;
  int device_;
  double fov_;
  double fps_ = 30.0;
  long index_ = 0;
  std::chrono::steady_clock::time_point start_;
  cv::Mat mat_;
};

bool checkFov(double fov, std::string& error) {
  if (fov >= 0.0 && fov < 180.0) return true;
  error = "field of view must lie between 0 and 180 degrees";
  return false;
}

bool checkRate(double fps, std::string& error) {
  if (usableRate(fps)) return true;
  error = "frame rate must lie between 0.5 and 1000";
  return false;
}

// The probe's own log context: FFmpeg's complaints about a file it cannot
// tell (a "low score" warning) are lowered below what it prints, as the
// reader that opens the file afterwards says in its own words what is wrong.
struct QuietProbeLog {
  const AVClass* avClass;
  int levelOffset;
};

const AVClass* quietProbeClass() {
  static const AVClass c = [] {
    AVClass k{};
    k.class_name = "picture probe";
    k.item_name = av_default_item_name;
    k.version = LIBAVUTIL_VERSION_INT;
    k.log_level_offset_offset = offsetof(QuietProbeLog, levelOffset);
    return k;
  }();
  return &c;
}

// The picture format the file's first bytes name, read or not.
platform::PictureFormat headerFormat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> head(4096);
  in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  platform::PictureSize size;
  platform::readPictureSize(head.data(), head.size(), size);
  return size.format;
}

// Whether the file's first bytes are those of a picture format the header
// reader knows, read or not: FFmpeg takes some of them for movies (an AVIF
// is a one-frame movie to it) or for nothing it can open (a cursor), and a
// picture is sized, or refused in a picture's words, before it gets there.
bool headerNamesAPicture(const std::string& path) {
  return headerFormat(path) != platform::PictureFormat::Unknown;
}

// For a folder in which no picture is read: " (its JPEG XL pictures are not
// read)", naming each format whose pictures are there all the same; empty
// when there are none.
std::string picturesNotReadIn(const std::string& folder) {
  std::vector<std::string> formats;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!fs::is_regular_file(it->path(), ec)) continue;
    const platform::PictureFormat f = headerFormat(it->path().string());
    const std::string name = platform::pictureFormatName(f);
    if (f != platform::PictureFormat::Unknown &&
        std::find(formats.begin(), formats.end(), name) == formats.end())
      formats.push_back(name);
  }
  if (formats.empty()) return std::string();
  std::sort(formats.begin(), formats.end());
  std::string list;
  for (size_t i = 0; i < formats.size(); ++i)
    list += (i == 0 ? "" : i + 1 == formats.size() ? " and " : ", ") + formats[i];
  return " (its " + list + " pictures are not read)";
}

// What FFmpeg's reader takes the file for, probed as it probes a file it
// opens: from its first bytes and its name. No demuxer when it cannot tell.
struct VideoReaderGuess {
  std::string demuxer;
  int score = 0;
};

VideoReaderGuess probeVideoReader(const std::string& path) {
  QuietProbeLog log{quietProbeClass(), AV_LOG_DEBUG + 8};
  AVIOContext* io = nullptr;
  if (avio_open(&io, ("file:" + path).c_str(), AVIO_FLAG_READ) < 0) return {};
  const AVInputFormat* format = nullptr;
  const int score = av_probe_input_buffer2(io, &format, path.c_str(), &log, 0, 0);
  avio_closep(&io);
  if (score < 0 || !format || !format->name) return {};
  return {format->name, score};
}

// One of FFmpeg's picture demuxers rather than a movie's.
bool isPictureDemuxer(const std::string& name) {
  static const char* const kPictureDemuxers[] = {"image2", "image2pipe", "gif",  "apng",
                                                 "ico",    "alias_pix",  "brender_pix", "fits"};
  const bool pipe = name.size() > 5 && name.compare(name.size() - 5, 5, "_pipe") == 0;
  return pipe || std::find(std::begin(kPictureDemuxers), std::end(kPictureDemuxers), name) !=
                     std::end(kPictureDemuxers);
}

bool videoReaderTakesForPicture(const std::string& path) {
  const std::string demuxer = probeVideoReader(path).demuxer;
  return !demuxer.empty() && isPictureDemuxer(demuxer);
}

// A movie beyond doubt: FFmpeg gives one of its movie containers full marks
// (as it does every real MP4, QuickTime, Matroska or AVI file) and the first
// bytes name no picture format. OpenCV's picture readers are not loaded to
// be asked about it.
bool surelyAMovie(const std::string& path) {
  if (headerNamesAPicture(path)) return false;
  const VideoReaderGuess guess = probeVideoReader(path);
  return guess.score >= AVPROBE_SCORE_MAX && !isPictureDemuxer(guess.demuxer);
}

}  // namespace

// Each limit keeps the picture's decoding, with its file's bytes held, under
// about 250 MB of the program's 300; the measures behind them are in
// docs/pictures.md.
PictureLimit pictureLimit(platform::PictureFormat format) {
  using F = platform::PictureFormat;
  switch (format) {
    case F::Jpeg: return {8192, 8192};  // decoded at the frame's scale
    case F::Png: return {6000, 4000};
    case F::Bmp:
    case F::SunRaster:
    case F::Netpbm: return {4096, 4096};
    case F::WebP: return {3840, 2160};
    case F::Tiff: return {3072, 2048};
    case F::Pfm: return {1920, 1080};
    case F::Gif:
    case F::Qoi:
    case F::Ico:
    case F::Cur:
    case F::Avif:
    case F::Heif:
    case F::JpegXl:
    case F::Unknown: break;
  }
  return kVideoReaderPictureLimit;
}

bool isPictureFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || surelyAMovie(path)) return false;
  const platform::OpencvIo* io = platform::opencvIo(error);
  return io && io->readsPicture(path);
}

bool isPictureFile(const std::string& path) {
  std::string unused;
  return isPictureFile(path, unused);
}

std::vector<std::string> listPictures(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (isPictureFile(it->path().string())) files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<CaptureSource> openVideoFile(const std::string& path, double fov,
                                             platform::Failure& failure) {
  std::string error;
  if (!checkFov(fov, error)) {
    failure = platform::Failure::fault(error);
    return nullptr;
  }
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    failure = platform::Failure::fault("no such file: " + path);
    return nullptr;
  }
  // FFmpeg decodes pictures too, at whatever size they announce: one it
  // would take for a picture, or whose first bytes are a picture's, is sized
  // from its header first, and refused when the size cannot be read.
  if (headerNamesAPicture(path) || videoReaderTakesForPicture(path)) {
    std::vector<uint8_t> bytes;
    platform::PictureSize size;
    if (!readPictureFile(path, bytes, error) ||
        !pictureSizeAllowed(bytes, path, PictureReader::VideoReader, size, error)) {
      failure = platform::Failure::fault(error);
      return nullptr;
    }
  }
  return openVideoStream(path, fov, failure);
}

std::unique_ptr<CaptureSource> openVideoFile(const std::string& path, double fov,
                                             std::string& error) {
  platform::Failure failure;
  std::unique_ptr<CaptureSource> source = openVideoFile(path, fov, failure);
  error = failure.line;
  return source;
}

std::unique_ptr<CaptureSource> openImageFolder(const std::string& path, double fov,
                                               double fps, std::string& error) {
  if (!checkFov(fov, error) || !checkRate(fps, error)) return nullptr;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    error = "no such folder: " + path;
    return nullptr;
  }
  // Its pictures are told and read by OpenCV.
  if (!platform::opencvIo(error)) return nullptr;
  std::vector<std::string> files = listPictures(path);
  if (files.empty()) {
    error = "no pictures in folder " + path + picturesNotReadIn(path);
    return nullptr;
  }
  return std::make_unique<PictureListSource>(std::move(files), fov, fps);
}

std::unique_ptr<CaptureSource> openSingleImage(const std::string& path, double fov,
                                               double fps, std::string& error) {
  if (!checkFov(fov, error) || !checkRate(fps, error)) return nullptr;
  std::string unreadable;
  if (!isPictureFile(path, unreadable)) {
    error = unreadable.empty() ? "cannot read picture " + path : unreadable;
    return nullptr;
  }
  // Refused at once rather than at its first frame.
  std::vector<uint8_t> bytes;
  platform::PictureSize size;
  if (!readPictureBytes(path, bytes, size, error)) return nullptr;
  return std::make_unique<PictureListSource>(std::vector<std::string>{path}, fov, fps);
}

std::unique_ptr<CaptureSource> openCamera(int device, double fov, std::string& error) {
  if (!checkFov(fov, error)) return nullptr;
  if (device < 0) {
    error = "camera index must not be negative";
    return nullptr;
  }
  const platform::OpencvIo* io = platform::opencvIo(error);
  if (!io) return nullptr;
  // Ask for the phone camera's own shape; the conversion handles whatever the
  // device really delivers.
  std::unique_ptr<platform::OpencvCamera> cap = io->openCamera(device, kCameraWidth, kCameraHeight);
  if (!cap) {
    error = "cannot open camera /dev/video" + std::to_string(device);
    return nullptr;
  }
  return std::make_unique<CameraSource>(std::move(cap), device, fov);
}

}  // namespace velmora
