#ifndef VELMORA_ENGINE_VEHICLES_SHADOW_THRESHOLD_H
#define VELMORA_ENGINE_VEHICLES_SHADOW_THRESHOLD_H

// The pieces of the dark threshold that its tests reach: the cumulative
// histograms, the values the reconciliation rules read, the rules group by
// group, and the lane-border level.
//
// Levels index the histograms through `cumulativeAt`, which gives the exact
// cumulative count for any int: 0 below level 0, the total above 255. Every
// gray probe goes through the view's clamped reader, so no rule reads outside
// a histogram or the picture whatever T, the boxes or the lane values hold.

#include <string>
#include <vector>

#include "engine/primitives/image_view.h"

struct MY_CAR;
class shadowDetector;

namespace shadow_threshold {

constexpr int kLevels = 256;

// Weighted counts per gray level and their cumulative form (32-bit: at scale
// 1 a road band holds tens of thousands of samples of weight 4).
struct LevelHistogram {
  int count[kLevels] = {};
  int cumulative[kLevels] = {};
  void add(int level, int weight);
  void accumulate();
  int at(int level) const;  // count of one level, 0 outside 0..255
};
// Samples of level <= `level`.
int cumulativeAt(const LevelHistogram& h, int level);

// Everything the reconciliation rules read, T included. Names follow the
// rules: C the previous result, D/M/E the road's dark, median and darkest
// levels, Nc/Mc the followed box's darkest and mean gray, W/H the followed
// box (`shadowBox`), `box` the detector's last box, L the lane candidate,
// G/G0 the lane-border level, the rest gray probes.
struct RuleInputs {
  int T = 0;
  int C = -1;
  int D = 0, M = 0, E = 0;
  float mDark = 0.0f, mAbove = 0.0f, bm = 0.0f, strip = 0.0f;
  int L = -1;
  int Nc = -1, Mc = -1;
  int Bmid = -1, Btop = -1;
  int W = 0, H = 0;           // followed box (shadowBox) size
  MyRect shadowBox{};
  MyRect box{};               // the detector's lastBox
  int mode = 0;               // detectionMode
  int frameStartMode = 0;
  float carGrayAvg = 0.0f;
  int carGrayMax = 0;
  float carFill = 0.0f;
  int trackCount = 0, lostCount = 0, missCount = 0;
  float topX = -1.0f, topY = -1.0f;
  double fillRatio = 1.0;
  int candidateBoxCount = 0, bigBlobHold = 0;
  bool isBridge = false;
  int scale = 2;
  int viewW = 0, viewH = 0;
  float roadTexture = 0.0f, roadLuma = 0.0f;
  // Probes.
  int g = 0;                  // horizon column, 20 reference rows above the hood
  int q = 255, z = 0;         // bright-road grid minimum, centre near the bottom
  int laneLevel = 0;          // getLaneTresh's value, when topY > 0
  int bottomCentre80 = 0;     // (W/2, H - 80/scale), lane borders
  int p4 = 0, p10 = 0, pm = 0, pc = 0, pt = 0, pt15 = 0, pa = 0, pb = 0;
  int pcEdge = 0;             // the row of pc at column 0 or 1 (narrow-box-dark-centre-memory)
  int b20 = 0, b40 = 0, b70 = 0, b80 = 0, b90 = 0, b160 = 0;
  int shadowBoxLeft = 0;      // (shadowBox x + 5, y + H/2)
  int v = 999;                // lane-top column's darkest step gray
  int mid = 0, mid10 = 0, mid15 = 0;  // (W/2, H/2), 10 and 15 rows above
  int laneTop5 = 0, laneTop10 = 0, laneTop36 = 0;  // (topX, topY + 5/10/36)
  int hoodCentre = 0;         // (W/2, hood row / scale), bright-hood-72
  const LevelHistogram* road = nullptr;
  const LevelHistogram* boxHist = nullptr;
  const LevelHistogram* lane = nullptr;
  // Kept across calls.
  int lastLaneThreshold = -1;
  int hold = 0;
  // Written by the rules.
  float G = 0.0f, G0 = 0.0f;
  // Rule ids in the order they fired and the T each left, when set (tests).
  std::vector<std::string>* fired = nullptr;
  std::vector<int>* firedValues = nullptr;
};

// The reconciliation, group by group, in the order the threshold runs them.
// Each rule that fires writes T at once; later rules read the new T.
void groupFollowedBox(RuleInputs& in);
void groupMemory(RuleInputs& in);
void groupDarkBox(RuleInputs& in);
void groupStepTowardMemory(RuleInputs& in);
void groupHoodStrip(RuleInputs& in);
void groupCarStatistics(RuleInputs& in);
void groupDarkRoad(RuleInputs& in);
void groupBrightRoad(RuleInputs& in);
void groupBoxArea(RuleInputs& in);
void groupTrack(RuleInputs& in);
void groupLaneBorders(RuleInputs& in);
void groupBrightBox(RuleInputs& in);
void groupRoadAndBoxProbes(RuleInputs& in);
void groupLaneTopProbes(RuleInputs& in);
void groupLaneLastWord(RuleInputs& in);
void reconcile(RuleInputs& in);  // every group, in order

// The three histograms of one call: the road band's, the last box's and the
// lane's between the lane lines; `roadWeight` is the road's total weight.
struct Histograms {
  LevelHistogram road, box, lane;
  long roadWeight = 0;
};

// The histograms of one call: the road band from row `bandTop` and column
// `bandLeft`, the detector's last box and the lane between the lane lines
// from the lane top down.
Histograms buildHistograms(const shadowDetector& d, const CmpIplImage& v, int bandTop,
                           int bandLeft);

// The lane candidate L: the first valley after the first clear peak of the
// lane histogram, corrected against the detector's last box; -1 (or the
// previous result when that is 30 or more) when the lane is not read.
int laneCandidate(const shadowDetector& d, const Histograms& h, const CmpIplImage& v);

// The road estimate: D, M and E from the road histogram and the first T,
// written to `in`; `previous` is the previous frame's threshold, `mLong` the
// long-term road mean.
void roadEstimate(const shadowDetector& d, const Histograms& h, float mDark, float previous,
                  float mAbove, float mLong, RuleInputs& in);

// The followed box's centre and top brightness (Bmid, Btop, into `in`) and
// its darkest and mean gray (the detector's carMinGray and carMeanGray).
void followedBoxStatistics(shadowDetector& d, const CmpIplImage& v, RuleInputs& in);

// The single grays the rules probe (the bright-road grid's darkest q, the
// lane-top column's darkest gray near a fall v, and the grays around the
// boxes and along the middle column), into `in`; reads `in.mDark`.
void probeGrays(const shadowDetector& d, const CmpIplImage& v, int horizonCol, int hoodRow,
                RuleInputs& in);

// Lane borders of working row `row` at working scale, read from the lanes
// table at full-resolution row scale * row. False (no lane) outside the
// table and for empty rows.
bool laneBordersAt(int row, int scale, int& left, int& right);

// The threshold the sharpest dark-to-bright step at the lane borders under
// the car suggests; 0 when no row was scanned or no step exceeds 2. Of the
// six lane values only the lane top row is read.
int getLaneTresh(const CmpIplImage& view, float leftX, float leftY,
                 float rightX, float rightY, float topX, float topY,
                 const MY_CAR& car, int hint, int scale);

}  // namespace shadow_threshold

#endif
