#include "engine/lanes/find_lanes.h"

#include <initializer_list>

FindLanes::FindLanes(int width, int height, unsigned char* workBuffer)
    : height(height), width(width), edgeMask(workBuffer) {
  for (MovingAverage* m :
       {&avgLeftY, &avgLeftX, &avgRightY, &avgRightX, &avgTopY, &avgTopX})
    m->clear(40);
}

int FindLanes::findLanes(unsigned int*, int&, int&) { return 1; }

void FindLanes::drawLanesDebug(unsigned int*, int) {}
