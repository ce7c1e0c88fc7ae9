// The rejection cascade: a plain car on the road is kept by day and at night,
// each named boundary falls on the side its row says (the test names the row
// that fired), a lane row past the scene tables reads their nearest row, and
// the rows that drop, displace or clear the stable car change it for the rest
// of the call.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/primitives/scene_tables.h"
#include "tests/engine/vehicles/cascade_scene.h"

namespace {

using cascadescene::Scene;
using lightrig::bgr;
using lightrig::light;

const MyRect kLeftLamp{284, 300, 12, 8};
const MyRect kRightLamp{344, 300, 12, 8};

std::string dayNight(bool night) { return night ? "night" : "day"; }

TEST(RejectionCascade, APlainCarOnTheRoadIsKept) {
  struct Case {
    MyRect left, right;
  };
  // Near, middle and far cars in the ego lane, each with its body and lamps.
  const Case cases[] = {{{250, 360, 20, 10}, {370, 360, 20, 10}},
                        {kLeftLamp, kRightLamp},
                        {{302, 240, 6, 4}, {328, 240, 6, 4}}};
  for (bool night : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(dayNight(night) + " lamps at " + std::to_string(c.left.x) + "," +
                   std::to_string(c.left.y));
      Scene s(night);
      EXPECT_EQ(s.fired(s.pair(c.left, c.right)), "kept");
    }
}

TEST(RejectionCascade, SwitchedOffEveryCandidateIsKeptUntilTheEngineIsReset) {
  Scene s(false);
  const CascadeCandidate c = s.pair(MyRect{300, 431, 12, 8}, MyRect{360, 431, 12, 8});
  EXPECT_EQ(s.fired(c), "bottom-low-by-day");
  rejectionCascadeEnabled = false;
  EXPECT_EQ(s.fired(c), "kept");
  resetCarIdentifierState();
  EXPECT_TRUE(rejectionCascadeEnabled);
}

// One boundary: the candidate built for each of two values and the row that
// fires on each side ("kept" when none does).
struct Boundary {
  const char* what;
  bool night;
  int below, above;
  const char* rowBelow;
  const char* rowAbove;
  std::function<CascadeCandidate(Scene&, int)> build;
};

// A car of two lamps `lampW` x `lampH` whose box is `width` wide at row y.
CascadeCandidate carOfWidth(Scene& s, int width, int y, int lampW = 12, int lampH = 8,
                            int x = 300) {
  return s.pair(MyRect{x, y, lampW, lampH}, MyRect{x + width + 1 - lampW, y, lampW, lampH});
}

// Dark centre between the lamps, brighter road `side` beside the car.
CascadeCandidate darkGapCar(Scene& s, int width, int centre, int side) {
  CascadeCandidate c = carOfWidth(s, width, 240, 10, 8);
  const MyRect& r = c.car.rect;
  const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
  s.fill(cx - 2, cy - 1, 5, 3, bgr(centre, centre, centre));
  s.fill(r.x - 12, cy - 1, 4, 3, bgr(side, side, side));
  s.fill(r.x + r.width + 7, cy - 1, 4, 3, bgr(side, side, side));
  return s.candidate();
}

// A car on red paint: a red pixel in the gap's centre column at the car's
// top row, the body dark above it and the road bright below.
CascadeCandidate paintedCar(Scene& s, int width, int narrower) {
  CascadeCandidate c =
      s.pair(MyRect{260, 300, narrower, 8}, MyRect{260 + width + 1 - 16, 300, 16, 8}, 40);
  const MyRect& r = c.car.rect;
  const int cx = r.x + r.width / 2;
  s.fill(cx - 1, r.y, 3, 1, lightrig::kRed);
  s.fill(cx, r.y + r.height + 4, 1, 1, bgr(120, 120, 120));
  return s.candidate();
}

// A narrow night car with a bright centre, on a road that street lamps light
// (bright and greenish at the bottom) or not.
CascadeCandidate brightCentreCar(Scene& s, int width, bool litRoad) {
  s.id->speed = 70;
  if (litRoad) s.fill(0, s.h - 50, s.w, 50, bgr(120, 125, 100));
  CascadeCandidate c = carOfWidth(s, width, 240, 10, 8);
  const MyRect& r = c.car.rect;
  s.fill(r.x + r.width / 2 - 2, r.y + 2, 5, 4, bgr(150, 150, 150));
  return s.candidate();
}

// A night car 14 rows high at row 250 with 200 corners and one black pixel
// on its centre row.
CascadeCandidate blackPixelCar(Scene& s, int width) {
  CascadeCandidate c = carOfWidth(s, width, 250, 12, 14, 272);
  s.fill(c.car.rect.x + 3, c.car.rect.y + c.car.rect.height / 2, 1, 1, bgr(0, 0, 0));
  c = s.candidate();
  c.features.corners = 200;
  return c;
}

const Boundary kBoundaries[] = {
    {"top row 430 / 431", false, 430, 431, "kept", "bottom-low-by-day",
     [](Scene& s, int y) { return carOfWidth(s, 71, y); }},
    {"top row 430 / 431", true, 430, 431, "kept", "bottom-low-by-night",
     [](Scene& s, int y) { return carOfWidth(s, 71, y); }},
    {"width 19 / 20", false, 19, 20, "bottom-very-narrow", "kept",
     [](Scene& s, int w) { return carOfWidth(s, w, 225, 5, 4, 310); }},
    {"width 19 / 20", true, 19, 20, "bottom-very-narrow", "kept",
     [](Scene& s, int w) { return carOfWidth(s, w, 225, 5, 4, 310); }},
    {"dark gap, width 40 / 41", false, 40, 41, "kept", "gap-deep-dark-gap",
     [](Scene& s, int w) { return darkGapCar(s, w, 20, 110); }},
    {"dark gap, width 44 / 45", false, 44, 45, "gap-deep-dark-gap", "kept",
     [](Scene& s, int w) { return darkGapCar(s, w, 20, 110); }},
    {"dark gap, width 40 / 41", true, 40, 41, "kept", "gap-deep-dark-gap",
     [](Scene& s, int w) { return darkGapCar(s, w, 20, 110); }},
    {"dark gap, width 44 / 45", true, 44, 45, "gap-deep-dark-gap", "kept",
     [](Scene& s, int w) { return darkGapCar(s, w, 20, 110); }},
    // At night a gap only 20 darker than both sides is enough.
    {"shallow dark gap, width 44 / 45", true, 44, 45, "gap-shallow-dark-gap", "kept",
     [](Scene& s, int w) { return darkGapCar(s, w, 60, 90); }},
    {"shallow dark gap, width 44 / 45", false, 44, 45, "kept", "kept",
     [](Scene& s, int w) { return darkGapCar(s, w, 60, 90); }},
    {"lit road, bright centre, width 44 / 45", true, 44, 45, "litroad-slim-grey-centre", "kept",
     [](Scene& s, int w) { return brightCentreCar(s, w, true); }},
    {"unlit road, bright centre, width 44 / 45", true, 44, 45, "kept", "kept",
     [](Scene& s, int w) { return brightCentreCar(s, w, false); }},
    {"pavement at width 100, narrower lamp 13 / 14", false, 13, 14, "kept", "fill-pavement",
     [](Scene& s, int lamp) { return paintedCar(s, 100, lamp); }},
    {"pavement, width 99 / 100 with a 13-wide lamp", false, 99, 100, "fill-pavement", "kept",
     [](Scene& s, int w) { return paintedCar(s, w, 13); }},
    {"pavement floor 20 from width 120", false, 119, 120, "fill-pavement", "kept",
     [](Scene& s, int w) { return paintedCar(s, w, 14); }},
    {"black centre row, width 94 / 95", true, 94, 95, "fill-black-centre-row", "kept",
     blackPixelCar},
    {"black centre row, width 95 / 96", true, 95, 96, "kept", "fill-black-centre-row",
     blackPixelCar},
    {"black centre row, width 85 / 86", true, 85, 86, "kept", "fill-black-centre-row",
     blackPixelCar},
};

class CascadeBoundary : public ::testing::TestWithParam<Boundary> {};

TEST_P(CascadeBoundary, TheRowFiresOnItsSideOnly) {
  const Boundary& b = GetParam();
  for (const auto& side :
       {std::make_pair(b.below, b.rowBelow), std::make_pair(b.above, b.rowAbove)}) {
    SCOPED_TRACE(std::string(b.what) + " by " + dayNight(b.night) + ": " +
                 std::to_string(side.first));
    Scene s(b.night);
    const CascadeCandidate c = b.build(s, side.first);
    EXPECT_EQ(s.fired(c), side.second);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CascadeBoundary, ::testing::ValuesIn(kBoundaries),
                         [](const ::testing::TestParamInfo<Boundary>& i) {
                           std::string n = std::to_string(i.index) + "_" + dayNight(i.param.night);
                           return n;
                         });

// Rows on the car's box alone: for each, a candidate that just fires it
// (no earlier row takes it) and one just past a bound of the row, which
// that row leaves alone. The values follow the row list; `U` is the
// track's unlimited count.
struct RowCase {
  const char* row;
  bool night;
  const char* fires;
  const char* misses;
  std::function<CascadeCandidate(Scene&)> fire, miss;
};

// Two lamps `lampW` x `lampH` at row y making a car `width` wide from x.
std::function<CascadeCandidate(Scene&)> box(int x, int y, int width, int lampW, int lampH,
                                            int track = 0) {
  return [=](Scene& s) {
    s.id->stableCountUnlimited = track;
    return carOfWidth(s, width, y, lampW, lampH, x);
  };
}

const RowCase kRowCases[] = {
    {"bottom-big-lamps-low-flat", false, "lamps 31 wide at row 386", "lamps 30 wide",
     box(270, 386, 100, 31, 8), box(270, 386, 100, 30, 8)},
    {"bottom-big-lamps-low-flat", false, "lamps 31 wide at row 386", "row 385",
     box(270, 386, 100, 31, 8), box(270, 385, 100, 31, 8)},
    {"bottom-narrow-tall-box", false, "69 wide, 29 high", "28 high", box(285, 300, 69, 12, 29),
     box(285, 300, 69, 12, 28)},
    {"bottom-narrow-tall-box", false, "69 wide, 29 high", "70 wide", box(285, 300, 69, 12, 29),
     box(285, 300, 70, 12, 29)},
    {"bottom-narrow-far-below-horizon", false, "44 wide at row 249", "row 248",
     box(298, 249, 44, 8, 6), box(298, 248, 44, 8, 6)},
    {"bottom-narrow-far-below-horizon", false, "44 wide at row 249", "45 wide",
     box(298, 249, 44, 8, 6), box(298, 249, 45, 8, 6)},
    {"bottom-narrow-far-below-horizon", true, "44 wide at row 249", "row 248",
     box(298, 249, 44, 8, 6), box(298, 248, 44, 8, 6)},
    {"bottom-very-wide-flat", false, "201 wide, 11 high", "200 wide", box(200, 300, 201, 14, 11, 8),
     box(200, 300, 200, 14, 11, 8)},
    {"bottom-very-wide-flat", false, "201 wide, 11 high", "12 high", box(200, 300, 201, 14, 11, 8),
     box(200, 300, 201, 14, 12, 8)},
    {"bottom-narrow-low-off-centre", false, "54 wide right of the horizon at row 261", "row 260",
     box(351, 261, 54, 10, 6), box(351, 260, 54, 10, 6)},
    {"bottom-narrow-low-off-centre", false, "54 wide right of the horizon at row 261",
     "from column 350", box(351, 261, 54, 10, 6), box(350, 261, 54, 10, 6)},
    {"bottom-narrow-low-off-centre", false, "54 wide left of the horizon at row 261",
     "ending at column 290", box(235, 261, 54, 10, 6), box(237, 261, 54, 10, 6)},
    {"bottom-narrow-low-off-centre", false, "54 wide right of the horizon at row 261", "55 wide",
     box(351, 261, 54, 10, 6), box(351, 261, 55, 10, 6)},
    {"probe-very-wide-young", false, "301 wide on a young track", "U 24",
     box(10, 300, 301, 14, 14, 23), box(10, 300, 301, 14, 14, 24)},
    {"probe-very-wide-young", false, "301 wide on a young track", "300 wide",
     box(10, 300, 301, 14, 14, 23), box(10, 300, 300, 14, 14, 23)},
    {"probe-wide-right-of-horizon", false, "121 wide from column 316", "from column 315",
     box(316, 300, 121, 14, 14, 19), box(315, 300, 121, 14, 14, 19)},
    {"probe-wide-right-of-horizon", false, "121 wide from column 316", "120 wide",
     box(316, 300, 121, 14, 14, 19), box(316, 300, 120, 14, 14, 19)},
    {"probe-wide-right-of-horizon", true, "121 wide from column 316", "U 20",
     box(316, 300, 121, 14, 14, 19), box(316, 300, 121, 14, 14, 20)},
    {"lampsize-wide-lamp-in-small-box", false, "34 wide, a 13-wide right lamp 9 high",
     "right lamp 12 wide",
     [](Scene& s) { return s.pair(MyRect{300, 300, 8, 9}, MyRect{322, 300, 13, 9}); },
     [](Scene& s) { return s.pair(MyRect{300, 300, 8, 9}, MyRect{323, 300, 12, 9}); }},
    {"lampsize-wide-lamp-in-small-box", true, "34 wide, a 13-wide right lamp 9 high", "35 wide",
     [](Scene& s) { return s.pair(MyRect{300, 300, 8, 9}, MyRect{322, 300, 13, 9}); },
     [](Scene& s) { return s.pair(MyRect{300, 300, 8, 9}, MyRect{323, 300, 13, 9}); }},
    {"lampsize-wide-lamp-in-small-box", false, "34 wide, a 13-wide right lamp 9 high", "8 high",
     [](Scene& s) { return s.pair(MyRect{300, 300, 8, 9}, MyRect{322, 300, 13, 9}); },
     [](Scene& s) { return s.pair(MyRect{300, 300, 8, 8}, MyRect{322, 300, 13, 8}); }},
    // The lanes meet at column 320.
    {"lampsize-wide-left-lamp-reaching-centre", false, "a 41-wide left lamp ending at 311",
     "ending at 310",
     [](Scene& s) { return s.pair(MyRect{271, 300, 41, 8}, MyRect{350, 300, 29, 8}); },
     [](Scene& s) { return s.pair(MyRect{270, 300, 41, 8}, MyRect{350, 300, 29, 8}); }},
    {"lampsize-wide-left-lamp-reaching-centre", false, "a 41-wide left lamp ending at 311",
     "a 30-wide right lamp",
     [](Scene& s) { return s.pair(MyRect{271, 300, 41, 8}, MyRect{350, 300, 29, 8}); },
     [](Scene& s) { return s.pair(MyRect{271, 300, 41, 8}, MyRect{350, 300, 30, 8}); }},
    {"lampsize-wide-left-lamp-reaching-centre", false, "a 41-wide left lamp ending at 311",
     "a 40-wide left lamp",
     [](Scene& s) { return s.pair(MyRect{271, 300, 41, 8}, MyRect{350, 300, 29, 8}); },
     [](Scene& s) { return s.pair(MyRect{272, 300, 40, 8}, MyRect{350, 300, 29, 8}); }},
    {"lampsize-wide-right-lamp-reaching-centre", false, "a 41-wide right lamp from 329", "from 330",
     [](Scene& s) { return s.pair(MyRect{280, 300, 29, 8}, MyRect{329, 300, 41, 8}); },
     [](Scene& s) { return s.pair(MyRect{280, 300, 29, 8}, MyRect{330, 300, 41, 8}); }},
    {"lampsize-wide-right-lamp-reaching-centre", false, "a 41-wide right lamp from 329",
     "a 30-wide left lamp",
     [](Scene& s) { return s.pair(MyRect{280, 300, 29, 8}, MyRect{329, 300, 41, 8}); },
     [](Scene& s) { return s.pair(MyRect{279, 300, 30, 8}, MyRect{329, 300, 41, 8}); }},
    {"lampsize-wide-right-lamp-reaching-centre", false, "a 41-wide right lamp from 329",
     "a 40-wide right lamp",
     [](Scene& s) { return s.pair(MyRect{280, 300, 29, 8}, MyRect{329, 300, 41, 8}); },
     [](Scene& s) { return s.pair(MyRect{280, 300, 29, 8}, MyRect{329, 300, 40, 8}); }},
    // Flat and wide with tiny lamps: 16 h < w, lamp areas under 80.
    {"profile-flat-wide-small-lamps", false, "65 wide, 4 high", "64 wide", box(290, 300, 65, 4, 4),
     box(290, 300, 64, 4, 4)},
    {"profile-flat-wide-small-lamps", true, "65 wide, 4 high", "U 70", box(290, 300, 65, 4, 4),
     box(290, 300, 65, 4, 4, 70)},
    {"profile-flat-wide-small-lamps", false, "65 wide, lamps 79 px in all", "lamps 80 px in all",
     [](Scene& s) { return s.pair(MyRect{290, 300, 10, 4}, MyRect{343, 300, 13, 3}); },
     [](Scene& s) { return s.pair(MyRect{290, 300, 10, 4}, MyRect{346, 300, 10, 4}); }},
};

class CascadeRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(CascadeRow, FiresJustInsideItsBoundsOnly) {
  const RowCase& r = GetParam();
  {
    SCOPED_TRACE(std::string(r.row) + " fires: " + r.fires);
    Scene s(r.night);
    EXPECT_EQ(s.fired(r.fire(s)), r.row);
  }
  {
    SCOPED_TRACE(std::string(r.row) + " misses: " + r.misses);
    Scene s(r.night);
    EXPECT_NE(s.fired(r.miss(s)), r.row);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CascadeRow, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase>& i) {
                           std::string n = i.param.row;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n + "_" + std::to_string(i.index) + "_" + dayNight(i.param.night);
                         });

TEST(RejectionCascade, TheAreaOfInterestRowHoldsOnlyWithoutAStableCar) {
  for (bool tracking : {false, true}) {
    SCOPED_TRACE(tracking ? "with a stable car" : "without a stable car");
    Scene s(true);
    // The inner bounds of the area at the car's centre row exclude cx +- 20.
    CascadeCandidate c = s.pair(kLeftLamp, kRightLamp);
    const int cy = c.car.rect.y + c.car.rect.height / 2;
    areaOfInterest[cy][2] = 0;
    areaOfInterest[cy][3] = 10;
    if (tracking) {
      s.id->CombineRects(MyRect{40, 300, 12, 8}, MyRect{100, 300, 12, 8}, s.id->stableCar);
      s.id->stableCount = 5;
    }
    EXPECT_EQ(s.fired(c), tracking ? "kept" : "last-outside-area-of-interest");
  }
}

TEST(RejectionCascade, FewInnerLightsOnALongTrackSkipOnlyTheFirstNeighbourRows) {
  struct Case {
    int innerLights, track;
    const char* row;
  };
  // A flat car right of the horizon column with a lamp in its gap and a
  // striped body: its profile rises at the lamp's edge and then turns at
  // every second column.
  const Case cases[] = {{1, 41, "neighbour-swinging-flat-off-horizon"},
                        {1, 40, "neighbour-light-in-gap-flat"},
                        {2, 41, "neighbour-light-in-gap-flat"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.innerLights) + " inner lights, track " + std::to_string(k.track));
    Scene s(true);
    s.car(MyRect{330, 300, 12, 5}, MyRect{413, 300, 12, 5});
    s.fill(330, 300, 1, 5, bgr(200, 200, 200));
    for (int x = 342; x < 413; x += 2) s.fill(x, 296, 1, 8, bgr(90, 90, 90));
    s.lights = {light(330, 300, 12, 5, 0), light(413, 300, 12, 5, 1), light(350, 299, 8, 6, 2)};
    CascadeCandidate c = s.candidate();
    ASSERT_EQ(c.car.rect.width, 94);
    ASSERT_TRUE(s.id->HasIntersectingLights(c.lights, c.count, 0, 1, c.car));
    c.features.innerLights = k.innerLights;
    s.id->stableCountUnlimited = k.track;
    EXPECT_EQ(s.fired(c), k.row);
  }
}

// A lamp row outside the scene tables reads their nearest row: a wide car
// that the lane width there calls too near is rejected, one it calls far
// enough is not.
TEST(RejectionCascade, TheLaneWidthRowReadsTheNearestTableRow) {
  struct Case {
    bool night;
    int y, h;
    int tableRow;  // the nearest row to H - (H + 1 - y - 9h), moved by day or night
  };
  const Case cases[] = {
      {false, 300, 81, kSceneRows - 1}, {true, 300, 81, kSceneRows - 1}, {false, 2, 2, 0}};
  for (const Case& k : cases) {
    for (int laneWidth : {100, 400}) {
      SCOPED_TRACE(dayNight(k.night) + " row " + std::to_string(k.tableRow) + ", lane " +
                   std::to_string(laneWidth) + " px");
      Scene s(k.night);
      s.id->speed = 70;
      CascadeCandidate c = carOfWidth(s, 129, k.y, 20, k.h, 255);
      const int row = k.y + 9 * k.h - 1 + (k.night ? 12 : -22);
      ASSERT_TRUE(row < 0 || row >= kSceneRows) << row;
      lanesOfInterest[k.tableRow][0] = 300 - laneWidth / 2;
      lanesOfInterest[k.tableRow][1] = 300 + laneWidth / 2;
      // 5.9 m by width; 22.5 m by a 100 px lane (rejected), 4.5 m by 400 px.
      const std::string fired = s.fired(c);
      if (laneWidth == 100)
        EXPECT_EQ(fired, "lanewidth");
      else
        EXPECT_NE(fired, "lanewidth");
    }
  }
}

}  // namespace

// The candidate's own car as the stable car, with the given counts.
void trackIt(Scene& s, const CascadeCandidate& c, int count, int unlimited) {
  s.id->stableCar = c.car;
  s.id->lastCar = c.car;
  s.id->stableCount = count;
  s.id->stableCountUnlimited = unlimited;
}

TEST(RejectionCascadeEffects, ClearCountsKeepsTheStableBox) {
  Scene s(false);
  // Tall and right of the horizon column.
  const CascadeCandidate c = s.pair(MyRect{380, 300, 12, 17}, MyRect{429, 300, 12, 17});
  trackIt(s, c, 5, 12);
  PairingCall call(s.w);
  const CascadeVerdict v = s.id->rejectCandidate(c, call);
  EXPECT_EQ(Scene::verdictRow(v), "structure-narrow-tall-right-of-horizon");
  EXPECT_EQ(s.id->stableCount, 0);
  EXPECT_EQ(s.id->stableCountUnlimited, 0);
  EXPECT_EQ(s.id->stableCar.rect.width, c.car.rect.width);
  EXPECT_FALSE(call.displacing);
}

TEST(RejectionCascadeEffects, ALopsidedNightCarOverTheTrackSetsItsCountsToOne) {
  Scene s(true);
  CascadeCandidate c = s.pair(MyRect{300, 290, 10, 20}, MyRect{350, 300, 10, 3});
  // Bright left half, dark right half, from the band above down to the box.
  s.fill(300, 255, 30, 55, bgr(150, 150, 150));
  c = s.candidate();
  trackIt(s, c, 5, 20);
  c.features.overlapsTrack = true;
  PairingCall call(s.w);
  const CascadeVerdict v = s.id->rejectCandidate(c, call);
  EXPECT_EQ(Scene::verdictRow(v), "symmetry-asymmetric-very-unequal-heights");
  EXPECT_EQ(s.id->stableCount, 1);
  EXPECT_EQ(s.id->stableCountUnlimited, 1);
  EXPECT_TRUE(call.displacing);
  EXPECT_EQ(call.displacingValue, static_cast<float>(s.w));  // its value is kept
}

TEST(RejectionCascadeEffects, ANarrowPairOverTheLastCarsGapIsPassedOver) {
  Scene s(true);
  const CascadeCandidate c = s.pair(MyRect{300, 230, 13, 6}, MyRect{333, 230, 13, 6});
  ASSERT_EQ(c.car.rect.width, 45);
  s.id->lastCar = c.car;
  PairingCall call(s.w);
  const CascadeVerdict v = s.id->rejectCandidate(c, call);
  EXPECT_EQ(Scene::verdictRow(v), "last-small-gap-over-last-car");
  EXPECT_TRUE(v.passedOver);
  EXPECT_FALSE(v.rejected);
  EXPECT_TRUE(call.displacing);
  EXPECT_EQ(call.displacingValue, 2.0f);  // the size mismatch of equal lamps
}

// Lamps that leave only a narrow gap: by day that is no car's rear, and over
// the stable car it displaces it.
std::vector<carLight> narrowGapLamps() {
  return {light(300, 300, 24, 8, 0, true), light(336, 300, 24, 8, 1, true)};
}

TEST(RejectionCascadeEffects, ADisplacingCandidateNeverBetteredEndsTheStableCar) {
  Scene s(false);
  s.car(MyRect{300, 300, 24, 8}, MyRect{336, 300, 24, 8});
  s.lights = narrowGapLamps();
  const CascadeCandidate c = s.candidate();
  ASSERT_EQ(s.fired(c), "profile-short-gap");
  trackIt(s, c, 5, 12);
  PairingCall call(s.w);
  s.id->rejectCandidate(c, call);
  ASSERT_TRUE(call.displacing);
  EXPECT_EQ(call.displacingValue, 2.0f);
  // A stable match of value 2 or more leaves the flag; one below 2 clears it.
  call.best.found = true;
  call.best.value = 2.0f;
  call.afterStableMatch();
  EXPECT_TRUE(call.displacing);
  call.best.value = 1.5f;
  call.afterStableMatch();
  EXPECT_FALSE(call.displacing);

  // Left set to the end of the pairing loop, the flag drops the stable car.
  std::vector<carLight> lights = narrowGapLamps();
  int count = 2;
  Cart out;
  bool kept = false;
  EXPECT_FALSE(s.id->IdentifyCar(nullptr, s.picture.data(), lights.data(), count, 320, 158, 0,
                                 30.0f, out, kept, nullptr));
  EXPECT_EQ(s.id->stableCar.rect.width, 0);
  EXPECT_EQ(s.id->GetStableCount(), 0);
  EXPECT_EQ(out.rect.width, 0);
}

// A pavement candidate over the stable car drops it at once: the pairs
// examined after it are stored as candidates of a frame without a track,
// even the one that matches the old stable car.
TEST(RejectionCascadeEffects, ADropAtOnceEndsTheTrackForTheRestOfTheCall) {
  const std::vector<carLight> pavement = {light(260, 300, 14, 8, 0, true),
                                          light(345, 300, 16, 8, 1, true)};
  const std::vector<carLight> plain = {light(262, 300, 11, 8, 2, true),
                                       light(348, 300, 11, 8, 3, true)};
  for (bool withPavement : {true, false}) {
    SCOPED_TRACE(withPavement ? "pavement pair first" : "plain pair alone");
    Scene s(false);
    CascadeCandidate a = paintedCar(s, 100, 14);
    ASSERT_EQ(s.fired(a), "fill-pavement");
    trackIt(s, a, 5, 12);
    std::vector<carLight> lights = plain;
    if (withPavement) lights.insert(lights.begin(), pavement.begin(), pavement.end());
    for (int k = 0; k < static_cast<int>(lights.size()); ++k)
      lights[k].partner = static_cast<short>(k);
    int count = static_cast<int>(lights.size());
    Cart out;
    bool kept = false;
    s.id->IdentifyCar(nullptr, s.picture.data(), lights.data(), count, 320, 158, 0, 30.0f, out,
                      kept, nullptr);
    bool plainStored = false;
    for (int g = 0; g < goodCarsCount; ++g)
      plainStored |= goodCars[g].car.rect.x == 262 && goodCars[g].car.rect.width == 96;
    EXPECT_EQ(plainStored, withPavement);
    if (withPavement) {
      EXPECT_EQ(s.id->stableCar.rect.width, 0);
    } else {
      // Without the drop the plain pair confirms the stable car.
      EXPECT_EQ(goodCarsCount, 0);
      EXPECT_EQ(s.id->stableCar.rect.x, 262);
      EXPECT_EQ(s.id->GetStableCount(), 5);
    }
  }
}

// The two passes split the pairs by the track the call began with. Read
// with the track as it stands, a drop in the first pass leaves no car to
// split by, so the second pass examines again every pair the first one
// did: the plain pair, already the track's match, would also be stored as
// a new candidate of a frame without a track.
TEST(RejectionCascadeEffects, AfterADropEachPairIsExaminedOnce) {
  Scene s(false);
  CascadeCandidate a = paintedCar(s, 100, 14);
  trackIt(s, a, 5, 12);
  std::vector<carLight> lights = {light(262, 300, 11, 8, 0, true), light(348, 300, 11, 8, 1, true),
                                  light(260, 300, 14, 8, 2, true), light(345, 300, 16, 8, 3, true)};
  int count = 4;
  Cart out;
  bool kept = false;
  s.id->IdentifyCar(nullptr, s.picture.data(), lights.data(), count, 320, 158, 0, 30.0f, out, kept,
                    nullptr);
  ASSERT_EQ(s.id->stableCar.rect.x, 262) << "the plain pair, matched before the drop";
  for (int g = 0; g < goodCarsCount; ++g) {
    const MyRect& r = goodCars[g].car.rect;
    EXPECT_FALSE(r.x == 262 && r.width == 96) << "the matched pair stored again";
    for (int e = 0; e < g; ++e) {
      const MyRect& q = goodCars[e].car.rect;
      EXPECT_FALSE(q.x == r.x && q.y == r.y && q.width == r.width && q.height == r.height)
          << "a pair stored twice at " << r.x << "," << r.y << " " << r.width;
    }
  }
}

// A drop resets only the value a later match must beat: the stable match
// found before it outlives the drop and is confirmed as the stable car.
TEST(RejectionCascadeEffects, ADropAtOnceKeepsTheBestMatchSoFar) {
  Scene s(false);
  CascadeCandidate a = paintedCar(s, 100, 14);
  trackIt(s, a, 5, 12);
  std::vector<carLight> lights = {light(262, 300, 11, 8, 0, true), light(348, 300, 11, 8, 1, true),
                                  light(260, 300, 14, 8, 2, true), light(345, 300, 16, 8, 3, true)};
  int count = 4;
  Cart out;
  bool kept = false;
  EXPECT_TRUE(s.id->IdentifyCar(nullptr, s.picture.data(), lights.data(), count, 320, 158, 0,
                                30.0f, out, kept, nullptr));
  EXPECT_EQ(s.id->stableCar.rect.x, 262);
  EXPECT_EQ(s.id->stableCar.rect.width, 96);
  EXPECT_EQ(s.id->GetStableCount(), 5);
  EXPECT_EQ(out.rect.x, 262);
}

// After a drop the best keeps its box and factor; only its value is back
// at the frame width, so any later match replaces it.
TEST(RejectionCascadeEffects, ForgettingTheBestResetsOnlyItsValue) {
  PairingCall call(640);
  EXPECT_FALSE(call.best.found);
  EXPECT_EQ(call.best.value, 640.0f);
  EXPECT_EQ(call.best.factor, 640.0f);
  call.best.found = true;
  call.best.car.rect = MyRect{10, 20, 30, 8};
  call.best.value = 2.5f;
  call.best.factor = 3.0f;
  call.forgetBest();
  EXPECT_TRUE(call.best.found);
  EXPECT_EQ(call.best.car.rect.x, 10);
  EXPECT_EQ(call.best.value, 640.0f);
  EXPECT_EQ(call.best.factor, 3.0f);
}
