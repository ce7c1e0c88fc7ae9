#ifndef VELMORA_ENGINE_PRIMITIVES_COMPONENTS_H
#define VELMORA_ENGINE_PRIMITIVES_COMPONENTS_H

// Connected groups of bright pixels of an 8-bit image (the lane detector's
// edge mask, the shadow detector's dark mask). One window is scanned row by
// row on a grid of step 1 or 2, touching samples are joined by union-find, too
// small or too dim groups are dropped, and the survivors are handed over as
// components from a fixed, process-wide pool of 100.
//
// Only one labelling result is valid at a time: constructing (or restarting)
// an Analyze re-initialises the pool. A result's label image stays readable
// until the next Analyze is constructed or restarted, even after its own
// Analyze was destroyed.
//
// A label image is cleared only where it was written: every write of a label
// goes through one accessor that widens the image's written box (a
// component's cancel overwrites only its own pixels, which lie inside it), so
// a frame whose marks cover a band of rows clears that band, not the whole
// image.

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

// Inclusive box of a label image outside which every entry is 0; empty when
// x1 < x0.
struct LabelBox {
  int x0, y0, x1, y1;
  bool empty() const { return x1 < x0 || y1 < y0; }
};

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

  // Starts a new labelling of `image` in this record, as constructing a new
  // Analyze would (the pool is re-initialised, the window and mode go back
  // to their start values), keeping the record's buffers: the label image is
  // cleared where the last labelling wrote. For a detector that labels a
  // picture of one size every frame.
  void restart(unsigned char* image, int width, int height);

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
  LabelBox written;          // where labelImage may hold anything but 0
  // Points the pool's components at this labelling and sets the chain
  // offsets for its width.
  void joinPool();
  // Zeroes the written box of the label image.
  void clearWritten();
  int newLabel();
  int findRoot(int label);
  void hangUnder(int child, int root);
  int labelAt(int x, int y) const;
  // The one writer of label values: dropped outside the image; a value
  // other than 0 widens the written box.
  void setLabel(int x, int y, int label);
  void setBlock(int x, int y, int s, int label);
  void claimColumn(Cmp* cmp, int x, int y0, int y1, int label);
};

#endif
