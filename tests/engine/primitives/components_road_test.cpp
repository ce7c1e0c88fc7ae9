/*
 * Checks components on real road photos: each named picture is loaded and cropped by RoadFrame,
 * shrunk to a half-resolution gray view, thresholded above 190 into a 255/0 mask, and labelled
 * inside a margin window. The tallest component on each half is then taken as that side's painted
 * line, and getDirection must give it the expected lane side and a moderate slope of the right
 * sign.
 */
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <string>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/components.h"
#include "tests/engine/road_frames.h"

namespace {

// A road picture as the engine gets it: the crop of a 960 x 540 frame.
struct RoadFrame {
  static constexpr int W = kCropWidth, H = kCropHeight;
  std::vector<unsigned int> bgra;
  std::vector<unsigned char> gray;
  bool load(const std::string& name) {
    cv::Mat scaled;
    const cv::Mat crop = cropCameraPicture(cv::imread(roadFile(name)), 0, scaled);
    // An empty crop, as when the file cannot be read, returns false before either plane is filled.
    if (crop.empty()) return false;
    toEnginePlanes(crop, bgra, gray);
    return true;
  }
};

class ComponentsOnRoad : public ::testing::TestWithParam<const char*> {};

TEST_P(ComponentsOnRoad, PaintedLinesLeanTowardsTheHorizon) {
  engineReset();
  RoadFrame f;
  REQUIRE_FOOTAGE(f.load(GetParam()), GetParam());
  const CmpIplImage half = makeHalfGrayView(f.gray.data(), RoadFrame::W, RoadFrame::H);
  // Mask pixels are 255 or 0, so every marked pixel clears the minPeak of 120 set below.
  std::vector<unsigned char> mask(static_cast<size_t>(half.width) * half.height);
  for (int y = 0; y < half.height; ++y)
    for (int x = 0; x < half.width; ++x)
      mask[static_cast<size_t>(y) * half.width + x] = grayAt(half, x, y) > 190 ? 255 : 0;
  Analyze a(mask.data(), half.width, half.height);
  // The window leaves out 20 columns at each side, the top 60 rows and the bottom 10 rows.
  a.left = 20;
  a.right = half.width - 20;
  a.top = 60;
  a.bottom = half.height - 10;
  a.minPeak = 120;
  a.minArea = 10;
  a.mode = 99;
  a.rowStep = 1;
  a.markingByLines();
  a.sortCmpYplace();
  ASSERT_GT(a.compCount, 1);
  // The tallest marking of each half of the picture: the left line leans
  // left going down, the right line right.
  Cmp* left = nullptr;
  Cmp* right = nullptr;
  for (int i = 0; i < a.compCount; ++i) {
    Cmp* c = a.comps[i];
    // The reference binds to left or right, so the update below changes that pointer; a centre
    // exactly at half the width counts as right.
    Cmp*& side = c->CenterBox().x < half.width / 2 ? left : right;
    if (side == nullptr || c->Dy() > side->Dy()) side = c;
  }
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  float x1, y1, x2, y2;
  const float ls = left->getDirection(half, x1, y1, x2, y2);
  EXPECT_EQ(left->laneSide, 0);
  // Slopes between 0.3 and 2 in size: the left line negative, the right positive.
  EXPECT_LT(ls, -0.3f);
  EXPECT_GT(ls, -2.0f);
  EXPECT_LE(y1, y2);
  const float rs = right->getDirection(half, x1, y1, x2, y2);
  EXPECT_EQ(right->laneSide, 1);
  EXPECT_GT(rs, 0.3f);
  EXPECT_LT(rs, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(DayPictures, ComponentsOnRoad,
                         ::testing::Values("solidWhiteRight.jpg", "solidWhiteCurve.jpg",
                                           "whiteCarLaneSwitch.jpg", "solidYellowCurve.jpg"));

}  // namespace
