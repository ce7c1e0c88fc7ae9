// Choice and ordering of the lane-marking candidates among the components.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/results_data.h"
#include "engine/lanes/find_lanes.h"
#include "engine/lanes/lane_frame.h"
#include "engine/lanes/lane_math.h"
#include "engine/primitives/buffer_access.h"
#include "engine/primitives/components.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/my_car.h"

using velmora::planeAtOr;

namespace {

// Linear search over the live components. Any label below 1 has no component.
Cmp* compWithLabel(Analyze* labels, int label) {
  if (label < 1) return nullptr;
  for (int i = 0; i < labels->compCount; ++i)
    if (labels->comps[i]->label == label) return labels->comps[i];
  return nullptr;
}

// Column where a candidate's segment line reaches `row` (its box centre
// when the line has no usable slope).
float bottomColumn(Cmp* k, float row) {
  // Example: a segment (10,20)-(30,60) reaches row 100 at 10 + 20 * 80 / 40 = 50.
  const float dy = k->lineY2 - k->lineY1;
  if (!slopeDefined(k->slope) || dy == 0)
    return static_cast<float>(k->CenterBox().x);
  return k->lineX1 + (k->lineX2 - k->lineX1) * (row - k->lineY1) / dy;
}

bool isRedPixel(const unsigned char* p) {
  // True when the third byte is above 50 while the first is at most 41 and the second below 48.
  return p[2] > 50 && p[0] <= 41 && p[1] < 48;
}

}  // namespace

int FindLanes::chooseLaneCandidates(const CmpIplImage& colour, Analyze* labels,
                                    int& count, Cmp** out, int a, int b,
                                    int c) {
  // Count and return value agree. Without a labelling nothing is chosen.
  count = 0;
  if (labels == nullptr) return 0;
  const CmpIplImage work = makeHalfGrayView(gray, width, height);
  const int W = width, H = height;
  const int ww = labels->width, wh = labels->height;
  // top means last frame left a top point, and most rules below that compare with last frame's
  // lines run only then.
  const bool top = topY > 0;
  const bool night = isNight;
  // Wide, so that a caller's crop of any size plus or minus a column cannot
  // overflow.
  const long long cw = cropWidth;

  // Last frame's lane angles, which several rules compare a marking with.
  float prevL = 0, prevR = 0;
  if (top) {
    // Both are floored at 1 degree. pR below is not floored, and only appears as a numerator.
    prevL = std::max(1.0f, sideAngle(0));
    prevR = std::max(1.0f, sideAngle(1));
  }
  const float pR = top ? static_cast<float>(getLaneAngle(rightY, rightX, topY, topX))
                       : 0.0f;

  // The crossing and continuity flags describe this frame only.
  for (int i = 0; i < labels->compCount; ++i) {
    Cmp* k = labels->comps[i];
    if (k->label != 0) {
      k->crossMark = 0;
      k->solid = false;
    }
  }

  // Components lying on last frame's continuous lines: walking along each
  // such line marks every long component found within 5 columns of it.
  for (int s = 0; s < 2; ++s) {
    const LaneTrack& t = tracks[s];
    if (!t.solid) continue;
    LineItr it(W / a, laneInt(t.topX), laneInt(t.topY), laneInt(t.bottomX),
               laneInt(t.bottomY));
    while (!it.done) {
      for (int x = it.x - 5; x <= it.x + 4; ++x) {
        // Outside the label image there is no component to mark.
        Cmp* k = compWithLabel(
            labels, planeAtOr<int16_t>(labels->labelImage, ww, ww, wh, x, it.y, 0));
        // The first side to reach a component claims it, as 1 for the left line or 2 for the
        // right. Only components taller than 20 rows and longer than 30 qualify.
        if (k != nullptr && k->crossMark == 0 && k->Dy() > 20 && k->Distance() > 30)
          k->crossMark = static_cast<int16_t>(s + 1);
      }
      if (!it.next()) break;
    }
  }

  // The count <= 19 test lets at most kMaxCandidates (20) entries in, because each pass appends
  // one entry at most.
  for (int i = 0; i < labels->compCount && count <= 19; ++i) {
    Cmp* k = labels->comps[i];
    k->used = false;
    if (k->label < 1) continue;
    // Big components are trimmed against last frame's lines; at night only those above 199 pixels.
    // A trim can clear the label, and the component is then skipped.
    if (top && (!night || k->Size() > 199) && k->Size() > 50) {
      labels->truncComp(i, leftX, leftY, rightX, rightY, topX, topY, speed);
      if (k->label == 0) continue;
    }
    k->CenterBox();
    k->Center();
    float x1, y1, x2, y2;
    k->getDirection(work, x1, y1, x2, y2);
    k->getSpecialDirection1(leftX, leftY, rightX);
    k->getSpecialDirectionBig();
    settleSide(k);

    const float S = static_cast<float>(k->Size());
    const float D = k->Distance();
    // Every S / D and CC / D ratio below depends on this positive length. A NaN length fails here
    // too.
    if (!(D > 0)) continue;
    const float CC = static_cast<float>(k->ChainCode());
    const int T = k->NumOfTwists();
    auto ang = [k]() {
      return static_cast<float>(getLaneAngle(k->lineY1, k->lineX1, k->lineY2, k->lineX2));
    };
    const float prevSide = k->laneSide == 0 ? prevL : prevR;

    // Flat pieces where the lines were steep, and long ragged outlines, are
    // never lane markings.
    if (cw == 0 && top &&
        (ang() < 16.5f ||
         (ang() < 25 && prevSide > 40 && (night || prevL <= 56 || prevR >= 20))))
      continue;
    // Mostly horizontal (Dx over 95% of the length), wider than 80, with a ragged outline (chain
    // code over 2.5 per unit length) and over 20 twists.
    if (k->Dx() / D > 0.95 && k->Dx() > 80 && CC / D > 2.5 && T > 20) continue;
    if (top && std::fabs(k->slopeAngle) < 25 && prevSide > 40 &&
        !k->insideLineDx(laneInt(k->lineX1), laneInt(k->lineY1), laneInt(k->lineX2),
                         laneInt(k->lineY2), 0.7f, 3) &&
        CC / D > 2)
      continue;

    // How far the marking lies from last frame's line of its side; a right
    // marking passing nearer the middle of the bottom than that line is the
    // line being crossed.
    float m = 999.0f;
    // 999 stands for "no previous line", so every later m test reads it as far away.
    if (top) {
      const float sx = k->laneSide == 0 ? leftX : rightX;
      const float sy = k->laneSide == 0 ? leftY : rightY;
      m = segmentLineDistance(k, topX, topY, sx, sy);
    }
    if (k->laneSide == 1 && D > 55 && S / D < 7) {
      // Example: topY 100 and H 480 give the test point (topX, 290). A right segment whose line
      // passes nearer that point than last frame's right line is marked solid and crossing.
      const float px = topX, py = (H + topY) * 0.5f;
      const float toSeg = distanceFromLine(laneInt(px), laneInt(py), k->lineX1,
                                           k->lineY1, k->lineX2, k->lineY2);
      const float toPrev =
          distanceFromLine(laneInt(px), laneInt(py), topX, topY, rightX, rightY);
      if (toSeg < toPrev) {
        k->solid = true;
        k->crossMark = 2;
      }
    }
    // A marking on a continuous line but more than 20 from its own side's line gets 3, which no
    // longer matches the 1 or 2 tests.
    if ((k->crossMark == 1 || k->crossMark == 2) && m > 20) k->crossMark = 3;
    // When last frame's lines were very narrow or the top very low and one side is old, every
    // marking is treated as lying on its line.
    if (top && (rightX - leftX < W / 8 || topY > 190) &&
        (leftLaneAge > 60 || rightLaneAge > 60))
      m = 0;
    k->prevLineDistance = m;
    const float reach = topY < 140 ? 45.0f : 35.0f;
    // Clamped to 1..5. Example: laneUpIn 10 gives 7, clamped to 5. laneUpIn 2 gives -1, clamped to
    // 1.
    const float o = std::min(5.0f, std::max(1.0f, k->laneUpIn(work) - 3.0f));

    // Very steep markings against a flat previous line.
    if (!departing && ang() > 70) {
      // A marking steeper than 70 degrees is dropped when its side's line was flatter than 38.
      // Otherwise it stays, but not as solid.
      if (top && sideAngle(k->laneSide == 0 ? 0 : 1) < 38) continue;
      k->solid = false;
    }

    bool quickPath = speed >= 60 && top;
    if (quickPath && departing) {
      // While a crossing is reported, a long marking under the car or off
      // the lane's border counts as the continuous line being crossed.
      const int lx = laneInt(2 * k->lineX2), ly = laneInt(2 * k->lineY2);
      // lx and ly are the segment's second end doubled to full resolution, the scale the
      // lane-of-interest tests take.
      if ((isInLaneOfInterest(lx, ly) && k->Dx() < 130 && k->Dy() > k->Dx() - 5 &&
           D > reach - 8) ||
          ((DistLaneOfInterest(lx, ly) > 5 || ang() > 60) && D > reach - 8 &&
           o < k->laneUpOut(work)))
        k->solid = true;
    }
    // Shadow edges of a sun visor or a bonnet go to the full set of tests.
    if (quickPath && !night &&
        k->isVisher(work, roadHistogram, speed, colour))
      quickPath = false;
    // At speed with lanes, a long thin marking or one on last frame's
    // continuous line is taken after a few checks.
    if (quickPath && (D >= 30 || S / D <= 8) &&
        (k->crossMark == 1 || k->crossMark == 2 || (D > 60 && S / D < 8) ||
         (D > 75 && S / D < 11))) {
      // A solid flag set here survives even if the checks below reject the marking.
      if (D > reach && o < k->laneUpOut(work)) k->solid = true;
      const float Wd = static_cast<float>(k->SimpleWidth());
      if ((m > 7 && Wd > 30) ||
          (CC / D > 3 && T > 20 &&
           !isInLaneOfInterest(laneInt(2 * k->lineX2), laneInt(2 * k->lineY2))))
        continue;
      // Rejects right markings much flatter than last right line. Example: pR 40 and slope angle
      // 20 give 2 > 1.5, with pR below 47.
      if (top && k->laneSide == 1 && pR / std::fabs(k->slopeAngle) > 1.5 && pR < 47)
        continue;
      const int side = k->laneSide == 0 ? 0 : 1;
      // Long thin markings whose brightest value falls more than 40 below the side's mark level
      // are dropped.
      if (S / D < 3 && D > 60 && k->MaxCmp(work) < markLevel[side] - 40) continue;
      if (k->laneSide == 1 && std::fabs(k->slopeAngle) < 20 && T > 25 && CC / D > 2.7)
        continue;
      if (top && S <= 399 && k->Dx1() / k->Dy1() > 2 && m > 30) continue;
      k->strong = true;
      // Quick-path markings are accepted as strong and skip every test below.
      out[count++] = k;
      continue;
    }

    // Everything else is judged on its own: shape, brightness and place.
    k->getDirection(work, x1, y1, x2, y2);
    settleSide(k);
    if (ang() < 16.5f) continue;
    if (top && k->laneSide == 1 && pR > 32 && std::fabs(k->slopeAngle) < 25) continue;
    // Drops components that hold both near-white and near-black values while the road near the
    // bottom middle is lit above 80.
    if (k->MaxCmp(work) > 240 && k->MinCmp(work) <= 39 &&
        grayAt(work, work.width / 2, work.height - 20) > 80)
      continue;
    float rowMean = 0;
    // The mean of the component's top row over columns 50..width-51. The width test leaves at
    // least one such column. Example: width 320 averages 220 columns.
    if (work.width > 101) {
      float s = 0;
      int nCols = 0;
      for (int x = 50; x < work.width - 50; ++x, ++nCols) s += grayAt(work, x, k->miny);
      rowMean = nCols > 0 ? s / nCols : 0;
    }
    int lo = 255, hi = 0;
    {
      const Pixel cb = k->CenterBox();
      for (int x = k->minx; x <= k->maxx; ++x) {
        const int v = grayAt(work, x, cb.y);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      for (int y = k->miny; y <= k->maxy; ++y) {
        const int v = grayAt(work, cb.x, y);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      for (int x = k->minx; x <= k->maxx; ++x)
        for (int y : {k->miny, k->maxy}) {
          const int v = grayAt(work, x, y);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
      for (int y = k->miny; y <= k->maxy; ++y)
        for (int x : {k->minx, k->maxx}) {
          const int v = grayAt(work, x, y);
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
    }
    // Solid is recomputed unless a departure already marked this marking. Under 100 pixels it is
    // never solid.
    if (!(departing && k->solid)) {
      k->solid = (night || S > 99) && (o < k->laneUpOut(work) || D > 60) &&
                 (D > reach - 5 || (D > reach + 10 && D > 28));
      if (S < 100) k->solid = false;
    }
    if ((D <= 50 || S / D >= 6) && rowMean > 30 && !night &&
        ((hi > 55 && lo < 8) || (hi > 40 && lo < 3) || (hi > 80 && lo < 12)))
      continue;
    // Drops markings ending above last frame's top point and those more than 3.2 times wider than
    // tall.
    if ((top && k->maxy < topY) || k->Dx1() / k->Dy1() > 3.2) continue;

    const float Wd = static_cast<float>(k->SimpleWidth());
    // Example: S 300 and D 60 give S/D 5, so thin means narrower than 20 and thinner means
    // narrower than 18.
    const float thinW = 3 * S / D + 5, thinnerW = 3 * S / D + 3;
    const bool thin = Wd < thinW, thinner = Wd < thinnerW;
    bool thinLine = false;
    if (!night && CC * 0.5 / D < 1.53) {
      const float mnx = static_cast<float>(k->minx), mxx = static_cast<float>(k->maxx);
      const float mxy = static_cast<float>(k->maxy);
      // Either the marking hugs last frame's line, with the required length falling as m shrinks,
      // or it is long, thin and low (bottom below 420 / a). In the second case it lies left of
      // column b with its left edge past 100 / a or 30 / a, or right of b with its right edge
      // short of (W - 100) / a or (W - 40) / a.
      thinLine =
          (m < 7 && k->solid && D > 42 && thin) ||
          (m < 5 && T <= 4 && D > 100 && thin) || (m < 3 && D > 70) ||
          (m < 1.5 && D > 40 && thin) || ((T < 4 || D >= 30) && m < 2 && D > 25) ||
          (100 / a < mnx + cw && mxx < b && D > 80 / a && 420 / a < mxy &&
           S / D < 7 && T <= 6 && thinner) ||
          (30 / a < mnx + cw && mxx < b && D > 180 / a && 420 / a < mxy &&
           S / D < 4 && T <= 6 && 1 / k->X2Y() > 0.15) ||
          (mxx - cw < (W - 100) / a && b < mnx && D > 80 / a && 420 / a < mxy &&
           S / D < 7 && T <= 6 && thinner) ||
          (mxx - cw < (W - 40) / a && b < mnx && D > 100 / a && 420 / a < mxy &&
           S / D < 3.5 && T <= 6 && thinner) ||
          (mxx - cw < (W - 40) / a && b < mnx && D > 200 / a && 420 / a < mxy &&
           S / D < 7 && T <= 6 && thin) ||
          (D > 65 && thin && topY < 125);
      // Short, wide and ragged pieces lose the thin-line status.
      if (CC / D > 2 && Wd > 15 && D < 50) thinLine = false;
    }
    if (top && k->laneSide == 1 && pR / std::fabs(k->slopeAngle) > 1.5 && pR < 47)
      continue;
    k->strong = false;
    // At night, or when the visor test fails, a thin line is accepted as strong without the longer
    // chain.
    if (thinLine && (night || !k->isVisher(work, roadHistogram, speed, colour))) {
      k->strong = true;
      out[count++] = k;
      continue;
    }

    // Markings that are not clearly thin lines pass a longer chain of
    // shape, place and colour tests.
    const float r = k->Dy() / k->Dx1();
    // With a = 2 and c = 1 as findLanes passes them: narrower than 160, over 10 pixels, under 400
    // pixels unless long for its size, and over 3 rows tall.
    if (!(k->Dx() < 160 / c && S > 20 / a && (S < 800 / a || D / S > 0.12) &&
          k->Dy() > 6 / a))
      continue;
    // Flat components (height at most 0.35 of width) pass only through one of these three thin or
    // centred exceptions.
    if (r <= 0.35 &&
        !((r > 0.25 && S / D < 2.8 && D > 20) ||
          (D > 50 && r > 0.2 && S / D < 4 && T <= 5) ||
          (S / D < 3 && D > 20 && W / 6 < k->minx + cw &&
           k->maxx - cw < (W / 5) * 6)))
      continue;
    if (!(D / S > 0.12 && D > 20 / a && slopeDefined(k->slope))) continue;
    {
      // xb is where the segment's line meets the bottom labelled row. With ww 320 and cw 0, the
      // limits are columns 200 and 120.
      const int xb = k->lineXAt(wh - 1);
      if (k->lineX1 > k->lineX2 && xb > cw + ww * 5 / 8) continue;
      if (k->lineX1 < k->lineX2 && xb < ww * 3 / 8 - cw) continue;
      // After 1500 frames, a marking that reaches across last frame's top column to the other side
      // is dropped.
      if (frameCount > 1500 && top &&
          ((k->laneSide == 0 && k->maxx > topX) || (k->laneSide == 1 && k->minx < topX)))
        continue;
    }
    if (!night && k->isVisher(work, roadHistogram, speed, colour) &&
        k->Min(work) <= 49 && k->Max(work) <= 99)
      continue;
    if (Wd > 3 * S / D + 3 ||
        (S <= 59 && T > 3 && (k->maxx + cw <= 49 || k->minx - cw > W / a - 50)))
      continue;
    if ((D < 30 / c && k->maxx + cw < 40 / c && topX > 130) || D < 11 / c ||
        (D / CC < 0.28 && D < 50 / c && k->Dx() > 42 / c))
      continue;
    if ((S > 100 && D / CC < 0.4 && D < 40 / c) || (D / CC < 0.42 && D < 22 / c) ||
        (D / CC < 0.44 && D < 22 / c && k->minx < 20 / c))
      continue;
    // Shortly after a side's line changed, a marking away from its line is dropped when its outer
    // bottom pixel has the third channel more than 20 above the first.
    if (!night && m > 5) {
      if (k->laneSide == 1 && framesSinceSide[1] <= 5) {
        const unsigned char* p = colorAt(colour, 2 * k->minx, 2 * k->maxy);
        if (p[2] - p[0] > 20) continue;
      }
      if (k->laneSide == 0 && framesSinceSide[0] <= 5) {
        const unsigned char* p = colorAt(colour, 2 * k->maxx, 2 * k->maxy);
        if (p[2] - p[0] > 20) continue;
      }
    }
    if (!night && m > 20 && car->shadowThreshold > 20 && car->shadowThreshold < 40) {
      const int cy = k->CenterBox().y;
      const int lft = grayAt(work, k->minx - 5, cy), rgt = grayAt(work, k->maxx + 5, cy);
      if (k->laneSide == 1 && lft <= 29 && rgt > 55) continue;
      if (k->laneSide == 0 && lft > 55 && rgt < 30) continue;
    }
    // Short markings within 100 full-resolution columns of the right border are dropped.
    if (D < 80 && W + cw - a * k->minx < 100) continue;
    {
      const MyRect& cb = car->confirmedCarBox;
      // The confirmed car box is halved to work rows. Its bottom above the top point lifts the
      // dark-road test on the next line.
      const bool carAboveTop = top && (cb.y + cb.height - 1) / 2 < topY;
      if (!carAboveTop && !night && k->Min(work) < roadRedLevel - 80) continue;
      if (!night && top) {
        const int ext = k->MaxCmpExt(work);
        // Markings dimmer than 80% of their side's mark level are dropped, and on the left only
        // with one of the extra conditions.
        if (k->laneSide == 1 && ext < (8 * markLevel[1]) / 10) continue;
        if (k->laneSide == 0 && ext < (8 * markLevel[0]) / 10 &&
            (D <= 30 || ext <= 80 || rowMean > 49))
          continue;
      }
    }
    if (D / CC < 0.44 && D < 20 / c && k->maxy < 180 / c && r < 0.37) continue;
    {
      // The marking must follow a straight line, or its outline must be smooth enough for its
      // length.
      const bool straight =
          (k->insideLineDx(k->lengthX1, k->lengthY1, k->lengthX2, k->lengthY2, 0.4f, 4) &&
           k->Dy1() > 50) ||
          k->insideLine(k->lengthX1, k->lengthY1, k->lengthX2, k->lengthY2) ||
          (CC * 0.5 / D < 1.1 && D > 20) || (CC * 0.5 / D < 1 && D > 10);
      if (!straight) continue;
    }
    // Once a weak first entry exists, a weak newcomer must lie at least 60 / a columns away from
    // it and within 80 / a rows of it vertically.
    if (!night && count > 0 && !out[0]->strong) {
      Cmp* first = out[0];
      if (std::abs(first->Center().x - k->Center().x) < 60 / a) continue;
      if (k->miny > first->maxy + 80 / a || first->miny > k->maxy + 80 / a) continue;
    }
    if (k->Dx() * a < 8) continue;
    if (!night) {
      const Pixel ce = k->Center();
      // The red test samples 6 full-resolution rows below and above the centre, and only when the
      // lower sample stays 5 rows clear of the bottom.
      if (a * ce.y + 6 < H - 5) {
        if (isRedPixel(colorAt(colour, a * ce.x, a * ce.y + 6)) ||
            isRedPixel(colorAt(colour, a * ce.x, a * ce.y - 6)))
          continue;
      }
    }
    if (CC / D > 2.6 && D > 45) continue;
    // Small, twisted or saturated pieces and flat segments.
    if ((T > 1 && D < 13 && S < 30) || (T > 4 && D < 25 && S < 60) ||
        (T > 8 && D < 35 && S < 80))
      continue;
    if (CC / 2 / D > 1.4) continue;
    if (k->boxBySizeR() > 0.6 && T > 1 && D < 16 && S > 60) continue;
    // Flat pieces only when clearly twisted: a far dash of a wide-angle view
    // lies nearly flat and its outline steps a few times along its slant.
    if (ang() < 25 && T > 4) continue;
    if (k->MaxCmp(work) > 250 && k->MaxCmp(work) - k->MinCmp(work) > 100 && S <= 49 &&
        T > 1 && D < 15)
      continue;
    if (top && k->laneSide == 1 && pR / std::fabs(k->slopeAngle) > 1.5 && pR < 47)
      continue;
    // While a side is fresh (at most 6 frames), its tiny pieces are not taken.
    if (top && S <= 34 && framesSinceSide[k->laneSide == 0 ? 0 : 1] <= 6) continue;
    // Accepted through the long chain: strong stays false from above.
    out[count++] = k;
  }
  return count;
}

float FindLanes::lineDistance(const LaneFrame& f, Cmp* c) const {
  (void)f;
  float d;
  if (topY > 0) {
    const float sx = c->laneSide == 0 ? leftX : rightX;
    const float sy = c->laneSide == 0 ? leftY : rightY;
    d = segmentLineDistance(c, topX, topY, sx, sy);
    // Same override as in chooseLaneCandidates: with narrow lines or a low top and an old side,
    // every marking counts as on its line.
    if ((rightX - leftX < width / 8 || topY > 190) &&
        (leftLaneAge > 60 || rightLaneAge > 60))
      d = 0;
  } else {
    const float x = static_cast<float>(width / 4);
    d = segmentLineDistance(c, x, 1.0f, x, static_cast<float>(height - 1));
  }
  return d;
}

void FindLanes::orderCandidates(LaneFrame& f) {
  int& n = f.candCount;
  const CmpIplImage& work = f.work;
  Cmp** c = candidates;
  // Geometry, side and line distance are refreshed for each candidate before any comparison uses
  // them.
  for (int i = 0; i < n; ++i) {
    float x1, y1, x2, y2;
    c[i]->Center();
    c[i]->CenterBox();
    c[i]->getSpecialDirectionBig();
    c[i]->getDirection(work, x1, y1, x2, y2);
    settleSide(c[i]);
    c[i]->prevLineDistance = lineDistance(f, c[i]);
  }
  const bool top = topY > 0;
  auto goodLine = [](Cmp* k, float limit) {
    return k->solid && k->prevLineDistance < limit;
  };

  // Two markings on one side leave one. A solid c[1] within 5 of its line wins outright. Otherwise
  // c[0] is kept unless it is neither a good line nor both near and long.
  if (n == 2 && c[0]->laneSide == c[1]->laneSide) {
    float x1, y1, x2, y2;
    for (int i = 0; i < 2; ++i) {
      c[i]->Center();
      c[i]->getDirection(work, x1, y1, x2, y2);
    }
    if (goodLine(c[1], 5)) {
      c[0] = c[1];
    } else if (!goodLine(c[0], 5) &&
               (c[0]->prevLineDistance > 2 || c[0]->Distance() < 30)) {
      const float d1 = distanceFromLine(laneInt(c[0]->lineX1), laneInt(c[0]->lineY1),
                                        c[1]->lineX1, c[1]->lineY1, c[1]->lineX2,
                                        c[1]->lineY2);
      const float d2 = distanceFromLine(laneInt(c[0]->lineX2), laneInt(c[0]->lineY2),
                                        c[1]->lineX1, c[1]->lineY1, c[1]->lineX2,
                                        c[1]->lineY2);
      // Ends more than 5 off c[1]'s line mean two separate lines, and the outer or the solid one
      // goes first. Otherwise they are one line, and the strong one is preferred.
      if (d1 > 5 || d2 > 5) {
        const bool left = c[0]->laneSide == 0;
        const bool outer =
            left ? c[1]->minx < c[0]->minx : c[1]->minx > c[0]->minx;
        if (outer || c[1]->solid) std::swap(c[0], c[1]);
      } else if (c[1]->strong && !c[0]->strong) {
        std::swap(c[0], c[1]);
      }
    }
    n = 1;
  } else if (n >= 3) {
    // Brings the first candidate of the other side into slot 1, so the two slots start on
    // different sides when any exists.
    if (c[0]->laneSide == c[1]->laneSide) {
      for (int i = 2; i < n; ++i)
        if (c[i]->laneSide != c[0]->laneSide) {
          std::swap(c[1], c[i]);
          break;
        }
    }
    auto better = [&](Cmp* cand, Cmp* cur) {
      if (!top) {
        // Pieces of one chopped line: the longest carries the line best.
        // Of different lines the innermost one, judged where each line
        // reaches the lowest labelled row.
        Cmp* longer = cand->Distance() > cur->Distance() ? cand : cur;
        Cmp* shorter = longer == cand ? cur : cand;
        // Example: a 40-long piece within 6 of a 90-long segment's line is read as the same line,
        // and the 90-long piece wins.
        if (segmentLineDistance(shorter, longer->lineX1, longer->lineY1,
                                longer->lineX2, longer->lineY2) < 6)
          return longer == cand;
        const float row = static_cast<float>(f.lower);
        return std::fabs(bottomColumn(cand, row) - f.hxHalf) <
               std::fabs(bottomColumn(cur, row) - f.hxHalf);
      }
      return cand->prevLineDistance < cur->prevLineDistance || goodLine(cand, 7);
    };
    auto keep = [](Cmp* k) {
      return (k->solid && k->prevLineDistance <= 30) ||
             (k->prevLineDistance <= 2 && k->Distance() >= 30);
    };
    for (int slot = 0; slot < 2; ++slot) {
      // A slot already holding a kept marking is not replaced. Otherwise it takes the best
      // same-side candidate after it.
      if (keep(c[slot])) continue;
      int best = slot;
      for (int i = slot + 1; i < n; ++i) {
        if (c[i]->laneSide == c[slot]->laneSide && better(c[i], c[best])) best = i;
      }
      if (best != slot) std::swap(c[slot], c[best]);
    }
    // With no candidate on the other side, only the first remains.
    if (c[0]->laneSide == c[1]->laneSide) n = 1;
  }

  // Drop markings that disagree with the lines they would continue.
  if (top) {
    // Removal moves the last entry into slot i and does not advance i, so the moved entry is also
    // checked. Order past i is not kept.
    for (int i = 0; i < n;) {
      Cmp* k = c[i];
      const float sa = std::fabs(k->slopeAngle);
      const int side = k->laneSide == 0 ? 0 : 1;
      const int age = side == 0 ? leftLaneAge : rightLaneAge;
      bool bad = false;
      // Only markings whose slope lies outside 25..40 degrees face these tests.
      if (sa < 25 || sa > 40) {
        const float pr = std::max(1.0f, sideAngle(1));
        if (k->laneSide == 1 && k->Distance() < 30 && k->prevLineDistance > 20 &&
            pr > 26 && rightLaneAge < 500) {
          // xAt is the column of last frame's right line at the marking's lineY1. A short right
          // marking lying right of it is dropped.
          const float slopeR = (topY - rightY) / (topX - rightX);
          const float xAt = slopeDefined(slopeR) && slopeR != 0
                                ? rightX + (k->lineY1 - rightY) / slopeR
                                : rightX;
          if (k->lineX1 > xAt) bad = true;
        }
        if (k->prevLineDistance > 30 && age < 10) bad = true;
        if (k->prevLineDistance > 40 && age < 20) bad = true;
        // On day frames, once a side's accepted level is above 200, a marking below 75% of it is
        // dropped when the side is young or the marking has dark pixels.
        if (!f.isNightFrame && acceptedLevel[side] > 200 &&
            static_cast<float>(k->MaxCmp(work)) / acceptedLevel[side] < 0.75f &&
            (age < 10 || k->MinCmp(work) < 75))
          bad = true;
      }
      if (bad) {
        c[i] = c[n - 1];
        --n;
      } else {
        ++i;
      }
    }
  }
  // A labelling edit invalidated one of the first two.
  if (n >= 2 && (c[0]->label < 1 || c[1]->label < 1)) n = 0;
}
