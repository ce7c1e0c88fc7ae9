// The day shadow pass on synthetic frames: no band means no car and a lost
// track, a band under a car gives the distance from its width and a track
// that grows (and wraps), a band too far away is not published, a lost car
// is found again by its colours within the thresholds, and the boxes that
// enter the detector are clipped to the picture.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "tests/engine/vehicles/pass_rig.h"

namespace {

constexpr int kFlatHue = 0x09090909;

// Metres the detector gives a band of `columns` full-resolution columns.
double widthDistance(int columns) {
  float lane = 0.0f;
  return calcDistance(columns, PassRig::kWidth, 0, PassRig::kHeight, lane, 0);
}

TEST(ShadowPass, WithoutABandThereIsNoCarAndTheTrackIsLost) {
  // With hues fit for re-identification its failure ends the track at once;
  // without, seven frames without a distance end it.
  struct Case {
    int scale, hueState, lastFrameOfTrack;
  } cases[] = {{1, 15, 6}, {2, 15, 6}, {1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale * 100 + c.hueState);
    PassRig rig(c.scale);
    shadowDetector& d = *rig.det;
    d.trackCount = 5;
    rig.car.hueState = c.hueState;
    for (int i = 1; i <= 7; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rig.frame(), -1.0f);
      EXPECT_EQ(d.lastBox.width, 0);
      EXPECT_EQ(d.lostCount, i);
      EXPECT_EQ(d.missCount, i);
      EXPECT_EQ(d.distanceInt, -1);
      EXPECT_EQ(rig.car.carGrayMax, -1);
      EXPECT_EQ(rig.car.carFill, -1.0f);
      EXPECT_EQ(rig.car.shadowBox.width, 0);
      EXPECT_EQ(d.trackCount, i <= c.lastFrameOfTrack ? 5 : 0);
      EXPECT_EQ(d.grayView, nullptr);  // the frame's views are gone
    }
  }
}

TEST(ShadowPass, ABandUnderACarGivesItsDistanceAndATrack) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    PassRig rig(scale);
    rig.paintCar();
    shadowDetector& d = *rig.det;
    const int s = scale;
    const MyRect band{PassRig::kCarLeft / s, PassRig::kBandTop / s,
                      (PassRig::kCarRight - PassRig::kCarLeft) / s,
                      (PassRig::kBandBottom - PassRig::kBandTop) / s};
    // Not on the first frame: the band has neither a track nor support.
    const int settled = rig.settle();
    ASSERT_GE(settled, 2);
    ASSERT_LE(settled, PassRig::kSettleFrames);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const float dist = i == 0 ? rig.results.distance : rig.frame();
      // Within a working column of the band's width.
      EXPECT_NEAR(dist, widthDistance(PassRig::kCarRight - PassRig::kCarLeft), 0.4);
      EXPECT_NEAR(d.lastBox.x, band.x, 1);
      EXPECT_NEAR(d.lastBox.y, band.y, 1);
      EXPECT_NEAR(d.lastBox.width, band.width, 1);
      EXPECT_EQ(rig.car.shadowBox.x, d.lastBox.x);
      EXPECT_EQ(rig.car.shadowBox.width, d.lastBox.width);
      EXPECT_EQ(d.lostCount, 0);
      // The frame that takes the band starts the track; each later one
      // continues it.
      EXPECT_EQ(d.trackCount, i);
      EXPECT_GE(rig.car.carGrayMax, 0);
    }
  }
}

// With debug drawing on, the pass paints the band it takes into the frame,
// each working pixel as a block of scale x scale frame pixels, in blue
// (B 255, G 100, R 100); nothing beside or below the band is painted.
TEST(ShadowPass, DebugDrawingPaintsTheTakenBandInBlocks) {
  constexpr unsigned int kBandPaint = 0xff6464ffu;
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    PassRig rig(scale);
    rig.paintCar();
    ASSERT_LE(rig.settle(), PassRig::kSettleFrames);
    const std::vector<unsigned int> painted = rig.bgra;
    drawOnImage = true;
    const float dist = rig.frame();
    drawOnImage = false;
    ASSERT_GT(dist, 0.0f);
    auto at = [](const std::vector<unsigned int>& picture, int x, int y) {
      return picture[static_cast<size_t>(y) * PassRig::kWidth + x];
    };
    // Inside the band, clear of the outline drawn on its edges.
    for (int y = PassRig::kBandTop + 2; y < PassRig::kBandBottom - 2; ++y)
      for (int x = PassRig::kCarLeft + 2; x < PassRig::kCarRight - 2; ++x)
        ASSERT_EQ(at(rig.bgra, x, y), kBandPaint) << x << "," << y;
    // The row under the band keeps its colours, and so does the column past
    // the outline on its right.
    for (int x = PassRig::kCarLeft + 2; x < PassRig::kCarRight - 2; ++x)
      EXPECT_EQ(at(rig.bgra, x, PassRig::kBandBottom), at(painted, x, PassRig::kBandBottom)) << x;
    for (int y = PassRig::kBandTop + 2; y < PassRig::kBandBottom - 2; ++y)
      EXPECT_EQ(at(rig.bgra, PassRig::kCarRight + 1, y), at(painted, PassRig::kCarRight + 1, y))
          << y;
  }
}

// A long track wraps from above 1000 to just above 100, where every test for
// a long track still holds.
TEST(ShadowPass, TheTrackCountWrapsAbove1000) {
  struct Case {
    int before, after;
  } cases[] = {{999, 1000}, {1000, 1001}, {1001, 102}, {1500, 601}};
  PassRig rig;
  rig.paintCar();
  ASSERT_LE(rig.settle(), PassRig::kSettleFrames);
  rig.frame();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // A long track: its ring holds this car's distance throughout.
    for (ShadowDistance& e : rig.det->distanceHistory) e = rig.det->current;
    rig.det->trackCount = c.before;
    rig.frame();
    EXPECT_EQ(rig.det->trackCount, c.after);
  }
}

// A band so narrow that its width means more than 80 m, continuing a long
// track: the track is lost (no box to follow, the lost count grows) but its
// distance is published, so the miss count stays at 0 and re-identification
// does not put the old near car back while the band is in view. The box it
// came from stays in `distanceBox` for the car's column.
TEST(ShadowPass, ABandBeyondEightyMetresLosesTheTrackButIsPublished) {
  PassRig rig;
  rig.paint(355, 140, 367, 147, 20, 20, 20);
  ASSERT_GT(widthDistance(12), 80.0);
  const MyRect band{355, 140, 12, 7};
  rig.det->lastBox = band;
  rig.det->trackCount = 20;
  rig.det->missCount = 3;
  rig.car.hueState = 0;  // hues fit for re-identification
  const float dist = rig.frame();
  EXPECT_GT(dist, 80.0f);
  EXPECT_EQ(rig.det->distanceInt, static_cast<int>(dist));
  EXPECT_EQ(rig.det->lastBox.width, 0);
  EXPECT_EQ(rig.det->lostCount, 1);
  EXPECT_EQ(rig.det->missCount, 0);
  EXPECT_EQ(rig.car.shadowBox.width, 0);
  EXPECT_EQ(rig.car.reidentified, 0);
  EXPECT_NEAR(rig.car.distanceBox.x, band.x, 1);
  EXPECT_NEAR(rig.car.distanceBox.width, band.width, 1);
}

// ---- re-identification -----------------------------------------------------

TEST(ShadowPass, ALostCarIsFoundAgainByItsColours) {
  LostCarRig rig;
  ASSERT_GT(rig.car.lastDistance, 0.0f);
  const float last = rig.car.lastDistance;
  const MyRect box = rig.det->lastBox;
  EXPECT_EQ(rig.loseBand(), last);
  EXPECT_EQ(rig.car.reidentified, 1);
  EXPECT_EQ(rig.car.hueState, 1);
  EXPECT_TRUE(rig.car.shadowConfirmed);
  EXPECT_EQ(rig.found.rect.x, rig.det->lastBox.x);
  EXPECT_NEAR(rig.det->lastBox.x, box.x, 1);
  EXPECT_EQ(rig.det->grayView, nullptr);
}

TEST(ShadowPass, ReidentificationThresholds) {
  struct Case {
    int trackCount;
    float lastDistance;
    double share;  // sets the correlation
    int shift;     // columns the box centre lies off the horizon column
    bool found;
  } cases[] = {
      {16, 12.0f, 0.87, 0, true},    // 0.75 on a long, far track: limit 0.7
      {15, 12.0f, 0.87, 0, false},   // a shorter track: limit 0.8
      {16, 10.0f, 0.87, 0, false},   // 10 m is not beyond 10 m
      {15, 12.0f, 0.60, 0, true},    // 0.86 passes either limit
      {16, 20.0f, 0.00, 0, false},   // 20 m or more never
      {16, 19.5f, 0.00, 0, true},
      {16, 12.0f, 0.00, 29, true},   // the centre 29 columns off the axis
      {16, 12.0f, 0.00, 30, false},  // 30 columns off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trackCount * 1000 + c.lastDistance * 10 + c.shift);
    LostCarRig rig;
    rig.storeHues(c.share);
    if (c.share > 0.0) {
      const double expected = c.share < 0.7 ? 0.86 : 0.75;
      ASSERT_NEAR(rig.correlation(), expected, 0.01);
    }
    rig.car.shadowBox.x += c.shift - (rig.car.shadowBox.x + rig.car.shadowBox.width / 2 -
                                      PassRig::kHorizonX);
    rig.paintRoad();
    rig.paintCar(0, false);
    rig.det->trackCount = c.trackCount;
    rig.car.lastDistance = c.lastDistance;
    rig.car.frameStartMode = 0;
    // The pass without a band: the re-identification it ends with.
    rig.results.distance = 0.0f;
    rig.car.lightsCaller = 0;
    rig.det->carShadowDetector(rig.identifier.get(), rig.bgra.data(), PassRig::kWidth,
                               PassRig::kHeight, PassRig::kHorizonX, PassRig::kHorizonY, 10.0f,
                               &rig.results, rig.found, 0);
    EXPECT_EQ(rig.car.reidentified == 1, c.found);
    EXPECT_EQ(rig.results.distance, c.found ? c.lastDistance : -1.0f);
    if (!c.found) {
      EXPECT_EQ(rig.det->trackCount, 0);
    }
  }
}

TEST(ShadowPass, ThreeFailedReidentificationsFlattenTheHues) {
  LostCarRig rig;
  rig.paintRoad();  // neither band nor body
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(rig.det->hueHistogram[0], kFlatHue);
    EXPECT_EQ(rig.car.hueLife, 3 - i);
    rig.frame();
    EXPECT_EQ(rig.car.reidentified, 0);
  }
  for (int i = 0; i < 360; ++i) ASSERT_EQ(rig.det->hueHistogram[i], kFlatHue) << i;
}

// A box predicted past the picture's edge: the hue loops and the tightening
// walks read only inside the picture. Beside each box's hue box lies a red
// patch that a read past the picture's side would meet on the row before or
// after, and inside it a green patch of known size.
TEST(ShadowPass, BoxesPastThePictureEdgeAreClipped) {
  struct Case {
    const char* name;
    MyRect box;
    MyRect green, red;  // painted patches, full resolution
    int counted;        // pixels in the histogram
    int hueState;       // 15: no usable hues in the box above it
  } cases[] = {
      // The box above spans columns -30 .. 49 on rows 78 .. 149.
      {"past the left edge", {-30, 150, 80, 20}, {0, 100, 20, 20}, {690, 77, 30, 73}, 400, 0},
      // Columns 690 .. 769.
      {"past the right edge", {690, 150, 80, 20}, {700, 100, 20, 20}, {0, 78, 50, 73}, 400, 0},
      // From row 366 the box above would reach the bottom: its height stops
      // 10 rows above it (28 rows, 27 read).
      {"past the bottom", {330, 420, 60, 30}, {330, 366, 20, 38}, {0, 0, 0, 0}, 20 * 27, 0},
      // Its box above would start above the picture: it is taken from the
      // band's top row instead, across the car's stripe.
      {"past the top", {330, -40, 60, 30}, {0, 0, 0, 0}, {0, 0, 0, 0}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LostCarRig rig;
    rig.paint(c.green.x, c.green.y, c.green.x + c.green.width, c.green.y + c.green.height, 40,
              180, 60);
    rig.paint(c.red.x, c.red.y, c.red.x + c.red.width, c.red.y + c.red.height, 40, 40, 200);
    rig.det->buildTmpImages(rig.bgra.data());
    rig.car.shadowBox = c.box;
    rig.car.hueState = 0;
    rig.det->buildHueHistogram(compsArrG[0]);
    EXPECT_EQ(rig.car.hueBoxShadow.x, c.box.x);
    EXPECT_EQ(rig.car.hueBoxShadow.width, c.box.width);
    EXPECT_EQ(rig.car.hueState, c.hueState);
    if (c.counted >= 0) {
      int total = 0;
      for (int i = 0; i < 360; ++i) total += rig.det->hueHistogram[i];
      EXPECT_EQ(total, c.counted);
      EXPECT_EQ(rig.det->hueHistogram[LostCarRig::bodyBin()], c.counted);
    }
    rig.det->deleteTmpImages();
  }
  // A dark core down to the picture's bottom under a box reaching past it:
  // the tightened box ends on the last row.
  LostCarRig rig;
  rig.paint(330, 340, 390, PassRig::kHeight, 20, 20, 20);
  ASSERT_EQ(rig.reidentify(MyRect{330, 340, 60, 65}, 60), 1);
  EXPECT_EQ(rig.det->lastBox.y, 340);
  EXPECT_EQ(rig.det->lastBox.y + rig.det->lastBox.height, PassRig::kHeight - 1);
}

// ---- boxes entering from outside the pass -----------------------------------

TEST(ShadowCarBox, MarksAndWidthsOfATakenOverBox) {
  PassRig rig;
  shadowDetector& d = *rig.det;
  const int W = PassRig::kWidth, H = PassRig::kHeight;
  auto planeAt = [&](int plane, int x, int y) {
    return d.widthHistory[static_cast<size_t>(plane) * W * H + static_cast<size_t>(y) * W + x];
  };
  Cart car;
  car.rect = MyRect{100, 300, 250, 40};
  d.markCarToFollow(car, W, H);
  EXPECT_EQ(planeAt(0, 100, 300), 200);  // widths above 199 are written as 200
  EXPECT_EQ(planeAt(0, 349, H - 11), 200);
  EXPECT_EQ(planeAt(0, 350, 300), 0);
  EXPECT_EQ(planeAt(0, 100, H - 10), 0);  // the marks stop 10 rows above the bottom
  EXPECT_EQ(d.followMask[static_cast<size_t>(300) * W + 100], 1);
  EXPECT_EQ(d.historyPlane, 1);
  EXPECT_EQ(d.lastBox.width, 250);

  // A box this low marks nothing but is still the last box.
  car.rect = MyRect{100, H - 10, 60, 5};
  d.markCarToFollow(car, W, H);
  EXPECT_EQ(d.historyPlane, 2);
  EXPECT_EQ(d.lastBox.y, H - 10);
  EXPECT_EQ(planeAt(1, 100, H - 10), 0);

  // A box reaching above and left of the picture marks from its corner.
  car.rect = MyRect{-20, -30, 60, 5};
  d.markCarToFollow(car, W, H);
  EXPECT_EQ(planeAt(2, 0, 0), 60);
  EXPECT_EQ(planeAt(2, 39, 0), 60);
  EXPECT_EQ(planeAt(2, 40, 0), 0);
  EXPECT_EQ(d.followMask[0], 1);
}

TEST(ShadowCarBox, ALightsCarBecomesAShadowBox) {
  struct Case {
    int scale;
    MyRect light;  // full resolution
    MyRect box;    // working scale
  } cases[] = {
      // 100 working columns 60 rows down a 240-row working picture.
      {2, {200, 120, 200, 40}, {100, 60, 100, 120}},
      {1, {300, 200, 50, 30}, {300, 200, 50, 60}},
      // So low that no height is left: the height is 0, never negative.
      {1, {300, 390, 50, 10}, {300, 390, 50, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.light.y);
    MY_CAR car;
    Cart lights;
    const int h = c.scale == 2 ? 480 : 404;
    std::vector<unsigned char> mask(static_cast<size_t>(720 / c.scale) * (h / c.scale));
    shadowDetector d(720, h, &car, &lights, mask.data(), c.scale);
    Cart found;
    found.rect = c.light;
    d.markCarToFollow1(found, 720, h);
    EXPECT_EQ(car.shadowBox.x, c.box.x);
    EXPECT_EQ(car.shadowBox.y, c.box.y);
    EXPECT_EQ(car.shadowBox.width, c.box.width);
    EXPECT_EQ(car.shadowBox.height, c.box.height);
  }
}

TEST(ShadowCarBox, MirrorSymmetry) {
  PassRig rig;
  shadowDetector& d = *rig.det;
  CmpIplImage view = makeFullView(rig.gray.data(), PassRig::kWidth, PassRig::kHeight, 1);
  d.grayView = &view;
  // A mirror-symmetric pattern, then one whose halves are opposite.
  for (int x = 0; x < 20; ++x) rig.paint(100 + x, 50, 101 + x, 60, 0, 10 * std::min(x, 19 - x), 0);
  EXPECT_NEAR(d.symetry(MyRect{100, 50, 20, 10}), 1.0f, 1e-4);
  for (int x = 0; x < 20; ++x) rig.paint(200 + x, 50, 201 + x, 60, 0, 10 * x, 0);
  // (the gray rule's rounding keeps it a hair from -1)
  EXPECT_NEAR(d.symetry(MyRect{200, 50, 20, 10}), -1.0f, 1e-3);
  EXPECT_EQ(d.symetry(MyRect{100, 50, 1, 10}), 0.0f);
  d.grayView = nullptr;
}

// ---- views and candidate bookkeeping ------------------------------------------

TEST(ShadowPass, AtScaleTwoTheColourCopyHoldsEverySecondPixel) {
  PassRig rig(2);
  for (size_t i = 0; i < rig.bgra.size(); ++i) rig.bgra[i] = static_cast<unsigned int>(i * 2654435761u);
  rig.det->buildTmpImages(rig.bgra.data());
  const CmpIplImage& c = *rig.det->colourView;
  ASSERT_EQ(c.width, 360);
  ASSERT_EQ(c.height, 202);
  for (int y : {0, 1, 100, 201})
    for (int x : {0, 1, 180, 359}) {
      unsigned int v;
      std::memcpy(&v, colorAt(c, x, y), 4);
      EXPECT_EQ(v, rig.bgra[static_cast<size_t>(2 * y) * PassRig::kWidth + 2 * x]) << x << "," << y;
    }
  // One call frees every view of the frame; a second finds nothing to free.
  rig.det->deleteTmpImages();
  EXPECT_EQ(rig.det->frameView, nullptr);
  EXPECT_EQ(rig.det->grayView, nullptr);
  EXPECT_EQ(rig.det->colourView, nullptr);
  EXPECT_EQ(rig.det->followMaskView, nullptr);
  EXPECT_EQ(rig.det->widthHistoryView, nullptr);
  rig.det->deleteTmpImages();
}

// Every call counts the huge-blob hold down, to -1 and no further.
TEST(ShadowPass, TheHugeBlobHoldStopsAtMinusOne) {
  PassRig rig;
  shadowDetector& d = *rig.det;
  d.bigBlobHold = 2;
  Cmp *best = nullptr, *second = nullptr, *third = nullptr, *fourth = nullptr;
  for (int i = 0; i < 10; ++i)
    d.takeCmp(rig.bgra.data(), nullptr, &best, &second, &third, &fourth, 360, 86, 353, 216, 86,
              317, 288, 0, 10.0f, 50.0f, 100.0f, rig.identifier.get());
  EXPECT_EQ(d.bigBlobHold, -1);
  EXPECT_EQ(best, nullptr);
  EXPECT_EQ(d.candidateBoxCount, 0);
}

// The choice's marks on a component are those of this frame only: a new
// labelling clears them on every component it hands out.
TEST(ShadowPass, ANewLabellingCarriesNoMarksOfTheLastFrame) {
  PassRig rig;
  rig.paintCar();
  rig.frame();
  for (Cmp* c : compsArrG) {
    c->rejected = 1;
    c->markFlag = 1;
    c->role = 2;
    c->strong = 1;
    c->wholeBox = 1;
    c->overlapCode = c->overlapLineCode = c->overlapRectsCode = 3;
  }
  rig.paintRoad();
  rig.paint(100, 200, 200, 215, 20, 20, 20);
  rig.paint(400, 250, 520, 270, 20, 20, 20);
  rig.det->buildTmpImages(rig.bgra.data());
  rig.det->threshold = 60;
  Analyze* a = nullptr;
  rig.det->doAnalyze(&a, 86, 353, nullptr, 0);
  ASSERT_GE(a->compCount, 2);
  for (int i = 0; i < a->compCount; ++i) {
    const Cmp* c = a->comps[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(c->rejected, 0);
    EXPECT_EQ(c->markFlag, -1);
    EXPECT_EQ(c->role, -1);
    EXPECT_EQ(c->strong, 0);
    EXPECT_EQ(c->wholeBox, 0);
    EXPECT_EQ(c->overlapCode, 0);
    EXPECT_EQ(c->overlapRectsCode, 0);
  }
  rig.det->deleteTmpImages();
}

}  // namespace
