#include "platform/media/capture_convert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace velmora {

double modelFieldOfViewDegrees() {
  return 2.0 * std::atan(kCameraWidth * 0.5 / kModelFocalPx) * 180.0 / M_PI;
}

double cameraScale(int width, double fovDegrees) {
  if (fovDegrees > 0.0) {
    const double focalIn = width * 0.5 / std::tan(fovDegrees * 0.5 * M_PI / 180.0);
    return kModelFocalPx / focalIn;
  }
  return static_cast<double>(kCameraWidth) / width;
}

int decodeEighths(int width, double fovDegrees) {
  if (width <= 0) return 8;
  const double eighths = 8.0 * cameraScale(width, fovDegrees);
  // A hair of slack so that an exact fit (1280 columns at 6/8) is not
  // rounded up by the division.
  return std::clamp(static_cast<int>(std::ceil(eighths - 1e-9)), 1, 8);
}

bool pictureFillsEngineFrame(int width, int height, double fovDegrees, std::string& error) {
  const std::string engine =
      std::to_string(kEngineFrameWidth) + "x" + std::to_string(kEngineFrameHeight);
  // Scaling alone would blow a thumbnail up to a full frame of nothing. A
  // VGA or 360p camera needs its pictures enlarged by half to reach the
  // phone camera's view; anything needing more has too little detail to
  // find a line or a car in.
  if (width * 3 < kEngineFrameWidth * 2 || height * 3 < kEngineFrameHeight * 2) {
    error = "picture " + std::to_string(width) + "x" + std::to_string(height) +
            " is too small to enlarge to the engine's " + engine + " frame";
    return false;
  }
  const double scale = cameraScale(width, fovDegrees);
  const double scaledW = width * scale;
  const double scaledH = height * scale;
  // Half a pixel of slack: a picture of exactly the engine's size must pass
  // whatever rounding the scale went through.
  if (!(scaledW >= kEngineFrameWidth - 0.5 && scaledH >= kEngineFrameHeight - 0.5)) {
    char buf[160];
    std::snprintf(buf, sizeof buf,
                  "picture %dx%d scaled to the camera's view is %.0fx%.0f, smaller than the "
                  "engine's %s frame",
                  width, height, scaledW, scaledH, engine.c_str());
    error = buf;
    return false;
  }
  return true;
}

bool convertToCameraFrame(const uint8_t* data, int width, int height, int channels,
                          size_t stride, double fovDegrees, CaptureFrame& out,
                          std::string& error) {
  if (data == nullptr || width <= 0 || height <= 0) {
    error = "empty picture";
    return false;
  }
  if (channels != 1 && channels != 3 && channels != 4) {
    error = "unsupported picture layout (" + std::to_string(channels) + " channels)";
    return false;
  }
  if (stride < static_cast<size_t>(width) * static_cast<size_t>(channels)) {
    error = "picture rows shorter than its width";
    return false;
  }
  if (!(fovDegrees >= 0.0) || fovDegrees >= 180.0) {
    error = "field of view must lie between 0 and 180 degrees";
    return false;
  }

  const int type = channels == 1 ? CV_8UC1 : channels == 3 ? CV_8UC3 : CV_8UC4;
  const cv::Mat in(height, width, type, const_cast<uint8_t*>(data), stride);

  // One uniform scale keeps straight lines straight and the principal point at
  // the centre, which the scene geometry and the distance model both assume.
  const double scale = cameraScale(width, fovDegrees);
  const double scaledW = width * scale;
  const double scaledH = height * scale;
  if (!(scaledW >= 1.0 && scaledH >= 1.0 && scaledW < 1e5 && scaledH < 1e5)) {
    error = "picture too small or too large to scale to the camera frame";
    return false;
  }
  const int sw = static_cast<int>(std::lround(scaledW));
  const int sh = static_cast<int>(std::lround(scaledH));

  // Scaled first, in the picture's own channels, and only then given its
  // alpha: a large picture is never copied at full size.
  const int cropX = sw > kCameraWidth ? (sw - kCameraWidth) / 2 : 0;
  const int cropY = sh > kCameraHeight ? (sh - kCameraHeight) / 2 : 0;
  const int keepW = std::min(sw, kCameraWidth);
  const int keepH = std::min(sh, kCameraHeight);
  cv::Mat scaled;
  if (scale < 1.0) {
    // Shrinking: area averaging, so fine texture does not alias.
    cv::resize(in, scaled, cv::Size(sw, sh), 0, 0, cv::INTER_AREA);
    scaled = scaled(cv::Rect(cropX, cropY, keepW, keepH));
  } else {
    // Enlarging: compute only the kept part (a portrait picture would
    // otherwise be enlarged as a whole just to drop most of it). Pixel
    // centres map onto pixel centres.
    cv::Mat m = (cv::Mat_<double>(2, 3) << scale, 0.0, 0.5 * scale - 0.5 - cropX, 0.0,
                 scale, 0.5 * scale - 0.5 - cropY);
    cv::warpAffine(in, scaled, m, cv::Size(keepW, keepH), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
  }
  cv::Mat bgra;
  if (channels == 1) {
    cv::cvtColor(scaled, bgra, cv::COLOR_GRAY2BGRA);
  } else if (channels == 3) {
    cv::cvtColor(scaled, bgra, cv::COLOR_BGR2BGRA);
  } else {
    bgra = scaled;
  }

  placeInCameraFrame(bgra.data, bgra.cols, bgra.rows, bgra.step[0], out);
  return true;
}

void placeInCameraFrame(const uint8_t* bgra, int width, int height, size_t stride,
                        CaptureFrame& out) {
  const int keepW = std::min(width, kCameraWidth);
  const int keepH = std::min(height, kCameraHeight);
  const cv::Mat in(height, width, CV_8UC4, const_cast<uint8_t*>(bgra), stride);
  out.width = kCameraWidth;
  out.height = kCameraHeight;
  out.bgra.assign(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4, 0);
  cv::Mat dst(kCameraHeight, kCameraWidth, CV_8UC4, out.bgra.data());
  const int padX = (kCameraWidth - keepW) / 2;
  const int padY = (kCameraHeight - keepH) / 2;
  in(cv::Rect((width - keepW) / 2, (height - keepH) / 2, keepW, keepH))
      .copyTo(dst(cv::Rect(padX, padY, keepW, keepH)));
  // Padding is opaque black, like a camera's border.
  for (size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
}

}  // namespace velmora
