// The day/night decision cascade. The first rule that matches decides. The
// rules were tuned on recorded drives: their order, thresholds and the exact
// sense of each comparison (strict or not) are the design, so they are kept
// one rule per line, in the order they are tried, each under a name that
// says what it looks for; the decision carries the name of the rule that
// decided.

#include "engine/primitives/day_night.h"

#include <cmath>

namespace {

constexpr int kDay = 0;
constexpr int kNight = 1;

// a..b ranges include both ends.
bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

// Tries the rules from top to bottom and returns at the first one that matches, so a later rule
// only ever sees frames that every earlier rule turned down. The two plain blue-sky rules come
// first and return before the dusk flag is written. The day rules follow, with a few night rules
// mixed in early, then the night rules, then a short fallback chain. Every path ends in a decide
// call, so the returned rule name is never left at its empty default.
DayNightDecision decideDayNight(const DayNightStats& s, int previousNight,
                                int detectionMode, int shadowBoxWidth) {
  // Starts as verdict 0, no rule name, duskWritten false and dusk false; only isBridge is copied
  // in before any rule runs.
  DayNightDecision d;
  d.isBridge = s.isBridge;
  // Stores the rule name and verdict in d and returns a copy of d. Anything written to d before
  // the call travels with the result: the dusk flag, and the bridge flag that the
  // under-a-structure rule sets.
  auto decide = [&d](const char* rule, int verdict) {
    d.rule = rule;
    d.verdict = verdict;
    return d;
  };

  // The counts are grid samples, not pixels. skyBlue and skyDimBlue add 2 per sample, so skyBlue >
  // 350 needs more than 175 blue samples, and skyBlue < 20 means fewer than 10.
  const int skyBlue = s.skyBlue, skyDimBlue = s.skyDimBlue;
  const int deepBlue = s.deepBlue, upperGreen = s.upperGreen;
  const int green = s.green, greenish = s.greenish, reddish = s.reddish;
  // roadLuma averages only the road samples whose luma10 lies in 10..849. It therefore stays
  // within luma 1..84 when any sample qualifies, and is 0 when none does. roadMean averages every
  // road sample on the 0..255 luma scale.
  const float roadLuma = s.roadLuma, roadMean = s.roadMean;
  const int roadDark = s.roadDark, roadSamples = s.roadSamples;
  const int yellow = s.yellow;
  const int lowBright = s.lowBright, lowGlare = s.lowGlare;
  const int nearBright = s.nearBright, nearGlare = s.nearGlare;
  const int darkRow = s.bridge.darkRow, brightAbove = s.bridge.brightAbove;
  const int blueAbove = s.bridge.blueAbove;
  const int blueHigh = s.blueHigh;
  // All three are luma means from 0 to 255. rimMean is 0 when fewer than 31 rim samples reach
  // luma10 610, so then every rim rule below fails, since each asks for 100 or more.
  const float skyMean = s.skyMean, topMean = s.topMean, rimMean = s.rimMean;
  const int topBright = s.topBright;
  const int brightRows = s.brightRows, litRows = s.litRows;
  // lumaTop50, lumaTop60 and lumaLeftMiddle are luma10 values, ten times luma (0..2550). For
  // example, lumaTop50 > 2509 asks for a nearly white pixel at (w/2, 50), and lumaLeftMiddle > 709
  // asks for a luma above about 71 at (60, h/2).
  const DayNightProbes& p = s.probes;
  // A previousNight other than 0 or 1 makes both wasNight and wasDay false, which turns off every
  // wasDay, wasNight and clear rule; nightAndDay passes only 0 or 1.
  const bool wasNight = previousNight == 1;
  const bool wasDay = previousNight == 0;
  const bool bridge = s.isBridge;  // only clear-under-a-structure sets it, and it decides
  // "clear": it is day already and hardly anything reddish shows.
  const bool clear = wasDay && reddish <= 4;

  // Plain blue-sky days, decided before the dusk flag is written.
  if (skyBlue > 350 && green > 5 && greenish > 80 && blueHigh > 500) return decide("blue-sky-with-greenery", kDay);
  // When either of these two rules matches, duskWritten stays false, so nightAndDay leaves the
  // caller's dusk flag as it was for that frame.
  if (skyBlue > 400 && greenish > 20 && blueHigh > 600) return decide("wide-blue-sky", kDay);

  // From here on, every decision carries a dusk flag. It is true when roadLuma < 42, for example
  // 41.9 but not 42.0. It is also true when no road sample fell in the luma band 1..84, because
  // roadLuma is then 0.
  d.duskWritten = true;
  d.dusk = roadLuma < 42;

  // This is a night rule placed ahead of the blue-sky day rules. It needs a dim road, red, glare
  // low and near, and almost no blue (fewer than 10 blue samples). Frames like that would
  // otherwise be caught as day by a rule further down.
  if (roadLuma < 55 && skyMean < 130 && lowGlare > 143 && reddish > 30 && nearGlare > 20 && nearBright > 40 && skyBlue < 20) return decide("dim-road-red-lights-no-blue", kNight);
  // These three day rules need much blue sky, high blue and limited near glare or much green. None
  // of them depends on the previous verdict, so they can turn a night into day.
  if (skyBlue > 400 && blueHigh > 500 && roadLuma > 45 && nearGlare < 30 && greenish < 30) return decide("blue-sky-lit-road-little-glare", kDay);
  if (skyBlue > 250 && blueHigh > 350 && nearGlare < 20) return decide("blue-sky-little-near-glare", kDay);
  if (skyBlue > 20 && blueHigh > 300 && greenish > 350) return decide("green-verge-under-some-blue", kDay);
  // Keeps night only while the detector is following a car: detection mode 1 with a shadow box of
  // positive width, plus near glare. blueHigh < 700 stops a frame that is mostly sky from being
  // held at night.
  if (wasNight && detectionMode == 1 && shadowBoxWidth > 0 && nearGlare > 10 && blueHigh < 700) return decide("night-car-followed-by-its-lights", kNight);
  // This rule holds a night verdict that is already in force. within is inclusive, so nearGlare 11
  // and 999 pass while 10 and 1000 fail. The next rule asks the same without a previous night, but
  // needs low glare too and at least 21 near-glare samples.
  if (wasNight && roadLuma < 52 && skyMean < 170 && greenish < 40 && roadDark > 400 && within(nearGlare, 11, 999)) return decide("night-goes-on-dark-road-near-glare", kNight);
  if (roadLuma < 52 && skyMean < 160 && lowGlare > 47 && greenish < 40 && roadDark > 400 && within(nearGlare, 21, 999)) return decide("dark-road-low-and-near-glare", kNight);
  if (roadLuma < 49 && skyMean < 120 && lowGlare > 95 && reddish > 18 && nearBright > 150 && nearGlare > 100 && (greenish < 101 || skyBlue < 101)) return decide("dark-road-red-bright-near-lights", kNight);
  // The wasDay rules from here to the bridge rules can only confirm a day already in force. On a
  // night frame they are skipped, so turning night into day needs one of the rules without wasDay.
  if (wasDay && skyBlue > 120 && blueHigh > 350 && greenish > 50) return decide("day-blue-sky-some-green", kDay);
  if (wasDay && skyBlue > 150 && blueHigh > 300 && greenish > 50) return decide("day-more-blue-sky-some-green", kDay);
  if (wasDay && skyBlue > 60 && blueHigh > 280 && greenish > 130) return decide("day-some-blue-much-green", kDay);
  if (wasDay && skyBlue > 90 && blueHigh > 250 && greenish > 100) return decide("day-blue-and-green", kDay);
  if (wasDay && skyBlue > 30 && blueHigh > 150 && greenish > 80 && roadMean > 75) return decide("day-blue-green-lit-road", kDay);
  if (wasDay && skyBlue > 50 && blueHigh > 220 && greenish > 120 && roadMean > 70 && brightRows > 280) return decide("day-green-bright-rows-lit-road", kDay);
  if (wasDay && skyBlue > 150 && blueHigh > 220 && greenish > 70 && brightRows > 150 && nearGlare < 8 && green > 10) return decide("day-blue-bright-rows-no-glare", kDay);
  // These three rules do not depend on the previous verdict. They need both blue sky and many rows
  // in the middle third of the frame that reach luma10 1410 (litRows) or 2010 (brightRows).
  if (skyBlue > 180 && blueHigh > 300 && greenish > 30 && brightRows > 130 && litRows > 300) return decide("blue-sky-bright-and-lit-rows", kDay);
  if (skyBlue > 250 && blueHigh > 350 && brightRows > 30 && litRows > 250 && nearGlare < 40) return decide("blue-sky-lit-rows-little-glare", kDay);
  if (skyBlue > 300 && blueHigh > 500 && litRows > 200 && nearGlare < 40) return decide("wide-blue-sky-lit-rows", kDay);
  if (wasDay && skyBlue > 50 && blueHigh > 190 && greenish > 70 && reddish < 3 && nearGlare > 190 && brightRows > 280) return decide("day-green-glare-bright-rows-no-red", kDay);
  if (wasDay && skyBlue > 40 && blueHigh > 190 && greenish > 150 && green > 20 && brightRows > 280) return decide("day-much-green-bright-rows", kDay);
  // bridge is the flag worked out from the column counters before the cascade. Under a structure
  // the sky tests fail, so these rules fall back on a lit road, green and little red.
  if (wasDay && bridge && reddish < 5 && green > 5) return decide("day-bridge-no-red-some-green", kDay);
  if (bridge && roadMean > 50 && reddish < 15 && green > 18 && blueHigh > 90) return decide("bridge-lit-road-green-high-blue", kDay);
  if (bridge && roadMean > 50 && reddish < 5 && green > 18) return decide("bridge-lit-road-green-no-red", kDay);
  // Rows 50 and 60 at the top centre are probed; a value above 2509 is close to white, which
  // together with a lit road and green counts as day.
  if (wasDay && roadMean > 50 && blueHigh > 220 && greenish > 90 && brightRows > 200 && p.lumaTop50 > 2509) return decide("day-lit-road-bright-top-probe", kDay);
  if (wasDay && blueHigh > 250 && greenish > 70 && roadMean > 50 && brightRows > 200 && p.lumaTop50 > 2509 && nearGlare < 4) return decide("day-bright-top-probe-no-glare", kDay);
  // Worked example: roadMean 95, skyMean 120, reddish 10 and lowGlare 500 match this rule and give
  // day. With roadMean 88 it fails, and the next rule then needs skyMean > 140 and lowGlare < 320.
  if (roadMean > 90 && skyMean > 115 && reddish < 40 && lowGlare < 1120) return decide("bright-road-bright-sky", kDay);
  if (roadMean > 85 && skyMean > 140 && reddish < 20 && lowGlare < 320) return decide("bright-road-brighter-sky-little-glare", kDay);
  if (roadMean > 93 && skyMean > 100 && reddish < 20 && green > 10) return decide("brighter-road-sky-green", kDay);
  if (roadMean > 100 && reddish < 20 && lowGlare < 1120) return decide("very-bright-road", kDay);
  if (roadMean > 66 && skyMean > 145 && skyBlue > 200 && green > 20) return decide("lit-road-bright-blue-sky-green", kDay);
  if (roadMean > 55 && skyMean > 150 && skyBlue > 300 && green > 20) return decide("dim-road-bright-wide-blue-sky", kDay);
  if (roadMean > 65 && skyMean > 150 && skyBlue > 330 && green > 10) return decide("lit-road-bright-wide-blue-sky", kDay);
  if (roadMean > 65 && skyMean > 145 && skyBlue > 330 && green > 5 && reddish < 15) return decide("lit-road-wide-blue-sky-little-red", kDay);
  if (roadMean > 75 && skyMean > 150 && skyBlue > 330 && reddish < 15) return decide("bright-road-wide-blue-sky-little-red", kDay);
  if (roadMean > 75 && skyMean > 130 && skyBlue > 30 && green > 5 && reddish < 40) return decide("bright-road-bright-sky-some-blue", kDay);
  if (roadMean > 80 && skyMean > 120 && skyBlue > 30 && green > 20 && reddish < 10) return decide("bright-road-green-no-red", kDay);
  // A sky far brighter than the road with almost no glare. Example: skyMean 180 and roadMean 80
  // give 100 > 93, so with lowGlare 40 and nearGlare 5 the verdict is day. The next rule relaxes
  // the gap to 86 but needs lowGlare < 32.
  if (skyMean - roadMean > 93 && lowGlare < 48 && nearGlare < 10) return decide("sky-far-brighter-than-road-no-glare", kDay);
  if (skyMean - roadMean > 86 && lowGlare < 32) return decide("sky-much-brighter-than-road-low-glare", kDay);
  // g323_257 is the green byte at (323, 257); for frames smaller than that, the nearest pixel is
  // read.
  if (wasDay && skyMean > 135 && topMean > 115 && lowBright > 2015 && green > 5 && nearGlare > 120 && p.g323_257 > 175 && blueHigh > 200) return decide("day-bright-top-much-light-green-probe", kDay);
  // roadLuma never exceeds 84, so this rule needs roadLuma between 70 and 84 and skyMean within 5
  // of it. Example: roadLuma 72 and skyMean 75 give a gap of 3.
  if (std::fabs(skyMean - roadLuma) < 5 && skyMean > 70 && roadLuma > 70 && lowBright > 815 && nearGlare < 8) return decide("sky-as-bright-as-lit-road", kDay);
  // roadSamples > 400 makes sure the road band was sampled widely enough for a low roadDark count
  // (under 370) to mean a bright road.
  if (skyMean > 136 && roadDark < 370 && roadSamples > 400 && green > 18 && nearGlare < 8) return decide("bright-sky-few-dark-road-samples", kDay);
  if (skyMean > 100 && lowBright > 655 && reddish < 20 && roadMean > 65 && within(lowGlare, 176, 719) && skyBlue > 20 && nearGlare < 12) return decide("bright-sky-moderate-glare-lit-road", kDay);
  // The glare window rules need lowGlare inside an inclusive band (176..639 here) and no bridge.
  // Heavy glare with no blue is left to the night rules below.
  if (lowBright > 655 && reddish < 20 && within(lowGlare, 176, 639) && skyMean > 80 && skyBlue > 25 && nearGlare < 8 && !bridge) return decide("moderate-glare-some-blue-no-bridge", kDay);
  if (lowBright > 495 && reddish < 20 && within(lowGlare, 144, 639) && skyMean > 80 && skyBlue > 60 && nearGlare < 5 && !bridge) return decide("moderate-glare-more-blue-no-bridge", kDay);
  if (lowBright > 495 && reddish < 10 && lowGlare > 495 && skyMean > 80 && skyBlue > 15 && nearGlare < 5 && !bridge) return decide("much-glare-little-red-no-bridge", kDay);
  if (lowBright > 655 && skyMean > 85 && reddish < 20 && within(lowGlare, 176, 799) && skyBlue > 20 && nearGlare < 5 && !bridge) return decide("moderate-glare-brighter-sky-no-bridge", kDay);
  if (lowBright > 495 && reddish < 15 && lowGlare > 495 && skyMean > 80 && skyBlue > 20 && green > 10 && nearBright < 5 && !bridge) return decide("much-glare-green-no-near-lights", kDay);
  // With a bridge, the day verdict in force is kept when there are almost no near lights
  // (nearBright 0 or 1) and almost no red.
  if (bridge && nearBright < 2 && reddish < 5 && roadMean > 34 && wasDay) return decide("day-bridge-no-near-lights", kDay);
  if (wasDay && bridge && roadMean > 90 && green > 10) return decide("day-bridge-bright-road-green", kDay);
  // Combines the bridge counters with the frame statistics: a dark row 80 (darkRow > 60) and
  // columns blue above the horizon (blueAbove > 20) alongside a bright road and strong near glare.
  if (roadMean > 85 && roadLuma > 65 && skyMean > 110 && lowBright > 1295 && nearGlare > 200 && green > 6 && blueAbove > 20 && darkRow > 60 && skyBlue > 20) return decide("bright-road-glare-dark-row-blue-above", kDay);
  if (roadMean > 64 && roadLuma < 40 && skyMean > 130 && lowBright > 655 && nearGlare > 180 && green > 18 && blueAbove > 200 && darkRow < 5 && skyBlue > 350) return decide("dim-road-bright-sky-blue-above-wide-blue", kDay);
  if (skyBlue > 400 && skyMean > 145 && reddish < 5 && roadMean > 60) return decide("wide-blue-sky-bright-no-red", kDay);
  if (skyBlue > 200 && skyMean > 150 && reddish < 5 && roadMean > 65) return decide("blue-sky-brightest-no-red", kDay);
  // rimMean covers rows up to 20 above the horizon. When it is 0 (fewer than 31 bright samples),
  // this rule and every later rim rule fails.
  if (wasDay && bridge && rimMean > 120 && blueHigh > 90) return decide("day-bridge-bright-rim", kDay);
  if (wasDay && skyBlue > 180 && rimMean > 120 && skyMean > 120 && blueAbove > 50 && brightAbove > 150 && reddish < 3) return decide("day-bright-rim-blue-and-bright-above", kDay);
  // The clear rules run only when the previous verdict is day and reddish is at most 4. They read
  // the top band (rows 0..24): its mean, topMean, and its count of samples above luma10 2009,
  // topBright.
  if (clear && topMean > 160 && skyBlue > 150 && skyMean > 120) return decide("clear-bright-top-blue-sky", kDay);
  if (clear && topMean > 160 && green > 40 && skyMean > 120) return decide("clear-bright-top-green", kDay);
  if (clear && topBright > 70 && nearGlare > 30) return decide("clear-bright-top-samples-near-glare", kDay);
  if (clear && topBright > 180 && skyBlue > 80) return decide("clear-many-bright-top-samples-blue", kDay);
  if (clear && skyBlue > 180 && green > 50) return decide("clear-blue-sky-much-green", kDay);
  if (clear && skyBlue > 130 && topBright > 120) return decide("clear-blue-sky-bright-top", kDay);
  if (clear && skyBlue > 180 && topBright > 80) return decide("clear-wide-blue-bright-top", kDay);
  if (clear && skyBlue > 100 && topBright > 40) return decide("clear-some-blue-some-bright-top", kDay);
  // The rim just above the horizon is brighter than the top band, and both must show some light;
  // rimMean 150 with topMean 140 passes the comparison.
  if (clear && rimMean > 145 && rimMean > topMean && skyBlue > 50 && topBright > 10) return decide("clear-rim-brighter-than-top", kDay);
  if (clear && skyBlue > 100 && topBright > 90 && topMean > 140) return decide("clear-blue-bright-high-top", kDay);
  if (clear && skyBlue > 170 && rimMean > 120 && rimMean > topMean) return decide("clear-blue-rim-brighter-than-top", kDay);
  if (wasDay && greenish > 100 && skyBlue > 170 && rimMean > 120 && rimMean > topMean) return decide("day-green-blue-rim-brighter-than-top", kDay);
  if (wasDay && greenish > 100 && skyBlue > 250 && rimMean > 110 && topMean > 105 && nearGlare > 120) return decide("day-green-wide-blue-rim-and-glare", kDay);
  // This is the only place the cascade changes the bridge flag. It is set to true before decide,
  // so the returned decision carries it and nightAndDay writes it into isBridge even when the
  // counters said no bridge. Example: topMean 25, rimMean 130, green 20 matches without any
  // nearBright test.
  if (clear && rimMean > 100 && rimMean > topMean && green > 15 && (topMean < 30 || (topMean < 50 && nearBright > 800))) {
    // A bright rim under a dark top band: driving under a structure.
    d.isBridge = true;
    return decide("clear-under-a-structure", kDay);
  }
  // These rules read single probes: the B, G and R bytes at (300, 200) and the G byte at (200,
  // 200). In frames smaller than that, the probes clamp to the nearest pixel.
  if (clear && topMean < 60 && green > 30 && nearBright > 700 && skyBlue > 20 && p.b300_200 > 240 && p.r300_200 > 240 && p.g200_200 < 200) return decide("clear-dark-top-bright-probes", kDay);
  if (clear && topBright > 50 && nearBright > 700 && skyBlue > 30 && p.b300_200 > 240 && p.r300_200 > 240) return decide("clear-bright-probe-near-light", kDay);
  if (clear && topBright > 30 && nearBright > 500 && skyBlue > 90 && p.b300_200 > 230 && p.r300_200 < 230 && p.g300_200 < 230) return decide("clear-blue-probe-near-light", kDay);
  if (clear && nearBright > 400 && skyBlue > 120 && p.b300_200 > 230 && p.r300_200 < 230 && p.g300_200 < 230) return decide("clear-blue-probe-bright-near", kDay);
  if (clear && skyBlue > 90 && topBright > 120 && topMean > 140) return decide("clear-blue-sky-bright-top-mean", kDay);
  // Upper-left probes along row 100: a dark blue byte at x 40, with blue at x 100 and 120, and not
  // too much red at x 100.
  if (clear && skyBlue > 90 && p.b40_100 < 40 && p.b100_100 > 180 && p.r100_100 < 150 && p.b120_100 > 200) return decide("clear-blue-probes-upper-left", kDay);
  if (clear && skyBlue > 40 && topBright > 50 && p.b40_100 < 40 && p.b100_100 > 140 && p.r100_100 < 130 && p.b120_100 > 180) return decide("clear-blue-probes-some-sky", kDay);
  if (clear && skyBlue > 90 && topBright > 15 && p.b40_100 < 60 && p.b100_100 > 190 && p.r100_100 < 170 && p.b120_100 > 200) return decide("clear-blue-probes-bright-top", kDay);
  // The blueHigh rules down to high-blue-much-green do not depend on the previous verdict.
  // blueHigh counts samples of the whole frame with B > 150.
  if (blueHigh > 200 && skyBlue > 10 && p.lumaLeftMiddle > 709 && nearGlare < 4 && green > 20 && p.lumaTop60 > 2009) return decide("bright-left-middle-and-top-green", kDay);
  if (blueHigh > 250 && skyBlue > 5 && p.lumaLeftMiddle > 709 && nearGlare < 4 && p.lumaTop60 > 2309) return decide("bright-left-middle-brighter-top", kDay);
  if (blueHigh > 130 && skyBlue > 80 && p.lumaLeftMiddle > 709 && nearGlare < 30) return decide("bright-left-middle-blue-sky", kDay);
  if (blueHigh > 150 && skyBlue > 50 && p.lumaLeftMiddle > 709 && nearGlare < 30) return decide("bright-left-middle-some-blue", kDay);
  if (blueHigh > 140 && skyBlue > 20 && topBright > 60 && p.lumaLeftMiddle > 709) return decide("bright-left-middle-bright-top", kDay);
  if (blueHigh > 100 && skyBlue > 30 && topBright > 70 && green > 15) return decide("blue-bright-top-green", kDay);
  if (blueHigh > 280 && skyBlue > 40 && nearGlare < 5) return decide("high-blue-no-near-glare", kDay);
  if (blueHigh > 120 && skyBlue > 40 && green > 30) return decide("blue-and-green", kDay);
  if (blueHigh > 150 && skyBlue > 18 && green > 25 && nearGlare < 80) return decide("green-faint-blue-moderate-glare", kDay);
  if (blueHigh > 140 && skyBlue > 40 && green > 20 && nearGlare < 80) return decide("green-blue-moderate-glare", kDay);
  if (blueHigh > 150 && skyBlue > 30 && green > 20 && nearGlare < 80) return decide("green-some-blue-moderate-glare", kDay);
  if (blueHigh > 280 && green > 20 && nearGlare < 80) return decide("high-blue-green-moderate-glare", kDay);
  if (blueHigh > 250 && green > 45) return decide("high-blue-much-green", kDay);
  // This day rule needs the bridge flag, a day already in force, and more than 45 blue sky
  // samples.
  if (wasDay && bridge && skyBlue > 90) return decide("day-bridge-blue-sky", kDay);
  if (skyMean > 135 && skyBlue > 5 && blueHigh > 200 && green > 10 && p.lumaLeftMiddle > 859 && nearGlare > 800) return decide("bright-sky-left-middle-strong-glare", kDay);
  if (skyMean > 145 && skyBlue > 10 && blueHigh > 250 && green > 10 && p.lumaLeftMiddle > 909) return decide("bright-sky-brighter-left-middle", kDay);

  // The night block starts here and runs to the fallback; each of its rules answers night. Most
  // need green < 18, so a verge with much green stays out of them.
  if (roadLuma < 54 && skyMean < 130 && lowBright > 175 && reddish > 15 && green < 18 && nearBright > 8 && nearGlare > 2 && !bridge && blueHigh < 500) return decide("dim-road-red-near-lights-no-bridge", kNight);
  if (roadLuma < 80 && skyMean < 140 && lowGlare > 1135 && reddish > 15 && green < 18) return decide("heavy-glare-red-no-green", kNight);
  // The parenthesised clause is always met when skyMean < 140, so this rule decides on roadLuma,
  // skyMean, lowGlare, reddish, green and roadDark.
  if (roadLuma < 54 && (wasNight || skyMean <= 140 || topMean <= 120 || nearBright <= 500) && skyMean < 140 && lowGlare > 95 && reddish > 5 && green < 18 && roadDark > 300) return decide("dim-road-glare-red-dark-road", kNight);
  if (roadLuma < 65 && skyMean < 105 && lowGlare > 31 && (reddish > 20 || skyBlue < 5) && green < 18 && nearBright > 1) return decide("dim-sky-glare-red-or-no-blue", kNight);
  if (roadLuma < 64 && skyMean < 115 && lowGlare > 127 && (reddish > 40 || skyBlue < 5) && green < 18 && nearBright > 1) return decide("dim-sky-strong-glare-very-red-or-no-blue", kNight);
  if (roadLuma < 64 && skyMean < 85 && lowGlare > 47 && green < 5 && nearBright > 0) return decide("dark-sky-glare-no-green", kNight);
  if (roadLuma < 64 && skyMean < 100 && lowGlare > 255 && reddish > 15 && green < 18 && roadDark > 160) return decide("dim-sky-strong-glare-red-dark-road", kNight);
  if (roadLuma < 64 && skyMean < 85 && lowGlare > 95 && reddish > 15 && green < 18) return decide("dark-sky-glare-red", kNight);
  if (roadLuma < 60 && skyMean < 90 && lowGlare > 31 && reddish > 15 && green < 18) return decide("dim-road-dark-sky-faint-glare-red", kNight);
  if (roadLuma < 65 && skyMean < 100 && lowGlare > 79 && reddish > 15 && green < 18) return decide("dim-sky-moderate-glare-red", kNight);
  if (roadLuma < 50 && skyMean < 100 && lowGlare > 15 && reddish > 15 && green < 18) return decide("darker-road-faint-glare-red", kNight);
  // within is inclusive, so nearBright must be 1 to 249: some near lights but not many. Red, or
  // skyBlue of at most 150, is needed as well.
  if (roadLuma < 40 && skyMean < 80 && lowGlare > 15 && green < 18 && within(nearBright, 1, 249) && (reddish > 0 || skyBlue <= 150)) return decide("dark-road-few-near-lights", kNight);
  if (roadLuma < 40 && skyMean < 90 && lowGlare > 31 && green < 5 && upperGreen < 10 && deepBlue < 10) return decide("dark-road-no-green-no-blue", kNight);
  if (roadLuma < 40 && skyMean < 140 && lowGlare > 47 && reddish > 15 && green < 18 && blueHigh < 500) return decide("dark-road-glare-red-little-blue", kNight);
  // This rule bounds the counts on both sides: some near lights but fewer than 1000, and greenish
  // under 240.
  if (roadLuma < 70 && skyMean < 120 && lowGlare > 175 && skyBlue < 15 && nearBright > 1 && green < 38 && nearBright < 1000 && greenish < 240) return decide("strong-glare-no-blue-few-lights", kNight);
  if (roadLuma < 64 && skyMean < 105 && lowGlare > 143 && skyBlue < 5 && reddish > 40) return decide("strong-glare-no-blue-very-red", kNight);
  if (roadLuma < 64 && skyMean < 140 && lowGlare > 175 && reddish > 80) return decide("strong-glare-deep-red", kNight);
  if (roadLuma < 35 && skyMean < 60 && lowGlare > 175 && skyBlue < 10 && reddish > 15 && green < 18) return decide("very-dark-strong-glare-red", kNight);
  if (roadLuma < 32 && skyMean < 55 && lowGlare > 15 && skyBlue < 2 && reddish > 15 && green < 18) return decide("darkest-faint-glare-red", kNight);
  if (roadLuma < 64 && skyMean < 135 && lowBright > 1295 && reddish > 15 && green < 18 && greenish < 100) return decide("much-light-red-no-green", kNight);
  if (roadLuma < 60 && skyMean < 142 && within(lowBright, 208, 1599) && reddish > 10 && roadDark > 380) return decide("dim-road-moderate-light-red-dark-road", kNight);
  if (roadLuma < 64 && roadMean < 92 && skyMean < 138 && lowBright > 815 && nearGlare > 40 && green < 18 && blueHigh < 600) return decide("dim-road-much-light-near-glare", kNight);
  if (roadLuma < 50 && skyMean < 120 && lowBright > 31 && reddish > 5 && green < 18 && nearGlare > 8 && blueHigh < 700 && greenish < 100) return decide("dark-road-light-red-near-glare", kNight);
  if (lowBright > 495 && roadLuma < 64 && skyMean < 134 && reddish > 25 && (nearGlare > 11 || roadDark > 374) && yellow < 200 && blueHigh < 500 && nearGlare < 600) return decide("much-light-red-near-glare-or-dark-road", kNight);
  if (roadLuma < 55 && skyMean < 140 && lowBright > 95 && reddish > 20 && (green < 18 || reddish > 40) && nearGlare > 9 && blueHigh < 500) return decide("dim-road-light-red-near-glare", kNight);
  // A frame with some blue passes the last clause only if it is dim or its probe is dim. Example:
  // skyBlue 200, skyMean 100 and g323_257 180 fail it, while g323_257 170 passes.
  if (roadLuma < 55 && (reddish > 19 || skyMean <= 120 || lowBright < 1936 || nearGlare < 101) && skyMean < 135 && lowBright > 495 && nearGlare > 11 && green < 40 && (skyBlue <= 350 || nearGlare < 141) &&
      (skyBlue < 91 || (skyBlue < 250 && (skyMean <= 85 || p.g323_257 < 176)))) return decide("dim-road-much-light-near-glare-little-blue", kNight);
  if (roadLuma < 55 && skyMean < 120 && lowBright > 95 && reddish > 5 && green < 18 && nearGlare > 8 && greenish < 100) return decide("dim-road-dimmer-sky-red-near-glare", kNight);
  if (roadLuma < 60 && skyMean < 135 && lowBright > 415 && (green < 18 || reddish > 40) && nearGlare > 11 && (skyBlue < 111 || skyMean <= 85 || p.g323_257 < 176) && blueHigh < 500) return decide("dim-road-light-near-glare-dim-probe", kNight);
  if (roadLuma < 60 && skyMean < 120 && lowBright > 143 && (green < 18 || reddish > 40) && nearGlare > 11 && (skyBlue < 111 || skyMean <= 85 || p.g323_257 < 176) && blueHigh < 550) return decide("dim-road-dimmer-sky-near-glare-dim-probe", kNight);
  if (roadLuma < 60 && blueHigh < 400 && (reddish > 4 || skyMean <= 120 || skyBlue <= 170) && skyMean < 140 && lowBright > 95 && (green < 18 || reddish > 40) && nearGlare > 40) return decide("dim-road-strong-near-glare-low-blue", kNight);
  // The red needed depends on green. With green 20 it needs reddish > 40; with green 10 it needs
  // reddish > 2.
  if (roadLuma < 40 && roadMean < 58 && skyMean < 142 && lowBright > 95 && (green > 14 ? reddish > 40 : reddish > 2) && nearGlare > 5 && blueHigh < 550) return decide("dark-road-red-for-its-green", kNight);
  // g337_217 is the green byte at (337, 217); a dim probe, a dim sky or little blue lets the rule
  // decide night.
  if (roadLuma < 47 && roadMean < 54 && skyMean < 125 && lowBright > 15 && (reddish > 30 || green < 5) && nearGlare > 4 && skyBlue < 370 && blueHigh < 500 &&
      (skyBlue < 121 || p.g337_217 < 171 || skyMean <= 100)) return decide("dark-road-red-or-no-green-dim-probe", kNight);
  if (roadLuma < 50 && roadMean < 65 && skyMean < 140 && lowBright > 255 && (green < 18 || reddish > 40) && nearGlare > 40 && blueHigh < 550) return decide("dark-road-light-strong-near-glare", kNight);
  if (roadLuma < 30 && roadMean < 52 && skyMean < 140 && lowBright > 175 && nearGlare > 20 && (green < 18 || reddish > 40) && blueHigh < 550) return decide("darker-road-light-near-glare", kNight);
  if (roadLuma < 40 && roadMean < 52 && skyMean < 100 && lowBright > 207 && (green < 18 || reddish > 40) && nearBright > 2 && !bridge && skyBlue < 60) return decide("dark-road-dim-sky-near-lights-no-bridge", kNight);
  if (roadLuma < 35 && roadMean < 40 && skyMean < 70 && lowBright > 15 && nearGlare > 0 && (green < 18 || reddish > 40) && nearBright > 2) return decide("dark-road-dark-sky-near-lights", kNight);
  if (roadLuma < 32 && roadMean < 40 && skyMean < 50 && lowBright > 15 && !bridge && nearGlare > 10 && nearBright > 10) return decide("darkest-road-and-sky-near-lights", kNight);
  if (roadLuma < 30 && roadMean < 30 && skyMean < 90 && !bridge && nearBright > 2) return decide("blackest-road-near-lights", kNight);
  if (roadLuma < 50 && skyMean < 165 && lowGlare > 415 && reddish > 25 && green < 18 && greenish < 100 && blueHigh < 500) return decide("dark-road-heavy-glare-red", kNight);
  if (roadLuma < 55 && skyMean < 90 && lowGlare > 63 && nearGlare > 21 && green < 40) return decide("dim-road-dark-sky-near-glare", kNight);
  if (roadLuma < 55 && skyMean < 90 && lowGlare > 15 && reddish > 30 && nearGlare > 8) return decide("dim-road-dark-sky-red-near-glare", kNight);
  // skyDimBlue > 40 means more than 20 blue samples with B at most 129, in the upper part of the
  // frame.
  if (roadLuma < 57 && skyMean < 95 && lowGlare > 655 && nearBright > 2 && skyDimBlue > 40) return decide("dark-sky-heavy-glare-dim-blue", kNight);
  if (roadLuma < 40 && roadMean < 60 && lowGlare > 15 && reddish > 5 && nearGlare > 8 && green < 5 && !bridge && (skyBlue < 400 || blueHigh < 650)) return decide("dark-road-red-near-glare-no-green", kNight);
  // When roadLuma and roadMean differ by less than 5, few road samples fell outside the luma band
  // 1..84 or they pulled the mean little.
  if (roadLuma < 50 && roadMean < 50 && std::fabs(roadLuma - roadMean) < 5 && lowGlare > 47 && skyMean < 110 && green < 3 && !bridge) return decide("even-dark-road-glare-no-green", kNight);
  if (roadLuma < 32 && skyMean < 117 && lowBright > 47 && reddish > 3 && green < 18 && blueHigh < 600 && greenish < 100 && nearBright > 2) return decide("darker-road-light-red-near-lights", kNight);
  if (roadLuma < 30 && skyMean < 102 && green < 18 && nearGlare > 4 && blueHigh < 600) return decide("darker-road-near-glare-low-blue", kNight);
  // The green allowed depends on the blue: with skyBlue 70 or more, green must stay under 20;
  // otherwise under 50.
  if (within(lowBright, 64, 799) && roadLuma < 51 && skyMean < 140 && reddish > 1 && (roadDark > 374 || skyBlue < 10) && (skyBlue >= 70 ? green < 20 : green < 50) && greenish < 250 && nearBright > 2) return decide("dim-road-some-light-red-dark-road", kNight);
  if (lowGlare > 63 && roadLuma < 45 && roadMean < 60 && skyMean < 140 && green < 10 && nearGlare > 8 && (skyBlue < 111 || green < 6 || skyMean <= 85 || p.g240_360 < 91) && blueHigh < 500) return decide("dim-road-glare-little-green-dim-probe", kNight);
  if (lowBright > 143 && roadLuma < 47 && green < 18 && roadDark > 380 && nearGlare > 8 && skyMean < 140) return decide("dim-road-light-dark-road-near-glare", kNight);
  if (lowGlare > 79 && roadDark > 400 && roadLuma < 46 && green < 20 && skyBlue < 85 && skyMean < 140) return decide("dim-road-glare-dark-road-little-blue", kNight);

  // No rule matched: the last steps lean on the previous verdict. The last
  // one names both of its outcomes.
  if (skyMean >= 75 || green > 99 || upperGreen > 9 || deepBlue > 9 || skyBlue > 49 || nearGlare > 4) return decide("daylight-traces-keep-verdict", previousNight);
  // Example: skyMean 50 with lowBright 40 gives night; skyMean 60 with lowBright 40 goes on to the
  // next rule.
  if (skyMean < 40 || (skyMean < 55 && lowBright > 31)) return decide("very-dark-sky", kNight);
  // This answers night for a black road (roadLuma 0 included, which happens when no road sample
  // lay in luma 1..84), a black sky, or a sky darker than the road with some lights.
  if (roadLuma < 18 || skyMean < 20 || (skyMean < roadLuma && lowBright > 31)) return decide("black-road-or-sky-darker-than-road", kNight);
  // With fewer than 80 low bright samples there is too little evidence either way, so the verdict
  // in force is kept.
  if (lowBright < 80) return decide("too-little-light-keeps-verdict", previousNight);
  // Compares in double precision. Example: skyMean 60 and roadLuma 50 give 60 < 65, which is
  // night; skyMean 70 goes on. Here lowBright is already at least 80.
  if (static_cast<double>(skyMean) < static_cast<double>(roadLuma) + 15.0) return decide("sky-barely-brighter-than-road", kNight);
  // Both steps carry the same name. Reaching this far, lowBright 144 or more gives night, while 80
  // to 143 keeps the verdict in force.
  if (lowBright > 143) return decide("bright-spots-in-the-dark", kNight);
  return decide("bright-spots-in-the-dark", previousNight);
}
