#ifndef VELMORA_ENGINE_PRIMITIVES_CMP_H
#define VELMORA_ENGINE_PRIMITIVES_CMP_H

// One connected component of a labelled image: its identity in the 16-bit
// label image of the Analyze that filled it, pixel count, box, outline, and
// lazily computed measures. The detectors test the same component many times
// per frame, so every costly measure is kept until the component is reset.
//
// A component never owns pixels: it reads its own pixels through the label
// image, and every picture it measures is passed in as a view.

#include <cstdint>

#include "engine/primitives/image_view.h"

// Marker of a direction not yet computed, and the slope that stands for a
// vertical or unmeasurable line.
constexpr float kSlopeUnset = -9999.0f;
constexpr float kSlopeVertical = 9991999.0f;

// Longest outline a component may have; longer traces count as overflowed.
constexpr int kChainCodeMax = 5000;
// Process-wide scratch of outline traces; each component copies its own out.
extern unsigned char cc[kChainCodeMax];
constexpr int kMaxTwists = 20;

// Steps of the eight outline directions: right, up-right, up, up-left,
// left, down-left, down, down-right.
constexpr int kChainStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kChainStepY[8] = {0, -1, -1, -1, 0, 1, 1, 1};

struct CmpTwist {
  int16_t position;   // chain index of the turn
  int16_t direction;  // chain direction at the turn
};

class Cmp {
 public:
  // ---- core record ------------------------------------------------------
  int16_t width, height;      // label image size (and of the image labelled)
  int16_t* labelImage;        // the owning Analyze's label image
  int16_t startX, startY;     // first pixel in raster order; (0, 0) after reset
  int32_t count;              // pixel count; 32 bits: a wide band overflows 16
  int minx, miny, maxx, maxy; // inclusive box; INT_MAX/INT_MIN when empty
  int16_t label;              // > 0 while live, 0 once dropped
  unsigned char* chainCode;   // owned outline directions from the start pixel
  int16_t chainLength;        // -1 when the trace overflowed
  int lengthX1, lengthY1, lengthX2, lengthY2;  // Distance's end points, upper first
  int16_t spanFirst, spanLast;                 // trimmed span; -1 when unset
  int16_t overlapCode, overlapLineCode, overlapRectsCode;
  bool marked;
  int16_t truncated;
  unsigned char inLane;
  CmpTwist twists[kMaxTwists];
  int16_t twistCount;          // twist records stored
  unsigned char* image;        // the image labelled (stored, not read)
  unsigned char* image2;
  unsigned char* extraImage;

  // ---- detector bookkeeping (cleared on every (re)labelling) -------------
  int16_t markFlag;          // -1
  int16_t rejected;          // 0
  int16_t role;              // -1
  unsigned char wholeBox;    // 0
  int16_t trackAtChoice;     // 0
  int16_t crossMark;         // 0
  float prevLineDistance;    // 999.0
  unsigned char strong, solid, used;

  // ---- direction fields (lane geometry) ----------------------------------
  float lineX1, lineY1, lineX2, lineY2;  // upper then lower line point
  float slope;                           // kSlopeUnset until computed
  float intercept;
  float slopeAngle;
  int16_t laneSide;                      // 1: leans right going down
  bool curved;
  float curveAngle;

  // ---- caches (marker values mean "compute at next call") ---------------
  int centerX, centerY;          // -1
  int centerBoxX, centerBoxY;    // -1
  float distanceCache;           // -1
  float symetryCache;            // -1
  int16_t numOfTwistsCache;      // -1
  int16_t simpleWidthCache;      // -1
  float shmoneACache;            // -1
  float grayAvgCache;            // -1
  int16_t grayMinCache, grayMaxCache;  // -1
  float avgUpOutCache, highUpOutCache, shmoneUpOutCache;  // -1
  float verUpOutCache, verUpOutAccCache;                  // -1
  float avrEcvValue;             // stored by AvrEcv, recomputed every call
  int16_t isColoredBelowCache;   // -1
  int16_t isCarWithLightsCache;  // -1
  int16_t isDiagCache;           // -1
  int16_t maxCache;              // -1
  int16_t minCache;              // 999
  int16_t maxCmpCache;           // -1
  int16_t maxCmpX, maxCmpY;      // position of the first brightest pixel
  int16_t minCmpCache;           // 999
  int16_t maxCmpExtCache;        // -1
  float laneUpOutCache, laneUpInCache, laneUpOut1Cache, laneUpOutUpperCache;  // -1
  float laneUpOutSpecialMin, laneUpOutSpecialMax;  // -1
  int16_t laneUpCheckSeperatorCache;  // -1
  float laneUpCheckSeperatorFactor;   // factor of the cached answer
  int16_t checkIfReflectionLaneCache; // -1 (recomputed at every call)
  int16_t thinThickCache;             // -1
  int16_t insideLineCache;            // -1
  int16_t isVisherCache;              // -1

  // ---- life cycle ---------------------------------------------------------
  Cmp(int width, int height, unsigned char* image, int16_t* labelImage,
      unsigned char* image2, unsigned char* extraImage);
  ~Cmp();
  Cmp(const Cmp&) = delete;
  Cmp& operator=(const Cmp&) = delete;

  // Back to the constructor's state for a new image (frees the outline).
  void resetCmpHard(int width, int height, unsigned char* image,
                    int16_t* labelImage, unsigned char* image2,
                    unsigned char* extraImage);
  // New label, empty count and box; clears only the brightness caches.
  void resetStat(int label);
  void resetStatWH(int label, int width, int height);
  // Adds the label-image pixel at `index` (raster order).
  void updateStat(int index);
  // Adds the pixel at column x of row y, 0 <= x < width: updateStat of its
  // index without dividing it out again (the labelling's inner loops).
  void addPixel(int x, int y) {
    const bool first = count == 0;
    ++count;
    if (x < minx) minx = x;
    if (x > maxx) maxx = x;
    if (y < miny) miny = y;
    if (y > maxy) maxy = y;
    if (first || y < startY || (y == startY && x < startX)) {
      startX = static_cast<int16_t>(x);
      startY = static_cast<int16_t>(y);
    }
  }
  // Every pixel of the box holding `label` becomes -1.
  void cancel(int label);
  bool isMarked(int row, int column) const;

  // ---- box measures -----------------------------------------------------
  int Size() const { return count; }
  // Box sizes; computed wide so that an empty box (INT_MAX..INT_MIN) cannot
  // overflow.
  float Dx() const { return static_cast<float>(static_cast<long>(maxx) - minx); }
  float Dy() const { return static_cast<float>(static_cast<long>(maxy) - miny); }
  bool emptyBox() const { return maxx < minx || maxy < miny; }
  float Dx1() const { return Dx() + 1.0f; }
  float Dy1() const { return Dy() + 1.0f; }
  float boxBySizeR() const;
  float X2Y() const;
  Pixel CenterBox();
  float mDx() const { return static_cast<float>(spanLast - spanFirst); }

  // ---- pixel and outline measures ---------------------------------------
  Pixel Center();
  float Symetry();
  int SimpleWidth();
  int ChainCode();
  float Distance();
  int NumOfTwists();
  void calcmmixmminy();

  // ---- appearance tests for the vehicle detectors ------------------------
  float grayAvg(const CmpIplImage& view);
  int grayMin(const CmpIplImage& view);
  int grayMax(const CmpIplImage& view);
  float AvrEcv(const CmpIplImage& view);
  float textureAllFinall(const CmpIplImage& view);
  float ShmoneA(const CmpIplImage& view);
  float avgUpOut(const CmpIplImage& view);
  float highUpOut(const CmpIplImage& view);
  float shmoneUpOut(const CmpIplImage& view);
  float verUpOut(const CmpIplImage& view);
  float verUpOutAcc(const CmpIplImage& view);
  float boxBySizeRTreshold(const CmpIplImage& view, int value);
  bool shadowLine(const CmpIplImage& view, int value);
  bool IsColoredBelow(const CmpIplImage& view);
  bool isCarWithLights(const CmpIplImage& view, int unused, int light);
  // `planes`: five stacked width x height planes of recent component widths.
  bool IsGoodHist(const CmpIplImage& planes, int plane, bool doubled);
  bool IsDiag();
  // The slanted-band decision, not cached: which of its ordered rules
  // decided (1 the size gates .. 14 the last balance and the profile count)
  // and the answer it gave.
  struct DiagDecision {
    int rule;
    bool diagonal;
  };
  DiagDecision diagDecision();
  void markCmp(const CmpIplImage& followMask);
  bool toFollow(const CmpIplImage& followMask, const CmpIplImage& view2,
                const MyRect& previousBox, int x);
  bool toFollowl(const CmpIplImage& view, int value);
  int IsGreen(const CmpIplImage& view);
  int IsGreen1(const CmpIplImage& view);

  // ---- lane geometry and tests -------------------------------------------
  float getDirection(const CmpIplImage& view, float& x1, float& y1, float& x2,
                     float& y2);
  float getSpecialDirectionBig();
  float getSpecialDirectionSmall();
  float getSpecialDirection1(float a = 0, float b = 0, float c = 0,
                             float d = 0, float e = 0, float f = 0);
  float getUpperAngle();
  int Max(const CmpIplImage& view);
  int Min(const CmpIplImage& view);
  int MaxCmp(const CmpIplImage& view);
  int MinCmp(const CmpIplImage& view);
  int MaxCmpExt(const CmpIplImage& view);
  bool insideLine(int x1, int y1, int x2, int y2);
  bool insideLineDx(int x1, int y1, int x2, int y2, float ratio, int half);
  float laneUpOut(const CmpIplImage& view);
  float laneUpIn(const CmpIplImage& view);
  float laneUpOut1(const CmpIplImage& view);
  float laneUpOutUpper(const CmpIplImage& view);
  float laneUpOutSpecial(const CmpIplImage& view, int limitRow, float& outMax);
  int laneUpCheckSeperator(const CmpIplImage& view, int row, int unused,
                           float factor);
  int checkIfReflectionLane(const CmpIplImage& view, int row, int unused = 0,
                            float unused2 = 0);
  int thinThickCheckSeperator(const CmpIplImage& view);
  // `histogram`: the road's 26-bin red histogram; `histogramCount` >= 60
  // selects the rules for big pictures.
  int isVisher(const CmpIplImage& view, const int* histogram,
               int histogramCount, const CmpIplImage& colourView);

  // The line's column at row y (the line's x for a vertical line).
  int lineXAt(int y) const;
  // Label at (x, y); 0 outside the label image.
  int labelAt(int x, int y) const;
  // Calls f(x, y) for every pixel of the component, in raster order over its
  // box (clipped to the label image).
  template <class F>
  void forEachPixel(F f) const {
    if (emptyBox() || labelImage == nullptr) return;
    const int y0 = miny < 0 ? 0 : miny, y1 = maxy >= height ? height - 1 : maxy;
    const int x0 = minx < 0 ? 0 : minx, x1 = maxx >= width ? width - 1 : maxx;
    for (int y = y0; y <= y1; ++y) {
      const int16_t* row = labelImage + static_cast<long>(y) * width;
      for (int x = x0; x <= x1; ++x)
        if (row[x] == label) f(x, y);
    }
  }
  bool ownsPixel(int x, int y) const { return labelAt(x, y) == label; }

 private:
  void clearCaches();
  void clearBookkeeping();
  void freeChain();
  int edgeColumn(int row) const;
  // Edge columns of rows r0..r1 (rows without pixels skipped); returns the
  // number of points.
  int collectEdges(int r0, int r1, float* xs, float* ys) const;
  // Mean view value over the component's pixels; `empty` when it has none.
  float meanGray(const CmpIplImage& view, float empty) const;
  void setFittedLine(double a, double b, int shiftColumns);
  void computeLaneUpOutIn(const CmpIplImage& view);
  void computeVerUpOut(const CmpIplImage& view);
};

#endif
