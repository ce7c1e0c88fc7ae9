// The scene's road (line styles, a second lane, tree shadows) and the
// camera's seeded effects (pitch bounce, light level, sensor noise).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene/scene.h"
#include "tests/scene/scene_frame.h"

namespace velmora {
namespace {

// The picture row of road z metres ahead and the column of road X x, for a
// level camera in the lane centre.
struct RoadPixel {
  int col, row;
};
RoadPixel roadPixel(double x, double z) {
  const ImagePoint p = projectPoint(SceneCamera(), x, 0.0, z);
  return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
}

// Share of the rows from 6 m to 40 m ahead on which the line at road X x
// shows paint.
double paintedShare(const SceneFrame& f, double x) {
  const int near = roadPixel(x, 6.0).row, far = roadPixel(x, 40.0).row;
  int painted = 0, rows = 0;
  for (int row = far; row <= near; ++row) {
    const double z = SceneCamera().focal * SceneCamera().height / (row - SceneCamera().cy);
    const int col = roadPixel(x, z).col;
    ++rows;
    if (f.luma(col, row) > 170) ++painted;
  }
  return static_cast<double>(painted) / rows;
}

TEST(SceneRoad, EachLineIsSolidOrDashedAsAsked) {
  struct Case {
    bool leftDashed, rightDashed;
  };
  for (const Case& c : {Case{true, false}, Case{false, true}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(::testing::Message() << "left dashed " << c.leftDashed << ", right dashed "
                                      << c.rightDashed);
    SceneParams p = scenePresetFor("empty");
    p.leftDashed = c.leftDashed;
    p.rightDashed = c.rightDashed;
    const SceneFrame f = renderFrame(p, 7);
    for (const auto& [x, dashed] : {std::pair{-1.8, c.leftDashed}, std::pair{1.8, c.rightDashed}}) {
      const double share = paintedShare(f, x);
      if (dashed) {
        // 3 m of paint in every 12 m, seen in perspective.
        EXPECT_GT(share, 0.05) << "line at " << x;
        EXPECT_LT(share, 0.6) << "line at " << x;
      } else {
        EXPECT_GT(share, 0.97) << "line at " << x;
      }
    }
  }
}

TEST(SceneRoad, ASecondLaneToTheRightHasAsphaltAndAnOuterLine) {
  SceneParams p = scenePresetFor("empty");
  const SceneFrame without = renderFrame(p, 0);
  p.rightLane = true;
  const SceneFrame with = renderFrame(p, 0);
  const RoadPixel inLane = roadPixel(3.6, 20.0), outer = roadPixel(5.4, 20.0);
  auto green = [](const SceneFrame& f, RoadPixel q) {
    const uint8_t* px = f.at(q.col, q.row);
    return px[1] - (px[0] + px[2]) / 2;
  };
  EXPECT_GT(green(without, inLane), 15);  // verge beyond the right line
  EXPECT_LT(std::abs(green(with, inLane)), 10);  // gray asphalt
  EXPECT_GT(with.luma(outer.col, outer.row), 170);
  // The left lane is the same either way.
  const RoadPixel left = roadPixel(-3.6, 10.0);
  EXPECT_EQ(with.luma(left.col, left.row), without.luma(left.col, left.row));
}

// Tree shadows darken the ground only, never brighten it, lie still on the
// road while the car drives over them, and stay away at night.
TEST(SceneRoad, TreeShadowsDarkenTheRoadAndStayWhereTheyFell) {
  SceneParams p = scenePresetFor("tree-shadows");
  SceneParams bare = p;
  bare.treeShadows = false;
  const SceneFrame shaded = renderFrame(p, 0), plain = renderFrame(bare, 0);
  long darker = 0, brighter = 0;
  for (int y = 0; y < kSceneHeight; ++y)
    for (int x = 0; x < kSceneWidth; ++x) {
      const int d = shaded.luma(x, y) - plain.luma(x, y);
      if (y < 270) {
        ASSERT_EQ(d, 0) << "sky at " << x << "," << y;
      }
      if (d < -20) ++darker;
      if (d > 1) ++brighter;
    }
  EXPECT_GT(darker, 2000);
  EXPECT_EQ(brighter, 0);

  // A road point deep inside a shadow, seen 10 m nearer half a second later,
  // is darkened by the same share. Sun flecks break the shadows up, so
  // several moments and many columns are tried, up to 25 m ahead: farther,
  // a picture row spans more than a metre of road and averages the flecks.
  const double v = p.egoSpeedKmh / 3.6;
  auto ratio = [](const SceneFrame& s, const SceneFrame& f, RoadPixel q) {
    return s.luma(q.col, q.row) / std::max(1.0, 1.0 * f.luma(q.col, q.row));
  };
  int checked = 0;
  for (long start : {0L, 40L, 80L, 120L}) {
    const SceneFrame nowShaded = renderFrame(p, start), nowPlain = renderFrame(bare, start);
    const SceneFrame laterShaded = renderFrame(p, start + 15),
                     laterPlain = renderFrame(bare, start + 15);
    for (double x = -3.0; x <= 2.5; x += 0.25) {
      for (double z = 16.0; z < 25.0; z += 0.5) {
        bool deep = true;
        for (double dz : {-0.6, 0.0, 0.6})
          for (double dx : {-0.3, 0.3})
            deep = deep && ratio(nowShaded, nowPlain, roadPixel(x + dx, z + dz)) < 0.6;
        if (!deep) continue;
        EXPECT_NEAR(ratio(laterShaded, laterPlain, roadPixel(x, z - v * 0.5)),
                    ratio(nowShaded, nowPlain, roadPixel(x, z)), 0.08)
            << "frame " << start << " x " << x << " z " << z;
        ++checked;
        break;
      }
    }
  }
  EXPECT_GT(checked, 0);

  p.night = bare.night = true;
  EXPECT_EQ(renderFrame(p, 0).px, renderFrame(bare, 0).px);
}

// A canopy is leaves and gaps: inside the shadows that cross the lane near
// the car, the sun comes through in flecks, lit as the bare road is, with
// shadow on both sides in the same row. A solid blob has none.
TEST(SceneRoad, TreeShadowsAreDappledWithSunFlecks) {
  SceneParams p = scenePresetFor("tree-shadows");
  SceneParams bare = p;
  bare.treeShadows = false;
  const int left = roadPixel(-1.7, 10.0).col, right = roadPixel(1.7, 10.0).col;
  long flecks = 0;
  for (long frame = 0; frame < 240; frame += 10) {
    const SceneFrame shaded = renderFrame(p, frame), plain = renderFrame(bare, frame);
    for (int row = roadPixel(0.0, 15.0).row; row <= roadPixel(0.0, 6.0).row; ++row) {
      // Across the lane: a lit run after shadow, and shadow again after it.
      bool shadowBefore = false, litAfterShadow = false;
      for (int col = left; col <= right; ++col) {
        const double ratio = shaded.luma(col, row) / std::max(1.0, 1.0 * plain.luma(col, row));
        if (ratio < 0.6) {
          if (litAfterShadow) ++flecks;
          shadowBefore = true;
          litAfterShadow = false;
        } else if (ratio > 0.9 && shadowBefore) {
          litAfterShadow = true;
        }
      }
    }
  }
  EXPECT_GT(flecks, 20);
}

// Lowest and highest value of a state field over the first ten seconds.
std::pair<double, double> rangeOf(const SceneParams& p, double SceneState::*field) {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (long frame = 0; frame < 300; ++frame) {
    lo = std::min(lo, sceneStateAt(p, frame).*field);
    hi = std::max(hi, sceneStateAt(p, frame).*field);
  }
  return {lo, hi};
}

// A preset with one camera effect at `amount`, and the same without it.
std::pair<SceneParams, SceneParams> withAndWithout(const char* preset, double SceneParams::*effect,
                                                   double amount) {
  SceneParams with = scenePresetFor(preset), without = with;
  with.*effect = amount;
  without.*effect = 0.0;
  return {with, without};
}

TEST(SceneCameraEffects, PitchBounceMovesThePictureAndItsTruth) {
  const auto [p, level] = withAndWithout("follow", &SceneParams::pitchPx, 3.0);
  const auto [lowest, highest] = rangeOf(p, &SceneState::pitchPx);
  EXPECT_GE(lowest, -p.pitchPx - 1e-9);
  EXPECT_LE(highest, p.pitchPx + 1e-9);
  EXPECT_LT(lowest, -1.0);
  EXPECT_GT(highest, 1.0);

  // A frame with the picture well moved: every row shows the level
  // picture's row `shift` higher, and the truth moved with it.
  long frame = 0;
  while (std::fabs(sceneStateAt(p, frame).pitchPx) < 1.5) ++frame;
  const SceneState s = sceneStateAt(p, frame);
  const int whole = static_cast<int>(std::lround(s.pitchPx));
  const SceneFrame moved = renderFrame(p, frame), flat = renderFrame(level, frame);
  long close = 0, rows = 0;
  for (int y = 20; y < kSceneHeight - 20; y += 7, ++rows)
    if (std::abs(moved.luma(600, y) - flat.luma(600, y - whole)) < 12) ++close;
  EXPECT_GT(close, rows * 9 / 10);
  const SceneTruth t = sceneTruth(p, s), t0 = sceneTruth(level, sceneStateAt(level, frame));
  EXPECT_NEAR(t.horizonY, t0.horizonY + s.pitchPx, 1e-9);
  EXPECT_NEAR(t.leadY + t.leadH, t0.leadY + t0.leadH + s.pitchPx, 1.0);
  EXPECT_EQ(t.leadW, t0.leadW);
  EXPECT_NEAR(t.pitchPx, s.pitchPx, 1e-12);
  // The drawn right line crosses the bottom row where the truth says.
  const int col = static_cast<int>(std::lround(t.laneRightX));
  EXPECT_GT(moved.luma(col, kSceneHeight - 1), 170);
  EXPECT_LT(moved.luma(col - 30, kSceneHeight - 1), 150);
}

TEST(SceneCameraEffects, LightLevelWandersWithinItsShare) {
  const auto [p, steady] = withAndWithout("empty", &SceneParams::lightChange, 0.15);
  const auto [lo, hi] = rangeOf(p, &SceneState::lightGain);
  EXPECT_GE(lo, 1.0 - 0.15 - 1e-9);
  EXPECT_LE(hi, 1.0 + 0.15 + 1e-9);
  EXPECT_GT(hi - lo, 0.1);
  for (long frame : {0L, 40L, 130L}) {
    const double g = sceneStateAt(p, frame).lightGain;
    const SceneFrame lit = renderFrame(p, frame), plain = renderFrame(steady, frame);
    double a = 0, b = 0;
    for (int y = 380; y < 420; ++y)
      for (int x = 440; x < 520; ++x) {
        a += lit.luma(x, y);
        b += plain.luma(x, y);
      }
    EXPECT_NEAR(a / b, g, 0.01) << "frame " << frame;
  }
}

TEST(SceneCameraEffects, SensorNoiseHasTheAskedSpreadAndFollowsTheSeed) {
  const auto [p, quiet] = withAndWithout("empty", &SceneParams::sensorNoise, 4.0);
  const SceneFrame noisy = renderFrame(p, 3), plain = renderFrame(quiet, 3);
  double sum = 0, sum2 = 0;
  long n = 0;
  for (int y = 300; y < 540; y += 3)
    for (int x = 0; x < kSceneWidth; x += 3)
      for (int c = 0; c < 3; ++c) {
        const double d = noisy.at(x, y)[c] - plain.at(x, y)[c];
        sum += d;
        sum2 += d * d;
        ++n;
      }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 0.0, 0.1);
  EXPECT_NEAR(std::sqrt(sum2 / n - mean * mean), 4.0, 0.4);
  EXPECT_EQ(renderFrame(p, 3).px, noisy.px);
  SceneParams other = p;
  other.seed = 9;
  EXPECT_NE(renderFrame(other, 3).px, noisy.px);
  EXPECT_NE(renderFrame(p, 4).px, noisy.px);
}

}  // namespace
}  // namespace velmora
