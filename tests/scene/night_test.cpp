// Night distractors of the synthetic drive: each listed light is drawn where
// its truth box says, lamps hidden by the lead are not listed, streaks lie on
// the road, and nothing of it is drawn by day.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "scene/scene.h"

namespace velmora {
namespace {

std::vector<uint8_t> renderPixels(const SceneParams& p, long frame) {
  std::vector<uint8_t> px(static_cast<size_t>(kSceneWidth) * kSceneHeight * 4);
  renderScene(p, sceneStateAt(p, frame), px.data());
  return px;
}

int brightest(const std::vector<uint8_t>& px, int x, int y) {
  const uint8_t* p = px.data() + (static_cast<size_t>(y) * kSceneWidth + x) * 4;
  return std::max({p[0], p[1], p[2]});
}

SceneParams nightPreset(const char* name) {
  SceneParams p;
  EXPECT_TRUE(scenePreset(name, p)) << name;
  return p;
}

TEST(SceneDistractors, EachListedLightIsDrawnInItsBox) {
  for (const char* name :
       {"night-street-lights", "night-oncoming", "night-wet", "night-truck", "night-all"}) {
    SCOPED_TRACE(name);
    const SceneParams p = nightPreset(name);
    ASSERT_TRUE(hasNightDistractors(p));
    SceneParams plain = p;
    plain.distractors = NightDistractors{};
    const long frame = 60;
    const std::vector<uint8_t> with = renderPixels(p, frame), without = renderPixels(plain, frame);
    const std::vector<DistractorTruth> lights = sceneDistractors(p, sceneStateAt(p, frame));
    ASSERT_FALSE(lights.empty());
    std::set<DistractorKind> kinds;
    for (const DistractorTruth& l : lights) {
      kinds.insert(l.kind);
      ASSERT_GT(l.w, 0);
      ASSERT_GT(l.h, 0);
      ASSERT_GE(l.x, 0);
      ASSERT_GE(l.y, 0);
      ASSERT_LE(l.x + l.w, kSceneWidth);
      ASSERT_LE(l.y + l.h, kSceneHeight);
      // Somewhere in its box the light saturates or adds at least 40 levels.
      bool visible = false;
      for (int y = l.y; y < l.y + l.h && !visible; ++y)
        for (int x = l.x; x < l.x + l.w && !visible; ++x) {
          const int now = brightest(with, x, y);
          visible = now == 255 || now - brightest(without, x, y) >= 40;
        }
      EXPECT_TRUE(visible) << distractorKindName(l.kind) << " at " << l.x << "," << l.y;
    }
    // Each kind shows exactly when the drive asks for it.
    EXPECT_EQ(kinds.count(DistractorKind::StreetLight) > 0, p.distractors.streetLights);
    EXPECT_EQ(kinds.count(DistractorKind::Headlight) > 0, p.distractors.oncoming);
    EXPECT_EQ(kinds.count(DistractorKind::Reflection) > 0, p.distractors.wetRoad);
    EXPECT_EQ(kinds.count(DistractorKind::TruckLight) > 0, p.distractors.truck);
  }
}

bool centreOn(const DistractorTruth& l, const SceneTruth& lead) {
  const int cx = l.x + l.w / 2, cy = l.y + l.h / 2;
  return cx >= lead.leadX && cx < lead.leadX + lead.leadW && cy >= lead.leadY &&
         cy < lead.leadY + lead.leadH;
}

TEST(SceneDistractors, TheLeadHidesLampsBehindItButNotStreaksBeforeIt) {
  for (long frame : {0L, 45L, 90L}) {
    SCOPED_TRACE(frame);
    // Everything but streaks that falls on the lead is behind it.
    const SceneParams all = nightPreset("night-all");
    const SceneState s = sceneStateAt(all, frame);
    const SceneTruth lead = sceneTruth(all, s);
    ASSERT_GT(lead.leadW, 0);
    for (const DistractorTruth& l : sceneDistractors(all, s)) {
      if (l.kind == DistractorKind::Reflection) continue;
      EXPECT_FALSE(centreOn(l, lead)) << distractorKindName(l.kind) << " at " << l.x << "," << l.y;
    }
    // On a wet road alone, the lead's two tail lamps mirrored below it.
    const SceneParams wet = nightPreset("night-wet");
    const SceneState w = sceneStateAt(wet, frame);
    const SceneTruth wetLead = sceneTruth(wet, w);
    const std::vector<DistractorTruth> streaks = sceneDistractors(wet, w);
    ASSERT_EQ(streaks.size(), 2u);
    for (const DistractorTruth& l : streaks) {
      EXPECT_EQ(l.kind, DistractorKind::Reflection);
      const int cx = l.x + l.w / 2;
      EXPECT_TRUE(cx >= wetLead.leadX && cx < wetLead.leadX + wetLead.leadW);
      EXPECT_GE(l.y + l.h / 2, wetLead.leadY + wetLead.leadH);
    }
  }
}

TEST(SceneDistractors, NothingIsDrawnByDay) {
  SceneParams p = nightPreset("night-all");
  p.night = false;
  EXPECT_FALSE(hasNightDistractors(p));
  EXPECT_TRUE(sceneDistractors(p, sceneStateAt(p, 30)).empty());
  SceneParams plain = p;
  plain.distractors = NightDistractors{};
  EXPECT_TRUE(renderPixels(p, 30) == renderPixels(plain, 30));
}

}  // namespace
}  // namespace velmora
