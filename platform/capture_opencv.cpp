#include "platform/capture_opencv.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "platform/capture_convert.h"
#include "platform/jpeg.h"
#include "platform/picture_size.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Every OpenCV picture goes through the same conversion; a failure there is
// reported as the source's error.
bool convertMat(const cv::Mat& m, double fov, CaptureFrame& frame, std::string& error) {
  if (m.empty()) {
    error = "empty picture";
    return false;
  }
  if (m.depth() != CV_8U) {
    error = "unsupported picture depth (8 bits per channel expected)";
    return false;
  }
  if (!pictureFillsEngineFrame(m.cols, m.rows, fov, error)) return false;
  return convertToCameraFrame(m.data, m.cols, m.rows, m.channels(), m.step[0], fov, frame,
                              error);
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool isJpeg(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Decoders complain straight onto standard error (libpng's "libpng error:
// ...", OpenCV's own "imdecode_(...)" line) before handing back the empty
// picture that the caller reports in its own words. Standard error points at
// /dev/null while one picture is decoded.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::cerr.flush();
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

// A decoder allocates for the size a header announces before it learns
// whether the data behind it is real, so the size is read from the header
// and checked first: a few hundred bytes must not cost gigabytes.
bool pictureSizeAllowed(const std::vector<uint8_t>& bytes, const std::string& path,
                        std::string& error) {
  platform::PictureSize size;
  if (!platform::readPictureSize(bytes.data(), bytes.size(), size)) {
    error = "cannot read picture " + path +
            ": its header gives no size (JPEG, PNG, BMP, WebP, TIFF, Sun raster and Netpbm "
            "pictures are read)";
    return false;
  }
  if (size.pixels() > kMaxPicturePixels) {
    error = "picture too large: " + path + " is " + platform::describePictureSize(size) +
            " pixels, more than the 67 million (8192x8192) a picture may have";
    return false;
  }
  return true;
}

bool readPictureBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  if (!readFileBytes(path, bytes) || bytes.empty()) {
    error = "cannot read picture " + path;
    return false;
  }
  return pictureSizeAllowed(bytes, path, error);
}

// OpenCV hands back a damaged JPEG (a truncated one filled with grey) as if it
// were whole, and lets libjpeg print its warnings on standard error. A JPEG
// therefore goes through our own decoder first, which reports any damage and
// prints nothing; OpenCV then decodes the same bytes, turning the picture
// upright as its EXIF orientation asks.
bool readPicture(const std::string& path, cv::Mat& m, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!readPictureBytes(path, bytes, error)) return false;
  if (isJpeg(bytes) && !platform::jpegDecodesCleanly(bytes.data(), bytes.size(), kMaxPicturePixels)) {
    error = "damaged picture " + path + ": the JPEG decoder reports errors";
    return false;
  }
  try {
    const QuietStderr quiet;
    m = cv::imdecode(bytes, cv::IMREAD_COLOR);
  } catch (const cv::Exception&) {
    m.release();
  }
  if (m.empty()) {
    error = "cannot read picture " + path;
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
  bool deliver(const cv::Mat& m, const std::string& where, CaptureFrame& frame) {
    if (!convertMat(m, fov_, frame, error_)) {
      error_ = where + ": " + error_;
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

class VideoFileSource : public RecordedSource {
 public:
  VideoFileSource(cv::VideoCapture&& cap, std::string path, double fov)
      : RecordedSource(fov, 30.0), cap_(std::move(cap)), path_(std::move(path)) {
    const double fps = cap_.get(cv::CAP_PROP_FPS);
    // A container whose rate is unusable has frame times to match: the
    // frames then come at their place at the standard rate.
    streamTimes_ = usableRate(fps);
    if (streamTimes_) fps_ = fps;
    const double n = cap_.get(cv::CAP_PROP_FRAME_COUNT);
    count_ = (n >= 1.0 && n < 1e9) ? static_cast<long>(n) : -1;
  }
  // A frame the decoder cannot return fails one read, and the next read goes
  // on with the frame after it. Reads go on failing at the end of the
  // stream; when that comes before the container's own frame count, the
  // frames it announced and did not give could not be read either.
  bool next(CaptureFrame& frame) override {
    if (ended_) return false;
    long failed = 0;
    while (!cap_.read(mat_)) {
      ++failed;
      if (count_ < 0 || index_ + failed >= count_ || failed > kMaxFailedReads) {
        ended_ = true;
        if (count_ > index_) unreadable_ += count_ - index_;
        return false;
      }
    }
    unreadable_ += failed;
    index_ += failed;
    if (!deliver(mat_, path_ + ": frame " + std::to_string(index_), frame)) return false;
    frame.timeMicros = presentationTime(frame.timeMicros);
    return true;
  }
  // The decoder still has to go through the frame (the next ones depend on
  // it), but it is neither converted nor scaled.
  bool skip() override {
    if (ended_ || count_ < 0 || index_ + 1 >= count_) return false;
    if (!cap_.grab()) ++unreadable_;  // passed over either way; next() goes on after it
    ++index_;
    return true;
  }
  long frameCount() const override { return count_; }
  long unreadableFrames() const override { return unreadable_; }

 private:
  // A run of failed reads this long (ten seconds of a 30 fps video) is taken
  // as the end of the stream.
  static constexpr long kMaxFailedReads = 300;

  // The decoded frame's own time in the stream. A movie need not keep one
  // rate (the screen's own recordings keep each frame's capture time, gaps
  // included), so its place at the announced average rate would put its
  // frames at wrong times and wrong distances apart. Without a usable time
  // (none in the container, or not after the frame before: the decoder
  // hands its last few frames out without one) the frame comes at its place,
  // or one average interval after the frame before when that is later.
  int64_t presentationTime(int64_t byPlace) {
    if (!streamTimes_) return byPlace;
    const double ms = cap_.get(cv::CAP_PROP_POS_MSEC);
    int64_t t = std::isfinite(ms) && ms >= 0.0 && ms < 1e12 ? std::llround(ms * 1000.0) : byPlace;
    if (lastTime_ >= 0 && t <= lastTime_)
      t = std::max(byPlace, lastTime_ + std::max<int64_t>(1, std::llround(1e6 / fps_)));
    lastTime_ = t;
    return t;
  }

  cv::VideoCapture cap_;
  std::string path_;
  long count_ = -1;
  long unreadable_ = 0;
  bool ended_ = false;
  bool streamTimes_ = false;
  int64_t lastTime_ = -1;
  cv::Mat mat_;
};

class PictureListSource : public RecordedSource {
 public:
  PictureListSource(std::vector<std::string> files, double fov, double fps)
      : RecordedSource(fov, fps), files_(std::move(files)) {}
  bool next(CaptureFrame& frame) override {
    if (index_ >= static_cast<long>(files_.size())) return false;
    const std::string& path = files_[static_cast<size_t>(index_)];
    cv::Mat m;
    if (!readPicture(path, m, error_)) return false;
    return deliver(m, path, frame);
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
  CameraSource(cv::VideoCapture&& cap, int device, double fov)
      : cap_(std::move(cap)), device_(device), fov_(fov),
        start_(std::chrono::steady_clock::now()) {
    const double fps = cap_.get(cv::CAP_PROP_FPS);
    fps_ = usableRate(fps) ? fps : 30.0;
  }
  bool next(CaptureFrame& frame) override {
    if (!cap_.read(mat_)) {
      error_ = "camera " + std::to_string(device_) + " stopped delivering frames";
      return false;
    }
    if (!convertMat(mat_, fov_, frame, error_)) return false;
    frame.index = index_++;
    // A live camera has no stream position: its frames carry their arrival.
    frame.timeMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
    return true;
  }
  double framesPerSecond() const override { return fps_; }

 private:
  cv::VideoCapture cap_;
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

}  // namespace

bool isPictureFile(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  try {
    return cv::haveImageReader(path);
  } catch (const cv::Exception&) {
    return false;
  }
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
                                             std::string& error) {
  if (!checkFov(fov, error)) return nullptr;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "no such file: " + path;
    return nullptr;
  }
  cv::VideoCapture cap;
  try {
    cap.open(path, cv::CAP_FFMPEG);
  } catch (const cv::Exception&) {
  }
  if (!cap.isOpened()) {
    error = "cannot read video " + path;
    return nullptr;
  }
  return std::make_unique<VideoFileSource>(std::move(cap), path, fov);
}

std::unique_ptr<CaptureSource> openImageFolder(const std::string& path, double fov,
                                               double fps, std::string& error) {
  if (!checkFov(fov, error) || !checkRate(fps, error)) return nullptr;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    error = "no such folder: " + path;
    return nullptr;
  }
  std::vector<std::string> files = listPictures(path);
  if (files.empty()) {
    error = "no pictures in folder " + path;
    return nullptr;
  }
  return std::make_unique<PictureListSource>(std::move(files), fov, fps);
}

std::unique_ptr<CaptureSource> openSingleImage(const std::string& path, double fov,
                                               double fps, std::string& error) {
  if (!checkFov(fov, error) || !checkRate(fps, error)) return nullptr;
  if (!isPictureFile(path)) {
    error = "cannot read picture " + path;
    return nullptr;
  }
  // Refused at once rather than at its first frame.
  std::vector<uint8_t> bytes;
  if (!readPictureBytes(path, bytes, error)) return nullptr;
  return std::make_unique<PictureListSource>(std::vector<std::string>{path}, fov, fps);
}

std::unique_ptr<CaptureSource> openCamera(int device, double fov, std::string& error) {
  if (!checkFov(fov, error)) return nullptr;
  if (device < 0) {
    error = "camera index must not be negative";
    return nullptr;
  }
  cv::VideoCapture cap;
  try {
    cap.open(device, cv::CAP_V4L2);
  } catch (const cv::Exception&) {
  }
  if (!cap.isOpened()) {
    error = "cannot open camera /dev/video" + std::to_string(device);
    return nullptr;
  }
  // Ask for the phone camera's own shape; the conversion handles whatever the
  // device really delivers.
  cap.set(cv::CAP_PROP_FRAME_WIDTH, kCameraWidth);
  cap.set(cv::CAP_PROP_FRAME_HEIGHT, kCameraHeight);
  return std::make_unique<CameraSource>(std::move(cap), device, fov);
}

}  // namespace velmora
