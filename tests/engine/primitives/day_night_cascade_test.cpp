// The day/night decision cascade checked against its own rule list. The
// rules below are the cascade's table as written (one line per rule, in
// order; "clear" spelled out as isNight = 0, reddish <= 4, a conditional
// written as its two cases), read by a small interpreter that serves as the
// reference. For every rule a generator builds statistics on which that
// rule decides, each comparison of the rule placed just on its passing side
// ("just fires"), and beside each such case one with that comparison just
// on its failing side ("just misses"); the cascade must name the same
// deciding rule and give the same verdict, dusk flag and bridge flag as the
// reference on every case.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/primitives/day_night.h"

namespace {

// Each non-blank line is read as "name verdict: condition, condition, ...". The verdict is one of
// day, night, bridge-day or previous. Commas outside parentheses join conditions that must all
// hold. A parenthesised condition is a list of ways joined by " or ", and each way is a list of
// comparisons joined by " and ". "x in lo..hi" includes both ends. Order matters: the reference
// takes the first line whose conditions all hold, and the generator keeps every earlier line from
// matching.
const char* const kRules = R"(
blue-sky-with-greenery day: skyBlue > 350, green > 5, greenish > 80, blueHigh > 500
wide-blue-sky day: skyBlue > 400, greenish > 20, blueHigh > 600
dim-road-red-lights-no-blue night: roadLuma < 55, skyMean < 130, lowGlare > 143, reddish > 30, nearGlare > 20, nearBright > 40, skyBlue < 20
blue-sky-lit-road-little-glare day: skyBlue > 400, blueHigh > 500, roadLuma > 45, nearGlare < 30, greenish < 30
blue-sky-little-near-glare day: skyBlue > 250, blueHigh > 350, nearGlare < 20
green-verge-under-some-blue day: skyBlue > 20, blueHigh > 300, greenish > 350
night-car-followed-by-its-lights night: isNight = 1, detectionMode = 1, shadowBoxWidth > 0, nearGlare > 10, blueHigh < 700
night-goes-on-dark-road-near-glare night: isNight = 1, roadLuma < 52, skyMean < 170, greenish < 40, roadDark > 400, nearGlare in 11..999
dark-road-low-and-near-glare night: roadLuma < 52, skyMean < 160, lowGlare > 47, greenish < 40, roadDark > 400, nearGlare in 21..999
dark-road-red-bright-near-lights night: roadLuma < 49, skyMean < 120, lowGlare > 95, reddish > 18, nearBright > 150, nearGlare > 100, (greenish < 101 or skyBlue < 101)
day-blue-sky-some-green day: isNight = 0, skyBlue > 120, blueHigh > 350, greenish > 50
day-more-blue-sky-some-green day: isNight = 0, skyBlue > 150, blueHigh > 300, greenish > 50
day-some-blue-much-green day: isNight = 0, skyBlue > 60, blueHigh > 280, greenish > 130
day-blue-and-green day: isNight = 0, skyBlue > 90, blueHigh > 250, greenish > 100
day-blue-green-lit-road day: isNight = 0, skyBlue > 30, blueHigh > 150, greenish > 80, roadMean > 75
day-green-bright-rows-lit-road day: isNight = 0, skyBlue > 50, blueHigh > 220, greenish > 120, roadMean > 70, brightRows > 280
day-blue-bright-rows-no-glare day: isNight = 0, skyBlue > 150, blueHigh > 220, greenish > 70, brightRows > 150, nearGlare < 8, green > 10
blue-sky-bright-and-lit-rows day: skyBlue > 180, blueHigh > 300, greenish > 30, brightRows > 130, litRows > 300
blue-sky-lit-rows-little-glare day: skyBlue > 250, blueHigh > 350, brightRows > 30, litRows > 250, nearGlare < 40
wide-blue-sky-lit-rows day: skyBlue > 300, blueHigh > 500, litRows > 200, nearGlare < 40
day-green-glare-bright-rows-no-red day: isNight = 0, skyBlue > 50, blueHigh > 190, greenish > 70, reddish < 3, nearGlare > 190, brightRows > 280
day-much-green-bright-rows day: isNight = 0, skyBlue > 40, blueHigh > 190, greenish > 150, green > 20, brightRows > 280
day-bridge-no-red-some-green day: isNight = 0, isBridge = 1, reddish < 5, green > 5
bridge-lit-road-green-high-blue day: isBridge = 1, roadMean > 50, reddish < 15, green > 18, blueHigh > 90
bridge-lit-road-green-no-red day: isBridge = 1, roadMean > 50, reddish < 5, green > 18
day-lit-road-bright-top-probe day: isNight = 0, roadMean > 50, blueHigh > 220, greenish > 90, brightRows > 200, Lw2_50 > 2509
day-bright-top-probe-no-glare day: isNight = 0, blueHigh > 250, greenish > 70, roadMean > 50, brightRows > 200, Lw2_50 > 2509, nearGlare < 4
bright-road-bright-sky day: roadMean > 90, skyMean > 115, reddish < 40, lowGlare < 1120
bright-road-brighter-sky-little-glare day: roadMean > 85, skyMean > 140, reddish < 20, lowGlare < 320
brighter-road-sky-green day: roadMean > 93, skyMean > 100, reddish < 20, green > 10
very-bright-road day: roadMean > 100, reddish < 20, lowGlare < 1120
lit-road-bright-blue-sky-green day: roadMean > 66, skyMean > 145, skyBlue > 200, green > 20
dim-road-bright-wide-blue-sky day: roadMean > 55, skyMean > 150, skyBlue > 300, green > 20
lit-road-bright-wide-blue-sky day: roadMean > 65, skyMean > 150, skyBlue > 330, green > 10
lit-road-wide-blue-sky-little-red day: roadMean > 65, skyMean > 145, skyBlue > 330, green > 5, reddish < 15
bright-road-wide-blue-sky-little-red day: roadMean > 75, skyMean > 150, skyBlue > 330, reddish < 15
bright-road-bright-sky-some-blue day: roadMean > 75, skyMean > 130, skyBlue > 30, green > 5, reddish < 40
bright-road-green-no-red day: roadMean > 80, skyMean > 120, skyBlue > 30, green > 20, reddish < 10
sky-far-brighter-than-road-no-glare day: skyMean - roadMean > 93, lowGlare < 48, nearGlare < 10
sky-much-brighter-than-road-low-glare day: skyMean - roadMean > 86, lowGlare < 32
day-bright-top-much-light-green-probe day: isNight = 0, skyMean > 135, topMean > 115, lowBright > 2015, green > 5, nearGlare > 120, G323_257 > 175, blueHigh > 200
sky-as-bright-as-lit-road day: |skyMean - roadLuma| < 5, skyMean > 70, roadLuma > 70, lowBright > 815, nearGlare < 8
bright-sky-few-dark-road-samples day: skyMean > 136, roadDark < 370, roadSamples > 400, green > 18, nearGlare < 8
bright-sky-moderate-glare-lit-road day: skyMean > 100, lowBright > 655, reddish < 20, roadMean > 65, lowGlare in 176..719, skyBlue > 20, nearGlare < 12
moderate-glare-some-blue-no-bridge day: lowBright > 655, reddish < 20, lowGlare in 176..639, skyMean > 80, skyBlue > 25, nearGlare < 8, isBridge = 0
moderate-glare-more-blue-no-bridge day: lowBright > 495, reddish < 20, lowGlare in 144..639, skyMean > 80, skyBlue > 60, nearGlare < 5, isBridge = 0
much-glare-little-red-no-bridge day: lowBright > 495, reddish < 10, lowGlare > 495, skyMean > 80, skyBlue > 15, nearGlare < 5, isBridge = 0
moderate-glare-brighter-sky-no-bridge day: lowBright > 655, skyMean > 85, reddish < 20, lowGlare in 176..799, skyBlue > 20, nearGlare < 5, isBridge = 0
much-glare-green-no-near-lights day: lowBright > 495, reddish < 15, lowGlare > 495, skyMean > 80, skyBlue > 20, green > 10, nearBright < 5, isBridge = 0
day-bridge-no-near-lights day: isBridge = 1, nearBright < 2, reddish < 5, roadMean > 34, isNight = 0
day-bridge-bright-road-green day: isNight = 0, isBridge = 1, roadMean > 90, green > 10
bright-road-glare-dark-row-blue-above day: roadMean > 85, roadLuma > 65, skyMean > 110, lowBright > 1295, nearGlare > 200, green > 6, blueAbove > 20, darkRow > 60, skyBlue > 20
dim-road-bright-sky-blue-above-wide-blue day: roadMean > 64, roadLuma < 40, skyMean > 130, lowBright > 655, nearGlare > 180, green > 18, blueAbove > 200, darkRow < 5, skyBlue > 350
wide-blue-sky-bright-no-red day: skyBlue > 400, skyMean > 145, reddish < 5, roadMean > 60
blue-sky-brightest-no-red day: skyBlue > 200, skyMean > 150, reddish < 5, roadMean > 65
day-bridge-bright-rim day: isNight = 0, isBridge = 1, rimMean > 120, blueHigh > 90
day-bright-rim-blue-and-bright-above day: isNight = 0, skyBlue > 180, rimMean > 120, skyMean > 120, blueAbove > 50, brightAbove > 150, reddish < 3
clear-bright-top-blue-sky day: isNight = 0, reddish <= 4, topMean > 160, skyBlue > 150, skyMean > 120
clear-bright-top-green day: isNight = 0, reddish <= 4, topMean > 160, green > 40, skyMean > 120
clear-bright-top-samples-near-glare day: isNight = 0, reddish <= 4, topBright > 70, nearGlare > 30
clear-many-bright-top-samples-blue day: isNight = 0, reddish <= 4, topBright > 180, skyBlue > 80
clear-blue-sky-much-green day: isNight = 0, reddish <= 4, skyBlue > 180, green > 50
clear-blue-sky-bright-top day: isNight = 0, reddish <= 4, skyBlue > 130, topBright > 120
clear-wide-blue-bright-top day: isNight = 0, reddish <= 4, skyBlue > 180, topBright > 80
clear-some-blue-some-bright-top day: isNight = 0, reddish <= 4, skyBlue > 100, topBright > 40
clear-rim-brighter-than-top day: isNight = 0, reddish <= 4, rimMean > 145, rimMean > topMean, skyBlue > 50, topBright > 10
clear-blue-bright-high-top day: isNight = 0, reddish <= 4, skyBlue > 100, topBright > 90, topMean > 140
clear-blue-rim-brighter-than-top day: isNight = 0, reddish <= 4, skyBlue > 170, rimMean > 120, rimMean > topMean
day-green-blue-rim-brighter-than-top day: isNight = 0, greenish > 100, skyBlue > 170, rimMean > 120, rimMean > topMean
day-green-wide-blue-rim-and-glare day: isNight = 0, greenish > 100, skyBlue > 250, rimMean > 110, topMean > 105, nearGlare > 120
clear-under-a-structure bridge-day: isNight = 0, reddish <= 4, rimMean > 100, rimMean > topMean, green > 15, (topMean < 30 or topMean < 50 and nearBright > 800)
clear-dark-top-bright-probes day: isNight = 0, reddish <= 4, topMean < 60, green > 30, nearBright > 700, skyBlue > 20, B300_200 > 240, R300_200 > 240, G200_200 < 200
clear-bright-probe-near-light day: isNight = 0, reddish <= 4, topBright > 50, nearBright > 700, skyBlue > 30, B300_200 > 240, R300_200 > 240
clear-blue-probe-near-light day: isNight = 0, reddish <= 4, topBright > 30, nearBright > 500, skyBlue > 90, B300_200 > 230, R300_200 < 230, G300_200 < 230
clear-blue-probe-bright-near day: isNight = 0, reddish <= 4, nearBright > 400, skyBlue > 120, B300_200 > 230, R300_200 < 230, G300_200 < 230
clear-blue-sky-bright-top-mean day: isNight = 0, reddish <= 4, skyBlue > 90, topBright > 120, topMean > 140
clear-blue-probes-upper-left day: isNight = 0, reddish <= 4, skyBlue > 90, B40_100 < 40, B100_100 > 180, R100_100 < 150, B120_100 > 200
clear-blue-probes-some-sky day: isNight = 0, reddish <= 4, skyBlue > 40, topBright > 50, B40_100 < 40, B100_100 > 140, R100_100 < 130, B120_100 > 180
clear-blue-probes-bright-top day: isNight = 0, reddish <= 4, skyBlue > 90, topBright > 15, B40_100 < 60, B100_100 > 190, R100_100 < 170, B120_100 > 200
bright-left-middle-and-top-green day: blueHigh > 200, skyBlue > 10, L60_h2 > 709, nearGlare < 4, green > 20, Lw2_60 > 2009
bright-left-middle-brighter-top day: blueHigh > 250, skyBlue > 5, L60_h2 > 709, nearGlare < 4, Lw2_60 > 2309
bright-left-middle-blue-sky day: blueHigh > 130, skyBlue > 80, L60_h2 > 709, nearGlare < 30
bright-left-middle-some-blue day: blueHigh > 150, skyBlue > 50, L60_h2 > 709, nearGlare < 30
bright-left-middle-bright-top day: blueHigh > 140, skyBlue > 20, topBright > 60, L60_h2 > 709
blue-bright-top-green day: blueHigh > 100, skyBlue > 30, topBright > 70, green > 15
high-blue-no-near-glare day: blueHigh > 280, skyBlue > 40, nearGlare < 5
blue-and-green day: blueHigh > 120, skyBlue > 40, green > 30
green-faint-blue-moderate-glare day: blueHigh > 150, skyBlue > 18, green > 25, nearGlare < 80
green-blue-moderate-glare day: blueHigh > 140, skyBlue > 40, green > 20, nearGlare < 80
green-some-blue-moderate-glare day: blueHigh > 150, skyBlue > 30, green > 20, nearGlare < 80
high-blue-green-moderate-glare day: blueHigh > 280, green > 20, nearGlare < 80
high-blue-much-green day: blueHigh > 250, green > 45
day-bridge-blue-sky day: isNight = 0, isBridge = 1, skyBlue > 90
bright-sky-left-middle-strong-glare day: skyMean > 135, skyBlue > 5, blueHigh > 200, green > 10, L60_h2 > 859, nearGlare > 800
bright-sky-brighter-left-middle day: skyMean > 145, skyBlue > 10, blueHigh > 250, green > 10, L60_h2 > 909
dim-road-red-near-lights-no-bridge night: roadLuma < 54, skyMean < 130, lowBright > 175, reddish > 15, green < 18, nearBright > 8, nearGlare > 2, isBridge = 0, blueHigh < 500
heavy-glare-red-no-green night: roadLuma < 80, skyMean < 140, lowGlare > 1135, reddish > 15, green < 18
dim-road-glare-red-dark-road night: roadLuma < 54, (isNight = 1 or skyMean <= 140 or topMean <= 120 or nearBright <= 500), skyMean < 140, lowGlare > 95, reddish > 5, green < 18, roadDark > 300
dim-sky-glare-red-or-no-blue night: roadLuma < 65, skyMean < 105, lowGlare > 31, (reddish > 20 or skyBlue < 5), green < 18, nearBright > 1
dim-sky-strong-glare-very-red-or-no-blue night: roadLuma < 64, skyMean < 115, lowGlare > 127, (reddish > 40 or skyBlue < 5), green < 18, nearBright > 1
dark-sky-glare-no-green night: roadLuma < 64, skyMean < 85, lowGlare > 47, green < 5, nearBright > 0
dim-sky-strong-glare-red-dark-road night: roadLuma < 64, skyMean < 100, lowGlare > 255, reddish > 15, green < 18, roadDark > 160
dark-sky-glare-red night: roadLuma < 64, skyMean < 85, lowGlare > 95, reddish > 15, green < 18
dim-road-dark-sky-faint-glare-red night: roadLuma < 60, skyMean < 90, lowGlare > 31, reddish > 15, green < 18
dim-sky-moderate-glare-red night: roadLuma < 65, skyMean < 100, lowGlare > 79, reddish > 15, green < 18
darker-road-faint-glare-red night: roadLuma < 50, skyMean < 100, lowGlare > 15, reddish > 15, green < 18
dark-road-few-near-lights night: roadLuma < 40, skyMean < 80, lowGlare > 15, green < 18, nearBright in 1..249, (reddish > 0 or skyBlue <= 150)
dark-road-no-green-no-blue night: roadLuma < 40, skyMean < 90, lowGlare > 31, green < 5, upperGreen < 10, deepBlue < 10
dark-road-glare-red-little-blue night: roadLuma < 40, skyMean < 140, lowGlare > 47, reddish > 15, green < 18, blueHigh < 500
strong-glare-no-blue-few-lights night: roadLuma < 70, skyMean < 120, lowGlare > 175, skyBlue < 15, nearBright > 1, green < 38, nearBright < 1000, greenish < 240
strong-glare-no-blue-very-red night: roadLuma < 64, skyMean < 105, lowGlare > 143, skyBlue < 5, reddish > 40
strong-glare-deep-red night: roadLuma < 64, skyMean < 140, lowGlare > 175, reddish > 80
very-dark-strong-glare-red night: roadLuma < 35, skyMean < 60, lowGlare > 175, skyBlue < 10, reddish > 15, green < 18
darkest-faint-glare-red night: roadLuma < 32, skyMean < 55, lowGlare > 15, skyBlue < 2, reddish > 15, green < 18
much-light-red-no-green night: roadLuma < 64, skyMean < 135, lowBright > 1295, reddish > 15, green < 18, greenish < 100
dim-road-moderate-light-red-dark-road night: roadLuma < 60, skyMean < 142, lowBright in 208..1599, reddish > 10, roadDark > 380
dim-road-much-light-near-glare night: roadLuma < 64, roadMean < 92, skyMean < 138, lowBright > 815, nearGlare > 40, green < 18, blueHigh < 600
dark-road-light-red-near-glare night: roadLuma < 50, skyMean < 120, lowBright > 31, reddish > 5, green < 18, nearGlare > 8, blueHigh < 700, greenish < 100
much-light-red-near-glare-or-dark-road night: lowBright > 495, roadLuma < 64, skyMean < 134, reddish > 25, (nearGlare > 11 or roadDark > 374), yellow < 200, blueHigh < 500, nearGlare < 600
dim-road-light-red-near-glare night: roadLuma < 55, skyMean < 140, lowBright > 95, reddish > 20, (green < 18 or reddish > 40), nearGlare > 9, blueHigh < 500
dim-road-much-light-near-glare-little-blue night: roadLuma < 55, (reddish > 19 or skyMean <= 120 or lowBright < 1936 or nearGlare < 101), skyMean < 135, lowBright > 495, nearGlare > 11, green < 40, (skyBlue <= 350 or nearGlare < 141), (skyBlue < 91 or skyBlue < 250 and skyMean <= 85 or skyBlue < 250 and G323_257 < 176)
dim-road-dimmer-sky-red-near-glare night: roadLuma < 55, skyMean < 120, lowBright > 95, reddish > 5, green < 18, nearGlare > 8, greenish < 100
dim-road-light-near-glare-dim-probe night: roadLuma < 60, skyMean < 135, lowBright > 415, (green < 18 or reddish > 40), nearGlare > 11, (skyBlue < 111 or skyMean <= 85 or G323_257 < 176), blueHigh < 500
dim-road-dimmer-sky-near-glare-dim-probe night: roadLuma < 60, skyMean < 120, lowBright > 143, (green < 18 or reddish > 40), nearGlare > 11, (skyBlue < 111 or skyMean <= 85 or G323_257 < 176), blueHigh < 550
dim-road-strong-near-glare-low-blue night: roadLuma < 60, blueHigh < 400, (reddish > 4 or skyMean <= 120 or skyBlue <= 170), skyMean < 140, lowBright > 95, (green < 18 or reddish > 40), nearGlare > 40
dark-road-red-for-its-green night: roadLuma < 40, roadMean < 58, skyMean < 142, lowBright > 95, (green > 14 and reddish > 40 or green < 15 and reddish > 2), nearGlare > 5, blueHigh < 550
dark-road-red-or-no-green-dim-probe night: roadLuma < 47, roadMean < 54, skyMean < 125, lowBright > 15, (reddish > 30 or green < 5), nearGlare > 4, skyBlue < 370, blueHigh < 500, (skyBlue < 121 or G337_217 < 171 or skyMean <= 100)
dark-road-light-strong-near-glare night: roadLuma < 50, roadMean < 65, skyMean < 140, lowBright > 255, (green < 18 or reddish > 40), nearGlare > 40, blueHigh < 550
darker-road-light-near-glare night: roadLuma < 30, roadMean < 52, skyMean < 140, lowBright > 175, nearGlare > 20, (green < 18 or reddish > 40), blueHigh < 550
dark-road-dim-sky-near-lights-no-bridge night: roadLuma < 40, roadMean < 52, skyMean < 100, lowBright > 207, (green < 18 or reddish > 40), nearBright > 2, isBridge = 0, skyBlue < 60
dark-road-dark-sky-near-lights night: roadLuma < 35, roadMean < 40, skyMean < 70, lowBright > 15, nearGlare > 0, (green < 18 or reddish > 40), nearBright > 2
darkest-road-and-sky-near-lights night: roadLuma < 32, roadMean < 40, skyMean < 50, lowBright > 15, isBridge = 0, nearGlare > 10, nearBright > 10
blackest-road-near-lights night: roadLuma < 30, roadMean < 30, skyMean < 90, isBridge = 0, nearBright > 2
dark-road-heavy-glare-red night: roadLuma < 50, skyMean < 165, lowGlare > 415, reddish > 25, green < 18, greenish < 100, blueHigh < 500
dim-road-dark-sky-near-glare night: roadLuma < 55, skyMean < 90, lowGlare > 63, nearGlare > 21, green < 40
dim-road-dark-sky-red-near-glare night: roadLuma < 55, skyMean < 90, lowGlare > 15, reddish > 30, nearGlare > 8
dark-sky-heavy-glare-dim-blue night: roadLuma < 57, skyMean < 95, lowGlare > 655, nearBright > 2, skyDimBlue > 40
dark-road-red-near-glare-no-green night: roadLuma < 40, roadMean < 60, lowGlare > 15, reddish > 5, nearGlare > 8, green < 5, isBridge = 0, (skyBlue < 400 or blueHigh < 650)
even-dark-road-glare-no-green night: roadLuma < 50, roadMean < 50, |roadLuma - roadMean| < 5, lowGlare > 47, skyMean < 110, green < 3, isBridge = 0
darker-road-light-red-near-lights night: roadLuma < 32, skyMean < 117, lowBright > 47, reddish > 3, green < 18, blueHigh < 600, greenish < 100, nearBright > 2
darker-road-near-glare-low-blue night: roadLuma < 30, skyMean < 102, green < 18, nearGlare > 4, blueHigh < 600
dim-road-some-light-red-dark-road night: lowBright in 64..799, roadLuma < 51, skyMean < 140, reddish > 1, (roadDark > 374 or skyBlue < 10), (skyBlue >= 70 and green < 20 or skyBlue < 70 and green < 50), greenish < 250, nearBright > 2
dim-road-glare-little-green-dim-probe night: lowGlare > 63, roadLuma < 45, roadMean < 60, skyMean < 140, green < 10, nearGlare > 8, (skyBlue < 111 or green < 6 or skyMean <= 85 or G240_360 < 91), blueHigh < 500
dim-road-light-dark-road-near-glare night: lowBright > 143, roadLuma < 47, green < 18, roadDark > 380, nearGlare > 8, skyMean < 140
dim-road-glare-dark-road-little-blue night: lowGlare > 79, roadDark > 400, roadLuma < 46, green < 20, skyBlue < 85, skyMean < 140
daylight-traces-keep-verdict previous: (skyMean >= 75 or green > 99 or upperGreen > 9 or deepBlue > 9 or skyBlue > 49 or nearGlare > 4)
very-dark-sky night: (skyMean < 40 or skyMean < 55 and lowBright > 31)
black-road-or-sky-darker-than-road night: (roadLuma < 18 or skyMean < 20 or skyMean < roadLuma and lowBright > 31)
too-little-light-keeps-verdict previous: lowBright < 80
sky-barely-brighter-than-road night: skyMean < roadLuma + 15
bright-spots-in-the-dark night: lowBright > 143
)";

// ---- statistics by name -----------------------------------------------------

const std::set<std::string> kFloats = {"roadLuma", "roadMean", "skyMean", "topMean", "rimMean"};

using Scene = std::map<std::string, double>;

// Nothing bright, nothing coloured, a middling road and sky: no rule up to
// the last steps matches.
Scene neutralScene() {
  // Every statistic that toStats, the reference and the generator read must have an entry here,
  // because all of them look values up with at(), which throws on a missing name.
  Scene s;
  for (const char* name :
       {"skyBlue", "skyDimBlue", "deepBlue", "upperGreen", "green", "greenish", "reddish",
        "roadDark", "roadSamples", "yellow", "lowBright", "lowGlare", "nearBright", "nearGlare",
        "darkRow", "brightAbove", "blueAbove", "blueHigh", "topBright", "brightRows", "litRows",
        "isNight", "isBridge", "detectionMode", "shadowBoxWidth", "B300_200", "R300_200",
        "G300_200", "G200_200", "B40_100", "B100_100", "R100_100", "B120_100", "G323_257",
        "G337_217", "G240_360", "L60_h2", "Lw2_60", "Lw2_50", "topMean", "rimMean"})
    s[name] = 0;
  // Only these three start above zero; the generator moves them, like every other statistic, only
  // as far as a rule needs.
  s["roadLuma"] = 60;
  s["roadMean"] = 60;
  s["skyMean"] = 80;
  return s;
}

// Copies a named scene into the cascade's input struct. Integer statistics are truncated by
// static_cast, so the generator sets integer statistics to whole values; the means stay floats.
// Probe values are narrowed to unsigned char and must stay within 0..255 to reach the cascade
// unchanged.
DayNightStats toStats(const Scene& sc) {
  auto i = [&](const char* n) { return static_cast<int>(sc.at(n)); };
  auto f = [&](const char* n) { return static_cast<float>(sc.at(n)); };
  auto b = [&](const char* n) { return static_cast<unsigned char>(sc.at(n)); };
  DayNightStats s;
  s.skyBlue = i("skyBlue");
  s.skyDimBlue = i("skyDimBlue");
  s.deepBlue = i("deepBlue");
  s.upperGreen = i("upperGreen");
  s.green = i("green");
  s.greenish = i("greenish");
  s.reddish = i("reddish");
  s.roadLuma = f("roadLuma");
  s.roadMean = f("roadMean");
  s.roadDark = i("roadDark");
  s.roadSamples = i("roadSamples");
  s.yellow = i("yellow");
  s.lowBright = i("lowBright");
  s.lowGlare = i("lowGlare");
  s.nearBright = i("nearBright");
  s.nearGlare = i("nearGlare");
  s.bridge.darkRow = i("darkRow");
  s.bridge.brightAbove = i("brightAbove");
  s.bridge.blueAbove = i("blueAbove");
  // Any nonzero value counts as a bridge, matching how the reference reads the same entry.
  s.isBridge = i("isBridge") != 0;
  s.blueHigh = i("blueHigh");
  s.skyMean = f("skyMean");
  s.topMean = f("topMean");
  s.topBright = i("topBright");
  s.rimMean = f("rimMean");
  s.brightRows = i("brightRows");
  s.litRows = i("litRows");
  s.probes.b300_200 = b("B300_200");
  s.probes.r300_200 = b("R300_200");
  s.probes.g300_200 = b("G300_200");
  s.probes.g200_200 = b("G200_200");
  s.probes.b40_100 = b("B40_100");
  s.probes.b100_100 = b("B100_100");
  s.probes.r100_100 = b("R100_100");
  s.probes.b120_100 = b("B120_100");
  s.probes.g323_257 = b("G323_257");
  s.probes.g337_217 = b("G337_217");
  s.probes.g240_360 = b("G240_360");
  // The rule-list names that differ from the struct's field names are matched to their fields only
  // here, so a rename must be made both in kRules and on these lines.
  s.probes.lumaLeftMiddle = i("L60_h2");
  s.probes.lumaTop60 = i("Lw2_60");
  s.probes.lumaTop50 = i("Lw2_50");
  return s;
}

// ---- the rule list ----------------------------------------------------------

enum class Op { Lt, Le, Gt, Ge, Eq, In };

// A side of a comparison. Const uses only k, Var reads a, Diff and AbsDiff take a minus b, and
// Plus adds the constant k to a. A name that is left empty means that slot is unused, which varsOf
// relies on.
struct Expr {
  enum Kind { Const, Var, Diff, AbsDiff, Plus } kind = Const;
  std::string a, b;
  double k = 0;
};

// A single comparison. For In, the range is lo..hi with both ends included; rhs stays Const and
// carries lo in its k.
struct Atom {
  Expr lhs;
  Op op = Op::Eq;
  Expr rhs;   // for In: lo in rhs.k, hi in `hi`
  double hi = 0;
};

using Conj = std::vector<Atom>;
using Item = std::vector<Conj>;  // any of the conjunctions; one for a plain condition

// A rule holds when every item holds. An item holds when any of its conjunctions holds, and a
// conjunction holds when all of its atoms hold.
struct Rule {
  std::string id;       // its name
  // Equal to the rule's index in the parsed vector, so clearEarlier can stop at the first rule
  // whose index is not below the one being built.
  size_t at = 0;        // its place in the list
  std::string verdict;  // day, night, bridge-day, previous
  std::vector<Item> items;
  // The whole source line, kept for failure messages.
  std::string text;
};

// Strips spaces only, not tabs. An empty or all-space string gives "", and "  a b " gives "a b".
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Always returns at least one piece, each trimmed. "11..999" split on ".." gives {"11", "999"},
// and a string without the separator comes back whole as the only piece.
std::vector<std::string> splitOn(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    const size_t n = s.find(sep, at);
    out.push_back(trim(s.substr(at, n == std::string::npos ? std::string::npos : n - at)));
    if (n == std::string::npos) return out;
    at = n + sep.size();
  }
}

// Treats a leading digit or minus sign as a number. Statistic names start with letters and
// absolute differences start with '|', so neither is mistaken for a number.
bool isNumber(const std::string& s) {
  return !s.empty() && (std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-');
}

// The operators must have a space on each side: "skyMean - roadMean" becomes a Diff, but
// "skyMean-roadMean" would be read as a single variable name.
Expr parseExpr(const std::string& t) {
  Expr e;
  if (isNumber(t)) {
    e.k = std::stod(t);
    return e;
  }
  std::string s = t;
  if (s.front() == '|') {
    // Drops the first and last characters, which are taken to be the two bars of "|a - b|".
    s = s.substr(1, s.size() - 2);
    e.kind = Expr::AbsDiff;
  }
  if (s.find(" - ") != std::string::npos) {
    const auto p = splitOn(s, " - ");
    // An absolute difference keeps its AbsDiff kind and still gets both of its names from the
    // split.
    if (e.kind != Expr::AbsDiff) e.kind = Expr::Diff;
    e.a = p[0];
    e.b = p[1];
  } else if (s.find(" + ") != std::string::npos) {
    // Only a name plus a number is understood here: "roadLuma + 15" gives a = roadLuma and k = 15,
    // and std::stod requires the right-hand part to be numeric.
    const auto p = splitOn(s, " + ");
    e.kind = Expr::Plus;
    e.a = p[0];
    e.k = std::stod(p[1]);
  } else {
    e.kind = Expr::Var;
    e.a = s;
  }
  return e;
}

Atom parseAtom(const std::string& t) {
  // The first operator in this list that appears anywhere in the text decides where the atom is
  // split, so an atom is expected to hold exactly one comparison. The spaces keep " < " from
  // matching inside " <= ".
  static const std::pair<const char*, Op> ops[] = {{" <= ", Op::Le}, {" >= ", Op::Ge}, {" < ", Op::Lt},
                                                   {" > ", Op::Gt}, {" = ", Op::Eq},  {" in ", Op::In}};
  for (const auto& o : ops) {
    const size_t at = t.find(o.first);
    if (at == std::string::npos) continue;
    Atom a;
    a.op = o.second;
    a.lhs = parseExpr(trim(t.substr(0, at)));
    const std::string rhs = trim(t.substr(at + std::string(o.first).size()));
    if (a.op == Op::In) {
      // "in 176..639" gives lo 176 in rhs.k and hi 639 in hi.
      const auto p = splitOn(rhs, "..");
      a.rhs.k = std::stod(p[0]);
      a.hi = std::stod(p[1]);
    } else {
      a.rhs = parseExpr(rhs);
    }
    return a;
  }
  // The test is marked failed but carries on. The default Atom compares constant 0 with constant 0
  // for equality, so the unreadable condition counts as holding.
  ADD_FAILURE() << "no comparison in: " << t;
  return Atom{};
}

std::vector<Rule> parseRules() {
  std::vector<Rule> rules;
  std::istringstream in(kRules);
  std::string line;
  while (std::getline(in, line)) {
    if (trim(line).empty()) continue;
    Rule r;
    r.text = line;
    // The first ": " separates the head from the conditions, and the head is read as two words:
    // the rule's name, then its verdict.
    const size_t colon = line.find(": ");
    std::istringstream head(line.substr(0, colon));
    head >> r.id >> r.verdict;
    const std::string body = line.substr(colon + 2);
    // Conditions are separated by commas outside parentheses.
    std::vector<std::string> conds;
    // Depth goes up at '(' and down at ')', so a comma inside "(reddish > 20 or skyBlue < 5)"
    // stays part of that single condition.
    int depth = 0;
    std::string cur;
    for (size_t i = 0; i < body.size(); ++i) {
      const char ch = body[i];
      if (ch == '(') ++depth;
      if (ch == ')') --depth;
      if (ch == ',' && depth == 0) {
        conds.push_back(trim(cur));
        cur.clear();
        continue;
      }
      cur += ch;
    }
    // The text after the last comma is the final condition; without this push it would be lost.
    conds.push_back(trim(cur));
    for (const std::string& c : conds) {
      Item item;
      if (c.front() == '(') {
        // The outer parentheses are removed and the text is split on " or " before " and ", so
        // "and" binds tighter: "(topMean < 30 or topMean < 50 and nearBright > 800)" becomes the
        // ways {topMean < 30} and {topMean < 50, nearBright > 800}.
        for (const std::string& alt : splitOn(c.substr(1, c.size() - 2), " or ")) {
          Conj conj;
          for (const std::string& a : splitOn(alt, " and ")) conj.push_back(parseAtom(a));
          item.push_back(conj);
        }
      } else {
        // A plain condition becomes an item with a single way made of a single atom.
        item.push_back(Conj{parseAtom(c)});
      }
      r.items.push_back(item);
    }
    // Set before the push, so at equals the rule's index in the vector.
    r.at = rules.size();
    rules.push_back(r);
  }
  return rules;
}

// ---- the reference ----------------------------------------------------------

// The dusk flag is written once the plain blue-sky tests have not decided,
// before this rule is tried.
const char* const kDuskWrittenBefore = "dim-road-red-lights-no-blue";

// Evaluates one side of a comparison on a scene. Names are looked up with at(), so every name in
// kRules must exist in neutralScene.
double value(const Expr& e, const Scene& s) {
  switch (e.kind) {
    case Expr::Const:
      return e.k;
    case Expr::Var:
      return s.at(e.a);
    case Expr::Plus:  // the only sum of the list is taken in double precision
      return s.at(e.a) + e.k;
    case Expr::Diff:
    case Expr::AbsDiff: {
      // Means are floats and are subtracted as floats.
      const float d = static_cast<float>(s.at(e.a)) - static_cast<float>(s.at(e.b));
      return e.kind == Expr::Diff ? d : std::fabs(d);
    }
  }
  return 0;
}

// Both sides are evaluated first. For In, the range check ignores the right side's value and uses
// rhs.k and hi: for "nearGlare in 11..999", 11 and 999 pass while 10 and 1000 fail.
bool holds(const Atom& a, const Scene& s) {
  const double v = value(a.lhs, s), r = value(a.rhs, s);
  switch (a.op) {
    case Op::Lt: return v < r;
    case Op::Le: return v <= r;
    case Op::Gt: return v > r;
    case Op::Ge: return v >= r;
    case Op::Eq: return v == r;
    case Op::In: return v >= a.rhs.k && v <= a.hi;
  }
  return false;
}

// A conjunction with no atoms holds.
bool holds(const Conj& c, const Scene& s) {
  for (const Atom& a : c)
    if (!holds(a, s)) return false;
  return true;
}

// An item with no ways never holds.
bool holds(const Item& item, const Scene& s) {
  for (const Conj& c : item)
    if (holds(c, s)) return true;
  return false;
}

// A rule with no items would always hold, so parseRules always gives each rule at least one
// condition.
bool holds(const Rule& r, const Scene& s) {
  for (const Item& i : r.items)
    if (!holds(i, s)) return false;
  return true;
}

// Walks the rules in list order and returns the first whose conditions all hold. Verdict night
// gives 1; day and bridge-day give 0; previous passes the incoming isNight through. d.rule points
// into the rule's own string, so the rules vector must outlive the decision.
DayNightDecision reference(const std::vector<Rule>& rules, const Scene& s) {
  DayNightDecision d;
  // The bridge flag starts as the input; only a bridge-day rule can change it, and then only to
  // true.
  d.isBridge = s.at("isBridge") != 0;
  const int previous = static_cast<int>(s.at("isNight"));
  for (const Rule& r : rules) {
    // The dusk flag is written on reaching this rule, before that rule's own test. A rule earlier
    // in the list that decides therefore leaves duskWritten false, and "untouched" is exactly what
    // describe expects in that case. With roadLuma 41.9 the flag is set; with 42 it is clear.
    if (r.id == kDuskWrittenBefore) {
      d.duskWritten = true;
      d.dusk = static_cast<float>(s.at("roadLuma")) < 42.0f;
    }
    if (!holds(r, s)) continue;
    d.rule = r.id.c_str();
    if (r.verdict == "bridge-day") d.isBridge = true;
    d.verdict = r.verdict == "night" ? 1 : r.verdict == "previous" ? previous : 0;
    return d;
  }
  // When no rule holds, the decision is credited to the last rule, and the verdict stays as it
  // came in.
  d.rule = rules.back().id.c_str();  // the last step keeps the previous verdict
  d.verdict = previous;
  return d;
}

// ---- the generator ----------------------------------------------------------

std::vector<std::string> varsOf(const Atom& a) {
  // Lists the names a comparison reads: left side first, then right side, with the first name of
  // each side before its second. "skyMean < roadLuma + 15" gives {skyMean, roadLuma}, and
  // constants give nothing.
  std::vector<std::string> v;
  for (const Expr* e : {&a.lhs, &a.rhs}) {
    if (!e->a.empty()) v.push_back(e->a);
    if (!e->b.empty()) v.push_back(e->b);
  }
  return v;
}

// The two neighbouring values of `var` around `guess` at which the atom turns
// from true to false: integers one apart, floats one step of a float apart.
bool transition(const Atom& a, Scene s, const std::string& var, double guess, double& fire,
                double& miss) {
  // The scene is a copy taken by value, so trying values here never touches the caller's scene.
  auto at = [&](double v) {
    s[var] = v;
    return holds(a, s);
  };
  if (kFloats.count(var) == 0) {
    // Integers: starting from the rounded guess, checks the pairs g-3/g-2 through g+3/g+4 for the
    // one where the atom changes. For "skyBlue > 350" with guess 350, the change is between 350
    // and 351, so fire is 351 and miss is 350. If no change is found within that window, false is
    // returned.
    const double g = std::round(guess);
    for (int d = -3; d <= 3; ++d)
      if (at(g + d) != at(g + d + 1)) {
        fire = at(g + d) ? g + d : g + d + 1;
        miss = at(g + d) ? g + d + 1 : g + d;
        return true;
      }
    return false;
  }
  // Floats: widens one float step at a time on each side of the guess, for up to 64 steps each
  // way. For "roadLuma < 55" with guess 55, 55 fails but the float just below it passes, so that
  // float is fire and 55 is miss.
  float lo = static_cast<float>(guess), hi = lo;
  for (int i = 0; i < 64; ++i) {
    const float up = std::nextafter(hi, INFINITY), down = std::nextafter(lo, -INFINITY);
    if (at(hi) != at(up)) {
      fire = at(hi) ? hi : up;
      miss = at(hi) ? up : hi;
      return true;
    }
    if (at(lo) != at(down)) {
      fire = at(lo) ? lo : down;
      miss = at(lo) ? down : lo;
      return true;
    }
    hi = up;
    lo = down;
  }
  return false;
}

// Where the atom turns for `var` (for a range, at its lower or upper end).
bool boundary(const Atom& a, const Scene& s, const std::string& var, bool upperEnd, double& fire,
              double& miss) {
  // Equality is only used for 0/1 flags. fire is the constant, and miss is the other flag value,
  // so "isNight = 1" gives fire 1 and miss 0 whatever var is passed.
  if (a.op == Op::Eq) {
    fire = a.rhs.k;
    miss = a.rhs.k == 0 ? 1 : 0;
    return true;
  }
  double guess;
  const double l = value(a.lhs, s), r = value(a.rhs, s);
  if (a.op == Op::In) {
    // A range only changes at its ends, so the guess is lo, or hi when upperEnd is asked for.
    guess = upperEnd ? a.hi : a.rhs.k;
  } else if (var == a.lhs.a) {
    // For a lone name on the left, the guess is the right side's value. For a difference with var
    // as its first name, the guess is the second name's value plus the right side: "skyMean -
    // roadMean > 93" with roadMean 60 gives a guess of 153 for skyMean. For an absolute
    // difference, the same formula reaches the side above the second name.
    guess = a.lhs.kind == Expr::Var ? r : s.at(a.lhs.b) + r;
  } else if (var == a.lhs.b) {
    // With var as the subtracted name, solving a - var = r gives the guess: skyMean 150 and "> 93"
    // lead to 57 for roadMean.
    guess = s.at(a.lhs.a) - r;
  } else {
    // "skyMean < roadLuma + 15" with skyMean 80 gives a guess of 65 for roadLuma, and transition
    // then finds the exact step where the comparison changes.
    guess = l - a.rhs.k;  // a variable on the right, alone or plus a constant
  }
  return transition(a, s, var, guess, fire, miss);
}

// Builds one scene step by step. pinned records the statistics set to meet the chosen rule's own
// conditions, which makeFalse and clearEarlier must not move. rules is needed only by clearEarlier
// and must be set before that is called.
struct Builder {
  const std::vector<Rule>* rules = nullptr;
  bool keepHolding = false;  // an atom already true keeps its values
  Scene s = neutralScene();
  std::set<std::string> pinned;  // the rule's own variables

  // Returns the first name the atom reads that is not yet pinned, or "" when all of them are
  // pinned.
  std::string freeVar(const Atom& a) const {
    for (const std::string& v : varsOf(a))
      if (!pinned.count(v)) return v;
    return "";
  }

  // Makes the atom true through a variable nobody else holds, just on its
  // passing side; an atom that already holds keeps its values.
  bool makeTrue(const Atom& a) {
    // With keepHolding, a condition the scene already meets is left alone and its names are
    // pinned, so later steps cannot undo it.
    if (keepHolding && holds(a, s)) {
      for (const std::string& v : varsOf(a)) pinned.insert(v);
      return true;
    }
    const std::string v = freeVar(a);
    // No free name is left, so the atom's truth rests on values set for earlier atoms.
    if (v.empty()) return holds(a, s);
    double fire, miss;
    // The lower end is used for ranges, so "nearGlare in 11..999" starting from 0 sets nearGlare
    // to 11. Pinning the name afterwards keeps a later atom from moving it back.
    if (!boundary(a, s, v, false, fire, miss)) return false;
    s[v] = fire;
    pinned.insert(v);
    return holds(a, s);
  }

  // Tries the ways one after another. A way that cannot be met is fully undone, scene and pins
  // alike, before the next is tried. makeTrue is called first in the expression so every atom is
  // attempted even after one has failed. The final holds check confirms the whole way on the
  // finished scene.
  bool makeTrue(const Item& item) {
    for (const Conj& c : item) {
      const Scene saved = s;
      const std::set<std::string> savedPins = pinned;
      bool ok = true;
      for (const Atom& a : c) ok = makeTrue(a) && ok;
      if (ok && holds(c, s)) return true;
      s = saved;
      pinned = savedPins;
    }
    return false;
  }

  // Sets one atom of every conjunction of the item false, through variables
  // the rule being built does not use; `order` picks which atom and
  // variable are tried first.
  bool makeFalse(const Item& item, std::set<std::string>& held, std::mt19937& order) {
    // Works on a trial copy, which is adopted only if every way of the item is broken. Each way
    // needs one atom pushed to its miss value through a name that is neither pinned nor already in
    // held. That name then goes into held, so a later pass, while clearing another rule, cannot
    // set it back and make this rule match again. If any way cannot be broken, false is returned
    // and s is left as it was.
    Scene trial = s;
    for (const Conj& c : item) {
      std::vector<std::pair<const Atom*, std::string>> options;
      for (const Atom& a : c)
        for (const std::string& v : varsOf(a))
          if (!pinned.count(v) && !held.count(v)) options.push_back({&a, v});
      std::shuffle(options.begin(), options.end(), order);
      bool broken = false;
      for (const auto& o : options) {
        double fire, miss;
        if (!boundary(*o.first, trial, o.second, false, fire, miss)) continue;
        trial[o.second] = miss;
        if (!holds(*o.first, trial)) {
          held.insert(o.second);
          broken = true;
          break;
        }
      }
      if (!broken) return false;
    }
    s = trial;
    return true;
  }

  // Keeps every rule before the one at `at` from matching.
  bool clearEarlier(size_t at, unsigned seed) {
    // Each pass looks for the first rule before at that matches and breaks one of its items,
    // trying the items in shuffled order. Breaking one rule can make a different earlier rule
    // match, so this repeats for up to 40 passes. True means no earlier rule matches; false means
    // some matching rule could not be broken or the passes ran out. The same seed gives the same
    // choices.
    std::mt19937 order(seed);
    std::set<std::string> held;
    for (int pass = 0; pass < 40; ++pass) {
      const Rule* first = nullptr;
      for (const Rule& r : *rules) {
        // Relies on rules being in index order, as parseRules builds them.
        if (r.at >= at) break;
        if (holds(r, s)) {
          first = &r;
          break;
        }
      }
      if (first == nullptr) return true;
      bool done = false;
      std::vector<const Item*> items;
      for (const Item& item : first->items) items.push_back(&item);
      std::shuffle(items.begin(), items.end(), order);
      for (const Item* item : items)
        if (makeFalse(*item, held, order)) {
          done = true;
          break;
        }
      if (!done) return false;
    }
    return false;
  }
};

// The text in what is printed when this case's expectation fails.
struct Case {
  std::string what;
  Scene scene;
};

// Statistics on which rule `r` decides, and the cases round each of its
// comparisons.
// A comparison of one statistic with a number, set before the comparisons
// between statistics.
bool plain(const Item& item) {
  // Example: "isNight = 1" counts as plain, while "skyMean < roadLuma + 15" (two names) and any
  // parenthesised condition do not.
  return item.size() == 1 && item[0].size() == 1 && varsOf(item[0][0]).size() == 1;
}

// Statistics on which rule `r` decides: each condition set just on its
// passing side or, failing that, left where it already holds.
bool decidingScene(const std::vector<Rule>& rules, const Rule& r, Builder& out, std::string& why) {
  // Up to 40 tries: seeds 0 to 19, each without and then with keepHolding. A try succeeds when the
  // rule's conditions all hold, every earlier rule can be cleared, and the reference names this
  // rule. why keeps the reason from the last failed try; the test matches that text exactly for
  // the rules in kShadowed.
  for (unsigned seed = 0; seed < 20; ++seed)
    for (const bool keep : {false, true}) {
      Builder b;
      b.rules = &rules;
      b.keepHolding = keep;
      bool met = true;
      // Two rounds over the items: first the plain ones, then the rest, so a comparison between
      // statistics is solved against values that are already in place.
      for (const bool first : {true, false})
        for (const Item& item : r.items)
          if (plain(item) == first && !b.makeTrue(item)) met = false;
      if (!met || !holds(r, b.s)) {
        why = "its own conditions could not all be met";
        continue;
      }
      if (!b.clearEarlier(r.at, seed) || reference(rules, b.s).rule != r.id) {
        // After a failed clear, the reference names the first earlier rule that still matches;
        // that name forms the message.
        why = std::string(reference(rules, b.s).rule) + " still decides first";
        continue;
      }
      out = b;
      return true;
    }
  return false;
}

// The cases round each comparison of the conjunction `c` of a scene `b` on
// which the rule decides.
void casesRound(const Rule& r, const Conj& c, const Builder& b, const std::string& prefix,
                std::vector<Case>& out) {
  // For each name an atom reads, the lower change point is used, and for ranges the upper one as
  // well. A fires case is kept only if the rule still holds and the earlier rules can be cleared
  // again on a copy of the builder. A misses case is always kept, whatever then decides, because
  // the reference works out the expected result for it.
  for (const Atom& a : c) {
    for (const std::string& v : varsOf(a)) {
      for (const bool upper : {false, true}) {
        if (upper && a.op != Op::In) continue;
        double fire, miss;
        if (!boundary(a, b.s, v, upper, fire, miss)) continue;
        Builder f = b;
        // Copying the builder carries its pins, so clearEarlier on f can only move statistics the
        // rule's own setup did not fix.
        f.s[v] = fire;
        if (holds(r, f.s) && f.clearEarlier(r.at, 0))
          out.push_back({prefix + "just fires at " + v + " = " + std::to_string(fire), f.s});
        Scene m = b.s;
        m[v] = miss;
        out.push_back({prefix + "just misses at " + v + " = " + std::to_string(miss), m});
      }
    }
  }
}

// The rule still deciding through the `alt`-th way of meeting `item` alone:
// each other way broken through a statistic the chosen way does not read,
// the chosen way's comparisons set just on their passing side.
bool decidingThrough(const Rule& r, const Item& item, size_t alt, Builder& f) {
  // Starts from a scene where some other way of the item holds. Every other way that currently
  // holds is broken through a name the chosen way does not read. Any atom of the chosen way that
  // does not yet hold is set at its change point through its first name. Example: "(reddish > 20
  // or skyBlue < 5)" met through reddish 21 has way 1 broken by setting reddish to 20, and skyBlue
  // is then set to 4 if needed.
  std::set<std::string> own;
  for (const Atom& a : item[alt])
    for (const std::string& v : varsOf(a)) own.insert(v);
  for (size_t k = 0; k < item.size(); ++k) {
    // A way that already fails needs no breaking.
    if (k == alt || !holds(item[k], f.s)) continue;
    bool broken = false;
    for (const Atom& a : item[k]) {
      for (const std::string& v : varsOf(a)) {
        double fire, miss;
        if (own.count(v) || !boundary(a, f.s, v, false, fire, miss)) continue;
        f.s[v] = miss;
        if (!holds(a, f.s)) {
          broken = true;
          break;
        }
      }
      if (broken) break;
    }
    // A way that holds but cannot be broken leaves the chosen way sharing the decision with it, so
    // no cases are made through the chosen way.
    if (!broken) return false;
  }
  for (const Atom& a : item[alt]) {
    if (holds(a, f.s)) continue;
    const std::vector<std::string> vars = varsOf(a);
    double fire, miss;
    if (vars.empty() || !boundary(a, f.s, vars[0], false, fire, miss)) return false;
    f.s[vars[0]] = fire;
  }
  // Pins the chosen way's names so that clearing earlier rules cannot move them off the values
  // just set.
  for (const std::string& v : own) f.pinned.insert(v);
  return holds(r, f.s) && f.clearEarlier(r.at, 0);
}

// Returns false with why set when no deciding scene is found. Otherwise it adds the "fires" scene,
// then the cases around the first way of each item that holds there, then the cases of that item's
// other ways, each on a scene of its own.
bool casesFor(const std::vector<Rule>& rules, const Rule& r, std::vector<Case>& out,
              std::string& why) {
  Builder b;
  if (!decidingScene(rules, r, b, why)) return false;
  out.push_back({"fires", b.s});
  for (const Item& item : r.items) {
    for (size_t k = 0; k < item.size(); ++k) {
      if (!holds(item[k], b.s)) continue;
      casesRound(r, item[k], b, "", out);
      // Each other way of meeting the condition gets its cases too, on a
      // scene where it alone holds.
      for (size_t alt = 0; alt < item.size(); ++alt) {
        if (alt == k) continue;
        Builder f = b;
        if (decidingThrough(r, item, alt, f))
          casesRound(r, item[alt], f, "through way " + std::to_string(alt + 1) + ": ", out);
      }
      // Only the first way that holds is used as the base, so each item is handled once however
      // many of its ways hold.
      break;
    }
  }
  return true;
}

// Rules whose conditions are a narrowing of an earlier rule's, so that they
// can never decide, each with the earlier rule that takes its statistics.
const std::map<std::string, std::string> kShadowed = {
    {"clear-blue-bright-high-top", "clear-some-blue-some-bright-top"},
    {"very-dark-strong-glare-red", "dark-sky-glare-red"},
    {"darkest-faint-glare-red", "darker-road-faint-glare-red"}};

// Joins rule, verdict, bridge flag and dusk state into one string, so a single EXPECT_EQ checks
// all four and a mismatch shows both decisions in full. The dusk state has three values: set,
// clear, or untouched when it was never written.
std::string describe(const DayNightDecision& d) {
  std::ostringstream o;
  o << "rule " << d.rule << " verdict " << d.verdict << " bridge " << d.isBridge << " dusk "
    << (d.duskWritten ? (d.dusk ? "set" : "clear") : "untouched");
  return o.str();
}

// Names serve as identities: the reference's choice is compared by name, and the expected message
// for a shadowed rule contains the earlier rule's name.
TEST(DayNightCascadeTable, EveryRuleFiresAndMissesAsItsRuleListSays) {
  const std::vector<Rule> rules = parseRules();
  std::set<std::string> names;
  for (const Rule& r : rules) ASSERT_TRUE(names.insert(r.id).second) << "named twice: " << r.id;
  // If the named rule were missing, the reference would never write the dusk flag.
  ASSERT_TRUE(names.count(kDuskWrittenBefore));
  for (const Rule& r : rules) {
    std::vector<Case> generated;
    std::string why;
    const bool found = casesFor(rules, r, generated, why);
    const auto shadow = kShadowed.find(r.id);
    // For these rules no deciding scene can exist, so the test requires the search to fail, and to
    // fail because of the listed earlier rule.
    if (shadow != kShadowed.end()) {
      // Every statistic that passes it passes an earlier rule too.
      EXPECT_FALSE(found) << r.text;
      EXPECT_EQ(why, shadow->second + " still decides first") << r.text;
      continue;
    }
    if (!found) {
      ADD_FAILURE() << "no statistics found on which this rule decides (" << why
                    << "): " << r.text;
      continue;
    }
    for (const Case& c : generated) {
      // Each case is checked on its own. The reference gives the expected decision, and the
      // cascade gets the converted statistics plus isNight, detectionMode and shadowBoxWidth as
      // separate integer arguments read from the same scene.
      const DayNightDecision want = reference(rules, c.scene);
      const DayNightDecision got = decideDayNight(toStats(c.scene), static_cast<int>(c.scene.at("isNight")),
                                                  static_cast<int>(c.scene.at("detectionMode")),
                                                  static_cast<int>(c.scene.at("shadowBoxWidth")));
      EXPECT_EQ(describe(got), describe(want)) << r.text << "\n  case: " << c.what;
    }
  }
}

}  // namespace
