// Pairing of the candidates, the top point and the lane tracks.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/results_data.h"
#include "engine/lanes/find_lanes.h"
#include "engine/lanes/lane_frame.h"
#include "engine/lanes/lane_math.h"
#include "engine/primitives/components.h"
#include "engine/primitives/day_night.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/my_car.h"

namespace {

// A candidate's fitted segment as a line y = k + s x.
struct Segment {
  float x1, y1, x2, y2;  // upper, lower end
  double s, k;
  bool defined;
};

Segment segmentOf(Cmp* c) {
  Segment g{c->lineX1, c->lineY1, c->lineX2, c->lineY2, c->slope, 0, false};
  g.defined = slopeDefined(c->slope);
  if (g.defined) g.k = g.y1 - g.s * g.x1;
  return g;
}

double columnAt(const Segment& g, double row) { return (row - g.k) / g.s; }

bool insideAnyShift(Cmp* c, const Segment& g) {
  for (int dx : {0, -2, 2})
    if (c->insideLine(laneInt(g.x1) + dx, laneInt(g.y1), laneInt(g.x2) + dx,
                      laneInt(g.y2)))
      return true;
  return false;
}

// Lane width bound (work image) beyond which the long-term column test of a
// single re-detected line is not needed: the previous lanes were that wide.
constexpr float kWideLanes = 250.0f;

}  // namespace

void FindLanes::saveLanes(float* out) const {
  out[0] = leftX;
  out[1] = leftY;
  out[2] = rightX;
  out[3] = rightY;
  out[4] = topX;
  out[5] = topY;
}

void FindLanes::restoreLanes(const float* in) {
  leftX = in[0];
  leftY = in[1];
  rightX = in[2];
  rightY = in[3];
  topX = in[4];
  topY = in[5];
}

void FindLanes::publishAccepted() {
  publishLanes();
  longTopY.push(static_cast<float>(results->horizonY));
  longTopX.push(static_cast<float>(results->horizonX));
  avgPubTopY.push(static_cast<float>(results->horizonY));
  avgPubTopX.push(static_cast<float>(results->horizonX));
  avgPubLeftX.push(static_cast<float>(results->laneLeftX));
  avgPubRightX.push(static_cast<float>(results->laneRightX));
  results->horizonY = laneInt(avgPubTopY.average());
  results->horizonX = laneInt(avgPubTopX.average());
  results->laneLeftX = laneInt(avgPubLeftX.average());
  results->laneRightX = laneInt(avgPubRightX.average());
}

void FindLanes::pushLaneWindows() {
  if (joined[0] || joined[1]) {
    for (MovingAverage* w : {&avgTopX, &avgTopY, &avgRightX, &avgRightY,
                             &avgLeftX, &avgLeftY})
      w->clear(w->size);
  }
  avgTopX.push(topX);
  avgTopY.push(topY);
  avgRightX.push(rightX);
  avgRightY.push(rightY);
  avgLeftX.push(leftX);
  avgLeftY.push(leftY);
}

void FindLanes::storeTrack(LaneFrame& f, Cmp* c, int side) {
  (void)f;
  LaneTrack& t = tracks[side];
  t.lowX = laneInt(c->lineX2);
  t.lowY = laneInt(c->lineY2);
  t.upX = laneInt(c->lineX1);
  t.upY = laneInt(c->lineY1);
  t.solid = c->solid;
  t.topX = topX;
  t.topY = topY;
  t.bottomX = side == 0 ? leftX : rightX;
  t.bottomY = side == 0 ? leftY : rightY;
  t.angle = static_cast<float>(getLaneAngle(c->lineY1, c->lineX1, c->lineY2, c->lineX2));
  c->used = true;
  if (historyLast >= 0) {
    if (side == 0)
      history[historyLast].leftSolid = c->solid;
    else
      history[historyLast].rightSolid = c->solid;
  }
}

void FindLanes::moveWorkingHorizon(LaneFrame& f, float x, float y,
                                   int& horizonX, int& horizonY) {
  if ((std::fabs(y - f.refRow) < 40 || f.widthBefore > 220) && y < maxTopY &&
      y > 100) {
    horizonY = laneInt(2.0f * y) + f.nightPad;
    horizonX = laneInt(2.0f * x);
  }
}

// The followed car drives in the lane ahead: its lines cannot meet below the
// roof of a car confirmed there, nor swing their meeting point sideways away
// from it, and at night not below the rear lights of the car followed by
// them.
bool FindLanes::topFitsFollowedCar(const LaneFrame& f, float x, float y) const {
  const MyRect& cb = car->confirmedCarBox;
  if (cb.y >= 2 && cb.width > 0) {
    if (y > cb.y / 2 + 15) return false;
    const float middle = (cb.x + cb.width / 2) / 2.0f;
    if (std::fabs(x - middle) > 30 && std::fabs(topX - middle) <= 30) return false;
  }
  const MyRect& lights = car->nightLightsBox;
  if (f.isNightFrame && car->frameStartMode == 1 && lights.width > 0 &&
      lights.y >= 2 && y > lights.y / 2 + 10)
    return false;
  return true;
}

// At speed, a marking that lies much flatter than its side's line of the
// last frame on a side found only a few frames ago is more likely a shadow
// edge or a crossing marking than the lane line.
bool FindLanes::flatOnFreshSide(const LaneFrame& f, Cmp* c, int side) const {
  if (speed < 60) return false;
  const float ang = static_cast<float>(
      getLaneAngle(c->lineY1, c->lineX1, c->lineY2, c->lineX2));
  const float prev = side == 0 ? f.prevAngleLeft : f.prevAngleRight;
  return std::fabs(c->slopeAngle) < 31 && prev > ang + 10 && framesSinceSide[side] < 6;
}

bool FindLanes::trackLanes(LaneFrame& f, int& horizonX, int& horizonY) {
  const int n = f.candCount;
  if (n <= 0) return false;
  if (n >= 2 && candidates[0]->laneSide != candidates[1]->laneSide) {
    Cmp* a = candidates[0];
    Cmp* b = candidates[1];
    float x1, y1, x2, y2;
    a->Center();
    b->Center();
    a->getDirection(f.work, x1, y1, x2, y2);
    b->getDirection(f.work, x1, y1, x2, y2);
    const bool da = slopeDefined(a->slope), db = slopeDefined(b->slope);
    if (da && db) return tryPair(f, a, b, horizonX, horizonY);
    if (da) return trySingle(f, a, horizonX, horizonY);
    if (db) return trySingle(f, b, horizonX, horizonY);
    return false;
  }
  return trySingle(f, candidates[0], horizonX, horizonY);
}

bool FindLanes::tryPair(LaneFrame& f, Cmp* a, Cmp* b, int& horizonX,
                        int& horizonY) {
  const int W = width, H = height;
  const bool top = topY > 0;
  const bool night = f.isNightFrame;
  const int L = framesSinceSide[0], R = framesSinceSide[1];
  const int ageL = leftLaneAge, ageR = rightLaneAge;

  // Left marking first; refined directions.
  Cmp* left = a->laneSide == 0 ? a : b;
  Cmp* right = left == a ? b : a;
  float x1, y1, x2, y2;
  for (Cmp* c : {left, right}) {
    c->Center();
    if (c->Distance() > 40) c->getSpecialDirectionBig();
    c->getDirection(f.work, x1, y1, x2, y2);
    settleSide(c);
  }
  const Segment gL = segmentOf(left), gR = segmentOf(right);
  if (!gL.defined || !gR.defined) return false;

  // Angle between the lines at their meeting point, new and last frame's.
  const double uG = topAngleOf(gR.s, gL.s);
  double vc = 0;
  if (top)
    vc = 180 - std::fabs(degrees(std::atan(double(topY - rightY) / (topX - rightX)))) -
         std::fabs(degrees(std::atan(double(topY - leftY) / (topX - leftX))));

  // Long markings.
  auto isLong = [&](Cmp* c) {
    return top && c->Distance() > 23 && c->Size() / c->Dy1() < 6;
  };
  const bool bothLong = L > 50 || R > 50;
  const bool longL = bothLong || isLong(left), longR = bothLong || isLong(right);
  const bool longRun = L > 60 || R > 60;

  // Jump against the continuous lines of the history.
  bool jump = false;
  if (top) {
    bool far = false;
    int k;
    for (k = 0; k < 20; ++k) {
      const int s = historySlot(k);
      if (s < 0) break;
      if (history[s].leftSolid) {
        far = history[s].leftX - columnAt(gL, leftY) > 20;
        break;
      }
    }
    if (!far)
      for (k = 0; k < 20; ++k) {
        const int s = historySlot(k);
        if (s < 0) break;
        if (history[s].rightSolid) {
          far = columnAt(gR, rightY) - history[s].rightX > 20;
          break;
        }
      }
    jump = uG - vc > 10 && far;
    if (departing &&
        (std::fabs(columnAt(gL, H / 2 - 1) - leftX) > 100 ||
         std::fabs(columnAt(gR, H / 2 - 1) - rightX) > 100))
      jump = true;
    if (vc < 100 && (night || !(departing || uG - vc > 20))) jump = false;
    if (vc < 80 && (night || (!departing && uG - vc <= 20))) jump = false;
  }

  // The pair as a geometry.
  if (!(longRun || ((!jump || (!departing && vc < 80) || speed <= 59) &&
                    (uG >= 85 || vc - uG <= 30))))
    return false;
  if (!(uG > 70)) return false;
  {
    const Pixel cl = left->Center(), cr = right->Center();
    const unsigned char* p =
        colourPixel(f, std::min(W - 20, cl.x + cr.x), 2 * cl.y);
    if (p[0] > 249) return false;
  }
  if (!(std::fabs(gL.x2 - gL.x1) > 4 && std::fabs(gR.x2 - gR.x1) > 4)) return false;
  if ((gL.x2 < gL.x1 && gR.x2 < gR.x1) || (gL.x2 > gL.x1 && gR.x2 > gR.x1))
    return false;
  auto lineLike = [&](Cmp* c, const Segment& g, bool isLongC) {
    return isLongC || insideAnyShift(c, g) || c->strong ||
           (c->Size() > 200 && c->Size() / c->Distance() < 3);
  };
  if (!lineLike(left, gL, longL) || !lineLike(right, gR, longR)) return false;
  if (!(gR.x2 - gL.x2 < 360 || framesSincePair > 30)) return false;
  if (!(std::fabs(gL.s - gR.s) > 0.01)) return false;
  const double xm = (gR.k - gL.k) / (gL.s - gR.s);
  const double ym = gL.k + gL.s * xm;
  if (!(xm >= 0 && xm <= W / 2 && ym >= 0 && ym <= H / 2 && ym <= gL.y2 &&
        ym <= gR.y2))
    return false;
  const float x = static_cast<float>(xm), y = static_cast<float>(ym);

  // Top-point tests.
  int thr2 = f.thr2;
  float by = 30, bw = 25;
  if (!(L <= 30 && R <= 30)) {
    by = bw = 70;
    thr2 = std::max(thr2, 100);
  }
  if (!top && (L > 30 || R > 30)) {
    by = bw = 100;
    thr2 = std::max(thr2, 120);
  }
  if (top && ((ageL <= 2 && ageR <= 2) || isBridge)) thr2 = 15;
  if (top) {
    const bool nearPrev = std::fabs(y - topY) < by && std::fabs(x - topX) < bw;
    const bool nearLong = longTopX.count > 0 && std::fabs(y - topY) < by &&
                          std::fabs(x - longTopX.average() / 2) < bw;
    if (!nearPrev && !nearLong) return false;
  } else {
    const bool nearHorizon =
        std::fabs(y - f.refRow) < by && std::fabs(x - f.hxHalf) < bw + 5;
    if (!nearHorizon && std::hypot(x - f.hxHalf, y - f.refRow) >= thr2) return false;
  }
  const int wh = H / 2;
  if (topY < 0 && (left->maxy < wh - 90 || right->maxy < wh - 90)) return false;
  if (std::fabs(x - topX) > 25 && longTopX.count > 100 &&
      std::fabs(longTopX.average() / 2 - x) > 30)
    return false;
  if (!top && (std::fabs(left->slopeAngle) > 60 || std::fabs(right->slopeAngle) > 60))
    return false;
  const float d = std::hypot(x - f.hxHalf, y - f.refRow);
  if (d > thr2 + 2) return false;
  const bool near = d <= 20;
  const float prevMin = f.prevAngleMin;
  const float prevMax = std::max(f.prevAngleLeft, f.prevAngleRight);
  const MyRect& sb = car->shadowBox;
  const int sc = car->scale[0] > 0 ? car->scale[0] : 1;
  const float shadowMid = sc * (sb.x + sb.width / 2) / 2.0f;
  if (!night && top && !near &&
      !(longRun && 2 * (rightX - leftX) > W + 20 && prevMin < 20 && prevMax < 50) &&
      car->shadowConfirmCount > 0 && std::fabs(x - shadowMid) > 20)
    return false;
  const bool flat = std::fabs(left->slopeAngle) < 23 || std::fabs(right->slopeAngle) < 23;
  // The road cannot vanish well inside the sky, lanes or not.
  if (skyHorizonY > 0 && y < skyHorizonY / 2 - by - 10) return false;
  if (top) {
    if (std::hypot(x - topX, y - topY) > 50 && flat && prevMin > 30) return false;
    if (!near && ageL <= 9 && ageR <= 9 && flat && prevMin > 28) return false;
  }
  if ((vc >= 95 || (ageL <= 20 && ageR <= 20) || (!left->solid && !right->solid)) &&
      std::fabs(vc - uG) > 10 && (ageL < 3 || ageR <= 2))
    return false;
  if (!night && !(longRun && prevMin < 20 && prevMax > 55) &&
      car->frameStartMode == 0 && car->shadowConfirmCount >= 21 &&
      std::fabs(x - shadowMid) > 20)
    return false;
  if (!top && !(right->maxx - left->minx > 109)) return false;
  if (top) {
    if (right->prevLineDistance > 40 && !(R > 9)) return false;
    if (left->prevLineDistance > 40 && L < 10) return false;
    if (std::fabs(topX - x) > 14 && R < 4 && L < 4 &&
        (left->Distance() < 18 || right->Distance() < 18))
      return false;
    if (topY - y > 8 && !(L > 2)) return false;
    if (!topFitsFollowedCar(f, x, y)) return false;
    // The road vanishes at about the same row drive after drive: a top row
    // that jumps more than 10 rows to more than 25 rows off the long-term
    // row is more likely two crossing markings.
    if (longTopY.count > 100 && std::fabs(y - longTopY.average() / 2) > 25 &&
        std::fabs(y - topY) > 10)
      return false;
    // A side carried by a continuous line does not turn by more than 16
    // degrees from one frame to the next.
    for (int s = 0; s < 2; ++s) {
      Cmp* c = s == 0 ? left : right;
      const float ang = static_cast<float>(
          getLaneAngle(c->lineY1, c->lineX1, c->lineY2, c->lineX2));
      if (prevTracks[s].solid && std::fabs(ang - prevTracks[s].angle) > 16) return false;
    }
    // The last three rows reject only at 60 km/h and over, each of them
    // (the speed bounds all three, not the first alone): at speed the
    // lines move little from frame to frame, so a flat marking on a fresh
    // side, a top point that moves more than 12 both ways at once and,
    // without a top point, lines meeting at under 77 degrees are taken for
    // something else than the lanes.
    if (flatOnFreshSide(f, left, 0) || flatOnFreshSide(f, right, 1)) return false;
    if (speed >= 60 && std::fabs(x - topX) > 12 && std::fabs(y - topY) > 12 &&
        prevMin < 25 && cropWidth == 0)
      return false;
  } else if (speed >= 60 && uG < 77) {
    return false;
  }

  // Accept.
  if (!(y < maxTopY && H / 5.33 < y + cropHeight / 2.0)) return false;
  float saved[6];
  saveLanes(saved);
  topX = x;
  topY = y;
  leftX = gL.x2;
  leftY = gL.y2;
  rightX = gR.x2;
  rightY = gR.y2;
  if (leftX > rightX) {
    std::swap(leftX, rightX);
    std::swap(leftY, rightY);
  }
  if (gL.s != 0 && gR.s != 0) {
    const int row = (H - 1) / 2;
    leftY = rightY = static_cast<float>(row);
    leftX = static_cast<float>(columnAt(gL, row));
    rightX = static_cast<float>(columnAt(gR, row));
  }
  const float laneWidth = rightX - leftX;
  const float minWidth = wh - y > 100 ? cropWidth + 130.0f : 130.0f;
  bool reject = (rightX > 335 && std::fabs(right->slopeAngle) > 40 && !f.hadTop) ||
                laneWidth <= minWidth || laneWidth >= 2.0f * cropWidth + 390 ||
                y >= (H / 480.0) * 410.0 / 2.0;
  if (!night && !f.hadTop &&
      std::abs(left->MaxCmp(f.work) - right->MaxCmp(f.work)) >= 91 &&
      topY > 0.6 * (H / 2))
    reject = true;
  if (reject) {
    restoreLanes(saved);
    return false;
  }

  publishAccepted();
  history[historyNext].setLane(leftX, leftY, rightX, rightY, topX, topY, speed,
                               mode, 0, static_cast<float>(uG));
  appendHistory();
  framesSinceSide[0] = framesSinceSide[1] = 0;
  markLevel[0] = acceptedLevel[0] = left->MaxCmpExt(f.work);
  markLevel[1] = acceptedLevel[1] = right->MaxCmpExt(f.work);
  left->role = 1;
  right->role = 1;
  if (left->Distance() < 38) getAnotherComp(f.work, left, f.labels, uG);
  if (right->Distance() < 38) getAnotherComp(f.work, right, f.labels, uG);
  storeTrack(f, left, 0);
  storeTrack(f, right, 1);
  pushLaneWindows();
  moveWorkingHorizon(f, x, y, horizonX, horizonY);
  return true;
}

bool FindLanes::trySingle(LaneFrame& f, Cmp* c, int& horizonX, int& horizonY) {
  if (!(topY > 0)) return false;
  const int W = width, H = height;
  const bool night = f.isNightFrame;
  const int L = framesSinceSide[0], R = framesSinceSide[1];
  const int ageL = leftLaneAge, ageR = rightLaneAge;

  // The marking's line and last frame's line of the other side.
  c->Min(f.work);
  c->Center();
  float x1, y1, x2, y2;
  c->getDirection(f.work, x1, y1, x2, y2);
  const Segment g = segmentOf(c);
  const bool isRight = g.x2 > g.x1;
  const int side = isRight ? 1 : 0;
  const float otherX = isRight ? leftX : rightX;
  const float otherY = isRight ? leftY : rightY;
  if (topX == otherX || !g.defined) return false;
  const double sO = double(topY - otherY) / (topX - otherX);
  if (!slopeDefined(static_cast<float>(sO))) return false;
  const double sN = g.s;

  // Angles between the lines at their meeting point, new and last frame's.
  // The helper measures each line's angle as run over rise, so rows go
  // first: that gives the angle between the lines, the same measure as uI
  // (columns first would give its supplement).
  const double uI = topAngleOf(sO, sN);
  const double rV = getAngle(leftY, leftX, rightY, rightX, topY, topX);

  // Jump against the history of c's side.
  bool jump = false;
  if (uI - rV > 10) {
    for (int k = 0; k < 20; ++k) {
      const int s = historySlot(k);
      if (s < 0) break;
      const LANES_HISTORY& e = history[s];
      if (isRight ? e.rightSolid : e.leftSolid) {
        jump = isRight ? columnAt(g, rightY) - e.rightX > 20
                       : e.leftX - columnAt(g, leftY) > 20;
        break;
      }
    }
  }
  if (rV < 100 && (night || (!departing && !(uI - rV > 20)))) jump = false;
  if (speed < 60) jump = false;
  if (rV < 80 && (night || (!departing && uI - rV <= 20))) jump = false;

  // Tiny pieces that would open the lines wide, and lines leaning the
  // same way, are not a lane.
  const float S = static_cast<float>(c->Size());
  const float D = c->Distance();
  const int sideAge = isRight ? ageR : ageL;
  const bool small = S <= 34 && uI - rV > 20 && uI > 119 && D < 13 && sideAge < 6;
  if ((std::atan(sN) > 0) == (std::atan(sO) > 0)) return false;
  if (departing) {
    if (small || (jump && !(rV < 80))) return false;
  } else if ((uI < 80 && rV - uI > 30) || small || (jump && !(rV < 80))) {
    return false;
  }

  // The marking must lean away from the other line.
  if (!(uI > 70 && uI < 140 && std::fabs(topX - otherX) > 4 &&
        std::fabs(g.x1 - g.x2) > 4))
    return false;
  if ((g.x2 < g.x1 && topX > otherX) || (g.x2 > g.x1 && topX < otherX)) return false;
  if (!c->strong && !insideAnyShift(c, g) && (D <= 25 || S > 89)) return false;

  // Meeting point with the other line.
  if (!(std::fabs(sN - sO) > 0.01)) return false;
  const double kO = topY - sO * topX;
  const double xm = (kO - g.k) / (sN - sO);
  const double ym = g.k + sN * xm;
  if (!(xm >= 0 && xm <= W / 2 && ym >= 0 && ym <= H / 2 && ym <= g.y2 &&
        ym <= otherY))
    return false;
  const float x = static_cast<float>(xm), y = static_cast<float>(ym);

  // How far the meeting point may move.
  int thr2 = f.thr2;
  float bz, bA;
  if (L > 30 && !isRight) {
    bz = bA = 50;
    thr2 = std::max(thr2, 100);
  } else if (R < 31 || !isRight) {
    bz = 20;
    bA = 17;
  } else {
    bz = bA = 50;
    thr2 = std::max(thr2, 100);
  }
  const int r1 = (ageL < 3 || ageR < 3 || isBridge) ? 15 : thr2;
  const int r2 = (ageL > 9 || ageR > 9) ? (isBridge ? 15 : r1) : 15;

  // Accept test and its narrowing.
  bool ab = (std::fabs(y - topY) < bz && std::fabs(x - topX) < bA) ||
            (longTopY.count > 500 && std::fabs(y - longTopY.average() / 2) < bz &&
             (std::fabs(x - longTopX.average() / 2) < bA ||
              f.widthBefore > kWideLanes)) ||
            std::hypot(x - f.hxHalf, y - f.refRow) < r2 / 2.0;
  if (ab && std::fabs(x - topX) > 15 && uI > 133 && uI > rV && sideAge < 10 && isRight)
    ab = false;
  if (ab && c->Dx() > 50 && c->Dx() / c->Dy1() > 6) ab = false;
  if (ab && longTopY.count > 0 && y > longTopY.average() / 2 + 25 && y > 165 &&
      std::fabs(c->slopeAngle) < 23)
    ab = false;
  if (ab && longTopX.count > 50) {
    const float lim = (topY - y > 10 && y > 190) ? 35.0f : 50.0f;
    if (std::fabs(x - longTopX.average() / 2) > lim) ab = false;
  }
  // A side found only in the last two frames cannot lift the top point by
  // more than 10 rows.
  if (ab && topY - y > 10 && framesSinceSide[side] <= 2) ab = false;
  if (ab && !topFitsFollowedCar(f, x, y)) ab = false;
  if (ab && flatOnFreshSide(f, c, side)) ab = false;
  // Right after a second marking was joined to a line, the angle between
  // the lines may not change by more than 10 degrees.
  {
    const float sideX = isRight ? rightX : leftX, sideY = isRight ? rightY : leftY;
    if (ab && topX != sideX) {
      const double before = topAngleOf(sO, double(topY - sideY) / (topX - sideX));
      if ((before >= 95 || (ageL <= 20 && ageR <= 20) || !c->solid) &&
          std::fabs(before - uI) > 10 && (ageL < 3 || ageR <= 2))
        ab = false;
    }
  }
  if (!(ab && (y < maxTopY || y < f.refRow + 20) && H / 7.33 < y + cropHeight / 2.0))
    return false;

  // New geometry.
  float saved[6];
  saveLanes(saved);
  topX = x;
  topY = y;
  if (isRight) {
    rightX = g.x2;
    rightY = g.y2;
  } else {
    leftX = g.x2;
    leftY = g.y2;
  }
  if (leftX > rightX) {
    std::swap(leftX, rightX);
    std::swap(leftY, rightY);
  }
  if (sN != 0 && sO != 0) {
    const int row = (H - 1) / 2;
    const float cx = static_cast<float>((row - g.k) / sN);
    const float ox = static_cast<float>((row - kO) / sO);
    leftY = rightY = static_cast<float>(row);
    leftX = isRight ? ox : cx;
    rightX = isRight ? cx : ox;
  }

  // Width test.
  float limit = (uI < 120 && H == 480) ? 140.0f : 130.0f;
  if (speed >= 60 && c->solid) {
    if (uI < 83)
      limit = 95;
    else if (uI < 90)
      limit = 120;
    else if (uI < 110)
      limit = 125;
  }
  const float laneWidth = rightX - leftX;
  const float minWidth = (y > 130 && H == 404) ? 120.0f : limit;
  if (laneWidth <= minWidth || laneWidth >= 2.0f * cropWidth + 390 ||
      (uI > 130 && ((x - leftX) * 3 < rightX - x || x - leftX > 3 * (rightX - x)))) {
    restoreLanes(saved);
    return false;
  }

  // Store, publish and track.
  history[historyNext].setLane(leftX, leftY, rightX, rightY, topX, topY, speed,
                               mode, isRight ? 2 : 1, static_cast<float>(uI));
  appendHistory();
  publishAccepted();
  framesSinceSide[side] = 0;
  markLevel[side] = acceptedLevel[side] = c->MaxCmpExt(f.work);
  c->role = 1;
  if (D < 36) getAnotherComp(f.work, c, f.labels, uI);
  storeTrack(f, c, side);
  pushLaneWindows();
  moveWorkingHorizon(f, x, y, horizonX, horizonY);
  return true;
}

void FindLanes::getAnotherComp(const CmpIplImage& work, Cmp* k, Analyze* labels,
                               double topAngle) {
  const int side = k->laneSide == 0 ? 0 : 1;
  if (joined[side] || labels == nullptr || labels->compCount <= 0) return;
  const float sx = side == 0 ? startLanes[0] : startLanes[2];
  const float sy = side == 0 ? startLanes[1] : startLanes[3];
  const float stx = startLanes[4], sty = startLanes[5];
  for (int i = 0; i < labels->compCount; ++i) {
    Cmp* o = labels->comps[i];
    if (o->label < 1 || o == k) continue;
    if (k->miny - o->maxy < 8) continue;
    if (!(o->maxx < k->minx || o->minx > k->maxx)) continue;
    if (o->truncated == 2) continue;
    if (!(o->Min(work) > k->Min(work) - 20)) continue;
    if (o->Size() < 26) continue;
    if (side == 1 ? o->minx < stx : o->maxx > stx) continue;
    if (o->miny > k->miny) continue;
    float x1, y1, x2, y2;
    o->getDirection(work, x1, y1, x2, y2);
    settleSide(o);
    if (o->laneSide != k->laneSide) continue;
    if (std::abs(k->miny - o->miny) < 11) continue;
    auto near = [&](float lx1, float ly1, float lx2, float ly2) {
      return distanceFromLine(laneInt(o->lineX1), laneInt(o->lineY1), lx1, ly1, lx2, ly2) < 6 &&
             distanceFromLine(laneInt(o->lineX2), laneInt(o->lineY2), lx1, ly1, lx2, ly2) < 6;
    };
    if (!near(k->lineX1, k->lineY1, k->lineX2, k->lineY2) &&
        !near(static_cast<float>(laneInt(sx)), static_cast<float>(laneInt(sy)),
              static_cast<float>(laneInt(stx)), static_cast<float>(laneInt(sty))))
      continue;

    // Refit through the four ends.
    const double xs[4] = {k->lineX1, k->lineX2, o->lineX1, o->lineX2};
    const double ys[4] = {k->lineY1, k->lineY2, o->lineY1, o->lineY2};
    double sxv = 0, syv = 0, sxy = 0, sxx = 0;
    for (int j = 0; j < 4; ++j) {
      sxv += xs[j];
      syv += ys[j];
      sxy += xs[j] * ys[j];
      sxx += xs[j] * xs[j];
    }
    const double den = 4 * sxx - sxv * sxv;
    if (den == 0) continue;
    const double s = (4 * sxy - sxv * syv) / den;
    const double b = (sxx * syv - sxv * sxy) / den;
    const float otherX = side == 0 ? rightX : leftX;
    const float otherY = side == 0 ? rightY : leftY;
    if (topX == otherX) continue;
    const double t = double(topY - otherY) / (topX - otherX);
    if (!(std::fabs(s - t) > 0.01 && std::fabs(s) > 0.35 && std::fabs(t) > 0.35 &&
          s != 0 && t != 0 && std::fabs(topAngle - topAngleOf(s, t)) < 20))
      continue;
    const double c = topY - t * topX;
    const double x = (c - b) / (s - t);
    const double y = b + s * x;
    if (!(std::fabs(stx - x) < 10 && std::fabs(sty - y) < 10)) continue;
    topX = static_cast<float>(x);
    topY = static_cast<float>(y);
    const float row = static_cast<float>((height - 1) / 2);
    leftY = rightY = row;
    const float kCol = static_cast<float>((row - b) / s);
    const float oCol = static_cast<float>((row - c) / t);
    if (side == 0) {
      leftX = kCol;
      rightX = oCol;
    } else {
      rightX = kCol;
      leftX = oCol;
    }
    joined[side] = true;
    if (side == 0)
      leftLaneAge = 0;
    else
      rightLaneAge = 0;
    return;
  }
}
