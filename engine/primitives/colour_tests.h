#ifndef VELMORA_ENGINE_PRIMITIVES_COLOUR_TESTS_H
#define VELMORA_ENGINE_PRIMITIVES_COLOUR_TESTS_H

// Small stateless tests over views and boxes that the vehicle detectors
// share: an integer tail-light colour rule, RGB to HSV, a red-pixel count of
// the lower frame, 0-3 overlap grades, road brightness statistics, and
// Pearson correlations of hues, frames and boxes.
//
// Overlap grades: 3 strong mutual overlap, 1 the first box covered, 2 the
// second box covered, 0 none.

#include "engine/primitives/image_view.h"

class Cmp;
struct MY_CAR;

bool isRedLightCar(unsigned char r, unsigned char g, unsigned char b);
bool isRedFlooded(const CmpIplImage& view, const MyRect& box);
void RGB_TO_HSV1(int r, int g, int b, float& h, float& s, float& v);
int getRedRect(const CmpIplImage& view, int mode, int& total, const MyRect& box,
               int startRow, int& inArea);

int checkOverlap(Cmp* cmp, const MyRect& box);
int checkOverlapLine(Cmp* cmp, const MyRect& box);
int checkOverlapRectsLine(const MyRect& a, const MyRect& b);

void imageAvg(const CmpIplImage& view, float& darkMean, float& mean,
              int& brightCount, int row, float& meanAbove);

// `stored`: a 90-bin hue histogram (4 degrees a bin).
double compareImgHSV(const CmpIplImage& view, MY_CAR* car, const int* stored,
                     int mode);
double compareImgC(const CmpIplImage& first, const CmpIplImage& second);
double compareImgRect(const CmpIplImage& first, const CmpIplImage& second,
                      const MyRect& box);
double compareImgShadow(const CmpIplImage& view, const MyRect& box);

#endif
