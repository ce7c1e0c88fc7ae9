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

bool openVideoOut(cv::VideoWriter& writer, const std::string& path, double fps,
                  std::string& error) {
  const std::string e = extension(path);
  int fourcc = 0;
  if (e == "mp4" || e == "m4v" || e == "mov") fourcc = cv::VideoWriter::fourcc('m', 'p', '4', 'v');
  else if (e == "avi") fourcc = cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
  else {
    error = "video name must end in .mp4, .m4v, .mov or .avi: " + path;
    return false;
  }
  try {
    writer.open(path, cv::CAP_FFMPEG, fourcc, fps, cv::Size(kCameraWidth, kCameraHeight), true);
  } catch (const cv::Exception&) {
  }
  if (!writer.isOpened()) {
    error = "cannot write video " + path;
    return false;
  }
  if (fourcc == cv::VideoWriter::fourcc('M', 'J', 'P', 'G'))
    writer.set(cv::VIDEOWRITER_PROP_QUALITY, 95);
  return true;
}

void writeBgraFrame(cv::VideoWriter& writer, const unsigned char* bgra) {
  const cv::Mat in(kCameraHeight, kCameraWidth, CV_8UC4, const_cast<unsigned char*>(bgra));
  cv::Mat bgr;
  cv::cvtColor(in, bgr, cv::COLOR_BGRA2BGR);
  writer.write(bgr);
}

bool closeVideoOut(cv::VideoWriter& writer, const std::string& path, long frames,
                   std::string& error) {
  writer.release();
  if (frames <= 0) return true;
  cv::VideoCapture check;
  try {
    check.open(path, cv::CAP_FFMPEG);
  } catch (const cv::Exception&) {
  }
  const double held = check.isOpened() ? check.get(cv::CAP_PROP_FRAME_COUNT) : 0.0;
  if (check.isOpened() && held >= static_cast<double>(frames)) return true;
  error = "cannot write video " + path + " (the file is incomplete)";
  return false;
}

}  // namespace velmora
