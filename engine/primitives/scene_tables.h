#ifndef VELMORA_ENGINE_PRIMITIVES_SCENE_TABLES_H
#define VELMORA_ENGINE_PRIMITIVES_SCENE_TABLES_H

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/image_view.h"

// Where the road is in the picture: the area of interest (a funnel from just
// below the horizon to the hood row) and the lanes of interest (x of the lane
// lines per row; row of each line per column). Rows and columns outside the
// tables read the nearest entry; writes outside are dropped.

constexpr int kSceneRows = 1000;

// Row k: outer left, outer right, inner left, inner right.
extern int areaOfInterest[kSceneRows][4];
// As a row k: left x, right x; as a column k: row of the left line, row of
// the right line. Empty: (1000, -1000, 1000, -1000).
extern int lanesOfInterest[kSceneRows][4];
extern int lanesOfInterestCur[kSceneRows][4];
extern int centerOfInterest;
extern int widthOffset;  // twice the crop width of the last frame

void initAreaOfInterest(int width, int height, int horizonX, int topRow,
                        int hoodRow);
void drawAreaOfInterest(unsigned int* picture, int rowLength, int horizonX,
                        int topRow, int hoodRow, int tickLength, int height);
// Is column x inside row `row` of the area of interest (k 1: its inner
// part)? Read per pixel by the light scan: defined below, so it inlines.
inline bool isInAreaOfInterest(int x, int row, int unused, int k);

// Inputs at half resolution (the lane detector's work image).
void setLanesOfInterest(float lx, float ly, float rx, float ry, float tx,
                        float ty, int lastRow);
void setLanesOfInterestCur(float lx, float ly, float rx, float ry, float tx,
                           float ty, int lastRow);
bool isInLaneOfInterest(int x, int row);
bool isInLaneOfInterestCur(int x, int row);
int getLaneOfInterest(int row, int k);
int getLaneOfInterestX(int column, int k);
float DistLaneOfInterest(int x, int row);
int distanceFromLane(const MyRect& box, int flag);
float distanceFromLaneD(const MyRect& box, int flag);

void setWidthOffset(int cropWidth);
int getWidthOffset();

// Clamped reads of the tables (the one rule for their indices).
inline int areaAt(int row, int k) {
  return velmora::tableRow(&areaOfInterest[0][0], kSceneRows, 4, row)[velmora::clampIndex(k, 4)];
}
int lanesAt(const int (*table)[4], int index, int k);

void resetSceneTablesState();

inline bool isInAreaOfInterest(int x, int row, int, int k) {
  const int base = k == 1 ? 2 : 0;
  return areaAt(row, base) <= x && x <= areaAt(row, base + 1);
}

#endif
