#ifndef VELMORA_PLATFORM_OPENCV_IO_H
#define VELMORA_PLATFORM_OPENCV_IO_H

// OpenCV's picture readers and its V4L2 camera reader, in a module of
// their own (libvelmora_opencv_io.so, beside the program) that is loaded the
// first time a picture or a camera needs it. Linked in, the
// two OpenCV libraries and what they bring (GDAL, GDCM, Poppler, GStreamer...)
// would be loaded by every process before main (docs/measurements.md,
// "Start-up"), a video replay or drive included, which reads its video
// through FFmpeg and uses none of them. cv::Mat crosses freely: OpenCV's core is the same on both
// sides.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace platform {

// A V4L2 camera.
class OpencvCamera {
 public:
  virtual ~OpencvCamera() = default;
  // False when the camera delivers no frame.
  virtual bool read(cv::Mat& frame) = 0;
  // What the device announces, perhaps 0.
  virtual double framesPerSecond() const = 0;
};

class OpencvIo {
 public:
  virtual ~OpencvIo() = default;
  // The picture in `bytes` as 8-bit BGR; empty when it is not decoded.
  virtual cv::Mat decodePicture(const std::vector<uint8_t>& bytes) const = 0;
  // Whether one of OpenCV's picture readers takes the file (by its first
  // bytes).
  virtual bool readsPicture(const std::string& path) const = 0;
  // Null when the device does not open; asks for width x height.
  virtual std::unique_ptr<OpencvCamera> openCamera(int device, int width,
                                                   int height) const = 0;
};

// The module's one entry, looked up by this name.
#define VELMORA_OPENCV_IO_ENTRY "velmora_opencv_io"

// The module, loaded on the first call (from the running program's folder)
// and kept for the process's life; null with a one-line reason, the same on
// every call, when it cannot be loaded.
const OpencvIo* opencvIo(std::string& error);

}  // namespace platform

#endif
