#ifndef VELMORA_ENGINE_VEHICLES_SHADOW_DETECTOR_H
#define VELMORA_ENGINE_VEHICLES_SHADOW_DETECTOR_H

#include "engine/primitives/image_view.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/primitives/my_car.h"

// One FAST corner, full-resolution frame pixels.
struct IpointCur {
  float x = 0.0f, y = 0.0f;
  float unused = 0.0f;
  float spare = 0.0f;
};

// The day shadow detector. Only the members that the engine object and the
// frame driver fill are here yet; the shadow pass comes with its own stage.
class shadowDetector {
 public:
  enum { kMaxPoints = 3005 };
  shadowDetector(int width, int height, MY_CAR* car, Cart* lightsCart,
                 unsigned char* darkMask, int scale)
      : width(width),
        height(height),
        scale(scale),
        initialScale(scale),
        myCar(car),
        lightsCart(lightsCart),
        darkMask(darkMask) {}
  virtual ~shadowDetector() = default;

  // FAST-9 corners of the road window into `points` / `count`.
  void getFastPointsCur(unsigned char* gray, int width, int height,
                        IpointCur* points, int& count);

  unsigned char* gray = nullptr;
  int speed = 0;
  int appZero = 0;
  MyRect lastBox{};  // box of the previous detection; width 0 when none
  int width, height;
  int scale;
  int initialScale;
  MY_CAR* myCar;
  Cart* lightsCart;
  unsigned char* darkMask;
  unsigned int* frameBuffer = nullptr;
  int horizonRow = -1, horizonCol = -1;
  float leftX = -1.0f, rightX = -1.0f, topX = -1.0f, leftY = -1.0f,
        rightY = -1.0f, topY = -1.0f;
  int countRed1 = 0;
  int trackCount = 0;
  IpointCur points[kMaxPoints];
  int pointCount = 0;
};

#endif
