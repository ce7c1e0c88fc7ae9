/*
 * Checks the scene generator against its own pinhole camera. The pixels renderScene draws and the
 * truth sceneTruth reports must agree with each other and with projectPoint. Motion tests step
 * sceneStateAt through named presets and compare speeds, gaps and offsets with the preset's
 * parameters. The last tests cover validateScene and the truth CSV row. Byte 0 is read as blue and
 * byte 2 as red, as the sky and tail-lamp checks show.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/scene/scene_frame.h"

namespace velmora {
namespace {

using Frame = SceneFrame;

Frame render(const SceneParams& p, long frame) { return renderFrame(p, frame); }

SceneParams preset(const char* name) { return scenePresetFor(name); }

TEST(SceneCamera, PointsLandWhereThePinholeModelPutsThem) {
  const SceneCamera cam;
  const double f = cam.focal;
  struct Case {
    double x, y, z;
    double col, row;
  };
  // The centre is column 479.5, row 269.5. A point at height y lands f * (1.2 - y) / z below it,
  // so road at 20 m is f * 0.06 down, and a point 2.2 m up at 50 m is f * 0.02 up.
  const Case cases[] = {
      {0.0, 1.2, 10.0, 479.5, 269.5},             // at camera height: the horizon row
      {0.0, 0.0, 20.0, 479.5, 269.5 + f * 0.06},  // road straight ahead, 20 m
      {1.8, 0.0, 10.0, 479.5 + f * 0.18, 269.5 + f * 0.12},
      {-1.8, 0.0, 4.0, 479.5 - f * 0.45, 269.5 + f * 0.3},
      {0.8, 2.2, 50.0, 479.5 + f * 0.016, 269.5 - f * 0.02},
  };
  for (const Case& c : cases) {
    const ImagePoint p = projectPoint(cam, c.x, c.y, c.z);
    EXPECT_TRUE(p.inFront);
    EXPECT_NEAR(p.x, c.col, 1e-9) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(p.y, c.row, 1e-9) << c.x << "," << c.y << "," << c.z;
  }
  EXPECT_FALSE(projectPoint(cam, 0, 0, 0).inFront);
  EXPECT_FALSE(projectPoint(cam, 0, 0, -5).inFront);
}

// The solid right line is drawn where the camera model puts road X +1.8 at
// each distance, and the asphalt half a metre inside it is not.
TEST(SceneRender, SolidLineLiesOnTheProjectedColumn) {
  const SceneParams p = preset("empty");
  const Frame f = render(p, 0);
  const SceneCamera cam;
  for (double z : {5.0, 8.0, 12.0, 20.0, 30.0}) {
    const ImagePoint line = projectPoint(cam, 1.8, 0.0, z);
    const ImagePoint road = projectPoint(cam, 1.3, 0.0, z);
    // Both probes use the line's row, since road points at the same depth project to one row.
    const int row = static_cast<int>(std::lround(line.y));
    EXPECT_GT(f.luma(static_cast<int>(std::lround(line.x)), row), 170) << "z " << z;
    EXPECT_LT(f.luma(static_cast<int>(std::lround(road.x)), row), 140) << "z " << z;
  }
}

TEST(SceneRender, SkyAboveTheHorizonGroundBelow) {
  const Frame f = render(preset("empty"), 0);
  const uint8_t* sky = f.at(480, 100);
  EXPECT_GT(sky[0], sky[2]);  // blue above red
  const uint8_t* road = f.at(480, 500);
  EXPECT_LT(std::abs(road[0] - road[2]), 20);  // gray asphalt
}

TEST(SceneRender, SameParametersGiveTheSameBytesAndTheSeedChangesThem) {
  SceneParams p = preset("follow");
  const Frame a = render(p, 17), b = render(p, 17);
  EXPECT_EQ(a.px, b.px);
  p.seed = 2;
  EXPECT_NE(render(p, 17).px, a.px);
  SceneParams night = preset("follow");
  night.night = true;
  const Frame n1 = render(night, 40), n2 = render(night, 40);
  EXPECT_EQ(n1.px, n2.px);
}

// The truth's box is exactly the pixels drawn for the lead: the shadow band
// at its bottom is dark, the road just below and beside it is not.
TEST(SceneTruth, LeadBoxAgreesWithTheDrawnPixels) {
  for (const char* name : {"follow", "fcw-stopped", "fcw-braking"}) {
    const SceneParams p = preset(name);
    for (long frame : {0L, 60L}) {
      const SceneState s = sceneStateAt(p, frame);
      const SceneTruth t = sceneTruth(p, s);
      const Frame f = render(p, frame);
      ASSERT_GT(t.leadW, 0) << name;
      const int bottom = t.leadY + t.leadH - 1;
      const int mid = t.leadX + t.leadW / 2;
      // The box's last row is the dark shadow band and the row below it is road, so a box one row
      // too short or too tall fails.
      EXPECT_LT(f.luma(mid, bottom), 40) << name << " frame " << frame;
      EXPECT_GT(f.luma(mid, bottom + 1), 60) << name << " frame " << frame;
      const int bodyRow = t.leadY + t.leadH / 2;
      // The box's left column differs from the one left of it, so leadX sits on the drawn edge.
      EXPECT_NE(f.luma(t.leadX, bodyRow), f.luma(t.leadX - 1, bodyRow));
      // Body colour (blue-gray) inside, road or verge outside the box's sides.
      const uint8_t* in = f.at(t.leadX + 2, bottom - t.leadH / 3);
      // Inside the body, blue exceeds red by more than 30; outside, the two stay within 30 of each
      // other.
      EXPECT_GT(in[0], in[2] + 30) << name;
      const uint8_t* out = f.at(t.leadX + t.leadW + 1, bottom - t.leadH / 3);
      EXPECT_LT(std::abs(out[0] - out[2]), 30) << name;
    }
  }
}

// The box's size and bottom follow the pinhole model: width f * w / Z and
// bottom on the road row of the lead's rear.
TEST(SceneTruth, LeadBoxFollowsThePinholeModel) {
  const SceneCamera cam;
  const SceneParams p = preset("fcw-slower");
  for (long frame : {0L, 90L, 200L}) {
    const SceneState s = sceneStateAt(p, frame);
    const SceneTruth t = sceneTruth(p, s);
    // Depth from the camera is the gap plus cam.hood. Width must be focal * leadWidthM / z and the
    // bottom row cy + focal * height / z, each within a pixel.
    const double z = s.gap + cam.hood;
    EXPECT_NEAR(t.leadW, cam.focal * p.leadWidthM / z, 1.0) << frame;
    EXPECT_NEAR(t.leadY + t.leadH, cam.cy + cam.focal * cam.height / z, 1.0) << frame;
    EXPECT_NEAR(t.leadX + t.leadW * 0.5, cam.cx, 1.0) << frame;
  }
}

TEST(SceneTruth, LaneColumnsAtTheBottomRowMatchTheDrawnLine) {
  // The solid right line, as the ego drifts across the lane.
  const SceneParams p = preset("lane-departure");
  for (long frame : {0L, 100L, 160L, 250L, 330L}) {
    const SceneTruth t = sceneTruth(p, sceneStateAt(p, frame));
    const Frame f = render(p, frame);
    const int col = static_cast<int>(std::lround(t.laneRightX));
    // The drifting line can leave the picture, and at() has no bounds check, so such frames are
    // skipped.
    if (col < 0 || col >= kSceneWidth) continue;
    EXPECT_GT(f.luma(col, kSceneHeight - 1), 170) << "frame " << frame;
    if (col - 40 >= 0) {
      EXPECT_LT(f.luma(col - 40, kSceneHeight - 1), 150) << "frame " << frame;
    }
  }
  const SceneTruth start = sceneTruth(p, sceneStateAt(p, 0));
  // At frame 0 the lane columns lie symmetrically about 479.5, so they sum to 959.
  EXPECT_NEAR(start.laneLeftX + start.laneRightX, 2 * 479.5, 1e-6);
  EXPECT_NEAR(start.horizonX, 479.5, 1e-9);
  EXPECT_NEAR(start.horizonY, 269.5, 1e-9);
}

TEST(SceneMotion, CollisionScenariosEndBeforeTheGapCloses) {
  struct Case {
    const char* name;
    double closingKmh;  // at the start
  };
  // Closing speeds at frame 0: 72.4 km/h toward the stopped lead, 40.2 toward the slower one, and
  // zero toward the lead that brakes later.
  for (const Case& c : {Case{"fcw-stopped", 72.4}, Case{"fcw-slower", 72.4 - 32.2},
                        Case{"fcw-braking", 0.0}}) {
    const SceneParams p = preset(c.name);
    const long n = sceneFrameCount(p);
    ASSERT_GT(n, 10) << c.name;
    const SceneState first = sceneStateAt(p, 0);
    EXPECT_NEAR(first.egoSpeedKmh - first.leadSpeedKmh, c.closingKmh, 1e-9) << c.name;
    // The drive ends at the first frame whose gap is at most endGapM. The last frame still has
    // more, and frame n, one past the end, no longer does.
    EXPECT_GT(sceneStateAt(p, n - 1).gap, p.endGapM) << c.name;
    EXPECT_LE(sceneStateAt(p, n).gap, p.endGapM) << c.name;
  }
}

TEST(SceneMotion, BrakingLeadSlowsAtThreeTenthsOfG) {
  const SceneParams p = preset("fcw-braking");
  const SceneState before = sceneStateAt(p, static_cast<long>(p.brakeAtS * p.fps));
  const SceneState after = sceneStateAt(p, static_cast<long>((p.brakeAtS + 1.0) * p.fps));
  EXPECT_NEAR(before.leadSpeedKmh, 72.4, 1e-6);
  // 0.3 g is 2.943 m/s², so one second later the lead is 2.943 m/s (about 10.59 km/h) slower.
  EXPECT_NEAR((before.leadSpeedKmh - after.leadSpeedKmh) / 3.6, 0.3 * 9.81, 1e-6);
  EXPECT_NEAR(before.gap, 30.0, 1e-6);
  const SceneTruth t = sceneTruth(p, after);
  EXPECT_NEAR(t.ttc, after.gap / ((after.egoSpeedKmh - after.leadSpeedKmh) / 3.6), 1e-9);
}

TEST(SceneRender, BrakeLightsComeOnWhenTheLeadBrakes) {
  const SceneParams p = preset("fcw-braking");
  const SceneCamera cam;
  auto tailRed = [&](long frame) {
    const SceneState s = sceneStateAt(p, frame);
    // The lamp centre sits 0.17 m in from the lead's right side and 0.82 m up; byte 2 is its red.
    const ImagePoint c = projectPoint(cam, p.leadWidthM * 0.5 - 0.17, 0.82, s.gap + cam.hood);
    return render(p, frame).at(static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y)))[2];
  };
  const long brakeFrame = static_cast<long>(p.brakeAtS * p.fps);
  // leadBraking turns on between the brake frame and the next, and the lamp's red jumps from below
  // 200 to above 240 with it.
  EXPECT_FALSE(sceneStateAt(p, brakeFrame).leadBraking);
  EXPECT_TRUE(sceneStateAt(p, brakeFrame + 1).leadBraking);
  EXPECT_LT(tailRed(brakeFrame), 200);
  EXPECT_GT(tailRed(brakeFrame + 1), 240);
}

TEST(SceneMotion, LaneDepartureDriftsAtTheAskedLateralSpeed) {
  SceneParams p = preset("lane-departure");
  for (double v : {0.1, 0.35, 0.6}) {
    p.lateralMps = v;
    const double t0 = 2.0, t1 = 2.5;
    // Offsets half a second apart must differ by exactly v / 2, so the drift is linear over that
    // span at each speed.
    const double d = sceneStateAt(p, std::lround(t1 * p.fps)).egoOffset -
                     sceneStateAt(p, std::lround(t0 * p.fps)).egoOffset;
    EXPECT_NEAR(d / (t1 - t0), v, 1e-9) << v;
  }
}

TEST(SceneNight, TailLightsHaveWhiteCoresInRedHalos) {
  SceneParams p = preset("follow");
  p.night = true;
  const SceneCamera cam;
  const SceneState s = sceneStateAt(p, 0);
  const double z = s.gap + cam.hood;
  const ImagePoint light = projectPoint(cam, p.leadWidthM * 0.5 - 0.17, 0.82, z);
  const Frame f = render(p, 0);
  const uint8_t* core = f.at(static_cast<int>(std::lround(light.x)), static_cast<int>(std::lround(light.y)));
  EXPECT_GT(core[0], 200);
  EXPECT_GT(core[1], 200);
  EXPECT_GT(core[2], 240);
  // Just outside the white core, which is about the lamp's size (0.11 m).
  const double ring = 0.11 * cam.focal / z + 2.0;
  const uint8_t* halo = f.at(static_cast<int>(std::lround(light.x + ring)), static_cast<int>(std::lround(light.y)));
  EXPECT_GT(halo[2], 150);
  EXPECT_GT(halo[2], halo[1] + 60);
  EXPECT_LT(f.luma(480, 60), 30);  // dark sky
}

TEST(SceneParamsCheck, RejectsWhatTheRendererCannotHonour) {
  struct Case {
    void (*change)(SceneParams&);
    bool ok;
  };
  const Case cases[] = {
      {[](SceneParams&) {}, true},
      {[](SceneParams& p) { p.lateralMps = 0.05; }, false},
      {[](SceneParams& p) { p.lateralMps = 0.6; }, true},
      {[](SceneParams& p) { p.lateralMps = 0.7; }, false},
      {[](SceneParams& p) { p.fps = 0; }, false},
      {[](SceneParams& p) { p.fps = std::nan(""); }, false},
      {[](SceneParams& p) { p.egoSpeedKmh = -1; }, false},
      {[](SceneParams& p) { p.leadWidthM = 0.2; }, false},
      {[](SceneParams& p) { p.seconds = 1e9; }, false},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SceneParams p = preset("follow");
    cases[i].change(p);
    std::string error;
    EXPECT_EQ(validateScene(p, error), cases[i].ok) << "case " << i;
    EXPECT_EQ(error.empty(), cases[i].ok) << "case " << i;
  }
}

TEST(SceneTruthCsv, RowMatchesHeader) {
  const SceneParams p = preset("follow");
  const std::string header = sceneTruthHeader();
  const std::string row = sceneTruthRow(sceneTruth(p, sceneStateAt(p, 3)));
  auto commas = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
  EXPECT_EQ(commas(header), commas(row));
  // rfind at position 0 tests a prefix: frame 3 at 0.1000 s (30 frames a second), 72 km/h,
  // distance 20 m, ttc -1.
  EXPECT_EQ(row.rfind("3,0.1000,72.000,20.000,-1.000,", 0), 0u) << row;
}

}  // namespace
}  // namespace velmora
