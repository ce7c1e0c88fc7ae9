// The dark threshold and the dark mask on real and rendered day pictures with
// a vehicle ahead: how often one dark component lies under the vehicle, across
// the bottom of its box. Pictures are cropped to the engine's view as
// `velmora replay --fov 83.7 --crop-x 120` crops them; each picture is held
// for a few frames so that the lane detector and the threshold's memory
// settle.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "engine/frame/frame_driver.h"
#include "engine/vehicles/detect_crash.h"
#include "platform/capture_convert.h"
#include "platform/capture_scene.h"
#include "tests/engine/vehicles/shadow_pass.h"
#include "tools/replay.h"
#include "tests/footage.h"

namespace {

constexpr double kFov = 83.7;
constexpr int kCropX = 120;
constexpr int kSettleFrames = 5;
constexpr int kSpeedKmh = 80;

bool dataMissing(const std::string& path) {
  std::ifstream f(path);
  return !f.good();
}

// Where a box of the original picture lands in the camera frame: the box is
// drawn into a mask of the picture's size and converted like the picture.
bool mapBoxToCamera(int width, int height, int left, int top, int right, int bottom,
                    MyRect& out) {
  cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
  cv::rectangle(mask, cv::Point(left, top), cv::Point(right, bottom), cv::Scalar(255),
                cv::FILLED);
  velmora::CaptureFrame frame;
  std::string error;
  if (!velmora::convertToCameraFrame(mask.data, width, height, 1, mask.step, kFov, frame,
                                     error))
    return false;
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
MyRect toRecord(const MyRect& camera) {
  return MyRect{camera.x - kCropX, camera.y - kVLMCropFirstRow, camera.width, camera.height};
}

// In the box's bottom ten rows (of the engine picture), one component of the
// dark mask covers at least half of the columns of the box's middle 60%.
bool shadowUnderBox(const Analyze& a, const MyRect& recordBox, int scale) {
  const int x0 = (recordBox.x + recordBox.width / 5) / scale;
  const int x1 = (recordBox.x + recordBox.width - recordBox.width / 5) / scale;
  const int yEnd = (recordBox.y + recordBox.height) / scale;
  const int y0 = yEnd - 10 / scale;
  if (x1 <= x0) return false;
  for (int i = 0; i < a.compCount; ++i) {
    const int label = a.comps[i]->label;
    if (label <= 0) continue;
    int covered = 0;
    for (int x = std::max(x0, 0); x < std::min(x1, a.width); ++x)
      for (int y = std::max(y0, 0); y < std::min(yEnd, a.height); ++y)
        if (a.labelImage[static_cast<long>(y) * a.width + x] == label) {
          ++covered;
          break;
        }
    if (2 * covered >= x1 - x0) return true;
  }
  return false;
}

struct Tally {
  int pictures = 0, found = 0;
  std::vector<std::string> missed;
  double share() const { return pictures > 0 ? double(found) / pictures : 0.0; }
};

// One analysed frame: the engine as the replay runs it, then the threshold
// and the mask as the shadow pass will run them.
struct EngineRun {
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> record{allocVLMImage(false),
                                                        destroyVLMImage};
  EngineExchange ex;
  CmpIplImage view{};
  int scale;
  explicit EngineRun(int scale) : scale(scale) {
    velmora::resetEngineForReplay();
    ex.yOffset = kVLMCropFirstRow;
  }
  bool frame(const velmora::CaptureFrame& camera, float fps) {
    if (!velmora::fillFrameRecord(camera, kCropX, record.get())) return false;
    exchangeWithEngine(ex, record.get(), fps, kSpeedKmh, scale, velmora::kReplayCropWidth,
                       velmora::kReplayCropHeight);
    if (DetectCrash == nullptr) return false;
    shadowDetector& d = *DetectCrash->shadowDet;
    runThresholdAndMask(d, view, frameDriverState().horizonX, frameDriverState().horizonY);
    return true;
  }
  const Analyze& labels() const { return *DetectCrash->shadowDet->analyze; }
};

void judge(Tally& t, const EngineRun& run, const MyRect& recordBox, const std::string& name) {
  ++t.pictures;
  if (shadowUnderBox(run.labels(), recordBox, run.scale)) ++t.found;
  else t.missed.push_back(name + " T=" + std::to_string(DetectCrash->shadowDet->threshold));
}

Tally realPictures(int scale) {
  Tally t;
  const std::string dir = std::string(VELMORA_CARS_DATA) + "/tusimple/";
  std::ifstream csv(dir + "ego_vehicle.csv");
  std::string line;
  std::getline(csv, line);
  while (std::getline(csv, line)) {
    std::stringstream ss(line);
    std::string file, field;
    std::getline(ss, file, ',');
    int v[4];
    for (int& x : v) {
      std::getline(ss, field, ',');
      x = std::atoi(field.c_str());
    }
    const cv::Mat bgr = cv::imread(dir + file, cv::IMREAD_COLOR);
    velmora::CaptureFrame camera;
    std::string error;
    MyRect box{};
    if (bgr.empty() ||
        !velmora::convertToCameraFrame(bgr.data, bgr.cols, bgr.rows, 3, bgr.step, kFov,
                                       camera, error) ||
        !mapBoxToCamera(bgr.cols, bgr.rows, v[0], v[1], v[2], v[3], box)) {
      ADD_FAILURE() << "unreadable picture " << file << " " << error;
      continue;
    }
    EngineRun run(scale);
    bool ran = true;
    for (int i = 0; i < kSettleFrames && ran; ++i) ran = run.frame(camera, 10.0f);
    if (!ran) {
      ADD_FAILURE() << "engine did not run on " << file;
      continue;
    }
    judge(t, run, toRecord(box), file);
  }
  return t;
}

// Day scenes with a vehicle ahead, every third frame as the app feeds the
// engine; after the first ten analysed frames every fifth one is judged.
Tally renderedScenes(int scale) {
  Tally t;
  for (const char* name : {"follow", "fcw-stopped", "fcw-slower", "fcw-braking"}) {
    velmora::SceneParams p;
    if (!velmora::scenePreset(name, p)) {
      ADD_FAILURE() << "no scene " << name;
      continue;
    }
    EngineRun run(scale);
    std::vector<uint8_t> pixels(static_cast<size_t>(velmora::kCameraWidth) *
                                velmora::kCameraHeight * 4);
    const long frames = velmora::sceneFrameCount(p);
    int analysed = 0;
    for (long f = 0; f < frames; f += 3) {
      const velmora::SceneState s = velmora::sceneStateAt(p, f);
      velmora::renderScene(p, s, pixels.data());
      velmora::CaptureFrame camera;
      camera.width = velmora::kCameraWidth;
      camera.height = velmora::kCameraHeight;
      camera.bgra = pixels;
      if (!run.frame(camera, static_cast<float>(p.fps / 3))) continue;
      ++analysed;
      const velmora::SceneTruth truth = velmora::sceneTruth(p, s);
      if (analysed <= 10 || analysed % 5 != 0 || truth.leadW <= 0) continue;
      const MyRect box = toRecord(MyRect{truth.leadX, truth.leadY, truth.leadW, truth.leadH});
      if (box.x < 0 || box.x + box.width > kVLMWideWidth || box.y + box.height > kVLMWideHeight)
        continue;
      judge(t, run, box, std::string(name) + "#" + std::to_string(f));
    }
  }
  return t;
}

void report(const char* what, int scale, const Tally& t) {
  std::printf("%s, scale %d: shadow under the box in %d of %d pictures (%.1f%%)\n", what,
              scale, t.found, t.pictures, 100.0 * t.share());
  for (const std::string& m : t.missed) std::printf("  missed %s\n", m.c_str());
}

// The pictures go through the engine as the replay runs them: image scale 1.
TEST(ShadowFootage, ADarkComponentLiesAcrossTheBottomOfTheVehicleAhead) {
  REQUIRE_FOOTAGE(!dataMissing(std::string(VELMORA_CARS_DATA) + "/tusimple/ego_vehicle.csv"),
                  std::string("car pictures under ") + VELMORA_CARS_DATA);
  const int scale = velmora::kReplayImageScale;
  const Tally real = realPictures(scale);
  const Tally rendered = renderedScenes(scale);
  report("tusimple", scale, real);
  report("rendered day scenes", scale, rendered);
  Tally all;
  all.pictures = real.pictures + rendered.pictures;
  all.found = real.found + rendered.found;
  report("all pictures", scale, all);
  ASSERT_EQ(real.pictures, 173);
  ASSERT_GT(rendered.pictures, 40);
  // The real pictures carry the share: in the rendered scenes the band under
  // the car is drawn in two flat levels (tyres 12, shadow 20), and the lane
  // histogram's first valley falls between them, so only the tyres are dark.
  EXPECT_GE(all.share(), 0.80);
}

}  // namespace
