// From the chosen dark band to a distance: the gates on its position, the
// band-width and lane-width distances and the cascade that chooses between
// them, the rejections of implausible distances, the confirmation against
// the previous box, and the ring of the last ten detections.

#include <algorithm>
#include <cmath>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/shadow_detector.h"
#include "engine/vehicles/shadow_pass_frame.h"

namespace {

constexpr int kRedCountLimit = 2000;  // above it the light search is not worth running
constexpr int kTrackWrapAbove = 1000, kTrackWrapBase = 100;
constexpr double kFarthest = 80.0;

// min / max of two values, in float; 0/0 gives NaN, which no rule passes.
float minOverMax(double a, double b) {
  const float fa = static_cast<float>(a), fb = static_cast<float>(b);
  return std::min(fa, fb) / std::max(fa, fb);
}

int ringIndex(int k) { return ((k % 10) + 10) % 10; }

// How many values a moving-average window holds.
int held(const MovingAverage& m) { return std::min(m.count, m.size); }

}  // namespace

void shadowDetector::searchLightsAround(Frame& f) {
  if (myCar->lightsCaller != 0 || countRed1 >= kRedCountLimit || f.identifier == nullptr) return;
  const int s = scale;
  myCar->lightsDistance = 0.0f;
  myCar->lightsCaller = 3;
  bool stretch = true;
  const Cart c = detectCrashByLights(f.identifier, frameBuffer, f.pixels, width, height,
                                     horizonCol * s, horizonRow * s, f.fps, f.results, nullptr,
                                     false, stretch);
  if (lightsCart != nullptr) *lightsCart = c;
  if (c.rect.width >= 1)
    myCar->lightsDistance = static_cast<float>(calcDistanceSimple(c.rect.width, width));
  myCar->dayLightsBox = c.rect;
  f.lightSearchRun = true;
}

void shadowDetector::chooseDistance(Frame& f) {
  Cmp* best = f.best;
  if (best == nullptr || grayView == nullptr) return;
  const int s = scale;
  const int W = width / s, H = height / s;
  const float ref = refScale;
  const float Dx = best->Dx(), Dy = best->Dy();
  const int minx = best->minx, miny = best->miny, maxx = best->maxx, maxy = best->maxy;
  const int ov1 = best->overlapCode;
  MY_CAR& car = *myCar;

  // Gates: a flat band near the top of the band lies in the road corridor.
  const int L0 = horizonCol - W / 5;
  const int R0 = L0 + truncToInt(W / 2.5);
  auto outside = [&](int margin) { return minx + margin > R0 || maxx < L0 + margin; };
  if ((Dy / ref < 3 && miny < topLimit + 10 && outside(70)) ||
      (Dy / ref < 1 && miny < topLimit + 14 && outside(70)) ||
      (Dy / ref < 6 && Dx / ref < 8 && miny < topLimit + 14 && outside(50)))
    return;
  f.gatesPassed = true;

  // Box and row.
  lastBox = MyRect{minx, miny, truncToInt(best->Dx1()), truncToInt(best->Dy1())};
  followBox = MyRect{minx, miny, truncToInt(Dx), truncToInt(Dy)};
  best->markFlag = 2;  // chosen: the marks of the other components leave it alone
  lastBottom = maxy;

  // The darkest row, ties to the row nearest the bottom.
  int darkRow = maxy;
  {
    int darkest = 256;
    const int step = 4 / s;
    const int rowEnd = std::min(miny + 10, best->CenterBox().y);
    for (int y = std::min(maxy + 5, H - 10); y >= rowEnd; --y)
      for (int x = minx; x < maxx; x += step) {
        const int g = grayAt(*grayView, x, y);
        if (g < darkest) {
          darkest = g;
          darkRow = y;
        }
      }
  }

  // The two distances.
  float out = 0.0f;
  const float S = static_cast<float>(
      calcDistance(s * lastBox.width, width, height - s * darkRow, height, out, 0));
  float L = 0.0f;
  calcDistance(s * lastBox.width, width, height - s * maxy, height, L, 0);
  current.shadowDistance = S;
  current.laneDistance = L;
  current.width = lastBox.width;
  car.laneDistance = L;
  const ShadowDistance& old = distanceHistory[ringIndex(trackCount)];
  laneDiff = std::fabs(old.distance - L);
  shadowDiff = std::fabs(old.distance - S);
  shadowRatio = old.shadowDistance > 0.0 && S > 0.0f ? minOverMax(old.shadowDistance, S) : 0.0;
  double angle = 0.0;
  if (topY > 0.0f) angle = getAngle(leftY, leftX, rightY, rightX, topY, topX);
  const bool shadowAtStart = kalmanGetShadow();
  bool wasShadow = shadowAtStart;
  kalmanSetShadow(true);
  kalmanSetShadowDistance(S);
  kalmanSetLaneDistance(L);
  car.distanceJump = false;
  const float laneRatio = minOverMax(car.leftLaneAngle, car.rightLaneAngle);
  const float last = car.lastDistance;

  // First choice.
  double dist = S;
  if (topY > 0.0f && !wasShadow) dist = L;
  bool useLane = false;
  if (topY > 0.0f && wasShadow && (ov1 == 0 || trackCount == 0) &&
      std::fabs(last - L) < std::fabs(last - S) + 0.5f && angle < 95 && laneRatio > 0.49 &&
      (car.leftLaneAge < 15 || car.rightLaneAge <= 14)) {
    dist = L;
    useLane = true;
    laneAngle = angle;
  }
  const double tol = dist < 24 ? 2.0 : dist < 32 ? 3.0 : 4.0;
  if ((trackCount > 0 || f.prev.width >= 1) && old.laneDistance == old.distance) wasShadow = false;
  if (!useLane && trackCount >= 1 && wasShadow) {
    const double a = std::fabs(old.shadowDistance - S);
    const double b = std::fabs(L - old.laneDistance);
    if (b < a && a > tol && (std::fabs(S - L) < 1.5 || b < 1.5)) car.distanceJump = true;
  }
  if (last > 0.0f && trackCount >= 21 && ov1 >= 1 && S / last > 2.5f) dist = last;

  // Lights bound: a lights car farther than every measure pulls the
  // filter's lane input towards the nearest earlier band distance below it.
  double ld = car.lightsDistance;
  if (ld <= 0.0 && f.identifier != nullptr) {
    const Cart lastCar = f.identifier->GetLastCar();
    if (lastCar.rect.width >= 1 && f.identifier->GetStableCount() >= 1)
      ld = calcDistanceSimple(lastCar.rect.width, width);
  }
  if (f.lightSearchRun && ld > dist && ld > 0 && ld > S && ld > L && ov1 >= 1 &&
      last / dist < 0.8) {
    double gap = ld - dist;
    for (const ShadowDistance& e : distanceHistory) {
      if (e.shadowDistance > 0.0 && e.shadowDistance <= ld && ld - e.shadowDistance < gap) {
        kalmanSetLaneDistance(static_cast<float>(e.shadowDistance));
        gap = ld - e.shadowDistance;
      }
    }
  }

  // The band-and-lane smoother starts afresh when the box does not continue.
  bool shadowMode = wasShadow;
  if (car.frameStartMode == 2 || last <= 0.0f ||
      (checkOverlap(best, f.prev) == 0 && checkOverlapLine(best, f.prev) == 0)) {
    shadowLaneVaraiations.reset();
    shadowMode = true;
  }
  shadowLaneVaraiations.shadowDistance = S;
  shadowLaneVaraiations.laneDistance = L;
  shadowLaneVaraiations.predict(S, L);

  // Which of the two to publish.
  const MovingAverage& shadowWin = shadowLaneVaraiations.shadowWindow;
  const MovingAverage& laneWin = shadowLaneVaraiations.laneWindow;
  const float sdS = shadowWin.spread(), sdL = laneWin.spread();
  const float Dx1 = best->Dx1(), Dy1 = best->Dy1();
  enum Step { kSteady, kLaneTest, kShadow, kHistoryTest, kFarBox } step = kShadow;
  if (speed >= 51 && topY > 0.0f && L < 40 && laneRatio > 0.4 && held(shadowWin) >= 2) {
    if (sdS <= 0.6f) step = kSteady;
    else if (Dy1 / Dx1 < 0.27) step = kLaneTest;
    else if (Dy1 >= 15) step = kSteady;
    else step = Dx1 > 30 || !shadowMode ? kLaneTest : kShadow;
  }
  bool useShadow = false;
  float chosen = S;
  for (bool deciding = true; deciding;) {
    switch (step) {
      case kSteady:
        chosen = S;
        useShadow = true;
        step = shadowMode ? kFarBox : kLaneTest;
        break;
      case kLaneTest:
        step = kShadow;
        if (sdL < 3 * sdS) {
          dist = L;
          if (!(best->strong == 0 && shadowMode && L / S <= 1.2f)) {
            if (shadowMode) car.distanceJump = true;
            kalmanSetShadow(false);
            step = kHistoryTest;
          }
        }
        break;
      case kShadow:
        dist = S;
        useShadow = true;
        chosen = S;
        step = shadowMode ? kFarBox : kHistoryTest;
        break;
      case kHistoryTest:
        useShadow = false;
        chosen = static_cast<float>(dist);
        if (old.distance == old.laneDistance && held(laneWin) > 0 && sdL > 1.0f &&
            (held(shadowWin) == 0 || sdS < 0.4f)) {
          car.distanceJump = true;
          useShadow = true;
          kalmanSetShadow(true);
          chosen = S;
        }
        step = kFarBox;
        break;
      case kFarBox: {
        const float lim = getWidthOffset() > 0 ? 40.0f : 30.0f;
        if (topY > 0.0f && chosen != L && static_cast<float>(maxy) - topY > lim &&
            !(chosen > 30 && std::fabs(chosen - last) < 1.5f) && Dy1 / Dx1 < 0.27 && Dy1 < 6 &&
            Dx < 30 && laneRatio > 0.4) {
          chosen = L;
          if (useShadow) car.distanceJump = true;
          useShadow = false;
          kalmanSetShadow(false);
        }
        deciding = false;
        break;
      }
    }
  }
  if (!(topY > 0.0f)) {
    dist = chosen;
  } else if (chosen == L) {
    dist = L;
  } else if (chosen > 30 && std::fabs(chosen - last) < 1.5f) {
    dist = chosen;
  } else if (S < 20 && (static_cast<float>(maxy) - topY) * s < 20 && L > 30) {
    dist = L;
    if (useShadow) car.distanceJump = true;
    kalmanSetShadow(false);
    useShadow = false;
  } else {
    dist = chosen;
  }

  // A band wider than the lane at its row is not one car's shadow.
  bool shadowKept = false;
  bool againstHistory = true;
  const int laneWidth = getLaneOfInterest(s * maxy, 1) - getLaneOfInterest(s * maxy, 0);
  const float overLane = laneWidth > 0 ? Dx * s / static_cast<float>(laneWidth) : 0.0f;
  if (topY > 0.0f && overLane > 1.0f && overLane < 4.0f) {
    dist = L;
    if (useShadow) car.distanceJump = true;
    kalmanSetShadow(false);
  } else if (useShadow) {
    shadowKept = true;
    againstHistory = false;
  }
  if (againstHistory && trackCount > 1 && minOverMax(old.distance, L) < 0.3f &&
      minOverMax(old.distance, S) > 0.8f) {
    car.distanceJump = true;
    kalmanSetShadow(false);
    current.distance = S;
    KalmanReset();
    dist = S;
    shadowKept = true;
  }

  // Publish, then the rejections.
  current.distance = dist;
  car.carDist = static_cast<float>(dist);
  f.results->distance = static_cast<float>(dist);
  if (std::fabs(S - last) > 12 && last > 42) shadowRatio = 0.0;
  bool rejected = false, resetFilter = false;
  if (last > 0.0f && ov1 > 0) {
    bool test = false;
    float q = 0.0f, d = 0.0f, limit = 0.4f;
    if (shadowKept && (speed < 40 || shadowRatio < 0.69)) {
      q = minOverMax(S, last);
      d = std::fabs(S - last);
      test = true;
    } else if (!shadowKept && (speed < 40 || laneDiff < 1.5)) {
      q = minOverMax(L, last);
      d = std::fabs(L - last);
      limit = 0.48f;
      test = true;
    }
    if (test && ((q < limit && d > 3) || d > 10)) rejected = resetFilter = true;
  }
  if (!rejected && grayAt(*grayView, W / 2, 10) < 40 && grayAt(*grayView, W / 3, 10) < 40 &&
      (trackCount < 1 || dist <= 15))
    rejected = resetFilter = true;
  if (!rejected && best->strong == 0 && (shadowKept ? S : L) <= 3) rejected = true;
  if (rejected) {
    dist = 0.0;
    f.results->distance = 0.0f;
    trackCount = 0;
    car.carDist = 0.0f;
    current.width = 0;
    if (resetFilter) {
      car.distanceJump = true;
      KalmanReset();
    }
  }

  // Confirmation against the previous box.
  if (current.width > minWidth) {
    if (checkOverlap(best, f.prev) != 0 || checkOverlapLine(best, f.prev) != 0) {
      car.shadowConfirmed = true;
      car.laneChosen = shadowKept && !shadowAtStart;
    } else {
      car.shadowConfirmed = false;
    }
  }
  f.dist = dist;
}

void shadowDetector::publishResults(Frame& f) {
  if (f.results->distance > 0.0f) myCar->distanceBox = lastBox;
  bool lost;
  const int tc = trackCount;
  if (f.dist > 9 && tc >= 31 && distanceHistory[ringIndex(tc)].distance < 6.0 &&
      distanceHistory[ringIndex(tc + 9)].distance < 6.0 &&
      distanceHistory[ringIndex(tc + 8)].distance < 6.0) {
    // Far after a long near track: another object, not the car.
    f.results->distance = 0.0f;
    f.dist = -1.0;
    lost = true;
  } else if (f.dist > kFarthest) {
    // Too far to follow: the track is lost, but the distance stands (it
    // keeps the miss count at 0 and re-identification from putting an old
    // near car back while this band is in view); `distanceBox` keeps the
    // band's box for its column.
    lost = true;
  } else {
    lost = f.dist == -1.0;
    if (!lost) lostCount = 0;
  }
  if (lost) {
    lostCount += 1;
    lastBox = MyRect{0, 0, 0, 0};
  }
}

void shadowDetector::keepTrack(Cmp* best) {
  const int ov1 = best->overlapCode, ov2 = best->overlapLineCode, ov3 = best->overlapRectsCode;
  if (ov1 >= 1 || (ov2 != 0 && trackCount > 2) || (ov3 >= 1 && trackCount >= 4)) {
    myCar->trackHits += 1;
    boxHistory[ringIndex(trackCount)] = MyRect{best->minx, best->miny, truncToInt(best->Dx()),
                                               truncToInt(best->Dy())};
    // Long tracks wrap to just above 100, where every long-track test still holds.
    if (trackCount > kTrackWrapAbove) trackCount = trackCount % kTrackWrapAbove + kTrackWrapBase;
    trackCount += 1;
    distanceHistory[ringIndex(trackCount)] = current;
  } else {
    myCar->trackHits = 0;
    trackCount = 0;
    distanceHistory[0] = current;
  }
}
