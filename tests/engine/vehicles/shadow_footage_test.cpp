// The dark threshold and the dark mask on real and rendered day pictures with
// a vehicle ahead: how often one dark component lies under the vehicle, across
// the bottom of its box. Pictures are cropped to the engine's view as
// `velmora replay --fov 83.7 --crop-x 120` crops them; each picture is held
// for a few frames so that the lane detector and the threshold's memory
// settle. The mask judged is the one the day pass labelled in the last frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/frame/frame_driver.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/shadow_detector.h"
#include "scene/scene.h"
#include "tests/engine/vehicles/car_pictures.h"
#include "tests/footage.h"

namespace {

using car_pictures::CarPicture;
using car_pictures::EngineRun;
using car_pictures::toRecord;

constexpr int kSettleFrames = 5;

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

void judge(Tally& t, const EngineRun& run, const MyRect& recordBox, const std::string& name) {
  ++t.pictures;
  const Analyze* labels = DetectCrash->shadowDet->darkLabelling();
  if (labels != nullptr && shadowUnderBox(*labels, recordBox, run.scale)) ++t.found;
  else t.missed.push_back(name + " T=" + std::to_string(DetectCrash->shadowDet->threshold));
}

Tally realPictures(int scale) {
  Tally t;
  std::vector<std::string> unreadable;
  const std::vector<CarPicture> pictures = car_pictures::loadCarPictures(unreadable);
  for (const std::string& u : unreadable) ADD_FAILURE() << "unreadable picture " << u;
  for (const CarPicture& p : pictures) {
    EngineRun run(scale);
    bool ran = true;
    for (int i = 0; i < kSettleFrames && ran; ++i) ran = run.frame(p.camera, 10.0f);
    if (!ran) {
      ADD_FAILURE() << "engine did not run on " << p.file;
      continue;
    }
    judge(t, run, p.box, p.file);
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
  REQUIRE_FOOTAGE(car_pictures::available(), "car pictures under " + car_pictures::folder());
  const int scale = velmora::kReplayImageScale;
  const Tally real = realPictures(scale);
  const Tally rendered = renderedScenes(scale);
  report("tusimple", scale, real);
  report("rendered day scenes", scale, rendered);
  Tally all;
  all.pictures = real.pictures + rendered.pictures;
  all.found = real.found + rendered.found;
  report("all pictures", scale, all);
  ASSERT_EQ(real.pictures, car_pictures::kPicturesTaken);
  ASSERT_GT(rendered.pictures, 40);
  if (!car_pictures::kAllPictures) return;
  // The real pictures carry the share: in the rendered scenes the band under
  // the car is drawn in two flat levels (tyres 12, shadow 20), and the lane
  // histogram's first valley falls between them, so only the tyres are dark.
  EXPECT_GE(all.share(), 0.80);
}

}  // namespace
