#ifndef VELMORA_ENGINE_VEHICLES_CAR_IDENTIFIER_H
#define VELMORA_ENGINE_VEHICLES_CAR_IDENTIFIER_H

#include "engine/primitives/car_light.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/my_car.h"

struct IpointCur;

// A candidate car: outer box, the two light boxes and the gap between them.
// An all-zero Cart (rect.width 0) means no car.
struct Cart {
  MyRect rect{};
  MyRect leftLight{0, 0, -1, 0};
  MyRect rightLight{0, 0, -1, 0};
  int gapWidth = 0;
  int gapStart = 0;
  int leftIndex = 0;
  int rightIndex = 0;
  float symmetry = 0.0f;
};

// The light-stage car identifier. Only the members that the engine object and
// the frame driver fill are here yet; the pairing and tracking come with the
// light stage.
class CCarIdentifier {
 public:
  enum { kMaxLights = 1000 };
  CCarIdentifier(int width, int height)
      : width(width), height(height), widthTolerance(width / 100) {}

  static Cart GetEmptyCar() {
    Cart c;
    c.leftLight.width = 0;
    c.rightLight.width = 0;
    return c;
  }
  int GetStableCount() const { return stableCount; }

  // Per-frame inputs, written before the light stage runs.
  IpointCur* points = nullptr;
  int pointCount = 0;
  ResultsData* results = nullptr;
  MY_CAR* myCar = nullptr;
  int horizonX = -1, horizonY = -1;
  int speed = 0;
  int appZero = 0;
  float laneLeftX = -1.0f, laneLeftY = -1.0f, laneRightX = -1.0f,
        laneRightY = -1.0f, laneTopX = -1.0f, laneTopY = -1.0f;
  unsigned char* gray = nullptr;
  int lightCount = 0;
  bool lightStageFlag = false;

  int width, height;
  int stableLimit = 5;
  int widthTolerance;
  int stableCount = 0;
  Cart stableCar = GetEmptyCar();
  Cart lastCar = GetEmptyCar();
};

#endif
