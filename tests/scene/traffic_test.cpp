// The scene's vehicles besides the road: a car in the next lane, a lead that
// leaves the lane, the one-way drift, and their truth.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "scene/scene.h"
#include "scene/parts.h"
#include "tests/scene/scene_frame.h"

namespace velmora {
namespace {

// The box a truth gives for a vehicle is the pixels drawn for it: the dark
// band under it on its last row, road just below, its body colour inside.
void expectBoxOnDrawnCar(const SceneFrame& f, int x, int y, int w, int h) {
  ASSERT_GT(w, 4);
  const int bottom = y + h - 1, mid = x + w / 2;
  EXPECT_LT(f.luma(mid, bottom), 40);
  if (bottom + 1 < kSceneHeight) {
    EXPECT_GT(f.luma(mid, bottom + 1), 60);
  }
  const uint8_t* body = f.at(x + 2, bottom - h / 3);
  EXPECT_GT(body[0], body[2] + 30);
}

TEST(SceneTraffic, CarInTheNextLaneHasItsOwnTruthAndNoneInTheEgoLane) {
  const SceneParams p = scenePresetFor("next-lane");
  for (long frame : {0L, 90L, 150L}) {
    SCOPED_TRACE(frame);
    const SceneState s = sceneStateAt(p, frame);
    const SceneTruth t = sceneTruth(p, s);
    EXPECT_TRUE(s.hasSide);
    EXPECT_NEAR(s.sideGap, p.sideGapM + (p.sideSpeedKmh - p.egoSpeedKmh) / 3.6 * s.time, 1e-9);
    EXPECT_EQ(t.side.lane, 1);
    EXPECT_NEAR(t.side.roadX, 3.6, 1e-12);
    EXPECT_NEAR(t.side.gap, s.sideGap, 1e-12);
    EXPECT_NEAR(t.side.speedKmh, 50.0, 1e-12);
    // Nothing in the ego lane, nothing for the lead.
    EXPECT_EQ(t.distance, -1.0);
    EXPECT_EQ(t.leadW, -1);
    EXPECT_EQ(t.lead.gap, -1.0);
    expectBoxOnDrawnCar(renderFrame(p, frame), t.side.boxX, t.side.boxY, t.side.boxW, t.side.boxH);
    // Its width and place follow the pinhole model.
    const SceneCamera cam;
    const double z = s.sideGap + cam.hood;
    EXPECT_NEAR(t.side.boxX + t.side.boxW * 0.5, cam.cx + cam.focal * 3.6 / z, 1.0);
  }
  // Overtaken: once beside the ego it is out of the picture.
  const long n = sceneFrameCount(p);
  const SceneTruth last = sceneTruth(p, sceneStateAt(p, n - 1));
  EXPECT_LT(last.side.gap, 0.0);
  EXPECT_EQ(last.side.boxW, -1);
}

TEST(SceneTraffic, LeadCuttingOutLeavesTheEgoLaneTruth) {
  const SceneParams p = scenePresetFor("cut-out");
  const long start = std::lround(p.cutOutAtS * p.fps);
  const long end = std::lround((p.cutOutAtS + p.cutOutSeconds) * p.fps);
  double lastX = -1.0;
  bool left = false;
  for (long frame = 0; frame < sceneFrameCount(p); frame += 3) {
    const SceneState s = sceneStateAt(p, frame);
    const SceneTruth t = sceneTruth(p, s);
    SCOPED_TRACE(frame);
    ASSERT_TRUE(s.hasLead);
    EXPECT_GE(s.leadX, lastX);  // one way, never back
    lastX = s.leadX;
    if (frame <= start) {
      EXPECT_EQ(s.leadX, 0.0);
    }
    if (frame >= end) {
      EXPECT_NEAR(s.leadX, 3.6, 1e-9);
    }
    // In the lane while any of it lies inside the lines.
    const bool inside = s.leadX - p.leadWidthM / 2 < 1.8;
    EXPECT_EQ(s.leadInLane, inside);
    if (!inside) left = true;
    EXPECT_EQ(t.distance > 0.0, inside);
    EXPECT_EQ(t.leadW > 0, inside);
    EXPECT_EQ(t.lead.lane, s.leadX > 1.8 ? 1 : 0);
    EXPECT_NEAR(t.lead.gap, s.gap, 1e-12);
    if (inside) {
      EXPECT_EQ(t.lead.boxX, t.leadX);
      EXPECT_EQ(t.lead.boxW, t.leadW);
    }
  }
  EXPECT_TRUE(left);
  // Passed, not run into: the drive lasts its time although the gap closes.
  EXPECT_EQ(sceneFrameCount(p), std::lround(p.seconds * p.fps));
  EXPECT_LT(sceneStateAt(p, sceneFrameCount(p) - 1).gap, 2.0);
  // Mid-change, the drawn car lies where its truth says.
  const long mid = (start + end) / 2;
  const SceneTruth t = sceneTruth(p, sceneStateAt(p, mid));
  expectBoxOnDrawnCar(renderFrame(p, mid), t.lead.boxX, t.lead.boxY, t.lead.boxW, t.lead.boxH);
}

TEST(SceneTraffic, VehiclesAreDrawnFarToNear) {
  SceneParams p = scenePresetFor("cut-out");
  p.sideLane = 1;
  p.sideGapM = 10.0;
  p.sideSpeedKmh = 72.0;
  const SceneCamera cam;
  const auto cars = scene::sceneCars(p, sceneStateAt(p, 0), cam);
  ASSERT_EQ(cars.size(), 2u);
  EXPECT_GT(cars[0].zc, cars[1].zc);
  EXPECT_NEAR(cars[1].zc, 10.0 + cam.hood, 1e-9);
  p.sideGapM = 60.0;
  const auto later = scene::sceneCars(p, sceneStateAt(p, 0), cam);
  EXPECT_NEAR(later[0].zc, 60.0 + cam.hood, 1e-9);
}

TEST(SceneDrift, OneWayDriftCrossesItsLineAndTheWheelsSayHowFar) {
  for (int side : {-1, 1}) {
    for (double v : {0.2, 0.6}) {
      SCOPED_TRACE(::testing::Message() << "side " << side << ", " << v << " m/s");
      SceneParams p = scenePresetFor(side < 0 ? "drift-left" : "drift-right");
      p.lateralMps = v;
      const long n = sceneFrameCount(p);
      EXPECT_EQ(n, static_cast<long>(std::ceil((1.5 + 1.4 / v + 0.5) * p.fps - 1e-9)));
      double last = 0.0;
      for (long frame = 0; frame < n; frame += 5) {
        const SceneState s = sceneStateAt(p, frame);
        const SceneTruth t = sceneTruth(p, s);
        EXPECT_GE(side * s.egoOffset, last - 1e-12);
        last = side * s.egoOffset;
        // The wheels 0.85 m either side of the camera, the lines' inner
        // edges 1.725 m either side of the lane centre.
        EXPECT_NEAR(t.wheelLeft, 0.875 + s.egoOffset, 1e-9);
        EXPECT_NEAR(t.wheelRight, 0.875 - s.egoOffset, 1e-9);
        EXPECT_NEAR(t.egoOffset, s.egoOffset, 1e-12);
      }
      const SceneTruth end = sceneTruth(p, sceneStateAt(p, n - 1));
      EXPECT_NEAR(side * end.egoOffset, 1.4, 1e-9);
      EXPECT_LT(side < 0 ? end.wheelLeft : end.wheelRight, -0.3);  // past the latest warning line
    }
  }
}

TEST(SceneTruthCsv, NewColumnsFollowTheOldOnes) {
  const std::string old =
      "frame,time,ego_speed_kmh,distance,ttc,lead_x,lead_y,lead_w,lead_h,lane_left_x,"
      "lane_right_x,horizon_x,horizon_y,";
  const std::string header = sceneTruthHeader();
  EXPECT_EQ(header.rfind(old, 0), 0u) << header;
  EXPECT_NE(header.find("wheel_left,wheel_right"), std::string::npos);
  EXPECT_NE(header.find("side_box_h"), std::string::npos);
  const SceneParams p = scenePresetFor("next-lane");
  const std::string row = sceneTruthRow(sceneTruth(p, sceneStateAt(p, 30)));
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), std::count(row.begin(), row.end(), ','));
  EXPECT_NE(row.find(",1,43.889,3.600,50.000,"), std::string::npos) << row;
}

TEST(SceneParamsCheck, RejectsTrafficAndNoiseTheRendererCannotHonour) {
  struct Case {
    const char* what;
    void (*change)(SceneParams&);
    bool ok;
  };
  const Case cases[] = {
      {"car in the left lane", [](SceneParams& p) { p.sideLane = -1; }, true},
      {"car in a right lane that is not there", [](SceneParams& p) { p.sideLane = 1; }, false},
      {"car in the right lane", [](SceneParams& p) { p.sideLane = 1; p.rightLane = true; }, true},
      {"cut-out into a missing lane", [](SceneParams& p) { p.cutOutSide = 1; }, false},
      {"cut-out to the left", [](SceneParams& p) { p.cutOutSide = -1; }, true},
      {"two lanes over", [](SceneParams& p) { p.sideLane = -2; }, false},
      {"drift side 3", [](SceneParams& p) { p.driftSide = 3; }, false},
      {"instant lane change", [](SceneParams& p) { p.cutOutSeconds = 0.1; }, false},
      {"negative noise", [](SceneParams& p) { p.sensorNoise = -1; }, false},
      {"huge bounce", [](SceneParams& p) { p.pitchPx = 50; }, false},
      {"light gone", [](SceneParams& p) { p.lightChange = 1.0; }, false},
      {"NaN light", [](SceneParams& p) { p.lightChange = std::nan(""); }, false},
      {"side car far behind", [](SceneParams& p) { p.sideGapM = -500; }, false},
  };
  for (const Case& c : cases) {
    SceneParams p = scenePresetFor("follow");
    c.change(p);
    std::string error;
    EXPECT_EQ(validateScene(p, error), c.ok) << c.what;
    EXPECT_EQ(error.empty(), c.ok) << c.what;
  }
}

}  // namespace
}  // namespace velmora
