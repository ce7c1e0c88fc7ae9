#ifndef VELMORA_TESTS_ENGINE_ROAD_FRAMES_H
#define VELMORA_TESTS_ENGINE_ROAD_FRAMES_H

// Pictures as the engine receives them, shared by the engine's tests: the
// frame record's two planes (B,G,R,A words and gray) and its crop of a
// 960 x 540 camera picture (rows 136..539, 720 columns).

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "tests/footage.h"

constexpr int kCameraWidth = 960, kCameraHeight = 540;
constexpr int kCropWidth = 720, kCropHeight = 404, kCropFirstRow = 136;

// The frame record's gray rule.
inline unsigned char lumaOf(int b, int g, int r) {
  return static_cast<unsigned char>((28 * b + 151 * g + 77 * r) / 256);
}

inline unsigned int packBgra(int b, int g, int r) {
  return static_cast<unsigned int>(b) | (static_cast<unsigned int>(g) << 8) |
         (static_cast<unsigned int>(r) << 16) | 0xFF000000u;
}

#ifdef VELMORA_ROAD_DATA
inline std::string roadFile(const std::string& name) {
  return std::string(VELMORA_ROAD_DATA) + "/" + name;
}
#endif


// The engine's part of a camera picture: a picture of another size is scaled
// to 960 x 540 first; the crop starts at `firstColumn` (0 on the phone).
// Returns a view into `scaled` (or `camera`); empty for an empty picture.
inline cv::Mat cropCameraPicture(const cv::Mat& camera, int firstColumn,
                                 cv::Mat& scaled) {
  if (camera.empty()) return cv::Mat();
  scaled = camera;
  if (camera.cols != kCameraWidth || camera.rows != kCameraHeight)
    cv::resize(camera, scaled, cv::Size(kCameraWidth, kCameraHeight), 0, 0,
               cv::INTER_AREA);
  return scaled(cv::Rect(firstColumn, kCropFirstRow, kCropWidth, kCropHeight));
}

// A whole BGR picture as the frame record's two planes.
inline void toEnginePlanes(const cv::Mat& bgr, std::vector<unsigned int>& bgra,
                           std::vector<unsigned char>& gray) {
  bgra.resize(static_cast<size_t>(bgr.cols) * bgr.rows);
  gray.resize(bgra.size());
  for (int y = 0; y < bgr.rows; ++y) {
    const cv::Vec3b* row = bgr.ptr<cv::Vec3b>(y);
    for (int x = 0; x < bgr.cols; ++x) {
      const size_t i = static_cast<size_t>(y) * bgr.cols + x;
      bgra[i] = packBgra(row[x][0], row[x][1], row[x][2]);
      gray[i] = lumaOf(row[x][0], row[x][1], row[x][2]);
    }
  }
}

#endif
