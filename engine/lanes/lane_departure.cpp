// The signed lane-departure value.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/results_data.h"
#include "engine/lanes/find_lanes.h"
#include "engine/lanes/lane_frame.h"
#include "engine/lanes/lane_math.h"
#include "engine/primitives/components.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/my_car.h"

namespace {

// Angle growth (degrees over about three accepted frames) that a steep
// marking must show before it counts as a crossing.
double growthBound(double ang, double ratio) {
  double bound = 3.35;
  if (ang > 47) bound = 2.76;
  if (ang > 60) bound = 2.2;
  if (ratio > 2.1) bound *= 0.8;
  if (ratio < 1.3) bound *= 1.5;
  return bound;
}

// The marking's lowest pixel: of its pixels on its lowest row, the middle
// one (the row may hold a few, across the paint's width). Its segment's
// lower end when the label image no longer shows it there.
Pixel lowestPixel(const Cmp* m) {
  int count = 0;
  for (int x = m->minx; x <= m->maxx; ++x) count += m->isMarked(m->maxy, x);
  int k = (count - 1) / 2;
  for (int x = m->minx; x <= m->maxx && count > 0; ++x)
    if (m->isMarked(m->maxy, x) && k-- == 0) return Pixel{x, m->maxy};
  return Pixel{laneInt(m->lineX2, 0), laneInt(m->lineY2, 0)};
}

double markingAngle(Cmp* m) {
  return getLaneAngle(m->lineY1, m->lineX1, m->lineY2, m->lineX2);
}

}  // namespace

int departureValue(double ang, double opp) {
  // Without the other line's angle there is no value.
  if (!(opp > 0) || !std::isfinite(ang)) return 0;
  const double v = (ang - 40) / 5 + (ang / opp - 1) * 10;
  if (!std::isfinite(v)) return 0;
  if (v < 1) return 1;
  return laneInt(v, 0);
}

void FindLanes::raiseDeparture(LaneFrame& f, Cmp* m, double ang, double opp,
                               bool solidSign) {
  (void)f;
  const int value = departureValue(ang, opp);
  if (value == 0) return;
  bool negative = laneAngle[0] > laneAngle[1];
  if (solidSign) negative = m->laneSide == 0;
  results->ldw = negative ? -value : value;
  results->ldwX1 = laneInt(2 * m->lineX1, 0);
  results->ldwY1 = laneInt(2 * m->lineY1, 0);
  results->ldwX2 = laneInt(2 * m->lineX2, 0);
  results->ldwY2 = laneInt(2 * m->lineY2, 0);
  if (!departing) departureSide = m->laneSide == 0 ? 0 : 1;
  departing = true;
  lastLdw = static_cast<float>(results->ldw);
  m->role = 2;
}

void FindLanes::laneDeparture(LaneFrame& f) {
  const int H = height;
  const bool night = f.isNightFrame;
  const bool top = topY > 0;
  const float angleLeft = top ? laneAngle[0] : 0.0f;
  const float angleRight = top ? laneAngle[1] : 0.0f;
  const CmpIplImage& work = f.work;
  const int n = f.candCount;

  // First pass: the candidates. Without a top point none raises a crossing,
  // but a long thin one still shows its side's line continuous.
  bool raisedHere = false;
  for (int i = 0; i < n; ++i) {
    Cmp* m = candidates[i];
    if (m->label < 1) continue;
    const float D = m->Distance();
    if (!(D > 0)) continue;
    if (D > 40) m->getSpecialDirectionBig();
    settleSide(m);
    m->getUpperAngle();
    m->CenterBox();
    const double ang = markingAngle(m);
    const int side = m->laneSide == 0 ? 0 : 1;
    const double opp = side == 0 ? angleRight : angleLeft;

    // Angle history of its side, newest first (skipping this frame's own
    // entry when the marking carried the accepted geometry).
    double hist[6];
    int nHist = 0;
    for (int k = m->used ? 1 : 0; k < 20 && nHist < 6; ++k) {
      const int s = historySlot(k);
      if (s < 0) break;
      hist[nHist++] = side == 0 ? history[s].angleLeft : history[s].angleRight;
    }

    float outMax = 0;
    const float special = m->laneUpOutSpecial(work, laneInt(topY), outMax);
    const int separator = m->laneUpCheckSeperator(work, laneInt(topY), laneInt(topX), 0.625f);
    const float S = static_cast<float>(m->Size());
    const float out = m->laneUpOut(work);
    const float in = m->laneUpIn(work);

    const double steep = topY > 170 ? 46 : (H == 404 ? 50 : 53);

    // A long thin marking is taken for a continuous line when the stretch
    // above its top looks the same all along (its strongest and weakest
    // rows differ little) or stands out from the road everywhere. The next
    // dash of a broken line in that stretch makes it uneven.
    LaneTrack& track = tracks[side];
    if (D > 35 && special != 999 &&
        (outMax - special < 1.5 || f.roadTexture + 1.5 < special) && S / D < 3) {
      m->solid = true;
      track.framesSinceSolid = 1;
    }
    if (m->used && m->prevLineDistance < 10 && track.framesSinceSolid <= 2 && D > 30 &&
        out > std::min(f.roadTexture + 1.5f, 6.0f))
      m->solid = true;
    if (night && m->used && m->prevLineDistance < 3 && track.framesSinceSolid <= 2 &&
        D > 45)
      m->solid = true;

    // Eligibility: a steep, well separated marking, not a reflection,
    // shadow edge or vehicle.
    bool e = !(D < 70 && m->MaxCmp(work) > 130 && in < 2.5 && side == 0);
    // At night the allowance is 10 frames, and it decides nothing: the row
    // holds only while not departing, and at night a candidate raises only
    // while departing (below).
    if (m->used && !departing && track.framesSinceSolid > (night ? 10 : 6)) e = false;
    if (night && !separator) {
      const int mx = m->MaxCmp(work);
      if ((mx <= 69 && S <= 99 && D < 40) || (mx <= 59 && S <= 89 && D < 90)) e = false;
      // A bright marking under a lit stretch of road ahead (60 and 80 rows
      // above its lower end, in the lines' meeting column) is the glare of
      // lights on the road rather than paint.
      const int tx = laneInt(topX, 0), bottom = laneInt(m->lineY2, 0);
      const int ahead60 = grayAt(work, tx, bottom - 60);
      const int ahead80 = grayAt(work, tx, bottom - 80);
      if ((ahead60 > 20 && mx > 240) || (ahead60 > 40 && mx > 190) ||
          (ahead80 > 40 && mx > 160))
        e = false;
    }
    if (!departing && n > 2 && !m->used) {
      for (int j = 0; j < 2; ++j)
        if (candidates[j]->used && candidates[j]->solid) e = false;
      // A short marking that barely stands out counts only inside the lane
      // and with its upper end near the picture's side it belongs to.
      if (D < 40 && (out < 1.5 || m->laneUpOut1(work) < 1.5) && in < 3.5) {
        const bool nearOwnSide =
            side == 0 ? m->lineX1 < 120 : m->lineX1 > work.width - 120;
        if (!isInLaneOfInterest(laneInt(2 * m->lineX2), laneInt(2 * m->lineY2)) ||
            !nearOwnSide)
          e = false;
      }
    }
    if (m->lineY1 - topY > 40) e = false;
    if (m->NumOfTwists() >= 8) e = false;
    if (track.framesSinceSolid > 6 && m->prevLineDistance > 30) e = false;
    // Paint stands out from the road where the marking meets it: its lowest
    // point, not its brightest pixel (a lamp's glint on a wet streak is
    // bright where the streak itself is not). The point is the marking's
    // own pixel, not its segment's lower end, which the edge fit can move
    // off the paint; the road beside it is the darker of the two sides, so
    // that a second marking or a lit patch on one side does not hide it.
    {
      const Pixel low = lowestPixel(m);
      const int road = std::min(grayAt(work, low.x - 6, low.y), grayAt(work, low.x + 6, low.y));
      if (grayAt(work, low.x, low.y) < road + 10) e = false;
    }

    // The first raise of the pass stands; the markings after it still got
    // their continuity above, which the next frames read.
    if (!e || !top || raisedHere) continue;
    // By day a steep marking whose angle has been growing raises a
    // crossing; by day and at night, while a crossing is reported, so does
    // a marking that stays under the car.
    bool raise = false;
    if (!night && ang > steep && m->lineY1 - topY < 43 && nHist >= 3 && opp > 0) {
      const double ratio = ang / opp;
      const double growth = ang - hist[std::min(nHist - 1, 3)];
      raise = growth > growthBound(ang, ratio) && ang >= hist[0] - 0.5;
    }
    if (!raise && speed >= 60 && departing &&
        isInLaneOfInterest(laneInt(2 * m->lineX2), laneInt(2 * m->lineY2)) &&
        m->Dx() < 130 && m->Dx() < m->Dy())
      raise = true;
    if (raise) {
      raiseDeparture(f, m, ang, opp, false);
      raisedHere = results->ldw != 0;
    }
  }

  Analyze* labels = f.labels;
  const int nComp = labels != nullptr ? labels->compCount : 0;

  // Second pass: the same crossing seen again while departing.
  if (speed >= 60 && departing && results->ldw == 0 && nComp > 0) {
    for (int i = 0; i < nComp; ++i) {
      Cmp* m = labels->comps[i];
      if (m->label < 1 || m->Distance() < 28) continue;
      const int side = m->laneSide == 0 ? 0 : 1;
      const int level = acceptedLevel[side];
      const int mx = m->MaxCmp(work);
      if ((level > 120 && level - mx >= 41 && m->NumOfTwists() >= 16) ||
          (mx < 150 && level > 200) || (m->MinCmp(work) <= 79 && car->shadowThreshold > 85))
        continue;
      float x1, y1, x2, y2;
      m->getDirection(work, x1, y1, x2, y2);
      const double ang = markingAngle(m);
      const float sideAngle = side == 0 ? angleLeft : angleRight;
      if (!(sideAngle > 38)) continue;
      const bool inLane = isInLaneOfInterest(laneInt(2 * m->lineX2), laneInt(2 * m->lineY2));
      if (!(m->solid && (ang > 40) && (inLane || ang > 50) && m->Dx() < 130 &&
            m->Dy() > m->Dx()))
        continue;
      if (departureSide == 1 && m->minx < topX) continue;
      if (departureSide == 0 && m->maxx > topX) continue;
      const double opp = side == 0 ? angleRight : angleLeft;
      raiseDeparture(f, m, ang, opp, false);
      if (results->ldw != 0) break;
    }
  }

  // Third pass: a solid marking right under the car.
  if (speed >= 60 && results->ldw == 0 && nComp > 0) {
    for (int i = 0; i < nComp; ++i) {
      Cmp* m = labels->comps[i];
      if (m->label < 1 || !m->solid) continue;
      const float S = static_cast<float>(m->Size());
      const float D = m->Distance();
      if (!(D > 0)) continue;
      const double ang = markingAngle(m);
      const int lx = laneInt(2 * m->lineX2), ly = laneInt(2 * m->lineY2);
      const float border = DistLaneOfInterest(lx, ly);
      if (m->MinCmp(work) <= 14 && S <= 149 && S / D < 4) continue;
      if (border > 60 && ang > 34) continue;
      if (isInLaneOfInterest(lx, ly) && m->Dx() < 130 && m->Dy() > m->Dx() - 5 &&
          border > 30) {
        const int side = m->laneSide == 0 ? 0 : 1;
        const double opp = side == 0 ? angleRight : angleLeft;
        raiseDeparture(f, m, ang, opp, true);
        if (results->ldw != 0) break;
      }
    }
  }

  // End of the stage.
  if (departing) {
    departureFrames += 1;
    if (departureFrames >= 21) {
      departureFrames = 0;
      departing = false;
    }
  }
  if (speed < 60) results->ldw = 0;
}
