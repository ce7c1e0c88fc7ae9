// The day correlation stage: when the red-lights stage loses a car it
// followed, the colours inside the car's last box are compared with the hue
// picture taken when it was last measured; a plausible match keeps the car
// for up to five frames, its distance taken from the box width.

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/shadow_detector.h"

void detectCrash::detectCrashOnDayCorrelation(unsigned int* colour, int, int, float fps, bool) {
  MY_CAR* car = myCar;
  ResultsData* r = results;
  CCarIdentifier* id = carIdentifier;
  if (!(car->detectionMode == 2 && currentCart.rect.width <= 0 && r->distance <= 0.0f &&
        car->correlationRun <= 4))
    return;
  correlationTried = 1;

  const MyRect box = car->lastLightsBox;
  if (box.width < 1) return;
  if (!isInAreaOfInterest(box.x + box.width / 2, box.y + box.height / 2, 0, 1)) return;
  if (car->trackHits < 1) return;
  const float limit = getWidthOffset() > 0 ? 30.0f : 20.0f;
  if (!(car->lastDistance < limit)) return;
  if (frameView == nullptr || !(compareImgHSV(*frameView, car, lightsHueHist, 2) > 0.8)) return;
  if (id->SymetrySimple(box) <= 0.15 && car->trackHits < 31) return;

  car->reidentified = 1;
  // The lane width is measured one box width below the box's bottom row.
  float lane = 0.0f;
  const double d =
      calcDistance(box.width, width, height + 1 - box.width - box.y - box.height, height, lane, 1);
  r->carX = box.x + box.width / 2;

  Cart asCar = CCarIdentifier::GetEmptyCar();
  asCar.rect = box;
  asCar.leftLight.width = -1;
  asCar.rightLight.width = -1;
  if (id->WrongRedLights(colour, asCar)) {
    id->SetStableCount(0);
    r->distance = 0.0f;
  } else {
    float D = static_cast<float>(d);
    if (D > 0.0f) {
      if (stableCopy.rect.width >= 1) {
        id->SetStableCount(stableCount);
        id->SetStableCar(stableCopy);
        id->SetLastCar(lastCopy);
      } else if (lastCopy.rect.width >= 1) {
        id->SetLastCar(lastCopy);
        stableCount += 2;
        id->SetStableCount(stableCount);
        id->SetStableCar(lastCopy);
        if (!(id->stableCar.rect.width > 0)) D = 0.0f;
      } else {
        D = 0.0f;
      }
    }
    r->distance = D;
    if (r->distance > 0.0f)
      drawRect(colour, width, box, 0xff0000ffu, height);
  }

  KalmanReset();
  if (r->distance > 0.0f) {
    // The restarted filter is fed once; the record keeps the width distance.
    kalmanIt(r->distance);
    impactDone = true;
    alertOfImpact(colour, 0, 0, width, true, false, false, fps, box, 3, 0, 0, r, car);
    car->detectionMode = 2;
    ++car->trackHits;
    currentCart.rect = box;
    car->carBox = box;
    shadowDet->markCarToFollow1(currentCart, width, height);
    car->dayLightsBox = box;
    car->carDist = r->distance;
    ++car->correlationRun;
    drawOnImage = savedDraw;
  }
}
