#ifndef VELMORA_ENGINE_PRIMITIVES_DAY_NIGHT_H
#define VELMORA_ENGINE_PRIMITIVES_DAY_NIGHT_H

// Day or night from one colour frame. The classifier samples colour and
// brightness statistics on coarse grids around the horizon row, derives the
// bridge flag and the road brightness from them, and runs an ordered cascade
// of hand-tuned rules over the statistics. The rules were tuned on recorded
// drives: their order and the sense of each comparison are the design.
//
// Two pure stages, so that each can be checked on its own:
//   measureDayNightScene: frame -> DayNightStats
//   decideDayNight:       DayNightStats + previous verdict -> DayNightDecision
// and nightAndDay, which joins them and writes the process-wide results.

#include "engine/primitives/image_view.h"

struct MY_CAR;

// Under a bridge or at a tunnel mouth: the top of the picture is dark across
// the middle while the scene around the horizon is bright. Written only by
// nightAndDay; read by the lane detector and the shadow threshold.
extern bool isBridge;

// Ten times a pixel's luma, B + 6 G + 3 R (0..2550), of a B, G, R pixel.
inline int luma10(const unsigned char* bgr) {
  return bgr[0] + 6 * bgr[1] + 3 * bgr[2];
}
// luma10 of the colour view's pixel (x, y), direct rule, clamped.
inline int luma10(const CmpIplImage& view, int x, int y) {
  return luma10(colorAt(view, x, y));
}

// Blue sky pixel: B > 80 and B above both G and R by more than 10.
inline bool isBluePixel(const unsigned char* bgr) {
  return bgr[0] > 80 && bgr[0] > bgr[1] + 10 && bgr[0] > bgr[2] + 10;
}

// The per-column counters across the middle half of the frame that make the
// bridge flag, and the sky probe that can veto it.
struct BridgeCounters {
  int darkTop = 0;      // columns dark at row 15
  int darkRow = 0;      // columns dark at row 80 (+1 each when (20, 60) is dark)
  int brightAbove = 0;  // columns bright 50 or 20 rows above the horizon
  int brightBelow = 0;  // columns bright 20 rows below the horizon
  int blueAbove = 0;    // columns blue at half the horizon row and 50 above it
  int topCentreBlue = 0;  // blue byte of pixel (w/2, 10)
};

// Single pixels of the frame that some rules look at.
struct DayNightProbes {
  unsigned char b300_200 = 0, g300_200 = 0, r300_200 = 0;  // (300, 200)
  unsigned char g200_200 = 0;                               // (200, 200)
  unsigned char b40_100 = 0;                                // (40, 100)
  unsigned char b100_100 = 0, r100_100 = 0;                 // (100, 100)
  unsigned char b120_100 = 0;                               // (120, 100)
  unsigned char g323_257 = 0;                               // (323, 257)
  unsigned char g337_217 = 0;                               // (337, 217)
  unsigned char g240_360 = 0;                               // (240, 360)
  int lumaLeftMiddle = 0;  // luma10 of (60, h/2)
  int lumaTop60 = 0;       // luma10 of (w/2, 60)
  int lumaTop50 = 0;       // luma10 of (w/2, 50)
};

// Everything the cascade reads from the frame. Means are in luma (0..255),
// counts are samples on each statistic's grid.
struct DayNightStats {
  int skyBlue = 0;      // 2 x blue samples above half the horizon row
  int skyDimBlue = 0;   // 2 x those of them with B <= 129
  int deepBlue = 0;
  int upperGreen = 0;
  int green = 0;
  int greenish = 0;     // a sample meeting both of its tests counts twice
  int reddish = 0;
  float roadLuma = 0;   // mean road luma of the samples of luma 1..84
  float roadMean = 0;   // mean road luma of all road samples
  int roadDark = 0;
  int roadSamples = 0;
  int yellow = 0;
  int lowBright = 0;
  int lowGlare = 0;
  int nearBright = 0;
  int nearGlare = 0;
  BridgeCounters bridge;
  bool isBridge = false;  // the bridge flag before the cascade
  int blueHigh = 0;
  float skyMean = 0;
  float topMean = 0;
  int topBright = 0;
  float rimMean = 0;    // 0 when fewer than 31 bright-enough samples
  int brightRows = 0;
  int litRows = 0;
  DayNightProbes probes;
};

// The bridge flag from its counters, for a frame `width` pixels wide.
bool bridgeFromCounters(const BridgeCounters& c, int width);

// Samples every statistic of `frame` (4-byte B, G, R, A pixels, direct rule)
// around `horizonRow`. Grid rows outside the frame are skipped; single
// pixels outside it take the nearest pixel.
DayNightStats measureDayNightScene(const CmpIplImage& frame, int horizonRow);

// The cascade's answer. `verdict` is 1 night, 0 day, or the previous verdict
// where the cascade keeps it; `rule` is the name of the rule that decided
// (daylight-traces-keep-verdict, too-little-light-keeps-verdict and, when
// it finds no bright spots, bright-spots-in-the-dark keep the previous
// verdict).
struct DayNightDecision {
  int verdict = 0;
  const char* rule = "";
  bool isBridge = false;     // the bridge flag after the cascade
  bool duskWritten = false;  // false when a plain blue-sky test decided
  bool dusk = false;         // the dusk flag, when written
};

// The decision cascade. `previousNight` is the verdict still in force (0 or
// 1); the followed car's detection mode and shadow-box width feed one rule.
DayNightDecision decideDayNight(const DayNightStats& s, int previousNight,
                                int detectionMode, int shadowBoxWidth);

// Decides whether `view` (the full-resolution colour frame) shows night:
// returns 1 night, 0 day, or the previous isNight. Writes isBridge, the dusk
// flag `dusk` (the road is dim, roadLuma below 42; left alone when the
// plain blue-sky tests decided first) and `car.roadLuma`. The frame should be at
// least 338 x 361 with the horizon row in 50..height-21; outside that only
// the sample rows inside the frame are read, and single pixels clamp to it. A missing or empty frame changes nothing and
// keeps the previous verdict.
int nightAndDay(CmpIplImage* view, int horizonRow, bool& dusk, MY_CAR& car);

// Back to the start value: no bridge.
void resetDayNightState();

#endif
