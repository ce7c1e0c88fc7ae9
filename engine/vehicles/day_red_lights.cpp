// The day red-lights stage: a cascade on the frame's red counts and on the
// followed car decides whether the light search is worth running by day; a
// car it finds becomes the frame's distance, column, hue picture and time to
// impact.

#include <cstring>

#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/vehicles/day_strategy.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/hue_histogram.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/shadow_detector.h"

// The gate is an ordered cascade where the first matching rule decides, so moving a rule changes
// which cases reach the later ones. For example, with a lane top of 12 and no last distance, the
// search runs even when redNear is 0, because the lane rule comes before the red test.
bool redLightsSearchRuns(const RedLightsGateInput& in, const char** rule) {
  // The verdict passes through unchanged; the rule's name is stored only when the caller supplied
  // somewhere to put it.
  const auto decide = [rule](const char* name, bool run) {
    if (rule != nullptr) *rule = name;
    return run;
  };
  const float L = in.lastDistance;
  if ((L <= 0.0f || in.hueState >= 1) && in.laneTopY > 0.0f)
    return decide("lanes-without-near-car", true);
  // From here on, near red must exceed redNearMin; with redNear 20 and a minimum of 20, the search
  // stops.
  if (in.redNear <= in.redNearMin) return decide("little-red-near", false);
  // A frame that did not start in lights mode, with a measured car, a shadow threshold of at least
  // 21 and under 80 near red pixels, skips the search.
  if (in.lightsDistance <= 0.0f && in.frameStartMode == 0 && L > 0.0f &&
      in.shadowThreshold >= 21 && in.redNear < 80)
    return decide("shadow-car-little-red-near", false);
  if (in.redNoRect == 1 && (in.detectionMode != 0 || in.shadowBoxWidth < 1))
    return decide("red-without-box", true);
  if (in.lightsFound) return decide("lights-found", true);
  // carHold is set to holdFrames after a lights car and drops by one on each miss, so these rules
  // keep searching for some frames after a car is lost.
  if (in.carHold >= 7 && in.frameStartMode == 2) return decide("car-held", true);
  if (in.carHold >= 1) {
    if (in.redTotal > 300) return decide("car-held", true);
    if (in.carHold >= 6 && in.redTotal > 150) return decide("car-held", true);
  }
  if (in.detectionMode == 2 && in.stableCarWidth >= 1 && in.stableCountUnlimited >= 13 &&
      in.redTotal > 20)
    return decide("stable-lights-car", true);
  if (in.redNear >= 81 && L > 0.0f && L < 10.0f) return decide("much-red-near-close-car", true);
  if (in.lightsDistance > 0.0f) return decide("lights-distance", true);
  // When nothing else matched, the search runs only while no car has been taken yet (mode -1).
  return decide("no-car-mode", in.detectionMode == -1);
}

void detectCrash::detectCrashOnDayRedLights(unsigned int* colour, int x0, int y0, float fps,
                                            bool) {
  MY_CAR* car = myCar;
  ResultsData* r = results;
  CCarIdentifier* id = carIdentifier;

  // Every field is copied from the current state, so the gate itself reads nothing else.
  RedLightsGateInput in;
  in.lastDistance = car->lastDistance;
  in.hueState = car->hueState;
  in.laneTopY = id->laneTopY;
  in.redNear = redNear;
  in.redNearMin = redNearMin;
  in.redTotal = redTotal;
  in.lightsDistance = car->lightsDistance;
  in.frameStartMode = car->frameStartMode;
  in.detectionMode = car->detectionMode;
  in.shadowThreshold = car->shadowThreshold;
  in.redNoRect = redNoRect;
  in.shadowBoxWidth = car->shadowBox.width;
  in.lightsFound = car->lightsFound;
  in.carHold = dayCarHold();
  in.stableCarWidth = id->stableCar.rect.width;
  in.stableCountUnlimited = id->GetStableCountUnlimited();
  if (!redLightsSearchRuns(in)) return;

  currentCart.rect.width = -1;
  int callerCode;
  // detectCrashOnDay sets the counter to 6 before a lights-first frame. While lights were found
  // and it stays positive, the caller code is 1 and the counter drops: 6 gives code 1 and leaves
  // 5. Otherwise the counter is cleared and the code is 2.
  if (!car->lightsFound || car->lightsOnShadowCode < 1) {
    car->lightsOnShadowCode = 0;
    callerCode = 2;
  } else {
    callerCode = 1;
    --car->lightsOnShadowCode;
  }
  // redLimit is reset to 3000 on each day frame; above it, lightsOnly also makes
  // detectCrashOnDayShadow return at once.
  if (redTotal > redLimit) lightsOnly = true;

  // The light stage may already have scanned this frame for the shadow
  // stage; this call needs its own scan.
  car->lightScanDone = false;
  currentCart = detectCrashByLights(id, workPicture, colour, width, height, x0, y0, fps, r,
                                    nullptr, true, lightsOnly);
  *lightsCart = currentCart;
  car->dayLightsBox = currentCart.rect;
  car->lightsCaller = callerCode;

  const int w = currentCart.rect.width;
  bool noCar = w < 1;
  if (!noCar && id->speed > 70 && calcDistanceSimple(w, width) < 5.0 &&
      car->lastDistance <= 0.0f) {
    // A car may not appear out of nothing closer than 5 m above 70 km/h.
    r->distance = 0.0f;
    r->impactTime = 0.0f;
    currentCart.rect.width = 0;
    noCar = true;
  }
  if (noCar) {
    car->lightsFound = false;
    // Each miss lowers the hold by one; nothing stops it going below zero.
    setDayCarHold(dayCarHold() - 1);
    return;
  }
  setDayCarHold(holdFrames);

  if (r->distance > 0.0f) {
    // One filter step per frame: the filtered value is the frame's distance.
    car->carDist = kalmanIt(r->distance);
    // The filtered value replaces the raw one, so everything that follows, the hue box and the
    // alert included, uses the smoothed distance.
    r->distance = car->carDist;
    // detectCrashOnDay lowers this on each frame the correlation stage is tried and voids the hue
    // picture at 0, so the picture serves three tries.
    car->lightsHueLife = 3;
    std::memset(lightsHueHist, 0, kHueHistogramBytes);

    const MyRect& box = currentCart.rect;
    // The hue box starts 7/20 of the box width above the box. For a box at y 100 and 40 wide, top0
    // is 86 and the height is 13 + 2·height. When top0 is negative, the top becomes y0 but the
    // height is still measured from top0.
    const int top0 = box.y - (7 * box.width) / 20;
    const int top = top0 < 0 ? y0 : top0;
    int boxHeight = (box.y - 1 - top0) + 2 * box.height;
    // The box is clamped to end 10 rows above the bottom of the picture.
    if (top + boxHeight >= height) boxHeight = height - 10 - top;
    car->hueBoxDay = MyRect{box.x, top, box.width, boxHeight};

    car->detectionMode = 2;
    shadowDet->markCarToFollow1(currentCart, width, height);
    car->trackHits = (box.width >= 1 && box.height >= 1) ? car->trackHits + 1 : 0;
    if (frameView != nullptr)
      countHues(*frameView, top, top + boxHeight - 2, box.x, box.x + box.width - 2,
                lightsHueHist, true);
    // Resetting the run count lets a later loss of this car have the correlation stage's full five
    // frames.
    car->correlationRun = 0;
    car->nightRun = 0;
    r->carX = box.x + box.width / 2;
    car->carBox = car->dayLightsBox;
    car->carDist = r->distance;
    if (id->resetImpactTime) clearImpactHistories();
    id->resetImpactTime = false;
    // The width measure leaves out the gap between the lights.
    alertOfImpact(colour, 0, 0, currentCart.rect.width - currentCart.gapWidth, car->newCar,
                  false, car->suppressAlert, fps, currentCart.rect, 2, 0, 0, r, car);
    impactDone = true;
  }
  car->lightsFound = true;
}
