#ifndef VELMORA_ENGINE_PRIMITIVES_DISTANCE_MODEL_H
#define VELMORA_ENGINE_PRIMITIVES_DISTANCE_MODEL_H

#include "engine/primitives/image_view.h"

struct carLight;

// Pixel measures to metres, box overlap grades, angles and medians.

// Truncation toward zero that is defined for every input: NaN gives 0 and
// values beyond the int range give the nearest int. Use it wherever a float
// that may be infinite or NaN becomes an int.
int truncToInt(double v);

// Metres from a vehicle's pixel width (1.5 m when flag is non-zero, else
// 1.55 m); `laneDistance` gets metres from the lane width at the vehicle's
// row (3.6 m lanes), -1 when the lane width there is not positive.
double calcDistance(int vehicleWidth, int pictureWidth, int rowsFromBottom,
                    int pictureHeight, float& laneDistance, int flag);
double calcDistanceSimple(int vehicleWidth, int pictureWidth);

// Median of a[0..n-1]; leaves the array sorted ascending. 0 when n < 1.
float findMedian(float* a, int n);

// Overlap grades: 3 strong mutual overlap, 1 a covered, 2 b covered, 0 none.
int checkOverlapRects(const MyRect& a, const MyRect& b);
int checkOverlapRects1(const MyRect& a, const MyRect& b);
bool checkOverlapRects3(const MyRect& a, const MyRect& b);

// Angle in degrees between the lines from (x1, y1) and (x2, y2) to (tx, ty).
double getAngle(double x1, double y1, double x2, double y2, double tx,
                double ty);
// Angle of a line from the vertical, degrees.
double getLaneAngle(double x1, double y1, double x2, double y2);
float distanceFromLine(int px, int py, float x1, float y1, float x2, float y2);

// Orders light blobs lowest and most central first (ascending sort).
int lightCompare(const carLight& p, const carLight& q);
// The same for qsort over an array of carLight.
int lightCompareQsort(const void* p, const void* q);

#endif
