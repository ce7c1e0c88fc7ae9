#ifndef VELMORA_TESTS_ENGINE_VEHICLES_SCENE_REPLAY_H
#define VELMORA_TESTS_ENGINE_VEHICLES_SCENE_REPLAY_H

// A rendered drive replayed through the engine entry as `velmora replay`
// does (every third frame, the engine clock on the frame times), with the
// truth of every analysed frame and the car box the engine found in it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/driving/engine_exchange.h"
#include "app/driving/frame_record.h"
#include "engine/primitives/engine_clock.h"
#include "engine/vehicles/detect_crash.h"
#include "scene/scene.h"
#include "tools/replay.h"

namespace scenereplay {

struct Drive {
  std::vector<velmora::SceneTruth> truth;
  std::vector<velmora::ReplayRow> rows;
  std::vector<MyRect> carBoxes;  // analysed-picture pixels; width 0 when none
  std::vector<std::vector<velmora::DistractorTruth>> distractors;
};

// `beforeFirstFrame` runs after the engine reset (a test may switch a stage
// off there).
template <typename Setup>
Drive replay(const velmora::SceneParams& p, Setup beforeFirstFrame) {
  Drive d;
  velmora::resetEngineForReplay();
  beforeFirstFrame();
  std::unique_ptr<VLMImage, void (*)(VLMImage*)> record(allocVLMImage(false), destroyVLMImage);
  EngineExchange ex;
  ex.yOffset = kVLMCropFirstRow;
  const long frames = velmora::sceneFrameCount(p);
  velmora::CaptureFrame frame;
  frame.width = velmora::kCameraWidth;
  frame.height = velmora::kCameraHeight;
  frame.bgra.resize(static_cast<size_t>(frame.width) * frame.height * 4);
  for (long f = 0; f < frames; f += 3) {
    const velmora::SceneState s = velmora::sceneStateAt(p, f);
    velmora::renderScene(p, s, frame.bgra.data());
    frame.index = f;
    frame.timeMicros = static_cast<int64_t>(std::llround(s.time * 1e6));
    d.truth.push_back(velmora::sceneTruth(p, s));
    d.distractors.push_back(velmora::sceneDistractors(p, s));
    EXPECT_TRUE(velmora::fillFrameRecord(frame, 0, record.get()));
    setEngineClock(velmora::kReplayEpochMicros + frame.timeMicros);
    velmora::ReplayRow row;
    row.frame = f;
    row.time = s.time;
    row.speedKmh = static_cast<int>(std::lround(s.egoSpeedKmh));
    exchangeWithEngine(ex, record.get(), static_cast<float>(p.fps / 3.0), row.speedKmh,
                       velmora::kReplayImageScale, velmora::kReplayCropWidth,
                       velmora::kReplayCropHeight);
    std::copy(ex.results, ex.results + kResCount, row.values);
    d.rows.push_back(row);
    const bool found = DetectCrash != nullptr && row.values[kResDistance] > 0.0f;
    d.carBoxes.push_back(found ? DetectCrash->myCar->carBox : MyRect{0, 0, 0, 0});
  }
  useSystemClock();
  return d;
}

inline Drive replay(const velmora::SceneParams& p) {
  return replay(p, [] {});
}

}  // namespace scenereplay

#endif
