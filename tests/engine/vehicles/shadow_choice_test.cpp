// The shadow candidate choice around the rules: the list of candidates and
// the first measures of each (the huge blob, the crop to a narrow previous
// box, the last car's match), the competition of the survivors for best and
// second, and the end of the call (swaps and the band just under best).
// Bands are painted on the pass rig's road and labelled exactly as painted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/engine/vehicles/shadow_cascade_rig.h"

namespace {

// The cascade rig with the dark mask's band starting at row `maskTop`, whose
// first 26 rows are sampled every row and column.
struct ChoiceRig : CascadeRig {
  explicit ChoiceRig(int maskTop = 166) {
    det->horizonRow = maskTop - 10;
    call.analyze = nullptr;
  }
  void dark(int x0, int x1, int y0, int y1) { paint(x0, y0, x1, y1, 20, 20, 20); }
  // Labels the mask; the components, widest first.
  std::vector<Cmp*> components() {
    det->buildTmpImages(bgra.data());
    det->doAnalyze(&labels, top, bottom, nullptr, 0);
    call.analyze = labels;
    std::vector<Cmp*> out;
    if (labels != nullptr)
      for (int i = 0; i < labels->compCount; ++i) out.push_back(labels->comps[i]);
    return out;
  }
  // The component whose top left corner is (minx, miny).
  Cmp* at(const std::vector<Cmp*>& all, int minx, int miny) {
    for (Cmp* c : all)
      if (c->minx == minx && c->miny == miny) return c;
    return nullptr;
  }
  // Bands a and b, each full-resolution columns [left, right) and rows
  // [top, bottom), labelled; false unless both come out as components.
  struct Box {
    int left, right, top, bottom;
  };
  bool twoBands(const Box& a, const Box& b, Cmp*& ca, Cmp*& cb) {
    dark(a.left, a.right, a.top, a.bottom);
    dark(b.left, b.right, b.top, b.bottom);
    const std::vector<Cmp*> all = components();
    ca = at(all, a.left, a.top);
    cb = at(all, b.left, b.top);
    return ca != nullptr && cb != nullptr;
  }
  // Ends the call with best and second as given; true when that marked the
  // first pixel of `probe` in the mark mask.
  bool endMarks(Cmp*& best, Cmp*& second, Cmp* probe) {
    const CmpIplImage& mask = *det->followMaskView;
    const int before = grayAt(mask, probe->minx, probe->miny);
    Cmp *third = nullptr, *fourth = nullptr;
    det->finishChoice(call, false, best, second, &third, &fourth);
    return grayAt(mask, probe->minx, probe->miny) > before;
  }
};

}  // namespace

// ---- the list of candidates and the first measures ---------------------------

// The candidates end before the first component with fewer than 10 pixels:
// with ten wide bands, a 9-pixel line and a narrower but large block, the
// block is not among them.
TEST(ShadowChoice, TheCandidatesEndAtTheFirstTinyComponent) {
  for (int tiny : {9, 10}) {
    SCOPED_TRACE(tiny);
    ChoiceRig rig(296);
    for (int k = 0; k < 10; ++k) rig.dark(120 + k * 50, 120 + k * 50 + 40 - k, 300, 304);
    rig.dark(200, 200 + tiny, 310, 311);  // one row of `tiny` pixels
    rig.dark(400, 406, 308, 319);         // 6 wide, 66 pixels
    std::vector<Cmp*> all = rig.components();
    ASSERT_EQ(all.size(), 12u);
    ASSERT_EQ(all[10]->Size(), tiny);
    Cmp *best = nullptr, *second = nullptr, *third = nullptr, *fourth = nullptr;
    rig.det->takeCmp(rig.bgra.data(), rig.labels, &best, &second, &third, &fourth, 360,
                     rig.top, rig.bottom, 216, rig.top, rig.call.bandHeight, 288, 0, 10.0f,
                     110.0f, 110.0f, rig.identifier.get());
    EXPECT_EQ(rig.det->candidateCount, tiny == 9 ? 10 : 12);
    // Every live candidate's box is kept for the next frame.
    EXPECT_EQ(rig.det->candidateBoxCount, rig.det->candidateCount);
  }
}

// A component dropped from the labelling ends the candidates as well.
TEST(ShadowChoice, TheCandidatesEndAtADroppedComponent) {
  ChoiceRig rig(296);
  for (int k = 0; k < 4; ++k) rig.dark(120 + k * 100, 120 + k * 100 + 60 - k, 300, 304);
  std::vector<Cmp*> all = rig.components();
  ASSERT_EQ(all.size(), 4u);
  all[2]->label = 0;
  Cmp *best = nullptr, *second = nullptr, *third = nullptr, *fourth = nullptr;
  rig.det->takeCmp(rig.bgra.data(), rig.labels, &best, &second, &third, &fourth, 360, rig.top,
                   rig.bottom, 216, rig.top, rig.call.bandHeight, 288, 0, 10.0f, 110.0f, 110.0f,
                   rig.identifier.get());
  EXPECT_EQ(rig.det->candidateCount, 2);
  EXPECT_EQ(rig.det->candidateBoxCount, 2);
}

// The corners over a band are counted only while the lanes are found (and
// then only those in the current lane).
TEST(ShadowChoice, CornersAreCountedOnlyWithLanes) {
  for (bool lanes : {true, false}) {
    SCOPED_TRACE(lanes);
    ChoiceRig rig(176);
    rig.dark(330, 391, 180, 188);
    std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    setLanesOfInterestCur(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    for (int k = 0; k < 5; ++k)
      rig.det->points[k] = IpointCur{static_cast<float>(340 + 10 * k), 150.0f, 0.0f, 0.0f};
    rig.det->pointCount = 5;
    rig.det->topX = 360.0f;
    rig.det->topY = lanes ? 134.0f : 0.0f;
    rig.det->speed = 20;  // no lane split
    ShadowCandidate m;
    rig.det->measureAndShape(all[0], m, rig.call, nullptr);
    EXPECT_EQ(m.corners, lanes ? 5 : 0);
  }
}

// A component more than 400 working columns wide and 100 rows high holds the
// threshold choice for nine frames and is rejected before any other test;
// one 399 wide, or 99 high, is measured on.
TEST(ShadowChoice, AHugeBlobIsRejectedFirst) {
  // Below its first 26 rows the mask is sampled every second row and
  // column, each sample standing for its neighbour too: a box there is an
  // odd number of columns wide.
  struct Row {
    int width, height;  // painted
    float Dx, Dy;       // labelled
    bool huge;
  } rows[] = {{401, 121, 401, 121, true}, {400, 121, 399, 121, false},
              {401, 100, 401, 99, false}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.width * 1000 + k.height);
    ChoiceRig rig(196);
    rig.dark(150, 150 + k.width, 200, 200 + k.height);
    std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* c = all[0];
    ASSERT_EQ(c->Dx(), k.Dx);
    ASSERT_EQ(c->Dy(), k.Dy);
    rig.det->bigBlobHold = 3;
    ShadowCandidate m;
    const bool goesOn = rig.det->measureAndShape(c, m, rig.call, nullptr);
    EXPECT_EQ(rig.det->bigBlobHold, k.huge ? 9 : 3);
    // Measured on: its darkest row was looked for, which the blob's turn
    // never reaches.
    EXPECT_EQ(m.darkRow == 0, k.huge);
    if (k.huge) {
      EXPECT_FALSE(goesOn);
      EXPECT_NE(c->rejected, 0);
    }
  }
}

// On a long track with lanes, a band much wider than a narrow previous box
// and starting at its left column is cut to the previous box's columns;
// on a track of 40 it is not.
TEST(ShadowChoice, AWideBandIsCutToANarrowPreviousBox) {
  struct Row {
    int tc, offset, height;
    bool cut;
  } rows[] = {
      {41, 1, 10, true},   // within 1 column of the box, under 20 rows
      {40, 1, 10, false},
      {41, 6, 10, true},   // within 6 columns, under 17 rows
      {41, 6, 17, false},
      {41, 7, 10, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.tc * 10000 + k.offset * 100 + k.height);
    ChoiceRig rig(176);
    const int px = 300;
    rig.dark(px + k.offset, px + k.offset + 61, 180, 180 + k.height + 1);
    std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* c = all[0];
    ASSERT_EQ(c->Dx(), 60.0f);
    ASSERT_EQ(c->Dy(), static_cast<float>(k.height));
    rig.det->topX = 360.0f;
    rig.det->topY = 134.0f;
    rig.det->trackCount = k.tc;
    rig.det->lastBox = MyRect{px, 176, 20, 10};
    ShadowCandidate m;
    rig.det->measureAndShape(c, m, rig.call, nullptr);
    ASSERT_GE(m.ov1, 1);
    if (k.cut) {
      EXPECT_EQ(c->minx, px + k.offset);
      EXPECT_EQ(c->maxx, px + 19);
    } else {
      EXPECT_EQ(c->maxx, px + k.offset + 60);
    }
  }
}

// A band that matches the car identifier's last car is marked strong and
// spared the last width rules of the first measures: 170 columns wide with
// its centre outside the lane, it is rejected (and its turn ends) only
// when it does not match.
TEST(ShadowChoice, TheLastCarSparesAWideBandOutsideTheLane) {
  for (bool matches : {true, false}) {
    SCOPED_TRACE(matches);
    ChoiceRig rig(176);
    rig.dark(150, 321, 180, 188);
    std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* c = all[0];
    ASSERT_EQ(c->Dx(), 170.0f);
    setLanesOfInterest(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    setLanesOfInterestCur(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    ASSERT_FALSE(isInLaneOfInterest(c->CenterBox().x, c->CenterBox().y));
    // Corners on its columns that lie in the lane (its right end).
    for (int k = 0; k < 4; ++k)
      rig.det->points[k] = IpointCur{static_cast<float>(312 + 2 * k), 150.0f, 0.0f, 0.0f};
    rig.det->pointCount = 4;
    rig.det->topX = 360.0f;
    rig.det->topY = 134.0f;
    rig.det->speed = 20;  // no lane split
    Cart last = CCarIdentifier::GetEmptyCar();
    last.rect = matches ? MyRect{150, 170, 171, 20} : MyRect{0, 0, 0, 0};
    rig.identifier->SetLastCar(last);
    ShadowCandidate m;
    const bool goesOn = rig.det->measureAndShape(c, m, rig.call, nullptr);
    EXPECT_EQ(m.matchLast, matches);
    EXPECT_EQ(goesOn, matches);
    EXPECT_EQ(c->rejected != 0, !matches);
    EXPECT_EQ(c->strong, matches ? 1 : 0);
    EXPECT_EQ(rig.det->lastCarMatched, matches ? 1 : 0);
  }
}

// A band much wider than the lane at its bottom row (by its width it would
// be far nearer than by its row) that reaches across the lane of interest is
// cut at the lane line where one of the lines first meets its ends: the
// left line passes the band's first column on row 197, where the lane spans
// columns 289 to 430, so a band on columns 290 to 440 keeps 290 to 430. The
// cut is tried only with the lanes found, at 31 km/h or more, before any band
// of the frame matched the last car and while best is empty. A band reaching
// 28 columns out of the lane on the left only (the right line passes its
// last column on row 207, where the lane spans 278 to 441) is cut there too.
// A fresh band needs texture above it (or corners over the lane) to be cut;
// one inside the previous box on a track longer than 10 does not.
TEST(ShadowChoice, ABandAcrossTheLaneIsCutAtTheLaneLine) {
  struct Row {
    const char* name;
    int left;  // the band's first column; its last is 440
    int speed;
    bool lanes, matched, bestHeld, textured;
    int tc;  // a track this long inside the previous box (0: none)
    int keptLeft, keptRight;  // -1: not cut
  } rows[] = {
      {"at 31 km/h", 290, 31, true, false, false, true, 0, 290, 430},
      {"at 30 km/h", 290, 30, true, false, false, true, 0, -1, -1},
      {"without lanes", 290, 31, false, false, false, true, 0, -1, -1},
      {"after a band of the frame matched the last car", 290, 31, true, true, false, true, 0, -1,
       -1},
      {"with best chosen", 290, 31, true, false, true, true, 0, -1, -1},
      {"28 columns out of the lane on the left only", 250, 31, true, false, false, true, 0, 278,
       440},
      {"fresh, without texture above", 290, 31, true, false, false, false, 0, -1, -1},
      {"inside the previous box on a track of 11, without texture", 290, 31, true, false, false,
       false, 11, 290, 430},
      {"inside the previous box on a track of 10, without texture", 290, 31, true, false, false,
       false, 10, -1, -1},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(176);
    rig.dark(k.left, 441, 180, 188);
    rig.dark(150, 190, 190, 194);  // best, when it is held
    const std::vector<Cmp*> all = rig.components();
    Cmp* c = rig.at(all, k.left, 180);
    Cmp* other = rig.at(all, 150, 190);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(c->maxx, 440);
    setLanesOfInterest(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    rig.det->topX = 360.0f;
    rig.det->topY = k.lanes ? 134.0f : 0.0f;
    rig.det->speed = k.speed;
    rig.det->lastCarMatched = k.matched ? 1 : 0;
    if (k.tc > 0) {
      rig.det->lastBox = MyRect{280, 170, 180, 30};
      rig.det->trackCount = k.tc;
    }
    if (k.textured) c->shmoneUpOutCache = 8.0f;
    ShadowCandidate m;
    rig.det->measureAndShape(c, m, rig.call, k.bestHeld ? other : nullptr);
    if (k.tc > 0) {
      ASSERT_EQ(m.ov1, 1);  // the band lies inside the previous box
    }
    const bool cut = k.keptLeft >= 0;
    EXPECT_EQ(c->strong, cut ? 1 : 0);
    EXPECT_EQ(c->minx, cut ? k.keptLeft : k.left);
    EXPECT_EQ(c->maxx, cut ? k.keptRight : 440);
  }
}

// On a long track, a thin band at the foot of the previous box that it
// overlaps (its top no more than 2 rows above the box's end) and that starts
// more than 40 columns from it is dropped before any rule; each condition
// just missed keeps it.
TEST(ShadowChoice, AThinBandAtTheFootOfThePreviousBoxFarFromItsStartIsDropped) {
  struct Row {
    const char* name;
    int tc, ph, rows, offset, top;  // top: the band's top row less the box's end
    bool dropped;
  } rows[] = {
      {"track 31, box 9 high, 5 rows, 41 columns on, its top 2 rows above the box's end", 31, 9,
       6, 41, -2, true},
      {"track 30", 30, 9, 6, 41, -2, false},
      {"a box 8 high", 31, 8, 6, 41, -2, false},
      {"6 rows high", 31, 9, 7, 41, -2, false},
      {"40 columns on", 31, 9, 6, 40, -2, false},
      {"its top 3 rows above the box's end", 31, 9, 6, 41, -3, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(176);
    const int px = 250, py = 180, miny = py + k.ph + k.top;
    rig.dark(px + k.offset, px + k.offset + 61, miny, miny + k.rows);
    const std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* c = all[0];
    rig.det->lastBox = MyRect{px, py, 150, k.ph};
    rig.det->trackCount = k.tc;
    ShadowCandidate m;
    const bool goesOn = rig.det->measureAndShape(c, m, rig.call, nullptr);
    ASSERT_EQ(m.ov1, 1);  // the band lies mostly inside the previous box
    EXPECT_EQ(goesOn, !k.dropped);
    EXPECT_EQ(c->rejected != 0, k.dropped);
  }
}

// The darkest row: scanning up from just below the band, the first row that
// holds a pixel darker than all below it; rows as dark as that one do not
// move it.
TEST(ShadowChoice, TheDarkestRowIsTheLowestOfTheDarkest) {
  for (int darker : {0, 183}) {
    SCOPED_TRACE(darker);
    ChoiceRig rig(176);
    rig.dark(300, 361, 180, 188);
    if (darker > 0) rig.paint(320, darker, 330, darker + 1, 10, 10, 10);
    const std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    ShadowCandidate m;
    rig.det->measureAndShape(all[0], m, rig.call, nullptr);
    EXPECT_EQ(m.darkRow, darker > 0 ? darker : 187);
  }
}

// High in the picture, where the lane is narrow, a band wider than 30
// columns that a narrow previous box overlaps is rejected when its width
// puts it more than 1.4 times nearer than the lane's width at its darkest
// row does; 30 columns wide it is not.
TEST(ShadowChoice, AWideBandUnderANarrowPreviousBoxHighInTheLane) {
  for (int width : {31, 30}) {
    SCOPED_TRACE(width);
    ChoiceRig rig(140);
    rig.dark(330, 330 + width + 1, 146, 151);
    const std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* c = all[0];
    ASSERT_EQ(c->Dx(), static_cast<float>(width));
    setLanesOfInterest(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    rig.det->topX = 360.0f;
    rig.det->topY = 134.0f;
    rig.det->lastBox = MyRect{c->minx + 5, c->miny - 2, 17, 5};
    rig.det->trackCount = 1;
    ShadowCandidate m;
    rig.det->measureAndShape(c, m, rig.call, nullptr);
    ASSERT_GE(m.ov1, 1);
    EXPECT_EQ(c->rejected != 0, width == 31);
  }
}

// The width limit of a band that does not match the last car: 300 columns,
// 375 while the frame is cropped (a width offset above 0); and a band wider
// than 150 whose centre lies outside the lane ends its turn.
TEST(ShadowChoice, TheWidthLimitsOfABandThatIsNotTheLastCar) {
  struct Row {
    int widthOffset, left, width;
    bool rejected, goesOn;
  } rows[] = {
      {1, 172, 376, true, true},  {1, 172, 375, false, true}, {0, 210, 301, true, true},
      {0, 210, 300, false, true}, {1, 210, 301, false, true},
      {0, 160, 151, true, false}, {0, 160, 150, false, true},  // centre left of the lane
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(testing::Message() << k.widthOffset << " " << k.width);
    ChoiceRig rig(176);
    rig.dark(k.left, k.left + k.width + 1, 180, 188);
    const std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* c = all[0];
    ASSERT_EQ(c->Dx(), static_cast<float>(k.width));
    setLanesOfInterest(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    rig.det->topX = 360.0f;
    rig.det->topY = 134.0f;
    rig.det->speed = 20;  // no lane split
    setWidthOffset(k.widthOffset);
    ShadowCandidate m;
    const bool goesOn = rig.det->measureAndShape(c, m, rig.call, nullptr);
    EXPECT_EQ(c->rejected != 0, k.rejected);
    EXPECT_EQ(goesOn, k.goesOn);
  }
}

// ---- the competition ---------------------------------------------------------

// Once a survivor holds best, a later one that does not lie on the followed
// shadow changes nothing when its centre lies inside best's columns, or when
// the window's centre (column 360) lies inside best's columns and not inside
// its own; otherwise it takes best (best becoming second) unless best
// overlaps the previous box (continuing it, or lying inside a larger one),
// when it becomes second. A survivor without support changes nothing.
TEST(ShadowChoice, ALaterSurvivorOffTheFollowedShadow) {
  struct Row {
    const char* name;
    int bestLeft, bestRight, pLeft, pRight;
    int previous;  // the overlap grade of best with the previous box: 0 none, 3
                   // the box starts on best, 1 best lies inside a larger box
    bool supported;
    const char* bestAfter;  // "A", "p"
    const char* secondAfter;  // "-", "A", "p"
  } rows[] = {
      {"its centre inside best's columns", 200, 300, 220, 281, 0, true, "A", "-"},
      {"the window centre inside best only", 300, 421, 440, 521, 0, true, "A", "-"},
      {"the window centre inside it", 200, 300, 330, 391, 0, true, "p", "A"},
      {"best continues the previous box", 200, 300, 330, 391, 3, true, "A", "p"},
      {"best inside a larger previous box", 200, 300, 330, 391, 1, true, "A", "p"},
      {"without support", 200, 300, 330, 391, 0, false, "A", "-"},
      {"neither holds the window centre", 200, 300, 440, 521, 0, true, "p", "A"},
      // "Inside" is strictly between the end columns.
      {"the window centre on best's last column", 300, 361, 440, 521, 0, true, "p", "A"},
      {"the window centre one column inside best", 300, 362, 440, 521, 0, true, "A", "-"},
      {"its centre on best's last column", 200, 300, 270, 329, 0, true, "p", "A"},
      {"its centre one column inside best", 200, 300, 268, 329, 0, true, "A", "-"},
      {"its centre on best's first column", 200, 300, 171, 230, 0, true, "p", "A"},
      {"its centre one column inside best's first", 200, 300, 173, 230, 0, true, "A", "-"},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    Cmp *A = nullptr, *p = nullptr;
    ASSERT_TRUE(
        rig.twoBands({k.bestLeft, k.bestRight, 170, 176}, {k.pLeft, k.pRight, 180, 186}, A, p));
    if (k.previous == 3) rig.det->lastBox = MyRect{A->minx, A->miny, 80, 6};
    if (k.previous == 1) rig.det->lastBox = MyRect{A->minx - 50, A->miny - 10, 300, 40};
    ASSERT_EQ(checkOverlap(A, rig.det->lastBox), k.previous);
    rig.m.supported = k.supported;
    Cmp* best = A;
    Cmp* second = nullptr;
    rig.det->compete(p, rig.m, rig.call, best, second);
    auto name = [&](Cmp* x) { return x == nullptr ? "-" : x == A ? "A" : x == p ? "p" : "?"; };
    EXPECT_STREQ(name(best), k.bestAfter);
    EXPECT_STREQ(name(second), k.secondAfter);
  }
}

// A survivor on the followed shadow that does not take best (best is on it
// too, and lit) becomes second when there is none, when it is more than
// half as wide as second, or when second lies more than 1.5 times as far
// from the road axis (column 360, distances plus one) and the survivor is
// wider than 15 reference pixels (2.5 columns each).
TEST(ShadowChoice, ASurvivorOnTheFollowedShadowBecomesSecond) {
  struct Row {
    const char* name;
    int bLeft, bRight;  // second, columns [left, right); 0, 0: none
    int pLeft, pRight;
    bool becomesSecond;
  } rows[] = {
      {"no second yet", 0, 0, 390, 431, true},
      // Second 80 wide: the survivor 41, then 40, far off the axis.
      {"more than half as wide as second", 300, 381, 390, 432, true},
      {"half as wide as second", 300, 381, 390, 431, false},
      // The survivor 38 wide, 20 off the axis; second 32, then 31, off it.
      {"second 1.52 times as far from the axis", 342, 443, 321, 360, true},
      {"second 1.48 times as far from the axis", 341, 442, 321, 360, false},
      {"37 wide, second 1.52 times as far", 342, 443, 322, 360, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    rig.dark(260, 311, 170, 176);  // best
    if (k.bRight > 0) rig.dark(k.bLeft, k.bRight, 180, 186);
    rig.dark(k.pLeft, k.pRight, 187, 191);
    const std::vector<Cmp*> all = rig.components();
    Cmp* A = rig.at(all, 260, 170);
    Cmp* B = k.bRight > 0 ? rig.at(all, k.bLeft, 180) : nullptr;
    Cmp* p = rig.at(all, k.pLeft, 187);
    ASSERT_NE(A, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(B != nullptr, k.bRight > 0);
    A->isCarWithLightsCache = p->isCarWithLightsCache = 1;  // both on the followed shadow
    A->isDiagCache = p->isDiagCache = 0;
    rig.m.supported = true;
    Cmp* best = A;
    Cmp* second = B;
    rig.det->compete(p, rig.m, rig.call, best, second);
    EXPECT_EQ(best, A);
    EXPECT_EQ(second, k.becomesSecond ? p : B);
  }
}

// On a track of more than 10 a survivor above a best that overlaps the
// previous box is rejected, unless it overlaps it too and is nearer the
// previous box's width by more than 20 columns; best and second stay. A
// survivor whose top row is best's own is not above it. The window's centre
// lies off best's columns (at column 430), so a survivor beside best that
// went on would take best.
TEST(ShadowChoice, ASurvivorAboveATrackedBestIsRejected) {
  struct Row {
    int tc, pOverlap, prevWidth;
    int pLeft, pTop;  // the survivor, 40 wide and 6 rows high
    bool rejected;
  } rows[] = {
      {11, 0, 70, 340, 170, true},
      {10, 0, 70, 340, 170, false},
      {11, 1, 30, 340, 170, false},  // p (40 wide) 10 from 30, best (120 wide) 90 from it
      {11, 1, 70, 340, 170, true},   // p 30 from 70, best 50: not nearer by more than 20
      {11, 0, 70, 440, 179, true},   // beside best, one row higher
      {11, 0, 70, 440, 180, false},  // beside best, on its top row
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(testing::Message() << k.tc << " " << k.pOverlap << " " << k.prevWidth << " "
                                    << k.pLeft << " " << k.pTop);
    ChoiceRig rig;
    // A: best, 120 wide
    // p: above or beside best, 40 wide
    Cmp *A = nullptr, *p = nullptr;
    ASSERT_TRUE(
        rig.twoBands({300, 421, 180, 186}, {k.pLeft, k.pLeft + 41, k.pTop, k.pTop + 6}, A, p));
    rig.call.roadLeft = 430 - rig.call.windowWidth / 2;
    A->overlapCode = 1;
    p->overlapCode = static_cast<int16_t>(k.pOverlap);
    rig.det->trackCount = k.tc;
    rig.det->lastBox = MyRect{500, 250, k.prevWidth, 6};
    rig.m.supported = true;
    Cmp* best = A;
    Cmp* second = nullptr;
    rig.det->compete(p, rig.m, rig.call, best, second);
    EXPECT_EQ(p->rejected != 0, k.rejected);
    if (k.rejected) {
      EXPECT_EQ(best, A);
      EXPECT_EQ(second, nullptr);
    }
  }
}

// On a track of more than 10, a survivor on the previous box that reaches
// lower than best takes best's place (best becoming second) when best is
// not on the previous box, or when the survivor's width is nearer the
// previous box's. Its centre lies inside best's columns, or the window's
// centre inside best's only, so no later rule would move it.
TEST(ShadowChoice, ASurvivorOnThePreviousBoxLowerThanBestTakesIt) {
  struct Row {
    const char* name;
    int tc, pOverlap, aOverlap, prevWidth;
    int pLeft, pRight, pTop, pBottom;  // rows [top, bottom)
    bool takes;
  } rows[] = {
      {"under best, best off the previous box", 11, 1, 0, 60, 330, 391, 180, 186, true},
      {"a track of 10", 10, 1, 0, 60, 330, 391, 180, 186, false},
      {"the survivor off the previous box", 11, 0, 0, 60, 330, 391, 180, 186, false},
      // Survivor 60 wide, best 120: 0 and 60 from a previous box 60 wide,
      // 30 and 30 from one 90 wide.
      {"best on it too, the survivor nearer its width", 11, 1, 1, 60, 330, 391, 180, 186, true},
      {"best on it too, both as near its width", 11, 1, 1, 90, 330, 391, 180, 186, false},
      {"beside best, one row lower", 11, 1, 0, 60, 440, 481, 171, 177, true},
      {"beside best, on its bottom row", 11, 1, 0, 60, 440, 481, 170, 176, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    // A: best, 120 wide, on the window's centre
    Cmp *A = nullptr, *p = nullptr;
    ASSERT_TRUE(
        rig.twoBands({300, 421, 170, 176}, {k.pLeft, k.pRight, k.pTop, k.pBottom}, A, p));
    A->overlapCode = static_cast<int16_t>(k.aOverlap);
    p->overlapCode = static_cast<int16_t>(k.pOverlap);
    rig.det->trackCount = k.tc;
    rig.det->lastBox = MyRect{0, 0, k.prevWidth, 6};
    rig.m.supported = true;
    Cmp* best = A;
    Cmp* second = nullptr;
    rig.det->compete(p, rig.m, rig.call, best, second);
    EXPECT_EQ(best, k.takes ? p : A);
    EXPECT_EQ(second, k.takes ? A : nullptr);
  }
}

// Once best is held, a later survivor wider than 15 reference pixels (the
// rig's 2.5 columns each) whose centre lies less than 15 columns from the
// road axis (column 360) is flagged as not the vehicle, and so is one wider
// than 10 less than 10 columns from it; each limit just missed leaves it
// unflagged.
TEST(ShadowChoice, ALaterSurvivorCentredOnTheAxisIsFlagged) {
  struct Row {
    const char* name;
    int left, right;  // full-resolution columns [left, right)
    bool flagged;
  } rows[] = {
      {"38 wide, 14 off the axis", 355, 394, true},
      {"38 wide, 15 off the axis", 356, 395, false},
      {"37 wide (14.8 reference), 14 off the axis", 356, 394, false},
      {"38 wide, 14 off the axis on the left", 327, 366, true},
      {"26 wide (10.4 reference), 9 off the axis", 356, 383, true},
      {"25 wide (10 reference), 9 off the axis", 357, 383, false},
      {"26 wide, 10 off the axis", 357, 384, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    Cmp *A = nullptr, *p = nullptr;
    ASSERT_TRUE(rig.twoBands({200, 301, 170, 176}, {k.left, k.right, 180, 186}, A, p));
    ASSERT_EQ(p->Dx(), static_cast<float>(k.right - k.left - 1));
    rig.m.supported = true;
    Cmp* best = A;
    Cmp* second = nullptr;
    rig.det->compete(p, rig.m, rig.call, best, second);
    EXPECT_EQ(p->markFlag == 1, k.flagged);
  }
}

// A first survivor without support becomes best only when the followed car
// has a distance, it overlaps the previous box and it has texture above or
// at least 21 corners; it is flagged as not the vehicle either way.
TEST(ShadowChoice, AnUnsupportedFirstSurvivor) {
  struct Row {
    float carDist;
    int overlap;
    float textureAbove;
    int corners;
    bool best;
  } rows[] = {
      {20.0f, 1, 10.5f, 0, true},  {20.0f, 1, 10.0f, 20, false}, {20.0f, 1, 10.0f, 21, true},
      {0.0f, 1, 10.5f, 21, false}, {20.0f, 0, 10.5f, 21, false}, {0.05f, 1, 10.5f, 0, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(testing::Message() << k.carDist << " " << k.overlap << " " << k.corners);
    ChoiceRig rig;
    rig.dark(330, 391, 180, 186);
    std::vector<Cmp*> all = rig.components();
    ASSERT_FALSE(all.empty());
    Cmp* p = all[0];
    p->overlapCode = static_cast<int16_t>(k.overlap);
    p->shmoneUpOutCache = k.textureAbove;
    rig.car.carDist = k.carDist;
    rig.m.supported = false;
    rig.m.corners = k.corners;
    Cmp* best = nullptr;
    Cmp* second = nullptr;
    rig.det->compete(p, rig.m, rig.call, best, second);
    EXPECT_EQ(best == p, k.best);
    EXPECT_EQ(p->markFlag, 1);
  }
}

// ---- after the last candidate ------------------------------------------------

// A band under best, less than 10 rows below it and less than 8 columns
// narrower or wider, with an end or its centre strictly inside best's
// columns (326 to 394), replaces best (the shadow's lower edge); a band
// dropped from the labelling, or past the list of candidates, does not.
TEST(ShadowChoice, ABandJustUnderBestReplacesIt) {
  struct Row {
    int gap, widthOff;
    int shift;  // columns the band is moved right of best's first column
    char band;  // 'c' a candidate, 'd' dropped, 'x' past the candidates
    bool replaced;
  } rows[] = {{8, 7, 0, 'c', true},   {9, 0, 0, 'c', true},    {10, 0, 0, 'c', false},
              {8, 8, 0, 'c', false},  {8, 0, 67, 'c', true},   {8, 0, 68, 'c', false},
              {8, 0, -67, 'c', true}, {8, 0, -68, 'c', false}, {8, 0, 0, 'd', false},
              {8, 7, 0, 'x', false},
              {8, -7, 0, 'c', true}};  // the last: wider than best, the widest component
  for (const Row& k : rows) {
    SCOPED_TRACE(testing::Message() << k.gap << " " << k.widthOff << " " << k.shift << " "
                                    << k.band);
    ChoiceRig rig;
    rig.dark(326, 395, 170, 181);  // best: 69 wide, bottom row 180
    const int gTop = 180 + k.gap;
    rig.dark(326 + k.shift, 395 - k.widthOff + k.shift, gTop, gTop + 2);
    std::vector<Cmp*> all = rig.components();
    Cmp* A = rig.at(all, 326, 170);
    ASSERT_NE(A, nullptr);
    ASSERT_EQ(all.size(), 2u);
    Cmp* g = all[0] == A ? all[1] : all[0];
    ASSERT_EQ(A->maxy, 180);
    ASSERT_EQ(g->miny, gTop);
    ASSERT_EQ(A->Dx() - g->Dx(), static_cast<float>(k.widthOff));
    if (k.band == 'd') g->label = 0;
    rig.det->candidateCount = k.band == 'x' ? 1 : 2;
    Cmp* best = A;
    Cmp* second = nullptr;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, k.replaced ? g : A);
    EXPECT_EQ(third, A);
  }
}

// A second that lies on the followed shadow takes best's place when best
// does not; second is then empty while the fourth slot keeps it.
TEST(ShadowChoice, ASecondOnTheFollowedShadowTakesBest) {
  for (bool secondFollows : {true, false}) {
    SCOPED_TRACE(secondFollows);
    ChoiceRig rig;
    // A: best, on the road's axis
    // B: second, to the right
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({326, 395, 176, 182}, {450, 501, 176, 182}, A, B));
    // Lights at both ends put a band on the followed shadow.
    A->isCarWithLightsCache = 0;
    B->isCarWithLightsCache = secondFollows ? 1 : 0;
    A->isColoredBelowCache = B->isColoredBelowCache = 0;
    A->isDiagCache = B->isDiagCache = 0;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, secondFollows ? B : A);
    EXPECT_EQ(second, secondFollows ? nullptr : B);
    EXPECT_EQ(third, A);
    EXPECT_EQ(fourth, B);
  }
}

namespace {

// Best A on rows 180..186 and second B on rows 170..176, each a box of
// full-resolution columns [left, right); the road axis at column 360 and
// the window's centre at `centre`.
struct SwapRow {
  const char* name;
  int aLeft, aRight, bLeft, bRight;
  int centre;
  bool aOverlaps;     // best continues the previous box's overlap (keeps B off the axis rule)
  MyRect previous;    // the previous box
  const char* best;   // "A" or "B" after the call
};

}  // namespace

// The swap rules between best and second after the last candidate, each on
// both sides of its limit: a wider second nearer the road axis; best badly
// balanced about the window's centre while second is not (twice, looser for
// wider bands); a second more than twice as wide and about as near the
// centre; a second on the previous box's columns; best much farther from
// the axis than second.
TEST(ShadowChoice, TheSwapRulesAfterTheLastCandidate) {
  const MyRect none{0, 0, 0, 0};
  const SwapRow rows[] = {
      // 20 columns off the axis against 31, then 30.
      {"second nearer the axis by more than 10", 371, 412, 300, 381, 360, false, none, "B"},
      {"second nearer the axis by 10", 370, 411, 300, 381, 360, false, none, "A"},
      // The window's centre 5 columns from best's right end (balance 0.04),
      // best 120 then 100 wide.
      {"best 120 wide, badly balanced", 305, 426, 380, 461, 420, true, none, "B"},
      {"best 120 wide, badly balanced, continuing the previous box", 305, 426, 380, 461, 420,
       true, {305, 180, 120, 7}, "A"},
      {"best 100 wide, badly balanced", 326, 427, 380, 461, 420, true, none, "A"},
      // Balance 31/120 then 36/120 (0.3), best 151 and 156 wide.
      {"best 151 wide, balance under 0.3", 300, 452, 380, 461, 420, true, none, "B"},
      {"best 156 wide, balance 0.3", 300, 457, 380, 461, 420, true, none, "A"},
      // Second 63 then 62 columns over best's 31.
      {"second more than twice as wide", 415, 446, 380, 444, 420, true, none, "B"},
      {"second twice as wide", 415, 446, 380, 443, 420, true, none, "A"},
      // The previous box 3, then 4, columns right of second's ends.
      {"second on the previous box's columns", 400, 431, 300, 351, 420, true, {303, 230, 50, 6},
       "B"},
      {"second 4 columns off the previous box", 400, 431, 300, 351, 420, true, {304, 230, 50, 6},
       "A"},
      // 37 and 36 columns off the axis over second's 19 + 1.
      {"best 1.85 times as far from the axis", 377, 418, 364, 395, 420, true, none, "B"},
      {"best 1.8 times as far from the axis", 376, 417, 364, 395, 420, true, none, "A"},
      // A second 20 wide: best 64 and 63 off the axis over 20 + 1.
      {"narrow second, best more than 3 times as far", 404, 445, 370, 391, 420, true, none, "B"},
      {"narrow second, best 3 times as far", 403, 444, 370, 391, 420, true, none, "A"},

      // Second 41 columns wide against best's 80: more than half as wide;
      // 40 is half. Best 31 columns off the axis, second 20 (ratio 1.48).
      {"second more than half as wide, nearer the axis", 351, 432, 320, 362, 360, false, none,
       "B"},
      {"second half as wide, nearer the axis", 351, 432, 320, 361, 360, false, none, "A"},

      // Badly balanced best (window centre at 420): its width just over 100,
      // its balance just under 0.2 (19/101) or at it (20/100), second's
      // balance just over 0.5 (31/60) or at it (30/60), second just over 50
      // wide or at it.
      {"best 101 wide, badly balanced", 325, 427, 380, 461, 420, true, none, "B"},
      {"best's balance under 0.2", 401, 522, 380, 461, 420, true, none, "B"},
      {"best's balance 0.2", 400, 521, 380, 461, 420, true, none, "A"},
      {"second's balance over 0.5", 305, 426, 389, 481, 420, true, none, "B"},
      {"second's balance 0.5", 305, 426, 390, 481, 420, true, none, "A"},
      {"second 51 wide, balanced", 305, 426, 395, 447, 420, true, none, "B"},
      {"second 50 wide, balanced", 305, 426, 395, 446, 420, true, none, "A"},
      // The looser rule: best's balance between 0.2 and 0.3 (104/26 is
      // 0.25), best just over 130 wide; second as above.
      {"best 131 wide, balance 0.26", 316, 448, 380, 461, 420, true, none, "B"},
      {"best 130 wide, balance 0.25", 316, 447, 380, 461, 420, true, none, "A"},
      {"looser: second 51 wide", 300, 452, 395, 447, 420, true, none, "B"},
      {"looser: second 50 wide", 300, 452, 395, 446, 420, true, none, "A"},
      {"looser: second's balance over 0.5", 300, 452, 389, 481, 420, true, none, "B"},
      {"looser: second's balance 0.5", 300, 452, 390, 481, 420, true, none, "A"},

      // Second 63 wide over best's 31: the window centre 6 from best's
      // nearer end plus one, and 6, then 5, from second's (ratio 1 and 1.2);
      // best 7 from it against second's 6 (7/6, under 1.2).
      {"much wider second, as near the centre", 415, 446, 415, 479, 420, true, none, "B"},
      {"much wider second, near ratio 1.2", 415, 446, 416, 480, 420, true, none, "A"},
      {"much wider second, near ratio 7/6", 414, 445, 415, 479, 420, true, none, "B"},

      // The previous box on columns 300 to 350: best's ends both within 4
      // of its ends keep best; one end within 4 does not.
      {"best on the previous box's columns too", 302, 349, 301, 351, 420, true,
       {300, 230, 50, 6}, "A"},
      {"best's first column only near the previous box's", 302, 330, 301, 351, 420, true,
       {300, 230, 50, 6}, "B"},
      {"best's last column only near the previous box's", 322, 349, 301, 351, 420, true,
       {300, 230, 50, 6}, "B"},
      {"second's first column 4 off the previous box's", 400, 431, 299, 351, 420, true,
       {303, 230, 50, 6}, "A"},
      {"second's last column 4 off the previous box's", 400, 431, 300, 350, 420, true,
       {303, 230, 50, 6}, "A"},
      // Best's ends 3 and 4 columns inside the box's, second's 3 outside
      // them (13 columns wider, so best is no lower band of second's).
      {"best's first column 3 off, its last 4 off", 303, 347, 297, 354, 420, true,
       {300, 230, 50, 6}, "B"},
      {"best's first column 4 off, its last 3 off", 304, 348, 297, 354, 420, true,
       {300, 230, 50, 6}, "B"},
      {"second on the previous box's columns, as wide as best", 380, 431, 300, 351, 420, true,
       {303, 230, 50, 6}, "A"},
      {"second on the previous box's columns, one column wider", 380, 430, 300, 351, 420, true,
       {303, 230, 50, 6}, "B"},

      // Best 40 columns off the axis over second's 19 + 1 (ratio 2): second
      // must be wider than 20 for the first axis rule.
      {"second 21 wide, best twice as far", 380, 421, 369, 391, 420, true, none, "B"},
      {"second 20 wide, best twice as far", 380, 421, 369, 390, 420, true, none, "A"},
      // The second axis rule: second wider than 14, best narrower than 120.
      {"second 15 wide, best 3.2 times as far", 404, 445, 372, 388, 420, true, none, "B"},
      {"second 14 wide, best 3.05 times as far", 404, 445, 373, 388, 420, true, none, "A"},
      {"best 119 wide, 3.05 times as far", 365, 485, 370, 391, 420, true, none, "B"},
      {"best 120 wide, 3.05 times as far", 364, 485, 370, 391, 420, true, none, "A"},
  };
  for (const SwapRow& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({k.aLeft, k.aRight, 180, 187}, {k.bLeft, k.bRight, 170, 177}, A, B));
    ASSERT_EQ(A->Dx(), static_cast<float>(k.aRight - k.aLeft - 1));
    ASSERT_EQ(B->Dx(), static_cast<float>(k.bRight - k.bLeft - 1));
    A->overlapCode = k.aOverlaps ? 1 : 0;
    rig.call.roadLeft = k.centre - rig.call.windowWidth / 2;
    rig.det->lastBox = k.previous;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, std::string(k.best) == "A" ? A : B);
    EXPECT_EQ(third, best);
    EXPECT_EQ(fourth, B);
  }
}

// With best alone, the second-widest component becomes second when it
// passes every test: among them that it be filled above 0.4 (400 pixels of
// its 200 x 5 box make 0.4 in float, a hair above 0.4), and that a band
// wider than 160 reference pixels on a frame without distance be refused
// only after a previous box narrower than 20, and one 240 or wider always.
// A second that is best itself counts as none; one held by another band
// stays.
TEST(ShadowChoice, SecondFromTheSecondWidestComponent) {
  struct Row {
    const char* name;
    int width;
    int pixels;  // 0: as painted
    int previousWidth;
    char secondBefore;  // '-' none, 'A' best itself, 'r' a third, narrower band
    float above;              // its brightness above
    int topRow, bandHeight;   // the window's; 0: the rig's
    float ref;                // the reference scale
    bool taken;
  } rows[] = {
      {"400 pixels", 200, 400, 30, '-', 100.0f, 0, 0, 2.0f, true},
      {"399 pixels", 200, 399, 30, '-', 100.0f, 0, 0, 2.0f, false},
      {"very wide after a previous box 20 wide", 323, 0, 20, '-', 100.0f, 0, 0, 2.0f, true},
      {"very wide after a previous box 19 wide", 323, 0, 19, '-', 100.0f, 0, 0, 2.0f, false},
      {"160 reference pixels after a previous box 19 wide", 321, 0, 19, '-', 100.0f, 0, 0, 2.0f,
       true},
      {"second held by best itself", 200, 400, 30, 'A', 100.0f, 0, 0, 2.0f, true},
      {"second held by a third band", 200, 400, 30, 'r', 100.0f, 0, 0, 2.0f, false},
      // Wider than 90 reference pixels, its bottom row (210) below the band
      // height less 20 (229 - 20), its top (206) more than 10 rows under the
      // window's top row (150) and no brighter than 85 above: refused. Each
      // just missed: taken.
      {"low in the window, plain above", 200, 0, 30, '-', 84.5f, 150, 229, 2.0f, false},
      {"20 rows above the window's last", 200, 0, 30, '-', 84.5f, 150, 230, 2.0f, true},
      {"low in the window, 85 above", 200, 0, 30, '-', 85.0f, 150, 229, 2.0f, true},
      {"low in the window, 90 reference pixels wide", 181, 0, 30, '-', 84.5f, 150, 229, 2.0f, true},
      // At one column per reference pixel: under 240 wide.
      {"239 reference pixels wide", 240, 0, 30, '-', 100.0f, 0, 0, 1.0f, true},
      {"240 reference pixels wide", 241, 0, 30, '-', 100.0f, 0, 0, 1.0f, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(196);
    rig.dark(150, 571, 198, 203);           // best, the widest
    rig.dark(200, 200 + k.width, 206, 211);  // the second widest
    if (k.secondBefore == 'r') rig.dark(450, 500, 214, 219);
    std::vector<Cmp*> all = rig.components();
    ASSERT_EQ(all.size(), k.secondBefore == 'r' ? 3u : 2u);
    Cmp* A = all[0];
    Cmp* q = all[1];
    ASSERT_EQ(q->minx, 200);
    rig.det->refScale = k.ref;
    rig.det->distanceInt = -1;
    rig.det->frameCount = 11;
    rig.det->lastBox = MyRect{0, 0, k.previousWidth, 5};
    ASSERT_EQ(q->Dx1() * q->Dy1(), k.width * 5.0f);
    if (k.pixels > 0) q->count = k.pixels;
    q->avgUpOutCache = k.above;
    q->isColoredBelowCache = 0;
    if (k.topRow > 0) rig.call.topRow = k.topRow;
    if (k.bandHeight > 0) rig.call.bandHeight = k.bandHeight;
    rig.det->candidateCount = static_cast<int>(all.size());
    Cmp* best = A;
    Cmp* const secondBefore =
        k.secondBefore == 'A' ? A : k.secondBefore == 'r' ? all[2] : nullptr;
    Cmp* second = secondBefore;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(fourth, k.taken ? q : secondBefore);
  }
}

// Where the second-widest component lies in the window also decides: its
// centre inside the inner part of the area of interest; a band low in the
// window (its top fewer than 150 rows above the window's last row) at least
// 10 reference pixels high (one row each here); a band whose bottom row is
// less than 30 rows under the window's top row at most 0.15 of the window's
// width (42 of 280 columns is 0.15 in double). Each on both sides.
TEST(ShadowChoice, SecondWidestComponentsPlaceInTheWindow) {
  struct Row {
    const char* name;
    int centreOff;  // its centre column less the inner area's right edge on its middle row
    int width, height;        // Dx and Dy
    int topRow, bandHeight;   // the window's
    int windowWidth;
    bool taken;
  } rows[] = {
      {"centre on the inner area's edge", 0, 40, 4, 150, 300, 288, true},
      {"centre just outside the inner area", 1, 40, 4, 150, 300, 288, false},
      {"low in the window, 10 high", -60, 40, 10, 150, 205, 288, true},
      {"low in the window, 9 high", -60, 40, 9, 150, 205, 288, false},
      {"9 high, its top 150 rows above the window's last", -60, 40, 9, 150, 206, 288, true},
      {"high in the window, 0.15 of its width", -60, 42, 4, 181, 300, 280, true},
      {"high in the window, over 0.15 of its width", -60, 43, 4, 181, 300, 280, false},
      {"over 0.15 of the width, 30 rows under the top", -60, 43, 4, 180, 300, 280, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(196);
    const int top = 206, middle = top + k.height / 2;
    // The inner area's right edge on the band's middle row, with the outer
    // edge farther right: between them a band is in the area but not in its
    // inner part.
    const int innerRight = areaAt(middle, 3);
    ASSERT_LT(innerRight + 1, areaAt(middle, 1));
    const int left = innerRight + k.centreOff - k.width / 2;
    rig.dark(100, 521, 198, 203);  // best, the widest
    rig.dark(left, left + k.width + 1, top, top + k.height + 1);
    std::vector<Cmp*> all = rig.components();
    ASSERT_EQ(all.size(), 2u);
    Cmp* A = all[0];
    Cmp* q = all[1];
    ASSERT_EQ(q->minx, left);
    ASSERT_EQ(q->Dx(), static_cast<float>(k.width));
    ASSERT_EQ(q->Dy(), static_cast<float>(k.height));
    ASSERT_EQ(q->CenterBox().x, innerRight + k.centreOff);
    rig.det->refScale = 1.0f;
    rig.det->lastBox = MyRect{0, 0, 30, 5};
    q->avgUpOutCache = 100.0f;
    q->isColoredBelowCache = 0;
    rig.call.topRow = k.topRow;
    rig.call.bandHeight = k.bandHeight;
    rig.call.windowWidth = k.windowWidth;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = nullptr;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(fourth, k.taken ? q : nullptr);
  }
}

// A wider second nearer the road axis takes best's place on a track longer
// than 30 only when best does not overlap the previous box (or second's
// widths agree with the width history); and, when second lies above best,
// only when its top is at least 15 rows under the top of the labelled area.
TEST(ShadowChoice, AWiderSecondNearerTheAxisOnALongTrackOrHighUp) {
  struct Row {
    const char* name;
    int tc;
    bool aOverlaps, bOverlaps;
    int topLimit;  // second's top row is 170
    bool takes;
  } rows[] = {
      {"track of 31, best without overlap", 31, false, true, 0, true},
      {"track of 31, best overlapping", 31, true, true, 0, false},
      {"track of 30, best overlapping", 30, true, true, 0, true},
      {"second's top 15 rows under the labelled area's", 0, false, false, 155, true},
      {"second's top 14 rows under the labelled area's", 0, false, false, 156, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    // A: best, 31 columns off the axis; B: second, 20 off it and above A.
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({371, 412, 180, 187}, {300, 381, 170, 177}, A, B));
    ASSERT_FALSE(B->IsGoodHist(*rig.det->widthHistoryView, rig.det->historyPlane, false));
    A->overlapCode = k.aOverlaps ? 1 : 0;
    B->overlapCode = k.bOverlaps ? 1 : 0;
    rig.det->trackCount = k.tc;
    rig.det->topLimit = k.topLimit;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, k.takes ? B : A);
    EXPECT_EQ(second, B);
  }
}

// A survivor on the followed shadow takes best from one that is not lit,
// unless best overlaps the previous box, the survivor's height is farther
// from the previous box's and the shadow stage followed the car last frame.
TEST(ShadowChoice, TheFollowedShadowTakesOverUnlessBestFitsTheShadowTrack) {
  for (int mode : {0, 2}) {
    SCOPED_TRACE(mode);
    ChoiceRig rig;
    // A: best, at the previous box's top, 6 rows
    // p: the survivor inside the box: 5 rows
    Cmp *A = nullptr, *p = nullptr;
    ASSERT_TRUE(rig.twoBands({326, 395, 170, 177}, {330, 391, 180, 186}, A, p));
    // 16 rows high: best's height 10 from it, the survivor's 11.
    rig.det->lastBox = MyRect{326, 170, 68, 16};
    A->isCarWithLightsCache = 0;
    p->isCarWithLightsCache = 1;  // lit at both ends: on the followed shadow
    A->isDiagCache = p->isDiagCache = 0;
    rig.car.detectionMode = mode;
    rig.m.supported = true;
    Cmp* best = A;
    Cmp* second = nullptr;
    rig.det->compete(p, rig.m, rig.call, best, second);
    EXPECT_EQ(best, mode == 0 ? A : p);
    EXPECT_EQ(second, mode == 0 ? p : A);
  }
}

// A second on the followed shadow also replaces a best that is on it when
// best is thin, coloured below, high in the window and plain above.
TEST(ShadowChoice, AThinColouredBestHighInTheWindowGivesWay) {
  for (int rowsBelowTop : {24, 25}) {
    SCOPED_TRACE(rowsBelowTop);
    ChoiceRig rig;
    // A: best
    // B: second, off the axis
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({326, 395, 180, 187}, {450, 501, 170, 177}, A, B));
    A->overlapCode = 1;
    A->isCarWithLightsCache = B->isCarWithLightsCache = 1;
    A->isDiagCache = B->isDiagCache = 0;
    A->isColoredBelowCache = 1;
    B->isColoredBelowCache = 0;
    A->avgUpOutCache = 84.0f;
    rig.call.topRow = A->miny - rowsBelowTop;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, rowsBelowTop == 24 ? B : A);
  }
}

// Best is marked in the mark mask, except when it is coloured below, at
// most 12 reference pixels high (one column each here), its top at most 25
// rows under the window's top row and no brighter than 85 above it; each
// of these just missed marks it.
TEST(ShadowChoice, BestIsMarkedUnlessThinColouredHighAndPlainAbove) {
  struct Row {
    const char* name;
    bool coloured;
    int height, underTop;
    float above;
    bool marked;
  } rows[] = {
      {"coloured, 12 high, 25 under the top, 85 above", true, 12, 25, 85.0f, false},
      {"not coloured below", false, 12, 25, 85.0f, true},
      {"13 high", true, 13, 25, 85.0f, true},
      {"26 under the top", true, 12, 26, 85.0f, true},
      {"85.5 above", true, 12, 25, 85.5f, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(176);
    rig.dark(326, 395, 180, 181 + k.height);
    const std::vector<Cmp*> all = rig.components();
    ASSERT_EQ(all.size(), 1u);
    Cmp* A = all[0];
    ASSERT_EQ(A->Dy(), static_cast<float>(k.height));
    rig.det->refScale = 1.0f;
    A->isColoredBelowCache = k.coloured ? 1 : 0;
    A->isDiagCache = 0;
    A->avgUpOutCache = k.above;
    rig.call.topRow = A->miny - k.underTop;
    rig.det->candidateCount = 1;
    Cmp* best = A;
    Cmp* second = nullptr;
    EXPECT_EQ(rig.endMarks(best, second, A), k.marked);
    EXPECT_EQ(best, A);
  }
}

// A second on the followed shadow that took the place of a best off it is
// dropped as well, leaving no best, when it is coloured below, under 12
// reference pixels high (one column each here) and its top less than 25
// rows under the window's top row; each of these just missed keeps it.
TEST(ShadowChoice, ASecondThatTookBestIsDroppedWhenThinColouredAndHigh) {
  struct Row {
    const char* name;
    bool coloured;
    int height, underTop;
    bool dropped;
  } rows[] = {
      {"coloured, 11 high, 24 under the top", true, 11, 24, true},
      {"not coloured below", false, 11, 24, false},
      {"12 high", true, 12, 24, false},
      {"25 under the top", true, 11, 25, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(176);
    // A: best, on the road's axis, not lit
    // B: second, to the right, lit at both ends (on the followed shadow)
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({326, 395, 180, 187}, {450, 501, 180, 181 + k.height}, A, B));
    ASSERT_EQ(B->Dy(), static_cast<float>(k.height));
    rig.det->refScale = 1.0f;
    A->isCarWithLightsCache = 0;
    B->isCarWithLightsCache = 1;
    A->isDiagCache = B->isDiagCache = 0;
    A->isColoredBelowCache = 0;
    B->isColoredBelowCache = k.coloured ? 1 : 0;
    rig.call.topRow = B->miny - k.underTop;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, k.dropped ? nullptr : B);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(third, A);
    EXPECT_EQ(fourth, B);
  }
}

// A best that overlaps the previous box is not replaced by a band just
// under it that lies far below the lanes' meeting row: on a track of 3 or
// more, one narrower than 40 columns more than 20 rows below it; on any
// track, one more than 7 times as wide as high more than 30 rows below it.
// Each limit just missed, or a best without overlap, lets the band in.
TEST(ShadowChoice, ABandFarBelowTheMeetingRowDoesNotReplaceATrackedBest) {
  struct Row {
    const char* name;
    bool tracked;
    int tc, below;  // below: the band's top row less the meeting row
    int width, height;
    bool replaced;
  } rows[] = {
      {"39 wide, 21 rows below, track of 3", true, 3, 21, 39, 2, false},
      {"a track of 2", true, 2, 21, 39, 2, true},
      {"20 rows below", true, 3, 20, 39, 2, true},
      {"40 wide", true, 3, 21, 40, 2, true},
      {"best without overlap", false, 3, 21, 39, 2, true},
      // 36 wide, 5 rows high with its bottom row: 7.2 times as wide.
      {"flat, 31 rows below", true, 2, 31, 36, 4, false},
      {"flat, 30 rows below", true, 2, 30, 36, 4, true},
      {"7 times as wide as high", true, 2, 31, 35, 4, true},
      {"flat, best without overlap", false, 2, 31, 36, 4, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig(170);
    // A: best, 40 wide, bottom row 182
    // g: 8 rows under it, from the same first column
    Cmp *A = nullptr, *g = nullptr;
    ASSERT_TRUE(
        rig.twoBands({340, 381, 172, 183}, {340, 341 + k.width, 190, 191 + k.height}, A, g));
    ASSERT_EQ(A->maxy, 182);
    ASSERT_EQ(g->Dx(), static_cast<float>(k.width));
    ASSERT_EQ(g->Dy(), static_cast<float>(k.height));
    A->overlapCode = k.tracked ? 1 : 0;
    rig.det->trackCount = k.tc;
    rig.det->topY = static_cast<float>(g->miny - k.below);
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = nullptr;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, k.replaced ? g : A);
  }
}

// Second is marked in the mark mask as well, unless it was rejected or is
// diagonal.
TEST(ShadowChoice, SecondIsMarkedUnlessRejectedOrDiagonal) {
  struct Row {
    const char* name;
    bool rejected, diagonal, marked;
  } rows[] = {
      {"a plain second", false, false, true},
      {"rejected", true, false, false},
      {"diagonal", false, true, false},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    // A: best, on the road's axis
    // B: second, to the right, off the followed shadow
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({326, 395, 176, 182}, {450, 501, 176, 182}, A, B));
    A->isCarWithLightsCache = B->isCarWithLightsCache = 0;
    A->isColoredBelowCache = B->isColoredBelowCache = 0;
    A->isDiagCache = 0;
    B->isDiagCache = k.diagonal ? 1 : 0;
    B->rejected = k.rejected ? 1 : 0;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    EXPECT_EQ(rig.endMarks(best, second, B), k.marked);
    EXPECT_EQ(best, A);
    EXPECT_EQ(second, B);
  }
}

// Both on the followed shadow, a second on the previous box takes best's
// place when best is wider, starts higher, is under 12 reference pixels high
// (one row each here), its top less than 25 rows under the window's top row
// and darker than 87 above; each of these just missed keeps best.
TEST(ShadowChoice, ASecondOnThePreviousBoxUnderAThinBestTakesIt) {
  struct Row {
    const char* name;
    int aRight, aTop, aHeight, underTop;
    float above;
    int previous;  // second's overlap grade with the previous box: 3 the box is
                   // second's, 1 second lies inside a larger box, 0 none
    bool takes;
  } rows[] = {
      {"best wider, one row higher", 401, 176, 6, 24, 86.5f, 3, true},
      {"best on second's top row", 401, 177, 6, 24, 86.5f, 3, false},
      {"best as wide as second", 351, 176, 6, 24, 86.5f, 3, false},
      {"best 11 high", 401, 176, 11, 24, 86.5f, 3, true},
      {"best 12 high", 401, 176, 12, 24, 86.5f, 3, false},
      {"best 25 rows under the top", 401, 176, 6, 25, 86.5f, 3, false},
      {"best 87 above", 401, 176, 6, 24, 87.0f, 3, false},
      {"second off the previous box", 401, 176, 6, 24, 86.5f, 0, false},
      {"second inside a larger previous box", 401, 176, 6, 24, 86.5f, 1, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    ChoiceRig rig;
    // A: best, from column 300
    // B: second, 50 wide, from row 177, to the right
    Cmp *A = nullptr, *B = nullptr;
    ASSERT_TRUE(rig.twoBands({300, k.aRight, k.aTop, k.aTop + k.aHeight + 1}, {420, 471, 177, 183},
                             A, B));
    ASSERT_EQ(A->Dy(), static_cast<float>(k.aHeight));
    rig.det->refScale = 1.0f;
    rig.det->lastBox = k.previous == 3   ? MyRect{420, 177, 50, 6}
                       : k.previous == 1 ? MyRect{410, 167, 300, 40}
                                         : MyRect{0, 230, 50, 6};
    ASSERT_EQ(checkOverlap(B, rig.det->lastBox), k.previous);
    A->isCarWithLightsCache = B->isCarWithLightsCache = 1;  // both on the followed shadow
    A->isDiagCache = B->isDiagCache = 0;
    A->isColoredBelowCache = B->isColoredBelowCache = 0;
    A->avgUpOutCache = k.above;
    rig.call.topRow = A->miny - k.underTop;
    rig.det->candidateCount = 2;
    Cmp* best = A;
    Cmp* second = B;
    Cmp *third = nullptr, *fourth = nullptr;
    rig.det->finishChoice(rig.call, false, best, second, &third, &fourth);
    EXPECT_EQ(best, k.takes ? B : A);
    EXPECT_EQ(second, k.takes ? nullptr : B);
  }
}
