// The lane detector on real day highway footage, cropped as the frame record
// crops the camera picture (rows 136..539 of 960 x 540, 720 columns), once
// from camera column 0 as the phone does and once centred (columns
// 120..839), since this camera sits in the middle of the car.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "engine/frame/engine_reset.h"
#include "engine/lanes/find_lanes.h"
#include "engine/vehicles/detect_crash.h"
#include "tests/engine/lanes/synthetic_road.h"
#include "tests/engine/road_frames.h"

namespace {

const std::string kRoad = VELMORA_ROAD_DATA;
constexpr int kW = 720, kH = 404;

// The engine's crop of a camera picture, from camera column `firstColumn`.
RoadFrame cropFrame(const cv::Mat& camera, int firstColumn) {
  cv::Mat scaled;
  RoadFrame f;
  toEnginePlanes(cropCameraPicture(camera, firstColumn, scaled), f.bgra, f.gray);
  return f;
}

struct Share {
  int frames = 0, both = 0;
  int fresh = 0;       // frames whose lane geometry was accepted anew
  int departures = 0;  // frames that reported a lane departure
  double share() const { return frames > 0 ? double(both) / frames : 0.0; }
};

// Frames before tracking has settled are not counted.
constexpr int kSettle = 10;

Share runClip(const std::string& path, int firstColumn,
              std::vector<std::vector<float>>* perFrame = nullptr) {
  Share s;
  cv::VideoCapture clip(path);
  if (!clip.isOpened()) return s;
  engineReset();
  float results[12] = {0};
  cv::Mat camera;
  for (int i = 0; clip.read(camera); ++i) {
    RoadFrame f = cropFrame(camera, firstColumn);
    analyzeLikeTheApp(f, kW, kH, 90, results);
    if (perFrame) perFrame->emplace_back(results, results + 12);
    if (i < kSettle) continue;
    ++s.frames;
    s.both += results[kLaneLeft] != -1.0f && results[kLaneRight] != -1.0f;
    s.fresh += DetectCrash->findLanes->framesSincePair == 0;
    s.departures += results[kLdw] != 0.0f;
  }
  engineReset();
  return s;
}

// A still is held in front of the engine as a short steady sequence; `last`
// (12 values) receives the results of its last frame.
Share runStill(const std::string& path, int firstColumn, float* last = nullptr) {
  Share s;
  const cv::Mat camera = cv::imread(path, cv::IMREAD_COLOR);
  if (camera.empty()) return s;
  engineReset();
  float results[12] = {0};
  for (int i = 0; i < 30; ++i) {
    RoadFrame f = cropFrame(camera, firstColumn);
    analyzeLikeTheApp(f, kW, kH, 90, results);
    if (i < kSettle) continue;
    ++s.frames;
    s.both += results[kLaneLeft] != -1.0f && results[kLaneRight] != -1.0f;
  }
  if (last) std::copy(results, results + 12, last);
  engineReset();
  return s;
}

bool haveFootage() {
  return cv::VideoCapture(kRoad + "/solidWhiteRight.mp4").isOpened();
}

TEST(RoadFootage, ClipCentredCropFindsBothLinesOnNearlyEveryFrame) {
  if (!haveFootage()) GTEST_SKIP() << "road footage not found under " << kRoad;
  const Share centred = runClip(kRoad + "/solidWhiteRight.mp4", 120);
  const Share phone = runClip(kRoad + "/solidWhiteRight.mp4", 0);
  std::printf("solidWhiteRight.mp4 both lines: centred %d/%d (%.1f%%), column 0 %d/%d (%.1f%%)\n",
              centred.both, centred.frames, 100 * centred.share(), phone.both,
              phone.frames, 100 * phone.share());
  std::printf("solidWhiteRight.mp4 geometry accepted anew: centred %d/%d, column 0 %d/%d\n",
              centred.fresh, centred.frames, phone.fresh, phone.frames);
  // The shorter clip of the tree-shadowed road, for comparison only.
  const Share shadowed = runClip(kRoad + "/test_video.mp4", 120);
  std::printf("test_video.mp4 both lines: centred %d/%d (%.1f%%), accepted anew %d, departures %d\n",
              shadowed.both, shadowed.frames, 100 * shadowed.share(), shadowed.fresh,
              shadowed.departures);
  RecordProperty("centred_share", std::to_string(centred.share()));
  RecordProperty("column0_share", std::to_string(phone.share()));
  EXPECT_GE(centred.share(), 0.9);
  // The car keeps its lane all through the clip.
  EXPECT_EQ(centred.departures, 0);
  EXPECT_EQ(phone.departures, 0);
}

// Painted line columns on the crop's last even row (402), measured by hand
// on the centred crop of three frames of the clip (a dashed line is carried
// along its dashes to that row; the right line of frame 200 leaves the
// picture before it and is carried out of it).
struct HandMeasure {
  int frame;
  int left, right;
};

TEST(RoadFootage, ClipColumnsLieOnThePaintedLines) {
  if (!haveFootage()) GTEST_SKIP() << "road footage not found under " << kRoad;
  const HandMeasure measured[] = {
      {40, 33, 719},
      {120, 20, 718},
      {200, 73, 760},
  };
  std::vector<std::vector<float>> perFrame;
  runClip(kRoad + "/solidWhiteRight.mp4", 120, &perFrame);
  ASSERT_GT(perFrame.size(), 200u);
  for (const HandMeasure& m : measured) {
    const std::vector<float>& r = perFrame[m.frame];
    std::printf("frame %d: left %.0f (painted %d), right %.0f (painted %d), horizon (%.0f, %.0f)\n",
                m.frame, r[kLaneLeft], m.left, r[kLaneRight], m.right, r[kHorizonX],
                r[kHorizonY]);
    SCOPED_TRACE(m.frame);
    // The published columns are 12-frame means, so they trail a moving line.
    EXPECT_NEAR(r[kLaneLeft], m.left, 20);
    EXPECT_NEAR(r[kLaneRight], m.right, 20);
    // The lines meet where the road vanishes, just under the far hills.
    EXPECT_NEAR(r[kHorizonX], 360, 15);
    EXPECT_NEAR(r[kHorizonY], 165, 15);
  }
}

// A cold start on a still whose right line shows only short, nearly flat far
// dashes: they must count as lane pieces so the pair meets where the road
// vanishes.
TEST(RoadFootage, ColdStartPairsTheFlatFarDashes) {
  if (!haveFootage()) GTEST_SKIP() << "road footage not found under " << kRoad;
  float results[12] = {0};
  const Share s = runStill(kRoad + "/test2.jpg", 0, results);
  ASSERT_GT(s.frames, 0) << "test2.jpg not readable under " << kRoad;
  EXPECT_GE(s.share(), 0.9);
  // The vanishing point of the lane, measured by hand on the crop.
  EXPECT_NEAR(results[kHorizonX], 466, 15);
  EXPECT_NEAR(results[kHorizonY], 183, 15);
}

TEST(RoadFootage, DayStills) {
  if (!haveFootage()) GTEST_SKIP() << "road footage not found under " << kRoad;
  const char* stills[] = {"solidWhiteCurve.jpg", "solidWhiteRight.jpg",
                          "solidYellowCurve.jpg", "solidYellowCurve2.jpg",
                          "solidYellowLeft.jpg", "whiteCarLaneSwitch.jpg",
                          "straight_lines1.jpg", "straight_lines2.jpg",
                          "test1.jpg", "test2.jpg", "test3.jpg",
                          "test4.jpg", "test5.jpg", "test6.jpg"};
  for (const char* name : stills) {
    const Share centred = runStill(kRoad + "/" + name, 120);
    const Share phone = runStill(kRoad + "/" + name, 0);
    std::printf("%-24s both lines: centred %.0f%%, column 0 %.0f%%\n", name,
                100 * centred.share(), 100 * phone.share());
  }
}

}  // namespace
