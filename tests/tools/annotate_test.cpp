#include "tools/annotate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

bool isGreen(const cv::Vec4b& p) { return p[1] > 150 && p[0] < 120 && p[2] < 120; }
bool isRed(const cv::Vec4b& p) { return p[2] > 200 && p[1] < 100; }

// Engine coordinates are the analysed picture's: they land on the camera
// frame shifted by the crop column and the 136 rows above the record.
TEST(Annotate, EngineCoordinatesLandOnTheCameraFrame) {
  for (int cropX : {0, 120, 240}) {
    cv::Mat frame(540, 960, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    ReplayRow row;
    for (float& v : row.values) v = 0.0f;
    row.values[kResHorizonX] = 300;
    row.values[kResHorizonY] = 134;
    row.values[kResLaneLeftX] = -60;  // left of the picture: still drawn to its foot
    row.values[kResLaneRightX] = 700;
    row.values[kResDistance] = 20.0f;
    row.values[kResCarX] = 310;
    const MyRect box{280, 100, 60, 50};
    annotateFrame(frame, row, cropX, &box);
    // Halfway down each lane line.
    const int hx = 300 + cropX, hy = 134 + 136;
    for (int foot : {-60 + cropX, 700 + cropX}) {
      const int mx = (hx + foot) / 2, my = (hy + 539) / 2;
      if (mx < 0) continue;
      EXPECT_TRUE(isGreen(frame.at<cv::Vec4b>(my, mx))) << "crop " << cropX << " foot " << foot;
    }
    EXPECT_TRUE(isRed(frame.at<cv::Vec4b>(530, 310 + cropX))) << "crop " << cropX;
    EXPECT_TRUE(isRed(frame.at<cv::Vec4b>(100 + 136, 310 + cropX))) << "crop " << cropX;
    EXPECT_TRUE(isRed(frame.at<cv::Vec4b>(120 + 136, 280 + cropX))) << "crop " << cropX;
  }
}

TEST(Annotate, NothingFoundDrawsNoLanesOrCar) {
  cv::Mat frame(540, 960, CV_8UC4, cv::Scalar(0, 0, 0, 255));
  ReplayRow row;
  for (float& v : row.values) v = -1.0f;
  row.values[kResDistance] = 0.0f;
  row.values[kResLdw] = std::nanf("");  // never reaches an int conversion
  const MyRect box{280, 100, 60, 50};
  annotateFrame(frame, row, 0, &box);
  for (int y = 150; y < 540; y += 7)
    for (int x = 5; x < 955; x += 7) {
      const cv::Vec4b p = frame.at<cv::Vec4b>(y, x);
      ASSERT_FALSE(isGreen(p) || isRed(p)) << x << "," << y;
    }
}

}  // namespace
}  // namespace velmora
