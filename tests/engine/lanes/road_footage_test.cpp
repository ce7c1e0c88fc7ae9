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
    s.departures += results[kLdw] != 0.0f;
  }
  if (last) std::copy(results, results + 12, last);
  engineReset();
  return s;
}

bool haveFootage() {
  return cv::VideoCapture(kRoad + "/solidWhiteRight.mp4").isOpened();
}

bool haveStill(const std::string& name) {
  return !cv::imread(kRoad + "/" + name, cv::IMREAD_COLOR).empty();
}

TEST(RoadFootage, ClipCentredCropFindsBothLinesOnNearlyEveryFrame) {
  REQUIRE_FOOTAGE(haveFootage(), kRoad + "/solidWhiteRight.mp4");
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
  EXPECT_GE(centred.share(), 0.95);
  EXPECT_GE(phone.share(), 0.95);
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
  REQUIRE_FOOTAGE(haveFootage(), kRoad + "/solidWhiteRight.mp4");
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
  REQUIRE_FOOTAGE(haveStill("test2.jpg"), kRoad + "/test2.jpg");
  float results[12] = {0};
  const Share s = runStill(kRoad + "/test2.jpg", 0, results);
  EXPECT_GE(s.share(), 0.9);
  // The vanishing point of the lane, measured by hand on the crop.
  EXPECT_NEAR(results[kHorizonX], 466, 15);
  EXPECT_NEAR(results[kHorizonY], 183, 15);
}

// Each day still held in front of the engine: where both lines are found
// (all or nothing on a still) they must be found on every settled frame, and
// a car standing still in its lane never departs from it. The stills left
// without lines fail on the cold-start rules (tree-shadowed concrete, short
// far dashes, a right line that ends far above the bottom); they are only
// printed, so that finding them later does not fail the test.
struct StillCase {
  const char* name;
  bool centred;  // both lines on the centred crop
  bool phone;    // both lines on the crop from camera column 0
};

TEST(RoadFootage, DayStillsKeepTheirLines) {
  const StillCase stills[] = {
      {"solidWhiteCurve.jpg", true, true},     {"solidWhiteRight.jpg", false, true},
      {"solidYellowCurve.jpg", true, true},    {"solidYellowCurve2.jpg", true, true},
      {"solidYellowLeft.jpg", true, false},    {"whiteCarLaneSwitch.jpg", false, false},
      {"straight_lines1.jpg", false, true},    {"straight_lines2.jpg", true, true},
      {"test1.jpg", false, false},             {"test2.jpg", true, true},
      {"test3.jpg", true, false},              {"test4.jpg", false, false},
      {"test5.jpg", false, false},             {"test6.jpg", true, true},
  };
  int found = 0;
  for (const StillCase& c : stills) {
    REQUIRE_FOOTAGE(haveStill(c.name), kRoad + "/" + c.name);
    const Share centred = runStill(kRoad + "/" + c.name, 120);
    const Share phone = runStill(kRoad + "/" + c.name, 0);
    std::printf("%-24s both lines: centred %.0f%%, column 0 %.0f%%\n", c.name,
                100 * centred.share(), 100 * phone.share());
    SCOPED_TRACE(c.name);
    ASSERT_EQ(centred.frames, 30 - kSettle);
    if (c.centred) {
      EXPECT_EQ(centred.both, centred.frames);
    }
    if (c.phone) {
      EXPECT_EQ(phone.both, phone.frames);
    }
    found += (centred.both == centred.frames) + (phone.both == phone.frames);
    EXPECT_EQ(centred.departures, 0);
    EXPECT_EQ(phone.departures, 0);
  }
  std::printf("stills with both lines: %d of %d crops\n", found, 2 * 14);
}

}  // namespace
