#ifndef VELMORA_ENGINE_VEHICLES_SHADOW_DETECTOR_H
#define VELMORA_ENGINE_VEHICLES_SHADOW_DETECTOR_H

#include <memory>

#include "engine/primitives/car_light.h"
#include "engine/primitives/components.h"
#include "engine/primitives/image_view.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/primitives/my_car.h"

// One FAST corner, full-resolution frame pixels.
struct IpointCur {
  float x = 0.0f, y = 0.0f;
  float unused = 0.0f;
  float spare = 0.0f;
};

// The day shadow detector. Here so far: the members the engine object and the
// frame driver fill, the dark threshold (shadow_threshold.cpp) and the dark
// mask with its labelling (dark_mask.cpp). The per-frame pass that calls them
// comes with its own stage.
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

  // The per-frame pass: finds the vehicle ahead by the dark band under it
  // and writes its distance into `results` and its car into `car`. The
  // horizon point is at working scale; `zero` is not read.
  void carShadowDetector(CCarIdentifier* identifier, unsigned int* pixels, int width, int height,
                         int horizonCol, int horizonRow, float fps, ResultsData* results, Cart& car,
                         int zero);

  // Takes over a car the light stage found (full-resolution pixels; the car
  // is not changed) so the shadow track continues from its box.
  void markCarToFollow1(Cart& car, int width, int height);

  // The frame's dark threshold (5..152) into `threshold`, `chosenThreshold`
  // and the followed-car record's `shadowThreshold`. Rows and columns at
  // working scale; the means are gray levels. `unused1` and `unused6` are
  // not read.
  void calculateThreshold(int unused1, int horizonCol, int bandTop,
                          int hoodRow, int bandLeft, int unused6,
                          float darkMean, float previousThreshold,
                          float bandMean, float meanAbove, float stripMean,
                          float longMean);

  // Marks the band's pixels darker than `threshold` in `darkMask` and labels
  // them; `*result` is the detector's own labelling, sorted widest first,
  // valid until the next call (the detector keeps it for its whole life).
  // `lights`: this frame's light blobs, full-resolution boxes.
  void doAnalyze(Analyze** result, int topLimit, int bottomLimit,
                 const carLight* lights, int lightCount);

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

  // Read and kept by the threshold and the dark mask.
  CmpIplImage* grayView = nullptr;  // working-scale gray; set per frame
  Analyze* analyze = nullptr;       // this frame's dark-mask labelling
  int threshold = 0;                // this frame's dark threshold
  int chosenThreshold = -1;         // the previous call's result
  int lastLaneThreshold = -1;       // the previous call's lane-border level
  int carMinGray = -1, carMeanGray = -1;  // followed box's gray statistics
  int lastThreshold = 0;            // previous frame's threshold
  int lostCount = 0;                // frames without a usable distance
  int missCount = 0;                // frames without a positive distance
  double fillRatio = 1.0;           // fill of the last followed candidate
  int candidateBoxCount = 0;        // left by the previous candidate choice
  int bigBlobHold = 0;              // left by the previous candidate choice
  int frameCount = 0;
  int roadMeanSum = 0;
  int thresholdCalls = 0;           // calls of calculateThreshold
  int laneHold = 0;  // calls left during which the lane valley may not win
  int narrowHold = 0;  // frames left without the band's top refinement

 private:
  // The dark mask's labelling, built on the first call and reused by every
  // later one: a labelling made and destroyed per frame beside the lane
  // detector's would leave two label images whose release order matters.
  std::unique_ptr<Analyze> darkLabels_;
};

#endif
