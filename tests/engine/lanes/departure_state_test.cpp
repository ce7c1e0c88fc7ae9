// How long one reported crossing lasts, what goes on being reported at
// night, and what happens below 60 km/h.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "tests/engine/lanes/detector_rig.h"

namespace {

TEST(DepartureState, OneCrossingLastsTwentyMoreFrames) {
  DetectorRig rig;
  rig.lanes.departing = true;
  rig.lanes.departureFrames = 0;
  rig.lanes.lastLdw = -7;
  for (int k = 1; k <= 20; ++k) {
    rig.frame();
    ASSERT_TRUE(rig.lanes.departing) << k;
    EXPECT_EQ(rig.lanes.lastLdw, -7.0f) << k;  // kept while departing
  }
  rig.frame();  // the 21st frame ends it
  EXPECT_FALSE(rig.lanes.departing);
  EXPECT_EQ(rig.lanes.departureFrames, 0);
  rig.frame();
  EXPECT_EQ(rig.lanes.lastLdw, 0.0f);  // cleared at the next frame start
}

// The same drift over a solid line that raises a departure at 60 km/h
// reports nothing at 59.
TEST(DepartureState, NothingIsReportedBelowSixty) {
  for (double step : {4.0, -4.0}) {
    engineReset();
    const std::vector<int> at60 = driftDepartures(step, 60);
    engineReset();
    const std::vector<int> at59 = driftDepartures(step, 59);
    engineReset();
    SCOPED_TRACE(step);
    EXPECT_GT(std::count_if(at60.begin(), at60.end(), [](int v) { return v != 0; }), 5);
    EXPECT_EQ(std::count(at59.begin(), at59.end(), 0), static_cast<long>(at59.size()));
  }
}

// A crossing already reported goes on being reported by day while a short
// piece of the crossed line lies under the car (the piece is too short to
// count as a continuous line, which would report it by other rules); at
// night no single marking among the candidates reports a crossing, new or
// going on, whatever lies ahead of it on the road.
struct NightCrossing {
  const char* name;
  int speed;
  // Gray of the road 60 and 80 rows ahead of the piece's lower end, in the
  // lines' meeting column (0: the dark road).
  int ahead60, ahead80;
  bool reported;
  bool night = true;
};

class NightDeparture : public ::testing::TestWithParam<NightCrossing> {};

TEST_P(NightDeparture, ReportedCrossingGoesOnOverPaintByDayOnly) {
  const NightCrossing& c = GetParam();
  DetectorRig rig;
  isNight = c.night;
  RoadScene dark;
  dark.night = true;
  dark.markings = false;
  RoadFrame f = renderRoad(dark);
  // The lines meet at (180, 98) of the work image; the right one, 52 degrees
  // steep, reaches row 201 at column 260. Its piece covers rows 128..152, below the
  // rows the mask leaves out under the top point, wide enough (11 columns
  // of the picture) that its lowest point as fitted lies on its paint.
  const int kW = DetectorRig::kW;
  for (int y = 128; y <= 152; ++y) {
    const int x = 180 + (260 - 180) * (y - 98) / (201 - 98);
    for (int X = 2 * x - 5; X <= 2 * x + 5; ++X)
      for (int Y = 2 * y; Y <= 2 * y + 1; ++Y) f.bgra[Y * kW + X] = packBgra(195, 200, 205);
  }
  // A few rows round each of the two rows looked at (the piece ends near
  // row 152).
  for (const auto& lit : {std::make_pair(92, c.ahead60), std::make_pair(72, c.ahead80)}) {
    if (lit.second == 0) continue;
    for (int Y = 2 * (lit.first - 3); Y < 2 * (lit.first + 4); ++Y)
      for (int X = 340; X < 380; ++X) f.bgra[Y * kW + X] = packBgra(lit.second, lit.second, lit.second);
  }
  fillGray(f, kW, DetectorRig::kH);
  rig.show(f);
  rig.setLanes(40, 260, 180, 98);
  // The lane the car is leaving, wider than the lines now seen.
  setLanesOfInterest(40, 201, 330, 201, 180, 98, DetectorRig::kH);
  rig.lanes.tracks[1].solid = true;  // the right line was continuous so far
  rig.lanes.framesSinceSide[0] = rig.lanes.framesSinceSide[1] = 1;
  rig.lanes.speed = c.speed;
  rig.lanes.departing = true;
  rig.lanes.departureSide = 1;
  rig.frame();
  if (c.reported) {
    EXPECT_NE(rig.results.ldw, 0);
    EXPECT_NEAR(rig.results.ldwY1, 2 * 128, 4);
  } else {
    EXPECT_EQ(rig.results.ldw, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, NightDeparture,
    ::testing::Values(NightCrossing{"PaintUnderTheCarByDay", 80, 0, 0, true, false},
                      NightCrossing{"PaintUnderTheCarByDayAt60", 60, 0, 0, true, false},
                      NightCrossing{"PaintUnderTheCarByDayAt59", 59, 0, 0, false, false},
                      NightCrossing{"PaintUnderTheCarAtNight", 80, 0, 0, false},
                      // Nor over a dark road ahead, where the glare rule
                      // would keep the piece (gray about 200) eligible.
                      NightCrossing{"DarkRoadAheadAtNight", 80, 0, 40, false}),
    [](const ::testing::TestParamInfo<NightCrossing>& i) { return std::string(i.param.name); });

}  // namespace
