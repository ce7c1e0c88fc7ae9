// The choice and the ordering of lane-marking candidates on markings painted
// by hand into the edge mask and the gray frame, with the detector's
// previous lines set by the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/lanes/lane_frame.h"
#include "engine/primitives/components.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "tests/engine/lanes/marking_bench.h"

namespace {

// Three pieces of one left line, the lowest first: the middle one lies on
// last frame's left line, the others beside it. The one on the line must be
// put first, whichever place it has among the pieces.
TEST(CandidateOrder, BestPieceOfOneSideComesFirstFromAnyPlace) {
  MarkingBench b;
  FindLanes& l = b.rig.lanes;
  b.rig.setLanes(40, 320, 180, 60);
  const double lx = 40, ly = 201, tx = 180, ty = 60;
  // The fitted segment of a painted piece follows its edge, 4 columns left
  // of its painted middle: the shifts put the fitted ends 8, 0 and 4 columns
  // right of the line.
  b.paint({tx, ty, lx, ly, 170, 195, 12});  // lowest
  b.paint({tx, ty, lx, ly, 135, 160, 4});   // on the line
  b.paint({tx, ty, lx, ly, 100, 125, 8});   // highest
  Analyze& a = b.label();
  ASSERT_EQ(a.compCount, 3);
  LaneFrame f;
  f.work = makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
  f.lower = MarkingBench::kWH - 4;
  f.hxHalf = 180;
  for (int i = 0; i < 3; ++i) l.candidates[i] = a.comps[i];
  f.candCount = 3;
  l.orderCandidates(f);
  ASSERT_EQ(f.candCount, 1);  // one side only: no pair
  EXPECT_EQ(l.candidates[0], a.comps[1]);
  EXPECT_LT(l.candidates[0]->prevLineDistance, 1.5f);
}

// Two pieces of one side, neither a continuous line on last frame's line:
// when the first does not lie on the second's line, the one whose box
// reaches further out (left: smaller left column, right: larger) comes
// first; a piece on the same line as the other keeps its place. Shifts are
// toward the middle of the lane from last frame's line of that side; the
// lower piece's box starts about 54 columns further out than the upper
// one's.
TEST(CandidateOrder, OfTwoPiecesOfOneSideTheOuterOneComesFirst) {
  struct Case {
    const char* name;
    double firstShift, secondShift;
    int first;  // the piece put first
  };
  const Case cases[] = {
      {"second further out", 30, -40, 1},
      {"second further in", 0, 20, 0},
      {"both on one line", 10, 10, 0},
  };
  for (bool right : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(right ? "right" : "left");
      SCOPED_TRACE(c.name);
      MarkingBench b;
      FindLanes& l = b.rig.lanes;
      b.rig.setLanes(40, 320, 180, 60);
      const double bottom = right ? 320 : 40, inward = right ? -1 : 1;
      b.paint({180, 60, bottom, 201, 165, 195, inward * c.firstShift});
      b.paint({180, 60, bottom, 201, 110, 140, inward * c.secondShift});
      Analyze& a = b.label();
      ASSERT_EQ(a.compCount, 2);
      LaneFrame f;
      f.work = makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
      f.lower = MarkingBench::kWH - 4;
      f.hxHalf = 180;
      l.candidates[0] = a.comps[0];
      l.candidates[1] = a.comps[1];
      f.candCount = 2;
      l.orderCandidates(f);
      ASSERT_EQ(f.candCount, 1);
      EXPECT_EQ(l.candidates[0]->laneSide, right ? 1 : 0);
      EXPECT_EQ(l.candidates[0], a.comps[c.first]);
    }
  }
}

// A piece that leans like last frame's line of its side (steeper than 40
// degrees) but lies far from it (over 30 pixels) is dropped while that side
// was joined less than 10 frames ago; a top point on the first row is a top
// point. The piece is painted 50 columns right of last frame's left line.
TEST(CandidateOrder, PieceFarFromAFreshSidesLineIsDropped) {
  struct Case {
    const char* name;
    float topY;
    int leftAge;
    bool kept;
  };
  const Case cases[] = {
      {"side joined 9 frames ago", 60, 9, false},
      {"side joined 10 frames ago", 60, 10, true},
      {"top point on row 1", 1, 9, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkingBench b;
    FindLanes& l = b.rig.lanes;
    b.rig.setLanes(40, 320, 180, c.topY);
    l.leftLaneAge = c.leftAge;
    b.paint({180, c.topY, 40, 201, 150, 190, 50});
    Analyze& a = b.label();
    ASSERT_EQ(a.compCount, 1);
    LaneFrame f;
    f.work = makeHalfGrayView(b.rig.gray.data(), DetectorRig::kW, DetectorRig::kH);
    f.lower = MarkingBench::kWH - 4;
    f.hxHalf = 180;
    l.candidates[0] = a.comps[0];
    f.candCount = 1;
    l.orderCandidates(f);
    EXPECT_EQ(a.comps[0]->laneSide, 0);
    EXPECT_GT(std::fabs(a.comps[0]->slopeAngle), 40);
    EXPECT_GT(a.comps[0]->prevLineDistance, 30);
    EXPECT_EQ(f.candCount, c.kept ? 1 : 0);
  }
}

// A long thin right-leaning marking that passes nearer to the middle of the
// bottom than last frame's right line is taken for the line being crossed,
// also on a frame that starts without lanes (last frame's right line then
// is the single not-found point).
TEST(CandidateChoice, RightMarkingTowardTheMiddleIsACrossedLineWithOrWithoutLanes) {
  for (bool withLanes : {true, false}) {
    MarkingBench b;
    FindLanes& l = b.rig.lanes;
    if (withLanes) b.rig.setLanes(40, 340, 180, 60);
    l.departing = true;
    // 1 work pixel wide, 66 rows long: under 100 pixels, so only this rule
    // can make it continuous.
    b.paint({20, 125, 45, 195, 125, 191, 0, 0});
    Analyze& a = b.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    int count = 0;
    Cmp* out[FindLanes::kMaxCandidates];
    l.chooseLaneCandidates(b.colourView(), &a, count, out, 2, 180, 1);
    SCOPED_TRACE(withLanes);
    EXPECT_EQ(k->laneSide, 1);
    EXPECT_LT(k->Size(), 100);
    EXPECT_TRUE(k->solid);
    // Far from last frame's right line (or from no line at all).
    EXPECT_EQ(k->crossMark, 3);
  }
}

}  // namespace

namespace {

// Last frame's lines meet at (180, 100) of the work image and reach row 201
// at `leftX` and `rightX`; a marking is painted along the line through
// (topX, topY) and (bottomX, 201) over rows y0..y1.
struct CandidateBench {
  MarkingBench b;
  FindLanes& l = b.rig.lanes;
  std::vector<Cmp*> chosen;

  CandidateBench(float leftX, float rightX) { b.rig.setLanes(leftX, rightX, 180, 100); }

  Analyze& choose() {
    Analyze& a = b.label();
    int count = 0;
    Cmp* out[FindLanes::kMaxCandidates];
    l.chooseLaneCandidates(b.colourView(), &a, count, out, 2, 180, 1);
    chosen.assign(out, out + count);
    return a;
  }
  bool isChosen(const Cmp* k) const {
    return std::find(chosen.begin(), chosen.end(), k) != chosen.end();
  }
};

// A flat piece (about 20 degrees) is no marking where its own side's line
// was steep (over 40 degrees), whatever the other side's line was. A piece
// that passes is measured against last frame's line of its side.
TEST(CandidateChoice, FlatPieceIsDroppedOnlyWhereItsOwnSidesLineWasSteep) {
  struct Case {
    const char* name;
    float leftX, rightX;  // last frame's lines at row 201
    bool rightPiece;      // the piece leans like a right marking
    bool measured;
  };
  // 79 and 281: 45 degrees; 5 and 355: 30 degrees.
  const Case cases[] = {
      {"left piece, steep left line", 79, 355, false, false},
      {"left piece, only the right line steep", 5, 281, false, true},
      {"right piece, steep right line", 5, 281, true, false},
      {"right piece, only the left line steep", 79, 355, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(c.leftX, c.rightX);
    // 20 degrees: 55 columns over 20 rows.
    if (c.rightPiece)
      cb.b.paint({200, 170, 255, 190, 170, 190, 0, 2});
    else
      cb.b.paint({160, 170, 105, 190, 170, 190, 0, 2});
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    EXPECT_EQ(k->laneSide, c.rightPiece ? 1 : 0);
    EXPECT_EQ(k->prevLineDistance < 999, c.measured) << k->prevLineDistance;
  }
}

// A long piece lying on last frame's continuous line of its side is marked
// as that line (1 left, 2 right); a line that was not continuous marks
// nothing.
TEST(CandidateChoice, PieceOnLastFramesContinuousLineIsMarkedWithItsSide) {
  struct Case {
    const char* name;
    bool right;
    bool solid;  // last frame's line of that side was continuous
    int mark;
  };
  const Case cases[] = {
      {"left, continuous", false, true, 1},
      {"left, broken", false, false, 0},
      {"right, continuous", true, true, 2},
      {"right, broken", true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(79, 281);
    LaneTrack& t = cb.l.tracks[c.right ? 1 : 0];
    t.solid = c.solid;
    t.topX = 180;
    t.topY = 100;
    t.bottomX = c.right ? 281 : 79;
    t.bottomY = 201;
    // One pixel wide and 46 rows long: too small to be cut at its top,
    // which would measure it afresh.
    cb.b.paint({180, 100, c.right ? 281.0 : 79.0, 201, 150, 195, 0, 0});
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    EXPECT_EQ(a.comps[0]->crossMark, c.mark);
  }
}

// Lanes narrower than an eighth of the picture, held by a side not joined
// for over 60 frames, are not trusted: a marking's distance from last
// frame's line then counts as 0.
// A piece one pixel wide comes out of its first direction estimate leaning
// the other way, so its edge fit moves its segment 4 columns (its size over
// its height, plus 3) towards the lane's middle and then leans the way the
// piece does. Its side follows the segment, and the segment stays where that
// fit put it, 3 to 5 columns inside the painted line at its lower end.
TEST(CandidateChoice, AThinPieceTakesItsSideFromItsFittedSegment) {
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right" : "left");
    const float foot = right ? 224.0f : 136.0f;
    CandidateBench cb(136, 225);
    cb.b.paint({180, 100, foot, 201, 150, 195, 0, 0});
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    const Cmp* k = a.comps[0];
    EXPECT_EQ(k->laneSide, right ? 1 : 0);
    const double painted = columnOn(180, 100, foot, 201, k->lineY2);
    const double inside = right ? painted - k->lineX2 : k->lineX2 - painted;
    EXPECT_GT(inside, 3);
    EXPECT_LT(inside, 5);
  }
}

TEST(CandidateChoice, NarrowLanesOfAnOldSideGiveNoDistanceFromTheLine) {
  struct Case {
    const char* name;
    float leftX, rightX;
    int leftAge, rightAge;
    bool trusted;
  };
  const Case cases[] = {
      {"89 apart, left side 61 frames old", 136, 225, 61, 0, false},
      {"89 apart, right side 61 frames old", 136, 225, 0, 61, false},
      {"89 apart, both 60 frames old", 136, 225, 60, 60, true},
      {"90 apart, both 61 frames old", 135, 225, 61, 61, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(c.leftX, c.rightX);
    cb.l.leftLaneAge = c.leftAge;
    cb.l.rightLaneAge = c.rightAge;
    // Painted six columns right of last frame's left line: its fitted
    // segment, on the piece's edge, lies a few pixels from the line.
    cb.b.paint({180, 100, c.leftX, 201, 150, 195, 6, 0});
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    const float m = a.comps[0]->prevLineDistance;
    if (c.trusted) {
      EXPECT_GT(m, 3);
      EXPECT_LT(m, 10);
    } else {
      EXPECT_EQ(m, 0);
    }
  }
}

}  // namespace

namespace {

// Where last frame's right line stood steeper than 32 degrees, a right piece
// flatter than 25 degrees is no marking; a left piece as flat is judged by
// the other rules. Below 60 km/h, every piece is judged by the full set of
// tests. 324: the right line at 35 degrees; 355: at 30.
TEST(CandidateChoice, FlatRightPieceIsDroppedWhereTheRightLineWasSteep) {
  struct Case {
    const char* name;
    float rightX;
    Piece piece;
    bool chosen;
  };
  const Case cases[] = {
      {"right piece at 24 degrees, right line at 35", 324, {200, 170, 245, 190, 170, 190, 0, 2}, false},
      {"right piece at 24 degrees, right line at 30", 355, {200, 170, 245, 190, 170, 190, 0, 2}, true},
      {"left piece at 20 degrees, right line at 35", 324, {160, 170, 105, 190, 170, 190, 0, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(36, c.rightX);
    cb.l.speed = 50;
    cb.b.paint(c.piece);
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    EXPECT_LT(std::fabs(a.comps[0]->slopeAngle), 25);
    EXPECT_EQ(cb.isChosen(a.comps[0]), c.chosen);
  }
}

// Judged by the full set of tests (below 60 km/h), a right piece lying
// much flatter than last frame's right line, that line under 47 degrees
// and over one and a half times the piece's angle, is no marking. The piece
// is fitted at 29.1870575 degrees; with the lines meeting at (180, 101),
// 284.349792 puts the right line at 43.7805862, exactly one and a half
// times that in single precision.
TEST(CandidateChoice, RightPieceFlatterThanTheRightLineByHalfAgainIsDropped) {
  struct Case {
    const char* name;
    float rightX;
    bool exactlyHalfAgain;
    bool chosen;
  };
  const Case cases[] = {
      {"right line exactly half again as steep", 284.349792f, true, true},
      {"right line 43.9 degrees", 283.9f, false, false},
      {"right line 47.5 degrees", 271.6f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(36, c.rightX);
    cb.l.topY = 101;
    cb.l.speed = 50;
    cb.b.paint({200, 170, 236, 190, 170, 190, 0, 2});
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    ASSERT_EQ(k->laneSide, 1);
    const float rightAngle =
        static_cast<float>(getLaneAngle(201, c.rightX, 101, 180));
    EXPECT_EQ(rightAngle / std::fabs(k->slopeAngle) == 1.5f, c.exactlyHalfAgain)
        << rightAngle << " " << k->slopeAngle;
    EXPECT_EQ(cb.isChosen(k), c.chosen);
  }
}

// A piece of more than 400 pixels counts when it is long for its size
// (length over size above 0.12). At night no piece is taken as a thin line
// at once, so the size test decides.
TEST(CandidateChoice, LargePieceAtNightCountsWhenLongForItsSize) {
  struct Case {
    const char* name;
    int halfWidth;
    bool chosen;
  };
  const Case cases[] = {
      {"9 pixels wide: length over size 0.125", 4, true},
      {"11 pixels wide: length over size 0.104", 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(36, 324);
    cb.l.speed = 50;
    isNight = true;
    cb.b.paint({170, 90, 130, 190, 90, 150, 0, c.halfWidth});
    Analyze& a = cb.choose();
    isNight = false;
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    EXPECT_GT(k->Size(), 400);
    EXPECT_EQ(k->Distance() / k->Size() > 0.12f, c.chosen);
    EXPECT_EQ(cb.isChosen(k), c.chosen);
  }
}

// By day, while the car record's shadow threshold lies between 20 and 40, a
// piece far from last frame's line of its side (over 20 pixels) is the edge
// of a shadow when the road just outside it is dark on its inner side (29
// or less) and bright on its outer side (over 55): a right piece with the
// dark road 5 columns left of it, a left piece with the dark road 5 columns
// right of it.
TEST(CandidateChoice, PieceFarFromItsLineBesideADarkAndABrightRoadIsAShadowEdge) {
  struct Case {
    const char* name;
    bool right;
    int shadowThreshold;
    int inner, outer;  // gray of the road beside it
    bool chosen;
  };
  const Case cases[] = {
      {"right, dark 29, bright 56", true, 30, 29, 56, false},
      {"right, dark 29, bright 55", true, 30, 29, 55, true},
      {"right, dark 30, bright 56", true, 30, 30, 56, true},
      {"right, threshold 21", true, 21, 29, 56, false},
      {"right, threshold 20", true, 20, 29, 56, true},
      {"right, threshold 39", true, 39, 29, 56, false},
      {"right, threshold 40", true, 40, 29, 56, true},
      {"left, dark 29, bright 56", false, 30, 29, 56, false},
      {"left, dark 30, bright 56", false, 30, 30, 56, true},
      {"left, dark 29, bright 55", false, 30, 29, 55, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(79, 281);
    cb.l.speed = 50;
    cb.b.rig.car.shadowThreshold = c.shadowThreshold;
    // 55 long, 30 pixels from last frame's line of its side.
    if (c.right)
      cb.b.paint({250, 130, 290, 180, 130, 172, 0});
    else
      cb.b.paint({110, 130, 70, 180, 130, 172, 0});
    Analyze& a = cb.b.label();
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    const int row = k->CenterBox().y;
    cb.b.setWork(k->minx - 5, row, c.right ? c.inner : c.outer);
    cb.b.setWork(k->maxx + 5, row, c.right ? c.outer : c.inner);
    cb.choose();
    EXPECT_EQ(k->laneSide, c.right ? 1 : 0);
    EXPECT_GT(k->prevLineDistance, 20);
    EXPECT_EQ(cb.isChosen(k), c.chosen);
  }
}

}  // namespace

namespace {

// A small piece painted row by row from (x, 150) of the work image: `rows`
// rows of `width` pixels, each row `slope` columns right of the one above
// (truncated); with `ragged` above 0, rows start up to `ragged` columns
// later and are up to `ragged` columns wider, in a fixed pattern, which
// twists the piece's outline.
void paintSmallPiece(MarkingBench& b, int x, int rows, int width, int ragged, double slope,
                     bool lastPixelMissing = false, bool lastPixelAdded = false) {
  for (int y = 0; y < rows; ++y) {
    const int c = x + static_cast<int>(slope * y) + (y * 5 + 3) % (ragged + 1);
    int w = width + (y * 3 + 1) % (ragged + 1);
    if (lastPixelMissing && y == rows - 1) w -= 1;
    if (lastPixelAdded && y == rows - 1) w += 1;
    for (int xx = c; xx < c + w; ++xx) {
      b.mask[(150 + y) * MarkingBench::kWW + xx] = 253;
      b.setWork(xx, 150 + y, 230);
    }
  }
}

// Without lanes, below 60 km/h, a small piece that is not a thin line
// passes the full set of shape rows: a piece flatter than 0.35 (its height
// over its width plus one) needs to be longer than 20 to count; a piece
// shorter than 13 and twisted needs 30 pixels, one shorter than 25 and
// twisted more than 4 times 60; a small twisted piece cannot end within 49
// columns of the left border; a twisted piece shorter than 16 that fills
// more than 0.6 of its box is a blot, not a dash, from 61 pixels on.
TEST(CandidateChoice, SmallPiecesWithoutLanesPassTheShapeRows) {
  struct Case {
    const char* name;
    int x, rows, width, ragged;
    double slope;
    bool lastPixelMissing;
    bool chosen;
    bool lastPixelAdded = false;
  };
  const Case cases[] = {
      {"height over width 6 / 17 (0.353), 17 long", 100, 7, 6, 0, -1.9, false, true},
      {"height over width 6 / 18 (0.333), 18 long", 100, 7, 6, 0, -2.0, false, false},
      {"30 pixels, 12 long, twisted", 100, 10, 3, 0, -0.7, false, true},
      {"29 pixels, 12 long, twisted", 100, 10, 3, 0, -0.7, true, false},
      {"60 pixels, 17 long, twisted 5 times", 100, 10, 5, 2, -1.1, false, true},
      {"59 pixels, 17 long, twisted 5 times", 100, 10, 5, 2, -1.1, true, false},
      {"21 pixels, twisted 4 times, in the middle", 100, 6, 3, 1, -1.6, false, true},
      {"21 pixels, twisted 4 times, ending at column 34", 30, 6, 3, 1, -1.6, false, false},
      {"60 pixels, 13 long, twisted twice, filling 0.62 of the box", 100, 8, 7, 1, -0.5, false,
       true},
      {"61 pixels, 13 long, twisted twice, filling 0.64 of the box", 100, 8, 7, 1, -0.5, false,
       false, true},
      {"61 pixels, 13 long, twisted once, filling 0.61 of the box", 100, 10, 6, 0, -0.5, false,
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkingBench b;
    FindLanes& l = b.rig.lanes;
    ASSERT_FALSE(l.topY > 0);
    l.speed = 50;
    paintSmallPiece(b, c.x, c.rows, c.width, c.ragged, c.slope, c.lastPixelMissing,
                    c.lastPixelAdded);
    Analyze& a = b.label();
    ASSERT_EQ(a.compCount, 1);
    int count = 0;
    Cmp* out[FindLanes::kMaxCandidates];
    l.chooseLaneCandidates(b.colourView(), &a, count, out, 2, 180, 1);
    Cmp* k = a.comps[0];
    SCOPED_TRACE(::testing::Message() << "size " << k->Size() << ", length " << k->Distance()
                                      << ", twists " << k->NumOfTwists());
    EXPECT_EQ(count == 1, c.chosen);
  }
}

}  // namespace

namespace {

// At speed with lanes, a long piece along last frame's left line is taken
// at once unless its outline is ragged (outline over length above 3, more
// than 20 twists) while its lower end lies outside the lane the car is in.
// The piece covers rows 125..195 of the work image, 2 pixels wide, its rows
// shifted and widened by up to `ragged` columns in a fixed pattern. The
// lane of interest at row 195 covers work columns 40..100 (the piece's
// lower end, near column 85, inside) or lies right of the piece.
TEST(CandidateChoice, RaggedLongPieceCountsOnlyWithItsLowerEndInTheLane) {
  struct Case {
    const char* name;
    int ragged;
    bool inLane;
    bool chosen;
  };
  const Case cases[] = {
      {"ragged, lower end in the lane", 5, true, true},
      {"ragged, lower end outside", 5, false, false},
      {"less ragged, lower end outside", 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CandidateBench cb(79, 281);
    if (c.inLane)
      setLanesOfInterest(31, 201, 95, 201, 180, 98, DetectorRig::kH);
    else
      setLanesOfInterest(300, 201, 700, 201, 180, 98, DetectorRig::kH);
    for (int y = 125; y <= 195; ++y) {
      const int x0 = static_cast<int>(columnOn(180, 100, 79, 201, y) + 0.5) +
                     (y * 7 + 3) % (c.ragged + 1);
      const int w = 2 + (y * 3 + 1) % (c.ragged + 1);
      for (int x = x0; x < x0 + w; ++x) {
        cb.b.mask[y * MarkingBench::kWW + x] = 253;
        cb.b.setWork(x, y, 230);
      }
    }
    Analyze& a = cb.choose();
    ASSERT_EQ(a.compCount, 1);
    Cmp* k = a.comps[0];
    EXPECT_EQ(k->ChainCode() / k->Distance() > 3, c.ragged == 5);
    EXPECT_GT(k->NumOfTwists(), 20);
    EXPECT_EQ(cb.isChosen(k), c.chosen);
  }
}

}  // namespace
