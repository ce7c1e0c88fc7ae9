/*
 * Exercises the day/night rule cascade alone, without images, by handing decideDayNight a built
 * DayNightStats plus the previous verdict, the followed car's mode and its shadow-box width. Each
 * case starts from neutral() and changes a few fields. It then checks which rule decided, by its
 * name string, and what verdict it gave. Most cases come in pairs, one just inside a limit and one
 * just past it, so a shifted comparison moves the case to another rule or to the fallback. Further
 * tests cover the dusk flag, the bridge flag and double-precision arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/primitives/day_night.h"

namespace {

// Statistics that match no rule before the last steps: every count 0, road brightness
// 60, sky 80, no rim. Each case changes a few fields of this.
DayNightStats neutral() {
  DayNightStats s;
  s.roadLuma = 60;
  s.roadMean = 60;
  s.skyMean = 80;
  s.rimMean = 0;
  return s;
}

// One boundary vector: set mutates the neutral statistics, previous is the verdict in force, and
// rule and verdict are the expected outcome. Cases that leave mode and shadowWidth out use -1 and
// 0, the same values the other tests pass directly.
struct RuleCase {
  const char* what;
  std::function<void(DayNightStats&)> set;
  int previous;  // the verdict in force
  const char* rule;  // the rule expected to decide
  // In these cases 1 is night and 0 is day, as the case texts show.
  int verdict;
  int mode = -1;       // followed car's detection mode
  int shadowWidth = 0;  // and its shadow-box width
};

// Each case gets a fresh neutral() copy, so no mutation leaks into the next case. Rule names are
// compared by content with EXPECT_STREQ, and c.what labels any failure.
void check(const RuleCase& c) {
  DayNightStats s = neutral();
  c.set(s);
  const DayNightDecision d = decideDayNight(s, c.previous, c.mode, c.shadowWidth);
  EXPECT_STREQ(d.rule, c.rule) << c.what;
  EXPECT_EQ(d.verdict, c.verdict) << c.what;
}

// With neutral statistics the fallback returns whichever verdict is passed in, 0 or 1. isBridge
// stays false because neutral() never sets it.
TEST(DayNightCascade, NeutralStatisticsKeepThePreviousVerdict) {
  for (int previous : {0, 1}) {
    const DayNightDecision d = decideDayNight(neutral(), previous, -1, 0);
    EXPECT_STREQ(d.rule, "daylight-traces-keep-verdict");
    EXPECT_EQ(d.verdict, previous);
    EXPECT_FALSE(d.isBridge);
  }
}

TEST(DayNightCascade, BoundaryVectors) {
  // Example of a pair: skyBlue 351 with green 6, greenish 81 and blueHigh 501 is decided by
  // blue-sky-with-greenery. At skyBlue 350 that rule no longer matches, and
  // blue-sky-little-near-glare decides day instead, so the first rule needs skyBlue above 350.
  const RuleCase cases[] = {
      {"blue-sky-with-greenery just over its limits",
       [](DayNightStats& s) { s.skyBlue = 351; s.green = 6; s.greenish = 81; s.blueHigh = 501; }, 1, "blue-sky-with-greenery", 0},
      {"blue-sky-with-greenery at skyBlue 350 falls to blue-sky-little-near-glare",
       [](DayNightStats& s) { s.skyBlue = 350; s.green = 6; s.greenish = 81; s.blueHigh = 501; }, 1, "blue-sky-little-near-glare", 0},
      {"wide-blue-sky", [](DayNightStats& s) { s.skyBlue = 401; s.greenish = 21; s.blueHigh = 601; }, 1, "wide-blue-sky", 0},
      {"dim-road-red-lights-no-blue night",
       [](DayNightStats& s) {
         // roadLuma 54.9 lets the night rule match.
         s.roadLuma = 54.9f; s.skyMean = 129.9f; s.lowGlare = 144; s.reddish = 31;
         s.nearGlare = 21; s.nearBright = 41; s.skyBlue = 19;
       }, 0, "dim-road-red-lights-no-blue", 1},
      {"dim-road-red-lights-no-blue needs roadLuma below 55",
       [](DayNightStats& s) {
         // The only change from the previous case is roadLuma 55. The fallback then keeps day, so
         // the rule needs roadLuma strictly below 55.
         s.roadLuma = 55; s.skyMean = 129.9f; s.lowGlare = 144; s.reddish = 31;
         s.nearGlare = 21; s.nearBright = 41; s.skyBlue = 19;
       }, 0, "daylight-traces-keep-verdict", 0},
      {"night-car-followed-by-its-lights while it is night and a car is followed by its lights",
       [](DayNightStats& s) { s.nearGlare = 11; s.blueHigh = 699; }, 1, "night-car-followed-by-its-lights", 1, 1, 1},
      {"night-car-followed-by-its-lights not by day", [](DayNightStats& s) { s.nearGlare = 11; s.blueHigh = 699; }, 0, "daylight-traces-keep-verdict", 0, 1, 1},
      {"night-car-followed-by-its-lights needs a shadow box", [](DayNightStats& s) { s.nearGlare = 11; s.blueHigh = 699; }, 1, "daylight-traces-keep-verdict", 1, 1, 0},
      {"night-goes-on-dark-road-near-glare only while it is night",
       [](DayNightStats& s) { s.roadLuma = 51; s.roadDark = 401; s.nearGlare = 11; }, 1, "night-goes-on-dark-road-near-glare", 1},
      {"night-goes-on-dark-road-near-glare by day falls through",
       [](DayNightStats& s) { s.roadLuma = 51; s.roadDark = 401; s.nearGlare = 11; }, 0, "daylight-traces-keep-verdict", 0},
      {"night-goes-on-dark-road-near-glare nearGlare range ends at 999",
       [](DayNightStats& s) { s.roadLuma = 51; s.roadDark = 401; s.nearGlare = 1000; }, 1, "daylight-traces-keep-verdict", 1},
      {"day-blue-sky-some-green by day",
       [](DayNightStats& s) { s.skyBlue = 121; s.blueHigh = 351; s.greenish = 51; s.nearGlare = 5; }, 0, "day-blue-sky-some-green", 0},
      {"day-blue-sky-some-green cannot turn night to day",
       [](DayNightStats& s) { s.skyBlue = 121; s.blueHigh = 351; s.greenish = 51; s.nearGlare = 5; }, 1, "daylight-traces-keep-verdict", 1},
      {"day-bridge-no-red-some-green bridge by day", [](DayNightStats& s) { s.isBridge = true; s.green = 6; }, 0, "day-bridge-no-red-some-green", 0},
      {"bright-road-bright-sky", [](DayNightStats& s) { s.roadMean = 90.5f; s.skyMean = 115.5f; s.lowGlare = 1119; }, 1, "bright-road-bright-sky", 0},
      {"bright-road-bright-sky lowGlare 1120 is too much",
       [](DayNightStats& s) { s.roadMean = 90.5f; s.skyMean = 115.5f; s.lowGlare = 1120; }, 1, "daylight-traces-keep-verdict", 1},
      {"sky-far-brighter-than-road-no-glare sky much brighter than road",
       [](DayNightStats& s) { s.roadMean = 20; s.skyMean = 113.5f; s.lowGlare = 47; s.nearGlare = 9; }, 1, "sky-far-brighter-than-road-no-glare", 0},
      {"sky-as-bright-as-lit-road sky as bright as road",
       [](DayNightStats& s) { s.roadLuma = 75; s.skyMean = 79.9f; s.lowBright = 816; s.nearGlare = 7; }, 1, "sky-as-bright-as-lit-road", 0},
      {"bright-sky-moderate-glare-lit-road lowGlare range includes 719",
       [](DayNightStats& s) {
         // lowGlare 719 still matches, so the upper end of its range is 719 or more.
         s.skyMean = 101; s.lowBright = 656; s.roadMean = 66; s.lowGlare = 719; s.skyBlue = 21; s.nearGlare = 11;
       }, 1, "bright-sky-moderate-glare-lit-road", 0},
      {"clear-under-a-structure sets the bridge flag",
       [](DayNightStats& s) { s.rimMean = 101; s.topMean = 29.9f; s.green = 16; }, 0, "clear-under-a-structure", 0},
      {"clear-under-a-structure not at topMean 30 without a bright near field",
       [](DayNightStats& s) { s.rimMean = 101; s.topMean = 30; s.green = 16; }, 0, "daylight-traces-keep-verdict", 0},
      {"clear-under-a-structure at topMean 49 with a bright near field",
       [](DayNightStats& s) { s.rimMean = 101; s.topMean = 49; s.green = 16; s.nearBright = 801; }, 0, "clear-under-a-structure", 0},
      {"clear-under-a-structure is not clear with reddish 5",
       [](DayNightStats& s) { s.rimMean = 101; s.topMean = 29; s.green = 16; s.reddish = 5; }, 0, "daylight-traces-keep-verdict", 0},
      {"clear-blue-probes-upper-left blue probes",
       [](DayNightStats& s) {
         // Values set at the upper-left probe positions, plus skyBlue 91 and nearGlare 5, are
         // enough for this rule to decide day.
         s.skyBlue = 91; s.probes.b40_100 = 39; s.probes.b100_100 = 181; s.probes.r100_100 = 149;
         s.probes.b120_100 = 201; s.nearGlare = 5;
       }, 0, "clear-blue-probes-upper-left", 0},
      {"dark-sky-glare-no-green night", [](DayNightStats& s) { s.lowGlare = 48; s.nearBright = 1; s.skyMean = 84.9f; }, 0, "dark-sky-glare-no-green", 1},
      {"dim-road-much-light-near-glare-little-blue last clause, skyBlue 249 with a dim probe",
       [](DayNightStats& s) {
         // skyBlue 249 together with a probe value of 175 meets the rule's last clause and gives
         // night.
         s.roadLuma = 54; s.skyMean = 100; s.lowBright = 496; s.nearGlare = 12; s.green = 39; s.skyBlue = 249;
         s.probes.g323_257 = 175; s.reddish = 0;
       }, 0, "dim-road-much-light-near-glare-little-blue", 1},
      {"dark-road-red-for-its-green needs reddish over 40 when green is 15",
       [](DayNightStats& s) {
         // With green 15, reddish 40 is not enough and the fallback keeps day.
         s.roadLuma = 39; s.roadMean = 57; s.skyMean = 141; s.lowBright = 96; s.green = 15; s.reddish = 40;
         s.nearGlare = 6;
       }, 0, "daylight-traces-keep-verdict", 0},
      {"dark-road-red-for-its-green with green 14 needs only reddish over 2",
       [](DayNightStats& s) {
         // With green lowered to 14, reddish 3 already matches, so the reddish threshold depends
         // on the green count.
         s.roadLuma = 39; s.roadMean = 57; s.skyMean = 141; s.lowBright = 96; s.green = 14; s.reddish = 3;
         s.nearGlare = 6;
       }, 0, "dark-road-red-for-its-green", 1},
      {"daylight-traces-keep-verdict skyMean exactly 75 keeps the verdict", [](DayNightStats& s) { s.skyMean = 75; s.lowBright = 100; }, 0, "daylight-traces-keep-verdict", 0},
      {"very-dark-sky very dark sky", [](DayNightStats& s) { s.skyMean = 39.9f; }, 0, "very-dark-sky", 1},
      {"black-road-or-sky-darker-than-road road darker than 18", [](DayNightStats& s) { s.roadLuma = 17.9f; s.skyMean = 60; }, 0, "black-road-or-sky-darker-than-road", 1},
      {"too-little-light-keeps-verdict too little brightness", [](DayNightStats& s) { s.skyMean = 70; s.lowBright = 79; }, 0, "too-little-light-keeps-verdict", 0},
      {"sky-barely-brighter-than-road sky barely brighter than road",
       [](DayNightStats& s) { s.skyMean = 74.9f; s.lowBright = 100; }, 0, "sky-barely-brighter-than-road", 1},
      {"bright-spots-in-the-dark bright spots", [](DayNightStats& s) { s.roadLuma = 40; s.skyMean = 70; s.lowBright = 144; }, 0, "bright-spots-in-the-dark", 1},
      {"bright-spots-in-the-dark keeps the verdict at lowBright 143",
       [](DayNightStats& s) { s.roadLuma = 40; s.skyMean = 70; s.lowBright = 143; }, 0, "bright-spots-in-the-dark", 0},
  };
  // EXPECT rather than ASSERT in check means one failing case does not hide the cases after it.
  for (const RuleCase& c : cases) check(c);
}

// The dusk flag is written only when the plain blue-sky tests have not already decided. When it is
// written, it follows roadLuma: 41.9 sets it and exactly 42 clears it.
TEST(DayNightCascade, DuskFlagIsWrittenAfterThePlainBlueSkyTests) {
  struct DuskCase {
    const char* what;
    float roadLuma;
    // Fills the same skyBlue, green, greenish and blueHigh values that make blue-sky-with-greenery
    // decide in the boundary table.
    bool blueSkyDay;  // statistics that make a plain blue-sky test decide day
    bool written;
    bool dusk;
  };
  const DuskCase cases[] = {
      {"blue-sky-with-greenery leaves it", 10, true, false, false},
      {"dim road", 41.9f, false, true, true},
      {"road brightness exactly 42", 42, false, true, false},
  };
  for (const DuskCase& c : cases) {
    DayNightStats s = neutral();
    s.roadLuma = c.roadLuma;
    if (c.blueSkyDay) {
      s.skyBlue = 351; s.green = 6; s.greenish = 81; s.blueHigh = 501;
    }
    const DayNightDecision d = decideDayNight(s, 0, -1, 0);
    EXPECT_EQ(d.duskWritten, c.written) << c.what;
    // The dusk value is only asserted where it was written.
    if (c.written) {
      EXPECT_EQ(d.dusk, c.dusk) << c.what;
    }
  }

  // A night verdict from a later rule still writes the flag.
  DayNightStats s = neutral();
  // skyMean 39 is below the 39.9 that decides very-dark-sky in the table. roadLuma 30 is below 42,
  // so dusk comes out true.
  s.roadLuma = 30;
  s.skyMean = 39;
  const DayNightDecision d = decideDayNight(s, 0, -1, 0);
  EXPECT_EQ(d.verdict, 1);
  EXPECT_TRUE(d.duskWritten);
  EXPECT_TRUE(d.dusk);
}

TEST(DayNightCascade, UnderAStructureLeavesTheBridgeFlagSet) {
  // rimMean 101 with topMean 20 (below 29.9) and green 16 matches clear-under-a-structure, as in
  // the boundary table.
  DayNightStats s = neutral();
  s.rimMean = 101;
  s.topMean = 20;
  s.green = 16;
  // Makes sure the input flag is off, so a true result can only come from the rule itself.
  ASSERT_FALSE(s.isBridge);
  const DayNightDecision d = decideDayNight(s, 0, -1, 0);
  EXPECT_STREQ(d.rule, "clear-under-a-structure");
  EXPECT_TRUE(d.isBridge);
  // Any other rule hands the measured flag through unchanged.
  s.isBridge = true;
  s.green = 6;
  const DayNightDecision bridged = decideDayNight(s, 0, -1, 0);
  EXPECT_STREQ(bridged.rule, "day-bridge-no-red-some-green");
  EXPECT_TRUE(bridged.isBridge);
}

TEST(DayNightCascade, SkyAgainstRoadSumIsTakenInDoublePrecision) {
  // 50 + 2^-18 plus 15 is not a float: in single precision it rounds to 65
  // and the sky of 65 would not count as darker; in double it does.
  DayNightStats s = neutral();
  // ldexp(1, -18) is 2^-18, which is one float step at 50, so roadLuma holds 50 + 2^-18 exactly.
  s.roadLuma = 50.0f + std::ldexp(1.0f, -18);
  s.skyMean = 65;
  s.lowBright = 100;
  // In double, 65 is below roadLuma + 15. The sky therefore counts as barely brighter than the
  // road, and with lowBright 100 the verdict is night.
  const DayNightDecision d = decideDayNight(s, 0, -1, 0);
  EXPECT_STREQ(d.rule, "sky-barely-brighter-than-road");
  EXPECT_EQ(d.verdict, 1);
}

}  // namespace
