#include "engine/frame/analyze_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/frame/results_data.h"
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

TEST(AnalyzeImageEntry, RecordRoundTrip) {
  engineReset();
  std::vector<unsigned char> gray(640 * 480, 90);
  std::vector<unsigned int> bgra(640 * 480, 0xff5a5a5au);
  std::vector<float> rec = callerRecord();
  rec[0] = 0.5f;   // any non-zero flag counts as night on the way in
  rec[5] = 123.9f; // truncated to 123 on the way in
  rec[9] = 300.0f; // an imposed hood row comes back as sent
  rec[10] = 1.0f;
  AnalyzeImage(gray.data(), 640, 480, 10.0f, 50, 0, 1, 0, 0, bgra.data(),
               rec.data(), 0, 0);
  EXPECT_EQ(rec[9], 300.0f);
  EXPECT_EQ(rec[10], 0.0f);
  EXPECT_TRUE(rec[0] == 0.0f || rec[0] == 1.0f);
}

}  // namespace
