// FAST corners of the road window: where the window lies, which corners of a
// known picture come back, and what happens at the window's limits.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/vehicles/shadow_detector.h"

namespace {

constexpr int kW = 720, kH = 404;

struct CornerRig {
  MY_CAR car;
  Cart lights;
  std::vector<unsigned char> mask, gray;
  std::unique_ptr<shadowDetector> det;
  explicit CornerRig(int scale = 1, unsigned char fill = 20)
      : mask(static_cast<size_t>(kW / scale) * (kH / scale)),
        gray(static_cast<size_t>(kW) * kH, fill),
        det(new shadowDetector(kW, kH, &car, &lights, mask.data(), scale)) {}
  // Random gray levels: corners on nearly every row and column.
  void noise() {
    uint32_t v = 12345;
    for (unsigned char& g : gray) {
      v = v * 1664525u + 1013904223u;
      g = static_cast<unsigned char>(v >> 24);
    }
  }
  void square(int x0, int y0, int x1, int y1, unsigned char v) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) gray[static_cast<size_t>(y) * kW + x] = v;
  }
  int run() {
    det->getFastPointsCur(gray.data(), kW, kH, det->points, det->pointCount);
    return det->pointCount;
  }
};

// Without lanes the window spans rows 247 (5/8 down, less 5) to 363 and the
// columns within 140 of the middle: a bright square there gives its four
// corners, one outside gives none.
TEST(FastCorners, TheCornersOfASquareInTheWindow) {
  CornerRig rig;
  rig.det->topY = -1.0f;
  rig.square(340, 290, 380, 330, 200);  // inside
  rig.square(100, 290, 140, 330, 200);  // left of the column range
  ASSERT_GT(rig.run(), 0);
  const int corners[4][2] = {{340, 290}, {379, 290}, {340, 329}, {379, 329}};
  int near[4] = {};
  for (int i = 0; i < rig.det->pointCount; ++i) {
    const IpointCur& p = rig.det->points[i];
    bool onACorner = false;
    for (int k = 0; k < 4; ++k)
      if (std::abs(p.x - corners[k][0]) <= 3 && std::abs(p.y - corners[k][1]) <= 3) {
        ++near[k];
        onACorner = true;
      }
    EXPECT_TRUE(onACorner) << p.x << "," << p.y;
    EXPECT_GE(p.x, 220);
    EXPECT_LT(p.x, 500);
  }
  for (int k = 0; k < 4; ++k) EXPECT_GE(near[k], 1) << k;
}

// The window follows the lanes' meeting point: rows from five above it (at
// working scale) and columns within 140 of its column.
TEST(FastCorners, TheWindowFollowsTheMeetingPoint) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    CornerRig rig(scale);
    rig.det->topY = 200.0f / scale;  // window from row 195 (190 at scale 2)
    rig.det->topX = 600.0f / scale;  // columns 460 .. 709
    rig.square(480, 210, 520, 240, 200);  // inside
    rig.square(300, 210, 340, 240, 200);  // left of the columns
    rig.square(480, 120, 520, 150, 200);  // above the window
    ASSERT_GT(rig.run(), 0);
    for (int i = 0; i < rig.det->pointCount; ++i) {
      EXPECT_GE(rig.det->points[i].x, 470);
      EXPECT_GE(rig.det->points[i].y, 190 + 3);
    }
  }
}

// Meeting points that put the window past the picture: near the top it
// starts at row 0, near the bottom or far to a side there is nothing to look
// at. No case may throw or read outside the picture.
TEST(FastCorners, WindowsAtThePictureEdges) {
  struct Case {
    float topX, topY;
    bool any;
  } cases[] = {
      {360, 1, true},      // five rows above would be row -4
      {360, 4.9f, true},
      {360, 357, true},    // rows 352 .. 363: 12 rows
      {360, 362, true},    // 7 rows: the fewest the test's circle fits in
      {360, 363, false},   // 6 rows
      {360, 403, false},   // the window would start below its own end
      {360, 1000, false},
      {900, 200, false},   // columns 760 .. 709: none
      {-200, 200, false},  // columns 10 .. -60: none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topX * 10000 + c.topY);
    CornerRig rig;
    rig.noise();
    rig.det->topX = c.topX;
    rig.det->topY = c.topY;
    EXPECT_NO_THROW(rig.run());
    EXPECT_EQ(rig.det->pointCount > 0, c.any);
    for (int i = 0; i < rig.det->pointCount; ++i) {
      EXPECT_GE(rig.det->points[i].y, 3);
      EXPECT_LE(rig.det->points[i].y, kH - 44);
    }
  }
}

// Noise has corners everywhere: the list stops at 3000, in row order then
// column order. Every call builds the list afresh: with the window's first
// rows made flat, the next call's list starts below them.
TEST(FastCorners, NoiseFillsTheListToItsCapInAFixedOrder) {
  CornerRig rig;
  rig.noise();
  rig.det->topY = -1.0f;
  ASSERT_EQ(rig.run(), 3000);
  std::vector<IpointCur> first(rig.det->points, rig.det->points + 3000);
  for (int i = 1; i < 3000; ++i) {
    const IpointCur& a = first[i - 1];
    const IpointCur& b = first[i];
    ASSERT_TRUE(a.y < b.y || (a.y == b.y && a.x < b.x)) << i;
  }
  EXPECT_EQ(first.front().y, 247 + 3);  // the window's first row off its border
  rig.square(0, 0, kW, 300, 20);
  ASSERT_EQ(rig.run(), 3000);
  EXPECT_GE(rig.det->points[0].y, 300 - 3);  // a corner's circle reaches 3 rows
  EXPECT_LT(rig.det->points[0].y, 300 + 3);
  EXPECT_GT(rig.det->points[2999].y, first.back().y);
}

}  // namespace
