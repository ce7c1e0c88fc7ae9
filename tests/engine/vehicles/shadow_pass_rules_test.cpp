// Rules of the day shadow pass at their limits: when the light pre-search
// runs, when a lost car is looked for again, what the width history and the
// mark mask take from the frame's components, when the followed car's hues
// are usable, when re-identification tightens the box, the smallest picture
// the pass searches, and the hood strip the dark threshold reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/vehicles/rejection_cascade.h"
#include "engine/vehicles/shadow_pass_frame.h"
#include "tests/engine/vehicles/pass_rig.h"

namespace {

// The pass rig with the frame's views built and the dark mask labelled, as
// the pass has them when it comes to its bookkeeping.
struct LabelledPassRig : PassRig {
  Analyze* labels = nullptr;
  explicit LabelledPassRig(int scale = 1) : PassRig(scale) {
    det->refScale = (2.0f / static_cast<float>(scale)) * 1.25f;  // the rig's frame is cropped
    det->threshold = 60;
    det->horizonRow = kHorizonY / scale;
    det->horizonCol = kHorizonX / scale;
    det->topLimit = det->horizonRow - (kWidth / scale) / 15;
    det->bandHeight = kHeight / scale - det->topLimit - 1;
  }
  ~LabelledPassRig() { det->deleteTmpImages(); }
  // Labels the dark mask of the frame as painted; its widest component.
  Cmp* label() {
    det->deleteTmpImages();
    det->buildTmpImages(bgra.data());
    const int s = scale;
    const int bottom = getBottom(det->topLimit, kHeight / s, nullptr, &results) / s;
    det->doAnalyze(&labels, det->topLimit, bottom, nullptr, 0);
    if (labels == nullptr || labels->compCount < 1) return nullptr;
    return labels->comps[0];
  }
  unsigned char widthAt(int plane, int x, int y) const {
    const size_t W = kWidth / scale, H = kHeight / scale;
    return det->widthHistory[static_cast<size_t>(plane) * W * H + static_cast<size_t>(y) * W + x];
  }
  // A band 60 wide on rows [200, 210) taken as the followed car: the hue
  // histogram of its box above, 54 rows from row 146. False without a band.
  bool hueHistogramOverBand() {
    paint(330, 200, 390, 210, 20, 20, 20);
    Cmp* band = label();
    if (band == nullptr) return false;
    car.shadowBox = MyRect{330, 200, 60, 10};
    car.hueState = 0;
    det->buildHueHistogram(band);
    return true;
  }
  unsigned char markAt(int x, int y) const {
    return det->followMask[static_cast<size_t>(y) * (kWidth / scale) + x];
  }
};

// The light pre-search runs only while the frame's red count lies in
// 16..1999: on an empty road it is the frame's only light scan.
TEST(ShadowPassRules, TheLightPreSearchNeedsARedCountIn16To1999) {
  struct Row {
    int red;
    bool scanned;
  } rows[] = {{15, false}, {16, true}, {1999, true}, {2000, false}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.red);
    PassRig rig;
    rig.det->countRed1 = k.red;
    rig.car.hueState = 15;  // no re-identification and its light search
    rig.car.lightScanDone = false;
    EXPECT_EQ(rig.frame(), -1.0f);
    EXPECT_EQ(rig.car.lightScanDone, k.scanned);
    EXPECT_EQ(rig.car.lightsCaller, 0);
  }
}

// A frame without a distance looks for the lost car again while fewer than
// five re-identifications followed each other, and up to nine of them on a
// track of at least 16 detections.
TEST(ShadowPassRules, ReidentificationIsTriedWithinItsCountOfTries) {
  struct Row {
    int hueState, trackCount;
    bool tried;
  } rows[] = {
      {4, 0, true},    {5, 15, false}, {5, 16, true},
      {9, 16, true},   {10, 16, false}, {10, 100, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.hueState * 1000 + k.trackCount);
    LostCarRig rig;
    ASSERT_LE(rig.settled, PassRig::kSettleFrames);
    const float last = rig.car.lastDistance;
    ASSERT_GT(last, 0.0f);
    rig.car.hueState = k.hueState;
    rig.det->trackCount = k.trackCount;
    rig.paintRoad();
    rig.paintCar(0, false);  // the body stays, its band goes
    const float dist = rig.frame();
    EXPECT_EQ(rig.car.reidentified == 1, k.tried);
    EXPECT_EQ(dist, k.tried ? last : -1.0f);
    EXPECT_EQ(rig.car.hueState, k.tried ? k.hueState + 1 : k.hueState);
  }
}

// Every component writes its width into this frame's plane over its columns,
// from 11 rows above its top to one row below its bottom, but only on rows
// 2 to H - 2; a width of 256 or more keeps its low byte.
TEST(ShadowPassRules, TheWidthHistoryRowsAndItsByte) {
  struct Row {
    const char* name;
    int top, bottom;  // rows given to the component after labelling
    int firstRow, lastRow;
  } rows[] = {
      {"a component at the top", 5, 9, 2, 10},
      {"a component at the bottom", PassRig::kHeight - 8, PassRig::kHeight - 1,
       PassRig::kHeight - 19, PassRig::kHeight - 2},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LabelledPassRig rig;
    // A component 300 wide, which the byte keeps as 44.
    rig.paint(210, 300, 510, 311, 20, 20, 20);
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->minx, 210);
    c->maxx = static_cast<int16_t>(c->minx + 300);
    c->miny = static_cast<int16_t>(k.top);
    c->maxy = static_cast<int16_t>(k.bottom);
    rig.det->analyze = rig.labels;
    rig.det->candidateCount = 1;
    const int plane = rig.det->historyPlane;
    shadowDetector::Frame f;
    rig.det->recordWidths(f);
    rig.det->analyze = nullptr;
    EXPECT_EQ(rig.det->historyPlane, (plane + 1) % 5);
    for (int x : {210, 509}) {
      SCOPED_TRACE(x);
      EXPECT_EQ(rig.widthAt(plane, x, k.firstRow - 1), 0);
      EXPECT_EQ(rig.widthAt(plane, x, k.firstRow), 44);
      EXPECT_EQ(rig.widthAt(plane, x, k.lastRow), 44);
      if (k.lastRow + 1 < PassRig::kHeight) {
        EXPECT_EQ(rig.widthAt(plane, x, k.lastRow + 1), 0);
      }
    }
    EXPECT_EQ(rig.widthAt(plane, 209, k.firstRow), 0);
    EXPECT_EQ(rig.widthAt(plane, 510, k.firstRow), 0);
  }
}

// The third and fourth candidates are marked unless they are coloured below,
// low (at most 12 rows), near the top of the band and under a dark enough
// sky: the third within 25 / s rows of it, the fourth within 25 rows.
TEST(ShadowPassRules, TheThirdAndFourthCandidatesAreSparedNearTheTop) {
  struct Row {
    const char* name;
    int below;  // rows of the candidate's top below the band's top
    int sky;    // the gray of the ten rows above it
    bool third, spared;
  } rows[] = {
      {"third, 12 rows down", 12, 80, true, true},
      {"third, 13 rows down", 13, 80, true, false},
      {"fourth, 25 rows down", 25, 80, false, true},
      {"fourth, 26 rows down", 26, 80, false, false},
      {"third, under a sky of 85", 12, 85, true, true},
      {"third, under a sky of 86", 12, 86, true, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LabelledPassRig rig(2);
    // Full resolution: a gray sky above, the dark candidate, red below.
    rig.paint(330, 180, 390, 200, k.sky, k.sky, k.sky);
    rig.paint(330, 200, 390, 210, 20, 20, 20);
    rig.paint(330, 210, 390, 230, 40, 40, 200);
    Cmp* c = rig.label();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->miny, 100);
    ASSERT_LE(c->Dy(), 12.0f);
    rig.det->topLimit = c->miny - k.below;
    shadowDetector::Frame f;
    (k.third ? f.third : f.fourth) = c;
    rig.det->markOtherCandidates(f);
    EXPECT_EQ(rig.markAt(180, 102) == 0, k.spared);
    EXPECT_EQ(f.handled[k.third ? 0 : 1], c);
  }
}

// The followed car's hues: a box above the band whose centre pixel is
// clearly blue (above both red and green by more than 8) is not counted and
// leaves the hues unusable.
TEST(ShadowPassRules, ABlueCentreLeavesTheHuesUnusable) {
  struct Row {
    int b, g, r;  // the centre pixel
    int hueState;
  } rows[] = {
      {200, 191, 191, 15},
      {200, 192, 191, 0},  // blue by 8 over green
      {200, 191, 192, 0},  // blue by 8 over red
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.g * 1000 + k.r);
    LabelledPassRig rig;
    // The box above a band 60 wide on row 200: 54 rows from row 146; 20 of
    // them green over the 59 columns read, a third of the box.
    rig.paint(330, 146, 390, 166, 40, 180, 60);
    rig.paint(360, 173, 361, 174, k.b, k.g, k.r);
    ASSERT_TRUE(rig.hueHistogramOverBand());
    EXPECT_EQ(rig.car.hueBoxShadow.y, 146);
    EXPECT_EQ(rig.car.hueBoxShadow.height, 54);
    EXPECT_EQ(rig.car.hueState, k.hueState);
    int counted = 0;
    for (int i = 0; i < 360; ++i) counted += rig.det->hueHistogram[i];
    EXPECT_EQ(counted, k.hueState == 15 ? 0 : 20 * 59);
  }
}

// Re-identification tightens the box around its dark core only when the core
// is at least 16 columns wide by its walks (the first light column less one,
// less the core's left column).
TEST(ShadowPassRules, ATightenedBoxNarrowerThan16IsNotUsed) {
  struct Row {
    int coreRight;  // the core spans columns [352, coreRight)
    MyRect box;
  } rows[] = {
      {368, {330, 300, 60, 10}},  // walks give 15 columns
      {369, {352, 300, 16, 9}},   // 16
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.coreRight);
    LostCarRig rig;
    ASSERT_LE(rig.settled, PassRig::kSettleFrames);
    rig.paint(352, 300, k.coreRight, 310, 20, 20, 20);
    ASSERT_EQ(rig.reidentify(MyRect{330, 300, 60, 10}, 60), 1);
    EXPECT_EQ(rig.det->lastBox.x, k.box.x);
    EXPECT_EQ(rig.det->lastBox.y, k.box.y);
    EXPECT_EQ(rig.det->lastBox.width, k.box.width);
    EXPECT_EQ(rig.det->lastBox.height, k.box.height);
    EXPECT_EQ(rig.car.shadowBox.width, k.box.width);
  }
}

// Above 70 km/h with the lanes found the track confirms narrower bands from
// then on.
TEST(ShadowPassRules, TheNarrowerConfirmationAbove70WithLanes) {
  struct Row {
    int speed;
    float topY;
    int minWidth;
  } rows[] = {{70, 134.0f, 10}, {71, 134.0f, 7}, {71, -1.0f, 10}, {71, 0.0f, 10}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.speed * 1000 + k.topY);
    PassRig rig;
    rig.det->speed = k.speed;
    rig.det->topY = k.topY;
    rig.car.hueState = 15;
    rig.frame();
    EXPECT_EQ(rig.det->minWidth, k.minWidth);
  }
}

// A frame without a car clears the followed car's gray statistics, its fill
// and the count of frames its lights stay expected on the shadow.
TEST(ShadowPassRules, AFrameWithoutACarClearsTheCarsMeasures) {
  PassRig rig;
  rig.paintCar();
  ASSERT_LE(rig.settle(), PassRig::kSettleFrames);
  EXPECT_GE(rig.car.carGrayMin, 0);
  EXPECT_GE(rig.car.carFill, 0.0f);
  rig.car.lightsOnShadowCode = 3;
  rig.car.hueState = 15;
  rig.paintRoad();
  EXPECT_EQ(rig.frame(), -1.0f);
  EXPECT_EQ(rig.car.carGrayAvg, -1.0f);
  EXPECT_EQ(rig.car.carGrayMin, -1);
  EXPECT_EQ(rig.car.carGrayMax, -1);
  EXPECT_EQ(rig.car.carFill, -1.0f);
  EXPECT_EQ(rig.car.lightsOnShadowCode, 0);
}

// A band that a rule rejects publishes 0, which counts as no distance: the
// followed car is looked for again by its colours.
TEST(ShadowPassRules, ARejectedBandLetsTheCarBeFoundAgain) {
  LostCarRig rig;
  ASSERT_LE(rig.settled, PassRig::kSettleFrames);
  const float last = rig.car.lastDistance;
  ASSERT_GT(last, 0.0f);
  // A dark top of the picture on a new track rejects the band.
  rig.paint(0, 0, PassRig::kWidth, 12, 30, 30, 30);
  rig.det->trackCount = 0;
  rig.car.hueState = 0;
  rig.car.reidentified = 0;
  EXPECT_EQ(rig.frame(), last);
  EXPECT_EQ(rig.car.reidentified, 1);
}

// The followed car's hues are usable only when at least 20 pixels of its hue
// box are coloured and no more than 0.4 of the box (the quotient in single
// precision, so that 0.4 exactly is a little more).
TEST(ShadowPassRules, TheHuesAreUnusableWhenFewOrCrowded) {
  struct Row {
    int rows, columns;  // green rows x columns from (330, 146)
    int hueState;
  } rows[] = {
      {1, 19, 15}, {1, 20, 0},
      {35, 37, 0},   // 1295 of 60 x 54
      {24, 54, 15},  // 1296: 0.4 as a float quotient, a little above 0.4
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.rows * k.columns);
    LabelledPassRig rig;
    rig.paint(330, 146, 330 + k.columns, 146 + k.rows, 40, 180, 60);
    ASSERT_TRUE(rig.hueHistogramOverBand());
    ASSERT_EQ(rig.car.hueBoxShadow.height, 54);
    EXPECT_EQ(rig.car.hueState, k.hueState);
  }
}

// Re-identification needs a correlation above its limit: the car's hue box
// holds a single hue, and the stored histogram correlates with it exactly
// 0.8 (the limit of a short track), then a little more.
TEST(ShadowPassRules, ReidentificationNeedsMoreThanTheLimit) {
  for (int p : {50, 51}) {
    SCOPED_TRACE(p);
    LostCarRig rig;
    ASSERT_LE(rig.settled, PassRig::kSettleFrames);
    // The stored histogram: p in the stripe's bin, and over the other 89
    // bins a mean of 10 with a spread of 890 about it.
    const int bin = LostCarRig::bodyBin();
    int* stored = rig.det->hueHistogram;
    std::fill(stored, stored + 360, 0);
    const int others[] = {15, 5, 14, 6, 12, 8, 10};
    const int counts[] = {17, 17, 1, 1, 1, 1, 51};
    int next = 0;
    for (int g = 0; g < 7; ++g)
      for (int c = 0; c < counts[g]; ++c, ++next) stored[next >= bin ? next + 1 : next] = others[g];
    stored[bin] = p;
    rig.det->trackCount = 3;  // a short track: the limit is 0.8
    rig.paintRoad();
    rig.paintCar(0, false);
    CmpIplImage view =
        makeFullView(reinterpret_cast<unsigned char*>(rig.bgra.data()), PassRig::kWidth,
                     PassRig::kHeight, 4);
    MY_CAR probe = rig.car;
    probe.frameStartMode = 0;
    const double c = compareImgHSV(view, &probe, stored, 0);
    if (p == 50) {
      ASSERT_EQ(c, 0.8);
    } else {
      ASSERT_GT(c, 0.8);
    }
    rig.frame();
    EXPECT_EQ(rig.car.reidentified == 1, p == 51);
  }
}

// The tightening walks use the car's dark threshold when it is above 0 and
// keep a box whose top moved at most 3 rows and that is at least 3 rows
// high; without a threshold the car record's threshold becomes -1. A found
// car also gets a light search around its box.
TEST(ShadowPassRules, TheTighteningLimits) {
  struct Row {
    const char* name;
    int threshold, coreGray;
    MyRect core;   // full resolution
    MyRect shadowBox;
    MyRect box;    // the box after re-identification
    int thresholdAfter;
  } rows[] = {
      {"threshold 1, a black core", 1, 0, {340, 300, 40, 9}, {330, 300, 60, 10},
       {340, 300, 39, 8}, 1},
      {"threshold 0", 0, 0, {340, 300, 40, 9}, {330, 300, 60, 10}, {330, 300, 60, 10}, -1},
      {"the top 3 rows lower", 60, 20, {340, 303, 40, 10}, {330, 300, 60, 10},
       {340, 303, 39, 9}, 60},
      {"the top 4 rows lower", 60, 20, {340, 304, 40, 10}, {330, 300, 60, 10},
       {330, 300, 60, 10}, 60},
      {"3 rows high", 60, 20, {340, 300, 40, 4}, {330, 300, 60, 4}, {340, 300, 39, 3}, 60},
      {"2 rows high", 60, 20, {340, 300, 40, 3}, {330, 300, 60, 4}, {330, 300, 60, 4}, 60},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    LostCarRig rig;
    ASSERT_LE(rig.settled, PassRig::kSettleFrames);
    rig.paint(k.core.x, k.core.y, k.core.x + k.core.width, k.core.y + k.core.height, k.coreGray,
              k.coreGray, k.coreGray);
    rig.car.lightsCaller = 0;
    rig.car.lightScanDone = false;
    ASSERT_EQ(rig.reidentify(k.shadowBox, k.threshold), 1);
    EXPECT_EQ(rig.det->lastBox.x, k.box.x);
    EXPECT_EQ(rig.det->lastBox.y, k.box.y);
    EXPECT_EQ(rig.det->lastBox.width, k.box.width);
    EXPECT_EQ(rig.det->lastBox.height, k.box.height);
    EXPECT_EQ(rig.car.shadowThreshold, k.thresholdAfter);
    EXPECT_EQ(rig.car.lightsCaller, 4);
    EXPECT_TRUE(rig.car.lightScanDone);
  }
}

// The light search around a re-identified box runs only when no light search
// has run in the frame yet.
TEST(ShadowPassRules, NoSecondLightSearchAroundAReidentifiedBox) {
  LostCarRig rig;
  ASSERT_LE(rig.settled, PassRig::kSettleFrames);
  rig.car.lightsCaller = 2;
  rig.car.lightScanDone = false;
  ASSERT_EQ(rig.reidentify(MyRect{330, 300, 60, 10}, 0), 1);
  EXPECT_EQ(rig.car.lightsCaller, 2);
  EXPECT_FALSE(rig.car.lightScanDone);
}

// A followed shadow car with tail lights: once the car identifier holds the
// lamps as a car, the light search around the band finds it, and the lights
// are expected on the shadow for the next six frames. When the band is lost
// and the car found again by its colours, the light search around its box
// finds the same car: it becomes the frame's lights box and gives a distance.
TEST(ShadowPassRules, TheLightsOfAFollowedShadowCar) {
  LostCarRig rig;
  ASSERT_LE(rig.settled, PassRig::kSettleFrames);
  // The lamps' picture is not under test; the light search around the band
  // reads the frame stretched, where only a bright red stays red.
  rejectionCascadeEnabled = false;
  rig.identifier->gray = rig.gray.data();
  rig.identifier->results = &rig.results;
  const MyRect left{334, 155, 12, 8}, right{378, 155, 12, 8};
  auto lamps = [&] {
    for (const MyRect& b : {left, right})
      rig.paint(b.x, b.y, b.x + b.width, b.y + b.height, 10, 10, 255);
  };
  rig.paintRoad();
  rig.paintCar();
  lamps();
  for (int i = 0; i < 5 && !rig.car.lightsFound; ++i) {
    // Each day frame scans for lights afresh.
    rig.car.lightScanDone = rig.car.lightStatsDone = false;
    rig.car.lightsOnShadowCode = 2;
    ASSERT_GT(rig.frame(), 0.0f);
  }
  ASSERT_TRUE(rig.car.lightsFound);
  EXPECT_EQ(rig.car.lightsOnShadowCode, 6);
  const int carWidth = right.x + right.width - 1 - left.x;
  EXPECT_EQ(rig.car.dayLightsBox.x, left.x);
  EXPECT_EQ(rig.car.dayLightsBox.width, carWidth);

  rig.paintRoad();
  rig.paintCar(0, false);  // the body and its lamps stay, the band goes
  lamps();
  rig.car.hueState = 0;
  rig.lights = CCarIdentifier::GetEmptyCar();
  rig.car.lightScanDone = rig.car.lightStatsDone = false;
  const float last = rig.car.lastDistance;
  EXPECT_EQ(rig.frame(), last);
  ASSERT_EQ(rig.car.reidentified, 1);
  EXPECT_EQ(rig.car.lightsCaller, 4);
  EXPECT_EQ(rig.lights.rect.x, left.x);
  EXPECT_EQ(rig.lights.rect.width, carWidth);
  EXPECT_EQ(rig.car.dayLightsBox.x, left.x);
  EXPECT_EQ(rig.car.dayLightsBox.width, carWidth);
  EXPECT_EQ(rig.car.lightsDistance,
            static_cast<float>(calcDistanceSimple(carWidth, PassRig::kWidth)));
}

// A picture one working pixel wide or high still has buffers to hold a band
// in: the pass runs (and finds nothing); one narrower or lower than a
// working pixel is left alone, and so is a frame of another size than the
// detector's.
TEST(ShadowPassRules, APictureOneWorkingPixelWideOrHighIsSearched) {
  struct Row {
    int width, height, scale;
    int frameWidth, frameHeight;  // as the caller gives them
    bool searched;
  } rows[] = {
      {1, 404, 1, 1, 404, true},     {2, 404, 2, 2, 404, true},   {3, 404, 2, 3, 404, true},
      {1, 404, 2, 1, 404, false},    {720, 1, 1, 720, 1, true},   {720, 2, 2, 720, 2, true},
      {720, 3, 2, 720, 3, true},     {720, 1, 2, 720, 1, false},  {720, 404, 1, 719, 404, false},
      {720, 404, 1, 720, 403, false}, {720, 404, 1, 720, 404, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(testing::Message() << k.width << "x" << k.height << " at " << k.scale << ", "
                                    << k.frameWidth << "x" << k.frameHeight);
    engineReset();
    const size_t n = static_cast<size_t>(k.width) * k.height;
    std::vector<unsigned char> mask(n), gray(n, PassRig::kRoad);
    std::vector<unsigned int> bgra(n, PassRig::word(110, 110, 110)), work(n);
    MY_CAR car;
    Cart lights, found;
    ResultsData results{};
    {
      shadowDetector det(k.width, k.height, &car, &lights, mask.data(), k.scale);
      det.gray = gray.data();
      det.frameBuffer = work.data();
      results.distance = 5.0f;
      car.detectionMode = 2;
      det.carShadowDetector(nullptr, bgra.data(), k.frameWidth, k.frameHeight,
                            k.width / 2 / k.scale, 0, 10.0f, &results, found, 0);
      EXPECT_EQ(results.distance, k.searched ? -1.0f : 5.0f);
      EXPECT_EQ(car.detectionMode, k.searched ? 0 : 2);
      EXPECT_EQ(det.frameCount, k.searched ? 1 : 0);
      EXPECT_EQ(det.grayView, nullptr);
    }
    engineReset();
  }
}

// The hood strip is the 20 grays of the horizon column from the hood row up.
// On a road of 93 the threshold stands at 88 before the hood-strip rule,
// the gray 20 rows above the hood row is 88 too, and the 19 rows between are
// 84: the hood row's own gray decides whether the strip's mean lies within 5
// of 88 (65: 83.05, the threshold drops by 8) or not (64: 83.0, the
// threshold rises to the road's dark level). The centre column 25 rows above
// the bottom is darkened so that the bright-road rules stay out.
TEST(ShadowPassRules, TheHoodStripIsTheTwentyRowsUpFromTheHoodRow) {
  struct Row {
    int hoodGray, threshold;
  } rows[] = {{65, 80}, {64, 93}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.hoodGray);
    PassRig rig;
    const int hood = getBottom(PassRig::kHorizonY - PassRig::kWidth / 15, PassRig::kHeight,
                               nullptr, &rig.results);
    const int x = PassRig::kHorizonX;
    rig.paint(0, 0, PassRig::kWidth, PassRig::kHeight, 93, 93, 93);
    rig.paint(PassRig::kWidth / 2, PassRig::kHeight - 25, PassRig::kWidth / 2 + 1,
              PassRig::kHeight - 24, 60, 60, 60);
    rig.paint(x, hood - 20, x + 1, hood - 19, 88, 88, 88);
    rig.paint(x, hood - 19, x + 1, hood, 84, 84, 84);
    rig.paint(x, hood, x + 1, hood + 1, k.hoodGray, k.hoodGray, k.hoodGray);
    EXPECT_EQ(rig.frame(), -1.0f);
    ASSERT_EQ(rig.det->bottomLimit, hood);
    EXPECT_EQ(rig.det->threshold, k.threshold);
  }
}

}  // namespace
