// Frames of every kind the camera may deliver, and a few it should not, run
// through the engine's entry. Under the sanitizer build any out-of-bounds
// access, undefined conversion or leak of state into garbage shows here.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bench/synthetic_road.h"
#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/image_view.h"

namespace {

enum class Kind { kRandom, kFlat, kRoad };

struct Param {
  int w, h;
  Kind kind;
};

void PrintTo(const Param& p, std::ostream* os) {
  *os << p.w << "x" << p.h << " kind " << static_cast<int>(p.kind);
}

class FrameKinds : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

// Checks that every value is finite and rec[0] is 0 or 1. rec[9] must come back as the imposed
// hood row (0 when none), and rec[10] must be 0, the value that marks an analysed frame. The
// ASSERT only leaves this helper, so callers must check HasFatalFailure.
void expectSaneRecord(const float* rec, float bottomY) {
  for (int i = 0; i < VELMORA_RESULTS_COUNT; ++i)
    ASSERT_TRUE(std::isfinite(rec[i])) << i;
  EXPECT_TRUE(rec[0] == 0.0f || rec[0] == 1.0f);
  EXPECT_EQ(rec[9], bottomY);
  EXPECT_EQ(rec[10], 0.0f);
}

TEST_P(FrameKinds, HundredsOfFramesRunClean) {
  const Param p = GetParam();
  velmora_bench::RoadFrame f(p.w, p.h);
  // Seeding with the width gives each size distinct noise that is still the same on every run.
  std::mt19937 rng(1234u + static_cast<unsigned>(p.w));
  float rec[VELMORA_RESULTS_COUNT] = {};
  const int kFrames = 240;
  for (int i = 0; i < kFrames; ++i) {
    switch (p.kind) {
      case Kind::kRandom:
        for (auto& px : f.bgra) px = rng();
        for (auto& g : f.gray) g = static_cast<unsigned char>(rng());
        break;
      case Kind::kFlat: {
        // Steps the level by 37 per frame modulo 256 (frame 7 gives 259 % 256 = 3), sweeping many
        // flat levels, including 0.
        const unsigned char v = static_cast<unsigned char>((i * 37) % 256);
        std::fill(f.gray.begin(), f.gray.end(), v);
        std::fill(f.bgra.begin(), f.bgra.end(), velmora_bench::packBgra(v, v, v));
        break;
      }
      case Kind::kRoad:
        // A road is drawn for the first 45 of every 60 frames with a growing second argument, and
        // with 0 for the last 15.
        velmora_bench::drawRoad(f, i * 5, i % 60 < 45 ? 30 + (i % 60) * 2 : 0);
        break;
    }
    setEngineClock(static_cast<int64_t>(i) * 100000);
    velmora_bench::prepareRecord(rec);
    // An imposed hood row on some frames, debug drawing on others.
    const float bottomY = (i % 7 == 3) ? static_cast<float>(p.h - 30) : 0.0f;
    rec[9] = bottomY;
    // Debug drawing is on every fifth frame, so that path runs over all three kinds.
    drawOnImage = (i % 5 == 0);
    // The fifth argument cycles through 40..99 across the run.
    AnalyzeImage(f.gray.data(), p.w, p.h, 10.0f, 40 + i % 60, 0, 2, 0, 0,
                 f.bgra.data(), rec, p.w == 720 ? 120 : 0, 0);
    expectSaneRecord(rec, bottomY);
    // Stops the loop after the first fatal failure instead of repeating it for all 240 frames.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

std::string paramName(const ::testing::TestParamInfo<Param>& info) {
  // Indexed by the enum's value, so this order must match Kind.
  static const char* const kKinds[] = {"Random", "Flat", "Road"};
  return std::string(kKinds[static_cast<int>(info.param.kind)]) +
         std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
}

const Param kParams[] = {{720, 404, Kind::kRandom}, {720, 404, Kind::kFlat},
                         {720, 404, Kind::kRoad},   {640, 480, Kind::kRandom},
                         {640, 480, Kind::kFlat},   {640, 480, Kind::kRoad}};

INSTANTIATE_TEST_SUITE_P(Sizes, FrameKinds, ::testing::ValuesIn(kParams), paramName);

class BadInput : public ::testing::Test {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

TEST_F(BadInput, GarbageRecordValuesAreHandled) {
  velmora_bench::RoadFrame f(720, 404);
  velmora_bench::drawRoad(f, 0, 40);
  // Each value fills the whole record and also replaces the float argument. Only rec[10] and
  // rec[0] are then required to be well formed.
  const float garbage[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 3e9f, -7.5f};
  for (float g : garbage) {
    SCOPED_TRACE(g);
    float rec[VELMORA_RESULTS_COUNT];
    for (float& v : rec) v = g;
    AnalyzeImage(f.gray.data(), 720, 404, g, 60, 0, 2, 0, 0, f.bgra.data(), rec,
                 0, 0);
    EXPECT_EQ(rec[10], 0.0f);
    EXPECT_TRUE(rec[0] == 0.0f || rec[0] == 1.0f);
  }
}

TEST_F(BadInput, FramesThatCannotBeAnalysedLeaveTheRecord) {
  velmora_bench::RoadFrame f(720, 404);
  velmora_bench::drawRoad(f, 0, 40);
  // Distinct values in every slot, so any write by a rejected call shows in the final comparison.
  float rec[VELMORA_RESULTS_COUNT] = {0, 7, 1, 2, 3, -1, -1, -1, -1, 0, 1, 0};
  const std::vector<float> sent(rec, rec + VELMORA_RESULTS_COUNT);
  // A null gray plane, a zero width, a negative height and a null record are passed in turn. None
  // may write to `rec`, and the null record must not be dereferenced.
  AnalyzeImage(nullptr, 720, 404, 10, 60, 0, 1, 0, 0, f.bgra.data(), rec, 0, 0);
  AnalyzeImage(f.gray.data(), 0, 404, 10, 60, 0, 1, 0, 0, f.bgra.data(), rec, 0, 0);
  AnalyzeImage(f.gray.data(), 720, -4, 10, 60, 0, 1, 0, 0, f.bgra.data(), rec, 0, 0);
  AnalyzeImage(f.gray.data(), 720, 404, 10, 60, 0, 1, 0, 0, f.bgra.data(), nullptr,
               0, 0);
  EXPECT_EQ(std::vector<float>(rec, rec + VELMORA_RESULTS_COUNT), sent);
}

TEST_F(BadInput, LaterFramesOfAnotherSizeAreLeftAlone) {
  velmora_bench::RoadFrame small(640, 480);
  velmora_bench::RoadFrame big(720, 404);
  velmora_bench::RoadFrame bigger(1280, 720);
  velmora_bench::drawRoad(small, 0, 40);
  velmora_bench::drawRoad(big, 0, 40);
  velmora_bench::drawRoad(bigger, 0, 40);
  float rec[VELMORA_RESULTS_COUNT] = {};
  velmora_bench::prepareRecord(rec);
  // The first analysed frame fixes the size at 640x480.
  AnalyzeImage(small.gray.data(), 640, 480, 10, 60, 0, 1, 0, 0, small.bgra.data(),
               rec, 0, 0);
  for (velmora_bench::RoadFrame* f : {&big, &bigger}) {
    velmora_bench::prepareRecord(rec);
    // rec[10] is preset to 1, so it stays 1 only if the frame was not analysed.
    rec[10] = 1.0f;
    AnalyzeImage(f->gray.data(), f->w, f->h, 10, 60, 0, 1, 0, 0, f->bgra.data(),
                 rec, 0, 0);
    EXPECT_EQ(rec[10], 1.0f);  // not analysed
  }
  // Without a colour picture, too.
  AnalyzeImage(bigger.gray.data(), 1280, 720, 10, 60, 0, 1, 0, 0, nullptr, rec, 0, 0);
  velmora_bench::prepareRecord(rec);
  rec[10] = 1.0f;
  // A frame of the first size is still analysed afterwards: rec[10] is cleared to 0.
  AnalyzeImage(small.gray.data(), 640, 480, 10, 60, 0, 1, 0, 0, nullptr, rec, 0, 0);
  EXPECT_EQ(rec[10], 0.0f);
}

}  // namespace
