// The first measures of a shadow band before its rules: the overlap codes it
// keeps against the previous box, the cuts of a band that reaches across the
// lane of interest (at the lane line, or at the previous box and the lane
// line when the lane-line cut would keep too little), and the lane tests that
// apply only once the lanes' meeting row is known. Bands are painted on the
// pass rig's road and labelled exactly as painted.

#include <gtest/gtest.h>

#include "tests/engine/vehicles/shadow_cascade_rig.h"

namespace {

// The cascade rig with the dark mask's band starting on full-resolution row
// 176, whose first rows are sampled every row and column.
struct FirstMeasuresRig : CascadeRig {
  explicit FirstMeasuresRig(int s = 1) : CascadeRig(s) { det->horizonRow = (176 - 10 * s) / s; }
  // Paints full-resolution [x0, x1) x [y0, y1) dark and labels the mask;
  // the widest component.
  Cmp* band(int x0, int x1, int y0, int y1) {
    paint(x0, y0, x1, y1, 20, 20, 20);
    det->buildTmpImages(bgra.data());
    det->doAnalyze(&labels, top, bottom, nullptr, 0);
    call.analyze = labels;
    if (labels == nullptr || labels->compCount < 1) return nullptr;
    return labels->comps[0];
  }
};

}  // namespace

// A band that shares the previous box's columns but lies wholly below it
// keeps that column overlap only while its top is at most 8 / s rows below
// the box's last row; further down the code is cleared, so the band does not
// carry the track on by its columns alone.
TEST(ShadowBandFirstMeasures, AColumnOverlapFarBelowThePreviousBoxIsCleared) {
  struct Row {
    int s;
    int gap;  // working rows from the previous box's last row to the band's top
    bool cleared;
  } rows[] = {{1, 9, true}, {1, 8, false}, {2, 5, true}, {2, 4, false}};
  for (const Row& k : rows) {
    SCOPED_TRACE(k.s * 100 + k.gap);
    FirstMeasuresRig rig(k.s);
    const int s = k.s;
    // The previous box: working columns [300/s, 360/s), rows ending on 170/s - 1.
    const MyRect prev{300 / s, 160 / s, 60 / s, 10 / s};
    const int miny = prev.y + prev.height - 1 + k.gap;
    Cmp* c = rig.band(300, 360, s * miny, s * miny + 12);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->miny, miny);
    ASSERT_EQ(c->minx, prev.x);
    rig.det->lastBox = prev;
    rig.det->trackCount = 5;
    rig.det->measureAndShape(c, rig.m, rig.call, nullptr);
    ASSERT_EQ(rig.m.ov1, 0);
    ASSERT_EQ(rig.m.ov2, 0);
    EXPECT_EQ(rig.m.ov3, k.cleared ? 0 : 3);
    EXPECT_EQ(c->overlapRectsCode, k.cleared ? 0 : 3);
    // Kept as the frame's band, it goes on with the track or ends it.
    rig.det->keepTrack(c);
    EXPECT_EQ(rig.det->trackCount, k.cleared ? 0 : 6);
  }
}

// A band across the lane is cut at a lane line only when the columns it
// keeps span more than 80 (scale 1). The left line passes columns 292 and
// 293 on row 195, where the lane (a steep right line) spans 291 to 373: a
// band from column 292 keeps 292..373 (81 apart) and is cut; one from 293
// would keep 80 and stays whole. When that cut keeps too little, a track of
// 3 or more cuts instead from the previous box's first column to the right
// line at the band's bottom row (371 on row 187), again only when that spans
// more than 80 columns.
TEST(ShadowBandFirstMeasures, TheLaneCutKeepsMoreThan80Columns) {
  struct Row {
    const char* name;
    int left;   // the band spans [left, 411) on rows [180, 188)
    int tc;     // the track's length; its previous box starts at px
    int px;
    int keptLeft, keptRight;  // -1: not cut
  } rows[] = {
      {"at the lane line, 81 apart", 292, 0, 0, 292, 373},
      {"at the lane line, 80 apart", 293, 0, 0, -1, -1},
      {"at the previous box, 81 apart", 293, 3, 290, 290, 371},
      {"at the previous box, 80 apart", 293, 3, 291, -1, -1},
      {"at the previous box on a track of 2", 293, 2, 290, -1, -1},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    FirstMeasuresRig rig;
    Cmp* c = rig.band(k.left, 411, 180, 188);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->minx, k.left);
    ASSERT_EQ(c->maxx, 410);
    ASSERT_EQ(c->maxy, 187);
    // Lanes found (half-resolution points): the left line from (60, 403)
    // and the right one from (418, 403) meet at (360, 134).
    setLanesOfInterest(30.0f, 201.5f, 209.0f, 201.5f, 180.0f, 67.0f, PassRig::kHeight - 1);
    ASSERT_EQ(getLaneOfInterestX(k.left, 0), 195);
    ASSERT_EQ(getLaneOfInterest(195, 0), 291);
    ASSERT_EQ(getLaneOfInterest(195, 1), 373);
    ASSERT_EQ(getLaneOfInterest(187, 1), 371);
    ASSERT_GT(getLaneOfInterestX(410, 1), 195);  // the right line meets the band's end lower
    rig.det->topX = 360.0f;
    rig.det->topY = 134.0f;
    rig.det->speed = 31;
    if (k.tc > 0) {
      rig.det->trackCount = k.tc;
      rig.det->lastBox = MyRect{k.px, 150, 150, 20};
    }
    c->shmoneUpOutCache = 8.0f;  // texture above the band: the cut is tried on a fresh band
    rig.det->measureAndShape(c, rig.m, rig.call, nullptr);
    EXPECT_TRUE(rig.m.laneCut);
    const bool cut = k.keptLeft >= 0;
    EXPECT_EQ(c->minx, cut ? k.keptLeft : k.left);
    EXPECT_EQ(c->maxx, cut ? k.keptRight : 410);
  }
}

// The lanes count as found for any meeting row above 0, however little:
// then a band more than 80 columns wide and more than 0.3 filled whose
// bottom centre lies in the lane raises the call's flag for a wide filled
// band in the lane, and a band whose bottom centre lies outside the lane is
// not in it. Without lanes the flag stays down and every band is in the lane.
TEST(ShadowBandFirstMeasures, TheLaneTestsNeedAMeetingRowAboveZero) {
  struct Row {
    const char* name;
    float topY;
    int left, right;  // the band's columns [left, right) on rows [180, 188)
    bool raised, inLane;
  } rows[] = {
      {"81 wide in the lane, meeting row 0.05", 0.05f, 320, 402, true, true},
      {"80 wide in the lane, meeting row 0.05", 0.05f, 320, 401, false, true},
      {"81 wide in the lane, no lanes", 0.0f, 320, 402, false, true},
      {"outside the lane, meeting row 0.05", 0.05f, 480, 562, false, false},
      {"outside the lane, no lanes", 0.0f, 480, 562, false, true},
  };
  for (const Row& k : rows) {
    SCOPED_TRACE(k.name);
    FirstMeasuresRig rig;
    Cmp* c = rig.band(k.left, k.right, 180, 188);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->Dx(), static_cast<float>(k.right - 1 - k.left));
    // Lines from (60, 403) and (660, 403) that meet at (360, 0.05); the
    // lane spans about columns 221 to 499 on row 187.
    setLanesOfInterest(30.0f, 201.5f, 330.0f, 201.5f, 180.0f, 0.025f, PassRig::kHeight - 1);
    ASSERT_EQ(isInLaneOfInterest(c->CenterBox().x, c->maxy), k.left == 320);
    rig.det->topX = 360.0f;
    rig.det->topY = k.topY;
    rig.det->wideFilledInLane = 0;
    rig.det->measureAndShape(c, rig.m, rig.call, nullptr);
    EXPECT_EQ(rig.det->wideFilledInLane, k.raised ? 1 : 0);
    EXPECT_EQ(c->inLane, k.inLane ? 1 : 0);
  }
}
