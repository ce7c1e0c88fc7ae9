#include "engine/frame/analyze_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/vehicles/detect_crash.h"

extern "C" int runAnalyzeImageFromC(void);

namespace {

std::vector<float> callerRecord() {
  // What the driving screen sends: lanes and horizon -1, no distance.
  return {0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0};
}

TEST(AnalyzeImageEntry, CallableFromC) {
  engineReset();
  EXPECT_EQ(runAnalyzeImageFromC(), 1);
}

// The record goes back with the caller's imposed hood row, the skip flag
// cleared and the engine's own night verdict in place of the caller's flag
// (the conversions themselves are covered below).
TEST(AnalyzeImageEntry, ImposedHoodRowAndTheEnginesNightVerdictComeBack) {
  for (const bool night : {false, true}) {
    SCOPED_TRACE(night);
    engineReset();
    isNight = night;
    std::vector<unsigned char> gray(640 * 480, 90);
    std::vector<unsigned int> bgra(640 * 480, 0xff5a5a5au);
    std::vector<float> rec = callerRecord();
    rec[0] = night ? 0.0f : 1.0f;  // the caller's flag says the opposite
    rec[9] = 300.0f;               // an imposed hood row comes back as sent
    rec[10] = 1.0f;
    AnalyzeImage(gray.data(), 640, 480, 10.0f, 50, 0, 1, 0, 0, bgra.data(),
                 rec.data(), 0, 0);
    EXPECT_EQ(rec[9], 300.0f);
    EXPECT_EQ(rec[10], 0.0f);
    EXPECT_EQ(rec[0], isNight ? 1.0f : 0.0f);
  }
  engineReset();
}

TEST(ResultsRecordTest, ConversionBothWays) {
  struct Case {
    float in;
    int asInt;
    bool asFlag;
  } cases[] = {{123.9f, 123, true}, {-1.0f, -1, true},  {-1.7f, -1, true},
               {0.0f, 0, false},    {0.5f, 0, true},    {1.0f, 1, true},
               {NAN, 0, true},      {1e30f, 2147483647, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    float a[VELMORA_RESULTS_COUNT];
    for (float& v : a) v = c.in;
    ResultsData r{};
    r.ldwX1 = 77;
    resultsFromArray(a, &r);
    EXPECT_EQ(r.isNight, c.asFlag);
    EXPECT_EQ(r.skipFrame, c.asFlag);
    for (int v : {r.carX, r.horizonX, r.horizonY, r.laneLeftX, r.laneRightX,
                  r.bottomY, r.ldw})
      EXPECT_EQ(v, c.asInt);
    EXPECT_EQ(r.ldwX1, 77);  // engine-only fields are not touched
    float back[VELMORA_RESULTS_COUNT];
    resultsToArray(r, back);
    EXPECT_EQ(back[0], c.asFlag ? 1.0f : 0.0f);
    EXPECT_EQ(back[10], c.asFlag ? 1.0f : 0.0f);
    EXPECT_EQ(back[5], static_cast<float>(c.asInt));
    if (!std::isnan(c.in)) {
      EXPECT_EQ(back[1], c.in);
    }
  }
}

TEST(AnalyzeImageEntry, FrameWithoutColourUsesOneInternalBufferAndNoDrawing) {
  engineReset();
  std::vector<unsigned char> gray(720 * 404, 90);
  std::vector<float> rec = callerRecord();
  drawOnImage = true;
  AnalyzeImage(gray.data(), 720, 404, 10.0f, 50, 0, 2, 0, 0, nullptr,
               rec.data(), 0, 0);
  EXPECT_FALSE(drawOnImage);
  ASSERT_NE(internalBuffer, nullptr);
  unsigned int* first = internalBuffer;
  drawOnImage = true;
  rec = callerRecord();
  AnalyzeImage(gray.data(), 720, 404, 10.0f, 50, 0, 2, 0, 0, nullptr,
               rec.data(), 0, 0);
  EXPECT_EQ(internalBuffer, first);
  EXPECT_FALSE(drawOnImage);
  EXPECT_EQ(rec[10], 0.0f);
  engineReset();
  EXPECT_EQ(internalBuffer, nullptr);
}

// The colour the stages read on a frame without one is a cleared picture, not
// leftover heap contents (the sanitizer build fills fresh heap blocks), so
// the same frames give the same results on every run.
TEST(AnalyzeImageEntry, FrameWithoutColourReadsAClearedPicture) {
  engineReset();
  std::vector<unsigned char> gray(720 * 404, 90);
  for (int frame = 0; frame < 3; ++frame) {
    std::vector<float> rec = callerRecord();
    AnalyzeImage(gray.data(), 720, 404, 10.0f, 50, 0, 2, 0, 0, nullptr,
                 rec.data(), 0, 0);
  }
  ASSERT_NE(internalBuffer, nullptr);
  for (int i = 0; i < 720 * 404; ++i) ASSERT_EQ(internalBuffer[i], 0u) << i;
  engineReset();
}

TEST(AnalyzeImageEntry, ScaleIsTakenFromTheFirstFrameOnly) {
  struct Case {
    int first, later, engine;
  } cases[] = {{0, 2, 1}, {1, 2, 1}, {2, 1, 2}, {7, 1, 2}, {-3, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    engineReset();
    std::vector<unsigned char> gray(640 * 480, 90);
    std::vector<unsigned int> bgra(640 * 480, 0xff5a5a5au);
    std::vector<float> rec = callerRecord();
    AnalyzeImage(gray.data(), 640, 480, 10.0f, 50, 0, c.first, 0, 0, bgra.data(),
                 rec.data(), 0, 0);
    rec = callerRecord();
    AnalyzeImage(gray.data(), 640, 480, 10.0f, 50, 0, c.later, 0, 0, bgra.data(),
                 rec.data(), 0, 0);
    ASSERT_NE(DetectCrash, nullptr);
    EXPECT_EQ(DetectCrash->scale, c.engine);
  }
  engineReset();
}

}  // namespace
