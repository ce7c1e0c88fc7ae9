/*
 * Checks the drawing primitives against small buffers. It covers the line iterator that walks the
 * points strictly between two ends, and line and box drawing that write only while the global
 * drawOnImage switch is on and skip pixels outside the picture. It also covers image views whose
 * reads clamp to the nearest pixel and whose out-of-range writes are dropped, and the clamped
 * plane, row and array accessors.
 */
#include "engine/primitives/image_view.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/primitives/buffer_access.h"

namespace {

// Collects the points LineItr visits on a 100-wide buffer, checking at each one that index equals
// y * 100 + x; a walk already done at construction yields nothing, so the ends are never listed.
std::vector<std::pair<int, int>> walk(int x1, int y1, int x2, int y2) {
  std::vector<std::pair<int, int>> points;
  LineItr it(100, x1, y1, x2, y2);
  if (it.done) return points;
  do {
    EXPECT_EQ(it.index, it.y * 100 + it.x);
    points.emplace_back(it.x, it.y);
  } while (it.next());
  return points;
}

TEST(LineItr, ColumnMajorHandlesInnerPointsOnly) {
  LineItr it(100, 0, 0, 5, 2);
  EXPECT_TRUE(it.xMajor);
  // With x as the major axis, y advances 2 / 5 = 0.4 per column and is truncated: columns 1..4
  // give 0.4, 0.8, 1.2 and 1.6, so rows 0, 0, 1 and 1.
  EXPECT_FLOAT_EQ(it.stepY, 0.4f);
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(walk(0, 0, 5, 2), (P{{1, 0}, {2, 0}, {3, 1}, {4, 1}}));
}

TEST(LineItr, RowMajorStepsOneRowAtATime) {
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(walk(10, 10, 9, 14), (P{{9, 11}, {9, 12}, {9, 13}}));
  EXPECT_EQ(walk(3, 8, 3, 5), (P{{3, 7}, {3, 6}}));
}

TEST(LineItr, DegenerateWalksAreDoneAtOnce) {
  struct Case { int x1, y1, x2, y2; };
  // Equal or neighbouring ends, straight or diagonal, leave no inner point, so the iterator starts
  // done and next() stays false.
  for (Case c : {Case{4, 4, 4, 4}, Case{4, 4, 5, 4}, Case{4, 4, 4, 5},
                 Case{4, 4, 3, 4}, Case{4, 4, 5, 5}}) {
    LineItr it(100, Pixel{c.x1, c.y1}, Pixel{c.x2, c.y2});
    EXPECT_TRUE(it.done) << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    EXPECT_FALSE(it.next());
  }
}

class Drawing : public ::testing::Test {
 protected:
  // drawOnImage is a global switch; turning it off again in TearDown keeps it from leaking into
  // later tests.
  void SetUp() override { drawOnImage = true; }
  void TearDown() override { drawOnImage = false; }
  static constexpr int W = 20, H = 12;
  std::vector<unsigned int> pic = std::vector<unsigned int>(W * H, 0);
  int count() const {
    int n = 0;
    for (unsigned int p : pic) n += p != 0;
    return n;
  }
  bool at(int x, int y) const { return pic[y * W + x] != 0; }
};

TEST_F(Drawing, NothingWhileSwitchedOff) {
  drawOnImage = false;
  drawLine(pic.data(), W, 0, 0, 10, 10, 1, 1, H);
  drawRect(pic.data(), W, createRect(1, 1, 5, 5), 1, H);
  EXPECT_EQ(count(), 0);
}

TEST_F(Drawing, LineEndpointsAndSinglePoint) {
  // A zero-length line draws nothing, while a longer one writes both of its ends, unlike LineItr,
  // which stops short of them.
  drawLine(pic.data(), W, 10, 5, 10, 5, 0xff00ff00u, 1, H);
  EXPECT_EQ(count(), 0);
  drawLine(pic.data(), W, 10, 5, 14, 5, 0xff00ff00u, 1, H);
  EXPECT_EQ(count(), 5);
  for (int x = 10; x <= 14; ++x) EXPECT_EQ(pic[5 * W + x], 0xff00ff00u);
}

TEST_F(Drawing, LineWithScaleTwo) {
  std::vector<unsigned int> big(200 * 4, 0);
  // With a scale of 2 every coordinate doubles: row 1 becomes row 2 of the 200-wide buffer, and
  // columns 1..3 become 2..6, which is five pixels.
  drawLine(big.data(), 100, 1, 1, 3, 1, 7, 2, 4);
  for (int x = 0; x < 200; ++x)
    EXPECT_EQ(big[2 * 200 + x], (x >= 2 && x <= 6) ? 7u : 0u) << x;
}

TEST_F(Drawing, PointsOutsideAreSkippedRestDrawn) {
  drawLine(pic.data(), W, -3, 2, 4, 2, 1, 1, H);    // columns -3..4
  EXPECT_EQ(count(), 5);
  drawLine(pic.data(), W, 15, 0, 25, 0, 1, 1, H);   // runs off the right
  EXPECT_EQ(count(), 10);
  drawLine(pic.data(), W, 3, -4, 3, 20, 1, 1, H);   // rows above and below
  // The first line drew columns 0..4 and the second 15..19; the vertical line covers all 12 rows,
  // but (3, 2) was already set by the first.
  EXPECT_EQ(count(), 10 + H - (at(3, 2) ? 1 : 0));
}

TEST_F(Drawing, BoxOutlineSkipsBottomRightCorner) {
  // A 2 x 2 box writes its top row and left column but leaves out (3, 3).
  drawRect(pic.data(), W, createRect(2, 2, 2, 2), 1, H);
  EXPECT_EQ(count(), 3);
  EXPECT_FALSE(at(3, 3));
  pic.assign(pic.size(), 0);
  drawRect(pic.data(), W, createRect(2, 2, 1, 4), 1, H);  // w 1: one column
  EXPECT_EQ(count(), 3);
  pic.assign(pic.size(), 0);
  drawRect(pic.data(), W, createRect(2, 2, 4, 1), 1, H);  // h 1: one row
  EXPECT_EQ(count(), 3);
  pic.assign(pic.size(), 0);
  drawRect(pic.data(), W, 2, 2, 5, 4, 1, H);
  EXPECT_EQ(count(), 3 * 2 + 2 * 2 - 1);  // (2, 2) is shared
  EXPECT_FALSE(at(5, 4));
}

TEST_F(Drawing, BoxesPartlyOutsideAreClipped) {
  // The first box's edges all lie outside the 20 x 12 picture; the second box is cut at column 19
  // and row 11.
  drawRect(pic.data(), W, createRect(-5, -5, 40, 40), 1, H);
  drawRect(pic.data(), W, createRect(15, 8, 10, 10), 1, H);
  EXPECT_TRUE(at(15, 8));
  EXPECT_TRUE(at(19, 8));
}

TEST(CmpIplImage, HalfViewReadsEverySecondPixel) {
  const int w = 9, h = 7;
  std::vector<unsigned char> buf(w * h);
  for (int i = 0; i < w * h; ++i) buf[i] = static_cast<unsigned char>(i);
  CmpIplImage v = makeHalfGrayView(buf.data(), w, h);
  EXPECT_EQ(v.width, 4);
  EXPECT_EQ(v.height, 3);
  EXPECT_EQ(v.fullWidthStep, 8);
  // The subsampled rule steps by fullWidthStep, which for an odd width is
  // one byte shorter than the buffer's rows.
  EXPECT_EQ(grayAt(v, 1, 1), buf[8 * 2 + 2]);
  // Outside reads take the nearest pixel of the view.
  EXPECT_EQ(grayAt(v, -4, -1), grayAt(v, 0, 0));
  EXPECT_EQ(grayAt(v, 99, 99), grayAt(v, 3, 2));
}

TEST(CmpIplImage, ColourViewClampsAndDropsWrites) {
  const int w = 3, h = 2;
  std::vector<unsigned char> buf(w * h * 4, 0);
  CmpIplImage v = makeFullView(buf.data(), w, h, 4);
  // setByteAt takes column, row, channel and value; only this write lands in the buffer.
  setByteAt(v, 2, 1, 2, 200);
  setByteAt(v, 3, 1, 2, 99);   // dropped
  setByteAt(v, -1, 0, 0, 99);  // dropped
  setByteAt(v, 0, 0, 4, 99);   // not a channel: dropped
  EXPECT_EQ(colorAt(v, 2, 1)[2], 200);
  EXPECT_EQ(colorAt(v, 50, 50), colorAt(v, 2, 1));
  int nonzero = 0;
  for (unsigned char b : buf) nonzero += b != 0;
  EXPECT_EQ(nonzero, 1);
}

TEST(BufferAccess, ClampedReadsDroppedWrites) {
  int table[3 * 2] = {1, 2, 3, 4, 5, 6};
  // planeAt clamps both indices: (-1, -1) reads the first entry and (5, 9) the last. Both planeSet
  // calls fall outside and leave every entry as it was.
  EXPECT_EQ(velmora::planeAt(table, 2, 2, 3, -1, -1), 1);
  EXPECT_EQ(velmora::planeAt(table, 2, 2, 3, 5, 9), 6);
  velmora::planeSet(table, 2, 2, 3, 2, 0, 99);
  velmora::planeSet(table, 2, 2, 3, 0, 3, 99);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(table[i], i + 1);
  // tableRow clamps its row index, so 1000 picks the last row and -7 the first. Likewise entryAt
  // clamps to the array's ends, and entrySet at index 4 writes nothing.
  EXPECT_EQ(velmora::tableRow(table, 3, 2, 1000)[1], 6);
  EXPECT_EQ(velmora::tableRow(table, 3, 2, -7)[0], 1);
  float hist[4] = {0.5f, 1.5f, 2.5f, 3.5f};
  EXPECT_EQ(velmora::entryAt(hist, 4, -1), 0.5f);
  EXPECT_EQ(velmora::entryAt(hist, 4, 4), 3.5f);
  velmora::entrySet(hist, 4, 4, 9.0f);
  EXPECT_EQ(hist[3], 3.5f);
}

}  // namespace
