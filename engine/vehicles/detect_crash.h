#ifndef VELMORA_ENGINE_VEHICLES_DETECT_CRASH_H
#define VELMORA_ENGINE_VEHICLES_DETECT_CRASH_H

#include "engine/primitives/results_data.h"
#include "engine/primitives/image_view.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/primitives/my_car.h"

class FindLanes;
class shadowDetector;

// The engine object: created on the first analysed frame, sized by it, and
// owner of the detectors, the followed-car record and all frame buffers.
class detectCrash {
 public:
  detectCrash(int width, int height, int scale);
  ~detectCrash();
  detectCrash(const detectCrash&) = delete;
  detectCrash& operator=(const detectCrash&) = delete;

  void detectCrashOnDay(unsigned int* colour, int horizonX, int horizonY,
                        float fps, bool dusk);
  // The shadow stage of a day frame: runs the shadow detector unless a
  // distance is already known, then smooths the distance, times the impact
  // and reports the car's box and column. Horizon at the detector's scale.
  void detectCrashOnDayShadow(unsigned int* colour, int horizonCol, int horizonRow, float fps,
                              bool unused);
  void detectCrashOnNight(unsigned int* colour, int horizonX, int horizonY,
                          float fps);
  // Relative speed and time to impact from the distance history.
  void alertOfImpact(unsigned int* colour, int unused1, int unused2,
                     int widthMeasure, bool track, bool unused3, bool suppress,
                     float fps, const MyRect& unusedRect, int stageCode,
                     int unused4, int unused5, ResultsData* results,
                     MY_CAR* car);

  CCarIdentifier* carIdentifier = nullptr;
  shadowDetector* shadowDet = nullptr;
  FindLanes* findLanes = nullptr;
  unsigned char* gray = nullptr;
  float leftX = -1.0f, rightX = -1.0f, topX = -1.0f, leftY = -1.0f,
        rightY = -1.0f, topY = -1.0f;  // half resolution
  int width = 0, height = 0, scale = 1;
  MY_CAR* myCar = nullptr;
  Cart* lightsCart = nullptr;
  int redTotal = 0;
  int speed = 0;
  int* lightsHueHist = nullptr;  // 1000 ints
  int* nightHueHist = nullptr;   // 1000 ints
  bool impactDone = false, lightsOnly = false;
  int redLimit = 3000;
  CmpIplImage* frameView = nullptr;
  int redNear = 0;
  Cart currentCart;
  int holdFrames = 0, redRect = 0, redNoRect = 0;
  bool savedDraw = false;
  int stableCount = 0;
  Cart stableCopy, lastCopy;
  int redMin = 0, redNearMin = 0, correlationTried = 0;
  int cropWidth = 0, cropHeight = 0;
  unsigned char* maskBuffer = nullptr;  // (width/scale) x (height/scale)
  unsigned int* workPicture = nullptr;  // width x height
  ResultsData* results = nullptr;
  int nightCounter = 10;

  enum { kHueHistSize = 1000, kHueHistFillBytes = 1440 };
};

// The one engine object; null until the first frame.
extern detectCrash* DetectCrash;

// Empties both histories of the time-to-impact rule.
void clearImpactHistories();
int impactDistanceCount();
int impactLaneCount();

// Drops the engine object (tests and replays only).
void resetDetectCrashState();
void resetTimeToImpactState();

#endif
