// The choice and the ordering of lane-marking candidates on markings painted
// by hand into the edge mask and the gray frame, with the detector's
// previous lines set by the test.

#include <gtest/gtest.h>

#include "engine/lanes/lane_frame.h"
#include "engine/primitives/components.h"
#include "engine/primitives/hood_row.h"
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
