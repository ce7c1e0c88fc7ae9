// Real road footage through the engine's entry, framed as the driving screen
// frames it: from a 960x540 camera frame rows 136..539 and the left 720
// columns; 640x480 frames whole.

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "engine/frame/analyze_image.h"
#include "engine/frame/engine_reset.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"
#include "tests/engine/road_frames.h"

namespace {

// Opening the file for reading is used as the existence test.
bool exists(const std::string& path) { return std::ifstream(path).good(); }

struct Clip {
  const char* file;
  int w, h;
};

// Lets gtest print a clip as "file at WxH" in failure messages.
void PrintTo(const Clip& c, std::ostream* os) {
  *os << c.file << " at " << c.w << "x" << c.h;
}

// Resetting before and after each clip means one clip's tracking state neither feeds into nor
// survives past the next.
class RoadClip : public ::testing::TestWithParam<Clip> {
 protected:
  void SetUp() override { engineReset(); }
  void TearDown() override { engineReset(); }
};

TEST_P(RoadClip, EveryFrameComesBackWithASaneRecord) {
  const Clip c = GetParam();
  const std::string path = roadFile(c.file);
  REQUIRE_FOOTAGE(exists(path), path);
  cv::VideoCapture cap(path);
  REQUIRE_FOOTAGE(cap.isOpened(), "cannot decode " + std::string(path));
  std::vector<unsigned int> bgra;
  std::vector<unsigned char> gray;
  float rec[VELMORA_RESULTS_COUNT] = {};
  cv::Mat frame;
  int n = 0;
  while (cap.read(frame)) {
    cv::Mat scaled, picture;
    // Frames of the crop width are cut from the camera frame as the header comment describes.
    // Other sizes are resized whole.
    if (c.w == kCropWidth)
      picture = cropCameraPicture(frame, 0, scaled);
    else
      cv::resize(frame, picture, cv::Size(c.w, c.h));
    toEnginePlanes(picture, bgra, gray);
    // Frames are 120000 clock units apart, starting at zero.
    setEngineClock(static_cast<int64_t>(n) * 120000);
    // Inputs are restored before every call because the engine writes its results into the same
    // record. rec[9] at 0 imposes no hood row.
    rec[1] = rec[2] = rec[3] = 0.0f;
    rec[5] = rec[6] = rec[7] = rec[8] = -1.0f;
    rec[9] = 0.0f;
    AnalyzeImage(gray.data(), c.w, c.h, 8.3f, 90, 0, 2, 0, 0, bgra.data(), rec,
                 c.w == 720 ? 120 : 0, c.w == 720 ? 68 : 0);
    for (int i = 0; i < VELMORA_RESULTS_COUNT; ++i)
      ASSERT_TRUE(std::isfinite(rec[i])) << "frame " << n << " value " << i;
    EXPECT_EQ(rec[9], 0.0f);
    EXPECT_EQ(rec[10], 0.0f);
    // Day footage: the horizon row the engine reports lies in the picture.
    if (rec[6] != -1.0f) {
      EXPECT_GE(rec[6], 0.0f);
      EXPECT_LT(rec[6], static_cast<float>(c.h));
    }
    ++n;
  }
  EXPECT_GT(n, 0);
  // With both lines seen, the lanes-of-interest tables were rebuilt from
  // them and the followed-car record carries their angles.
  if (rec[7] != -1.0f && rec[8] != -1.0f) {
    // Midpoint of the two reported columns, checked 40 rows above the bottom.
    const int mid = static_cast<int>((rec[7] + rec[8]) / 2.0f);
    EXPECT_TRUE(isInLaneOfInterest(mid, c.h - 40));
    EXPECT_TRUE(isInLaneOfInterestCur(mid, c.h - 40));
    ASSERT_NE(DetectCrash, nullptr);
    EXPECT_GT(DetectCrash->myCar->leftLaneAngle, 0.0f);
    EXPECT_GT(DetectCrash->myCar->rightLaneAngle, 0.0f);
  }
}

const Clip kClips[] = {{"solidWhiteRight.mp4", 720, 404},
                       {"test_video.mp4", 640, 480}};

// Names each instance by its size, e.g. "720x404". The two clips differ in size, so the names stay
// unique.
INSTANTIATE_TEST_SUITE_P(Footage, RoadClip, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<Clip>& info) {
                           return std::to_string(info.param.w) + "x" +
                                  std::to_string(info.param.h);
                         });

}  // namespace
