/*
 * Runs the lane detector one frame at a time and keeps its state between frames. The constructor
 * sets every position to -1, clears the arrays and moving-average windows, and borrows the
 * caller's work buffer as the edge mask. findLanes runs a fixed chain over one stack LaneFrame:
 * startFrame, buildEdgeMask, chooseLaneCandidates, orderCandidates, trackLanes, closeFrame and
 * laneDeparture, each reading what the previous step left in it. Accepted geometries go into a
 * ring of 200 LANES_HISTORY entries through setLane and appendHistory, and historySlot reads back
 * at most the 20 newest. publishLanes and publishNoLanes write the result, doubled to full
 * resolution, into ResultsData.
 */
#include "engine/lanes/find_lanes.h"

#include <cmath>
#include <cstring>

#include "engine/primitives/results_data.h"
#include "engine/lanes/lane_frame.h"
#include "engine/lanes/lane_math.h"
#include "engine/primitives/buffer_access.h"
#include "engine/primitives/cmp.h"
#include "engine/primitives/components.h"

using velmora::entryAt;

// Thin readers that pick the work, full gray or colour view out of a LaneFrame and hand the
// coordinates on unchanged.
int workGray(const LaneFrame& f, int x, int y) { return grayAt(f.work, x, y); }
int fullGray(const LaneFrame& f, int x, int y) {
  return grayAt(f.grayFull, x, y);
}
const unsigned char* colourPixel(const LaneFrame& f, int x, int y) {
  return colorAt(f.colour, x, y);
}

void LANES_HISTORY::setLane(float lx, float ly, float rx, float ry, float tx,
                            float ty, int spd, int md, int sd, float angle) {
  leftX = lx;
  leftY = ly;
  rightX = rx;
  rightY = ry;
  topX = tx;
  topY = ty;
  speed = static_cast<short>(spd);
  side = static_cast<short>(sd);
  mode = static_cast<short>(md);
  topAngle = angle;
  const float dxL = tx - lx;
  const float dxR = tx - rx;
  // A vertical line has no slope, so -999 marks it. Example: top (100,50) and left end (40,170)
  // give (50-170)/60 = -2.
  slopeLeft = dxL != 0 ? (ty - ly) / dxL : -999.0f;
  slopeRight = dxR != 0 ? (ty - ry) / dxR : -999.0f;
  const double kDeg = 180.0 / M_PI;
  // The angle is measured from the horizontal and folded into 0..90 by fabs, and the equal-x case
  // is answered before it can divide by zero. For the example above, atan(-120/60) is about -63.4
  // degrees, stored as 63.4.
  angleLeft = tx == lx ? 90.0f
                       : static_cast<float>(std::fabs(
                             std::atan(double(ty - ly) / double(tx - lx)) * kDeg));
  angleRight = tx == rx ? 90.0f
                        : static_cast<float>(std::fabs(
                              std::atan(double(ty - ry) / double(tx - rx)) * kDeg));
  // A new entry starts with both lines not solid.
  leftSolid = false;
  rightSolid = false;
}

void LANES_HISTORY::reset() {
  // Only the positions, the top angle and the three shorts return to -1. Slopes, side angles and
  // solid flags keep what they held before.
  leftY = leftX = rightY = rightX = topY = topX = -1.0f;
  topAngle = -1.0f;
  speed = side = mode = -1;
}

FindLanes::FindLanes(int w, int h, unsigned char* workBuffer) {
  // Start from a fully defined object: the look-backs of the departure
  // value read angle fields that an entry reset alone leaves unset.
  std::memset(rowEdgeCount, 0, sizeof rowEdgeCount);
  std::memset(static_cast<void*>(history), 0, sizeof history);
  std::memset(static_cast<void*>(tracks), 0, sizeof tracks);
  std::memset(static_cast<void*>(prevTracks), 0, sizeof prevTracks);
  externalBuffer = nullptr;
  car = nullptr;
  roadRedLevel = 0;
  joined[0] = joined[1] = false;
  for (float& s : startLanes) s = -1.0f;
  for (Cmp*& c : candidates) c = nullptr;
  std::memset(roadHistogram, 0, sizeof roadHistogram);
  gray = nullptr;
  edgeContrast = 12;
  horizon[0] = horizon[1] = -1;
  firstHorizon[0] = firstHorizon[1] = -1;
  lastLdw = 0.0f;
  laneAngle[0] = laneAngle[1] = 0.0f;
  speed = 0;
  mode = 0;
  carRect = MyRect{0, 0, 0, 0};
  cropWidth = cropHeight = 0;
  results = nullptr;

  for (LaneTrack& t : tracks) {
    t.solid = false;
    // Matches the 999 start value of LaneTrack::framesSinceSolid, so no side counts as recently
    // solid on the first frame.
    t.framesSinceSolid = 999;
  }
  // prevTracks begins as an exact copy of the cleared tracks.
  prevTracks[0] = tracks[0];
  prevTracks[1] = tracks[1];

  avgPubTopY.clear(12);
  avgPubTopX.clear(12);
  avgPubLeftX.clear(12);
  avgPubRightX.clear(12);
  longTopY.clear(1000);
  longTopX.clear(1000);
  avgHorizonY.clear(64);
  avgHorizonX.clear(8);
  avgLeftY.clear(40);
  avgLeftX.clear(40);
  avgRightY.clear(40);
  avgRightX.clear(40);
  avgTopY.clear(40);
  avgTopX.clear(40);

  firstFrame = true;
  height = h;
  width = w;
  framesSincePair = 9999;
  scale = 2;
  // The limit is 92% of the work-image height. Example: h = 720 gives 360 * 92 / 100 = 331 in
  // integer arithmetic.
  maxTopY = (h / 2) * 92 / 100;

  historyNext = 0;
  historyCount = 0;
  historyLast = -1;
  markLevel[0] = markLevel[1] = 0;
  acceptedLevel[0] = acceptedLevel[1] = 0;
  leftLaneAge = rightLaneAge = 200;
  frameCount = 0;
  departing = false;
  leftX = rightX = topX = leftY = rightY = topY = -1.0f;
  framesSinceSide[0] = framesSinceSide[1] = 0;
  skyHorizonY = -1.0f;

  for (LANES_HISTORY& e : history) e.reset();

  lanesSeen = false;
  departureSide = 2;
  departureFrames = 0;
  // The mask is the caller's buffer, and the defaulted destructor never frees it, so it must
  // outlive this object.
  edgeMask = workBuffer;
  visorCount = 0;
}

FindLanes::~FindLanes() = default;

void FindLanes::appendHistory() {
  // historyLast names the slot just written, and historyNext wraps modulo kHistorySize.
  historyLast = historyNext;
  historyNext = (historyNext + 1) % kHistorySize;
  // Caps the count: past 199 it is reset to 210 and then incremented, so it settles at 211.
  // historySlot only compares it with 20.
  if (historyCount > 199) historyCount = 210;
  historyCount += 1;
}

int FindLanes::historySlot(int k) const {
  // Never look further back than what has been written (nor past 20).
  const int depth = historyCount < 20 ? historyCount : 20;
  if (historyLast < 0 || k < 0 || k >= depth) return -1;
  // Adding kHistorySize keeps the operand non-negative before the modulo. Example: historyLast 3
  // and k 5 give (3 + 200 - 5) % 200 = 198.
  return (historyLast + kHistorySize - k) % kHistorySize;
}

void FindLanes::drawLanesDebug(unsigned int* frame, int w) {
  // Nothing is drawn until a top point and a right line exist. Each line is magenta when its side
  // is joined and yellow otherwise.
  if (!(topY > 0) || rightY == -1.0f || frame == nullptr) return;
  const unsigned int magenta = 0xFFFF00FFu;
  const unsigned int yellow = 0xFFFFFF00u;
  drawLine(frame, w / 2, laneInt(leftX), laneInt(leftY), laneInt(topX),
           laneInt(topY), joined[0] ? magenta : yellow, 2, height);
  drawLine(frame, w / 2, laneInt(rightX), laneInt(rightY), laneInt(topX),
           laneInt(topY), joined[1] ? magenta : yellow, 2, height);
}

void FindLanes::publishLanes() {
  if (results == nullptr) return;
  // Work-image floats are doubled to full resolution and truncated. Example: leftX 123.7 becomes
  // 247.4, published as 247.
  results->laneLeftX = laneInt(2.0f * leftX);
  results->laneRightX = laneInt(2.0f * rightX);
  results->horizonX = laneInt(2.0f * topX);
  results->horizonY = laneInt(2.0f * topY);
}

void FindLanes::publishNoLanes() {
  if (results == nullptr) return;
  // -1 is the published "not found" value for all four fields.
  results->laneLeftX = -1;
  results->laneRightX = -1;
  results->horizonX = -1;
  results->horizonY = -1;
}

float FindLanes::sideAngle(int side) const {
  const float x = side == 0 ? leftX : rightX;
  const float y = side == 0 ? leftY : rightY;
  // The angle of one side's line between its bottom point and the common top.
  return static_cast<float>(getLaneAngle(topY, topX, y, x));
}

void settleSide(Cmp* k) {
  // Without a defined slope the side is left as it was. Otherwise the segment is right side (1)
  // when its first end lies left of its second.
  if (!slopeDefined(k->slope)) return;
  k->laneSide = k->lineX1 < k->lineX2 ? 1 : 0;
}

float segmentLineDistance(Cmp* c, float x1, float y1, float x2, float y2) {
  const float d1 = distanceFromLine(laneInt(c->lineX1), laneInt(c->lineY1), x1,
                                    y1, x2, y2);
  const float d2 = distanceFromLine(laneInt(c->lineX2), laneInt(c->lineY2), x1,
                                    y1, x2, y2);
  // Taking the larger distance means a segment counts as near the line only when both of its ends
  // are.
  return d1 > d2 ? d1 : d2;
}

int FindLanes::findLanes(unsigned int* frame, int& horizonX, int& horizonY) {
  // Missing inputs return 1 as well, so the return value never tells the caller whether lanes were
  // processed.
  if (frame == nullptr || gray == nullptr || results == nullptr ||
      edgeMask == nullptr || car == nullptr)
    return 1;
  LaneFrame f;
  f.frame = frame;
  startFrame(f, horizonX, horizonY);
  // A busy frame stops here. Candidates, tracking, closeFrame and the departure value are all
  // skipped for it, and results are not written.
  if (buildEdgeMask(f, horizonX, horizonY)) {
    // The scale goes in as the divisor a, the horizon column on the work image as b, and 1 as c.
    chooseLaneCandidates(f.colour, f.labels, f.candCount, candidates, scale,
                         f.hxHalf, 1);
#ifdef VELMORA_LANE_TRACE
    LTRACE("mask n=%d thr=%d ec=%d maskTop=%d lower=%d comps=%d cands=%d\n", f.n, f.thr,
           edgeContrast, f.maskTop, f.lower, f.labels->compCount, f.candCount);
    for (int i = 0; i < f.labels->compCount; ++i) {
      Cmp* k = f.labels->comps[i];
      LTRACE("  comp %d lab %d box %d,%d-%d,%d S %d D %.1f side %d seg (%.1f,%.1f)-(%.1f,%.1f) s %.3f\n", i,
             k->label, k->minx, k->miny, k->maxx, k->maxy, k->Size(), k->Distance(), k->laneSide,
             k->lineX1, k->lineY1, k->lineX2, k->lineY2, k->slope);
    }
#endif
    orderCandidates(f);
#ifdef VELMORA_LANE_TRACE
    for (int i = 0; i < f.candCount; ++i)
      LTRACE("  cand %d side %d S %d pld %.1f\n", i, candidates[i]->laneSide,
             candidates[i]->Size(), candidates[i]->prevLineDistance);
#endif
    // The accepted flag is what closeFrame and laneDeparture read to tell a tracked frame from a
    // lost one.
    f.accepted = trackLanes(f, horizonX, horizonY);
    closeFrame(f, horizonX, horizonY);
    laneDeparture(f);
  }
  f.labels = nullptr;
  return 1;
}
