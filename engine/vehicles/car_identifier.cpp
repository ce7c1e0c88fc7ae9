// The car identifier's records and its per-frame decision: pair the frame's
// light blobs, keep the candidate that best continues the tracked car or
// rank the survivors, and hand the result to the tracking.

#include "engine/vehicles/car_identifier.h"

#include <algorithm>
#include <cstdlib>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_geometry.h"
#include "engine/vehicles/rejection_cascade.h"
#include "engine/vehicles/shadow_detector.h"

// Shared candidate list: IdentifyCar clears the count at the start of every call and fills at most
// kGoodCarsUsed (10) of the 200 entries, and only while no stable car is held.
GoodCar goodCars[kGoodCarsSize];
int goodCarsCount = 0;

// Clears all 200 entries, not just the used ones, and turns the rejection cascade back on.
void resetCarIdentifierState() {
  for (GoodCar& g : goodCars) g = GoodCar();
  goodCarsCount = 0;
  rejectionCascadeEnabled = true;
}

CCarIdentifier::CCarIdentifier(int width, int height)
    : width(width), height(height), widthTolerance(width / 100) {
  for (carLight& l : lights) l = carLight{};
}

// Both light widths are set to 0, overriding the Cart default of -1, so an empty car has
// zero-width lights as well as a zero-width box.
Cart CCarIdentifier::GetEmptyCar() {
  Cart c;
  c.leftLight.width = 0;
  c.rightLight.width = 0;
  return c;
}

// Only the box, light boxes and gap fields come from lastCar; the blob indexes and symmetry keep
// their defaults.
Cart CCarIdentifier::GetLastCar() const {
  Cart c = GetEmptyCar();
  c.rect = lastCar.rect;
  c.leftLight = lastCar.leftLight;
  c.rightLight = lastCar.rightLight;
  c.gapWidth = lastCar.gapWidth;
  c.gapStart = lastCar.gapStart;
  return c;
}

// A zero count also ends the unlimited count; any other value leaves the unlimited count as it
// was.
void CCarIdentifier::SetStableCount(int count) {
  stableCount = count;
  if (count == 0) stableCountUnlimited = 0;
}

void CCarIdentifier::SetStableCar(Cart car) {
  // With stableLimit 5, calls made while stableCount is 0 to 4 change nothing.
  if (stableCount >= stableLimit) stableCar = car;
}

// Matches on close width with a small left-edge shift (the shift limit loosens as the width bound
// tightens), or on near-equal lamp widths. stableLamps is signed, so the lamp clauses hold only
// when the stable car's left lamp is wider than its right. The third clause bounds only a
// rightward shift of the candidate, by that lamp difference.
bool CCarIdentifier::likeStable(const Cart& c) const {
  const MyRect& S = stableCar.rect;
  const double q = widthRatio(c.rect.width, S.width);
  const int dx = std::abs(c.rect.x - S.x);
  const int lamps = std::abs(c.leftLight.width - c.rightLight.width);
  const int stableLamps = stableCar.leftLight.width - stableCar.rightLight.width;
  return (q > 0.8 && dx < 5) || (q > 0.9 && dx < 7) ||
         (lamps < 3 && stableLamps > 8 && c.rect.x - S.x < stableLamps && q > 0.78) ||
         (q > 0.85 && dx < 8 && lamps < 3 && stableLamps > 6);
}

namespace {

// A pair that CombineRects turned down may still be examined when it
// overlaps a long, steady track.
bool keepFailedPair(const CCarIdentifier& id, const Cart& c, bool ov) {
  // Without overlap the pair is always dropped. By day, with U 61, a stable width of 100, a
  // candidate width of 101 and motionWidth 2, the first clause keeps it.
  if (!ov) return false;
  const MyRect& S = id.stableCar.rect;
  const int U = id.stableCountUnlimited;
  const int w = c.rect.width, h = c.rect.height;
  const int dw = std::abs(w - S.width), dx = std::abs(c.rect.x - S.x);
  if (!isNight)
    return (U > 60 && dw < 3 && id.motionWidth < 3 && S.width > 90) ||
           (U > 10 && S.width > 150 && dw < 5) ||
           (U > 60 && dx < 3 && dw < 3 && id.motionWidth < 3);
  return U > 20 && (dw < 4 || id.motionWidth > 2) && (w > 59 || h < 16) &&
         (S.height > 9 || h < 13 || S.width > 54);
}

// The overlap with the stable car `S` (its unlimited count `U`), narrowed by
// position for narrow cars.
bool narrowOverlap(const MyRect& S, int U, const Cart& c, bool ov) {
  // Cars 90 or more wide keep the plain overlap. For narrower ones each shift test can only clear
  // it; for example dx 16 with dy 13 clears it. Only a track over 100 frames long can restore it,
  // and only when both side edges lie within 3 columns and the tops or the bottoms within 15 rows.
  const MyRect& C = c.rect;
  if (C.width >= 90) return ov;
  const int dx = std::abs(C.x - S.x), dy = std::abs(C.y - S.y), dw = std::abs(C.width - S.width);
  if (dx > 15) ov = ov && dy < 13;
  if (dx >= 7 && dy > 6) ov = ov && dw < 23;
  if (dy > 20) ov = ov && dw < 13;
  if (!ov && U > 100)
    ov = dx < 4 && std::abs((C.x + C.width) - (S.x + S.width)) < 4 &&
         (dy < 16 || std::abs((C.y + C.height) - (S.y + S.height)) < 16);
  return ov;
}

// Red under both lights at night (a rear light glows on the bumper below).
bool redBelowLights(const CCarIdentifier& id, const CmpIplImage& view, const carLight& a,
                    const carLight& b) {
  // Each light is scanned from two rows above its bottom row to three rows below it, clamped to
  // row 2 and to 10 rows above the frame bottom, over all its columns but the last. A light with
  // no red pixel, or whose clamped row range is empty, fails both.
  for (const carLight* l : {&a, &b}) {
    const int bottom = l->y + l->height - 1;
    const int r0 = std::max(bottom - 2, 2), r1 = std::min(bottom + 4, id.height - 10);
    bool any = false;
    for (int r = r0; r < r1 && !any; ++r)
      for (int c = l->x; c <= l->x + l->width - 2 && !any; ++c) any = id.isRedcid(view, c, r);
    if (!any) return false;
  }
  return true;
}

// Without a gray plane every sample reads 0, so darkestBelow drops to 0 whenever a row is scanned
// and roadThreshold stays at 90.
int grayValue(const CCarIdentifier& id, const CmpIplImage& grayView, int x, int y) {
  return id.gray != nullptr ? grayAt(grayView, x, y) : 0;
}

}  // namespace

// Light k counts only when it is neither of the pair nor the partner of either.
bool isFurtherLight(const carLight* lights, int k, int i, int j) {
  return k != i && k != j && lights[k].partner != i && lights[k].partner != j;
}

// True when such a light lies strictly inside the box's columns and overlaps its rows.
bool furtherLightInside(const carLight* lights, int count, int i, int j, const MyRect& r) {
  for (int k = 0; k < count; ++k) {
    if (!isFurtherLight(lights, k, i, j)) continue;
    const carLight& l = lights[k];
    if (r.x < l.x && l.x + l.width - 1 < rightOf(r) && l.y < bottomOf(r) &&
        r.y < l.y + l.height - 1)
      return true;
  }
  return false;
}

CandidateFeatures CCarIdentifier::candidateFeatures(const Cart& C, const carLight* lights,
                                                    int count, int i, int j, bool ov,
                                                    const CmpIplImage& colourView,
                                                    const CmpIplImage& grayView) {
  CandidateFeatures f;
  const MyRect& r = C.rect;
  const int bottom = bottomOf(r), cx = centreX(r);
  f.overlapsTrack = ov;
  // Corners count within a box widened 3 rows up and about 3 down but narrowed by 5 to 6 columns
  // each side. No corners are counted when points is null.
  for (int p = 0; p < pointCount && points != nullptr; ++p) {
    const float py = points[p].y;
    const int px = truncToInt(points[p].x);
    if (py > r.y - 3 && py < r.y + r.height + 4 && px > r.x + 5 && px < r.x + r.width - 6)
      ++f.corners;
  }
  // A light counts as inner only when it is strictly inside the columns. innerLightsBelow also
  // takes lights whose centre column alone falls inside, provided they reach below the box top.
  for (int k = 0; k < count; ++k) {
    if (!isFurtherLight(lights, k, i, j)) continue;
    const MyRect b = boxOf(lights[k]);
    const bool inside = b.x > r.x && rightOf(b) < rightOf(r);
    if (inside && b.width < 31) ++f.innerLights;
    const int kc = centreX(b);
    if ((inside || (kc > r.x && kc < rightOf(r))) && bottomOf(b) > r.y) ++f.innerLightsBelow;
  }
  if (gray != nullptr)
    f.sideLights = HasIntersectingLightsSimpleCountLight(lights, count, i, j, C, grayView);
  // By day redBelow is always true, so only night frames pay for the pixel scan.
  f.redBelow = !isNight || redBelowLights(*this, colourView, lights[i], lights[j]);
  if (laneTopY > 0.0f) {
    f.laneAngleLeft = getLaneAngle(laneLeftY, laneLeftX, laneTopY, laneTopX);
    f.laneAngleRight = getLaneAngle(laneRightY, laneRightX, laneTopY, laneTopX);
  } else {
    f.laneAngleLeft = f.laneAngleRight = width;
  }
  // Scans the centre column downward from the box bottom for as many rows as the box is wide,
  // stopping 5 rows above the frame bottom.
  for (int y = bottom; y < std::min(bottom + r.width, height - 5); ++y)
    f.darkestBelow = std::min(f.darkestBelow, grayValue(*this, grayView, cx, y));
  // Road brightness is sampled at the centre column, 25 rows above the frame bottom.
  f.roadThreshold = grayValue(*this, grayView, width / 2, height - 25) > 140 ? 105 : 90;
  f.centreGray = grayValue(*this, grayView, cx, centreY(r));
  // Requires both a stable car and an overlap, so likeStable never runs against an empty track.
  f.likeStable = stableCar.rect.width > 0 && ov && likeStable(C);
  return f;
}

// With a track, a candidate may only continue it: the best match of the
// call is the one whose lights match best, with preferences for candidates
// sized like the stable car.
void CCarIdentifier::evaluateStableMatch(const Cart& C, const carLight* frameLights, int n, int i,
                                         int j, const CandidateFeatures& features, bool ov,
                                         PairingCall& call) {
  StableMatch& best = call.best;
  const int U = stableCountUnlimited;
  const MyRect S = stableCar.rect;
  // The stable box moved by the last motion: shifted by motionX and widened by motionWidth.
  Cart predicted = stableCar;
  predicted.rect.x += motionX;
  predicted.rect.width += motionWidth;

  int pBand = 0, pBox = 0;
  // A track over 100 frames long makes any overlapping candidate eligible even when the predicted
  // box misses.
  bool eligible = OverlappingCars(C, predicted, pBand, pBox, true) || (ov && U > 100);
  // Area fallback for wide candidates on a track older than 3 frames: the intersection must exceed
  // 80% of the candidate and 65% of the stable box. For example, a 100x40 candidate needs more
  // than 3200 against a 110x40 stable car, which alone needs only 2860.
  if (!eligible && stableCount > 3 && C.rect.width > 70) {
    const long ow = intervalOverlap(C.rect.x, rightOf(C.rect), S.x, rightOf(S)) - 1;
    const long oh = intervalOverlap(C.rect.y, bottomOf(C.rect), S.y, bottomOf(S)) - 1;
    const float area = ow > 0 && oh > 0 ? static_cast<float>(ow * oh) : 0.0f;
    eligible = area > 0.8 * C.rect.width * C.rect.height && area > 0.65 * S.width * S.height;
  }
  if (!eligible) return;

  const MyRect Bx = best.car.rect;
  const int w = C.rect.width, h = C.rect.height;
  const float mm = sizeMismatch(boxOf(frameLights[i]), boxOf(frameLights[j]));
  // Lower is better: a candidate's value times phi must undercut the best's value times factor.
  // phi starts as the smaller OverlappingCars distance.
  float phi = static_cast<float>(std::min(pBand, pBox));
  // The current best stays when it is shorter, its lights match better, and its width is no more
  // than one pixel farther from the stable width.
  if (best.found && Bx.height < h && best.value < mm &&
      std::abs(Bx.width - S.width) <= std::abs(w - S.width) + 1)
    return;
  // A young track (under 3 frames) with a small stable box (area under 900) ignores big candidates
  // (area over 1200) unless they look like the stable car.
  if (stableCount < 3 && w * h > 1200 && S.width * S.height < 900 && !features.likeStable) return;
  // A best aligned with the stable top within 3 rows is not given up for a candidate above the
  // stable car or more than 12 rows off.
  if (best.found && (bottomOf(C.rect) < S.y || std::abs(C.rect.y - S.y) > 12) &&
      std::abs(Bx.y - S.y) < 4)
    return;
  // At night a candidate taller than 20 loses to a shorter best whose width is at least as close
  // to the stable width.
  if (isNight && best.found && Bx.height < h && h > 20 &&
      std::abs(Bx.width - S.width) <= std::abs(w - S.width))
    return;

  // Preferred candidates get phi 1, so only their doubled mismatch counts.
  bool preferred = false;
  if ((mm < best.value && w < Bx.width && S.width < Bx.width && std::abs(S.width - w) < 10 &&
       S.width > 50) ||
      (h < 15 && S.height < 15 && Bx.height > 30 && std::abs(w - S.width) < 6))
    preferred = true;
  float mq = mm;
  // A small, flat stable car at night with a candidate under 10 rows: in any of the three cases mq
  // is cut to at most half the best's value, which favours this candidate.
  if (isNight && S.height < 12 && S.width > 55 && h < 10) {
    const int pw = predicted.rect.width;
    const bool first = mm < 6 && S.width < w && w - S.width < 4 && std::abs(Bx.width - S.width) > 8;
    const bool second = mq < 2.8 && S.width < pw && S.width < w && w - S.width < 10 &&
                        Bx.width <= S.width - 4;
    const bool third = mq < 2.6 && S.width < pw && S.width < w && w - pw < 8 && Bx.width <= pw - 5;
    if (first || second || third) {
      preferred = true;
      mq = std::min(0.5f, best.value / 2.0f);
    }
  }
  if (preferred) phi = 1.0f;
  const float value = 2.0f * mq;
  // At night phi becomes 1 when the candidate's width ratio to the stable width is at least the
  // best's. For example, with a stable width of 60, a best of 40 gives 0.67, and a candidate of 55
  // gives 0.92 and qualifies.
  if (isNight) {
    const float sw = static_cast<float>(std::max(S.width, 1));
    const bool closer = S.width <= 0 || !best.found ||
                        std::min(Bx.width / sw, sw / std::max(Bx.width, 1)) <=
                            std::min(w / sw, sw / std::max(w, 1));
    if (closer) phi = 1.0f;
  }
  // A well-matched best (value under 2.8) that is more than 0.2 more symmetric keeps its place.
  if (best.found && best.value < mm && best.value < 2.8 && best.car.symmetry > C.symmetry + 0.2f)
    return;
  if (!(value * phi < best.value * best.factor)) return;
  // The replacement is refused when wasJoindBefore holds, or when the gain is under 1 and the
  // width drifts more than 2 pixels farther from lastCar than the best's does.
  if (best.found) {
    const bool f = furtherLightInside(frameLights, n, i, j, C.rect);
    if (wasJoindBefore(best.car, C, f)) return;
    if (!preferred && best.value - value < 1.0f &&
        std::abs(w - lastCar.rect.width) > std::abs(Bx.width - lastCar.rect.width) + 2)
      return;
  }
  best.found = true;
  best.car = C;
  best.value = value;
  best.factor = phi;
}

bool CCarIdentifier::IdentifyCar(unsigned int*, unsigned int* picture, carLight* frameLights,
                                 int& count, int hx, int hy, int expectedWidth, float fps,
                                 Cart& out, bool& kept, MyRect*) {
  // Per-call resets: the candidate list, the output and the horizon used for pairing.
  kept = false;
  goodCarsCount = 0;
  pairHorizonX = hx;
  pairHorizonY = hy;
  image = picture;
  out = GetEmptyCar();
  // Clamps the light count into 0..kMaxLights; count itself is left unchanged.
  const int n = std::max(0, std::min(count, static_cast<int>(kMaxLights)));
  updateMatchTolerance(fps);

  const CmpIplImage colourView =
      makeFullView(reinterpret_cast<unsigned char*>(picture), width, height, 4);
  const CmpIplImage grayView = makeFullView(gray, width, height, 1);

  // Rows of the rejection cascade may drop the stable car in the middle of
  // the call: the loop reads the track afresh for every pair, while the two
  // passes keep the split by overlap with the car the call began with. Split
  // by the track as it stands, a drop would leave the second pass nothing to
  // split by, and it would examine (and store) the first pass's pairs again.
  const Cart startStable = stableCar;
  const int startU = stableCountUnlimited;
  const bool startTracking = startStable.rect.width > 0;
  PairingCall call(width);
  call.hoodRow = getBottom(hy, height, nullptr, results);
  StableMatch& best = call.best;

  // With a track at the start there are two passes: pairs overlapping the starting stable car are
  // examined first, the others second. Each pair is examined in exactly one pass.
  for (int pass = 0; pass < (startTracking ? 2 : 1); ++pass) {
    for (int i = 0; i < n; ++i) {
      if (frameLights[i].ignore) continue;
      for (int j = i + 1; j < n; ++j) {
        if (frameLights[j].ignore) continue;
        Cart C = GetEmptyCar();
        const bool verdict = CombineRects(boxOf(frameLights[i]), boxOf(frameLights[j]), C);
        int dBand = 0, dBox = 0;
        if (startTracking) {
          const bool firstPass = narrowOverlap(
              startStable.rect, startU, C, OverlappingCars(C, startStable, dBand, dBox, true));
          if ((pass == 0) != firstPass) continue;
        }
        const bool tracking = stableCar.rect.width > 0;
        // Without a track, overlap is measured against lastCar, and the narrowing is skipped.
        bool ov = OverlappingCars(C, tracking ? stableCar : lastCar, dBand, dBox, true);
        if (tracking) ov = narrowOverlap(stableCar.rect, stableCountUnlimited, C, ov);
        if (!verdict && !keepFailedPair(*this, C, ov)) continue;

        const bool jLeft = frameLights[j].x < frameLights[i].x;
        C.leftIndex = jLeft ? j : i;
        C.rightIndex = jLeft ? i : j;
        // Symmetry is measured on a 30-row band starting at the box bottom.
        C.symmetry = SymetrySimple(MyRect{C.rect.x, bottomOf(C.rect), C.rect.width, 30});
        const CascadeCandidate candidate{
            C, i, j, frameLights, n, verdict,
            candidateFeatures(C, frameLights, n, i, j, ov, colourView, grayView),
            colourView, grayView};
        // Overwritten for every examined candidate, so it ends holding the last one's value.
        hasRedHoloNight = candidate.features.redBelow;
        const CascadeVerdict cascade = rejectCandidate(candidate, call);
        if (cascade.rejected || cascade.passedOver) continue;

        // Untracked candidates are only collected. An expected width of 90 accepts widths 60 to
        // 120.
        if (stableCar.rect.width <= 0) {
          if (goodCarsCount >= kGoodCarsUsed) continue;
          if (expectedWidth > 0 && std::abs(C.rect.width - expectedWidth) > expectedWidth / 3)
            continue;
          GoodCar& g = goodCars[goodCarsCount++];
          g.car = C;
          // The left index is whichever light's x equals the box's left edge.
          g.leftIndex = frameLights[i].x == C.rect.x ? i : j;
          g.rightIndex = g.leftIndex == i ? j : i;
          g.score = 0;
          continue;
        }
        evaluateStableMatch(C, frameLights, n, i, j, candidate.features, ov, call);
        call.afterStableMatch();
      }
    }
  }
  // A candidate that displaced the stable car and was never bettered ends it.
  if (call.displacing) {
    stableCar.rect.width = 0;
    stableCount = stableCountUnlimited = 0;
    call.forgetBest();
  }

  // A stable match goes to OnNoChosenCar together with its car. With neither a match nor any
  // candidates, the same call gets null.
  if (best.found) return OnNoChosenCar(&best.car, out, frameLights, n, kept);
  if (goodCarsCount == 0) return OnNoChosenCar(nullptr, out, frameLights, n, kept);

  // Scoring starts at 10. For example, a candidate in the lane that overlaps lastCar and has the
  // same width scores 10 + 15 + 5 + 10 = 40, plus 5 if its lights are best aligned.
  int chosen = 0;
  if (goodCarsCount > 1) {
    int bestPair = 0;
    float bestQ = 0.0f;
    for (int e = 0; e < goodCarsCount; ++e) {
      GoodCar& g = goodCars[e];
      const MyRect& r = g.car.rect;
      g.score = 10;
      if (furtherLightInside(frameLights, n, g.leftIndex, g.rightIndex, r)) g.score -= 5;
      const int cx = centreX(r);
      if (isInLaneOfInterest(cx, bottomOf(r))) g.score += 15;
      int band = 0, box = 0;
      if (laneTopY > 0.0f && !isInLaneOfInterest(cx, bottomOf(r) + 5) && r.width < 35 &&
          !OverlappingCars(g.car, lastCar, band, box, true))
        g.score -= 10;
      const carLight& a = frameLights[g.leftIndex];
      const carLight& b = frameLights[g.rightIndex];
      // Lights on the same row weigh the mismatch by 0.5; otherwise the weight is 0.75 per row of
      // offset, so 4 rows gives 3.
      const float dy = std::abs(a.y - b.y) == 0 ? 0.5f : 0.75f * static_cast<float>(std::abs(a.y - b.y));
      const float q = dy * sizeMismatch(boxOf(a), boxOf(b));
      if (e == 0 || q < bestQ) {
        bestQ = q;
        bestPair = e;
      }
      if (lastCar.rect.width >= 1) {
        const MyRect& l = lastCar.rect;
        // Only the first candidate escapes the vertical-offset penalty.
        if (e > 0 && std::abs(r.y - l.y) > 5) g.score -= 5;
        if (OverlappingCars(g.car, lastCar, band, box, false)) g.score += 5;
        const float rw = static_cast<float>(r.width), lw = static_cast<float>(l.width);
        // A width ratio under 0.4 in either direction costs 10.
        if (rw / lw < 0.4) g.score -= 10;
        if (lw / std::max(rw, 1.0f) < 0.4) g.score -= 10;
        const float lr = lw / std::max(rw, 1.0f);
        if (intervalOverlap(r.x, rightOf(r), l.x, rightOf(l)) >= 1 &&
            intervalOverlap(r.y, bottomOf(r), l.y, bottomOf(l)) >= 1 &&
            widthRatio(r.width + 1, l.width + 1) > 0.7 && lr > 0.9 && lr < 1.1)
          g.score += 10;
      }
    }
    goodCars[bestPair].score += 5;
    // On equal scores the earlier candidate is kept.
    for (int e = 1; e < goodCarsCount; ++e)
      if (goodCars[e].score > goodCars[chosen].score) chosen = e;
  }
  Cart car = goodCars[chosen].car;
  return OnChosenCar(car, out);
}
