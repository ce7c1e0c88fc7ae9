// The dark threshold's reconciliation rules, group by group: each table row
// moves one input across a rule's boundary from a base in which no rule of
// any group fires, and names the rule that must fire (or none).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/vehicles/shadow_threshold.h"

using namespace shadow_threshold;

namespace {

// Ten samples per level: C_road[k] = 10 (k + 1).
const LevelHistogram& flatRoad() {
  static const LevelHistogram h = [] {
    LevelHistogram r;
    for (int i = 0; i < kLevels; ++i) r.add(i, 10);
    r.accumulate();
    return r;
  }();
  return h;
}

const LevelHistogram& emptyHistogram() {
  static const LevelHistogram h = [] {
    LevelHistogram r;
    r.accumulate();
    return r;
  }();
  return h;
}

// A road at mid brightness, no followed car, no lanes, no memory of a box.
RuleInputs quietBase() {
  RuleInputs in;
  in.T = 50;
  in.C = 50;
  in.D = 45;
  in.M = 70;
  in.E = 30;
  in.mDark = 60.0f;
  in.mAbove = 100.0f;
  in.bm = 65.0f;
  in.strip = 70.0f;
  in.L = -1;
  in.Nc = 40;
  in.Mc = 60;
  in.carGrayMax = -1;
  in.carFill = 1.0f;
  in.scale = 2;
  in.viewW = 360;
  in.viewH = 202;
  in.g = 100;
  in.q = 40;
  in.z = 70;
  in.bottomCentre80 = 70;
  in.p4 = in.p10 = in.pm = in.pc = in.pt = in.pt15 = in.pa = in.pb = 60;
  in.pcEdge = 0;
  in.b20 = in.b40 = in.b70 = in.b80 = in.b90 = in.b160 = 70;
  in.shadowBoxLeft = 30;
  in.mid = in.mid10 = in.mid15 = 60;
  in.laneTop5 = in.laneTop10 = in.laneTop36 = 60;
  in.hoodCentre = 60;
  in.G = in.G0 = 60.0f;
  in.road = &flatRoad();
  in.boxHist = &emptyHistogram();
  in.lane = &emptyHistogram();
  return in;
}

struct RuleCase {
  const char* name;
  std::function<void(RuleInputs&)> set;
  int expectedT;
  const char* rule;  // "" when no rule may fire
};

struct GroupTable {
  const char* group;
  void (*run)(RuleInputs&);
  std::vector<RuleCase> cases;
};

void runTable(const GroupTable& table) {
  for (const RuleCase& c : table.cases) {
    SCOPED_TRACE(std::string(table.group) + ": " + c.name);
    RuleInputs in = quietBase();
    std::vector<std::string> fired;
    in.fired = &fired;
    c.set(in);
    table.run(in);
    EXPECT_EQ(in.T, c.expectedT);
    if (c.rule[0] == '\0') {
      EXPECT_TRUE(fired.empty()) << "fired " << fired.front();
    } else {
      EXPECT_FALSE(fired.empty());
      if (!fired.empty()) {
        EXPECT_EQ(fired.back(), c.rule);
      }
    }
  }
}

TEST(ShadowThresholdRules, TheQuietBaseFiresNoRuleOfAnyGroup) {
  RuleInputs in = quietBase();
  std::vector<std::string> fired;
  in.fired = &fired;
  reconcile(in);
  EXPECT_EQ(in.T, 50);
  EXPECT_TRUE(fired.empty()) << fired.front();
}

// A followed shadow box of 40 x 20 with its gray statistics.
void followed(RuleInputs& in) {
  in.W = 40;
  in.H = 20;
  in.shadowBox = MyRect{150, 120, 40, 20};
  in.carGrayMax = 30;
  in.carGrayAvg = 20.0f;
}

TEST(ShadowThresholdRules, FollowedBox) {
  runTable({"group 1", groupFollowedBox,
            {
                {"no followed box", [](RuleInputs& in) { in.T = 20; }, 20, ""},
                {"darkest road level doubles T when C is far (E = 15)",
                 [](RuleInputs& in) { followed(in); in.T = 20; in.C = 31; in.E = 15; in.Nc = 10; in.D = 15; },
                 30, "1.1a"},
                {"E = 14 leaves it",
                 [](RuleInputs& in) { followed(in); in.T = 20; in.C = 31; in.E = 14; in.Nc = 10; in.D = 15; },
                 20, ""},
                {"T between T and a box minimum up to 49 (Nc = 49)",
                 [](RuleInputs& in) { followed(in); in.T = 30; in.D = 60; in.Nc = 49; in.C = 100; in.E = 0; },
                 39, "1.2a"},
                {"Nc = 61: + 15, and a T still at most 41 becomes 42",
                 [](RuleInputs& in) { followed(in); in.T = 20; in.D = 60; in.Nc = 61; in.C = 100; in.E = 0; },
                 42, "1.2c"},
                {"on a bridge T is the box minimum + 7",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.D = 30; in.Nc = 45; in.C = 41; in.isBridge = true; },
                 52, "1.5j"},
                {"a box minimum of 6 or less sets max(Nc + 10, 15)",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 3; in.D = 10; },
                 15, "1.6a"},
                {"far below C, a box minimum of 6 takes the dark level, then 18",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 6; in.D = 10; },
                 18, "1.6b"},
            }});
}

TEST(ShadowThresholdRules, MemoryAndDarkBox) {
  runTable({"group 2", groupMemory,
            {
                {"dark road, black box: T steps down to 13",
                 [](RuleInputs& in) { in.mDark = 32.9f; in.Mc = 9; in.Nc = 0; in.T = 14; in.C = 20; },
                 13, "2.1b"},
                {"mDark = 33 is not dark",
                 [](RuleInputs& in) { in.mDark = 33.0f; in.Mc = 9; in.Nc = 0; in.T = 14; in.C = 20; },
                 14, ""},
                {"half the box mean between T and C (C - T = 6)",
                 [](RuleInputs& in) { in.T = 20; in.C = 26; in.Mc = 46; },
                 26, "2.2b"},
                {"C - T = 5 leaves it",
                 [](RuleInputs& in) { in.T = 21; in.C = 26; in.Mc = 46; },
                 21, ""},
                {"no memory below C = 4",
                 [](RuleInputs& in) { in.T = 20; in.C = 3; in.Mc = 46; },
                 20, ""},
            }});
  runTable({"group 3", groupDarkBox,
            {
                {"black box on a black road: T = 20 (T = 21)",
                 [](RuleInputs& in) { followed(in); in.Nc = 9; in.D = 9; in.T = 21; in.C = 10; },
                 20, "3.1"},
                {"T = 20 stays",
                 [](RuleInputs& in) { followed(in); in.Nc = 9; in.D = 9; in.T = 20; in.C = 10; },
                 20, ""},
                {"dark box: C when T lies within 9 above it and the box is narrow",
                 [](RuleInputs& in) { followed(in); in.W = 29; in.Nc = 19; in.D = 39; in.T = 39; in.C = 30; },
                 30, "3.2"},
                {"dark box, wide: 30",
                 [](RuleInputs& in) { followed(in); in.W = 30; in.Nc = 19; in.D = 39; in.T = 35; in.C = 30; },
                 30, "3.2"},
            }});
}

TEST(ShadowThresholdRules, StepTowardMemoryAndHoodStrip) {
  runTable({"group 4", groupStepTowardMemory,
            {
                {"a T of 0 becomes C", [](RuleInputs& in) { in.T = 0; in.C = 25; }, 25, "4.1b"},
                {"a T of 0 without memory becomes 15", [](RuleInputs& in) { in.T = 0; in.C = -1; in.Nc = 30; }, 15, "4.2"},
                {"bright strip lifts T by 12 (strip / T just above 2.5)",
                 [](RuleInputs& in) { in.T = 20; in.C = 50; in.strip = 50.1f; },
                 32, "4.1a"},
                {"strip / T = 2.5 leaves it",
                 [](RuleInputs& in) { in.T = 20; in.C = 50; in.strip = 50.0f; },
                 20, ""},
                {"by 4 on a black road with a black box",
                 [](RuleInputs& in) { in.T = 20; in.C = 50; in.strip = 60.0f; in.D = 9; in.Mc = 24; in.Nc = 4; },
                 24, "4.1a"},
                {"dark level far above T with a bright box minimum",
                 [](RuleInputs& in) { in.T = 30; in.D = 56; in.Nc = 31; },
                 35, "4.3"},
            }});
  runTable({"group 5", groupHoodStrip,
            {
                {"T at the hood strip's gray: 8 lower",
                 [](RuleInputs& in) { in.T = 40; in.g = 43; in.strip = 44.9f; },
                 32, "5"},
                {"|T - g| = 4 leaves it",
                 [](RuleInputs& in) { in.T = 40; in.g = 44; in.strip = 44.9f; },
                 40, ""},
                {"never below 25", [](RuleInputs& in) { in.T = 31; in.g = 31; in.strip = 31.0f; }, 25, "5"},
            }});
}

TEST(ShadowThresholdRules, CarStatisticsDarkRoadBrightRoad) {
  runTable({"group 6", groupCarStatistics,
            {
                {"T far above 1.6 x the car's mean",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 20; in.carGrayAvg = 15.0f; in.carGrayMax = 39; },
                 24, "6.1a"},
                {"the car's brightest at T leaves it",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 20; in.carGrayAvg = 15.0f; in.carGrayMax = 40; },
                 40, ""},
                {"bright sky, many dark road samples: 13 lower",
                 [](RuleInputs& in) { in.T = 200; in.mAbove = 141.0f; },
                 187, "6.2a"},
                {"mAbove = 140 leaves it", [](RuleInputs& in) { in.T = 200; in.C = 200; in.mAbove = 140.0f; }, 200, ""},
            }});
  runTable({"group 7", groupDarkRoad,
            {
                {"T <= 9 under C and D becomes 10", [](RuleInputs& in) { in.T = 9; in.C = 20; in.D = 20; }, 10, "7.1"},
                {"T = 10 stays", [](RuleInputs& in) { in.T = 10; in.C = 20; in.D = 20; }, 10, ""},
                {"the dark level when T is at most 29",
                 [](RuleInputs& in) { in.T = 29; in.D = 19; in.Mc = 24; in.Nc = 18; in.bm = 64.9f; in.C = 10; },
                 19, "7.3"},
                {"T = 30 is not dark road", [](RuleInputs& in) { in.T = 30; in.D = 20; in.Mc = 24; in.Nc = 18; in.bm = 64.9f; in.C = 10; }, 30, ""},
                {"very dark road: bm - 15",
                 [](RuleInputs& in) { in.T = 30; in.D = 10; in.bm = 40.0f; in.mDark = 79.0f; in.C = 10; },
                 25, "7.4a"},
            }});
  runTable({"group 8", groupBrightRoad,
            {
                {"bright road: midway between the grid's minimum and the centre + 15",
                 [](RuleInputs& in) { in.z = 81; in.q = 26; in.C = 30; },
                 68, "8.1a"},
                {"z = 80 is not bright", [](RuleInputs& in) { in.z = 80; in.q = 26; in.C = 30; }, 50, ""},
                {"and halfway back to a higher C",
                 [](RuleInputs& in) { in.z = 81; in.q = 26; in.C = 80; },
                 74, "8.1b"},
                {"a high T far above the grid's minimum",
                 [](RuleInputs& in) { in.T = 91; in.q = 70; in.C = 91; },
                 95, "8.2"},
                {"without the box's centre brightness no centre rule",
                 [](RuleInputs& in) { followed(in); in.T = 100; in.Bmid = -1; in.q = 90; in.C = 100; in.D = 100; },
                 100, ""},
            }});
}

TEST(ShadowThresholdRules, BoxAreaTrackLaneBorders) {
  runTable({"group 9", groupBoxArea,
            {
                {"a box larger than the road's dark samples: T + 5",
                 [](RuleInputs& in) { in.W = 100; in.H = 60; in.T = 51; in.C = 40; },
                 56, "9a"},
                {"below 51 toward C",
                 [](RuleInputs& in) { in.W = 100; in.H = 60; in.T = 50; in.C = 52; },
                 52, "9b"},
            }});
  runTable({"group 10", groupTrack,
            {
                {"a long track pulls T up to C under the box mean",
                 [](RuleInputs& in) { in.trackCount = 4; in.T = 40; in.C = 45; in.Mc = 47; },
                 45, "10.1a"},
                {"trackCount = 3 does not",
                 [](RuleInputs& in) { in.trackCount = 3; in.T = 40; in.C = 45; in.Mc = 47; },
                 40, ""},
                {"narrow box without Bmid: rule 6 stays off",
                 [](RuleInputs& in) { in.trackCount = 9; in.W = 20; in.H = 15; in.Bmid = -1; in.T = 45; in.C = 45; in.Mc = 60; },
                 45, ""},
                {"very dark road on a track: C",
                 [](RuleInputs& in) { in.trackCount = 1; in.C = 10; in.T = 12; in.Mc = 9; in.D = 4; in.bm = 31.0f; in.mDark = 14.0f; in.Nc = 10; },
                 10, "10.7b"},
                {"and without a track too",
                 [](RuleInputs& in) { in.trackCount = 0; in.C = 10; in.T = 12; in.Mc = 9; in.D = 4; in.bm = 31.0f; in.mDark = 14.0f; in.Nc = 10; },
                 10, "10.12"},
            }});
  runTable({"group 11", groupLaneBorders,
            {
                {"lane-border level between T and D: T becomes it",
                 [](RuleInputs& in) { in.topY = 50.0f; in.laneLevel = 45; in.T = 30; in.D = 60; in.C = 30; },
                 45, "11.3c"},
                {"D - G = 25 leaves it",
                 [](RuleInputs& in) { in.topY = 50.0f; in.laneLevel = 45; in.T = 30; in.D = 70; in.C = 30; },
                 30, ""},
                {"above 50: halfway",
                 [](RuleInputs& in) { in.topY = 50.0f; in.laneLevel = 60; in.T = 40; in.D = 70; in.C = 40; },
                 50, "11.3a"},
            }});
}

TEST(ShadowThresholdRules, BrightBoxAndProbes) {
  runTable({"group 12", groupBrightBox,
            {
                {"T <= 4 becomes 5", [](RuleInputs& in) { in.T = 4; }, 5, "12.3"},
                {"bright below the box on a track: C",
                 [](RuleInputs& in) { in.trackCount = 5; in.bm = 21.0f; in.C = 11; in.p4 = 21; },
                 11, "12.1"},
                {"p4 = 20 leaves it",
                 [](RuleInputs& in) { in.trackCount = 5; in.bm = 21.0f; in.C = 11; in.p4 = 20; },
                 50, ""},
                {"small bright box: +7",
                 [](RuleInputs& in) { in.T = 101; in.C = 60; in.box = MyRect{10, 10, 24, 10}; },
                 108, "12.5"},
            }});
  runTable({"group 13", groupRoadAndBoxProbes,
            {
                {"bright road ahead: 60% of the median (M = 106)",
                 [](RuleInputs& in) { in.b40 = 81; in.b80 = 81; in.M = 106; in.mDark = 31.0f; in.T = 69; in.C = 69; },
                 63, "13.3a"},
                {"T = 70 is not lifted",
                 [](RuleInputs& in) { in.b40 = 81; in.b80 = 81; in.M = 106; in.mDark = 31.0f; in.T = 70; in.C = 70; },
                 70, ""},
                {"once more for a narrow box far below C",
                 [](RuleInputs& in) { in.b40 = 81; in.b80 = 81; in.M = 141; in.mDark = 31.0f; in.T = 80; in.C = 101; in.q = 50; in.box = MyRect{10, 10, 19, 10}; },
                 98, "13.3b"},
                {"narrow box, dark under its centre: C",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 39, 20}; in.T = 61; in.C = 59; in.D = 49; in.pc = 49; },
                 59, "13.2"},
                {"brighter under its centre, but the row's edge gray is set",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 39, 20}; in.T = 61; in.C = 59; in.D = 49; in.pc = 50; in.pcEdge = 3; },
                 59, "13.2"},
                {"brighter and a black edge gray: unchanged",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 39, 20}; in.T = 61; in.C = 59; in.D = 49; in.pc = 50; in.pcEdge = 0; },
                 61, ""},
                {"C - T = 6 on a short track with no box: C",
                 [](RuleInputs& in) { in.trackCount = 2; in.T = 44; in.C = 50; },
                 50, "13.34"},
            }});
  runTable({"group 14", groupLaneTopProbes,
            {
                {"dark centre of the picture: 35",
                 [](RuleInputs& in) { in.T = 44; in.C = 44; in.mid = 44; },
                 35, "14.16"},
                {"bright centre: unchanged", [](RuleInputs& in) { in.T = 44; in.C = 44; in.mid = 45; in.mid10 = 45; }, 44, ""},
                {"rule 6 lifts to 80 and skips rules 7 and 8",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 50, 30}; in.T = 61; in.C = 61; in.Mc = 74; in.roadLuma = 51.0f; in.b80 = 101; in.pa = 66; in.pt = 70; in.D = 60; },
                 80, "14.6b"},
                {"rule 13 only with frameStartMode 0",
                 [](RuleInputs& in) { in.frameStartMode = 1; in.box = MyRect{100, 60, 80, 30}; in.T = 35; in.C = 40; in.pt = 20; in.mDark = 45.0f; in.Nc = 20; },
                 35, ""},
                {"rule 13 in mode 0",
                 [](RuleInputs& in) { in.frameStartMode = 0; in.box = MyRect{100, 60, 80, 30}; in.T = 35; in.C = 40; in.pt = 20; in.mDark = 45.0f; in.Nc = 20; },
                 40, "14.13b"},
            }});
}

TEST(ShadowThresholdRules, LaneCandidateLastWord) {
  runTable({"group 15", groupLaneLastWord,
            {
                {"scale 1, box wider than 32: L = 45 takes over",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 40, 20}; in.T = 30; in.C = 32; in.L = 45; },
                 45, "15.13a"},
                {"L = 60 too far from C: T stays",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 40, 20}; in.T = 30; in.C = 32; in.L = 60; },
                 30, ""},
                {"no lane candidate never replaces T",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 10, 20}; in.T = 30; in.C = 32; in.L = -1; },
                 30, ""},
                {"no lane candidate, nothing of a wider box darker than T + 10: + 10",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 40, 20}; in.T = 30; in.C = 32; in.L = -1; },
                 40, "15.12"},
                {"a narrow box with L above C falls back to C",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 30, 20}; in.T = 20; in.C = 32; in.L = 45; in.q = 21; },
                 32, "15.13b"},
                {"without a lane level rule 4 stays off, so rule 9 may lift a low T",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 10, 20}; in.T = 19; in.C = 30; in.L = -1; in.trackCount = 11; in.mDark = 101.0f; in.D = 20; in.q = 19; },
                 30, "15.9"},
            }});
}

TEST(ShadowThresholdRules, HoldCounterKeepsTheLaneOutForFourteenCalls) {
  RuleInputs in = quietBase();
  in.T = 30;
  in.C = 40;
  in.L = 40;
  in.lostCount = 11;
  groupLaneLastWord(in);
  EXPECT_EQ(in.hold, 14);
  EXPECT_EQ(in.T, 30);
  // While it runs down, a lane level does not replace T without a box.
  for (int call = 0; call < 14; ++call) {
    RuleInputs next = quietBase();
    next.hold = in.hold;
    next.T = 20;
    next.C = 22;
    next.L = 30;
    groupLaneLastWord(next);
    EXPECT_EQ(next.T, 20) << "call " << call;
    in.hold = next.hold;
  }
  EXPECT_EQ(in.hold, 0);
  RuleInputs after = quietBase();
  after.T = 20;
  after.C = 22;
  after.L = 30;
  groupLaneLastWord(after);
  EXPECT_EQ(after.T, 30);
}

// Rule 3 of group 7 lowers T to the dark level; rule 5 then reads the new T,
// finds it one below C and lifts it to C. Read from the T the group started
// with, rule 5 would not fire and T would end at D.
TEST(ShadowThresholdRules, LaterRulesReadTheTEarlierRulesWrote) {
  RuleInputs in = quietBase();
  std::vector<std::string> fired;
  in.fired = &fired;
  in.T = 29;
  in.D = 24;
  in.C = 25;
  in.Mc = 24;
  in.Nc = 18;
  in.bm = 50.0f;
  groupDarkRoad(in);
  EXPECT_EQ(in.T, 25);
  EXPECT_EQ(fired, (std::vector<std::string>{"7.3", "7.5"}));
}

TEST(ShadowThresholdRules, CumulativeCountsOutsideTheLevels) {
  LevelHistogram h;
  h.add(0, 4);
  h.add(255, 70000);
  h.add(300, 5);  // not a level
  h.add(-1, 5);
  h.accumulate();
  EXPECT_EQ(cumulativeAt(h, -1), 0);
  EXPECT_EQ(cumulativeAt(h, 0), 4);
  EXPECT_EQ(cumulativeAt(h, 254), 4);
  EXPECT_EQ(cumulativeAt(h, 255), 70004);
  EXPECT_EQ(cumulativeAt(h, 270), 70004);
}

}  // namespace
