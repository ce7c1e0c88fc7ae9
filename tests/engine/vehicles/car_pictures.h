#ifndef VELMORA_TESTS_ENGINE_VEHICLES_CAR_PICTURES_H
#define VELMORA_TESTS_ENGINE_VEHICLES_CAR_PICTURES_H

// Real pictures of cars ahead (../shared/data/cars/tusimple) and the rendered
// day scenes, brought to the engine as `velmora replay --fov 83.7 --crop-x
// 120` brings them: each picture is converted to a camera frame, moved so
// that its optical axis and horizon lie where a level phone has them, cut
// into the frame record and handed to the engine through the driving
// screen's exchange.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/driving/engine_exchange.h"
#include "app/driving/frame_record.h"
#include "engine/primitives/engine_clock.h"
#include "engine/vehicles/detect_crash.h"
#include "platform/media/capture_convert.h"
#include "tools/replay.h"

namespace car_pictures {

constexpr double kFov = 83.7;
constexpr int kCropX = 120;
constexpr int kSpeedKmh = 80;
// The pictures' optical axis column and horizon row (README of the data),
// both off their centre: the camera looks a little down.
constexpr double kPrincipalX = 675.58, kHorizonRow = 337.0;

inline std::string folder() { return std::string(VELMORA_CARS_DATA) + "/tusimple/"; }
inline bool available() { return std::ifstream(folder() + "ego_vehicle.csv").good(); }

// The conversion keeps the picture's centre at the camera frame's centre,
// where a level phone has its optical axis and the horizon. These pictures
// have their axis right of their centre and the horizon above it, so the
// converted frame is moved to bring both where the phone has them (a shift
// for the small downward tilt); otherwise the engine sees the road some 30
// rows higher in its frame than a phone would show it.
inline void centreOpticalAxis(int pictureWidth, int pictureHeight, velmora::CaptureFrame& frame) {
  const double scale = velmora::cameraScale(pictureWidth, kFov);
  const double dx = (0.5 * pictureWidth - kPrincipalX) * scale;
  const double dy = (0.5 * pictureHeight - kHorizonRow) * scale;
  cv::Mat m(frame.height, frame.width, CV_8UC4, frame.bgra.data());
  const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1.0, 0.0, dx, 0.0, 1.0, dy);
  cv::Mat moved;
  cv::warpAffine(m, moved, shift, m.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  moved.copyTo(m);
}

// Where a box of the original picture lands in the camera frame: the box is
// drawn into a mask of the picture's size and converted like the picture.
inline bool mapBoxToCamera(int width, int height, int left, int top, int right, int bottom,
                           MyRect& out) {
  cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
  cv::rectangle(mask, cv::Point(left, top), cv::Point(right, bottom), cv::Scalar(255),
                cv::FILLED);
  velmora::CaptureFrame frame;
  std::string error;
  if (!velmora::convertToCameraFrame(mask.data, width, height, 1, mask.step, kFov, frame,
                                     error))
    return false;
  centreOpticalAxis(width, height, frame);
  int x0 = frame.width, y0 = frame.height, x1 = -1, y1 = -1;
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      if (frame.bgra[(static_cast<size_t>(y) * frame.width + x) * 4] > 127) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return false;
  out = MyRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
  return true;
}

// The frame record's box (engine picture pixels) of a camera-frame box.
inline MyRect toRecord(const MyRect& camera) {
  return MyRect{camera.x - kCropX, camera.y - kVLMCropFirstRow, camera.width, camera.height};
}

// One picture of the file: the vehicle's box in the frame record and the
// file's distance (camera to the vehicle, flat ground).
struct CarPicture {
  std::string file;
  MyRect box{};
  double distance = 0.0;
  velmora::CaptureFrame camera;
};

// Under the sanitizers every frame costs many times more: every fourth
// picture still takes every stage through real footage there, and the
// shares and floors are judged in the normal build.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kPictureStep = 4;
#else
constexpr int kPictureStep = 1;
#endif
constexpr bool kAllPictures = kPictureStep == 1;
// Pictures in the file, and how many of them the tests take.
constexpr int kFilePictures = 173;
constexpr int kPicturesTaken = (kFilePictures + kPictureStep - 1) / kPictureStep;

// Every picture of the file (every kPictureStep-th), in its order; a picture
// that cannot be read is named in `unreadable`.
inline std::vector<CarPicture> loadCarPictures(std::vector<std::string>& unreadable) {
  std::vector<CarPicture> out;
  std::ifstream csv(folder() + "ego_vehicle.csv");
  std::string line;
  std::getline(csv, line);
  for (int row = 0; std::getline(csv, line); ++row) {
    if (row % kPictureStep != 0) continue;
    std::stringstream ss(line);
    std::string file, field;
    std::getline(ss, file, ',');
    double v[5] = {};
    for (double& x : v) {
      std::getline(ss, field, ',');
      x = std::atof(field.c_str());
    }
    CarPicture p;
    p.file = file;
    p.distance = v[4];
    const cv::Mat bgr = cv::imread(folder() + file, cv::IMREAD_COLOR);
    std::string error;
    MyRect camera{};
    if (bgr.empty() ||
        !velmora::convertToCameraFrame(bgr.data, bgr.cols, bgr.rows, 3, bgr.step, kFov,
                                       p.camera, error) ||
        !mapBoxToCamera(bgr.cols, bgr.rows, static_cast<int>(v[0]), static_cast<int>(v[1]),
                        static_cast<int>(v[2]), static_cast<int>(v[3]), camera)) {
      unreadable.push_back(file + " " + error);
      continue;
    }
    centreOpticalAxis(bgr.cols, bgr.rows, p.camera);
    p.box = toRecord(camera);
    out.push_back(std::move(p));
  }
  return out;
}

// The engine as the replay runs it, from its start values.
struct EngineRun {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> record{allocVLMImage(false), destroyVLMImage};
  EngineExchange ex;
  int scale;
  explicit EngineRun(int scale = velmora::kReplayImageScale) : scale(scale) {
    velmora::resetEngineForReplay();
    ex.yOffset = kVLMCropFirstRow;
  }
  long frames = 0;
  // One analysed frame, the engine clock advancing by one frame period as
  // in a replay.
  bool frame(const velmora::CaptureFrame& camera, float fps, int speedKmh = kSpeedKmh) {
    if (!velmora::fillFrameRecord(camera, kCropX, record.get())) return false;
    setEngineClock(velmora::kReplayEpochMicros +
                   static_cast<int64_t>(frames++ * 1e6 / static_cast<double>(fps)));
    exchangeWithEngine(ex, record.get(), fps, speedKmh, scale, velmora::kReplayCropWidth,
                       velmora::kReplayCropHeight);
    return DetectCrash != nullptr;
  }
  float distance() const { return ex.results[kResDistance]; }
  int carX() const { return static_cast<int>(ex.results[kResCarX]); }
};

}  // namespace car_pictures

#endif
