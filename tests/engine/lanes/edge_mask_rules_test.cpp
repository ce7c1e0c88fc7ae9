// The edge mask's choices (brightness threshold, labelled rows, cuts) on a
// plain gray road, the mask step run on its own with the detector's state
// set by the test, each row of a table moving one rule across its bound.

#include <gtest/gtest.h>

#include <vector>

#include "engine/lanes/lane_frame.h"
#include "engine/primitives/scene_tables.h"
#include "tests/engine/lanes/detector_rig.h"

namespace {

// A detector of any frame size in front of a plain road of gray 90.
struct EdgeMaskBench {
  int W, H;
  std::vector<unsigned char> gray, mask;
  std::vector<unsigned int> colour;
  MY_CAR car;
  ResultsData results{};
  FindLanes lanes;
  LaneFrame f;

  explicit EdgeMaskBench(int w = 720, int h = 404)
      : W(w),
        H(h),
        gray(static_cast<size_t>(w) * h, 90),
        mask(static_cast<size_t>(w / 2) * (h / 2)),
        colour(static_cast<size_t>(w) * h, packBgra(90, 90, 90)),
        lanes(w, h, mask.data()) {
    engineReset();
    initComps(w / 2, h / 2);
    car.scale[0] = car.scale[1] = 1;
    lanes.car = &car;
    lanes.gray = gray.data();
    lanes.results = &results;
    lanes.speed = 80;
  }
  ~EdgeMaskBench() { engineReset(); }

  // Last frame's lines meet at (180, 98) of the work image.
  void withLanes() {
    lanes.leftX = 65;
    lanes.rightX = 295;
    lanes.leftY = lanes.rightY = 201;
    lanes.topX = 180;
    lanes.topY = 98;
  }

  void fillGray(int value) { std::fill(gray.begin(), gray.end(), static_cast<unsigned char>(value)); }

  // A road whose texture figure is 8: the pixel two columns right of the
  // middle is 8 brighter on the rows the texture reads.
  void roughRoad() {
    for (int y = H - 72; y <= H - 50; ++y) gray[static_cast<size_t>(y) * W + W / 2 + 2] = 98;
  }

  // A bright vertical stripe (full columns x0..x0 + 5) over the lower half.
  void stripe(int x0) {
    for (int y = H / 2; y < H; ++y)
      for (int x = x0; x < x0 + 6; ++x) gray[static_cast<size_t>(y) * W + x] = 230;
  }

  bool build(int horizonY, bool night = false) {
    f.work = makeHalfGrayView(gray.data(), W, H);
    f.grayFull = makeFullView(gray.data(), W, H, 1);
    f.colour = makeFullView(reinterpret_cast<unsigned char*>(colour.data()), W, H, 4);
    f.isNightFrame = night;
    f.nightPad = night ? 15 : 0;
    int hx = W / 2, hy = horizonY;
    return lanes.buildEdgeMask(f, hx, hy);
  }

  bool rowMarked(int row) const {
    for (int x = 0; x < W / 2; ++x)
      if (mask[static_cast<size_t>(row) * (W / 2) + x] != 0) return true;
    return false;
  }
};

// By day with lanes, a road so dark that 1.2 times its gray stays at 69 or
// below asks for 10 more (1.2 x 58 + 10 = 79); at 70 and above it is taken
// as it is.
TEST(EdgeMaskThreshold, DarkRoadByDayGetsTenMore) {
  struct Case {
    int road;
    int thr;
  } cases[] = {{58, 79}, {59, 70}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    EdgeMaskBench b;
    b.withLanes();
    b.fillGray(c.road);
    ASSERT_TRUE(b.build(202));
    EXPECT_EQ(b.f.thr, c.thr);
  }
}

// At night with lanes, the marking levels last seen set the threshold: 40
// when both sides' levels are over 80, 70 when both are over 150. The road
// is rough enough (texture 8) to keep the threshold of a smooth dark road
// out of the way.
TEST(EdgeMaskThreshold, AtNightBothSidesLevelsSetIt) {
  struct Case {
    int left, right;
    int thr;
  } cases[] = {{200, 151, 70}, {200, 150, 40}, {151, 200, 70}, {150, 200, 40}, {200, 81, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    SCOPED_TRACE(c.right);
    EdgeMaskBench b;
    b.withLanes();
    b.roughRoad();
    b.lanes.markLevel[0] = c.left;
    b.lanes.markLevel[1] = c.right;
    ASSERT_TRUE(b.build(202, true));
    EXPECT_EQ(b.f.thr, c.thr);
  }
}

// Without lanes on a road with few edges the search starts from the first
// guess, which lies too near the bottom: the rows are then taken from the
// horizon, and when those leave too much road below, from the picture's
// middle: 60 rows above the bottom of the work image, and 10 rows kept free
// above the bottom, or 100 and 20 when the middle of the picture is bright
// (blue + 3 red + 6 green over 1009) and its bottom not white.
TEST(EdgeMaskRows, WithoutLanesRowsComeFromTheMiddleOfThePicture) {
  struct Case {
    const char* name;
    int blue;  // of the middle pixel; its red and green are 100
    int cropWidth;
    int maskTop, lower;
  } cases[] = {
      {"middle 1009", 109, 0, 122, 192},
      {"middle 1010", 110, 0, 82, 182},
      {"a crop: the mask starts 40 rows higher", 109, 1, 82, 192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeMaskBench b;
    b.colour[static_cast<size_t>(b.H / 2) * b.W + b.W / 2] = packBgra(c.blue, 100, 100);
    // The bottom's luma: 200.
    b.colour[static_cast<size_t>(b.H - 20) * b.W + b.W / 2] = packBgra(80, 80, 80);
    setWidthOffset(c.cropWidth);
    ASSERT_TRUE(b.build(202));
    EXPECT_EQ(b.f.maskTop, c.maskTop);
    EXPECT_EQ(b.f.lower, c.lower);
    EXPECT_EQ(b.f.v, b.H / 2 - c.lower);
  }
}

// A horizon so low that the road below it is short (640 x 480, the hood
// row imposed at 460): the search starts at the horizon and the labelled
// rows reach the picture's bottom, unless the horizon lies within 40 work
// rows of the bottom; then the search starts 40 rows higher and 4 rows are
// kept free above the bottom.
TEST(EdgeMaskRows, LowHorizonKeepsTheBottomRowsOnlyWhenNearTheBottom) {
  struct Case {
    int horizonY;
    int maskTop, v;
  } cases[] = {{400, 180, 0}, {402, 141, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizonY);
    EdgeMaskBench b(640, 480);
    b.results.bottomY = 460;
    ASSERT_TRUE(b.build(c.horizonY));
    EXPECT_EQ(b.f.maskTop, c.maskTop);
    EXPECT_EQ(b.f.v, c.v);
    EXPECT_EQ(b.f.lower, 230);
  }
}

// A small picture (320 x 240) whose lower rows are busy with edges: the
// search runs down past them to the bottom, too near it, and the rows are
// taken from the horizon; a horizon within the top third of the work rows
// (under row 40) leaves them to the middle of the picture instead, 60 rows
// above the bottom, even though the road below it is short enough.
TEST(EdgeMaskRows, HorizonInTheTopThirdOfASmallPictureGivesWayToTheMiddle) {
  struct Case {
    int horizonY;  // full resolution
    int maskTop;
  } cases[] = {{78, 40}, {80, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizonY);
    EdgeMaskBench b(320, 240);
    // An edge at every sample of the rows from 160 down: rows 4k bright,
    // rows 4k + 2 bright every eighth column, so that one of the two
    // diagonals of each sample runs from bright to dark.
    for (int y = 160; y < b.H; ++y)
      for (int x = 0; x < b.W; ++x) {
        const bool bright = y % 4 == 0 || (y % 4 == 2 && x % 8 == 6);
        b.gray[static_cast<size_t>(y) * b.W + x] = bright ? 250 : 20;
      }
    ASSERT_TRUE(b.build(c.horizonY));
    ASSERT_GT(b.f.n, 1000);
    EXPECT_EQ(b.f.maskTop, c.maskTop);
    EXPECT_EQ(b.f.lower, 110);
  }
}

// By day the row of the followed car's shadow box is cut out of the mask
// while the car is followed by its shadow (mode 0), so that a marking does
// not join the car above it.
TEST(EdgeMaskCuts, ShadowCarRowIsCutOnlyWhileFollowedByItsShadow) {
  struct Case {
    const char* name;
    int boxWidth, mode;
    bool cut;
  } cases[] = {
      {"shadow box, shadow mode", 80, 0, true},
      {"shadow box, lights mode", 80, 1, false},
      {"no box", 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeMaskBench b;
    b.stripe(200);
    b.lanes.carRect = MyRect{150, 340, c.boxWidth, 40};
    b.car.frameStartMode = c.mode;
    ASSERT_TRUE(b.build(202));
    ASSERT_LT(b.f.maskTop, 170);
    ASSERT_GT(b.f.lower, 171);
    EXPECT_TRUE(b.rowMarked(171));
    EXPECT_EQ(!b.rowMarked(170), c.cut);
  }
}

// A marking with a dark patch (gray 20) 20 work columns beside it is the
// edge of a sun visor's shadow: the visor count, which falls by one a frame,
// gains 10, and the car record gets it. The bar lies over work rows
// 150..189, 3 work columns wide; with lanes the threshold (90) leaves it
// alone in the mask. A bar 2 work columns wide, whose edge points make one
// run a row (so it is the first component labelled), counts the same.
TEST(EdgeMaskVisor, MarkingBesideADarkPatchCountsAsAVisor) {
  struct Case {
    int width;  // full columns of the bar, from column 300
    bool patch;
  } cases[] = {{6, true}, {6, false}, {4, true}, {4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    SCOPED_TRACE(c.patch);
    EdgeMaskBench b;
    for (int y = 300; y < 380; ++y) {
      for (int x = 300; x < 300 + c.width; ++x) b.gray[static_cast<size_t>(y) * b.W + x] = 150;
      if (c.patch)
        for (int x = 250; x < 290; ++x) b.gray[static_cast<size_t>(y) * b.W + x] = 20;
    }
    b.withLanes();
    b.lanes.visorCount = 5;
    ASSERT_TRUE(b.build(202));
    ASSERT_EQ(b.f.labels->compCount, 1);
    EXPECT_EQ(b.lanes.visorCount, c.patch ? 14 : 4);
    EXPECT_EQ(b.car.visorCount, b.lanes.visorCount);
  }
}

}  // namespace
