#include "engine/vehicles/detect_crash.h"

#include <cstring>
#include <memory>

#include "engine/lanes/find_lanes.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/components.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/red_light_model.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/shadow_detector.h"

detectCrash* DetectCrash = nullptr;

detectCrash::detectCrash(int width, int height, int scale) {
  // unique_ptr guards: if a later allocation fails, the parts already built
  // are released before the failure leaves the constructor.
  std::unique_ptr<MY_CAR> car(new MY_CAR());
  std::unique_ptr<Cart> lights(new Cart());
  this->width = width;
  this->height = height;
  std::unique_ptr<CCarIdentifier> identifier(new CCarIdentifier(width, height));
  identifier->myCar = car.get();
  this->scale = scale;
  stableCopy = lastCopy = CCarIdentifier::GetEmptyCar();
  initComps(width / scale, height / scale);

  car->scale[0] = car->scale[1] = scale;
  car->trackHits = 0;
  car->shadowConfirmCount = 0;
  car->shadowBox = car->hueBoxShadow = car->hueBoxDay = MyRect{0, 0, 0, 0};
  car->lastLightsBox = car->dayLightsBox = car->nightLightsBox = MyRect{0, 0, 0, 0};
  car->carBox = car->distanceBox = car->confirmedCarBox = MyRect{0, 0, 0, 0};
  car->lightsDistance = 0.0f;
  car->detectionMode = -1;
  car->visorCount = 0;
  car->nightState = 1;
  identifier->lightCount = 0;

  const size_t maskBytes =
      static_cast<size_t>(width / scale) * static_cast<size_t>(height / scale);
  std::unique_ptr<unsigned char[]> mask(new unsigned char[maskBytes]());
  std::unique_ptr<shadowDetector> shadow(new shadowDetector(
      width, height, car.get(), lights.get(), mask.get(), scale));
  std::unique_ptr<unsigned int[]> work(
      new unsigned int[static_cast<size_t>(width) * static_cast<size_t>(height)]());
  shadow->frameBuffer = work.get();
  shadow->pointCount = 0;

  std::unique_ptr<FindLanes> lanes(new FindLanes(width, height, mask.get()));
  lanes->car = car.get();

  std::unique_ptr<int[]> dayHist(new int[kHueHistSize]());
  std::unique_ptr<int[]> nightHist(new int[kHueHistSize]());
  leftX = rightX = topX = leftY = rightY = topY = -1.0f;
  car->carGrayMax = -1;
  std::memset(dayHist.get(), 7, kHueHistFillBytes);
  std::memset(nightHist.get(), 7, kHueHistFillBytes);

  car->lightsHueLife = 0;
  nightCounter = 10;
  car->hueBoxUsed.width = 0;
  currentCart.rect.width = 0;

  setRedLightCount(40);
  setLanesOfInterest(0, 0, 0, 0, 0, 0, 0);
  setLanesOfInterestCur(0, 0, 0, 0, 0, 0, 0);
  clearImpactHistories();
  car->laneChosen = false;

  myCar = car.release();
  lightsCart = lights.release();
  carIdentifier = identifier.release();
  maskBuffer = mask.release();
  shadowDet = shadow.release();
  workPicture = work.release();
  findLanes = lanes.release();
  lightsHueHist = dayHist.release();
  nightHueHist = nightHist.release();
}

// Only engine resets (tests, replays) destroy the engine object.
detectCrash::~detectCrash() {
  delete findLanes;
  delete shadowDet;
  delete carIdentifier;
  delete[] workPicture;
  delete[] maskBuffer;
  delete[] lightsHueHist;
  delete[] nightHueHist;
  delete lightsCart;
  delete myCar;
}

// Until the day strategy is built, a day frame runs the shadow stage alone
// and reports its car where the strategy would: the car's column and box,
// the distance filter and the time to impact.
void detectCrash::detectCrashOnDay(unsigned int* colour, int horizonX, int horizonY, float fps,
                                   bool) {
  MY_CAR* car = myCar;
  impactDone = false;
  lightsOnly = false;
  results->carX = 0;
  kalmanSetShadow(false);
  car->reidentified = 0;
  car->hueCorrelation = 0.0f;
  car->frameStartMode = car->detectionMode;
  savedDraw = drawOnImage;
  currentCart.rect.width = -1;
  car->lightsCaller = 0;
  carIdentifier->lightCount = 0;
  shadowDet->setCountRed1(redTotal);

  kalmanSetShadow(true);
  const int s = shadowDet->initialScale;
  detectCrashOnDayShadow(colour, horizonX / s, horizonY / s, fps, false);

  drawOnImage = savedDraw;
  if (drawOnImage && car->detectionMode == 0 && car->shadowBox.width >= 1) {
    const MyRect& b = car->shadowBox;
    drawRect(colour, width, MyRect{b.x * scale, b.y * scale, b.width * scale, b.height * scale},
             car->reidentified ? 0xff0000ffu : 0xffffffffu, height);
  }
  car->carDist = results->distance;
}

void detectCrash::detectCrashOnDayShadow(unsigned int* colour, int horizonCol, int horizonRow,
                                         float fps, bool) {
  MY_CAR* car = myCar;
  if (lightsOnly || results->distance > 0.0f) return;
  car->distanceJump = false;
  currentCart.rect.width = -1;
  shadowDet->carShadowDetector(carIdentifier, colour, width, height, horizonCol,
                               horizonRow, fps, results, currentCart, 0);
  // The track's length is not handed to the lane detector (shadowConfirmCount)
  // while the pass runs without the rules that reject road shadows: a band
  // that is no car would veto the lanes' true meeting point.
  if (results->distance > 0.0f && car->frameStartMode == 2 &&
      car->lastDistance / results->distance > 1.19f)
    car->shadowConfirmed = false;
  impactDone = true;

  // Distance filter and time to impact.
  if (!car->shadowConfirmed) {
    KalmanReset();
    clearImpactHistories();
  } else {
    if (results->distance > 0.0f) results->distance = kalmanIt(results->distance);
    else KalmanReset();
    if (car->distanceJump)
      clearImpactHistories();
    else
      alertOfImpact(colour, 0, 0, width, true, false, false, fps, MyRect{}, 0, 0, 0, results,
                    car);
  }

  if (car->shadowBox.width >= 1) {
    const MyRect& b = car->shadowBox;
    car->carBox = MyRect{b.x * scale, b.y * scale, b.width * scale, b.height * scale};
  }
  if (results->distance > 0.0f)
    results->carX = (car->shadowBox.x + car->shadowBox.width / 2) * scale;
}

// Until the night strategy is built, a night frame runs the light stage
// alone and reports its car where the strategy would: the night box, the
// car's column and box, and the lights detection mode.
void detectCrash::detectCrashOnNight(unsigned int* colour, int horizonX, int horizonY,
                                     float fps) {
  MY_CAR* car = myCar;
  car->lightStatsDone = false;
  car->lightScanDone = false;
  const bool savedDraw = drawOnImage;
  drawOnImage = false;
  car->lightsCaller = 0;
  car->frameStartMode = car->detectionMode;
  results->carX = 0;

  bool stretch = true;
  const Cart found = detectCrashByLights(carIdentifier, workPicture, colour, width, height,
                                         horizonX, horizonY, fps, results, nullptr, true, stretch);
  car->nightLightsBox = found.rect;
  if (found.rect.width >= 1 && results->distance > 0.0f) {
    results->carX = found.rect.x + found.rect.width / 2;
    car->carBox = found.rect;
    car->detectionMode = 1;
  } else {
    results->distance = 0.0f;
  }
  car->carDist = results->distance;
  drawOnImage = savedDraw;
}
void resetDetectCrashState() {
  delete DetectCrash;
  DetectCrash = nullptr;
}
