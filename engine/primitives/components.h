#ifndef VELMORA_ENGINE_PRIMITIVES_COMPONENTS_H
#define VELMORA_ENGINE_PRIMITIVES_COMPONENTS_H

// Connected groups of bright pixels of an 8-bit image (the lane detector's
// edge mask, the shadow detector's dark mask). One window is scanned row by
// row on a grid of step 1 or 2, touching samples are joined by union-find, too
// small or too dim groups are dropped, and the survivors are handed over as
// components from a fixed, process-wide pool of 100.
//
// Only one labelling result is valid at a time: constructing an Analyze
// re-initialises the pool. A result's label image stays readable until the
// next Analyze is constructed, even after its own Analyze was destroyed.

#include <cstdint>

#include "engine/primitives/cmp.h"
#include "engine/primitives/image_view.h"

constexpr int kCompPoolSize = 100;
constexpr int kMaxLabelRecords = 2000;
constexpr int kMaxLabels = 1990;      // the scan stops beyond this many labels
constexpr int kMaxLabelledRows = 1024;

// The component pool; filled by initComps.
extern Cmp* compsArrG[kCompPoolSize];
// Index offsets of the eight chain directions for the width of the last
// Analyze built: right, up-right, up, up-left, left, down-left, down, down-right.
extern int ofst[8];

// Fills the pool with components for images of this size (rebuilds it when
// called again).
void initComps(int width, int height);

// Frees the pool and the retained label image; for tests and replays.
void resetComponentsState();

struct LabelRecord {
  int area;    // pixels this record's own samples stand for
  int total;   // area of the whole set (roots, after the collapse)
  int peak;    // brightest sample value
  int own;     // the record's label (= its index)
  int parent;  // parent label; root: parent == own; dropped set: 0
};

class Analyze {
 public:
  LabelRecord* records[kMaxLabelRecords];
  Cmp* comps[kCompPoolSize];
  int recordCount;
  int compCount;
  unsigned char* extraImage;
  int16_t* labelImage;
  unsigned char* image;
  int labelCount;
  int width, height;
  int left, top, right, bottom;
  int minPeak;
  int minArea;
  int mode;       // 99, 100 or 101
  int threshold;  // a pixel is marked when above it
  int rowStep;    // step of mode 99
  int16_t rowSteps[kMaxLabelledRows];
  unsigned char* image2;  // stored, not read
  bool flag;              // stored, not read

  Analyze(unsigned char* image, int width, int height,
          unsigned char* extraImage = nullptr, unsigned char* image2 = nullptr,
          bool flag = true);
  ~Analyze();
  Analyze(const Analyze&) = delete;
  Analyze& operator=(const Analyze&) = delete;

  void markingByLines();
  void sortCmpDx();
  void sortCmpYplace();
  // Cuts the upper rows of a tall component; the six line values do not
  // change the result; the cut happens when limit < 60.
  void truncComp(int index, float a, float b, float c, float d, float e,
                 float f, int limit);
  // Crops the component to columns first..last and grades its overlap
  // with `box`.
  void cropCmp(Cmp* cmp, int first, int last, const MyRect& box);

  // Root label of `label` (0 for the background or a dropped set).
  int rootOf(int label) const;

 private:
  LabelRecord* recordStore;  // kMaxLabelRecords records, owned
  long labelPixels;          // entries of labelImage
  int newLabel();
  int findRoot(int label);
  void hangUnder(int child, int root);
  int labelAt(int x, int y) const;
  void setBlock(int x, int y, int s, int label);
  void claimColumn(Cmp* cmp, int x, int y0, int y1, int label);
};

#endif
