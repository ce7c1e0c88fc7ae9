#ifndef VELMORA_ENGINE_LANES_FIND_LANES_H
#define VELMORA_ENGINE_LANES_FIND_LANES_H

// The lane detector: finds the two lane lines and their meeting point (which
// is also the engine's horizon point) on a half-resolution view of the gray
// frame, keeps them from frame to frame, and raises the lane-departure value.
//
// All lane coordinates kept here are work-image (half resolution) floats;
// values published into ResultsData are full-resolution ints (x 2, truncated).
// -1 means not found.

#include <memory>

#include "engine/primitives/distance_filters.h"
#include "engine/primitives/image_view.h"

struct ResultsData;
struct MY_CAR;
class Cmp;
class Analyze;

// One side's current lane line and the marking that carries it.
struct LaneTrack {
  int lowX, lowY;  // lower end of the marking (work image, truncated)
  int upX, upY;    // upper end of the marking
  float bottomX, bottomY;  // bottom point of this side's lane line
  float topX, topY;        // common top point
  bool solid;              // the marking was a continuous line
  int framesSinceSolid;    // 999 at start
  float angle;  // marking angle (getLaneAngle of its segment), degrees
};

// One accepted lane geometry of the history ring.
struct LANES_HISTORY {
  float leftY, leftX;
  float rightY, rightX;
  float topY, topX;
  short speed;
  short side;  // 0 both lines new, 1 the left one, 2 the right one
  short mode;
  float topAngle;  // angle between the two lines at the top point, degrees
  float slopeLeft, slopeRight;  // -999 when the line is vertical
  float angleLeft, angleRight;  // from the horizontal, 0..90 degrees
  bool leftSolid, rightSolid;

  void setLane(float leftX, float leftY, float rightX, float rightY, float topX,
               float topY, int speed, int mode, int side, float topAngle);
  void reset();
};

// Everything one call of findLanes hands from one step to the next; it lives
// on the stack of findLanes.
struct LaneFrame;

class FindLanes {
 public:
  enum { kHistorySize = 200, kMaxCandidates = 20, kRowBands = 1024 / 4 + 1 };

  FindLanes(int width, int height, unsigned char* workBuffer);
  ~FindLanes();
  FindLanes(const FindLanes&) = delete;
  FindLanes& operator=(const FindLanes&) = delete;

  // One frame; horizonX/horizonY are the engine's horizon point (full
  // resolution), read and updated. Always returns 1.
  int findLanes(unsigned int* frame, int& horizonX, int& horizonY);
  void drawLanesDebug(unsigned int* frame, int width);

  // Lowest row down to which smooth blue sky reaches in the middle third.
  float preLaneCenterY(const CmpIplImage& colour, int row);

  int chooseLaneCandidates(const CmpIplImage& colour, Analyze* labels,
                           int& count, Cmp** out, int a, int b, int c);
  void getAnotherComp(const CmpIplImage& work, Cmp* k, Analyze* labels,
                      double topAngle);
  // Puts the best left and the best right marking first among the
  // f.candCount entries of `candidates`, and drops the ones that disagree
  // with the lines they would continue.
  void orderCandidates(LaneFrame& f);

  // Appends the entry just written at historyNext.
  void appendHistory();
  // Slot of the entry k entries older than the newest one, or -1 when the
  // history holds no such entry.
  int historySlot(int k) const;

  // The lane-departure value of one frame from the f.candCount entries of
  // `candidates` and the live components of f.labels; the last step of
  // findLanes, public so that its rules can be driven one at a time.
  void laneDeparture(LaneFrame& f);

  // The edge mask of the frame in f's views and its components (f.labels),
  // with the rows, threshold and counts it chose left in f; false when the
  // frame is too busy and gives up early. A step of findLanes, public so
  // that its rules can be driven one at a time.
  bool buildEdgeMask(LaneFrame& f, int& horizonX, int& horizonY);

  // Pairs the first two of the f.candCount entries of `candidates`, or
  // follows a single line with the first; true when a geometry was
  // accepted. A step of findLanes, public so that its rules can be driven
  // one at a time on a hand-made candidate.
  bool trackLanes(LaneFrame& f, int& horizonX, int& horizonY);

  // Sized for the tallest picture the engine accepts (1000 rows); every
  // band index goes through the clamped accessors.
  int rowEdgeCount[kRowBands];
  LANES_HISTORY history[kHistorySize];
  LaneTrack tracks[2];
  LaneTrack prevTracks[2];
  unsigned char* externalBuffer;
  bool firstFrame;
  int leftLaneAge, rightLaneAge;
  MY_CAR* car;
  int roadRedLevel;
  bool joined[2];
  float startLanes[6];
  Cmp* candidates[kMaxCandidates];
  int roadHistogram[26];
  int scale;
  int maxTopY;
  int historyNext;
  int historyCount;
  int historyLast;
  int markLevel[2];
  int acceptedLevel[2];
  unsigned char* gray;
  int firstHorizon[2];  // row, column
  int edgeContrast;
  int horizon[2];  // row, column
  int framesSincePair;
  int frameCount;
  bool departing;
  float lastLdw;
  int framesSinceSide[2];
  float laneAngle[2];
  float skyHorizonY;
  float leftX, rightX, topX, leftY, rightY, topY;
  int height, width;
  int speed;
  int mode;
  MyRect carRect;
  bool lanesSeen;
  int departureSide;
  int departureFrames;
  int cropWidth, cropHeight;
  unsigned char* edgeMask;
  ResultsData* results;
  MovingAverage avgPubTopY, avgPubTopX, avgPubLeftX, avgPubRightX;
  MovingAverage longTopY, longTopX;
  MovingAverage avgHorizonY, avgHorizonX;
  MovingAverage avgLeftY, avgLeftX, avgRightY, avgRightX, avgTopY, avgTopX;
  int visorCount;

 private:
  // The edge mask's labelling, restarted every frame: its buffers are kept.
  std::unique_ptr<Analyze> maskLabels_;

  // Frame start and horizon upkeep.
  void startFrame(LaneFrame& f, int& horizonX, int& horizonY);
  void correctHorizon(LaneFrame& f, int& horizonX, bool dropWhenOutside);
  void updateSkyHorizon(LaneFrame& f, int horizonY);
  void closeFrame(LaneFrame& f, int& horizonX, int& horizonY);
  void publishLanes();
  void publishNoLanes();
  float sideAngle(int side) const;

  int thresholdFor(LaneFrame& f, int bottom);
  void cutMaskRow(const LaneFrame& f, int row);

  float lineDistance(const LaneFrame& f, Cmp* c) const;

  // Pairing and single line; true when a geometry was accepted.
  bool tryPair(LaneFrame& f, Cmp* a, Cmp* b, int& horizonX, int& horizonY);
  bool trySingle(LaneFrame& f, Cmp* c, int& horizonX, int& horizonY);
  bool topFitsFollowedCar(const LaneFrame& f, float x, float y) const;
  bool flatOnFreshSide(const LaneFrame& f, Cmp* c, int side) const;
  void storeTrack(LaneFrame& f, Cmp* c, int side);
  void pushLaneWindows();
  // The six lane floats, in the order leftX, leftY, rightX, rightY, topX, topY.
  void saveLanes(float* out) const;
  void restoreLanes(const float* in);
  void publishAccepted();
  void moveWorkingHorizon(LaneFrame& f, float x, float y, int& horizonX,
                          int& horizonY);

  // Lane-departure value.
  void raiseDeparture(LaneFrame& f, Cmp* m, double ang, double opp,
                      bool solidSign);
};

// Work-image distance between the ends of a candidate's segment and the lane
// line from (x1, y1) to (x2, y2): the larger of the two.
float segmentLineDistance(Cmp* c, float x1, float y1, float x2, float y2);

// Labels a work-image edge mask into lane-marking components over rows
// top..bottom - 1, 20 columns in from each side, lowest components first;
// `labels` is restarted on the mask.
void labelLaneMask(Analyze& labels, unsigned char* mask, int width, int height,
                   int top, int bottom);

// Edge point of the lane mask at (x, y) of a full-resolution gray view
// (clamped reads): brighter than `thr`, and the pixel two up and left minus
// the one two down and right, or two up and right minus two down and left,
// above `contrast`.
bool isLaneEdge(const CmpIplImage& gray, int x, int y, int thr, int contrast);
// isLaneEdge on the samples first, first + step, ... below `end` of row y:
// out[k] (when out is given) is `mark` for an edge point and 0 otherwise;
// returns the number of edge points. Rows of samples whose columns +-2 lie
// inside the picture are read through row pointers, a block at a time.
int laneEdgeRow(const CmpIplImage& gray, int y, int first, int end, int step, int thr,
                int contrast, unsigned char mark, unsigned char* out);

// Strength of a departure over a marking at `ang` degrees when the other lane
// line stands at `opp`: at least 1; 0 (no value) when `opp` is not positive.
int departureValue(double ang, double opp);

#endif
