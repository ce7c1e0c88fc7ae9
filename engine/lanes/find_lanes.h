#ifndef VELMORA_ENGINE_LANES_FIND_LANES_H
#define VELMORA_ENGINE_LANES_FIND_LANES_H

#include "engine/frame/results_data.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/image_view.h"
#include "engine/vehicles/my_car.h"

// The lane detector: finds the horizon point, the lane lines and the
// lane-departure value of each frame.
class FindLanes {
 public:
  FindLanes(int width, int height, unsigned char* workBuffer);

  // One frame; the horizon point is read and updated. Always returns 1.
  int findLanes(unsigned int* colour, int& horizonX, int& horizonY);
  void drawLanesDebug(unsigned int* colour, int width);

  unsigned char* externalBuffer = nullptr;
  int leftLaneAge = 200, rightLaneAge = 200;
  MY_CAR* car = nullptr;
  float laneAngle[2] = {0.0f, 0.0f};
  float leftX = -1.0f, rightX = -1.0f, topX = -1.0f, leftY = -1.0f,
        rightY = -1.0f, topY = -1.0f;
  int height, width;
  int speed = 0;
  int mode = 0;
  MyRect carRect{};
  int cropWidth = 0, cropHeight = 0;
  unsigned char* edgeMask;
  unsigned char* gray = nullptr;
  ResultsData* results = nullptr;
  MovingAverage avgLeftY, avgLeftX, avgRightY, avgRightX, avgTopY, avgTopX;
};

#endif
