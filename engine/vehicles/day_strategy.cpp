// The day strategy: three stages can find the vehicle ahead by day (its rear
// lights, its colours when the lights are lost, the dark band under it). The
// strategy prepares the frame's shared state, picks the order from what was
// followed before, runs the stages until one gives a distance, keeps the
// lane detector's car box and gives the time to impact a last chance.

#include <cstring>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/red_light_model.h"
#include "engine/vehicles/day_strategy.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/hue_histogram.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

// Cycles 0..3; the red count runs only at phase 0, and the other three frames reuse redTotal,
// redNear and redRect.
int redCountPhase = 0;
int carHold = 0;

// The frame view lives for one day frame; it is released on every way out,
// an exception in a stage included.
struct FrameViewScope {
  CmpIplImage view;
  // Refers to the engine's frameView pointer. Copying is deleted so that only one scope clears it.
  CmpIplImage*& slot;
  FrameViewScope(CmpIplImage*& s, unsigned int* colour, int w, int h)
      : view(makeFullView(reinterpret_cast<unsigned char*>(colour), w, h, 4)), slot(s) {
    slot = &view;
  }
  ~FrameViewScope() { slot = nullptr; }
  FrameViewScope(const FrameViewScope&) = delete;
  FrameViewScope& operator=(const FrameViewScope&) = delete;
};

// A stable car qualifies when it is at most 14 rows tall and has been counted stable for 31 or
// more frames.
bool mayConfirm(const CCarIdentifier& id) {
  return id.stableCar.rect.height <= 14 && id.GetStableCountUnlimited() >= 31;
}

}  // namespace

int dayRedCountPhase() { return redCountPhase; }
int dayCarHold() { return carHold; }

// For example, a shadow box at x 40 and 20 wide with scale 2 gives (40 + 10) · 2 = 100.
int shadowCarColumn(const MyRect& shadowBox, const MyRect& distanceBox, int scale) {
  const MyRect& b = shadowBox.width >= 1 ? shadowBox : distanceBox;
  return (b.x + b.width / 2) * scale;
}
void setDayCarHold(int frames) { carHold = frames; }

void resetDayStrategyState() {
  redCountPhase = 0;
  carHold = 0;
}

// Per-frame fields are reset first, then red is counted, then the identifier's cars are
// snapshotted before any stage can change them. Then the stages run in the chosen order, the
// lights are drawn, and the impact gets a last chance.
void detectCrash::detectCrashOnDay(unsigned int* colour, int x0, int y0, float fps, bool) {
  MY_CAR* car = myCar;
  ResultsData* r = results;
  CCarIdentifier* id = carIdentifier;
  const int w = width, h = height;

  // Cleared here so the closing alertOfImpact can tell whether a stage already timed the impact.
  impactDone = false;
  lightsOnly = false;
  r->carX = 0;
  redLimit = 3000;
  // The view must exist before getRedRect and the stages read it; it is dropped when this method
  // leaves.
  FrameViewScope viewScope(frameView, colour, w, h);
  kalmanSetShadow(false);
  car->reidentified = 0;
  car->hueCorrelation = 0.0f;
  car->frameStartMode = car->detectionMode;
  holdFrames = 8;
  redNoRect = 0;
  savedDraw = drawOnImage;
  // The light stage's reuse flags belong to one frame: a day frame scans
  // afresh.
  car->lightStatsDone = false;
  car->lightScanDone = false;
  // Raised by the shadow cascade when a candidate it kept stands in the
  // inner area; it speaks of this frame only.
  shadowDet->candidateInArea = 0;

  getBottom(y0 - w / 15, h, nullptr, r);

  if (redCountPhase == 0)
    redRect = getRedRect(*frameView, 3, redTotal, MyRect{2, 2, w - 4, h - 4}, y0, redNear);
  redCountPhase = (redCountPhase + 1) % 4;
  car->redTotal = redTotal;
  shadowDet->countRed1 = redTotal;

  // These snapshots let the correlation stage put the stable and last cars back into the
  // identifier. Only the rect, lights and gap fields are carried over onto an empty car.
  stableCount = id->GetStableCount();
  stableCopy = CCarIdentifier::GetEmptyCar();
  stableCopy.rect = id->stableCar.rect;
  stableCopy.leftLight = id->stableCar.leftLight;
  stableCopy.rightLight = id->stableCar.rightLight;
  stableCopy.gapWidth = id->stableCar.gapWidth;
  stableCopy.gapStart = id->stableCar.gapStart;
  lastCopy = id->GetLastCar();

  currentCart.rect.width = -1;
  car->lightsCaller = 0;
  id->lightCount = 0;

  // Red above redMin (88 beside a shadow box wider than 60, else 60) with no red rect raises
  // redNoRect, which the gate's red-without-box rule reads.
  redMin = car->shadowBox.width > 60 ? 88 : 60;
  if (redTotal > redMin && redRect == 0) redNoRect = 1;
  setRedLightCount(redTotal);
  // A minimum of 0 means the little-red-near rule stops the search only when there is no near red
  // at all.
  redNearMin = (car->frameStartMode == 2 || car->shadowThreshold < 20) ? 0 : 20;
  correlationTried = 0;

  const MyRect& s = stableCopy.rect;
  // The ratio is -1 without a stable car. A very flat stable car, e.g. 2 rows over 60 columns
  // (0.033), puts the lights stage first.
  const float ratio = (s.width >= 1 && s.height >= 1)
                          ? static_cast<float>(s.height) / static_cast<float>(s.width)
                          : -1.0f;
  kalmanSetShadow(false);

  const int sx0 = x0 / shadowDet->initialScale, sy0 = y0 / shadowDet->initialScale;
  const bool lightsFirst = car->detectionMode != 0 || (ratio >= 0.0f && ratio <= 0.04);
  if (lightsFirst) {
    kalmanSetShadow(false);
    car->lightsOnShadowCode = 6;
    detectCrashOnDayRedLights(colour, x0, y0, fps, false);
    // Correlation runs when the lights stage gave no box, no distance, or the frame did not start
    // in lights mode.
    if (currentCart.rect.width < 1 || r->distance <= 0.0f || car->frameStartMode != 2) {
      detectCrashOnDayCorrelation(colour, x0, y0, fps, false);
      if (correlationTried == 1) {
        --car->lightsHueLife;
        // After lightsHueLife tries the hue picture is filled with the marker, so the correlation
        // stage no longer matches against it.
        if (car->lightsHueLife <= 0) invalidateHueHistogram(lightsHueHist, kDayHueMarker);
      }
    } else {
      car->lastLightsBox = car->dayLightsBox;
      if (mayConfirm(*id) &&
          (car->carBox.width > car->confirmedCarBox.width || car->carBox.width >= 36))
        car->confirmedCarBox = car->carBox;
    }
    // The shadow stage is the fallback; it still returns at once if lightsOnly was set.
    if (r->distance <= 0.0f) detectCrashOnDayShadow(colour, sx0, sy0, fps, false);
  } else {
    kalmanSetShadow(true);
    detectCrashOnDayShadow(colour, sx0, sy0, fps, false);
    if (r->distance <= 0.0f) {
      detectCrashOnDayRedLights(colour, x0, y0, fps, false);
      if (currentCart.rect.width >= 1 && car->frameStartMode == 2) {
        car->lastLightsBox = car->dayLightsBox;
        if (r->distance > 0.0f && mayConfirm(*id) &&
            (car->carBox.width > 35 || car->carBox.width > car->confirmedCarBox.width) &&
            car->confirmedCarBox.width <= 159)
          car->confirmedCarBox = car->carBox;
      }
    }
  }

  drawOnImage = savedDraw;
  if (savedDraw) {
    // lightCount is clamped to 0..kMaxLights before indexing lights.
    const int n = id->lightCount < 0 ? 0
                  : id->lightCount > CCarIdentifier::kMaxLights ? CCarIdentifier::kMaxLights
                                                                : id->lightCount;
    for (int i = 0; i < n; ++i) {
      const carLight& l = id->lights[i];
      drawRect(colour, w, MyRect{l.x, l.y, l.width, l.height},
               l.ignore == 0 ? 0xff0000ffu : 0xff000000u, h);
    }
    if (car->detectionMode == 2 && currentCart.rect.width >= 1)
      drawRect(colour, w, currentCart.rect, car->reidentified ? 0xff0000ffu : 0xff00ff00u, h);
    // The shadow box is at the detector's scale and is scaled back up for drawing.
    if (car->detectionMode == 0 && car->shadowBox.width >= 1) {
      const int k = shadowDet->scale;
      const MyRect b = car->shadowBox;
      drawRect(colour, w, MyRect{b.x * k, b.y * k, b.width * k, b.height * k},
               car->reidentified ? 0xff0000ffu : 0xffffffffu, h);
    }
  }

  // This is the last chance: no stage timed the impact, the lights stage ran with caller code 1, 2
  // or 5, and there was no stable car at the start of the frame.
  if (!impactDone && (car->lightsCaller == 1 || car->lightsCaller == 2 || car->lightsCaller == 5) &&
      stableCopy.rect.width <= 0)
    alertOfImpact(colour, 0, 0, currentCart.rect.width - currentCart.gapWidth, car->newCar, false,
                  car->suppressAlert, fps, currentCart.rect, 0, 0, 0, r, car);
  // The record keeps the frame's final distance, which is 0 when no stage found a car.
  car->carDist = r->distance;
}

void detectCrash::detectCrashOnDayShadow(unsigned int* colour, int sx0, int sy0, float fps,
                                         bool) {
  MY_CAR* car = myCar;
  ResultsData* r = results;
  if (lightsOnly || r->distance > 0.0f) return;
  car->distanceJump = false;
  currentCart.rect.width = -1;
  shadowDet->carShadowDetector(carIdentifier, colour, width, height, sx0, sy0, fps, r,
                               currentCart, 0);
  car->shadowConfirmCount = shadowDet->trackCount;
  // A drop below last/1.19 from a frame that started in lights mode is not trusted. For example,
  // 20 m last and 16 m now gives 1.25, so the filter and histories are reset below.
  if (r->distance > 0.0f && car->frameStartMode == 2 && car->lastDistance / r->distance > 1.19)
    car->shadowConfirmed = false;
  impactDone = true;

  if (!car->shadowConfirmed) {
    KalmanReset();
    clearImpactHistories();
  } else {
    if (r->distance > 0.0f)
      r->distance = kalmanIt(r->distance);
    else
      KalmanReset();
    // After a jump, the impact histories are cleared instead of timing the impact from mixed
    // distances.
    if (car->distanceJump)
      clearImpactHistories();
    else
      alertOfImpact(colour, 0, 0, width, true, false, false, fps, car->shadowBox, 0, 0, 0, r, car);
  }

  // The hold is refreshed when the lights stage found a car this frame; otherwise it drops by one.
  setDayCarHold(car->lightsFound ? holdFrames : dayCarHold() - 1);
  const int k = shadowDet->scale;
  if (car->shadowBox.width >= 1) {
    const MyRect b = car->shadowBox;
    car->carBox = MyRect{b.x * k, b.y * k, b.width * k, b.height * k};
  }
  if (r->distance > 0.0f) {
    r->carX = shadowCarColumn(car->shadowBox, car->distanceBox, k);
  } else if (currentCart.rect.width >= 1 && carIdentifier->GetStableCount() > 0) {
    drawRect(colour, width, currentCart.rect, 0xff00ff00u, height);
  }
}
