/*
 * Builds and tears down the engine object. The constructor allocates the car record, the lights
 * cart, the identifier, a zeroed mask at (width/scale)×(height/scale), a shadow detector handed
 * the record, cart and mask, a full-size work picture, a lane finder on the same mask and two hue
 * pictures. Each is held in a unique_ptr until every allocation has succeeded, then released into
 * raw members that the destructor deletes. It also resets the process-wide red count, lanes of
 * interest and impact histories. resetDetectCrashState deletes the single global object.
 */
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
  // The trailing () zero-fills the buffer.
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
  // Only the first kHueHistFillBytes bytes, 360 of the 1000 ints, get the byte 7; the rest stay
  // zero.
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

  // Ownership moves to the members only here, after the last allocation has succeeded.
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
  // The lane finder, shadow detector and identifier go before the buffers and the record they were
  // handed pointers to.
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

void resetDetectCrashState() {
  // Deleting a null pointer does nothing, so a reset before the first frame is harmless.
  delete DetectCrash;
  DetectCrash = nullptr;
}
