#include "engine/primitives/components.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/colour_tests.h"

using velmora::planeAtOr;

Cmp* compsArrG[kCompPoolSize] = {};
int ofst[8] = {};

namespace {

constexpr LabelBox kNothingWritten{INT_MAX, INT_MAX, -1, -1};

// The label image of the last destroyed Analyze. Components handed out by it
// keep reading their pixels through it until the next Analyze is built.
int16_t* gRetainedLabels = nullptr;
long gRetainedPixels = 0;
int gRetainedWidth = 0;
LabelBox gRetainedWritten = kNothingWritten;

void releaseRetainedLabels() {
  delete[] gRetainedLabels;
  gRetainedLabels = nullptr;
  gRetainedPixels = 0;
  gRetainedWidth = 0;
  gRetainedWritten = kNothingWritten;
}

// Zeroes the box of a label image `width` entries wide.
void clearBox(int16_t* labels, int width, const LabelBox& box) {
  if (labels == nullptr || box.empty()) return;
  const long count = static_cast<long>(box.x1) - box.x0 + 1;
  for (int y = box.y0; y <= box.y1; ++y)
    std::fill_n(labels + static_cast<long>(y) * width + box.x0, count, int16_t{0});
}

// A cleared label image of `pixels` entries. The lane detector labels a
// picture of the same size every frame, so the retained image is cleared
// where it was written and reused rather than freed and allocated again.
int16_t* takeLabelImage(long pixels) {
  if (gRetainedLabels != nullptr && gRetainedPixels == pixels) {
    int16_t* reused = gRetainedLabels;
    clearBox(reused, gRetainedWidth, gRetainedWritten);
    gRetainedLabels = nullptr;
    gRetainedPixels = 0;
    gRetainedWidth = 0;
    gRetainedWritten = kNothingWritten;
    return reused;
  }
  releaseRetainedLabels();
  return new int16_t[pixels]();
}

// Whether any pool component still reads its pixels through `labels`.
bool poolReads(const int16_t* labels) {
  for (const Cmp* c : compsArrG)
    if (c != nullptr && c->labelImage == labels) return true;
  return false;
}

// Blocks of samples tested at once by the scans below: a block is one
// vector compare, and most of a mask is empty.
constexpr int kBlock = 16;

// Whether any of the n bytes at p is above `threshold`.
template <int n>
bool anyAbove(const unsigned char* p, int threshold) {
  unsigned char most = 0;
  for (int i = 0; i < n; ++i) most = std::max(most, p[i]);
  return most > threshold;
}

// The first sample x, x + step, ... before `end` that is above `threshold`
// (a mark), or `end` when there is none. Blocks without any byte above it
// are passed over whole; a block holding one is searched sample by sample.
int nextMarked(const unsigned char* row, int x, int end, int step, int threshold) {
  if (step == 1) {
    while (x + kBlock <= end && !anyAbove<kBlock>(row + x, threshold)) x += kBlock;
  } else if (step == 2) {
    while (x + 2 * kBlock <= end && !anyAbove<2 * kBlock>(row + x, threshold)) x += 2 * kBlock;
  }
  for (; x < end; x += step)
    if (row[x] > threshold) return x;
  return end;
}

// The first x in [x, end) whose label is not 0, or `end`.
int nextLabelled(const int16_t* row, int x, int end) {
  for (; x + kBlock <= end; x += kBlock) {
    int16_t any = 0;
    for (int i = 0; i < kBlock; ++i) any |= row[x + i];
    if (any != 0) break;
  }
  for (; x < end; ++x)
    if (row[x] != 0) return x;
  return end;
}

long labelImagePixels(int width, int height) {
  const long pixels = static_cast<long>(width) * height;
  return pixels > 0 ? pixels : 1;
}

}  // namespace

void initComps(int width, int height) {
  for (Cmp*& c : compsArrG) {
    delete c;
    c = new Cmp(width, height, nullptr, nullptr, nullptr, nullptr);
  }
}

void resetComponentsState() {
  for (Cmp*& c : compsArrG) {
    delete c;
    c = nullptr;
  }
  releaseRetainedLabels();
  std::fill(ofst, ofst + 8, 0);
}

Analyze::Analyze(unsigned char* image_, int width_, int height_,
                 unsigned char* extraImage_, unsigned char* image2_, bool flag_)
    : records{},
      comps{},
      recordCount(0),
      compCount(0),
      extraImage(extraImage_),
      labelImage(nullptr),
      image(image_),
      labelCount(0),
      width(std::max(width_, 0)),
      height(std::max(height_, 0)),
      left(4),
      top(4),
      right(width - 4),
      bottom(height - 4),
      minPeak(0),
      minArea(0),
      mode(99),
      threshold(120),
      rowStep(1),
      rowSteps{},
      image2(image2_),
      flag(flag_),
      recordStore(new LabelRecord[kMaxLabelRecords]),
      written(kNothingWritten) {
  // Building a new labelling ends the previous result.
  labelPixels = labelImagePixels(width, height);
  labelImage = takeLabelImage(labelPixels);
  joinPool();
}

void Analyze::joinPool() {
  if (compsArrG[0] == nullptr) initComps(width, height);
  for (int i = 0; i < kCompPoolSize; ++i) {
    comps[i] = compsArrG[i];
    comps[i]->resetStatWH(0, width, height);
    comps[i]->labelImage = labelImage;
  }
  const int offsets[8] = {1, 1 - width, -width, -width - 1,
                          -1, width - 1, width, width + 1};
  std::copy(offsets, offsets + 8, ofst);
}

void Analyze::restart(unsigned char* image_, int width_, int height_) {
  image = image_;
  const int w = std::max(width_, 0), h = std::max(height_, 0);
  if (w == width && h == height) {
    clearWritten();
  } else {
    // Another size: the pool is pointed at the new image below, so nothing
    // reads the old one any more.
    delete[] labelImage;
    width = w;
    height = h;
    labelPixels = labelImagePixels(width, height);
    labelImage = takeLabelImage(labelPixels);
    written = kNothingWritten;
  }
  recordCount = 0;
  compCount = 0;
  labelCount = 0;
  left = 4;
  top = 4;
  right = width - 4;
  bottom = height - 4;
  minPeak = 0;
  minArea = 0;
  mode = 99;
  threshold = 120;
  rowStep = 1;
  std::fill(rowSteps, rowSteps + kMaxLabelledRows, int16_t{0});
  joinPool();
}

Analyze::~Analyze() {
  delete[] recordStore;
  // A labelling built after this one owns the pool now: nothing reads this
  // label image any more.
  if (!poolReads(labelImage)) {
    delete[] labelImage;
    return;
  }
  // The pool components read their pixels through this label image until
  // the next labelling starts, so it outlives this record. The one retained
  // before it belongs to an older labelling that the pool no longer reads.
  releaseRetainedLabels();
  gRetainedLabels = labelImage;
  gRetainedPixels = labelPixels;
  gRetainedWidth = width;
  gRetainedWritten = written;
}

void Analyze::clearWritten() {
  clearBox(labelImage, width, written);
  written = kNothingWritten;
}

void Analyze::setLabel(int x, int y, int label) {
  if (!velmora::inRange(x, width) || !velmora::inRange(y, height)) return;
  labelImage[static_cast<long>(y) * width + x] = static_cast<int16_t>(label);
  if (label == 0) return;
  written.x0 = std::min(written.x0, x);
  written.x1 = std::max(written.x1, x);
  written.y0 = std::min(written.y0, y);
  written.y1 = std::max(written.y1, y);
}

int Analyze::labelAt(int x, int y) const {
  return planeAtOr<int16_t>(labelImage, width, width, height, x, y, 0);
}

void Analyze::setBlock(int x, int y, int s, int label) {
  // setLabel on each of the s x s pixels, the box widened once.
  const int xa = std::max(x, 0), xb = std::min(x + s, width);
  const int ya = std::max(y, 0), yb = std::min(y + s, height);
  if (xa >= xb || ya >= yb) return;
  for (int yy = ya; yy < yb; ++yy)
    std::fill(labelImage + static_cast<long>(yy) * width + xa,
              labelImage + static_cast<long>(yy) * width + xb, static_cast<int16_t>(label));
  if (label == 0) return;
  written.x0 = std::min(written.x0, xa);
  written.x1 = std::max(written.x1, xb - 1);
  written.y0 = std::min(written.y0, ya);
  written.y1 = std::max(written.y1, yb - 1);
}

int Analyze::newLabel() {
  LabelRecord* r = &recordStore[recordCount];
  ++labelCount;
  *r = LabelRecord{0, 0, 0, recordCount, recordCount};
  records[recordCount] = r;
  return recordCount++;
}

int Analyze::rootOf(int label) const {
  if (label <= 0 || label >= recordCount) return 0;
  int r = label;
  // A forest never has a chain longer than its record count.
  for (int guard = 0; guard < recordCount && records[r]->parent != r; ++guard) {
    const int p = records[r]->parent;
    if (p <= 0 || p >= recordCount) return 0;
    r = p;
  }
  return records[r]->parent == r ? r : 0;
}

int Analyze::findRoot(int label) {
  const int r = rootOf(label);
  if (r <= 0) return 0;
  // Every record on the way now points straight at the root.
  for (int c = label, guard = 0; c != r && guard < recordCount; ++guard) {
    const int p = records[c]->parent;
    records[c]->parent = r;
    c = p;
  }
  return r;
}

void Analyze::hangUnder(int child, int root) {
  if (child > 0 && child != root) records[child]->parent = root;
}

void Analyze::markingByLines() {
  // A second run on the same record starts from a clean label image: its
  // old labels would name records that no longer exist.
  clearWritten();
  recordCount = 0;
  labelCount = 0;
  recordStore[0] = LabelRecord{0, 0, 0, 0, 0};
  records[0] = &recordStore[0];
  recordCount = 1;
  compCount = 0;
  if (image == nullptr || width <= 0 || height <= 0) return;

  // The window never leaves the image, and the step table covers 1024 rows.
  const int x0 = std::max(left, 0);
  const int x1 = std::min(right, width);
  const int y0 = std::max(top, 0);
  const int y1 = std::min({bottom, height, kMaxLabelledRows});

  threshold = 120;
  std::fill(rowSteps, rowSteps + kMaxLabelledRows, int16_t{1});
  const int last = std::min(bottom, kMaxLabelledRows - 1);
  if (mode == 99) {
    const int16_t s = static_cast<int16_t>(rowStep == 2 ? 2 : 1);
    for (int r = std::max(top, 0); r <= last; ++r) rowSteps[r] = s;
  } else if (mode == 100) {
    const int c = ((top + 26) / 2) * 2;
    for (int r = std::max(c, 0); r <= last; ++r) rowSteps[r] = 2;
  } else if (mode == 101) {
    std::fill(rowSteps, rowSteps + kMaxLabelledRows, int16_t{2});
  }

  auto full = [this]() {
    return recordCount >= kMaxLabelRecords || labelCount > kMaxLabels - 1;
  };

  for (int y = y0; y < y1;) {
    const int s = rowSteps[y];
    const unsigned char* src = image + static_cast<long>(y) * width;
    // Labels of the row above (labelAt: 0 outside the image).
    const int16_t* above = y > 0 ? labelImage + static_cast<long>(y - 1) * width : nullptr;
    auto aboveAt = [above, this](int col) {
      return above != nullptr && col >= 0 && col < width ? static_cast<int>(above[col]) : 0;
    };
    bool prevMarked = false;
    int h = 0;
    bool stop = false;
    for (int x = nextMarked(src, x0, x1, s, threshold); x < x1;) {
      const int v = src[x];
      int lab;
      if (prevMarked) {
        // Only the up-right neighbour is new to a run.
        const int n = aboveAt(x + 1);
        if (n > 0 && records[n]->parent != h) {
          const int R = findRoot(n);
          if (R > 0) {
            hangUnder(h, R);
            h = R;
          }
        }
        lab = h;
      } else {
        const int ul = aboveAt(x - 1);
        const int u = aboveAt(x);
        const int ur = aboveAt(x + 1);
        const int rUL = ul > 0 ? findRoot(ul) : 0;
        const int rU = u > 0 ? findRoot(u) : 0;
        if (rUL > 0 && rU > 0 && rUL != rU) hangUnder(rUL, rU);
        int run = rU > 0 ? rU : rUL;
        if (ur > 0) {
          // Roots are taken afresh: the merge above may have moved UR's.
          const int rUR = findRoot(ur);
          if (rUR > 0 && rUR != run) {
            if (run > 0) hangUnder(findRoot(run), rUR);
            run = rUR;
          }
        }
        if (run <= 0) run = newLabel();
        lab = run;
      }
      setBlock(x, y, s, lab);
      LabelRecord* rec = records[lab];
      rec->peak = std::max(rec->peak, v);
      rec->area += s * s;
      h = lab;
      // Only a new label fills the records: the scan ends at once.
      if (full()) {
        stop = true;
        break;
      }
      const int next = nextMarked(src, x + s, x1, s, threshold);
      prevMarked = next == x + s;
      x = next;
    }
    if (stop) break;
    y += s;
  }

  // Collapse every set onto its root.
  for (int i = 1; i < recordCount; ++i) {
    const int r = findRoot(i);
    records[i]->parent = r;
    if (r <= 0) continue;
    records[r]->peak = std::max(records[r]->peak, records[i]->peak);
    records[r]->total += records[i]->area;
  }
  for (int i = 1; i < recordCount; ++i) {
    const int r = records[i]->parent;
    if (r <= 0) continue;
    if (records[r]->total < minArea || records[r]->peak <= minPeak)
      records[i]->parent = 0;
  }

  // Fold the surviving roots into the pool.
  for (int i = 0; i < kCompPoolSize; ++i) comps[i]->label = 0;
  static_assert(kMaxLabelRecords <= 32767, "labels are 16-bit");
  int16_t compOf[kMaxLabelRecords];
  std::fill(compOf, compOf + kMaxLabelRecords, int16_t{-1});
  for (int i = 1; i < recordCount && compCount < kCompPoolSize; ++i) {
    if (records[i]->parent != i) continue;
    Cmp* c = comps[compCount];
    c->resetCmpHard(width, height, image, labelImage, image, extraImage);
    c->resetStat(i);
    compOf[i] = static_cast<int16_t>(compCount);
    ++compCount;
  }
  // Every label sits in the written box: outside it the image holds 0.
  const int ry0 = std::max({top - 2, 0, written.y0});
  const int ry1 = std::min({height, bottom + 2, written.y1 + 1});
  const int rx0 = written.x0, rx1 = written.x1 + 1;
  for (int y = ry0; y < ry1; ++y) {
    int16_t* row = labelImage + static_cast<long>(y) * width;
    for (int x = nextLabelled(row, rx0, rx1); x < rx1; x = nextLabelled(row, x + 1, rx1)) {
      const int l = row[x];
      if (l <= 0 || l >= recordCount) {
        row[x] = 0;
        continue;
      }
      const int r = records[l]->parent;
      row[x] = static_cast<int16_t>(r);
      if (r > 0 && compOf[r] >= 0)
        comps[compOf[r]]->addPixel(x, y);
    }
  }
}

void Analyze::sortCmpDx() {
  std::stable_sort(comps, comps + compCount,
                   [](const Cmp* a, const Cmp* b) { return a->Dx() > b->Dx(); });
}

void Analyze::sortCmpYplace() {
  std::stable_sort(comps, comps + compCount, [](const Cmp* a, const Cmp* b) {
    const bool la = a->label > 0, lb = b->label > 0;
    if (la != lb) return la;
    if (!la) return false;
    return a->maxy > b->maxy;
  });
}

namespace {

// Rows cleared from the top of a tall component, by its box height.
int truncRows(Cmp* c) {
  const float dy = c->Dy();
  if (dy > 110) return 47;
  if (dy > 100) return 37;
  if (dy > 80) return 32;
  if (dy > 70) return 27;
  if (dy > 60) return 22;
  const float d = c->Distance();
  if (d > 20 && static_cast<float>(c->Size()) / d > 4) {
    if (dy > 50) return 10;
    if (dy > 30) return 5;
  }
  return 0;
}

}  // namespace

void Analyze::truncComp(int index, float, float, float, float, float, float,
                        int limit) {
  if (index < 0 || index >= compCount) return;
  Cmp* c = comps[index];
  const int L = c->label;
  if (L <= 0 || c->count <= 0) return;
  const int bx0 = c->minx, by0 = c->miny, bx1 = c->maxx, by1 = c->maxy;
  c->truncated = 1;
  // The box clipped to the image: outside it no pixel holds L.
  const int x0 = std::max(bx0, 0), x1 = std::min(bx1, width - 1);
  const int y0 = std::max(by0, 0), y1 = std::min(by1, height - 1);
  if (limit < 60) {
    const int k = truncRows(c);
    for (int y = y0; y < by0 + k && y <= y1; ++y) {
      int16_t* row = labelImage + static_cast<long>(y) * width;
      for (int x = x0; x <= x1; ++x)
        if (row[x] == L) row[x] = 0;
    }
  }
  c->resetCmpHard(width, height, image, labelImage, image, extraImage);
  c->resetStat(L);
  c->truncated = 1;
  for (int y = y0; y <= y1; ++y) {
    const int16_t* row = labelImage + static_cast<long>(y) * width;
    for (int x = x0; x <= x1; ++x)
      if (row[x] == L) c->addPixel(x, y);
  }
  const bool inside = c->minx >= 0 && c->maxx < width && c->miny >= 0 &&
                      c->maxy < height;
  if (!inside || c->Size() < 20 || c->Distance() < 0) c->label = 0;
}

void Analyze::claimColumn(Cmp* cmp, int x, int y0, int y1, int L) {
  // Outside the image there is no label to take over and the write is
  // dropped.
  for (int y = y0; y <= y1; ++y) {
    const int b = labelAt(x, y);
    if (b >= 1 && b != L) {
      for (int i = 0; i < compCount; ++i) {
        Cmp* o = comps[i];
        if (o != cmp && o->label == b) {
          o->cancel(b);
          o->label = 0;
          break;
        }
      }
    }
    setLabel(x, y, L);
  }
}

void Analyze::cropCmp(Cmp* cmp, int first, int last, const MyRect& box) {
  if (cmp == nullptr || cmp->label <= 0 || cmp->count <= 0) return;
  const int L = cmp->label;
  const int bx0 = cmp->minx, by0 = cmp->miny, bx1 = cmp->maxx, by1 = cmp->maxy;
  const int cx0 = std::max(first, 0);
  const int cx1 = std::min(last, width - 1);
  // Left side.
  if (bx0 < first) {
    for (int y = by0; y <= by1; ++y)
      for (int x = bx0; x < first; ++x)
        if (labelAt(x, y) == L) setLabel(x, y, 0);
  } else {
    for (int x = first; x < bx0; ++x) claimColumn(cmp, x, by0, by1, L);
  }
  // Right side.
  if (last < bx1) {
    for (int y = by0; y <= by1; ++y)
      for (int x = last + 1; x <= bx1; ++x)
        if (labelAt(x, y) == L) setLabel(x, y, 0);
  } else {
    for (int x = bx1; x <= last; ++x) claimColumn(cmp, x, by0, by1, L);
  }
  cmp->resetCmpHard(width, height, image, labelImage, image, extraImage);
  cmp->resetStat(L);
  for (int y = std::max(by0, 0); y <= by1 && y < height; ++y) {
    for (int x = cx0; x <= cx1; ++x) {
      const int v = labelAt(x, y);
      if (v == L) {
        cmp->addPixel(x, y);
      } else if (v < 1) {
        setLabel(x, y, L);
        cmp->addPixel(x, y);
      }
    }
  }
  if (cmp->Size() < 20 || cmp->Distance() < 0) {
    cmp->label = 0;
    return;
  }
  cmp->overlapCode = static_cast<int16_t>(checkOverlap(cmp, box));
  cmp->overlapLineCode = static_cast<int16_t>(checkOverlapLine(cmp, box));
  const MyRect own = createRect(cmp->minx, cmp->miny, static_cast<int>(cmp->Dx()),
                                static_cast<int>(cmp->Dy()));
  cmp->overlapRectsCode = static_cast<int16_t>(checkOverlapRectsLine(own, box));
}
