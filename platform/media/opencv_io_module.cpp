// The module behind platform/media/opencv_io.h: the only code that calls OpenCV's
// picture readers and its camera reader, so that only this module links them.
// Built on its own (not part of the platform library); every OpenCV
// exception stays inside it.

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "platform/media/opencv_io.h"

namespace {

using platform::OpencvCamera;

class Camera : public OpencvCamera {
 public:
  bool read(cv::Mat& frame) override {
    try {
      return capture.read(frame);
    } catch (const cv::Exception&) {
      return false;  // the camera stopped delivering, as far as the drive can tell
    }
  }
  double framesPerSecond() const override { return capture.get(cv::CAP_PROP_FPS); }

  cv::VideoCapture capture;
};

class Io : public platform::OpencvIo {
 public:
  cv::Mat decodePicture(const std::vector<uint8_t>& bytes) const override {
    try {
      return cv::imdecode(bytes, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
      return cv::Mat();
    }
  }

  bool readsPicture(const std::string& path) const override {
    try {
      return cv::haveImageReader(path);
    } catch (const cv::Exception&) {
      return false;
    }
  }

  std::unique_ptr<OpencvCamera> openCamera(int device, int width, int height) const override {
    auto camera = std::make_unique<Camera>();
    cv::VideoCapture& cap = camera->capture;
    try {
      cap.open(device, cv::CAP_V4L2);
    } catch (const cv::Exception&) {
    }
    if (!cap.isOpened()) return nullptr;
    cap.set(cv::CAP_PROP_FRAME_WIDTH, width);
    cap.set(cv::CAP_PROP_FRAME_HEIGHT, height);
    return camera;
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const platform::OpencvIo* velmora_opencv_io() {
  static const Io io;
  return &io;
}
