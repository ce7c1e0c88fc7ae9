// The edge mask's row test (row pointers, a block of samples at a time)
// against the one-pixel edge test it stands for, on road pictures and on
// noise, at the rows and columns where the one-pixel test clamps its reads.

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <random>
#include <string>
#include <vector>

#include "engine/lanes/find_lanes.h"
#include "tests/engine/road_frames.h"

namespace {

struct EdgeSettings {
  int thr, contrast;
};

// Every row of the picture at both steps, over the detector's columns and
// over columns reaching the sides: the row test gives the one-pixel test's
// answer for every sample, and its count.
void expectRowsMatch(const CmpIplImage& gray, const EdgeSettings& e) {
  const int W = gray.width;
  struct Span {
    int first, end;
  };
  const Span spans[] = {{40, W - 40}, {0, W}, {1, W - 1}, {2, W - 2}, {41, W - 43}};
  std::vector<unsigned char> out(static_cast<size_t>(W) + 1);
  for (int step : {2, 4}) {
    for (const Span& s : spans) {
      for (int y = 0; y < gray.height; ++y) {
        std::fill(out.begin(), out.end(), 7);
        const int found =
            laneEdgeRow(gray, y, s.first, s.end, step, e.thr, e.contrast, 253, out.data());
        int want = 0, k = 0;
        for (int x = s.first; x < s.end; x += step, ++k) {
          const bool edge = isLaneEdge(gray, x, y, e.thr, e.contrast);
          want += edge ? 1 : 0;
          ASSERT_EQ(out[k], edge ? 253 : 0)
              << "step " << step << " row " << y << " column " << x << " span " << s.first;
        }
        ASSERT_EQ(out[k], 7) << "written past the samples, step " << step << " row " << y;
        ASSERT_EQ(found, want) << "step " << step << " row " << y << " span " << s.first;
        ASSERT_EQ(laneEdgeRow(gray, y, s.first, s.end, step, e.thr, e.contrast, 253, nullptr),
                  want);
      }
    }
  }
}

const EdgeSettings kSettings[] = {{0, 5}, {60, 12}, {90, 22}, {140, 6}, {10, 0}};

TEST(LaneEdgeRow, MatchesTheOnePixelTestOnRoadPictures) {
  for (const char* name : {"solidWhiteRight.jpg", "test4.jpg", "straight_lines2.jpg"}) {
    SCOPED_TRACE(name);
    cv::Mat scaled;
    const cv::Mat crop = cropCameraPicture(cv::imread(roadFile(name)), 0, scaled);
    REQUIRE_FOOTAGE(!crop.empty(), roadFile(name));
    std::vector<unsigned int> bgra;
    std::vector<unsigned char> gray;
    toEnginePlanes(crop, bgra, gray);
    const CmpIplImage view = makeFullView(gray.data(), kCropWidth, kCropHeight, 1);
    for (const EdgeSettings& e : kSettings) {
      SCOPED_TRACE(e.thr);
      expectRowsMatch(view, e);
    }
  }
}

// Noise reaches every difference from -255 to 255; the small pictures leave
// fewer samples than one block, or none inside the sides.
TEST(LaneEdgeRow, MatchesTheOnePixelTestOnNoiseOfAnySize) {
  std::mt19937 rng(404);
  for (const std::pair<int, int>& size :
       {std::pair<int, int>{640, 480}, {97, 23}, {84, 9}, {5, 5}, {3, 40}}) {
    SCOPED_TRACE(size.first);
    std::vector<unsigned char> gray(static_cast<size_t>(size.first) * size.second);
    for (unsigned char& v : gray) v = static_cast<unsigned char>(rng() & 0xFF);
    const CmpIplImage view = makeFullView(gray.data(), size.first, size.second, 1);
    for (const EdgeSettings& e : kSettings) {
      SCOPED_TRACE(e.thr);
      expectRowsMatch(view, e);
    }
  }
}

}  // namespace
