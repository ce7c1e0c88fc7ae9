// The day/night decision cascade. The first rule that matches decides. The
// rules were tuned on recorded drives: their order, thresholds and the exact
// sense of each comparison (strict or not) are the design, so they are kept
// one rule per line, numbered, in the order they are tried.

#include "engine/primitives/day_night.h"

#include <cmath>

namespace {

constexpr int kDay = 0;
constexpr int kNight = 1;

// a..b ranges include both ends.
bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

DayNightDecision decideDayNight(const DayNightStats& s, int previousNight,
                                int detectionMode, int shadowBoxWidth) {
  DayNightDecision d;
  d.isBridge = s.isBridge;
  auto decide = [&d](int rule, int verdict) {
    d.rule = rule;
    d.verdict = verdict;
    return d;
  };

  const int skyBlue = s.skyBlue, skyDimBlue = s.skyDimBlue;
  const int deepBlue = s.deepBlue, upperGreen = s.upperGreen;
  const int green = s.green, greenish = s.greenish, reddish = s.reddish;
  const float roadLuma = s.roadLuma, roadMean = s.roadMean;
  const int roadDark = s.roadDark, roadSamples = s.roadSamples;
  const int yellow = s.yellow;
  const int lowBright = s.lowBright, lowGlare = s.lowGlare;
  const int nearBright = s.nearBright, nearGlare = s.nearGlare;
  const int darkRow = s.bridge.darkRow, brightAbove = s.bridge.brightAbove;
  const int blueAbove = s.bridge.blueAbove;
  const int blueHigh = s.blueHigh;
  const float skyMean = s.skyMean, topMean = s.topMean, rimMean = s.rimMean;
  const int topBright = s.topBright;
  const int brightRows = s.brightRows, litRows = s.litRows;
  const DayNightProbes& p = s.probes;
  const bool wasNight = previousNight == 1;
  const bool wasDay = previousNight == 0;
  const bool bridge = s.isBridge;  // no rule before 71 changes it
  // "clear": it is day already and hardly anything reddish shows.
  const bool clear = wasDay && reddish <= 4;

  // Plain blue-sky days, decided before the dusk flag is written.
  if (skyBlue > 350 && green > 5 && greenish > 80 && blueHigh > 500) return decide(1, kDay);
  if (skyBlue > 400 && greenish > 20 && blueHigh > 600) return decide(2, kDay);

  d.duskWritten = true;
  d.dusk = roadLuma < 42;

  if (roadLuma < 55 && skyMean < 130 && lowGlare > 143 && reddish > 30 && nearGlare > 20 && nearBright > 40 && skyBlue < 20) return decide(3, kNight);
  if (skyBlue > 400 && blueHigh > 500 && roadLuma > 45 && nearGlare < 30 && greenish < 30) return decide(4, kDay);
  if (skyBlue > 250 && blueHigh > 350 && nearGlare < 20) return decide(5, kDay);
  if (skyBlue > 20 && blueHigh > 300 && greenish > 350) return decide(6, kDay);
  if (wasNight && detectionMode == 1 && shadowBoxWidth > 0 && nearGlare > 10 && blueHigh < 700) return decide(7, kNight);
  if (wasNight && roadLuma < 52 && skyMean < 170 && greenish < 40 && roadDark > 400 && within(nearGlare, 11, 999)) return decide(8, kNight);
  if (roadLuma < 52 && skyMean < 160 && lowGlare > 47 && greenish < 40 && roadDark > 400 && within(nearGlare, 21, 999)) return decide(9, kNight);
  if (roadLuma < 49 && skyMean < 120 && lowGlare > 95 && reddish > 18 && nearBright > 150 && nearGlare > 100 && (greenish < 101 || skyBlue < 101)) return decide(10, kNight);
  if (wasDay && skyBlue > 120 && blueHigh > 350 && greenish > 50) return decide(11, kDay);
  if (wasDay && skyBlue > 150 && blueHigh > 300 && greenish > 50) return decide(12, kDay);
  if (wasDay && skyBlue > 60 && blueHigh > 280 && greenish > 130) return decide(13, kDay);
  if (wasDay && skyBlue > 90 && blueHigh > 250 && greenish > 100) return decide(14, kDay);
  if (wasDay && skyBlue > 30 && blueHigh > 150 && greenish > 80 && roadMean > 75) return decide(15, kDay);
  if (wasDay && skyBlue > 50 && blueHigh > 220 && greenish > 120 && roadMean > 70 && brightRows > 280) return decide(16, kDay);
  if (wasDay && skyBlue > 150 && blueHigh > 220 && greenish > 70 && brightRows > 150 && nearGlare < 8 && green > 10) return decide(17, kDay);
  if (skyBlue > 180 && blueHigh > 300 && greenish > 30 && brightRows > 130 && litRows > 300) return decide(18, kDay);
  if (skyBlue > 250 && blueHigh > 350 && brightRows > 30 && litRows > 250 && nearGlare < 40) return decide(19, kDay);
  if (skyBlue > 300 && blueHigh > 500 && litRows > 200 && nearGlare < 40) return decide(20, kDay);
  if (wasDay && skyBlue > 50 && blueHigh > 190 && greenish > 70 && reddish < 3 && nearGlare > 190 && brightRows > 280) return decide(21, kDay);
  if (wasDay && skyBlue > 40 && blueHigh > 190 && greenish > 150 && green > 20 && brightRows > 280) return decide(22, kDay);
  if (wasDay && bridge && reddish < 5 && green > 5) return decide(23, kDay);
  if (bridge && roadMean > 50 && reddish < 15 && green > 18 && blueHigh > 90) return decide(24, kDay);
  if (bridge && roadMean > 50 && reddish < 5 && green > 18) return decide(25, kDay);
  if (wasDay && roadMean > 50 && blueHigh > 220 && greenish > 90 && brightRows > 200 && p.lumaTop50 > 2509) return decide(26, kDay);
  if (wasDay && blueHigh > 250 && greenish > 70 && roadMean > 50 && brightRows > 200 && p.lumaTop50 > 2509 && nearGlare < 4) return decide(27, kDay);
  if (roadMean > 90 && skyMean > 115 && reddish < 40 && lowGlare < 1120) return decide(28, kDay);
  if (roadMean > 85 && skyMean > 140 && reddish < 20 && lowGlare < 320) return decide(29, kDay);
  if (roadMean > 93 && skyMean > 100 && reddish < 20 && green > 10) return decide(30, kDay);
  if (roadMean > 100 && reddish < 20 && lowGlare < 1120) return decide(31, kDay);
  if (roadMean > 66 && skyMean > 145 && skyBlue > 200 && green > 20) return decide(32, kDay);
  if (roadMean > 55 && skyMean > 150 && skyBlue > 300 && green > 20) return decide(33, kDay);
  if (roadMean > 65 && skyMean > 150 && skyBlue > 330 && green > 10) return decide(34, kDay);
  if (roadMean > 65 && skyMean > 145 && skyBlue > 330 && green > 5 && reddish < 15) return decide(35, kDay);
  if (roadMean > 75 && skyMean > 150 && skyBlue > 330 && reddish < 15) return decide(36, kDay);
  if (roadMean > 75 && skyMean > 130 && skyBlue > 30 && green > 5 && reddish < 40) return decide(37, kDay);
  if (roadMean > 80 && skyMean > 120 && skyBlue > 30 && green > 20 && reddish < 10) return decide(38, kDay);
  if (skyMean - roadMean > 93 && lowGlare < 48 && nearGlare < 10) return decide(39, kDay);
  if (skyMean - roadMean > 86 && lowGlare < 32) return decide(40, kDay);
  if (wasDay && skyMean > 135 && topMean > 115 && lowBright > 2015 && green > 5 && nearGlare > 120 && p.g323_257 > 175 && blueHigh > 200) return decide(41, kDay);
  if (std::fabs(skyMean - roadLuma) < 5 && skyMean > 70 && roadLuma > 70 && lowBright > 815 && nearGlare < 8) return decide(42, kDay);
  if (skyMean > 136 && roadDark < 370 && roadSamples > 400 && green > 18 && nearGlare < 8) return decide(43, kDay);
  if (skyMean > 100 && lowBright > 655 && reddish < 20 && roadMean > 65 && within(lowGlare, 176, 719) && skyBlue > 20 && nearGlare < 12) return decide(44, kDay);
  if (lowBright > 655 && reddish < 20 && within(lowGlare, 176, 639) && skyMean > 80 && skyBlue > 25 && nearGlare < 8 && !bridge) return decide(45, kDay);
  if (lowBright > 495 && reddish < 20 && within(lowGlare, 144, 639) && skyMean > 80 && skyBlue > 60 && nearGlare < 5 && !bridge) return decide(46, kDay);
  if (lowBright > 495 && reddish < 10 && lowGlare > 495 && skyMean > 80 && skyBlue > 15 && nearGlare < 5 && !bridge) return decide(47, kDay);
  if (lowBright > 655 && skyMean > 85 && reddish < 20 && within(lowGlare, 176, 799) && skyBlue > 20 && nearGlare < 5 && !bridge) return decide(48, kDay);
  if (lowBright > 495 && reddish < 15 && lowGlare > 495 && skyMean > 80 && skyBlue > 20 && green > 10 && nearBright < 5 && !bridge) return decide(49, kDay);
  if (bridge && nearBright < 2 && reddish < 5 && roadMean > 34 && wasDay) return decide(50, kDay);
  if (wasDay && bridge && roadMean > 90 && green > 10) return decide(51, kDay);
  if (roadMean > 85 && roadLuma > 65 && skyMean > 110 && lowBright > 1295 && nearGlare > 200 && green > 6 && blueAbove > 20 && darkRow > 60 && skyBlue > 20) return decide(52, kDay);
  if (roadMean > 64 && roadLuma < 40 && skyMean > 130 && lowBright > 655 && nearGlare > 180 && green > 18 && blueAbove > 200 && darkRow < 5 && skyBlue > 350) return decide(53, kDay);
  if (skyBlue > 400 && skyMean > 145 && reddish < 5 && roadMean > 60) return decide(54, kDay);
  if (skyBlue > 200 && skyMean > 150 && reddish < 5 && roadMean > 65) return decide(55, kDay);
  if (wasDay && bridge && rimMean > 120 && blueHigh > 90) return decide(56, kDay);
  if (wasDay && skyBlue > 180 && rimMean > 120 && skyMean > 120 && blueAbove > 50 && brightAbove > 150 && reddish < 3) return decide(57, kDay);
  if (clear && topMean > 160 && skyBlue > 150 && skyMean > 120) return decide(58, kDay);
  if (clear && topMean > 160 && green > 40 && skyMean > 120) return decide(59, kDay);
  if (clear && topBright > 70 && nearGlare > 30) return decide(60, kDay);
  if (clear && topBright > 180 && skyBlue > 80) return decide(61, kDay);
  if (clear && skyBlue > 180 && green > 50) return decide(62, kDay);
  if (clear && skyBlue > 130 && topBright > 120) return decide(63, kDay);
  if (clear && skyBlue > 180 && topBright > 80) return decide(64, kDay);
  if (clear && skyBlue > 100 && topBright > 40) return decide(65, kDay);
  if (clear && rimMean > 145 && rimMean > topMean && skyBlue > 50 && topBright > 10) return decide(66, kDay);
  if (clear && skyBlue > 100 && topBright > 90 && topMean > 140) return decide(67, kDay);
  if (clear && skyBlue > 170 && rimMean > 120 && rimMean > topMean) return decide(68, kDay);
  if (wasDay && greenish > 100 && skyBlue > 170 && rimMean > 120 && rimMean > topMean) return decide(69, kDay);
  if (wasDay && greenish > 100 && skyBlue > 250 && rimMean > 110 && topMean > 105 && nearGlare > 120) return decide(70, kDay);
  if (clear && rimMean > 100 && rimMean > topMean && green > 15 && (topMean < 30 || (topMean < 50 && nearBright > 800))) {
    // A bright rim under a dark top band: driving under a structure.
    d.isBridge = true;
    return decide(71, kDay);
  }
  if (clear && topMean < 60 && green > 30 && nearBright > 700 && skyBlue > 20 && p.b300_200 > 240 && p.r300_200 > 240 && p.g200_200 < 200) return decide(72, kDay);
  if (clear && topBright > 50 && nearBright > 700 && skyBlue > 30 && p.b300_200 > 240 && p.r300_200 > 240) return decide(73, kDay);
  if (clear && topBright > 30 && nearBright > 500 && skyBlue > 90 && p.b300_200 > 230 && p.r300_200 < 230 && p.g300_200 < 230) return decide(74, kDay);
  if (clear && nearBright > 400 && skyBlue > 120 && p.b300_200 > 230 && p.r300_200 < 230 && p.g300_200 < 230) return decide(75, kDay);
  if (clear && skyBlue > 90 && topBright > 120 && topMean > 140) return decide(76, kDay);
  if (clear && skyBlue > 90 && p.b40_100 < 40 && p.b100_100 > 180 && p.r100_100 < 150 && p.b120_100 > 200) return decide(77, kDay);
  if (clear && skyBlue > 40 && topBright > 50 && p.b40_100 < 40 && p.b100_100 > 140 && p.r100_100 < 130 && p.b120_100 > 180) return decide(78, kDay);
  if (clear && skyBlue > 90 && topBright > 15 && p.b40_100 < 60 && p.b100_100 > 190 && p.r100_100 < 170 && p.b120_100 > 200) return decide(79, kDay);
  if (blueHigh > 200 && skyBlue > 10 && p.lumaLeftMiddle > 709 && nearGlare < 4 && green > 20 && p.lumaTop60 > 2009) return decide(80, kDay);
  if (blueHigh > 250 && skyBlue > 5 && p.lumaLeftMiddle > 709 && nearGlare < 4 && p.lumaTop60 > 2309) return decide(81, kDay);
  if (blueHigh > 130 && skyBlue > 80 && p.lumaLeftMiddle > 709 && nearGlare < 30) return decide(82, kDay);
  if (blueHigh > 150 && skyBlue > 50 && p.lumaLeftMiddle > 709 && nearGlare < 30) return decide(83, kDay);
  if (blueHigh > 140 && skyBlue > 20 && topBright > 60 && p.lumaLeftMiddle > 709) return decide(84, kDay);
  if (blueHigh > 100 && skyBlue > 30 && topBright > 70 && green > 15) return decide(85, kDay);
  if (blueHigh > 280 && skyBlue > 40 && nearGlare < 5) return decide(86, kDay);
  if (blueHigh > 120 && skyBlue > 40 && green > 30) return decide(87, kDay);
  if (blueHigh > 150 && skyBlue > 18 && green > 25 && nearGlare < 80) return decide(88, kDay);
  if (blueHigh > 140 && skyBlue > 40 && green > 20 && nearGlare < 80) return decide(89, kDay);
  if (blueHigh > 150 && skyBlue > 30 && green > 20 && nearGlare < 80) return decide(90, kDay);
  if (blueHigh > 280 && green > 20 && nearGlare < 80) return decide(91, kDay);
  if (blueHigh > 250 && green > 45) return decide(92, kDay);
  if (wasDay && bridge && skyBlue > 90) return decide(93, kDay);
  if (skyMean > 135 && skyBlue > 5 && blueHigh > 200 && green > 10 && p.lumaLeftMiddle > 859 && nearGlare > 800) return decide(94, kDay);
  if (skyMean > 145 && skyBlue > 10 && blueHigh > 250 && green > 10 && p.lumaLeftMiddle > 909) return decide(95, kDay);

  if (roadLuma < 54 && skyMean < 130 && lowBright > 175 && reddish > 15 && green < 18 && nearBright > 8 && nearGlare > 2 && !bridge && blueHigh < 500) return decide(96, kNight);
  if (roadLuma < 80 && skyMean < 140 && lowGlare > 1135 && reddish > 15 && green < 18) return decide(97, kNight);
  if (roadLuma < 54 && (wasNight || skyMean <= 140 || topMean <= 120 || nearBright <= 500) && skyMean < 140 && lowGlare > 95 && reddish > 5 && green < 18 && roadDark > 300) return decide(98, kNight);
  if (roadLuma < 65 && skyMean < 105 && lowGlare > 31 && (reddish > 20 || skyBlue < 5) && green < 18 && nearBright > 1) return decide(99, kNight);
  if (roadLuma < 64 && skyMean < 115 && lowGlare > 127 && (reddish > 40 || skyBlue < 5) && green < 18 && nearBright > 1) return decide(100, kNight);
  if (roadLuma < 64 && skyMean < 85 && lowGlare > 47 && green < 5 && nearBright > 0) return decide(101, kNight);
  if (roadLuma < 64 && skyMean < 100 && lowGlare > 255 && reddish > 15 && green < 18 && roadDark > 160) return decide(102, kNight);
  if (roadLuma < 64 && skyMean < 85 && lowGlare > 95 && reddish > 15 && green < 18) return decide(103, kNight);
  if (roadLuma < 60 && skyMean < 90 && lowGlare > 31 && reddish > 15 && green < 18) return decide(104, kNight);
  if (roadLuma < 65 && skyMean < 100 && lowGlare > 79 && reddish > 15 && green < 18) return decide(105, kNight);
  if (roadLuma < 50 && skyMean < 100 && lowGlare > 15 && reddish > 15 && green < 18) return decide(106, kNight);
  if (roadLuma < 40 && skyMean < 80 && lowGlare > 15 && green < 18 && within(nearBright, 1, 249) && (reddish > 0 || skyBlue <= 150)) return decide(107, kNight);
  if (roadLuma < 40 && skyMean < 90 && lowGlare > 31 && green < 5 && upperGreen < 10 && deepBlue < 10) return decide(108, kNight);
  if (roadLuma < 40 && skyMean < 140 && lowGlare > 47 && reddish > 15 && green < 18 && blueHigh < 500) return decide(109, kNight);
  if (roadLuma < 70 && skyMean < 120 && lowGlare > 175 && skyBlue < 15 && nearBright > 1 && green < 38 && nearBright < 1000 && greenish < 240) return decide(110, kNight);
  if (roadLuma < 64 && skyMean < 105 && lowGlare > 143 && skyBlue < 5 && reddish > 40) return decide(111, kNight);
  if (roadLuma < 64 && skyMean < 140 && lowGlare > 175 && reddish > 80) return decide(112, kNight);
  if (roadLuma < 35 && skyMean < 60 && lowGlare > 175 && skyBlue < 10 && reddish > 15 && green < 18) return decide(113, kNight);
  if (roadLuma < 32 && skyMean < 55 && lowGlare > 15 && skyBlue < 2 && reddish > 15 && green < 18) return decide(114, kNight);
  if (roadLuma < 64 && skyMean < 135 && lowBright > 1295 && reddish > 15 && green < 18 && greenish < 100) return decide(115, kNight);
  if (roadLuma < 60 && skyMean < 142 && within(lowBright, 208, 1599) && reddish > 10 && roadDark > 380) return decide(116, kNight);
  if (roadLuma < 64 && roadMean < 92 && skyMean < 138 && lowBright > 815 && nearGlare > 40 && green < 18 && blueHigh < 600) return decide(117, kNight);
  if (roadLuma < 50 && skyMean < 120 && lowBright > 31 && reddish > 5 && green < 18 && nearGlare > 8 && blueHigh < 700 && greenish < 100) return decide(118, kNight);
  if (lowBright > 495 && roadLuma < 64 && skyMean < 134 && reddish > 25 && (nearGlare > 11 || roadDark > 374) && yellow < 200 && blueHigh < 500 && nearGlare < 600) return decide(119, kNight);
  if (roadLuma < 55 && skyMean < 140 && lowBright > 95 && reddish > 20 && (green < 18 || reddish > 40) && nearGlare > 9 && blueHigh < 500) return decide(120, kNight);
  if (roadLuma < 55 && (reddish > 19 || skyMean <= 120 || lowBright < 1936 || nearGlare < 101) && skyMean < 135 && lowBright > 495 && nearGlare > 11 && green < 40 && (skyBlue <= 350 || nearGlare < 141) &&
      (skyBlue < 91 || (skyBlue < 250 && (skyMean <= 85 || p.g323_257 < 176)))) return decide(121, kNight);
  if (roadLuma < 55 && skyMean < 120 && lowBright > 95 && reddish > 5 && green < 18 && nearGlare > 8 && greenish < 100) return decide(122, kNight);
  if (roadLuma < 60 && skyMean < 135 && lowBright > 415 && (green < 18 || reddish > 40) && nearGlare > 11 && (skyBlue < 111 || skyMean <= 85 || p.g323_257 < 176) && blueHigh < 500) return decide(123, kNight);
  if (roadLuma < 60 && skyMean < 120 && lowBright > 143 && (green < 18 || reddish > 40) && nearGlare > 11 && (skyBlue < 111 || skyMean <= 85 || p.g323_257 < 176) && blueHigh < 550) return decide(124, kNight);
  if (roadLuma < 60 && blueHigh < 400 && (reddish > 4 || skyMean <= 120 || skyBlue <= 170) && skyMean < 140 && lowBright > 95 && (green < 18 || reddish > 40) && nearGlare > 40) return decide(125, kNight);
  if (roadLuma < 40 && roadMean < 58 && skyMean < 142 && lowBright > 95 && (green > 14 ? reddish > 40 : reddish > 2) && nearGlare > 5 && blueHigh < 550) return decide(126, kNight);
  if (roadLuma < 47 && roadMean < 54 && skyMean < 125 && lowBright > 15 && (reddish > 30 || green < 5) && nearGlare > 4 && skyBlue < 370 && blueHigh < 500 &&
      (skyBlue < 121 || p.g337_217 < 171 || skyMean <= 100)) return decide(127, kNight);
  if (roadLuma < 50 && roadMean < 65 && skyMean < 140 && lowBright > 255 && (green < 18 || reddish > 40) && nearGlare > 40 && blueHigh < 550) return decide(128, kNight);
  if (roadLuma < 30 && roadMean < 52 && skyMean < 140 && lowBright > 175 && nearGlare > 20 && (green < 18 || reddish > 40) && blueHigh < 550) return decide(129, kNight);
  if (roadLuma < 40 && roadMean < 52 && skyMean < 100 && lowBright > 207 && (green < 18 || reddish > 40) && nearBright > 2 && !bridge && skyBlue < 60) return decide(130, kNight);
  if (roadLuma < 35 && roadMean < 40 && skyMean < 70 && lowBright > 15 && nearGlare > 0 && (green < 18 || reddish > 40) && nearBright > 2) return decide(131, kNight);
  if (roadLuma < 32 && roadMean < 40 && skyMean < 50 && lowBright > 15 && !bridge && nearGlare > 10 && nearBright > 10) return decide(132, kNight);
  if (roadLuma < 30 && roadMean < 30 && skyMean < 90 && !bridge && nearBright > 2) return decide(133, kNight);
  if (roadLuma < 50 && skyMean < 165 && lowGlare > 415 && reddish > 25 && green < 18 && greenish < 100 && blueHigh < 500) return decide(134, kNight);
  if (roadLuma < 55 && skyMean < 90 && lowGlare > 63 && nearGlare > 21 && green < 40) return decide(135, kNight);
  if (roadLuma < 55 && skyMean < 90 && lowGlare > 15 && reddish > 30 && nearGlare > 8) return decide(136, kNight);
  if (roadLuma < 57 && skyMean < 95 && lowGlare > 655 && nearBright > 2 && skyDimBlue > 40) return decide(137, kNight);
  if (roadLuma < 40 && roadMean < 60 && lowGlare > 15 && reddish > 5 && nearGlare > 8 && green < 5 && !bridge && (skyBlue < 400 || blueHigh < 650)) return decide(138, kNight);
  if (roadLuma < 50 && roadMean < 50 && std::fabs(roadLuma - roadMean) < 5 && lowGlare > 47 && skyMean < 110 && green < 3 && !bridge) return decide(139, kNight);
  if (roadLuma < 32 && skyMean < 117 && lowBright > 47 && reddish > 3 && green < 18 && blueHigh < 600 && greenish < 100 && nearBright > 2) return decide(140, kNight);
  if (roadLuma < 30 && skyMean < 102 && green < 18 && nearGlare > 4 && blueHigh < 600) return decide(141, kNight);
  if (within(lowBright, 64, 799) && roadLuma < 51 && skyMean < 140 && reddish > 1 && (roadDark > 374 || skyBlue < 10) && (skyBlue >= 70 ? green < 20 : green < 50) && greenish < 250 && nearBright > 2) return decide(142, kNight);
  if (lowGlare > 63 && roadLuma < 45 && roadMean < 60 && skyMean < 140 && green < 10 && nearGlare > 8 && (skyBlue < 111 || green < 6 || skyMean <= 85 || p.g240_360 < 91) && blueHigh < 500) return decide(143, kNight);
  if (lowBright > 143 && roadLuma < 47 && green < 18 && roadDark > 380 && nearGlare > 8 && skyMean < 140) return decide(144, kNight);
  if (lowGlare > 79 && roadDark > 400 && roadLuma < 46 && green < 20 && skyBlue < 85 && skyMean < 140) return decide(145, kNight);

  // No rule matched: the last steps lean on the previous verdict.
  if (skyMean >= 75 || green > 99 || upperGreen > 9 || deepBlue > 9 || skyBlue > 49 || nearGlare > 4) return decide(146, previousNight);
  if (skyMean < 40 || (skyMean < 55 && lowBright > 31)) return decide(147, kNight);
  if (roadLuma < 18 || skyMean < 20 || (skyMean < roadLuma && lowBright > 31)) return decide(148, kNight);
  if (lowBright < 80) return decide(149, previousNight);
  if (static_cast<double>(skyMean) < static_cast<double>(roadLuma) + 15.0) return decide(150, kNight);
  if (lowBright > 143) return decide(151, kNight);
  return decide(151, previousNight);
}
