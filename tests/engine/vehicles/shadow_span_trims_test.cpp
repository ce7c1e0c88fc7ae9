// The refinement of the chosen band's column span: the trim from the centre,
// the trim from the sides, the rules against the previous box and the last
// clear, each at its limits; and the debug outlines of the chosen band and
// of the bands judged not to be the vehicle. Bands are painted as columns of
// dark rows standing on one row, labelled as the pass labels them, and
// refined.

#include <gtest/gtest.h>

#include <vector>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/image_view.h"
#include "engine/vehicles/shadow_pass_frame.h"
#include "tests/engine/vehicles/pass_rig.h"

namespace {

// Columns of a band: [x0, x1) dark on `rows` rows ending on the band's bottom.
struct BandColumns {
  int x0, x1, rows;
};

// The pass rig's road and its labelling, a band standing on the row just
// above `bottom` (working rows, labelled one row at a time there).
struct SpanTrimRig : PassRig {
  Analyze* labels = nullptr;
  int bottom;
  explicit SpanTrimRig(int scale = 1) : PassRig(scale), bottom(scale == 1 ? 168 : 100) {
    det->refScale = static_cast<float>(2 / scale) * 1.25f;  // the rig's frame is cropped
    det->threshold = 60;
    det->horizonRow = kHorizonY / scale;
    det->horizonCol = kHorizonX / scale;
    det->topLimit = det->horizonRow - (kWidth / scale) / 15;
    det->bandHeight = kHeight / scale - det->topLimit - 1;
  }
  ~SpanTrimRig() { det->deleteTmpImages(); }
  // Paints the band (working columns and rows) and labels it; its component.
  Cmp* band(const std::vector<BandColumns>& columns) {
    const int s = scale;
    for (const BandColumns& c : columns)
      paint(s * c.x0, s * (bottom - c.rows), s * c.x1, s * bottom, 20, 20, 20);
    det->deleteTmpImages();
    det->buildTmpImages(bgra.data());
    const int hood = getBottom(det->topLimit, kHeight / s, nullptr, &results) / s;
    det->doAnalyze(&labels, det->topLimit, hood, nullptr, 0);
    if (labels == nullptr || labels->compCount != 1) return nullptr;
    return labels->comps[0];
  }
  unsigned char& mark(int x, int y) {
    return det->followMask[static_cast<size_t>(y) * (kWidth / scale) + x];
  }
};

struct TrimSpan {
  int first, last;
};

// Refines the band's span against `prev` and checks it.
void expectSpan(SpanTrimRig& rig, Cmp* c, const MyRect& prev, const TrimSpan& span) {
  rig.det->refineCandidateSpan(c, prev);
  EXPECT_EQ(c->spanFirst, span.first);
  EXPECT_EQ(c->spanLast, span.last);
}

const MyRect kNoBox{0, 0, 0, 0};

// A band on columns [240, 440) for the trim from the sides, labelled; null
// unless it comes out with exactly those columns.
Cmp* sideTrimBand(SpanTrimRig& rig, const std::vector<BandColumns>& columns) {
  Cmp* c = rig.band(columns);
  return c != nullptr && c->minx == 240 && c->maxx == 439 ? c : nullptr;
}

// From the centre, each end moves out to the first column thinner than a
// third of the band's height plus one: only for a band less than 70
// reference pixels wide and more than 3 high (and below 0.6 filled). A thin
// band 3 rows high with a block of 10 (or `block`) rows in its middle.
TEST(ShadowSpanTrims, TheTrimFromTheCentre) {
  struct Row {
    const char* name;
    int x0;          // the band's first column; it ends before column 426
    int blockRows;   // rows of the block [318, 358)
    TrimSpan span;
  } rows[] = {
      {"69.6 wide, 3.6 high", 251, 10, {317, 358}},
      {"70 wide", 250, 10, {-1, -1}},
      {"69.6 wide, 3.2 high", 251, 9, {317, 358}},
      {"69.6 wide, 2.8 high", 251, 8, {-1, -1}},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    SpanTrimRig rig;
    Cmp* c = rig.band({{k.x0, 426, 3}, {318, 358, k.blockRows}});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->minx, k.x0);
    ASSERT_EQ(c->maxx, 425);
    ASSERT_EQ(c->Dy(), static_cast<float>(k.blockRows - 1));
    ASSERT_LT(c->boxBySizeR(), 0.6f);
    ASSERT_GE(c->boxBySizeR(), 0.3f);
    expectSpan(rig, c, kNoBox, k.span);
  }
}

// A band under 5 rows high (4 here) takes 1.5 as its thin limit, a band of 5
// rows a third of its height plus one: at working scale 2 (reference pixels
// of 1.25 working pixels) a block with shoulders 3 rows high, the rest 2.
TEST(ShadowSpanTrims, TheCentreTrimsLimitOfALowBand) {
  struct Row {
    int blockRows;
    TrimSpan span;
  } rows[] = {
      {5, {159, 190}},  // Dy 4: the shoulders (2 per column) are not thin
      {6, {169, 180}},  // Dy 5: they are (2 below 2.67)
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.blockRows);
    SpanTrimRig rig(2);
    Cmp* c = rig.band({{135, 215, 2}, {160, 190, 3}, {170, 180, k.blockRows}});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->minx, 135);
    ASSERT_EQ(c->maxx, 214);
    ASSERT_EQ(c->Dy(), static_cast<float>(k.blockRows - 1));
    ASSERT_LT(c->boxBySizeR(), 0.6f);
    expectSpan(rig, c, kNoBox, k.span);
  }
}

// From the sides, each end moves in to the first column denser than f times
// the band's height in reference pixels (f = 0.5 below 8, 0.6 below 10), or
// stays at the outermost column when that is denser than 0.3 of a height
// above 8; only for a band more than 4 reference pixels high. Bands 200
// columns wide (80 reference pixels: no trim from the centre), thin at the
// sides, a block [300, 380) in the middle.
TEST(ShadowSpanTrims, TheTrimFromTheSides) {
  struct Row {
    const char* name;
    std::vector<BandColumns> columns;
    TrimSpan span;
  } rows[] = {
      {"4.4 high", {{240, 440, 2}, {300, 380, 12}}, {300, 379}},
      {"4 high", {{240, 440, 2}, {300, 380, 11}}, {-1, -1}},
      // 8 high: a column of 5 is dense (above 4.8), one of 4 is not.
      {"8 high, steps of 5", {{240, 440, 2}, {280, 400, 6}, {300, 380, 21}}, {280, 399}},
      {"8 high, steps of 4", {{240, 440, 2}, {280, 400, 5}, {300, 380, 21}}, {300, 379}},
      // 8.4 high: the first column at 3 is above 0.3 of the height, at 2 not.
      {"8.4 high, the first column at 3", {{240, 440, 2}, {240, 250, 4}, {300, 380, 22}},
       {240, 379}},
      {"8.4 high, the first column at 2", {{240, 440, 2}, {240, 250, 3}, {300, 380, 22}},
       {300, 379}},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    SpanTrimRig rig;
    Cmp* c = sideTrimBand(rig, k.columns);
    ASSERT_NE(c, nullptr);
    ASSERT_LT(c->boxBySizeR(), 0.6f);
    expectSpan(rig, c, kNoBox, k.span);
  }
}

// A span narrower than 23 columns and than two thirds of an overlapping
// previous box plus 3 becomes that box. The centre trim of a band [260, 360)
// with a block [300, 320) gives a span 21 columns wide; a previous box 29
// wide (21 < 22) takes its place, one 28 wide (21 < 21) does not.
TEST(ShadowSpanTrims, ANarrowSpanBecomesThePreviousBox) {
  struct Row {
    int pw;
    TrimSpan span;
  } rows[] = {{29, {295, 324}}, {28, {299, 320}}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.pw);
    SpanTrimRig rig;
    Cmp* c = rig.band({{260, 360, 3}, {300, 320, 10}});
    ASSERT_NE(c, nullptr);
    const MyRect prev{295, c->miny, k.pw, 10};
    ASSERT_NE(checkOverlap(c, prev), 0);
    ASSERT_NE(checkOverlap(c, prev), 3);
    expectSpan(rig, c, prev, k.span);
  }
}

// A previous box inside a wide band whose span is unset: when the band is
// more than 33 reference pixels wide and the box more than 0.2 of it (a
// quotient in single precision), the
// columns the mark mask holds above 7 bound a span; the marks under the band
// weaker than 12 are then cleared and the span becomes the previous box.
// Bands 5 rows high (uncropped frame: reference pixels of 2), marks of
// `mark` on columns [220, 240).
TEST(ShadowSpanTrims, MarksUnderAPreviousBoxInsideTheBand) {
  struct Row {
    const char* name;
    int x1;   // the band is [200, x1)
    int pw;   // the previous box starts at column 230
    int mark;
    bool taken;
  } rows[] = {
      {"33.5 wide, box 0.37 of it", 268, 25, 10, true},
      {"33 wide", 267, 25, 10, false},
      {"box 0.21 of the band", 300, 21, 10, true},
      // 20 / 100 in single precision is a little more than 0.2.
      {"box 0.2 of the band", 300, 20, 10, true},
      {"box 0.19 of the band", 300, 19, 10, false},
      {"marks of 8", 300, 25, 8, true},
      {"marks of 7", 300, 25, 7, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    SpanTrimRig rig;
    rig.det->refScale = 2.0f;
    Cmp* c = rig.band({{200, k.x1, 5}});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->minx, 200);
    ASSERT_EQ(c->maxx, k.x1 - 1);
    for (int x = 220; x < 240; ++x)
      for (int y = c->miny; y < c->maxy; ++y) rig.mark(x, y) = static_cast<unsigned char>(k.mark);
    const MyRect prev{230, c->miny + 1, k.pw, 2};
    ASSERT_EQ(checkOverlap(c, prev), 2);
    expectSpan(rig, c, prev, k.taken ? TrimSpan{230, 230 + k.pw} : TrimSpan{-1, -1});
    EXPECT_EQ(rig.mark(225, c->miny), k.taken ? 0 : k.mark);
  }
}

// A span that the mark mask does not bound keeps the one from the side trim;
// sharing a single end with the band it is still valid (only the band's own
// columns are not a span), so the weak marks under the band are cleared and
// the span becomes the previous box. Bands [240, 440) 2 rows high with a
// block [300, 380) of 22 rows (8.4 reference pixels high) and a first or last
// column dense enough to hold that end; marks of 5 under all of it.
TEST(ShadowSpanTrims, ASpanEndingAtOneEndOfTheBandGivesWayToThePreviousBox) {
  struct Row {
    const char* name;
    std::vector<BandColumns> columns;
    TrimSpan trimmed;
  } rows[] = {
      {"the band's last column", {{240, 440, 2}, {430, 440, 4}, {300, 380, 22}}, {300, 439}},
      {"the band's first column", {{240, 440, 2}, {240, 250, 4}, {300, 380, 22}}, {240, 379}},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    SpanTrimRig rig;
    Cmp* c = sideTrimBand(rig, k.columns);
    ASSERT_NE(c, nullptr);
    expectSpan(rig, c, kNoBox, k.trimmed);
    for (int x = c->minx; x < c->maxx; ++x)
      for (int y = c->miny; y < c->maxy; ++y) rig.mark(x, y) = 5;
    const MyRect prev{330, c->miny + 10, 60, 5};
    ASSERT_EQ(checkOverlap(c, prev), 2);
    expectSpan(rig, c, prev, {330, 390});
    EXPECT_EQ(rig.mark(250, c->miny), 0);
    EXPECT_EQ(rig.mark(430, c->maxy - 1), 0);
  }
}

// A band a crop stretched to the picture's first column (a crop claims the
// columns up to its left end) counts its pixels there too. A previous box
// 3 columns from that edge gives the span once the mark mask bounds one, and
// its left end moves out only to a column thinner than 0.8 of the band's
// height within 5 of it: reads left of the first column take the first
// column, which is as dense as the rest, so the end stays. Bands 5 rows high
// cropped to [0, 260); marks of 10 on columns [20, 60).
TEST(ShadowSpanTrims, ABandStretchedToTheFirstColumnCountsItsPixelsThere) {
  for (int thinFirstColumn : {0, 1}) {
    SCOPED_TRACE(thinFirstColumn);
    SpanTrimRig rig;
    rig.det->refScale = 2.0f;
    Cmp* c = rig.band({{200, 260, 5}});
    ASSERT_NE(c, nullptr);
    rig.labels->cropCmp(c, 0, c->maxx, kNoBox);
    ASSERT_EQ(c->minx, 0);
    ASSERT_EQ(c->maxx, 259);
    // A first column with a single pixel is thin: the end moves out to the
    // column just right of it.
    if (thinFirstColumn)
      for (int y = c->miny + 1; y <= c->maxy; ++y)
        rig.labels->labelImage[static_cast<size_t>(y) * rig.labels->width] = 0;
    for (int x = 20; x < 60; ++x)
      for (int y = c->miny; y < c->maxy; ++y) rig.mark(x, y) = 10;
    const MyRect prev{3, c->miny + 1, 60, 2};
    ASSERT_EQ(checkOverlap(c, prev), 2);
    expectSpan(rig, c, prev, {thinFirstColumn ? 1 : 3, 63});
  }
}

// A span left beside an overlapping previous box less than 7 columns
// narrower than the band, on a band more than half filled, is cleared. The
// centre trim of a band [260, 360) with a block [290, 330) gives (289, 330).
TEST(ShadowSpanTrims, ASpanBesideANearlyAsWidePreviousBoxIsCleared) {
  struct Row {
    int pw;
    TrimSpan span;
  } rows[] = {{93, {-1, -1}}, {92, {289, 330}}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.pw);
    SpanTrimRig rig;
    Cmp* c = rig.band({{260, 360, 3}, {290, 330, 10}});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Dx(), 99.0f);
    ASSERT_GT(c->boxBySizeR(), 0.5f);
    // Inside the band, 6 columns from its left end (a box that close at
    // both ends would clear the span by its own rule).
    const MyRect prev{266, c->miny + 2, k.pw, 3};
    const int ov = checkOverlap(c, prev);
    ASSERT_NE(ov, 0);
    ASSERT_NE(ov, 3);
    expectSpan(rig, c, prev, k.span);
  }
}

// The debug outline of the chosen band: the kept span in light grey; with no
// span, the band's own columns in white, or the average of the band's and
// the previous box's ends when the band's width is nearer the box's than the
// span's (a span of none is 0 wide); without a band, none.
TEST(ShadowSpanTrims, TheOutlineOfTheChosenBand) {
  struct Row {
    const char* name;
    std::vector<BandColumns> columns;
    int pw;  // the previous box starts at column 300; 0 for none
    int left, right;
    unsigned int colour;
  } rows[] = {
      {"a span", {{260, 360, 3}, {290, 330, 10}}, 0, 289, 330, 0xfff0f0f0u},
      {"no span, no previous box", {{260, 361, 5}}, 0, 260, 360, 0xffffffffu},
      {"no span, the band twice the box", {{260, 361, 5}}, 50, 260, 360, 0xffffffffu},
      {"no span, the band less than twice the box", {{260, 361, 5}}, 51, 280, 355, 0xffffffffu},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    SpanTrimRig rig;
    Cmp* c = rig.band(k.columns);
    ASSERT_NE(c, nullptr);
    const MyRect prev = k.pw > 0 ? MyRect{300, c->miny, k.pw, 5} : kNoBox;
    rig.det->refineCandidateSpan(c, prev);
    ASSERT_EQ(c->spanFirst != -1, k.colour == 0xfff0f0f0u);
    auto at = [&](int x, int y) { return rig.bgra[static_cast<size_t>(y) * PassRig::kWidth + x]; };
    const unsigned int outside = at(k.left - 1, c->miny);
    drawOnImage = true;
    rig.det->drawCandidateOutline(c, prev, rig.bgra.data());
    drawOnImage = false;
    EXPECT_EQ(at(k.left, c->miny), k.colour);
    EXPECT_EQ(at(k.left, c->maxy), k.colour);
    EXPECT_EQ(at(k.right, c->miny), k.colour);
    EXPECT_EQ(at(k.left - 1, c->miny), outside);
  }
  // A frame without a chosen band has no outline, even while drawing.
  SpanTrimRig rig;
  const std::vector<unsigned int> before = rig.bgra;
  drawOnImage = true;
  rig.det->drawCandidateOutline(nullptr, MyRect{300, 160, 50, 5}, rig.bgra.data());
  drawOnImage = false;
  EXPECT_EQ(rig.bgra, before);
}

// A band the candidate choice flagged as not the vehicle is outlined in the
// debug picture at full resolution and raises the mark mask under it, unless
// it was judged already as the third or fourth candidate; the chosen band
// (flag 2) and a band without a flag are left alone.
TEST(ShadowSpanTrims, AFlaggedBandIsOutlinedAndMarked) {
  constexpr unsigned int kOutline = 0xffffff00u;
  struct Row {
    const char* name;
    int s;
    int flag;      // the band's candidate flag
    bool handled;  // judged as the third candidate
    bool outlined, marked;
  } rows[] = {
      {"flagged", 1, 1, false, true, true},
      {"flagged, at scale 2", 2, 1, false, true, true},
      {"flagged and already judged", 1, 1, true, true, false},
      {"the chosen band", 1, 2, false, false, false},
      {"not flagged", 1, 0, false, false, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    const int s = k.s;
    SpanTrimRig rig(s);
    Cmp* c = rig.band({{300 / s, 380 / s, 10}});
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(s * c->minx, 300);
    c->markFlag = static_cast<int16_t>(k.flag);
    rig.det->analyze = rig.labels;
    rig.det->candidateCount = 1;
    shadowDetector::Frame f;
    f.pixels = rig.bgra.data();
    if (k.handled) f.handled[0] = c;
    auto at = [&](int x, int y) { return rig.bgra[static_cast<size_t>(y) * PassRig::kWidth + x]; };
    // The outline's top left and bottom right corners, and a pixel beside it.
    const int x0 = s * c->minx, y0 = s * c->miny, x1 = s * c->maxx, y1 = s * c->maxy - 1;
    const unsigned int first = at(x0, y0), last = at(x1, y1), beside = at(x0 - 1, y0);
    drawOnImage = true;
    rig.det->recordWidths(f);
    drawOnImage = false;
    rig.det->analyze = nullptr;
    EXPECT_EQ(at(x0, y0), k.outlined ? kOutline : first);
    EXPECT_EQ(at(x1, y1), k.outlined ? kOutline : last);
    EXPECT_EQ(at(x0 - 1, y0), beside);
    // Raised by 2 under the band, less the frame's fading by one.
    EXPECT_EQ(rig.mark(c->minx + 5, c->miny + 2), k.marked ? 1 : 0);
  }
}

}  // namespace
