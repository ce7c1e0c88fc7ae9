// The dark threshold's reconciliation rules, group by group: each table row
// moves one input across a rule's boundary from a base in which no rule of
// any group fires, and names the rule that must fire (or none).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "engine/vehicles/shadow_threshold.h"

using namespace shadow_threshold;

namespace {

// Ten samples per level: C_road[k] = 10 (k + 1).
const LevelHistogram& flatRoad() {
  // The immediately invoked lambda builds the histogram once, on the first call. The
  // function-local static then lives until the program exits, so a RuleInputs can keep a plain
  // pointer to it in every test. Adding 10 at each level and accumulating gives C_road[k] = 10 (k
  // + 1). That is 510 samples at or below level 50 and 520 at or below level 51, which are the
  // exact boundaries the box-area rows lean on.
  static const LevelHistogram h = [] {
    LevelHistogram r;
    // Every level from 0 to kLevels − 1 gets the same count, so the road has no dark or bright
    // peak for a rule to react to.
    for (int i = 0; i < kLevels; ++i) r.add(i, 10);
    // accumulate runs after the last add and before the histogram is shared. The cumulative counts
    // that the rules and cumulativeAt read come from this step.
    r.accumulate();
    return r;
  }();
  return h;
}

// This histogram holds no samples at all but is still accumulated. It is kept alive the same way
// as the flat road, and quietBase hands it out as both the box histogram and the lane histogram.
// Neither therefore starts with counts a rule could react to; rows that need counts replace it
// with a held() histogram.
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
  // Each input that the rows read gets a value here. Anything left unset keeps RuleInputs'
  // default, and the memory-group comment relies on that for W = 0, no followed box.
  // TheQuietBaseFiresNoRuleOfAnyGroup checks that no rule of any group fires on these values. That
  // is what lets every row claim that its own edits, not the base, moved T.
  RuleInputs in;
  // T and C both start at 50, so every rule that compares the threshold with the memory sees a gap
  // of zero until a row opens one.
  in.T = 50;
  in.C = 50;
  // The dark level sits 5 under T. Rows that need D far above or below T, such as D = 56 for
  // dark-level-far-above-T, move it themselves.
  in.D = 45;
  in.M = 70;
  in.E = 30;
  // These means are floats, and the rows set boundaries on them such as 32.9 against 33, 24.9
  // against 25 or 56.5 against 56.
  in.mDark = 60.0f;
  in.mAbove = 100.0f;
  in.bm = 65.0f;
  in.strip = 70.0f;
  // −1 stands for no lane level. Lane rows write values such as 61 or 76 here, and one lane row's
  // comment notes that with L = −1 nothing lies at or below it.
  in.L = -1;
  in.Nc = 40;
  in.Mc = 60;
  // −1 marks the absence of the followed car's gray statistics; followed() replaces it with 30 and
  // sets an average of 20.
  in.carGrayMax = -1;
  in.carFill = 1.0f;
  // The lane-candidate table switches scale to 1. Every other row keeps 2 with this 360 × 202
  // view.
  in.scale = 2;
  in.viewW = 360;
  in.viewH = 202;
  // g at 100 sits far from T. The hood-strip rows fire only with g within 3 of T (40 against 43 or
  // 37 fires, 44 or 36 misses), so that rule stays off. z at 70 stays under the 81 at which the
  // bright-road rows fire.
  in.g = 100;
  in.q = 40;
  in.z = 70;
  in.bottomCentre80 = 70;
  // One chained assignment sets all ten probe values to 60, above the base T. Rows lower or raise
  // single probes to cross one rule's boundary.
  in.p4 = in.p10 = in.pm = in.pc = in.pt = in.pt15 = in.pa = in.pb = 60;
  // With pc = 50 the narrow-box-dark-centre row still fires when pcEdge is 3 and stays off when it
  // is 0, so the base keeps 0.
  in.pcEdge = 0;
  // The bottom probes at 70 stay under the 81, 91, 101 and 121 at which the various bright-bottom
  // rows fire.
  in.b20 = in.b40 = in.b70 = in.b80 = in.b90 = in.b160 = 70;
  // bright-left-of-car-40 fires with 36 here and misses with 35, so the base's 30 keeps it off.
  in.shadowBoxLeft = 30;
  in.mid = in.mid10 = in.mid15 = 60;
  // The lane-top probes start at 60. no-box-dark-lane-top-35, for example, needs laneTop36 at 25
  // or lower.
  in.laneTop5 = in.laneTop10 = in.laneTop36 = 60;
  in.hoodCentre = 60;
  // G and G0 both equal the base T, so rules that compare T with the lane gray start level.
  in.G = in.G0 = 60.0f;
  // All three pointers go to function-local statics that outlive every RuleInputs copy. Rows that
  // need other counts replace them with held() histograms.
  in.road = &flatRoad();
  in.boxHist = &emptyHistogram();
  in.lane = &emptyHistogram();
  return in;
}

// This is one row of a runTable table: a label, an edit applied to a fresh quiet base, the T the
// group must leave, and the only rule allowed to fire last.
struct RuleCase {
  const char* name;
  // std::function lets each row's lambda, which may call followed(), be stored beside the others
  // in one vector.
  std::function<void(RuleInputs&)> set;
  // This is the final T after the whole group has run, not the value the named rule wrote. Later
  // rules of the group may still change it.
  int expectedT;
  const char* rule;  // "" when no rule may fire
};

// This bundles a group label, the group function under test and its rows, so each TEST can pass
// one braced table to runTable.
struct GroupTable {
  const char* group;
  // The group reads and writes the same RuleInputs. The T left in it after the call is the result
  // that the rows check.
  void (*run)(RuleInputs&);
  std::vector<RuleCase> cases;
};

// Each row starts from its own quietBase() copy, so no row's edits, T or fired names carry over to
// the next. All rows run even after a failure, because only non-fatal EXPECTs are used.
void runTable(const GroupTable& table) {
  for (const RuleCase& c : table.cases) {
    // All rows share one TEST. The trace puts the group and row name on any failure raised inside
    // this iteration.
    SCOPED_TRACE(std::string(table.group) + ": " + c.name);
    RuleInputs in = quietBase();
    std::vector<std::string> fired;
    // The group appends the name of each rule that fires. fired lives only for this row, and
    // in.fired points at it only while the group runs.
    in.fired = &fired;
    // The row's edit must come after quietBase and before the group, so that it overrides the base
    // values the group reads.
    c.set(in);
    table.run(in);
    // T is checked on every row, including those that name no rule. A row like "T = 10 stays"
    // therefore also pins that T comes back unchanged.
    EXPECT_EQ(in.T, c.expectedT);
    // An empty rule name means nothing may fire. gtest only evaluates the text after << when the
    // expectation fails, so fired.front() is read only when fired holds at least one name.
    if (c.rule[0] == '\0') {
      EXPECT_TRUE(fired.empty()) << "fired " << fired.front();
    } else {
      // When a rule is named, something must fire, and the named rule must be the last one
      // recorded. Rules of the group that fire before it are allowed; none may fire after it.
      EXPECT_FALSE(fired.empty());
      // EXPECT_FALSE does not stop the row, so this guard keeps fired.back() from being called on
      // an empty vector.
      if (!fired.empty()) {
        EXPECT_EQ(fired.back(), c.rule);
      }
    }
  }
}


// One rule of a group: inputs on which it just fires and the value it writes,
// and beside them inputs each moved just past one of its conditions, on which
// it must not fire. The rows follow the rule list; other rules of the group
// may fire around the one a row names.
using Setter = void (*)(RuleInputs&);
// This is one rule's boundary check for runRules: inputs on which the rule fires, the value it
// must write, and a list of edits that each break exactly one of its conditions.
struct RuleRow {
  const char* rule;
  // The edit is applied to a fresh quiet base.
  Setter fires;
  // This is the T the rule writes at the moment it fires, read from firedValues. Rules that run
  // later in the group may change T afterwards without affecting this check.
  int value;
  // Each miss is applied on top of fires, not on its own. Some misses move two inputs together,
  // such as T and C, so that only the intended condition crosses its boundary.
  std::vector<Setter> misses;
};

// The lambda captures nothing, so it converts to the Setter function pointer. The macro is
// variadic because a braced MyRect{100, 60, 20, 20} and a run of statements contain commas that
// would otherwise split the argument.
#define SET(...) [](RuleInputs& in) { __VA_ARGS__; }

// For each row there is one run that must fire and one run per miss that must not. Each run starts
// from its own quiet base.
void runRules(const char* group, void (*run)(RuleInputs&), const std::vector<RuleRow>& rows) {
  for (const RuleRow& row : rows) {
    {
      // The inner braces end this trace and these vectors before the misses start, so their labels
      // and records stay separate.
      SCOPED_TRACE(std::string(group) + ": " + row.rule + " fires");
      RuleInputs in = quietBase();
      std::vector<std::string> fired;
      std::vector<int> values;
      in.fired = &fired;
      // firedValues runs in step with fired. The check indexes it by the rule's position in fired,
      // so the group has to push a name and a value together.
      in.firedValues = &values;
      row.fires(in);
      run(in);
      // find stops at the first occurrence. If the rule fired twice in one run, the value from its
      // first firing is the one compared.
      const auto at = std::find(fired.begin(), fired.end(), row.rule);
      // A fatal assertion returns from runRules itself, so a rule that fails to fire also skips
      // the rest of the group's rows. It also keeps the values index below from running past the
      // recorded entries.
      ASSERT_NE(at, fired.end());
      // For example, bright-ahead-no-box-median-share with M = 106 expects 63, which is 60 % of
      // 106 = 63.6 with the fraction dropped.
      EXPECT_EQ(values[at - fired.begin()], row.value);
    }
    // Misses are numbered from 1 in the trace, in the order they appear in the row.
    for (size_t m = 0; m < row.misses.size(); ++m) {
      SCOPED_TRACE(std::string(group) + ": " + row.rule + " misses, case " +
                   std::to_string(m + 1));
      RuleInputs in = quietBase();
      std::vector<std::string> fired;
      // Only names are collected on the miss runs, since no value is checked there.
      in.fired = &fired;
      row.fires(in);
      // The miss runs after fires, so its assignments win. For example, fires sets trackCount = 21
      // and a miss resets it to 20, just under the rule's count.
      row.misses[m](in);
      run(in);
      // Only the named rule must be absent. Other rules of the group may still fire on the moved
      // inputs.
      EXPECT_EQ(std::find(fired.begin(), fired.end(), row.rule), fired.end());
    }
  }
}

// reconcile on the bare base must leave T at 50 and record no rule. Every table row builds on
// this, because a row's edit is then the only thing that can make a rule fire.
TEST(ShadowThresholdRules, TheQuietBaseFiresNoRuleOfAnyGroup) {
  RuleInputs in = quietBase();
  std::vector<std::string> fired;
  in.fired = &fired;
  reconcile(in);
  EXPECT_EQ(in.T, 50);
  // As in runTable, the message is built only on failure, so front() is read only when a rule was
  // recorded.
  EXPECT_TRUE(fired.empty()) << fired.front();
}

// A followed shadow box of 40 x 20 with its gray statistics.
void followed(RuleInputs& in) {
  // W and H match the shadowBox size of 40 × 20. The car's brightest gray of 30 and average of 20
  // both lie under the base T of 50.
  in.W = 40;
  in.H = 20;
  // MyRect is filled as x, y, width, height. The box sits at 150, 120 inside the 360 × 202 view.
  in.shadowBox = MyRect{150, 120, 40, 20};
  in.carGrayMax = 30;
  in.carGrayAvg = 20.0f;
}

TEST(ShadowThresholdRules, FollowedBox) {
  // Without followed(), T = 20 comes back untouched, so the group needs a followed box. With E at
  // 15 the darkest-level rule writes 30, and at 14 T stays 20. Nc = 49 gives 39, which is (30 +
  // 49) / 2 in integer division. The bridge row gives 45 + 7 = 52. Nc = 3 gives max(3 + 10, 15) =
  // 15, while Nc = 6 ends at 18 through the car-seen floor.
  runTable({"followed box", groupFollowedBox,
            {
                {"no followed box", [](RuleInputs& in) { in.T = 20; }, 20, ""},
                {"darkest road level doubles T when C is far (E = 15)",
                 [](RuleInputs& in) { followed(in); in.T = 20; in.C = 31; in.E = 15; in.Nc = 10; in.D = 15; },
                 30, "far-from-memory-doubles-darkest"},
                {"E = 14 leaves it",
                 [](RuleInputs& in) { followed(in); in.T = 20; in.C = 31; in.E = 14; in.Nc = 10; in.D = 15; },
                 20, ""},
                {"T between T and a box minimum up to 49 (Nc = 49)",
                 [](RuleInputs& in) { followed(in); in.T = 30; in.D = 60; in.Nc = 49; in.C = 100; in.E = 0; },
                 39, "below-dark-halfway-to-car-min"},
                {"Nc = 61: + 15, and a T still at most 41 becomes 42",
                 [](RuleInputs& in) { followed(in); in.T = 20; in.D = 60; in.Nc = 61; in.C = 100; in.E = 0; },
                 42, "car-min-over-60-floor-42"},
                {"on a bridge T is the box minimum + 7",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.D = 30; in.Nc = 45; in.C = 41; in.isBridge = true; },
                 52, "bridge-car-min-plus-7"},
                {"a box minimum of 6 or less sets max(Nc + 10, 15)",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 3; in.D = 10; },
                 15, "black-car-min-floor"},
                {"far below C, a box minimum of 6 takes the dark level, then 18",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 6; in.D = 10; },
                 18, "car-seen-floor-18"},
            }});
}

TEST(ShadowThresholdRules, MemoryAndDarkBox) {
  // mDark 32.9 fires and 33.0 does not, so the dark-road boundary falls between those two. Half of
  // Mc = 46 is 23. It lies between T = 20 and C = 26, and T moves to C when the gap C − T is 6 but
  // not when it is 5. With C = 3 no memory rule acts.
  runTable({"memory", groupMemory,
            {
                {"dark road, black box: T steps down to 13",
                 [](RuleInputs& in) { in.mDark = 32.9f; in.Mc = 9; in.Nc = 0; in.T = 14; in.C = 20; },
                 13, "black-car-steps-down"},
                {"mDark = 33 is not dark",
                 [](RuleInputs& in) { in.mDark = 33.0f; in.Mc = 9; in.Nc = 0; in.T = 14; in.C = 20; },
                 14, ""},
                {"half the box mean between T and C (C - T = 6)",
                 [](RuleInputs& in) { in.T = 20; in.C = 26; in.Mc = 46; },
                 26, "half-car-mean-below-memory"},
                {"C - T = 5 leaves it",
                 [](RuleInputs& in) { in.T = 21; in.C = 26; in.Mc = 46; },
                 21, ""},
                {"no memory below C = 4",
                 [](RuleInputs& in) { in.T = 20; in.C = 3; in.Mc = 46; },
                 20, ""},
            }});
  // Nc = D = 9 with T = 21 ends at 20, while T already at 20 records nothing. The dark-box rule
  // writes C = 31 for a box 29 wide, but 30 for a box 30 wide.
  runTable({"dark box", groupDarkBox,
            {
                {"black box on a black road: T = 20 (T = 21)",
                 [](RuleInputs& in) { followed(in); in.Nc = 9; in.D = 9; in.T = 21; in.C = 10; },
                 20, "black-box-black-road-20"},
                {"T = 20 stays",
                 [](RuleInputs& in) { followed(in); in.Nc = 9; in.D = 9; in.T = 20; in.C = 10; },
                 20, ""},
                {"dark box: C when T lies within 9 above it and the box is narrow",
                 [](RuleInputs& in) { followed(in); in.W = 29; in.Nc = 19; in.D = 39; in.T = 40; in.C = 31; },
                 31, "dark-box-down-to-30"},
                {"dark box, wide: 30",
                 [](RuleInputs& in) { followed(in); in.W = 30; in.Nc = 19; in.D = 39; in.T = 35; in.C = 30; },
                 30, "dark-box-down-to-30"},
            }});
}

TEST(ShadowThresholdRules, StepTowardMemoryAndHoodStrip) {
  // A T of 0 takes the memory 25, or 15 when C is −1. strip / T of 50.1 / 20 = 2.505 lifts T by 12
  // to 32; 50.0 / 20 = 2.5 does not. With D = 9, Mc = 24 and Nc = 4 the lift is only 4, giving 24.
  // D = 56 against T = 30 with Nc = 31 gives 35.
  runTable({"step toward memory", groupStepTowardMemory,
            {
                {"a T of 0 becomes C", [](RuleInputs& in) { in.T = 0; in.C = 25; }, 25, "zero-T-takes-memory"},
                {"a T of 0 without memory becomes 15", [](RuleInputs& in) { in.T = 0; in.C = -1; in.Nc = 30; }, 15, "zero-T-without-memory-15"},
                {"bright strip lifts T by 12 (strip / T just above 2.5)",
                 [](RuleInputs& in) { in.T = 20; in.C = 50; in.strip = 50.1f; },
                 32, "bright-strip-lifts-low-T"},
                {"strip / T = 2.5 leaves it",
                 [](RuleInputs& in) { in.T = 20; in.C = 50; in.strip = 50.0f; },
                 20, ""},
                {"by 4 on a black road with a black box",
                 [](RuleInputs& in) { in.T = 20; in.C = 50; in.strip = 60.0f; in.D = 9; in.Mc = 24; in.Nc = 4; },
                 24, "bright-strip-lifts-low-T"},
                {"dark level far above T with a bright box minimum",
                 [](RuleInputs& in) { in.T = 30; in.D = 56; in.Nc = 31; },
                 35, "dark-level-far-above-T"},
            }});
  // T = 40 with g = 43 is 3 apart and drops 8 to 32; g = 44 is 4 apart and leaves T at 40. At T =
  // g = 31 the drop would reach 23, and the floor of 25 holds instead.
  runTable({"hood strip", groupHoodStrip,
            {
                {"T at the hood strip's gray: 8 lower",
                 [](RuleInputs& in) { in.T = 40; in.g = 43; in.strip = 44.9f; },
                 32, "T-at-hood-strip-minus-8"},
                {"|T - g| = 4 leaves it",
                 [](RuleInputs& in) { in.T = 40; in.g = 44; in.strip = 44.9f; },
                 40, ""},
                {"never below 25", [](RuleInputs& in) { in.T = 31; in.g = 31; in.strip = 31.0f; }, 25, "T-at-hood-strip-minus-8"},
            }});
}

TEST(ShadowThresholdRules, CarStatisticsDarkRoadBrightRoad) {
  // 1.6 × 15 = 24 is far below T = 40, so T drops to 24 while the car's brightest gray of 39 is
  // under T. Raising that gray to 40 stops the rule. A sky mean of 141 takes 13 off T = 200,
  // giving 187; 140 leaves T at 200.
  runTable({"car statistics", groupCarStatistics,
            {
                {"T far above 1.6 x the car's mean",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 20; in.carGrayAvg = 15.0f; in.carGrayMax = 39; },
                 24, "T-far-above-car-mean"},
                {"the car's brightest at T leaves it",
                 [](RuleInputs& in) { followed(in); in.T = 40; in.C = 30; in.Nc = 20; in.carGrayAvg = 15.0f; in.carGrayMax = 40; },
                 40, ""},
                {"bright sky, many dark road samples: 13 lower",
                 [](RuleInputs& in) { in.T = 200; in.mAbove = 141.0f; },
                 187, "bright-sky-dark-road-minus-13"},
                {"mAbove = 140 leaves it", [](RuleInputs& in) { in.T = 200; in.C = 200; in.mAbove = 140.0f; }, 200, ""},
            }});
  // T = 9 under both C and D is raised to 10, and T = 10 stays. T = 29 falls to D = 19, but T = 30
  // is no longer a dark road. With D = 10 and bm = 40 the result is bm − 15 = 25.
  runTable({"dark road", groupDarkRoad,
            {
                {"T <= 9 under C and D becomes 10", [](RuleInputs& in) { in.T = 9; in.C = 20; in.D = 20; }, 10, "T-under-10-floor-10"},
                {"T = 10 stays", [](RuleInputs& in) { in.T = 10; in.C = 20; in.D = 20; }, 10, ""},
                {"the dark level when T is at most 29",
                 [](RuleInputs& in) { in.T = 29; in.D = 19; in.Mc = 24; in.Nc = 18; in.bm = 64.9f; in.C = 10; },
                 19, "dark-road-to-dark-level"},
                {"T = 30 is not dark road", [](RuleInputs& in) { in.T = 30; in.D = 20; in.Mc = 24; in.Nc = 18; in.bm = 64.9f; in.C = 10; }, 30, ""},
                {"very dark road: bm - 15",
                 [](RuleInputs& in) { in.T = 30; in.D = 10; in.bm = 40.0f; in.mDark = 79.0f; in.C = 10; },
                 25, "black-road-band-minus-15"},
            }});
  // z = 81 counts as a bright road and z = 80 does not; the latter leaves the base T of 50. With C
  // = 80 instead of 30 the result 74 is halfway from 68 to 80. T = 91 over q = 70 is raised to 95.
  // With Bmid = −1 no centre rule runs and T stays 100.
  runTable({"bright road", groupBrightRoad,
            {
                {"bright road: midway between the grid's minimum and the centre + 15",
                 [](RuleInputs& in) { in.z = 81; in.q = 26; in.C = 30; },
                 68, "bright-road-grid-midway"},
                {"z = 80 is not bright", [](RuleInputs& in) { in.z = 80; in.q = 26; in.C = 30; }, 50, ""},
                {"and halfway back to a higher C",
                 [](RuleInputs& in) { in.z = 81; in.q = 26; in.C = 80; },
                 74, "bright-road-back-toward-memory"},
                {"a high T far above the grid's minimum",
                 [](RuleInputs& in) { in.T = 91; in.q = 70; in.C = 91; },
                 95, "high-T-above-grid-min"},
                {"without the box's centre brightness no centre rule",
                 [](RuleInputs& in) { followed(in); in.T = 100; in.Bmid = -1; in.q = 90; in.C = 100; in.D = 100; },
                 100, ""},
            }});
}

TEST(ShadowThresholdRules, BoxAreaTrackLaneBorders) {
  // The flat road holds 520 samples at or below T = 51, far fewer than the 100 × 60 = 6000 box
  // area, so T gains 5 to 56. At T = 50, with C = 52 just above, T moves to the memory instead.
  runTable({"box area", groupBoxArea,
            {
                {"a box larger than the road's dark samples: T + 5",
                 [](RuleInputs& in) { in.W = 100; in.H = 60; in.T = 51; in.C = 40; },
                 56, "box-beyond-dark-samples-plus-5"},
                {"below 51 toward C",
                 [](RuleInputs& in) { in.W = 100; in.H = 60; in.T = 50; in.C = 52; },
                 52, "box-beyond-dark-samples-toward-memory"},
            }});
  // Four tracked frames with C = 45 under Mc = 47 lift T to 45, while three do not. A narrow box
  // with Bmid = −1 leaves T at 45. The very-dark-road row ends at C = 10 both with one tracked
  // frame and with none, but a different rule is recorded in each case.
  runTable({"track", groupTrack,
            {
                {"a long track pulls T up to C under the box mean",
                 [](RuleInputs& in) { in.trackCount = 4; in.T = 40; in.C = 45; in.Mc = 47; },
                 45, "track-memory-at-car-mean"},
                {"trackCount = 3 does not",
                 [](RuleInputs& in) { in.trackCount = 3; in.T = 40; in.C = 45; in.Mc = 47; },
                 40, ""},
                {"narrow box without Bmid: the flat-box rules stay off",
                 [](RuleInputs& in) { in.trackCount = 9; in.W = 20; in.H = 15; in.Bmid = -1; in.T = 45; in.C = 45; in.Mc = 60; },
                 45, ""},
                {"very dark road on a track: C",
                 [](RuleInputs& in) { in.trackCount = 1; in.C = 10; in.T = 12; in.Mc = 9; in.D = 4; in.bm = 31.0f; in.mDark = 14.0f; in.Nc = 10; },
                 10, "track-black-night-memory"},
                {"and without a track too",
                 [](RuleInputs& in) { in.trackCount = 0; in.C = 10; in.T = 12; in.Mc = 9; in.D = 4; in.bm = 31.0f; in.mDark = 14.0f; in.Nc = 10; },
                 10, "black-road-low-memory"},
            }});
  // G here is the lane level: with laneLevel 45 the row fires at D = 60, where D − G = 15, and
  // misses at D = 70, where D − G = 25. A lane level of 60, which is above 50, instead meets T
  // halfway: (40 + 60) / 2 = 50.
  runTable({"lane borders", groupLaneBorders,
            {
                {"lane-border level between T and D: T becomes it",
                 [](RuleInputs& in) { in.topY = 50.0f; in.laneLevel = 45; in.T = 30; in.D = 60; in.C = 30; },
                 45, "lane-level-under-dark"},
                {"D - G = 25 leaves it",
                 [](RuleInputs& in) { in.topY = 50.0f; in.laneLevel = 45; in.T = 30; in.D = 70; in.C = 30; },
                 30, ""},
                {"above 50: halfway",
                 [](RuleInputs& in) { in.topY = 50.0f; in.laneLevel = 60; in.T = 40; in.D = 70; in.C = 40; },
                 50, "lane-level-over-50-midway"},
            }});
}

TEST(ShadowThresholdRules, BrightBoxAndProbes) {
  // T = 4 is floored to 5. On a track with bm = 21, p4 = 21 sends T to C = 11, while p4 = 20
  // leaves the base 50. A box 24 wide with T = 101 gains 7, giving 108.
  runTable({"bright box", groupBrightBox,
            {
                {"T <= 4 becomes 5", [](RuleInputs& in) { in.T = 4; }, 5, "floor-5"},
                {"bright below the box on a track: C",
                 [](RuleInputs& in) { in.trackCount = 5; in.bm = 21.0f; in.C = 11; in.p4 = 21; },
                 11, "bright-below-box-memory"},
                {"p4 = 20 leaves it",
                 [](RuleInputs& in) { in.trackCount = 5; in.bm = 21.0f; in.C = 11; in.p4 = 20; },
                 50, ""},
                {"small bright box: +7",
                 [](RuleInputs& in) { in.T = 101; in.C = 60; in.box = MyRect{10, 10, 24, 10}; },
                 108, "small-box-100s-plus-7"},
            }});
  // M = 106 on a bright road ahead gives 63, which is 60 % of 106 truncated; T = 70 is not lifted.
  // For the 39-wide box, pc = 49 drops T to C = 59. pc = 50 still does so when pcEdge is 3, but
  // not when it is 0. A short track with C − T = 6 and no box gives C = 50.
  runTable({"road and box probes", groupRoadAndBoxProbes,
            {
                {"bright road ahead: 60% of the median (M = 106)",
                 [](RuleInputs& in) { in.b40 = 81; in.b80 = 81; in.M = 106; in.mDark = 31.0f; in.T = 69; in.C = 69; },
                 63, "bright-ahead-no-box-median-share"},
                {"T = 70 is not lifted",
                 [](RuleInputs& in) { in.b40 = 81; in.b80 = 81; in.M = 106; in.mDark = 31.0f; in.T = 70; in.C = 70; },
                 70, ""},
                {"once more for a narrow box far below C",
                 [](RuleInputs& in) { in.b40 = 81; in.b80 = 81; in.M = 141; in.mDark = 31.0f; in.T = 80; in.C = 101; in.q = 50; in.box = MyRect{10, 10, 19, 10}; },
                 98, "bright-ahead-narrow-box-median-share"},
                {"narrow box, dark under its centre: C",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 39, 20}; in.T = 61; in.C = 59; in.D = 49; in.pc = 49; },
                 59, "narrow-box-dark-centre-memory"},
                {"brighter under its centre, but the row's edge gray is set",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 39, 20}; in.T = 61; in.C = 59; in.D = 49; in.pc = 50; in.pcEdge = 3; },
                 59, "narrow-box-dark-centre-memory"},
                {"brighter and a black edge gray: unchanged",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 39, 20}; in.T = 61; in.C = 59; in.D = 49; in.pc = 50; in.pcEdge = 0; },
                 61, ""},
                {"C - T = 6 on a short track with no box: C",
                 [](RuleInputs& in) { in.trackCount = 2; in.T = 44; in.C = 50; },
                 50, "narrow-box-below-memory"},
            }});
  // mid = 44 under T = 44 gives 35; raising both mid and mid10 to 45 leaves T alone. The box-sides
  // row reaches 80, and its rule name records that two other rules are skipped. The wide-box
  // top-row rule needs frameStartMode 0: mode 1 leaves T at 35, mode 0 writes C = 40.
  runTable({"lane-top probes", groupLaneTopProbes,
            {
                {"dark centre of the picture: 35",
                 [](RuleInputs& in) { in.T = 44; in.C = 44; in.mid = 44; },
                 35, "dark-picture-centre-35"},
                {"bright centre: unchanged", [](RuleInputs& in) { in.T = 44; in.C = 44; in.mid = 45; in.mid10 = 45; }, 44, ""},
                {"bright box sides lift to 80 and skip bright-bottom-20s-35 and bright-lane-30s-42",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 50, 30}; in.T = 61; in.C = 61; in.Mc = 74; in.roadLuma = 51.0f; in.b80 = 101; in.pa = 66; in.pt = 70; in.D = 60; },
                 80, "bright-box-sides-80"},
                {"wide-box top-row rules only with frameStartMode 0",
                 [](RuleInputs& in) { in.frameStartMode = 1; in.box = MyRect{100, 60, 80, 30}; in.T = 35; in.C = 40; in.pt = 20; in.mDark = 45.0f; in.Nc = 20; },
                 35, ""},
                {"wide-box top-row rules in mode 0",
                 [](RuleInputs& in) { in.frameStartMode = 0; in.box = MyRect{100, 60, 80, 30}; in.T = 35; in.C = 40; in.pt = 20; in.mDark = 45.0f; in.Nc = 20; },
                 40, "wide-box-dark-top-memory"},
            }});
}

// A box of 20 x 20 well inside the view.
#define BOX in.box = MyRect{100, 60, 20, 20}

TEST(ShadowThresholdRules, RoadAndBoxProbesEachRuleFiresAndMisses) {
  // Many rows set T and C together, or move them together in a miss, because other conditions
  // relate T to C; changing one alone would cross two boundaries at once. A rule may appear in
  // several rows to check another branch. For example, M = 141 makes the median-share rule write
  // 98 instead of 63, and its only miss drops M back under the first row's 106.
  runRules("road and box probes", groupRoadAndBoxProbes, {
      {"bright-below-box-memory-46", SET(in.trackCount = 21; BOX; in.C = 46; in.T = 39; in.D = 46; in.p10 = 91), 46,
       {SET(in.trackCount = 20), SET(in.C = 45), SET(in.T = 40), SET(in.D = 45), SET(in.p10 = 90),
        SET(in.box.y = 168), SET(in.box.width = 0)}},
      {"bright-below-box-memory-31", SET(in.trackCount = 21; BOX; in.C = 31; in.T = 29; in.D = 31; in.p10 = 91), 31,
       {SET(in.C = 30), SET(in.T = 30), SET(in.D = 30), SET(in.p10 = 90)}},
      {"narrow-box-dark-centre-memory", SET(in.box = MyRect{100, 60, 39, 20}; in.D = 49; in.C = 59; in.T = 61; in.pc = 49), 59,
       {SET(in.box.width = 40), SET(in.box.width = 0), SET(in.D = 50), SET(in.C = 60), SET(in.T = 60), SET(in.pc = 50)}},
      {"bright-ahead-no-box-median-share", SET(in.mDark = 31; in.b40 = 81; in.b80 = 81; in.T = 69; in.C = 69; in.M = 106), 63,
       {SET(in.mDark = 30), SET(in.b40 = 80), SET(in.b80 = 80), SET(in.T = 70; in.C = 70), SET(in.M = 105)}},
      {"bright-ahead-no-box-median-share", SET(in.mDark = 31; in.b40 = 81; in.b80 = 81; in.T = 69; in.C = 69; in.M = 141), 98, {SET(in.M = 105)}},
      {"bright-ahead-narrow-box-median-share",
       SET(in.mDark = 31; in.b40 = 81; in.b80 = 81; in.box = MyRect{100, 60, 19, 20}; in.T = 51; in.C = 72; in.M = 106), 63,
       {SET(in.box.width = 20), SET(in.T = 50), SET(in.C = 71)}},
      {"bright-road-high-T-90", SET(in.trackCount = 21; in.T = 81; in.C = 81; in.M = 131; in.mDark = 111; in.G = 91), 90,
       {SET(in.trackCount = 20), SET(in.T = 80), SET(in.C = 80), SET(in.M = 130), SET(in.mDark = 110), SET(in.G = 90)}},
      {"bright-road-60s-memory",
       SET(in.trackCount = 11; in.box = MyRect{100, 60, 25, 20}; in.C = 81; in.T = 61; in.mDark = 101; in.b40 = 121; in.b80 = 101; in.M = 111; in.G = 81), 81,
       {SET(in.trackCount = 10), SET(in.C = 80), SET(in.T = 60), SET(in.T = 70), SET(in.mDark = 100), SET(in.b40 = 120),
        SET(in.b80 = 100), SET(in.M = 110), SET(in.G = 80)}},
      {"just-below-memory-40s-plus-5", SET(in.trackCount = 21; in.C = 45; in.T = 41; in.b80 = 91), 50,
       {SET(in.trackCount = 20), SET(in.T = 45), SET(in.T = 40), SET(in.b80 = 90), SET(in.C = 40; in.T = 39),
        SET(in.C = 50; in.T = 49)}},
      {"far-below-memory-20s", SET(in.trackCount = 21; in.C = 28; in.T = 19; in.b80 = 66), 28,
       {SET(in.C = 27), SET(in.C = 29; in.T = 20), SET(in.b80 = 65), SET(in.C = 30), SET(in.trackCount = 20)}},
      {"box-below-memory-46-51", SET(BOX; in.T = 36; in.C = 46; in.G = 46; in.M = 81; in.b80 = 81), 46,
       {SET(in.box.width = 0), SET(in.T = 35), SET(in.C = 52), SET(in.C = 45), SET(in.G = 45), SET(in.M = 80), SET(in.b80 = 80)}},
      {"high-T-dark-centre-memory", SET(in.T = 86; in.C = 77; in.G = 79; in.pm = 69), 77,
       {SET(in.C = 78), SET(in.T = 85; in.C = 76), SET(in.G = 80), SET(in.pm = 70)}},
      {"narrow-box-under-dark-memory", SET(in.box = MyRect{100, 60, 19, 20}; in.T = 25; in.D = 39; in.C = 35), 35,
       {SET(in.box.width = 20), SET(in.C = 40), SET(in.C = 34), SET(in.T = 24), SET(in.D = 25; in.C = 27)}},
      {"bright-left-of-car-40", SET(in.trackCount = 21; in.W = 10; in.T = 39; in.C = 39; in.G = 39; in.b80 = 71; in.shadowBoxLeft = 36), 40,
       {SET(in.trackCount = 20), SET(in.W = 0), SET(in.T = 40), SET(in.G = 38), SET(in.b80 = 70), SET(in.shadowBoxLeft = 35)}},
      {"black-everything-8", SET(in.Nc = 4; in.D = 4; in.T = 17; in.C = 17; in.M = 17; in.G = 19), 8,
       {SET(in.Nc = 5), SET(in.D = 5), SET(in.T = 18; in.C = 18), SET(in.T = 10; in.C = 10), SET(in.C = 20), SET(in.M = 18), SET(in.G = 20)}},
      {"car-min-far-below-plus-15", SET(in.C = 49; in.box = MyRect{100, 60, 27, 13}; in.Nc = 26; in.T = 47), 41,
       {SET(in.C = 50), SET(in.box.width = 26), SET(in.T = 46), SET(in.Nc = 25), SET(in.box.height = 14)}},
      {"car-min-below-plus-8", SET(in.C = 49; in.box = MyRect{100, 60, 27, 6}; in.Nc = 26; in.T = 37), 34,
       {SET(in.T = 36), SET(in.box.height = 7), SET(in.Nc = 25)}},
      {"long-track-very-high-100", SET(in.trackCount = 21; in.Nc = 79; in.T = 106; in.C = 104), 100,
       {SET(in.trackCount = 20), SET(in.Nc = 80), SET(in.T = 105), SET(in.C = 105)}},
      {"long-track-very-low-memory", SET(in.trackCount = 21; in.T = 14; in.C = 16), 16,
       {SET(in.T = 15; in.C = 17), SET(in.C = 14), SET(in.C = 17), SET(in.trackCount = 20)}},
      {"no-track-bright-road-70", SET(in.D = 66; in.G = 76; in.M = 91; in.T = 51; in.C = 51), 70,
       {SET(in.trackCount = 1), SET(in.D = 65), SET(in.G = 75), SET(in.M = 90), SET(in.T = 50; in.C = 50), SET(in.T = 70; in.C = 70)}},
      {"bright-road-60s-70s-80", SET(in.trackCount = 6; in.D = 71; in.G = 81; in.M = 101; in.T = 66; in.C = 66; in.mDark = 111), 80,
       {SET(in.trackCount = 5), SET(in.D = 70), SET(in.G = 80), SET(in.M = 100), SET(in.T = 65; in.C = 65), SET(in.T = 80; in.C = 80),
        SET(in.mDark = 110)}},
      {"bright-road-80s-90", SET(in.trackCount = 21; in.D = 81; in.G = 86; in.M = 111; in.T = 81; in.C = 81), 90,
       {SET(in.trackCount = 20), SET(in.D = 80), SET(in.G = 85), SET(in.M = 110), SET(in.T = 80; in.C = 80), SET(in.T = 90; in.C = 90)}},
      {"bright-lane-30s-50", SET(in.D = 51; in.G0 = 51; in.mDark = 101; in.M = 101; in.T = 31; in.C = 31), 50,
       {SET(in.D = 50), SET(in.G0 = 50), SET(in.mDark = 100), SET(in.M = 100), SET(in.T = 30; in.C = 30), SET(in.T = 40; in.C = 40)}},
      {"no-lane-dark-below-box", SET(BOX; in.D = 14; in.T = 21; in.C = 21; in.b80 = 29), 19,
       {SET(in.topY = 1), SET(in.box.width = 0), SET(in.D = 15), SET(in.T = 20; in.C = 20), SET(in.T = 30; in.C = 30),
        SET(in.b80 = 30), SET(in.box.y = 143)}},
      {"high-T-dark-grid-80", SET(in.T = 86; in.C = 86; in.G0 = 84; in.mDark = 109; in.q = 49), 80,
       {SET(in.T = 85; in.C = 85), SET(in.G0 = 85), SET(in.mDark = 110), SET(in.q = 50)}},
      {"long-track-black-T-to-dark", SET(in.trackCount = 21; in.T = 9; in.q = 6; in.C = 36; in.mDark = 46; in.Mc = 21; in.D = 21; in.M = 51), 25,
       {SET(in.trackCount = 20), SET(in.T = 10), SET(in.q = 5), SET(in.C = 35), SET(in.mDark = 45), SET(in.Mc = 20), SET(in.D = 20),
        SET(in.M = 50)}},
      {"long-track-dark-car-45", SET(in.trackCount = 21; in.T = 51; in.C = 51; in.q = 19; in.mDark = 69; in.Mc = 49; in.pm = 37), 49,
       {SET(in.T = 50; in.C = 50), SET(in.q = 20), SET(in.mDark = 70), SET(in.Mc = 50), SET(in.pm = 38)}},
      {"box-high-T-dark-grid-90", SET(BOX; in.T = 101; in.C = 101; in.G0 = 89; in.mDark = 119; in.q = 49), 90,
       {SET(in.box.width = 0), SET(in.T = 100; in.C = 100), SET(in.G0 = 90), SET(in.mDark = 120), SET(in.q = 50)}},
      {"no-box-bright-road-100", SET(in.T = 89; in.C = 89; in.mDark = 121; in.D = 91; in.M = 111; in.b160 = 116), 100,
       {SET(in.box.width = 1), SET(in.T = 90; in.C = 90), SET(in.mDark = 120), SET(in.D = 90), SET(in.M = 110), SET(in.b160 = 115)}},
      {"memory-70s-bright-road", SET(BOX; in.T = 54; in.C = 71; in.mDark = 111; in.Mc = 61; in.pm = 48), 71,
       {SET(in.box.width = 0), SET(in.T = 55), SET(in.C = 70), SET(in.C = 80), SET(in.mDark = 110), SET(in.Mc = 60)}},
      {"memory-70s-bright-road", SET(BOX; in.T = 54; in.C = 71; in.mDark = 111; in.Mc = 60; in.pm = 49), 71, {SET(in.pm = 48)}},
      {"textured-bright-145", SET(in.T = 131; in.C = 131; in.G0 = 141; in.Mc = 121; in.roadTexture = 4.5f; in.mDark = 151), 145,
       {SET(in.T = 130; in.C = 130), SET(in.T = 140; in.C = 140), SET(in.G0 = 140), SET(in.Mc = 120), SET(in.roadTexture = 4.0f),
        SET(in.mDark = 150)}},
      {"textured-bright-152", SET(in.T = 141; in.C = 141; in.G0 = 151; in.Mc = 136; in.roadTexture = 4.5f; in.mDark = 161), 152,
       {SET(in.T = 150; in.C = 150), SET(in.G0 = 150), SET(in.Mc = 135), SET(in.roadTexture = 4.0f), SET(in.mDark = 160)}},
      {"thirties-above-dark-mean-minus-5", SET(in.T = 39; in.C = 39; in.mDark = 38.5f; in.q = 28; in.Mc = 29; in.D = 29; in.M = 49), 34,
       {SET(in.T = 40; in.C = 40), SET(in.mDark = 39), SET(in.q = 29), SET(in.Mc = 30), SET(in.D = 30), SET(in.M = 50)}},
      {"long-track-T-under-10-memory", SET(in.trackCount = 21; in.T = 9; in.C = 36; in.mDark = 31; in.q = 21; in.Mc = 31; in.D = 31), 36,
       {SET(in.T = 10), SET(in.C = 35), SET(in.mDark = 30), SET(in.q = 20), SET(in.Mc = 30), SET(in.D = 30)}},
      {"long-track-dark-T-bright-car-memory", SET(in.trackCount = 21; in.T = 29; in.C = 39; in.mDark = 51; in.Mc = 56; in.D = 29; in.M = 66), 39,
       {SET(in.T = 30), SET(in.C = 38), SET(in.mDark = 50), SET(in.Mc = 55), SET(in.D = 30), SET(in.M = 65)}},
      {"box-dark-T-bright-road-memory", SET(BOX; in.T = 34; in.C = 46; in.Mc = 46; in.D = 36; in.M = 81; in.G0 = 46), 46,
       {SET(in.box.width = 0), SET(in.T = 35), SET(in.C = 45), SET(in.Mc = 45), SET(in.D = 35), SET(in.M = 80), SET(in.G0 = 45)}},
      {"wide-box-dark-T-memory-45", SET(in.trackCount = 9; in.box = MyRect{100, 60, 21, 20}; in.T = 39; in.C = 41; in.Mc = 51; in.D = 31; in.M = 81; in.G0 = 46), 45,
       {SET(in.trackCount = 8), SET(in.box.width = 20), SET(in.T = 40), SET(in.C = 40), SET(in.Mc = 50), SET(in.D = 30), SET(in.M = 80),
        SET(in.G0 = 45)}},
      {"narrow-box-100s-memory", SET(in.trackCount = 9; in.box = MyRect{100, 60, 29, 20}; in.C = 79; in.T = 101; in.D = 89; in.q = 79; in.pm = 70), 79,
       {SET(in.box.width = 30), SET(in.C = 80), SET(in.T = 100), SET(in.D = 90), SET(in.q = 80), SET(in.trackCount = 8)}},
      {"narrow-box-90s-memory", SET(in.trackCount = 9; in.C = 84; in.T = 96; in.D = 94; in.q = 79; in.M = 124; in.Mc = 89; in.mDark = 124; in.pm = 70), 84,
       {SET(in.C = 85), SET(in.T = 95), SET(in.D = 95), SET(in.q = 80), SET(in.M = 125), SET(in.Mc = 90), SET(in.mDark = 125)}},
      {"narrow-box-105s-memory", SET(in.trackCount = 9; in.C = 99; in.T = 106; in.D = 99; in.q = 104; in.M = 124; in.mDark = 129; in.b20 = 109), 99,
       {SET(in.C = 100), SET(in.T = 105), SET(in.D = 100), SET(in.q = 105), SET(in.M = 125), SET(in.mDark = 130), SET(in.b20 = 110)}},
      {"far-above-memory-dark-grid", SET(in.trackCount = 9; in.C = 55; in.T = 76; in.M = 99; in.q = 29), 55,
       {SET(in.C = 56), SET(in.T = 75; in.C = 54), SET(in.M = 100), SET(in.q = 30), SET(in.trackCount = 8)}},
      {"big-blob-hold-bright-bottom", SET(in.bigBlobHold = 1; in.T = 101; in.C = 101; in.q = 50; in.b20 = 100), 70,
       {SET(in.bigBlobHold = 0), SET(in.T = 100; in.C = 100)}},
      {"big-blob-hold-bright-bottom", SET(in.bigBlobHold = 1; in.T = 101; in.C = 101; in.q = 50; in.b20 = 120), 80, {}},
      {"dark-T-below-memory-lane-level", SET(in.T = 36; in.C = 50; in.D = 49; in.M = 73; in.mDark = 56.5f; in.G0 = 37), 37,
       {SET(in.T = 35), SET(in.C = 36; in.D = 35), SET(in.D = 50), SET(in.M = 72), SET(in.mDark = 56), SET(in.G0 = 36)}},
      {"long-track-bright-bottom-memory-plus-5", SET(in.trackCount = 21; in.T = 51; in.C = 60; in.b80 = 91; in.G0 = 52), 65,
       {SET(in.trackCount = 20), SET(in.b80 = 90), SET(in.C = 61), SET(in.G0 = 51), SET(in.T = 45; in.C = 50), SET(in.T = 60)}},
      {"long-track-bright-bottom-memory-plus-5", SET(in.trackCount = 21; in.T = 45; in.C = 51; in.b80 = 91; in.G0 = 52), 56, {}},
      {"long-track-bright-bottom-memory-plus-5", SET(in.trackCount = 21; in.T = 60; in.C = 69; in.b80 = 91; in.G0 = 61), 74,
       {SET(in.T = 61; in.C = 70)}},
      {"bright-bottom-far-below-memory", SET(in.trackCount = 16; in.C = 76; in.T = 36; in.b80 = 91; in.M = 111; in.Mc = 68; in.G0 = 36), 76,
       {SET(in.trackCount = 15), SET(in.b80 = 90), SET(in.C = 75; in.T = 35), SET(in.M = 110), SET(in.T = 37), SET(in.Mc = 66)}},
      {"very-bright-bottom-memory-plus-5", SET(in.trackCount = 7; in.C = 71; in.T = 62; in.b80 = 121; in.G0 = 63), 76,
       {SET(in.trackCount = 6), SET(in.b80 = 120), SET(in.C = 70; in.T = 61), SET(in.T = 61), SET(in.G0 = 62)}},
      {"very-bright-road-90", SET(in.trackCount = 7; in.T = 89; in.C = 89; in.b80 = 141; in.M = 131; in.mDark = 126; in.G0 = 91), 90,
       {SET(in.T = 90; in.C = 90), SET(in.b80 = 140), SET(in.M = 130), SET(in.mDark = 125), SET(in.G0 = 90), SET(in.trackCount = 6)}},
      {"very-bright-road-100", SET(in.trackCount = 7; in.T = 99; in.C = 99; in.b80 = 146; in.M = 141; in.mDark = 136; in.G0 = 96), 100,
       {SET(in.T = 100; in.C = 100), SET(in.b80 = 145), SET(in.M = 140), SET(in.mDark = 135), SET(in.G0 = 95)}},
      {"bright-bottom-high-memory-70", SET(in.trackCount = 7; in.T = 49; in.C = 71; in.b80 = 91; in.M = 101; in.mDark = 51), 70,
       {SET(in.T = 50), SET(in.C = 70), SET(in.b80 = 90), SET(in.M = 100), SET(in.mDark = 50)}},
      {"lights-start-low-T-memory", SET(in.trackCount = 101; in.frameStartMode = 2; in.T = 19; in.C = 81), 81,
       {SET(in.trackCount = 100), SET(in.frameStartMode = 0), SET(in.T = 20), SET(in.C = 80)}},
      {"dark-road-high-T-55", SET(in.trackCount = 1; in.T = 71; in.C = 71; in.D = 29; in.M = 89; in.mDark = 69; in.Mc = 59; in.Nc = 29), 55,
       {SET(in.trackCount = 0), SET(in.T = 70; in.C = 70), SET(in.D = 30), SET(in.M = 90), SET(in.mDark = 70), SET(in.Mc = 60),
        SET(in.Nc = 30)}},
      {"low-T-bright-median-memory", SET(in.trackCount = 1; in.C = 26; in.T = 19; in.mDark = 39; in.M = 58), 26,
       {SET(in.C = 25), SET(in.T = 20), SET(in.mDark = 38), SET(in.M = 57), SET(in.trackCount = 0)}},
      {"track-low-T-median-memory", SET(in.trackCount = 5; in.C = 26; in.T = 19; in.mDark = 39; in.M = 51), 26,
       {SET(in.trackCount = 4), SET(in.M = 50), SET(in.C = 25), SET(in.T = 20), SET(in.mDark = 38)}},
      {"narrow-box-below-memory", SET(in.T = 44; in.C = 50; in.trackCount = 2; in.box = MyRect{100, 60, 14, 20}), 50,
       {SET(in.C = 49), SET(in.trackCount = 1), SET(in.box.width = 15)}},
      {"bright-below-box-low-T-plus-8", SET(BOX; in.T = 14; in.C = 14; in.M = 61; in.mDark = 36; in.p10 = 31), 22,
       {SET(in.box.width = 0), SET(in.T = 15; in.C = 15), SET(in.M = 60), SET(in.mDark = 35), SET(in.p10 = 30), SET(in.box.y = 168)}},
  });
}

TEST(ShadowThresholdRules, LaneTopProbesEachRuleFiresAndMisses) {
  // As in the previous group, rows with the same rule name pin a second branch. Mc = 60 makes
  // bright-below-box-low-T-to-car-mean write 35, not the car mean. The bright-box-sides rules fire
  // on pa or on pb, each with its own miss row. An empty miss list means that row only checks the
  // value written.
  runRules("lane-top probes", groupLaneTopProbes, {
      {"no-track-black-lane-step-35", SET(in.T = 61; in.C = 61; in.mDark = 59; in.q = 19; in.D = 19; in.v = 39), 35,
       {SET(in.trackCount = 1), SET(in.T = 60; in.C = 60), SET(in.mDark = 60), SET(in.q = 20), SET(in.D = 20), SET(in.v = 40)}},
      {"bright-below-box-low-T-to-car-mean", SET(BOX; in.T = 24; in.C = 24; in.p10 = 101; in.Mc = 34; in.mDark = 51), 34,
       {SET(in.box.width = 0), SET(in.box.y = 168), SET(in.T = 25; in.C = 25), SET(in.p10 = 100), SET(in.Mc = 30), SET(in.mDark = 50)}},
      {"bright-below-box-low-T-to-car-mean", SET(BOX; in.T = 24; in.C = 24; in.p10 = 101; in.Mc = 60; in.mDark = 51), 35, {}},
      {"bright-below-box-30s-to-car-mean",
       SET(in.trackCount = 6; BOX; in.C = 29; in.T = 29; in.p10 = 101; in.Mc = 34; in.mDark = 51), 34,
       {SET(in.trackCount = 5), SET(in.C = 28), SET(in.T = 28), SET(in.T = 35; in.C = 35), SET(in.p10 = 100), SET(in.Mc = 33),
        SET(in.mDark = 50)}},
      {"small-box-far-below-memory", SET(in.box = MyRect{100, 60, 29, 20}; in.C = 50; in.T = 29; in.Mc = 60; in.M = 141), 50,
       {SET(in.box.width = 30), SET(in.C = 49), SET(in.Mc = 50), SET(in.M = 140)}},
      {"bright-car-30s-plus-5", SET(BOX; in.trackCount = 11; in.T = 31; in.C = 31; in.Mc = 42; in.M = 71; in.D = 32; in.mDark = 66), 36,
       {SET(in.trackCount = 10), SET(in.T = 30; in.C = 30), SET(in.T = 40; in.C = 40; in.D = 45; in.Mc = 60), SET(in.Mc = 41),
        SET(in.M = 70), SET(in.D = 31), SET(in.mDark = 65)}},
      {"bright-car-60s-75", SET(BOX; in.trackCount = 11; in.T = 56; in.C = 56; in.Mc = 67; in.M = 86; in.mDark = 66; in.pm = 76), 75,
       {SET(in.T = 55; in.C = 55), SET(in.T = 65; in.C = 65; in.Mc = 76), SET(in.Mc = 66), SET(in.M = 85), SET(in.mDark = 65),
        SET(in.pm = 75), SET(in.trackCount = 10)}},
      {"bright-car-bright-road-car-min-minus-20",
       SET(BOX; in.Nc = 121; in.M = 141; in.Mc = 141; in.bm = 101; in.C = 81; in.T = 81), 101,
       {SET(in.Nc = 120), SET(in.M = 140), SET(in.Mc = 140), SET(in.bm = 100), SET(in.C = 80), SET(in.box.width = 0)}},
      {"bright-road-low-T-55", SET(BOX; in.M = 91; in.Mc = 61; in.bm = 91; in.b90 = 91; in.T = 49; in.C = 49; in.G = 81), 55,
       {SET(in.M = 90), SET(in.Mc = 60), SET(in.bm = 90), SET(in.b90 = 90), SET(in.T = 50; in.C = 50), SET(in.G = 80)}},
      {"long-track-bright-50s-plus-10",
       SET(in.trackCount = 51; in.T = 46; in.C = 46; in.b80 = 101; in.G0 = 66; in.Mc = 46; in.M = 101; in.D = 36; in.mDark = 51;
           in.p10 = 121; in.pm = 47), 56,
       {SET(in.trackCount = 50), SET(in.T = 45), SET(in.T = 55; in.C = 54; in.pm = 56), SET(in.b80 = 100), SET(in.C = 45),
        SET(in.C = 55), SET(in.G0 = 65), SET(in.Mc = 45), SET(in.M = 100), SET(in.D = 35), SET(in.mDark = 50), SET(in.p10 = 120),
        SET(in.pm = 46)}},
      {"bright-box-sides-plus-6", SET(BOX; in.T = 29; in.C = 29; in.Mc = 23; in.mDark = 46; in.roadLuma = 36; in.pa = 24; in.pb = 23), 35,
       {SET(in.box.width = 0), SET(in.T = 30; in.C = 30), SET(in.Mc = 22), SET(in.mDark = 45), SET(in.roadLuma = 35), SET(in.pa = 23)}},
      {"bright-box-sides-plus-6", SET(BOX; in.T = 29; in.C = 29; in.Mc = 23; in.mDark = 46; in.roadLuma = 36; in.pa = 23; in.pb = 24), 35,
       {SET(in.pb = 23)}},
      {"bright-box-sides-80", SET(BOX; in.T = 61; in.C = 61; in.Mc = 74; in.roadLuma = 51; in.b80 = 101; in.pa = 66), 80,
       {SET(in.T = 60; in.C = 60), SET(in.T = 80; in.C = 80), SET(in.Mc = 73), SET(in.roadLuma = 50), SET(in.b80 = 100),
        SET(in.pa = 65)}},
      {"bright-box-sides-80", SET(BOX; in.T = 79; in.C = 79; in.Mc = 74; in.roadLuma = 51; in.b80 = 101; in.pa = 60; in.pb = 66), 80,
       {SET(in.pb = 65)}},
      {"bright-bottom-20s-35", SET(in.T = 25; in.C = 25; in.b90 = 36; in.mDark = 44; in.Mc = 66; in.G0 = 30), 35,
       {SET(in.T = 24; in.C = 24), SET(in.T = 35; in.C = 35), SET(in.b90 = 35), SET(in.mDark = 43), SET(in.Mc = 65)}},
      {"bright-bottom-20s-35", SET(in.T = 34; in.C = 34; in.b90 = 36; in.mDark = 44; in.Mc = 60; in.G0 = 31), 35, {SET(in.G0 = 30)}},
      // The bright-bottom rule, when it fires, skips bright-lane-30s-42.
      {"bright-lane-30s-42", SET(in.T = 39; in.C = 39; in.G0 = 49; in.b90 = 56; in.mDark = 55; in.q = 25; in.D = 29), 42,
       {SET(in.T = 40; in.C = 40), SET(in.G0 = 48), SET(in.b90 = 55), SET(in.mDark = 54), SET(in.q = 24), SET(in.T = 33; in.C = 33)}},
      {"bright-lane-30s-42", SET(in.T = 39; in.C = 39; in.G0 = 49; in.b90 = 56; in.mDark = 55; in.q = 24; in.D = 30), 42,
       {SET(in.D = 29)}},
      {"very-long-track-dark-grid-memory", SET(in.trackCount = 101; in.T = 36; in.C = 36; in.q = 27; in.D = 27; in.b90 = 55), 36,
       {SET(in.trackCount = 100), SET(in.T = 35), SET(in.T = 42), SET(in.C = 37), SET(in.q = 28), SET(in.D = 28)}},
      {"bright-bottom-70", SET(in.b70 = 101; in.T = 59; in.C = 59), 70,
       {SET(in.trackCount = 1; in.Mc = 60), SET(in.b70 = 100), SET(in.T = 60; in.C = 60)}},
      {"bright-bottom-70", SET(in.trackCount = 1; in.Mc = 61; in.b70 = 101; in.T = 59; in.C = 59), 70, {}},
      {"dark-box-top-lights-start-minus-20", SET(BOX; in.frameStartMode = 2; in.T = 50; in.C = 50; in.pt = 29), 30,
       {SET(in.pt = 30), SET(in.box.width = 0), SET(in.frameStartMode = 0)}},
      {"dark-box-top-minus-10", SET(BOX; in.T = 50; in.C = 50; in.Mc = 49; in.pt = 34), 40,
       {SET(in.Mc = 50), SET(in.pt = 35), SET(in.frameStartMode = 1)}},
      {"very-wide-dark-top-minus-5", SET(in.box = MyRect{100, 60, 101, 20}; in.T = 49; in.C = 49; in.pt = 43; in.mDark = 54; in.Nc = 34), 44,
       {SET(in.box.width = 100), SET(in.pt = 44), SET(in.T = 50; in.C = 50; in.pt = 44), SET(in.T = 35; in.C = 35; in.pt = 29),
        SET(in.mDark = 55), SET(in.Nc = 35)}},
      {"no-box-black-road-lane-level", SET(in.D = 14; in.mDark = 54; in.G0 = 59.5f; in.T = 61; in.C = 61), 54,
       {SET(in.trackCount = 1), SET(BOX), SET(in.D = 15), SET(in.mDark = 55), SET(in.G0 = 60), SET(in.T = 60; in.C = 60)}},
      {"wide-box-top-at-memory", SET(in.box = MyRect{100, 60, 91, 20}; in.T = 21; in.C = 30; in.pt = 32; in.mDark = 22; in.Nc = 34), 30,
       {SET(in.C = 21; in.pt = 23), SET(in.box.width = 90), SET(in.pt = 33), SET(in.mDark = 21), SET(in.Nc = 35),
        SET(in.T = 22; in.mDark = 23), SET(in.frameStartMode = 1)}},
      {"wide-box-dark-top-memory", SET(in.box = MyRect{100, 60, 76, 20}; in.T = 35; in.C = 40; in.pt = 29; in.mDark = 49; in.Nc = 24; in.b90 = 35), 40,
       {SET(in.box.width = 75), SET(in.pt = 30), SET(in.T = 30; in.pt = 24), SET(in.T = 40; in.C = 45; in.pt = 34), SET(in.mDark = 50),
        SET(in.Nc = 25)}},
      {"wide-box-dark-top15-memory", SET(in.box = MyRect{100, 60, 76, 20}; in.T = 35; in.C = 40; in.pt = 30; in.pt15 = 29; in.mDark = 49; in.Nc = 24), 40,
       {SET(in.pt15 = 30), SET(in.box.width = 75)}},
      {"box-bright-top15-plus-7",
       SET(in.box = MyRect{100, 60, 41, 20}; in.q = 25; in.D = 27; in.pt15 = 56; in.T = 35; in.C = 35; in.mDark = 51; in.Nc = 26), 42,
       {SET(in.box.width = 40), SET(in.q = 24), SET(in.pt15 = 55), SET(in.T = 30; in.C = 30; in.pt15 = 51), SET(in.T = 40; in.C = 40; in.pt15 = 61),
        SET(in.mDark = 50), SET(in.Nc = 25)}},
      {"box-bright-top15-plus-7",
       SET(in.box = MyRect{100, 60, 41, 20}; in.q = 24; in.D = 28; in.pt15 = 56; in.T = 35; in.C = 35; in.mDark = 51; in.Nc = 26), 42,
       {SET(in.D = 27)}},
      {"no-box-missed-high-T-73", SET(in.missCount = 11; in.T = 81; in.C = 80; in.mDark = 60), 73,
       {SET(in.trackCount = 1), SET(BOX), SET(in.missCount = 10), SET(in.C = 81), SET(in.T = 80; in.C = 79), SET(in.D = 60),
        SET(in.mDark = 75)}},
      {"wide-box-high-T-68", SET(in.box = MyRect{100, 60, 41, 20}; in.T = 71; in.C = 70), 68,
       {SET(in.frameStartMode = 1), SET(in.box.width = 40), SET(in.C = 71), SET(in.T = 70; in.C = 69), SET(in.D = 60),
        SET(in.mDark = 75), SET(in.Nc = 60), SET(in.q = 55), SET(in.T = 79; in.C = 78)}},
      {"dark-picture-centre-35", SET(in.T = 44; in.C = 44; in.mid = 44; in.b90 = 35), 35,
       {SET(in.T = 45; in.C = 45), SET(in.T = 35; in.C = 35), SET(in.mid = 45)}},
      {"dark-picture-centre-35", SET(in.T = 36; in.C = 36; in.mid10 = 44), 35, {SET(in.mid10 = 45)}},
      {"dark-above-centre-28", SET(in.T = 32; in.C = 32; in.mid15 = 39; in.b90 = 35), 28,
       {SET(in.T = 31; in.C = 31), SET(in.T = 45; in.C = 45), SET(in.mid15 = 40)}},
      {"small-box-bright-centre-plus-3", SET(in.box = MyRect{100, 60, 24, 20}; in.pm = 41; in.T = 46; in.C = 46), 49,
       {SET(in.box.width = 25), SET(in.pm = 40), SET(in.T = 45; in.C = 45), SET(in.T = 50; in.C = 50)}},
      {"no-box-dark-lane-top-35", SET(in.topY = 100; in.T = 39; in.C = 39; in.D = 29; in.mDark = 49; in.laneTop36 = 25), 35,
       {SET(in.topY = 0), SET(in.topY = 156), SET(in.box.width = 1), SET(in.T = 38; in.C = 38), SET(in.T = 45; in.C = 45), SET(in.D = 30),
        SET(in.mDark = 50), SET(in.laneTop36 = 26)}},
      {"small-box-brighter-centre-58", SET(in.box = MyRect{100, 60, 24, 20}; in.pm = 56; in.T = 52; in.C = 52), 58,
       {SET(in.box.width = 25), SET(in.pm = 55), SET(in.T = 45; in.C = 45), SET(in.T = 53; in.C = 53)}},
      {"very-long-track-halfway-to-memory", SET(in.trackCount = 101; in.T = 30; in.C = 39; in.b90 = 35), 34,
       {SET(in.trackCount = 100), SET(in.T = 31), SET(in.C = 45), SET(in.C = 38; in.T = 29)}},
      {"narrow-box-black-grid-20s", SET(in.box = MyRect{100, 60, 50, 20}; in.q = 12; in.D = 21; in.mDark = 39; in.Nc = 16; in.T = 29; in.C = 29), 23,
       {SET(in.q = 13), SET(in.D = 22), SET(in.mDark = 40), SET(in.Nc = 17), SET(in.T = 24; in.C = 24), SET(in.T = 30; in.C = 30),
        SET(in.box.width = 100)}},
      {"narrow-box-black-grid-minus-6", SET(in.box = MyRect{100, 60, 50, 20}; in.q = 14; in.D = 21; in.mDark = 39; in.Nc = 21; in.T = 37; in.C = 37), 31,
       {SET(in.q = 15), SET(in.D = 22), SET(in.mDark = 40), SET(in.Nc = 22), SET(in.T = 38; in.C = 38), SET(in.T = 30; in.C = 30)}},
      {"narrow-box-dark-grid-26", SET(in.box = MyRect{100, 60, 50, 20}; in.q = 16; in.D = 21; in.mDark = 49; in.Nc = 19; in.T = 37; in.C = 37), 26,
       {SET(in.q = 17), SET(in.D = 22), SET(in.mDark = 50), SET(in.Nc = 20), SET(in.T = 38; in.C = 38)}},
      {"narrow-box-dark-grid-28", SET(in.box = MyRect{100, 60, 50, 20}; in.q = 19; in.D = 21; in.mDark = 49; in.Nc = 24; in.T = 37; in.C = 37), 31,
       {SET(in.q = 20), SET(in.D = 22), SET(in.mDark = 50), SET(in.Nc = 25), SET(in.T = 38; in.C = 38)}},
      {"narrow-box-grid-17-28", SET(in.box = MyRect{100, 60, 50, 20}; in.q = 17; in.D = 21; in.mDark = 60; in.Nc = 24; in.T = 37; in.C = 37), 32,
       {SET(in.q = 18), SET(in.D = 22), SET(in.Nc = 25), SET(in.T = 38; in.C = 38)}},
      {"wide-box-black-grid-minus-5", SET(in.box = MyRect{100, 60, 100, 20}; in.q = 14; in.D = 21; in.Nc = 21; in.T = 37; in.C = 37), 32,
       {SET(in.box.width = 140), SET(in.q = 15), SET(in.D = 22), SET(in.Nc = 22), SET(in.T = 38; in.C = 38)}},
      {"wide-box-low-T-memory", SET(in.box = MyRect{100, 60, 100, 20}; in.T = 21; in.trackCount = 51; in.C = 29), 29,
       {SET(in.T = 22), SET(in.trackCount = 50), SET(in.C = 28)}},
      {"wide-box-low-T-memory", SET(in.box = MyRect{100, 60, 139, 20}; in.T = 19; in.trackCount = 51; in.C = 21), 21,
       {SET(in.C = 20), SET(in.T = 20), SET(in.box.width = 140; in.trackCount = 50)}},
      {"wider-box-low-T-memory", SET(in.box = MyRect{100, 60, 140, 20}; in.T = 21; in.trackCount = 51; in.C = 29), 29,
       {SET(in.box.width = 200), SET(in.T = 22), SET(in.trackCount = 50), SET(in.C = 28)}},
      {"wider-box-low-T-memory", SET(in.box = MyRect{100, 60, 199, 20}; in.T = 19; in.trackCount = 51; in.C = 21), 21,
       {SET(in.C = 20), SET(in.T = 20)}},
      {"wider-box-long-track-memory", SET(in.box = MyRect{100, 60, 140, 20}; in.T = 29; in.C = 31; in.trackCount = 91; in.b90 = 35), 31,
       {SET(in.T = 30), SET(in.C = 30), SET(in.trackCount = 90)}},
      {"no-box-dark-lane-top-high-T", SET(in.topY = 50; in.laneTop5 = 54; in.laneTop10 = 70; in.T = 66; in.C = 66), 75,
       {SET(in.topY = 0), SET(in.box.width = 1), SET(in.laneTop5 = 55), SET(in.T = 65; in.C = 65)}},
  });
}

// A histogram kept for the whole run, from (level, count) pairs.
const LevelHistogram* held(std::initializer_list<std::pair<int, int>> counts) {
  // A std::list never moves its elements when another is added, so every pointer handed out stays
  // valid for the rest of the run. Each call adds a new histogram, even for counts already seen,
  // and none is freed before exit.
  static std::list<LevelHistogram> kept;
  // The new histogram starts empty, so only the listed pairs contribute counts.
  kept.emplace_back();
  // Pairs are added in order. A level that appears twice would simply receive both counts through
  // repeated add calls.
  for (const auto& c : counts) kept.back().add(c.first, c.second);
  // As with the flat road, the cumulative counts exist only after accumulate, so this runs before
  // the pointer is returned.
  kept.back().accumulate();
  return &kept.back();
}

// This macro sets the box to width w and height 20 at 100, 60, the same place as BOX, so rows can
// test width boundaries such as 40 against 41 or 90 against 91.
#define WIDE(w) in.box = MyRect{100, 60, w, 20}

TEST(ShadowThresholdRules, LaneLastWordEachRuleFiresAndMisses) {
  // Several misses replace the lane or box histogram with held() counts, such as 600 samples at
  // level 0 or 1821 against 1820. This shows that the sparse and filled checks read those
  // histograms' cumulative counts, not only W and H. The lost-lane hold fires with L = C = 40 or L
  // = C = 1 after 11 lost frames, but not with L = C = 0.
  runRules("lane's last word", groupLaneLastWord, {
      {"lane-60-confirms-memory",
       SET(WIDE(41); in.trackCount = 6; in.T = 56; in.C = 56; in.D = 29; in.mDark = 59; in.Nc = 34; in.q = 29; in.L = 61), 56,
       {SET(in.frameStartMode = 1), SET(in.box.width = 40), SET(in.trackCount = 5), SET(in.C = 57), SET(in.T = 55; in.C = 55),
        SET(in.D = 30), SET(in.mDark = 60), SET(in.Nc = 35), SET(in.q = 30), SET(in.T = 70; in.C = 70), SET(in.L = 60)}},
      {"lane-75-confirms-memory",
       SET(WIDE(41); in.trackCount = 6; in.T = 61; in.C = 61; in.D = 29; in.mDark = 69; in.Nc = 29; in.q = 29; in.L = 76), 61,
       {SET(in.T = 60; in.C = 60), SET(in.D = 30), SET(in.mDark = 70), SET(in.Nc = 30), SET(in.q = 30), SET(in.T = 70; in.C = 70),
        SET(in.L = 75)}},
      {"lane-90-memory-minus-5",
       SET(WIDE(41); in.trackCount = 6; in.T = 71; in.C = 71; in.D = 49; in.mDark = 69; in.Nc = 44; in.q = 39; in.L = 91), 66,
       {SET(in.T = 70; in.C = 70), SET(in.D = 50), SET(in.mDark = 70), SET(in.Nc = 45), SET(in.q = 40), SET(in.T = 90; in.C = 90),
        SET(in.L = 90)}},
      {"lane-75-confirms-any-road",
       SET(WIDE(41); in.trackCount = 6; in.T = 56; in.C = 56; in.D = 39; in.mDark = 80; in.Nc = 44; in.q = 29; in.L = 76), 56,
       {SET(in.T = 55; in.C = 55), SET(in.D = 40), SET(in.Nc = 45), SET(in.q = 30), SET(in.T = 70; in.C = 70), SET(in.L = 75)}},
      {"lane-high-20s-memory-plus-5", SET(BOX; in.T = 34; in.C = 30; in.L = 26; in.mDark = 61; in.Nc = 26), 35,
       {SET(in.T = 35), SET(in.L = 25), SET(in.L = 30), SET(WIDE(60)), SET(in.mDark = 60), SET(in.Nc = 25)}},
      {"lane-high-20s-memory-plus-5", SET(BOX; in.T = 34; in.C = 30; in.L = 29; in.mDark = 61; in.Nc = 26), 35, {}},
      {"bright-road-lane-80-memory",
       SET(WIDE(71); in.trackCount = 6; in.T = 71; in.C = 70; in.D = 59; in.mDark = 121; in.Nc = 49; in.q = 49; in.L = 81), 70,
       {SET(in.frameStartMode = 1), SET(in.box.width = 70), SET(in.trackCount = 5), SET(in.C = 72), SET(in.T = 70; in.C = 70),
        SET(in.D = 60), SET(in.mDark = 120), SET(in.Nc = 50), SET(in.q = 50), SET(in.T = 75; in.C = 75), SET(in.L = 80)}},
      {"dark-road-high-T-70",
       SET(WIDE(71); in.trackCount = 6; in.T = 84; in.C = 80; in.D = 39; in.Nc = 39; in.q = 39; in.L = 84), 70,
       {SET(in.D = 40), SET(in.Nc = 40), SET(in.q = 40), SET(in.T = 85), SET(in.L = 85)}},
      {"lane-under-30-sparse-keeps",
       SET(BOX; in.L = 29; in.T = 39; in.C = 39; in.trackCount = 11; in.mDark = 101; in.D = 20; in.q = 19), 39,
       {SET(in.box.width = 0), SET(in.T = 29; in.C = 29), SET(in.L = 30), SET(in.T = 40; in.C = 40), SET(in.trackCount = 10),
        SET(in.mDark = 100), SET(in.D = 19), SET(in.q = 18), SET(in.lane = held({{0, 600}}))}},
      // No lane level: nothing lies at or below it, a sparse lane.
      {"lane-under-30-sparse-keeps",
       SET(BOX; in.L = -1; in.T = 19; in.C = 10; in.trackCount = 11; in.mDark = 101; in.D = 20; in.q = 19), 19, {}},
      {"lane-high-sparse-plus-5", SET(WIDE(61); in.trackCount = 11; in.L = 77; in.T = 76; in.C = 76; in.D = 41; in.q = 31), 81,
       {SET(in.box.width = 60), SET(in.trackCount = 10), SET(in.L = 76), SET(in.T = 75; in.C = 75), SET(in.D = 40), SET(in.q = 30),
        SET(in.lane = held({{0, 854}})), SET(in.boxHist = held({{0, 854}}))}},
      {"sparse-lane-plus-7", SET(WIDE(51); in.L = 59; in.T = 50; in.C = 50), 66,
       {SET(in.box.width = 50), SET(in.L = 0), SET(in.L = 60), SET(in.T = 60; in.C = 60), SET(in.D = 40), SET(in.q = 35),
        SET(in.lane = held({{0, 714}}))}},
      {"sparse-lane-plus-7", SET(WIDE(51); in.L = 1; in.T = 59; in.C = 59), 66, {}},
      {"filled-box-60s-lane-52", SET(WIDE(91); in.boxHist = held({{0, 1821}}); in.T = 61; in.C = 61; in.L = 61), 52,
       {SET(in.box.width = 90), SET(in.boxHist = held({{0, 1820}})), SET(in.T = 60; in.C = 60), SET(in.D = 50), SET(in.L = 60),
        SET(in.L = 70), SET(in.q = 50), SET(in.Nc = 50)}},
      {"filled-box-lane-75-grid", SET(WIDE(91); in.boxHist = held({{0, 1517}}); in.T = 61; in.C = 61; in.L = 76; in.D = 64), 65,
       {SET(in.boxHist = held({{0, 1516}})), SET(in.D = 65), SET(in.L = 75), SET(in.q = 60), SET(in.Nc = 65)}},
      {"filled-box-lane-75-grid", SET(WIDE(91); in.boxHist = held({{0, 1517}}); in.T = 61; in.C = 61; in.L = 76; in.q = 50), 70, {}},
      {"filled-box-lane-75-grid", SET(WIDE(91); in.boxHist = held({{0, 1214}, {70, 400}}); in.T = 80; in.C = 80; in.L = 76), 65,
       {SET(in.boxHist = held({{0, 1213}, {70, 400}}))}},
      {"box-full-at-memory", SET(WIDE(101); in.boxHist = held({{10, 100}, {50, 2100}}); in.T = 40; in.C = 50), 50,
       {SET(in.box.width = 100), SET(in.T = 50), SET(in.boxHist = held({{10, 100}, {50, 1920}})),
        SET(in.boxHist = held({{10, 1010}, {50, 1100}}))}},
      {"lane-sparse-box-full-at-T", SET(WIDE(101); in.boxHist = held({{10, 100}, {60, 1700}}); in.L = 30; in.T = 61; in.C = 65), 65,
       {SET(in.boxHist = held({{10, 1010}, {60, 1700}})), SET(in.T = 60),
        SET(in.boxHist = held({{10, 100}, {60, 1583}}))}},
      {"bright-hood-72", SET(WIDE(101); in.boxHist = held({{10, 100}, {60, 1700}}); in.L = 30; in.T = 61; in.C = 61; in.hoodCentre = 111), 72,
       {SET(in.hoodCentre = 110), SET(in.C = 72)}},
      {"box-filled-at-lane-plus-3", SET(WIDE(131); in.boxHist = held({{10, 2200}}); in.L = 70; in.T = 66; in.C = 66), 73,
       {SET(in.box.width = 130), SET(in.boxHist = held({{10, 2183}})), SET(in.boxHist = held({{10, 2382}})), SET(in.T = 65; in.C = 65),
        SET(in.L = -1)}},
      {"lane-sparse-box-full-at-T", SET(WIDE(101); in.boxHist = held({{10, 100}, {60, 1700}}); in.L = -1; in.T = 61; in.C = 65), 65, {}},
      {"no-lane-low-T-plus-3", SET(BOX; in.T = 19; in.C = 10), 22,
       {SET(in.L = 5), SET(in.T = 20), SET(in.boxHist = held({{0, 334}})), SET(in.boxHist = held({{22, 400}})),
        // the sparse-lane keep fires first and ends the group's rules
        SET(in.trackCount = 11; in.mDark = 101; in.D = 20; in.q = 19)}},
      {"narrow-box-lane-above-memory", SET(BOX; in.boxHist = held({{0, 401}}); in.L = 40; in.C = 35; in.T = 50), 35,
       {SET(WIDE(40)), SET(in.boxHist = held({{0, 400}})), SET(in.L = 35), SET(in.L = -1)}},
      {"lost-lane-at-memory-hold", SET(in.L = 40; in.C = 40; in.lostCount = 11; in.T = 30), 30,
       {SET(in.L = 0; in.C = 0), SET(in.lostCount = 10), SET(in.C = 41)}},
      {"lost-lane-at-memory-hold", SET(in.L = 1; in.C = 1; in.lostCount = 11; in.T = 30), 30, {}},
      {"no-lane-sparse-box-plus-10", SET(BOX; in.T = 30; in.C = 30), 40,
       {SET(WIDE(10)), SET(in.L = 5), SET(in.boxHist = held({{0, 120}})), SET(in.boxHist = held({{40, 400}}))}},
      {"lane-valley-last-word", SET(in.T = 30; in.C = 30; in.L = 45), 45,
       {SET(in.L = 0), SET(in.L = 140), SET(in.T = 36; in.C = 36; in.L = 7), SET(in.C = 61), SET(in.candidateBoxCount = 1; in.L = 51)}},
      {"lane-valley-last-word", SET(in.T = 35; in.C = 35; in.L = 7), 7, {}},
      {"lane-valley-last-word", SET(in.T = 30; in.C = 60; in.L = 45), 45, {}},
      {"lane-valley-last-word", SET(in.T = 30; in.C = 30; in.candidateBoxCount = 1; in.L = 50), 50, {}},
      {"narrow-box-lane-above-memory-falls-back", SET(WIDE(16); in.q = 19; in.C = 30; in.T = 30; in.L = 45), 30,
       {SET(WIDE(17)), SET(in.q = 20), SET(in.L = 30)}},
  });
}

TEST(ShadowThresholdRules, CarStatisticsAndDarkRoadEachRuleFiresAndMisses) {
  // The car-mean rule reads W, and W = 0 misses. Rows with an average of 10 end at 20 rather than
  // 1.6 × 10 = 16. The road's dark-sample rules move with their histograms: 1801 samples at level
  // 0 with a sky of 141 takes 13 off T = 51, giving 38, while 1800 samples does not. The many-dark
  // row does the same with 2201 against 2200 and a sky of 121.
  runRules("car statistics", groupCarStatistics, {
      {"T-far-above-car-mean", SET(in.W = 10; in.T = 40; in.C = 30; in.Nc = 29; in.carGrayAvg = 15; in.carGrayMax = 39), 24,
       {SET(in.W = 0), SET(in.C = 35), SET(in.carGrayAvg = 25), SET(in.Nc = 30), SET(in.carGrayMax = 40),
        SET(in.T = 28; in.C = 20; in.Nc = 17; in.carGrayMax = 27), SET(in.mode = 1)}},
      {"T-far-above-car-mean", SET(in.W = 10; in.T = 40; in.C = 30; in.Nc = 29; in.carGrayAvg = 10; in.carGrayMax = 39), 20, {}},
      {"T-far-above-car-mean", SET(in.W = 10; in.T = 29; in.C = 20; in.Nc = 18; in.carGrayAvg = 10; in.carGrayMax = 28), 20, {}},
      {"bright-sky-memory-between-car-and-T", SET(in.W = 10; in.T = 100; in.C = 90; in.Nc = 16; in.mAbove = 121; in.carGrayAvg = 100), 53,
       {SET(in.T = 99), SET(in.mAbove = 120), SET(in.Nc = 90), SET(in.C = 106), SET(in.Nc = 15)}},
      {"bright-sky-dark-road-minus-13", SET(in.road = held({{0, 1801}}); in.T = 51; in.C = 51; in.mAbove = 141), 38,
       {SET(in.road = held({{0, 1800}})), SET(in.mAbove = 140), SET(in.T = 50; in.C = 50)}},
      {"many-dark-samples-minus-13", SET(in.road = held({{0, 2201}}); in.T = 51; in.C = 51; in.mAbove = 121), 38,
       {SET(in.road = held({{0, 2200}})), SET(in.mAbove = 120), SET(in.T = 50; in.C = 50)}},
  });
  // mDark 46 against 45 and T one under C = D = 41 bring T up to 41. With D = 0 and bm = 24.9 the
  // band rule ends at 9, which is 24.9 − 15 with the fraction dropped. For
  // black-road-dark-car-min, Nc = 14 fires while both 5 and 15 miss, so the box minimum has a
  // window on both sides.
  runRules("dark road", groupDarkRoad, {
      {"mid-road-between-memory-and-dark", SET(in.mDark = 46; in.C = 41; in.D = 41; in.T = 40), 41,
       {SET(in.mDark = 45), SET(in.C = 40; in.T = 39), SET(in.C = 58), SET(in.D = 40; in.T = 39), SET(in.D = 50), SET(in.T = 41)}},
      {"black-road-low-memory-band-minus-15", SET(in.D = 14; in.T = 13; in.C = 13; in.bm = 24.5f; in.mDark = 49), 19,
       {SET(in.D = 15), SET(in.T = 12; in.C = 12), SET(in.bm = 25), SET(in.mDark = 50), SET(in.C = 20)}},
      {"black-road-low-memory-band-minus-15", SET(in.D = 0; in.T = 13; in.C = 13; in.bm = 24.9f; in.mDark = 49), 9, {}},
      {"black-road-dark-car-min", SET(in.D = 19; in.Nc = 14; in.T = 25; in.C = 19; in.bm = 24; in.mDark = 29), 21,
       {SET(in.Nc = 5), SET(in.Nc = 15), SET(in.D = 14), SET(in.T = 15), SET(in.bm = 25), SET(in.mDark = 30), SET(in.C = 20)}},
  });
}

TEST(ShadowThresholdRules, BrightRoadLaneBordersBrightBoxEachRuleFiresAndMisses) {
  // With Bmid = 31 under a box 31 wide, T = 57 moves to (57 + 31) / 2 = 44; W = 30 with Bmid = 30
  // does not. T = 81 one under D = 82 rises to D, but D = 140 is too far. A centre of z = 121 with
  // sky 121 adds 5 to T = 76. The last row shows the car-mean rule bringing T = 40 back to 36,
  // where the second dark-road pass takes it to D = 29.
  runRules("bright road", groupBrightRoad, {
      {"dark-box-centre-midway", SET(in.W = 31; in.Bmid = 31; in.T = 57; in.C = 57), 44,
       {SET(in.Bmid = -1), SET(in.W = 30; in.Bmid = 30), SET(in.T = 56; in.C = 56), SET(in.Bmid = 30)}},
      {"high-T-below-dark-level", SET(in.T = 81; in.C = 81; in.D = 82), 82,
       {SET(in.T = 80; in.C = 80), SET(in.D = 81), SET(in.D = 140)}},
      {"black-grid-30-to-dark", SET(in.T = 30; in.C = 30; in.Nc = 10; in.D = 15; in.Mc = 19; in.q = 2), 15,
       {SET(in.T = 31; in.C = 31), SET(in.Nc = 0), SET(in.D = 16), SET(in.Mc = 20), SET(in.bm = 10), SET(in.q = 3)}},
      {"black-grid-30-to-dark", SET(in.T = 30; in.C = 30; in.Nc = 10; in.D = 10; in.Mc = 19; in.q = 2), 14, {}},
      {"bright-centre-plus-5", SET(in.T = 76; in.C = 76; in.z = 121; in.mAbove = 121; in.q = 25), 81,
       {SET(in.T = 75; in.C = 75), SET(in.T = 85; in.C = 85; in.z = 130), SET(in.z = 120), SET(in.mAbove = 120),
        SET(in.T = 84; in.C = 84; in.z = 124)}},
      {"dark-road-30s-to-dark", SET(in.T = 31; in.C = 31; in.D = 29; in.Nc = 29; in.bm = 79), 29,
       {SET(in.T = 30; in.C = 30), SET(in.T = 40; in.C = 40), SET(in.D = 30), SET(in.Nc = 30), SET(in.bm = 80)}},
      {"dark-road-30s-to-dark", SET(in.T = 31; in.C = 31; in.D = 20; in.Nc = 29; in.bm = 79), 26, {}},
      {"just-above-car-mean-black-band", SET(in.Mc = 36; in.T = 40; in.C = 40; in.bm = 19), 36,
       {SET(in.Mc = 0; in.T = 4; in.C = 4), SET(in.Mc = 40), SET(in.Mc = 35), SET(in.bm = 20)}},
      // The mean's rule can bring T back into the thirties for the second
      // dark-road pass.
      {"dark-road-30s-to-dark-again", SET(in.Mc = 36; in.T = 40; in.C = 40; in.bm = 19; in.D = 29; in.Nc = 29), 29,
       {SET(in.bm = 20), SET(in.Mc = 35), SET(in.D = 30)}},
  });
  // A lane level of 51 with T = 41 gives (41 + 51) / 2 = 46, while 50 no longer counts as over 50.
  // A track of 8 lets the lane-above-memory rule set C = 37, and a track of 9 blocks it. A band
  // mean of 81 with 51 tracked frames and T one under C = 44 returns T to the memory.
  runRules("lane borders", groupLaneBorders, {
      {"lane-level-above-memory-to-memory", SET(in.topY = 50; in.laneLevel = 45; in.T = 30; in.C = 37; in.D = 60; in.trackCount = 8), 37,
       {SET(in.trackCount = 9), SET(in.C = 45), SET(in.T = 37), SET(in.topY = 0)}},
      {"lane-level-under-dark", SET(in.topY = 50; in.laneLevel = 30; in.bm = 41; in.T = 20; in.C = 20; in.D = 50), 30,
       {SET(in.bm = 40), SET(in.D = 55), SET(in.D = 30), SET(in.laneLevel = 0)}},
      {"lane-level-over-50-midway", SET(in.topY = 50; in.laneLevel = 51; in.T = 41; in.C = 41; in.D = 70), 46, {SET(in.laneLevel = 50)}},
      {"bright-band-long-track-memory", SET(in.bm = 81; in.C = 44; in.T = 43; in.trackCount = 51), 44,
       {SET(in.bm = 80), SET(in.C = 45; in.T = 44), SET(in.T = 44), SET(in.trackCount = 50)}},
      {"memory-low-20s-22", SET(in.C = 21; in.Mc = 21; in.D = 15; in.W = 26; in.T = 21), 22,
       {SET(in.C = 20), SET(in.C = 25), SET(in.Mc = 22), SET(in.D = 16), SET(in.W = 25)}},
      {"black-band-to-dark", SET(in.bm = 24; in.D = 9; in.Mc = 9; in.T = 20; in.C = 20), 9,
       {SET(in.bm = 25), SET(in.D = 10), SET(in.Mc = 10)}},
  });
  // The fill ratio 0.69 fires and 0.7 misses the sparse-box rule. Below a 19-wide box with C =
  // 101, p10 and Nc set the step: p10 above 150 with Nc above 95 gives 140, above 140 with Nc
  // above 90 gives 130, and above 135 gives 125. A box 24 wide with T = 101 gains 7.
  runRules("bright box", groupBrightBox, {
      {"very-long-track-below-lane-level", SET(in.trackCount = 101; in.p4 = 20; in.T = 19; in.C = 25; in.G = 20), 25,
       {SET(in.trackCount = 100), SET(in.C = 19), SET(in.G = 19), SET(in.T = 20; in.G = 25)}},
      {"bright-road-dark-lane-midway", SET(in.D = 86; BOX; in.G = 91; in.T = 69; in.C = 69), 88,
       {SET(in.D = 85), SET(in.box.width = 0), SET(in.G = 90), SET(in.T = 70; in.C = 70)}},
      {"small-box-100s-plus-7", SET(in.T = 101; in.C = 60; in.box = MyRect{10, 10, 24, 10}), 108,
       {SET(in.T = 100), SET(in.T = 110), SET(in.box.width = 25), SET(in.box.width = 0)}},
      {"bright-below-sparse-box-110", SET(in.fillRatio = 0.69; in.p4 = 126; in.C = 91; in.box = MyRect{10, 10, 41, 10}; in.T = 91), 110,
       {SET(in.fillRatio = 0.7), SET(in.p4 = 125), SET(in.C = 90), SET(in.box.width = 40)}},
      {"small-box-90s-memory", SET(in.C = 101; in.T = 91; in.box = MyRect{10, 10, 24, 10}), 101,
       {SET(in.C = 100), SET(in.T = 90), SET(in.T = 100), SET(in.box.width = 25)}},
      {"small-box-under-memory-plus-5", SET(in.C = 106; in.T = 100; in.box = MyRect{10, 10, 19, 10}), 111,
       {SET(in.C = 110; in.T = 106), SET(in.T = 90), SET(in.C = 100), SET(in.box.width = 20)}},
      {"bright-below-small-box-140", SET(in.box = MyRect{10, 10, 19, 10}; in.T = 110; in.C = 101; in.p10 = 151; in.Nc = 96), 140,
       {SET(in.box.width = 20), SET(in.p10 = 150), SET(in.Nc = 95), SET(in.C = 100)}},
      {"bright-below-small-box-130", SET(in.box = MyRect{10, 10, 19, 10}; in.T = 110; in.C = 101; in.p10 = 141; in.Nc = 91), 130,
       {SET(in.p10 = 140), SET(in.Nc = 90)}},
      {"bright-below-small-box-125", SET(in.box = MyRect{10, 10, 19, 10}; in.T = 110; in.C = 101; in.p10 = 136; in.Nc = 91), 125,
       {SET(in.p10 = 135), SET(in.Nc = 90)}},
  });
}

TEST(ShadowThresholdRules, TrackEachRuleFiresAndMisses) {
  // Several misses swap in a road with all its samples at level 0, such as 1500 against 1501 or
  // 2500. These show that the track rules count dark road samples from the road histogram at or
  // below some level, besides reading T, C, Mc and Bmid. For example, Bmid = 41 over T = 40 ends
  // at 47, and a Bmid of 40 misses.
  runRules("track", groupTrack, {
      {"track-memory-at-car-mean", SET(in.trackCount = 4; in.T = 40; in.C = 45; in.Mc = 47), 45,
       {SET(in.trackCount = 3), SET(in.C = 44), SET(in.Mc = 48)}},
      {"track-memory-below-car-mean", SET(in.trackCount = 4; in.T = 40; in.C = 41), 41, {SET(in.C = 40), SET(in.Mc = 41)}},
      {"long-track-memory-at-dark", SET(in.trackCount = 9; in.C = 49; in.T = 41; in.Mc = 46), 49,
       {SET(in.trackCount = 8), SET(in.D = 54), SET(in.T = 42), SET(in.Mc = 49)}},
      {"long-track-T-below-car-mean", SET(in.trackCount = 9; in.T = 40; in.C = 45; in.Mc = 41; in.D = 60), 45,
       {SET(in.trackCount = 8), SET(in.Mc = 40)}},
      {"long-track-T-below-box-centre", SET(in.trackCount = 9; in.T = 40; in.C = 45; in.Mc = 40; in.Bmid = 41; in.D = 60), 47,
       {SET(in.Bmid = 40)}},
      {"wide-box-black-road-minus-3", SET(in.T = 19; in.C = 19; in.D = 7; in.box = MyRect{10, 10, 61, 10}), 16,
       {SET(in.T = 20; in.C = 20), SET(in.T = 13; in.C = 13), SET(in.D = 8), SET(in.box.width = 60)}},
      {"long-track-bright-T-steps-down", SET(in.trackCount = 9; in.T = 80; in.C = 80; in.H = 21; in.road = held({{0, 1801}})), 75,
       {SET(in.trackCount = 8), SET(in.T = 70; in.C = 70), SET(in.H = 20), SET(in.road = held({{0, 1800}})), SET(in.Bmid = 70)}},
      {"low-T-to-box-centre", SET(in.T = 20; in.C = 20; in.D = 15; in.Mc = 29; in.Bmid = 30), 30,
       {SET(in.D = 10), SET(in.Mc = 30), SET(in.Bmid = 20), SET(in.Mc = 20), SET(in.Bmid = 34), SET(in.road = held({{0, 2500}}))}},
      {"low-T-to-car-mean", SET(in.T = 10; in.C = 10; in.D = 15; in.Mc = 19; in.Bmid = 30), 19,
       {SET(in.Mc = 20), SET(in.road = held({{0, 1500}}))}},
      {"black-road-many-dark-minus-4", SET(in.T = 24; in.C = 24; in.D = 6; in.bm = 29; in.road = held({{0, 1501}})), 20,
       {SET(in.T = 25; in.C = 25), SET(in.D = 7), SET(in.bm = 30), SET(in.road = held({{0, 1500}})), SET(in.T = 15; in.C = 15)}},
      {"flat-box-to-box-centre", SET(in.trackCount = 9; in.Bmid = 45; in.T = 50; in.C = 50; in.H = 15; in.road = held({{0, 1501}})), 50,
       {SET(in.trackCount = 8), SET(in.Bmid = -1), SET(in.T = 40; in.C = 40), SET(in.T = 60; in.C = 60), SET(in.H = 10), SET(in.H = 20),
        SET(in.road = held({{0, 1500}})), SET(in.road = held({{0, 400}, {50, 1101}}))}},
      {"flat-wide-box-plus-3", SET(in.trackCount = 9; in.Bmid = 45; in.T = 35; in.C = 35; in.Mc = 31; in.H = 15; in.W = 31), 38,
       {SET(in.T = 30; in.C = 30), SET(in.T = 40; in.C = 40), SET(in.Mc = 30), SET(in.Bmid = 39), SET(in.H = 20), SET(in.W = 30),
        SET(in.road = held({{0, 1000}}))}},
      {"flat-narrow-box-to-car-mean", SET(in.trackCount = 9; in.T = 41; in.C = 41; in.Mc = 35; in.H = 9; in.W = 19; in.road = held({{0, 1301}})), 35,
       {SET(in.T = 50; in.C = 50; in.Mc = 44), SET(in.Mc = 36), SET(in.H = 10), SET(in.road = held({{0, 1300}})), SET(in.W = 20),
        SET(in.Mc = 30)}},
      {"track-black-road-memory", SET(in.trackCount = 4; in.T = 20; in.C = 19; in.D = 9; in.Mc = 19), 19,
       {SET(in.trackCount = 3), SET(in.T = 19), SET(in.D = 10), SET(in.Mc = 20), SET(in.C = 20; in.T = 21), SET(in.Bmid = 20)}},
      {"track-6-black-night-memory", SET(in.trackCount = 6; in.C = 10; in.T = 12; in.bm = 31; in.D = 6; in.Mc = 11; in.mDark = 14; in.Bmid = 12), 10,
       {SET(in.trackCount = 5), SET(in.T = 20; in.C = 18), SET(in.bm = 32), SET(in.D = 7), SET(in.Mc = 15), SET(in.Mc = 12),
        SET(in.mDark = 15)}},
      {"long-track-bright-box-centre", SET(in.trackCount = 13; in.T = 40; in.C = 40; in.Bmid = 20; in.Btop = 39; in.mDark = 41; in.H = 6), 20,
       {SET(in.trackCount = 12), SET(in.T = 30; in.C = 30), SET(in.Bmid = 40), SET(in.Btop = 40), SET(in.Bmid = 19), SET(in.mDark = 40),
        SET(in.mDark = 55), SET(in.H = 5)}},
      {"tall-box-dark-road-to-dark", SET(in.trackCount = 1; in.D = 14; in.T = 30; in.C = 30; in.H = 21; in.mDark = 39), 15,
       {SET(in.D = 30), SET(in.H = 20), SET(in.T = 15; in.C = 15), SET(in.mDark = 40)}},
      {"track-T-above-memory-and-car", SET(in.trackCount = 1; in.D = 45; in.T = 60; in.C = 55; in.Nc = 49; in.Mc = 60), 55,
       {SET(in.D = 60), SET(in.C = 60), SET(in.Nc = 50), SET(in.T = 100; in.C = 95), SET(in.Mc = 100)}},
      {"tall-box-dark-road-minus-2", SET(in.trackCount = 1; in.H = 21; in.T = 40; in.C = 40; in.D = 40; in.mDark = 39), 38,
       {SET(in.H = 20), SET(in.T = 15; in.C = 15), SET(in.mDark = 40), SET(in.trackCount = 0)}},
      {"box-beyond-dark-samples-raise-memory",
       SET(in.road = held({{50, 1000}, {60, 1000}}); in.W = 35; in.H = 40; in.T = 40; in.C = 45), 60,
       {SET(in.C = 40; in.T = 40), SET(in.road = held({{0, 100}, {50, 1000}, {60, 1000}}))}},
      {"wide-box-far-below-memory-plus-6", SET(in.C = 50; in.T = 29; in.W = 61; in.H = 1; in.trackCount = 5; in.Mc = 40), 35,
       {SET(in.C = 49), SET(in.W = 60), SET(in.trackCount = 4), SET(in.C = 40; in.T = 19)}},
      {"wide-box-below-memory", SET(in.C = 50; in.T = 39; in.W = 61; in.H = 11; in.trackCount = 5; in.Mc = 40), 50,
       {SET(in.T = 40), SET(in.road = held({{0, 471}})), SET(in.W = 60), SET(in.trackCount = 4)}},
      {"wide-box-bright-horizon-60", SET(in.W = 61; in.H = 1; in.trackCount = 9; in.g = 101; in.T = 50; in.C = 50), 60,
       {SET(in.W = 60), SET(in.trackCount = 8), SET(in.g = 100), SET(in.T = 60; in.C = 60)}},
      {"dark-grid-many-dark-minus-10", SET(in.C = 50; in.T = 50; in.q = 19; in.W = 10; in.H = 16), 40,
       {SET(in.T = 60; in.C = 60), SET(in.q = 20), SET(in.H = 15), SET(in.W = 40)}},
      {"dark-T-bright-road-memory", SET(in.C = 36; in.W = 1; in.H = 1; in.T = 29; in.D = 51), 36,
       {SET(in.W = 0), SET(in.T = 30), SET(in.C = 35), SET(in.D = 50)}},
      {"black-road-low-memory", SET(in.C = 10; in.T = 12; in.Mc = 9; in.D = 4), 10,
       {SET(in.C = 15; in.T = 16), SET(in.Mc = 20), SET(in.D = 5), SET(in.T = 10)}},
      {"high-memory-black-car-to-dark", SET(in.C = 49; in.T = 51; in.Nc = 14; in.D = 45), 45,
       {SET(in.C = 48), SET(in.T = 50), SET(in.bm = 70), SET(in.Nc = 15), SET(in.D = 50)}},
  });
}

TEST(ShadowThresholdRules, LaneCandidateLastWord) {
  // At scale 1 with a 40-wide box, L = 45 two rules from C = 32 replaces T, while L = 60 leaves T
  // at 30. Without a lane level, the wider box with nothing darker than T + 10 raises T by 10, to
  // 40. The last two rows differ only in mDark 101 against 100: the sparse-lane keep holds T at
  // 19, or no-lane-low-T-plus-3 lifts it to 30.
  runTable({"lane's last word", groupLaneLastWord,
            {
                {"scale 1, box wider than 32: L = 45 takes over",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 40, 20}; in.T = 30; in.C = 32; in.L = 45; },
                 45, "lane-valley-last-word"},
                {"L = 60 too far from C: T stays",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 40, 20}; in.T = 30; in.C = 32; in.L = 60; },
                 30, ""},
                {"no lane candidate never replaces T",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 10, 20}; in.T = 30; in.C = 32; in.L = -1; },
                 30, ""},
                {"no lane candidate, nothing of a wider box darker than T + 10: + 10",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 40, 20}; in.T = 30; in.C = 32; in.L = -1; },
                 40, "no-lane-sparse-box-plus-10"},
                {"a narrow box with L above C falls back to C",
                 [](RuleInputs& in) { in.scale = 1; in.box = MyRect{100, 60, 30, 20}; in.T = 20; in.C = 32; in.L = 45; in.q = 21; },
                 32, "narrow-box-lane-above-memory-falls-back"},
                {"without a lane level the sparse-lane keep still holds a low T: no-lane-low-T-plus-3 does not lift it",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 10, 20}; in.T = 19; in.C = 30; in.L = -1; in.trackCount = 11; in.mDark = 101.0f; in.D = 20; in.q = 19; },
                 19, "lane-under-30-sparse-keeps"},
                {"a road mean of 100 is too dark for the keep: no-lane-low-T-plus-3 lifts it",
                 [](RuleInputs& in) { in.box = MyRect{100, 60, 10, 20}; in.T = 19; in.C = 30; in.L = -1; in.trackCount = 11; in.mDark = 100.0f; in.D = 20; in.q = 19; },
                 30, "no-lane-low-T-plus-3"},
            }});
}

TEST(ShadowThresholdRules, HoldCounterKeepsTheLaneOutForFourteenCalls) {
  // A lane level equal to the memory after 11 lost frames starts the hold counter at 14 and leaves
  // T at 30. Only the hold field carries the state: the caller copies it into each new RuleInputs
  // and copies the result back.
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
    // Each call starts from a fresh base with only hold carried over. The counter therefore
    // depends on nothing else from the earlier call.
    next.hold = in.hold;
    next.T = 20;
    next.C = 22;
    next.L = 30;
    groupLaneLastWord(next);
    // With the hold running, L = 30 does not replace T = 20 on a base without a box, although C =
    // 22 lies near.
    EXPECT_EQ(next.T, 20) << "call " << call;
    // The updated hold is copied back, so the next call sees the value this call left.
    in.hold = next.hold;
  }
  // After exactly 14 calls the counter must be back at 0.
  EXPECT_EQ(in.hold, 0);
  RuleInputs after = quietBase();
  after.T = 20;
  after.C = 22;
  after.L = 30;
  groupLaneLastWord(after);
  // With the hold at 0, the same inputs let the lane level take over, and T becomes L = 30.
  EXPECT_EQ(after.T, 30);
}

// dark-road-to-dark-level lowers T to the dark level; one-below-memory-back
// then reads the new T, finds it one below C and lifts it to C. Read from the
// T the group started with, it would not fire and T would end at D.
TEST(ShadowThresholdRules, LaterRulesReadTheTEarlierRulesWrote) {
  // Traced: D = 24 pulls T = 29 down to 24. That is one below C = 25, so the second rule returns
  // it to 25. The fired vector is compared whole, so both rules must fire in this order and no
  // other rule may fire.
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
  EXPECT_EQ(fired, (std::vector<std::string>{"dark-road-to-dark-level", "one-below-memory-back"}));
}

// cumulativeAt must read counts only inside the level range and clamp queries outside it, as the
// following lines check.
TEST(ShadowThresholdRules, CumulativeCountsOutsideTheLevels) {
  LevelHistogram h;
  h.add(0, 4);
  // A count of 70000 exceeds what a 16-bit counter holds, and it must come back intact in the
  // total.
  h.add(255, 70000);
  // Adds at 300 and at −1 must leave no trace. The total at 255 is 4 + 70000 = 70004, not 70014.
  h.add(300, 5);  // not a level
  h.add(-1, 5);
  h.accumulate();
  // A query below level 0 returns 0 even though 5 samples were added at −1.
  EXPECT_EQ(cumulativeAt(h, -1), 0);
  EXPECT_EQ(cumulativeAt(h, 0), 4);
  // Levels between the two filled ones add nothing, so the sum stays at 4 up to level 254.
  EXPECT_EQ(cumulativeAt(h, 254), 4);
  EXPECT_EQ(cumulativeAt(h, 255), 70004);
  // A query above the top level returns the full total at level 255.
  EXPECT_EQ(cumulativeAt(h, 270), 70004);
}

}  // namespace

namespace {

// The memory, dark-box, step, hood-strip and box-area groups, each rule from
// the rule list with a row that just fires it and rows that each just miss
// one of its conditions. The quiet base has no followed box (W = 0), T = C =
// 50, D = 45, Nc = 40, Mc = 60 and a road of 10 (k + 1) samples up to level k.
TEST(ShadowThresholdRules, MemoryDarkBoxStepHoodAreaEachRuleFiresAndMisses) {
  // Traced: with T = 45, D = 40, C = 44 and Nc = 41, the result is 41 + 15 = 56. Nc = 40 and Nc =
  // 44 both miss, as does mode 1.
  runRules("followed box", groupFollowedBox, {
      // Memory and dark level within 4, the box minimum just under the
      // memory: 15 over the box minimum.
      {"memory-at-dark-car-min-plus-15", SET(followed(in); in.T = 45; in.D = 40; in.C = 44; in.Nc = 41), 56,
       {SET(in.C = 45; in.Nc = 42; in.T = 46), SET(in.Nc = 40), SET(in.Nc = 44), SET(in.mode = 1)}},
  });
  // C = 12 with T one above keeps the memory when the car mean is between 1 and 9 and the box
  // minimum is 0; the misses check each of those limits. The second row shows that 6 tracked
  // frames let the memory hold with T under C, while 5 do not. A car mean of 102 with W = 11 sends
  // T = 39 back to C = 50.
  runRules("memory", groupMemory, {
      {"black-car-keeps-memory", SET(in.mDark = 32.9f; in.Mc = 9; in.Nc = 0; in.C = 12; in.T = 13), 12,
       {SET(in.mDark = 33), SET(in.Mc = 10), SET(in.Mc = 0), SET(in.Nc = 1), SET(in.T = 14), SET(in.C = 13; in.T = 14),
        SET(in.C = 3; in.T = 4)}},
      {"black-car-keeps-memory", SET(in.mDark = 32.9f; in.Mc = 1; in.Nc = 0; in.C = 20; in.T = 19; in.trackCount = 6), 20,
       {SET(in.trackCount = 5)}},
      {"black-car-steps-down", SET(in.mDark = 32.9f; in.Mc = 1; in.Nc = 0; in.C = 20; in.T = 16), 14,
       {SET(in.mDark = 33), SET(in.Mc = 0), SET(in.Mc = 10), SET(in.Nc = 1), SET(in.C = 3)}},
      {"black-car-steps-down", SET(in.mDark = 32.9f; in.Mc = 9; in.Nc = 0; in.C = 20; in.T = 14), 13, {}},
      {"bright-car-back-to-memory", SET(in.T = 39; in.W = 11; in.Mc = 102), 50,
       {SET(in.T = 40), SET(in.W = 10), SET(in.mode = 1), SET(in.Mc = 101)}},
      {"half-car-mean-below-memory", SET(in.T = 44; in.Mc = 98), 52,
       {SET(in.T = 45), SET(in.Mc = 88), SET(in.Mc = 100)}},
  });
  // Besides a T just above C, a T just above the hood strip's gray also fires: 20.9 fires and 21
  // does not. Nc = 0 misses, so a box minimum of 0 does not count as a black box. The dark-box
  // rule writes C = 31 only for a box under 30 wide with T within 9 of C; otherwise it writes 30.
  runRules("dark box", groupDarkBox, {
      {"black-box-black-road-20", SET(in.W = 10; in.Nc = 9; in.D = 9; in.T = 21; in.C = 10), 20,
       {SET(in.Nc = 10), SET(in.D = 10), SET(in.T = 20), SET(in.C = 21), SET(in.W = 0), SET(in.mode = 1), SET(in.Nc = 0)}},
      // Above the hood strip's gray instead of above the memory.
      {"black-box-black-road-20", SET(in.W = 10; in.Nc = 9; in.D = 9; in.T = 21; in.C = 30; in.strip = 20.9f), 20,
       {SET(in.strip = 21)}},
      {"dark-box-down-to-30", SET(in.W = 29; in.Nc = 19; in.D = 39; in.T = 40; in.C = 31), 31,
       {SET(in.Nc = 20), SET(in.D = 40), SET(in.T = 30; in.C = 21), SET(in.C = 3), SET(in.W = 0), SET(in.mode = 1)}},
      {"dark-box-down-to-30", SET(in.W = 30; in.Nc = 19; in.D = 39; in.T = 40; in.C = 31), 30, {}},
      {"dark-box-down-to-30", SET(in.W = 29; in.Nc = 19; in.D = 39; in.T = 41; in.C = 31), 30, {}},
      {"dark-box-down-to-30", SET(in.W = 29; in.Nc = 19; in.D = 39; in.T = 40; in.C = 50; in.strip = 39.9f), 30,
       {SET(in.strip = 40)}},
  });
  // C = 26 and C = 14 both fire around T = 20, while 25 and 15 miss, so C must lie at least 6 from
  // T on either side. 97.6 / 39 is just over 2.5 and gives 39 + 12 = 51. The miss T = 40 with a
  // strip of 101 keeps the ratio at 2.525, so only T crosses.
  runRules("step toward memory", groupStepTowardMemory, {
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.C = 26; in.strip = 50.1f), 32,
       {SET(in.C = 25), SET(in.C = -1), SET(in.strip = 50), SET(in.T = 0)}},
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.C = 14; in.strip = 50.1f), 32, {SET(in.C = 15)}},
      {"bright-strip-lifts-low-T", SET(in.T = 39; in.C = 14; in.strip = 97.6f), 51, {SET(in.T = 40; in.strip = 101)}},
      // The small step needs a black road, a dark car mean and a black box
      // minimum together.
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.strip = 60; in.D = 9; in.Mc = 24; in.Nc = 4), 24, {}},
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.strip = 60; in.D = 9; in.Mc = 1; in.Nc = 4), 24, {}},
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.strip = 60; in.D = 10; in.Mc = 24; in.Nc = 4), 32, {}},
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.strip = 60; in.D = 9; in.Mc = 25; in.Nc = 4), 32, {}},
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.strip = 60; in.D = 9; in.Mc = 0; in.Nc = 4), 32, {}},
      {"bright-strip-lifts-low-T", SET(in.T = 20; in.strip = 60; in.D = 9; in.Mc = 24; in.Nc = 5), 32, {}},
      {"zero-T-takes-memory", SET(in.T = 0; in.C = 1), 1, {SET(in.C = 0), SET(in.C = -1)}},
      {"zero-T-without-memory-15", SET(in.T = 0; in.C = -1), 15, {SET(in.T = 1)}},
      {"zero-T-without-memory-15", SET(in.T = 0; in.C = 0), 15, {}},
      {"dark-level-far-above-T", SET(in.T = 30; in.C = 30; in.D = 56; in.Nc = 31), 35,
       {SET(in.D = 55), SET(in.Nc = 30)}},
  });
  // In mode 2, T = 31 falls to the floor of 25. A road of 200 samples at level 0 misses, while 201
  // fires, even at T = 40 where 8 less gives 32. Outside mode 2 the rule needs the strip above g:
  // 35.1 over g = 37 fires, and 35 does not.
  runRules("hood strip", groupHoodStrip, {
      {"T-at-hood-strip-minus-8", SET(in.mode = 2; in.T = 31; in.C = 31), 25,
       {SET(in.mode = 1), SET(in.T = 30; in.C = 30), SET(in.road = held({{0, 200}}))}},
      {"T-at-hood-strip-minus-8", SET(in.mode = 2; in.T = 40; in.road = held({{0, 201}})), 32, {}},
      {"T-at-hood-strip-minus-8", SET(in.T = 40; in.g = 37; in.strip = 35.1f), 32,
       {SET(in.g = 36), SET(in.strip = 35), SET(in.T = 30; in.g = 27; in.strip = 25.1f)}},
      {"T-at-hood-strip-minus-8", SET(in.T = 40; in.g = 43; in.strip = 44.9f), 32, {SET(in.g = 44), SET(in.strip = 45)}},
  });
  // Each row uses W = 1, so H alone sets the box area. At T = 51 the flat road holds 520 samples,
  // and H = 521 fires while 520 misses. With C = 60 the row ends at the memory instead. At T = 50
  // the toward-memory rule needs H = 811, so 810 misses; it gives 55 with C = 60, and 52 with C =
  // 52.
  runRules("box area", groupBoxArea, {
      // 10 (T + 1) road samples at or below T.
      {"box-beyond-dark-samples-plus-5", SET(in.T = 51; in.C = 51; in.W = 1; in.H = 521), 56,
       {SET(in.H = 520), SET(in.T = 50; in.C = 50)}},
      {"box-beyond-dark-samples-plus-5", SET(in.T = 51; in.C = 60; in.W = 1; in.H = 521), 60, {}},
      {"box-beyond-dark-samples-toward-memory", SET(in.T = 50; in.C = 60; in.W = 1; in.H = 811), 55,
       {SET(in.H = 810), SET(in.T = 51)}},
      {"box-beyond-dark-samples-toward-memory", SET(in.T = 50; in.C = 52; in.W = 1; in.H = 811), 52, {}},
  });
}

}  // namespace
