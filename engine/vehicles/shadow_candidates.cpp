// The candidate choice, first part: the list of dark components, the
// measures taken for each, its reshaping (cut at a lane line, at the previous
// box or at the car identifier's stable car) and the first rejections. Each
// candidate then goes through the rules of cascadeCandidate and, when it
// survives, competes for best (shadow_candidate_choice.cpp).

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

constexpr int kFewestPixels = 10;
constexpr int kBigBlobHoldFrames = 9;
constexpr int kLaneTableNone = 1000;  // no crossing of a lane line with a column

bool live(const Cmp* c) { return c != nullptr && c->label > 0; }

float ratio(float a, float b) { return std::min(a, b) / std::max(a, b); }

}  // namespace

// Measures, reshaping and first rejections of one candidate. False when its
// turn ends here (dropped by a crop or rejected outright).
bool shadowDetector::measureAndShape(Cmp* c, ShadowCandidate& m, const ShadowCandidateCall& call,
                                     Cmp* best) {
  const int s = scale;
  const int W = width / s, H = height / s;
  const int px = lastBox.x, py = lastBox.y, pw = lastBox.width, ph = lastBox.height;
  const int tc = trackCount;
  const CmpIplImage& gv = *grayView;

  // Measures.
  float Dx = c->Dx(), Dy = c->Dy();
  int w = static_cast<int>(Dx), h = static_cast<int>(Dy);
  MyRect box{c->minx, c->miny, w, h};
  c->AvrEcv(gv);

  // Overlap with the previous box and with the last shadow box.
  m.ov1 = checkOverlap(c, lastBox);
  m.ov2 = checkOverlapLine(c, lastBox);
  m.ov3 = checkOverlapRectsLine(box, lastBox);
  m.ov4 = myCar != nullptr ? checkOverlap(c, myCar->lastShadowBox) : 0;
  if (m.ov1 == 0 && m.ov2 == 0 && m.ov3 > 0 && c->miny - py - ph + 1 > 8 / s) m.ov3 = 0;
  c->overlapCode = static_cast<int16_t>(m.ov1);
  c->overlapLineCode = static_cast<int16_t>(m.ov2);
  c->overlapRectsCode = static_cast<int16_t>(m.ov3);

  // Distance from the band's width at its bottom row.
  m.dist = calcDistance(truncToInt(Dx * s), width, height - s * c->maxy, height, m.laneDist, 0);

  // A huge blob (a bridge's shadow, a truck filling the view).
  if (Dx > 400 / s && Dy > 100 / s) {
    bigBlobHold = kBigBlobHoldFrames;
    c->rejected = 1;
    return false;
  }
  Pixel centre = c->CenterBox();
  const float fill = c->boxBySizeR();
  if (topY > 0.0f && isInLaneOfInterest(s * centre.x, s * c->maxy) && Dx > 80 / s && fill > 0.3)
    wideFilledInLane = 1;
  if (!live(c)) return false;
  m.maxW = tc <= 60 ? 300 : 450;

  // Lane split: a band that spans the lane and sticks out of it is cut at
  // the lane line.
  bool cut = false;
  m.laneCut = false;
  if (lastCarMatched == 0 && best == nullptr && topY > 0.0f && speed >= 31 && m.dist != 0.0 &&
      Dx > 70 / s && static_cast<double>(m.laneDist) / m.dist > 1.7 && Dx < m.maxW / s) {
    const int u = getLaneOfInterestX(s * c->maxx, 1) / s;
    const int t = getLaneOfInterestX(s * c->minx, 0) / s;
    bool go = static_cast<float>(u) > topY || (static_cast<float>(t) > topY && t != kLaneTableNone);
    int r = -1;
    if (go) {
      if (u < t && u != -kLaneTableNone && u <= H) r = u;
      else if (t < u && t != kLaneTableNone && t <= H) r = t;
      else go = false;
    }
    // The crossing may be the row just below the picture; the lane tables
    // hold the picture's rows only.
    r = std::min(r, H - 1);
    int v = 0, e = 0, laneW = 0;
    if (go) {
      v = getLaneOfInterest(s * r, 0) / s;
      e = getLaneOfInterest(s * r, 1) / s;
      laneW = e - v;
      go = v >= 21 && e < W - 20 && v < e && laneW > Dx / 3 && laneW >= 81;
    }
    if (go) {
      // Corners over the lane's columns near the band.
      std::vector<int> perColumn(static_cast<size_t>(std::max(W, 1)), 0);
      for (int i = 0; i < pointCount; ++i) {
        const int row = truncToInt(points[i].y) / s;
        if (row > c->miny - 25 && row < c->maxy + 5)
          velmora::entrySet(perColumn.data(), W, truncToInt(points[i].x) / s,
                            velmora::entryAt(perColumn.data(), W, truncToInt(points[i].x) / s) + 1);
      }
      int sum = 0;
      for (int x = std::max(v, 0); x < std::min(e, W); ++x) sum += perColumn[x];
      if ((m.ov1 < 1 || tc <= 10) && sum / c->Dx1() < 2.5 && c->shmoneUpOut(gv) < 8 &&
          fill >= 0.3)
        go = false;
    }
    if (go && (v == kLaneTableNone / s || e == -kLaneTableNone / s ||
               (c->minx < v - 20 && c->maxx > e + 20)))
      go = false;
    if (go && !(static_cast<float>(c->minx) < topX && topX < static_cast<float>(c->maxx) &&
                c->Dx1() > laneW))
      go = false;
    if (go) {
      m.laneCut = true;
      const int first = v - c->minx > c->maxx - e ? v : c->minx;
      const int last = v - c->minx > c->maxx - e ? c->maxx : e;
      if (last - first > 80 / s) {
        call.analyze->cropCmp(c, first, last, lastBox);
        cut = true;
      } else if (tc >= 3) {
        if (t < u) {
          const int R = getLaneOfInterest(s * c->maxy, 1) / s;
          if (R - px > 80 / s) {
            call.analyze->cropCmp(c, px, R, lastBox);
            cut = true;
          }
        } else {
          const int L = getLaneOfInterest(s * c->maxy, 0) / s;
          if (px + pw - 1 - L > 80 / s) {
            call.analyze->cropCmp(c, L, px + pw - 1, lastBox);
            cut = true;
          }
        }
      }
      if (cut && !live(c)) return false;
    }
  }

  // Crop to a narrow previous box on a long track.
  c->wholeBox = 0;
  centre = c->CenterBox();
  bool cropped = false;
  if (!cut && topY > 0.0f && pw < 30 && tc >= 41 && m.ov1 >= 1) {
    const float Dx1 = c->Dx1();
    const float dy = c->Dy();
    if ((Dx1 > 2.5f * pw && std::abs(c->minx - px) < 2 && dy < 20) ||
        (Dx1 > 2.5f * pw && std::abs(c->minx - px) < 7 && dy < 17)) {
      call.analyze->cropCmp(c, c->minx, px + pw - 1, lastBox);
      cropped = true;
      if (!live(c)) return false;
    }
  }

  // Crop to the car identifier's stable car when it is as wide as the
  // previous box.
  if (!cut && !cropped && topY > 0.0f && pw >= 1 && m.ov1 >= 1 &&
      static_cast<float>(w) / static_cast<float>(pw) > 1.3 && call.identifier != nullptr) {
    const MyRect& sc = call.identifier->stableCar.rect;
    const int sw = sc.width, sx = sc.x;
    if (sw >= 1 && ratio(static_cast<float>(sw), static_cast<float>(pw)) > 0.8) {
      call.analyze->cropCmp(c, sx / s, sx / s + sw / s - 1,
                            MyRect{sx / s, py / s, sw / s, std::min(ph, 25)});
      if (!live(c)) return false;
    }
  }

  // The candidate as it now stands.
  Dx = c->Dx();
  Dy = c->Dy();
  w = static_cast<int>(Dx);
  h = static_cast<int>(Dy);
  box = MyRect{c->minx, c->miny, w, h};
  centre = c->CenterBox();
  c->inLane = topY > 0.0f ? (isInLaneOfInterest(s * centre.x, s * c->maxy) ? 1 : 0) : 1;
  c->strong = m.laneCut ? 1 : 0;

  if (Dx > 200 && m.ov1 != 0 && std::abs(s * (px - c->minx)) >= 101) {
    c->rejected = 1;
    return false;
  }
  if (c->strong == 0 && pw > 32 / s && c->miny > py + ph - 1) {
    c->rejected = 1;
    return false;
  }
  if (tc >= 31 && m.ov1 >= 1 && c->miny >= py + ph - 2 && ph > 8 / s && Dy < 6 / s &&
      std::abs(c->minx - px) > 40 / s) {
    c->rejected = 1;
    return false;
  }

  c->trackAtChoice = static_cast<int16_t>(std::min(tc, 32767));
  m.corr = compareImgShadow(gv, box);
  c->IsDiag();
  c->rejected = 0;

  // Darkest row, from just below the band up to its centre.
  {
    int darkest = 255;
    m.darkRow = c->maxy;
    for (int y = std::min(c->maxy + 5, H - 10); y >= centre.y; --y)
      for (int x = c->minx; x < c->maxx; ++x) {
        const int g = grayAt(gv, x, y);
        if (g < darkest) {
          darkest = g;
          m.darkRow = y;
        }
      }
  }
  m.dist2 = calcDistance(truncToInt(Dx * s), width, height - s * m.darkRow, height, m.laneDist2, 0);

  const float fill2 = c->boxBySizeR();
  if (tc >= 1 && pw < 18 && Dx > 30 && m.ov1 >= 1 && py < c->maxy &&
      static_cast<double>(m.laneDist2) / std::max(m.dist2, 1.0) > 1.4)
    c->rejected = 1;
  if (Dx > 90 / s && fill2 < 0.33 &&
      std::abs(grayAt(gv, centre.x, c->maxy + 2) - grayAt(gv, centre.x, c->miny - 2)) < 30)
    c->rejected = 1;

  // Corners on the band's columns inside the current lane.
  m.corners = 0;
  if (topY > 0.0f && h >= 1) {
    for (int i = 0; i < pointCount; ++i) {
      const int column = truncToInt(points[i].x) / s;
      if (column >= c->minx && column <= c->minx + w - 1 &&
          isInLaneOfInterestCur(column, c->miny + h / 2))
        ++m.corners;
    }
  }

  // The car identifier's last car.
  const Cart last = call.identifier != nullptr ? call.identifier->GetLastCar()
                                               : CCarIdentifier::GetEmptyCar();
  const int lx = last.rect.x / s, lw = last.rect.width / s;
  m.matchLast = Dx < 200 && Dy < 50 && checkOverlap(c, MyRect{lx, c->miny, lw, h}) >= 1 &&
                m.corners >= 4 && ratio(c->Dx1(), static_cast<float>(lw)) > 0.82;
  if (m.matchLast) lastCarMatched = 1;
  if (c->strong == 0) c->strong = m.matchLast ? 1 : 0;

  if (topY > 0.0f && Dx > 85 / s && fill2 < 0.31 &&
      !isInLaneOfInterest(s * c->minx + 14, s * centre.y))
    c->rejected = 1;

  const int maxW2 = getWidthOffset() > 0 ? 375 : 300;
  if (!m.matchLast) {
    if (Dx > maxW2) c->rejected = 1;
    if (fill2 > 0.85 && c->miny >= py + ph - 1 && ph > 14 / s && h < 8 / s && Dx - pw > 16 / s &&
        Dx > 120 / s) {
      c->rejected = 1;
      return false;
    }
    if (Dx * s > 150 && !isInLaneOfInterest(s * centre.x, s * centre.y)) {
      c->rejected = 1;
      return false;
    }
  }
  return true;
}

void shadowDetector::takeCmp(unsigned int* pixels, Analyze* a, Cmp** bestOut, Cmp** secondOut,
                             Cmp** third, Cmp** fourth, int horizonCol_, int topLimit_,
                             int bottomLimit_, int roadLeft, int topRow, int bandHeight_,
                             int windowWidth, int zero, float fps, float darkMean,
                             float bandMean, CCarIdentifier* identifier) {
  const ShadowCandidateCall call{pixels,      a,    horizonCol_, topLimit_, bottomLimit_,
                                 roadLeft,    topRow, bandHeight_, windowWidth, zero,
                                 fps,         darkMean, bandMean,  identifier,
                                 myCar != nullptr ? myCar->laneCandidateBox.width : 0};

  // The hold counts down to -1 and no further.
  bigBlobHold = std::max(bigBlobHold - 1, -1);
  wideFilledInLane = 0;
  Cmp* best = nullptr;
  Cmp* second = nullptr;

  // The candidates: the widest components, up to the first that is gone or
  // too small, at most 20.
  candidateCount = 0;
  if (a != nullptr && grayView != nullptr) {
    const int n = std::min(a->compCount, static_cast<int>(kMaxCandidates));
    while (candidateCount < n && live(a->comps[candidateCount]) &&
           a->comps[candidateCount]->Size() >= kFewestPixels)
      ++candidateCount;
  }

  bool matched = false;
  for (int i = 0; i < candidateCount; ++i) {
    Cmp* c = a->comps[i];
    if (!live(c)) continue;
    ShadowCandidate m;
    const bool shaped = measureAndShape(c, m, call, best);
    matched = matched || m.matchLast;
    // A slot whose component a crop dropped is empty.
    if (!live(best)) best = nullptr;
    if (!live(second)) second = nullptr;
    if (!shaped) continue;
    if (!cascadeCandidate(c, m, call, best)) continue;
    compete(c, m, call, best, second);
  }
  finishChoice(call, matched, best, second, third, fourth);
  *bestOut = best;
  *secondOut = second;
}
