#include "tools/video_out.h"

#include <algorithm>
#include <cctype>

#include <opencv2/imgproc.hpp>

#include "platform/capture_source.h"

namespace velmora {

namespace {
std::string extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string e = path.substr(dot + 1);
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}
}  // namespace

bool openVideoOut(VideoOut& writer, const std::string& path, double fps, std::string& error) {
  const std::string e = extension(path);
  platform::VideoCodec codec;
  if (e == "mp4" || e == "m4v" || e == "mov") codec = platform::VideoCodec::Mpeg4;
  else if (e == "avi") codec = platform::VideoCodec::MotionJpeg;
  else {
    error = "video name must end in .mp4, .m4v, .mov or .avi: " + path;
    return false;
  }
  const platform::OpencvIo* io = platform::opencvIo(error);
  if (!io) return false;
  writer = io->openVideoWriter(path, codec, fps, kCameraWidth, kCameraHeight);
  if (!writer) {
    error = "cannot write video " + path;
    return false;
  }
  return true;
}

void writeBgraFrame(VideoOut& writer, const unsigned char* bgra) {
  const cv::Mat in(kCameraHeight, kCameraWidth, CV_8UC4, const_cast<unsigned char*>(bgra));
  cv::Mat bgr;
  cv::cvtColor(in, bgr, cv::COLOR_BGRA2BGR);
  writer->write(bgr);
}

bool closeVideoOut(VideoOut& writer, const std::string& path, long frames, std::string& error) {
  writer.reset();
  if (frames <= 0) return true;
  // The writer was loaded to open the file, so the module is there.
  const platform::OpencvIo* io = platform::opencvIo(error);
  if (io && io->videoFrameCount(path) >= static_cast<double>(frames)) return true;
  error = "cannot write video " + path + " (the file is incomplete)";
  return false;
}

}  // namespace velmora
