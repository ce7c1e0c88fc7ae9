// The night strategy: the vehicle ahead is seen only by its lights. The light
// stage runs first; without a distance a single distant red light near the
// lanes' meeting point may stand in; a new car too close at speed is refused;
// a lost car is held for two frames while its hue picture still matches.

#include <algorithm>
#include <cstring>

#include "engine/lanes/find_lanes.h"
#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/hue_histogram.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/night_strategy.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

// Only the first night call of the process starts the night box and track.
bool firstNightCall = true;

// The union of boxes spans from the first column to the largest last column,
// without the + 1 a width would need: the rules below were set on that span.
MyRect spanOf(const MyRect& acc, const MyRect& b, bool first) {
  // Boxes {10,5,4,4} then {20,6,3,3} first give {10,5,3,3}. The second box makes right max(13, 22)
  // = 22 and bottom max(8, 8) = 8, so the span becomes {10,5,12,3}.
  if (first) return MyRect{b.x, b.y, b.width - 1, b.height - 1};
  const int x = std::min(acc.x, b.x);
  const int y = std::min(acc.y, b.y);
  const int right = std::max(acc.x + acc.width, b.x + b.width - 1);
  const int bottom = std::max(acc.y + acc.height, b.y + b.height - 1);
  return MyRect{x, y, right - x, bottom - y};
}

}  // namespace

void resetNightStrategyState() { firstNightCall = true; }

bool nightNewCarRefused(int speedKmh, float distance, float lastDistance) {
  // "No car before" is any distance at or below zero: the shadow track
  // leaves -1 when it loses its car.
  if (!(lastDistance <= 0.0f)) return false;
  // With lastDistance -1, 6 m at 70 km/h is refused, 6 m at 50 km/h is not, and 3 m is refused at
  // any speed.
  return (speedKmh >= 61 && distance < 7.0f) || distance < 4.0f;
}

bool singleLightBoxRejected(const MyRect& b, float t, float lane2, float roadLuma,
                            int maxMinCount, bool inLane) {
  // Any one rule refuses the span: flat and wide close below the lane top, under 21 columns, a
  // bright road, many turns, a far lane distance, or its lane point outside the lane.
  if (b.height <= 7 && b.width >= 76 && t < 10.0f) return true;
  if (b.height <= 9 && b.width >= 61 && t < 6.0f) return true;
  if (b.height <= 9 && b.width >= 61 && t < 15.0f && maxMinCount > 25) return true;
  if (b.height <= 7 && b.width >= 61 && t < 9.0f && maxMinCount > 18) return true;
  if (b.width < 21) return true;
  if (roadLuma >= 35.0f) return true;
  if (maxMinCount > 39) return true;
  if (lane2 >= 60.0f) return true;
  return !inLane;
}

// At night, spans every light that is confirmed, has red 0, is at most 19 in each size, has a
// usable lane distance, and has its centre in a 90 × 75 window around the doubled lane top. With
// no span, or a refused one, currentCart comes back unchanged with distance 0.
Cart detectCrash::detectOnlyRedOneLight(unsigned int*, int frameWidth, int frameHeight, int,
                                        int, float, ResultsData* r, bool, bool&) {
  r->distance = 0.0f;
  if (!isNight) return currentCart;

  const MyRect R{truncToInt(2.0 * findLanes->avgTopX.average() - 45.0),
                 truncToInt(2.0 * findLanes->avgTopY.average() - 15.0), 90, 75};
  MyRect B{};
  bool any = false;
  const int n = std::clamp(carIdentifier->lightCount, 0, static_cast<int>(CCarIdentifier::kMaxLights));
  for (int i = 0; i < n; ++i) {
    const carLight& l = carIdentifier->lights[i];
    float lane = 0.0f;
    calcDistance(l.width, frameWidth, frameHeight - (l.y + l.height - 1), frameHeight, lane, 0);
    // A light with no lane distance passes only when at most 9 columns wide. Every light needs a
    // distance under 50, and those 11 or wider at most 40.
    if (!(lane > 0.0f || l.width <= 9)) continue;
    if (!(lane < 50.0f)) continue;
    if (l.width >= 11 && !(lane <= 40.0f)) continue;
    if (l.red != 0 || l.confirmed != 1) continue;
    if (l.width > 19 || l.height > 19) continue;
    const int cx = l.x + l.width / 2, cy = l.y + l.height / 2;
    if (cx < R.x || cx >= R.x + R.width || cy < R.y || cy >= R.y + R.height) continue;
    B = spanOf(B, MyRect{l.x, l.y, l.width, l.height}, !any);
    any = true;
  }
  if (!any) return currentCart;

  float lane2 = 0.0f;
  calcDistance(B.width, frameWidth, frameHeight - (B.y + B.height - 1), frameHeight, lane2, 0);
  const float t = static_cast<float>(B.y) - 2.0f * topY;
  const bool inLane = isInLaneOfInterest(B.x + B.width / 2, B.y + B.height + 9);
  const int maxMin = carIdentifier->simplerIsMaxMinCount(B);
  if (singleLightBoxRejected(B, t, lane2, myCar->roadLuma, maxMin, inLane)) return currentCart;

  r->distance = lane2;
  currentCart.rect = B;
  currentCart.gapWidth = 0;
  currentCart.gapStart = 0;
  carIdentifier->fixCar(currentCart);
  return currentCart;
}

void detectCrash::detectCrashOnNight(unsigned int* colour, int x0, int y0, float fps) {
  MY_CAR* car = myCar;
  ResultsData* r = results;
  CCarIdentifier* id = carIdentifier;

  // Frame start.
  car->lightStatsDone = false;
  car->lightScanDone = false;
  // Drawing is off while the stages run and is turned back on at the end, where the lights and car
  // box are drawn once.
  const bool drawOnEntry = drawOnImage;
  drawOnImage = false;
  kalmanSetShadow(false);
  car->lightsCaller = 0;
  car->frameStartMode = car->detectionMode;
  getBottom(y0 - width / 15, height, nullptr, r);
  r->carX = 0;
  // The track is copied before the light search changes it, so a car held after a loss can restore
  // it below.
  stableCount = id->GetStableCount();
  stableCopy = id->stableCar;
  lastCopy = id->GetLastCar();
  car->hueCorrelation = 0.0f;
  // Starts the night state on the first call only. A width of -1 gives no previous box to hold or
  // overlap.
  if (firstNightCall) {
    firstNightCall = false;
    car->nightLightsBox.width = -1;
    car->carDist = 0.0f;
    car->trackHits = 0;
  }
  // This is the previous frame's box, kept before this frame's result overwrites nightLightsBox.
  // It serves the overlap count and the hold of a lost car.
  const MyRect P = car->nightLightsBox;
  bool resetFlag = false, lightsFlag = false;

  // Light search.
  bool stretch = true;
  Cart C = detectCrashByLights(id, workPicture, colour, width, height, x0, y0, fps, r, nullptr,
                               true, stretch);
  const Cart C0 = C;
  // A light distance arriving while nightState was neither 0 nor 2 (for example 4, after the
  // single-light search) restarts the filter.
  if (r->distance > 0.0f && car->nightState != 0 && car->nightState != 2) {
    KalmanReset();
    resetFlag = true;
  }
  car->nightState = 2;
  if (r->distance > 0.0f) lightsFlag = true;

  // A single distant red light near the lanes' meeting point.
  if (!(r->distance > 0.0f) && topY > 0.0f) {
    bool unusedFlag = false;
    C = detectOnlyRedOneLight(colour, width, height, x0, y0, fps, r, true, unusedFlag);
    // A failed single-light search falls back to the light search's car; nightState is 4 either
    // way.
    if (!(r->distance > 0.0f)) C = C0;
    car->nightState = 4;
  }

  // Box and early gates.
  car->nightLightsBox = C.rect;
  if (r->distance > 0.0f) {
    r->carX = C.rect.x + C.rect.width / 2;
    car->carBox = C.rect;
  }
  const auto dropDetection = [&] {
    r->distance = 0.0f;
    r->impactTime = 0.0f;
    r->carX = 0;
    C.rect.width = 0;
  };
  // The gate zeroes the distance and width, so the frame counts as lost.
  if (nightNewCarRefused(id->speed, r->distance, car->lastDistance)) dropDetection();

  CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(colour), width, height, 4);
  bool found = false;
  bool hueLifeLost = false;

  if (C.rect.width >= 1) {
    found = true;
    nightCounter = 0;
    // The filter takes real measurements only, one per frame: a box whose
    // distance the gates zeroed is reported as it is.
    if (r->distance > 0.0f) r->distance = kalmanIt(r->distance);
    car->carDist = r->distance;
    // Impact histories clear when the lights gave a distance and the identifier asked for it. With
    // resetFlag set, they clear instead of alerting.
    if (lightsFlag && id->resetImpactTime) clearImpactHistories();
    id->resetImpactTime = false;
    if (resetFlag) {
      clearImpactHistories();
    } else {
      alertOfImpact(colour, 0, 0, C.rect.width - C.gapWidth, car->newCar, false,
                    car->suppressAlert, fps, C.rect, car->nightState, 0, 0, r, car);
    }
    // Three frames of hue life. The hue picture is refilled from this box only when the light
    // search itself gave a distance.
    car->lightsHueLife = 3;
    std::memset(nightHueHist, 0, kHueHistogramBytes);

    // The hue box reaches 7/20 of the width above the car and twice its height below that. Width
    // 100 and height 10 give d 35 and 54 rows. A top above row 0 moves to y0, and a bottom
    // reaching the frame end is cut to stop 10 rows short of it.
    const int d = (7 * C.rect.width) / 20;
    int top = C.rect.y - d;
    if (top < 0) top = y0;
    int boxHeight = d - 1 + 2 * C.rect.height;
    if (top + boxHeight >= height) boxHeight = height - 10 - top;
    car->hueBoxNight = MyRect{C.rect.x, top, C.rect.width, boxHeight};

    car->detectionMode = 1;
    // trackHits counts successive frames whose box overlaps the previous one.
    car->trackHits = checkOverlapRects(P, C.rect) >= 1 ? car->trackHits + 1 : 0;
    car->correlationRun = 0;
    car->nightRun = 0;

    // A stable box at most 14 rows high, held for 31 or more frames, updates confirmedCarBox while
    // that box is at most 159 wide.
    if (r->distance > 0.0f && id->stableCar.rect.height <= 14 && car->nightState == 2 &&
        id->GetStableCountUnlimited() >= 31) {
      if ((C.rect.width > car->confirmedCarBox.width || C.rect.width > 35) &&
          car->confirmedCarBox.width <= 159)
        car->confirmedCarBox = C.rect;
    }

    if (r->distance > 0.0f && car->nightState == 2) {
      countHues(view, top, top + car->hueBoxNight.height - 2, C.rect.x,
                C.rect.x + C.rect.width - 2, nightHueHist, false);
    }
  } else {
    // On a loss, the previous box is held for at most two frames. It must have a width, the stable
    // car (if any) must cover x0 ± 5, and its centre must be in the area of interest. It must also
    // have been tracked and close, correlate above 0.65 in hue, and not be flooded with red.
    ++nightCounter;
    const bool recent = nightCounter <= 2;
    bool spans = P.width >= 1;
    if (spans && id->stableCar.rect.width >= 1) {
      const MyRect& s = id->stableCar.rect;
      spans = s.x <= x0 - 5 && s.x + s.width - 1 >= x0 + 5;
    }
    if (recent && spans) {
      const int cx = P.x + P.width / 2, cy = P.y + P.height / 2;
      const float distLimit = getWidthOffset() > 0 ? 30.0f : 20.0f;
      bool hold = isInAreaOfInterest(cx, cy, x0, 1) && car->trackHits >= 1 &&
                  car->lastDistance < distLimit;
      if (hold) hold = compareImgHSV(view, car, nightHueHist, 1) > 0.65;
      if (hold) hold = !isRedFlooded(view, P);
      if (!hold) {
        hueLifeLost = true;
      } else {
        const int hmax = std::max(C.leftLight.height, C.rightLight.height);
        const int rows = truncToInt(static_cast<double>(height) -
                                    (C.rect.y + C.rect.height - 1 + 2.5 * hmax));
        float lane = 0.0f;
        const float widthDist =
            static_cast<float>(calcDistance(P.width, width, rows, height, lane, 1));
        float dist = widthDist;
        bool restored = false;
        // The held width's distance is used only with a track to restore: the stable copy, or else
        // the last copy promoted to stable with its count raised by 2. Otherwise the distance is
        // 0.
        if (dist > 0.0f) {
          if (stableCopy.rect.width >= 1) {
            id->SetStableCount(stableCount);
            id->SetStableCar(stableCopy);
            id->SetLastCar(lastCopy);
            restored = true;
          } else if (lastCopy.rect.width >= 1) {
            id->SetLastCar(lastCopy);
            stableCount += 2;
            id->SetStableCount(stableCount);
            id->SetStableCar(lastCopy);
            restored = true;
            if (id->stableCar.rect.width < 1) dist = 0.0f;
          } else {
            dist = 0.0f;
          }
        }
        // Hue life is spent unless the track was restored with a positive width distance.
        if (!restored || !(widthDist > 0.0f)) hueLifeLost = true;
        r->carX = dist > 0.0f ? cx : 0;
        r->distance = dist;
        // The filter restarts and takes the held distance as its only measurement.
        KalmanReset();
        car->carDist = r->distance;
        if (dist > 0.0f) {
          kalmanIt(dist);
          alertOfImpact(colour, 0, 0, width, true, false, false, fps, P, 1, 0, 0, r, car);
          ++car->trackHits;
          C.rect = P;
          car->nightLightsBox = P;
          shadowDet->markCarToFollow1(C, width, height);
          ++car->nightRun;
        }
        car->detectionMode = 1;
        found = true;
      }
    }
  }

  // End of the call.
  if (hueLifeLost) {
    // The hue picture is marked used up when its life reaches 0.
    --car->lightsHueLife;
    if (car->lightsHueLife <= 0) invalidateHueHistogram(nightHueHist, kNightHueMarker);
  }
  if (drawOnEntry) {
    drawOnImage = true;
    const int n = std::clamp(id->lightCount, 0, static_cast<int>(CCarIdentifier::kMaxLights));
    for (int i = 0; i < n; ++i) {
      const carLight& l = id->lights[i];
      drawRect(colour, width, MyRect{l.x, l.y, l.width, l.height},
               l.ignore == 0 ? 0xFF0000FFu : 0xFF000000u, height);
    }
    if (C.rect.width >= 1) drawRect(colour, width, C.rect, 0xFF00FF00u, height);
  }
  // With no car found, the absence of a stable copy means a no-car alert and a filter reset. A
  // stable copy whose count is now 1 or less clears the histories instead.
  if (!found) {
    if (stableCopy.rect.width < 1) {
      alertOfImpact(colour, 0, 0, C.rect.width - C.gapWidth, car->newCar, false,
                    car->suppressAlert, fps, C.rect, -1, 0, 0, r, car);
      KalmanReset();
    } else if (id->GetStableCount() <= 1) {
      clearImpactHistories();
      KalmanReset();
    }
  }
  // The counter is zeroed only by a found box, so this also runs on held frames and restarts the
  // filter fed above.
  if (nightCounter >= 1) {
    clearImpactHistories();
    KalmanReset();
  }
  car->carDist = r->distance;
}
