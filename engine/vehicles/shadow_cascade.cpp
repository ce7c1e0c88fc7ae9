// The rules that judge a measured shadow candidate, in their fixed order:
// where the band lies against the lanes and their meeting point, its size
// against the previous box and the frame, the road around it; then its
// symmetry, texture and shape; then the evidence that it is the followed
// vehicle (support), the last rejections and the gates on the road window.
//
// A rule that rejects only marks the candidate: it goes on through the
// following rules and its turn ends at the next checkpoint, unless a rescue
// before it (a wide band matching the car identifier's last car) clears the
// mark. Every rule has a name that says what it tests, so a caller can tell
// which rule rejected a candidate and where its turn ended.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

// The candidate under test, its sizes and the call's values, as the rules
// read them. Lengths are at working scale unless a rule multiplies by s.
struct Probe {
  // Copies, when the Probe is built, the candidate's sizes, the previous box, the track count, the
  // lanes' meeting point and the call's horizon column, so every rule reads the same values. It
  // dereferences the grey and colour views, so cascadeCandidate builds it only after checking that
  // both exist. With no followed car, the car reference points at one shared, value-initialized
  // MY_CAR, so rules can read its fields without testing for null.
  Probe(shadowDetector& d, Cmp* c, ShadowCandidate& m, const ShadowCandidateCall& call,
        Cmp* best)
      : d(d), c(c), m(m), call(call), best(best), gv(*d.grayView), colour(*d.colourView),
        car(d.myCar != nullptr ? *d.myCar : noCar()), s(d.scale), W(d.width / d.scale),
        H(d.height / d.scale), Dx(c->Dx()), Dy(c->Dy()), Dx1(c->Dx1()), Dy1(c->Dy1()),
        w(static_cast<int>(Dx)), h(static_cast<int>(Dy)), minx(c->minx), miny(c->miny),
        maxx(c->maxx), maxy(c->maxy), fill(c->boxBySizeR()), ref(d.refScale), px(d.lastBox.x),
        py(d.lastBox.y), pw(d.lastBox.width), ph(d.lastBox.height), tc(d.trackCount),
        topX(d.topX), topY(d.topY), hc(call.horizonCol), L(car.leftLaneAngle),
        R(car.rightLaneAngle) {
    // The centre is taken in the body because cx and cy are the only geometry fields that are not
    // const.
    const Pixel centre = c->CenterBox();
    cx = centre.x;
    cy = centre.y;
  }

  // A function-local static, so the reference each Probe keeps stays valid for the whole run and
  // is shared by every Probe.
  static const MY_CAR& noCar() {
    static const MY_CAR empty{};
    return empty;
  }

  // References into the detector, the candidate, its measures and the call. A Probe lives only for
  // one cascadeCandidate call, so none of them outlive their targets. Rules write through d and c
  // (flags such as wideFilledInLane, candidateInArea, role), and those writes are seen by later
  // rules and later candidates.
  shadowDetector& d;
  Cmp* c;
  ShadowCandidate& m;
  const ShadowCandidateCall& call;
  Cmp* best;
  const CmpIplImage& gv;
  const CmpIplImage& colour;
  const MY_CAR& car;
  // Picture size at working scale, for example a width of 640 at scale 2 gives W = 320.
  const int s, W, H;
  // Float sizes from the component; w and h below are the same sizes truncated to int.
  const float Dx, Dy, Dx1, Dy1;
  const int w, h, minx, miny, maxx, maxy;
  int cx = 0, cy = 0;
  // fill is the box fill ratio from boxBySizeR. ref is the detector's refScale, which xr and yr
  // divide by.
  const float fill, ref;
  // The previous box (lastBox), unpacked, and the track count at the time of this candidate.
  const int px, py, pw, ph, tc;
  const float topX, topY;
  const int hc;
  // Lane angles of the followed car, or 0 when no car is followed. laneSteepness skips a ratio
  // whose divisor is 0.
  const float L, R;

  // Working values, set by the rules that compute them.
  float fillT = 0.0f;
  // Set by the lane-steepness and lane-width notes. laneWidth reads steep, so lane-steepness must
  // come before it in the table.
  bool laneWide = false, rightSteeper = false, leftSteeper = false, steep = false;
  // Filled by the symmetries note at the head of kShapeRules. Rules of the first table run before
  // it, so they would see 0.
  float sym1 = 0.0f, sym2 = 0.0f;
  // Filled by the support note that opens kSupportRules. They stay false for every rule before it.
  bool f2 = false, f3 = false, tf = false;
  int lightsOv = 0;

  // Width in reference pixels, for example Dx 120 with refScale 1.5 gives 80.
  float xr() const { return Dx / ref; }  // width in reference pixels
  float yr() const { return Dy / ref; }
  // For example Dx 60 at scale 2 gives 120 full-resolution columns.
  float Dxs() const { return Dx * s; }  // full-resolution width
  float Dys() const { return Dy * s; }
  int ov1() const { return m.ov1; }
  bool lanes() const { return topY > 0.0f; }
  // Needs both the last-car match found in measureAndShape and a full-resolution width over 100.
  // Each last-car rescue tests this.
  bool wideMatch() const { return m.matchLast && Dxs() > 100; }
  // Rows below the lanes' meeting point, full resolution.
  float belowTop(int row) const { return static_cast<float>(s * row) - s * topY; }
  int gray(int x, int y) const { return grayAt(gv, x, y); }
  bool inLaneAt(int x, int y) const { return isInLaneOfInterest(x, y); }
  // inArea and outerArea differ only in the last argument passed to isInAreaOfInterest (1 and 0).
  bool inArea(int x, int y) const { return isInAreaOfInterest(x, y, 0, 1); }
  bool outerArea(int x, int y) const { return isInAreaOfInterest(x, y, 0, 0); }
  // Horizontal distance, in working columns, between the band's centre and the call's horizon
  // column.
  int offAxis() const { return std::abs(cx - hc); }
  // The road beside the band as bright as above its centre.
  bool sameRoadBeside() const {
    // Compares the grey five rows above the band's top at its centre with the grey ten columns
    // past its right end. A difference under 10 counts as the same road.
    return std::abs(gray(cx, miny - 5) - gray(maxx + 10, miny - 5)) < 10;
  }
};

using P = Probe&;

// Tells cascadeCandidate what to do when a rule holds. Only RejectAndEnd, Checkpoint and PassOver
// stop the walk through the tables.
enum class Act : unsigned char {
  Note,              // computes working values; never rejects
  Reject,            // marks the candidate rejected
  RejectAndEnd,      // marks it rejected and ends its turn
  Support,           // the candidate gains support
  Rescue,            // clears the mark
  RescueAndSupport,  // clears the mark and gives support
  Checkpoint,        // a marked candidate's turn ends here
  PassOver,          // the turn ends without a rejection
};

// The id is what cascadeCandidate stores in rejectedBy or turnEndedAt. holds may have side
// effects: Note rules exist only for theirs.
struct Rule {
  const char* id;
  Act act;
  bool (*holds)(P);  // null for a checkpoint
};

// ---- lane position, size and surroundings ----------------------------------

// Rows of the dark-frame family: a big band reaching the hood on a frame
// whose threshold and road means are all low. -1 asks nothing.
struct DarkFrameRow {
  // A band matches a row when it is wider and taller than the row's limits, in reference pixels,
  // and the detector's threshold and both road means are below the row's limits.
  float widthAbove, heightAbove;
  int thresholdBelow;
  float meansBelow;
  double corrAbove;  // with fill < 0.5; -1 asks nothing
};
// Indexed by darkFrame<K>. Row 3's width of -1 lets any non-negative width pass. Rows 0 and 3 skip
// the fill and correlation test.
const DarkFrameRow kDarkFrame[] = {
    {70, 25, 25, 25, -1},
    {60, 20, 25, 28, 0.15},
    {50, 20, 25, 28, 0.25},
    {-1, 30, 20, 25, -1},
};

// The row is a template argument, so each row becomes its own plain function pointer in the rule
// table.
template <int K>
bool darkFrame(P p) {
  const DarkFrameRow& r = kDarkFrame[K];
  // The family applies only outside frame-start mode, without overlap with the previous box, and
  // when the band's bottom lies within five rows of bottomLimit. For example, with bottomLimit 200
  // a maxy of 196 qualifies and 195 does not.
  if (p.car.frameStartMode != 0 || p.ov1() != 0 || !(p.maxy > p.call.bottomLimit - 5)) return false;
  // Example for row 1: xr 65, yr 22, threshold 20, means 26 and 27, fill 0.4 and correlation 0.2
  // all pass, so the band is rejected.
  return p.xr() > r.widthAbove && p.yr() > r.heightAbove && p.d.threshold < r.thresholdBelow &&
         p.call.darkMean < r.meansBelow && p.call.bandMean < r.meansBelow &&
         (r.corrAbove < 0 || (p.fill < 0.5 && p.m.corr > r.corrAbove));
}

// Red pixels in the ten rows under the band, against a neutral hood.
bool redBelow(P p) {
  // Only bands ending more than 22 rows above the picture's bottom are tested.
  if (!(p.maxy < p.H - 22)) return false;
  // Clipped to the colour picture. The upper bounds are exclusive, so column maxx is not counted.
  const int x0 = std::max(p.minx, 0), x1 = std::min(p.maxx, p.colour.width);
  const int y0 = std::max(p.maxy, 0), y1 = std::min(p.maxy + 10, p.colour.height);
  int red = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const unsigned char* q = colorAt(p.colour, x, y);
      // The pixel is read in blue, green, red byte order.
      const int B = q[0], G = q[1], R = q[2];
      // Counts either a strong red (R at least 201, G and B at most 129) or a darker one (R at
      // least 121, G and B at most 89).
      if ((R >= 201 && G <= 129 && B <= 129) || (R >= 121 && G <= 89 && B <= 89)) ++red;
    }
  // The hood sample is the middle column, 20 rows above the colour picture's bottom.
  const unsigned char* hood = colorAt(p.colour, p.colour.width / 2, p.colour.height - 20);
  // A hood pixel without blue never rejects.
  return red >= 3 && hood[0] > 0 &&
         static_cast<float>(hood[1]) / static_cast<float>(hood[0]) < 1.1;
}

// Lanes' steepness: one line much nearer the vertical than the other.
bool laneSteepness(P p) {
  // For example L 40 and R 20 give R / L = 0.5 < 0.75, so the right line counts as steeper. A zero
  // angle on the divisor side sets neither flag.
  p.rightSteeper = p.lanes() && p.L != 0.0f && p.R / p.L < 0.75;
  p.leftSteeper = p.lanes() && p.R != 0.0f && p.L / p.R < 0.75;
  // Always false: the rule only leaves the three flags for later rules.
  p.steep = p.rightSteeper || p.leftSteeper;
  return false;
}

// Any of three cases makes the lane count as wide, and that protects young or steep candidates
// from young-off-meeting-column.
bool laneWidth(P p) {
  p.laneWide = false;
  if (!p.lanes()) return false;
  // The first case assigns and the later two only add, so a long track over 50 columns wide whose
  // top centre lies outside the lane can still be saved by the steep case for a band narrower than
  // 45.
  if (p.tc >= 71 && p.Dxs() > 50) p.laneWide = p.inLaneAt(p.s * p.cx, p.s * p.miny);
  if (p.steep) p.laneWide = p.laneWide || p.Dx < 45;
  if (p.tc >= 11 && p.Dxs() < 30)
    p.laneWide = p.laneWide || p.inLaneAt(p.s * p.cx, p.s * (p.maxy + 5));
  return false;
}

bool laneCandidate(P p) {
  // Only in-lane candidates, and only when a car is followed. takeCmp reads laneCandidateBox.width
  // as the call's last value when it builds the call at the start of its next run.
  if (p.c->inLane != 1 || p.d.myCar == nullptr) return false;
  p.d.myCar->laneCandidateBox = MyRect{p.minx, p.miny, p.w, p.h};
  // largestLaneArea only grows, and only bands narrower than 170 add to it. For example Dx1 50 and
  // Dy1 10 give 500.
  if (p.Dx < 170)
    p.d.myCar->largestLaneArea =
        std::max(p.d.myCar->largestLaneArea, truncToInt(p.Dx1 * p.Dy1));
  return false;
}

// Evaluated top to bottom. The Note rules fill values that later rules read, so moving a rule
// above its note changes its result.
const Rule kLaneAndSizeRules[] = {
    {"thin-narrow-far-below-meeting-point", Act::Reject,
     [](P p) { return p.Dys() < 3 && p.Dxs() < 35 && p.belowTop(p.miny) > 30; }},
    {"lane-steepness", Act::Note, laneSteepness},
    {"fresh-narrow-on-flat-lanes", Act::Reject,
     [](P p) {
       // On a fresh track, a band under 24 columns is rejected when both lane angles are under 30
       // and at least one is under 20.
       return p.tc == 0 && p.Dxs() < 24 && (p.L < 20 || p.R < 20) && p.L < 30 && p.R < 30;
     }},
    {"sparse-wide-bright-above-left-end", Act::Reject,
     [](P p) {
       // Three rows above the band, its left end must be at least 41 grey levels brighter than its
       // centre. For example 150 against 105 rejects.
       return !p.steep && p.Dx > 75 / p.s && p.fill < 0.38 &&
              p.gray(p.minx, p.miny - 3) - p.gray(p.cx, p.miny - 3) >= 41;
     }},
    {"fresh-sparse-wide-bright-above-left", Act::Reject,
     [](P p) {
       return p.tc == 0 && p.Dx > 75 / p.s && p.fill < 0.38 &&
              p.gray(p.minx + 10, p.miny - 3) - p.gray(p.cx, p.miny - 3) >= 41;
     }},
    {"sparse-left-end-outside-lane", Act::Reject,
     [](P p) { return p.lanes() && p.fill < 0.27 && !p.inLaneAt(p.s * p.minx + 14, p.s * p.cy); }},
    {"sparse-wide-bottom-outside-lane", Act::Reject,
     [](P p) {
       return p.lanes() && !p.inLaneAt(p.s * p.cx, p.s * p.maxy) && p.Dx > 65 / p.s &&
              p.fill < 0.4;
     }},
    {"asymmetric-sparse-bottom-left-outside-lane", Act::Reject,
     [](P p) {
       if (!p.lanes() || (p.ov1() != 0 && p.tc >= 31 && p.inLaneAt(p.s * p.cx, p.s * p.maxy)))
         return false;
       return !p.inLaneAt(p.s * p.cx - 10, p.s * p.maxy) && p.Dx > 65 / p.s && p.fill < 0.4 &&
              p.c->Symetry() > 12;
     }},
    {"asymmetric-sparse-left-end-outside-lane", Act::Reject,
     [](P p) {
       return p.lanes() && p.fill < 0.29 && !p.inLaneAt(p.s * p.minx + 14, p.s * p.cy) &&
              p.c->Symetry() > 14;
     }},
    {"young-outside-lane-above-meeting-point", Act::Reject,
     [](P p) { return p.c->inLane == 0 && p.tc < 3 && p.topY > p.miny; }},
    {"threshold-fill", Act::Note,
     [](P p) {
       // The threshold fill is recomputed only for near-full boxes. Otherwise it equals fill,
       // which keeps the two full-box rules below from firing.
       p.fillT = p.fill > 0.95 ? p.c->boxBySizeRTreshold(p.gv, p.d.threshold) : p.fill;
       return false;
     }},
    {"thin-above-narrower-than-best", Act::Reject,
     [](P p) {
       // best comes from the candidates that takeCmp has already judged in this call, so the
       // result depends on the order of the components.
       return p.best != nullptr && p.c->overlapCode == 0 && p.Dy < 6 && p.best->overlapCode >= 1 &&
              p.maxy < p.best->miny && p.Dx < p.best->Dx();
     }},
    {"full-box-light-inside", Act::Reject,
     [](P p) { return p.fill > 0.95 && p.fillT < 0.3 && p.Dx > 50 / p.s && p.Dy > 10 / p.s; }},
    {"full-box-half-light-left-of-centre", Act::Reject,
     [](P p) {
       return p.fill > 0.95 && p.fillT < 0.5 && p.Dx > 50 / p.s && p.Dy > 10 / p.s &&
              p.maxx - p.hc < 10;
     }},
    {"low-threshold-taller-than-previous-box", Act::Reject,
     [](P p) {
       return p.d.threshold < 15 && p.yr() > 20 && p.Dy - p.ph > 10 / p.s && p.ph > 10 / p.s;
     }},
    {"narrower-than-least-width", Act::Reject, [](P p) { return p.Dx < p.d.minWidth; }},
    {"wide-and-thin", Act::Reject, [](P p) { return p.Dx > 120 && p.Dy < 6 / p.s; }},
    {"narrow-at-hood", Act::Reject,
     [](P p) { return p.topY < 160 && p.xr() < 70 && p.maxy > p.call.bottomLimit - 8 / p.s; }},
    {"widened-below-previous-box", Act::Reject,
     [](P p) {
       // For example pw 40 and w 53 give a ratio of 1.325 > 1.3. At scale 2, with py 100 and ph
       // 10, the band must also start below row 112.
       return p.pw >= 1 && p.tc >= 9 && p.ov1() == 0 && p.m.ov2 == 0 &&
              static_cast<float>(p.w) / static_cast<float>(p.pw) > 1.3 &&
              p.miny > p.py + p.ph + 6 / p.s - 1;
     }},
    {"widened-below-previous-box-plain-above", Act::Reject,
     [](P p) {
       return p.pw >= 1 && p.tc >= 10 && p.ov1() == 0 && p.m.ov2 == 0 &&
              static_cast<float>(p.w) / static_cast<float>(p.pw) > 1.12 &&
              p.miny > p.py + p.ph + 8 / p.s - 1 && p.c->shmoneUpOut(p.gv) < 4;
     }},
    {"tall-above-meeting-point", Act::Reject,
     [](P p) {
       // A tall band starting more than three rows above the meeting point, under a low shadow
       // threshold, is rejected unless the track is long (over 100) and the band is wider than 80
       // / s.
       if (!(p.miny < p.topY - 3 && p.Dy1 > 20 / p.s && p.car.shadowThreshold < 20)) return false;
       return p.tc < 101 || !(p.Dx > 80 / p.s);
     }},
    {"young-sparse-right-of-centre", Act::Reject,
     [](P p) { return p.tc < 20 && p.minx > p.hc + 10 / p.s && p.xr() < 30 && p.fill < 0.4; }},
    {"far-from-meeting-column", Act::Reject,
     [](P p) {
       // For example topX 160 at scale 2: a band whose minx is 181 or whose maxx is 139 is
       // rejected.
       if (!p.lanes() || (p.tc > 20 && p.steep)) return false;
       return p.minx > p.topX + 40 / p.s || p.maxx < p.topX - 40 / p.s;
     }},
    {"lane-wide", Act::Note, laneWidth},
    {"young-off-meeting-column", Act::Reject,
     [](P p) {
       // Skipped when the lane counts as wide, and applies only to young tracks or steep lanes.
       if (!p.lanes() || p.laneWide || !(p.tc < 8 || p.steep)) return false;
       return (p.Dx < 90 && p.minx > p.topX + 25 / p.s) || p.maxx < p.topX - 25 / p.s;
     }},
    {"huge-band-in-lanes", Act::Reject,
     [](P p) {
       // Huge in reference pixels (over 150 by 55), on a young track or without overlap.
       if (!(p.lanes() && p.xr() > 150 && p.yr() > 55 && (p.tc < 21 || p.ov1() < 1)))
         return false;
       // Besides rejecting, it raises the flag that takeCmp clears at the start of each call.
       // Later rules for this and later candidates read it.
       if (p.inLaneAt(p.s * p.cx, p.s * p.maxy)) p.d.wideFilledInLane = 1;
       return true;
     }},
    {"dark-frame-wide", Act::Reject, darkFrame<0>},
    {"dark-frame-sparse-correlated", Act::Reject, darkFrame<1>},
    {"dark-frame-sparse-more-correlated", Act::Reject, darkFrame<2>},
    {"dark-frame-tall", Act::Reject, darkFrame<3>},
    {"high-right-band", Act::Reject,
     [](P p) { return p.xr() > 30 && p.miny < 115 && p.cx >= 201; }},
    {"narrow-after-wide-box", Act::Reject,
     [](P p) { return p.Dx < 120 / p.s && p.pw > 200 / p.s && p.tc >= 11; }},
    {"width-jump-under-4m", Act::Reject,
     [](P p) {
       // Applies only when the car's last distance is positive and below 4, and only to young
       // tracks whose width moved more than 10 from the previous box.
       return p.xr() < 60 && p.car.lastDistance > 0 && p.car.lastDistance < 4 &&
              std::fabs(p.Dx - p.pw) > 10 && p.tc <= 9 && p.pw >= 1;
     }},
    {"width-jump-under-6m", Act::Reject,
     [](P p) {
       return p.xr() < 50 && p.car.lastDistance > 0 && p.car.lastDistance < 6 &&
              std::fabs(p.Dx - p.pw) > 10 && p.tc <= 9 && p.pw >= 1;
     }},
    {"green-band-over-road", Act::Reject,
     [](P p) {
       if (p.ov1() > 0) return false;
       // Green is byte 1 and blue byte 0. The road is sampled halfway between the band's bottom
       // and the picture's bottom.
       const unsigned char* band = colorAt(p.colour, p.cx, p.cy);
       const unsigned char* road = colorAt(p.colour, p.cx, (p.maxy + p.H - 1) / 2);
       // For example band green 40 against blue 35, and road green 50 against blue 60: a greener
       // band over a bluer road is rejected.
       return band[1] >= 31 && band[1] > band[0] + 1 && road[1] + 1 < road[0];
     }},
    {"bright-left-dark-right", Act::Reject,
     [](P p) {
       // The band's left side must be bright (at least 161) and its right side dark (below 100),
       // sampled 4 / s columns left and 8 / s columns right of the band.
       return p.tc < 3 && p.ov1() == 0 && p.minx >= 11 && p.maxy < p.H - 40 / p.s &&
              p.gray(p.minx - 4 / p.s, p.cy) >= 161 && p.gray(p.maxx + 8 / p.s, p.cy) < 100;
     }},
    {"dark-mark-between-bright-rows", Act::Reject,
     [](P p) {
       // Applies only after a wide filled in-lane band has been seen in this call, and only to
       // bands narrower than 30.
       if (p.d.wideFilledInLane == 0 || !(p.Dx < 30)) return false;
       const int centre = p.gray(p.cx, p.cy), below = p.gray(p.cx, p.maxy + 3),
                 above = p.gray(p.cx, p.miny - 2);
       // The centre must be dark against bright rows above and below: very dark (under 20) needs
       // only moderately bright neighbours (71 or more).
       return (centre < 40 && below >= 151 && above >= 151) ||
              (centre < 20 && below >= 71 && above >= 71);
     }},
    {"thin-after-huge-band", Act::Reject,
     [](P p) { return p.d.wideFilledInLane != 0 && p.Dy < 3 && p.tc == 0; }},
    {"red-below-band", Act::Reject, redBelow},
    {"young-narrow-outside-lane", Act::Reject,
     [](P p) { return p.tc < 4 && p.c->inLane == 0 && p.Dx < 40 / p.s; }},
    {"lane-candidate-box", Act::Note, laneCandidate},
};

// ---- symmetry, texture, shape and the first checkpoints -------------------

bool symmetries(P p) {
  // Mirror correlation of the band's own box, between -1 and 1, or 0 when it cannot be computed.
  p.sym1 = p.d.symetry(MyRect{p.minx, p.miny, p.w, p.h});
  // The region where the car's rear should stand: as tall as the band is
  // wide, ending at the band's bottom.
  const int y2 = p.maxy - p.Dx < 5 ? 5 : truncToInt(p.maxy - p.Dx);
  // For example maxy 80, Dx 40 and Dy1 8 give y2 = 40 and h2 = 32. A band whose height nearly
  // equals its width still gets at least 10 rows.
  int h2 = p.Dx - p.Dy1 < 10 ? 10 : truncToInt(p.Dx - p.Dy1);
  // Clipped to end at row H - 10. A clipped height of one row or less leaves symetry no rows, and
  // it returns 0.
  if (y2 + h2 - 1 > p.H - 10) h2 = p.H - 10 - y2;
  p.sym2 = p.d.symetry(createRect(p.minx, y2, truncToInt(p.Dx), h2));
  return false;
}

// height / previous > limit, the quotient taken in float as the other
// fractions are. A previous box of no height makes any band infinitely
// taller (the float quotient of a positive height by 0); one of negative
// height never is.
bool tallerThan(float height, int previous, double limit) {
  // A previous height of 0 makes any positive height count as taller. For example a height of 20
  // over 10 gives 2 > 1.7.
  if (previous == 0) return height > 0.0f;
  return height / static_cast<float>(previous) > limit;
}

// Small bands on a young track: little texture and structure above.
bool smallBand(P p) { return p.xr() < 30 && p.tc < 20; }

// Marks the candidate as evaluated (role 1). It rejects bands narrower than minWidth, and in that
// case returns before counting the candidate as one in the area of interest.
bool evaluatedMark(P p) {
  p.c->role = 1;
  if (p.Dx < p.d.minWidth) return true;
  // candidateInArea is raised only for an unmarked candidate whose top centre lies in the inner
  // area. A later rescue does not raise it.
  if (p.c->rejected == 0 && p.inArea(p.s * p.cx, p.s * p.miny)) p.d.candidateInArea = 1;
  return false;
}

// symmetries opens this table so that every rule after it sees sym1 and sym2.
const Rule kShapeRules[] = {
    {"symmetries", Act::Note, symmetries},
    {"wide-right-at-hood-plain-above", Act::Reject,
     [](P p) {
       return p.xr() > 70 && p.minx > p.hc + 40 / p.s && p.maxy > p.call.bottomLimit - 10 / p.s &&
              p.c->shmoneUpOut(p.gv) < 3;
     }},
    {"wide-asymmetric", Act::Reject,
     [](P p) { return (p.ov1() < 1 || p.tc < 9) && p.sym1 < 0.3 && p.fill < 0.6 && p.xr() > 100; }},
    {"large-asymmetric-sparse", Act::Reject,
     [](P p) {
       return (p.ov1() < 1 || p.tc < 9) && p.sym1 < 0.1 && p.fill < 0.4 && p.xr() > 70 &&
              p.yr() > 30;
     }},
    {"narrow-sparse-left-of-centre", Act::Reject,
     [](P p) {
       return (p.tc < 21 || !p.rightSteeper) && p.maxx < p.hc - 10 / p.s && p.Dxs() < 30 &&
              p.fill < 0.4;
     }},
    {"asymmetric-high-contrast", Act::Reject,
     [](P p) {
       return p.sym1 < 0.4 && p.fill < 0.45 && p.xr() > 50 && p.c->grayMin(p.gv) < 45 &&
              p.c->grayMax(p.gv) >= 91;
     }},
    {"young-asymmetric-contrast", Act::Reject,
     [](P p) {
       return p.tc < 30 && p.sym1 < 0.42 && p.fill < 0.47 && p.xr() > 55 && p.yr() > 15 &&
              p.c->grayMin(p.gv) < 75 && p.c->grayMax(p.gv) >= 106;
     }},
    {"young-tall-asymmetric", Act::Reject,
     [](P p) { return p.tc < 30 && p.xr() < 80 && p.yr() > 30 && p.sym1 < 0.27; }},
    {"coloured-below-textured", Act::Reject,
     [](P p) {
       return p.c->IsColoredBelow(p.colour) && p.c->textureAllFinall(p.gv) > 1300 &&
              p.c->verUpOut(p.gv) > 25;
     }},
    {"coloured-below-textured-wide", Act::Reject,
     [](P p) {
       return p.c->IsColoredBelow(p.colour) && p.c->textureAllFinall(p.gv) > 900 &&
              p.c->verUpOut(p.gv) > 35 && p.xr() > 35;
     }},
    {"flat-sparse-at-hood", Act::Reject,
     [](P p) {
       return (p.ov1() == 0 || p.tc < 31) && p.maxy > p.call.bottomLimit - 5 &&
              p.c->X2Y() > 2.7 && p.d.threshold < 25 && p.fill < 0.6 && p.xr() > 65;
     }},
    {"small-twisted-sparse", Act::Reject,
     [](P p) {
       return p.c->Size() < 400 * p.s * p.s && p.fill < 0.25 && p.c->X2Y() > 1.6 &&
              p.c->NumOfTwists() >= 15 && p.c->ShmoneA(p.gv) > 20;
     }},
    {"taller-than-previous-box", Act::Reject,
     [](P p) { return p.ov1() >= 1 && p.tc < 10 && tallerThan(p.Dy, p.ph, 1.7) && p.yr() > 20; }},
    {"fresh-thin-near-meeting-point-steep", Act::Reject,
     [](P p) {
       return p.tc == 0 && p.lanes() && p.Dxs() > 55 && p.Dys() < 8 && p.miny - p.topY < 12 &&
              p.gray(p.cx, p.miny - 5) > p.gray(p.cx, p.cy) && p.steep;
     }},
    {"left-of-meeting-column-right-steeper", Act::Reject,
     [](P p) { return p.Dxs() > 40 && p.rightSteeper && p.s * p.maxx < p.s * p.topX - 10; }},
    {"fresh-right-of-meeting-few-corners", Act::Reject,
     [](P p) {
       return p.Dxs() > 18 && p.tc == 0 && p.s * p.minx > p.s * p.topX + 10 &&
              p.m.corners <= 7 && p.Dxs() < 30;
     }},
    {"fresh-tiny-far", Act::Reject,
     [](P p) { return p.Dxs() < 18 && p.m.dist > 60 && p.tc == 0 && p.belowTop(p.miny) > 20; }},
    {"fresh-no-corners-left-of-meeting", Act::Reject,
     [](P p) { return p.m.corners == 0 && p.tc == 0 && p.s * p.maxx < p.s * p.topX; }},
    // Only with lanes: without them the meeting column is -1, and every long
    // track more than 80 columns from the picture's left edge would end.
    {"long-track-off-meeting-column", Act::Reject,
     [](P p) {
       if (!(p.lanes() && p.ov1() >= 1 && p.tc >= 101)) return false;
       return p.s * p.topX - p.s * p.maxx > 80 || p.s * p.minx - p.s * p.topX > 80;
     }},
    {"wide-in-upper-half", Act::Reject,
     [](P p) {
       // The band's bottom lies in the upper half of the picture, for example maxy 50 with H 120.
       // It applies only when getWidthOffset is positive.
       return getWidthOffset() >= 1 && p.xr() > 90 &&
              static_cast<float>(p.maxy) / static_cast<float>(p.H) < 0.5;
     }},
    {"last-car-rescue-size", Act::Rescue, [](P p) { return p.m.matchLast && p.Dxs() > 110; }},
    {"size-checkpoint", Act::Checkpoint, nullptr},
    {"lights-car-narrower", Act::PassOver,
     [](P p) {
       const int lw = p.car.lastLightsBox.width;
       // In lights mode with a narrow lights box, a wide band ends its turn unmarked and never
       // competes. Since this rule follows size-checkpoint, only unmarked candidates reach it.
       return p.xr() > 100 && p.car.detectionMode == 2 && lw >= 1 && lw < 140 / p.s;
     }},
    {"small-plain-compact", Act::Reject,
     [](P p) {
       // smallBand limits this and the following small-band rules to bands under 30 reference
       // pixels on tracks younger than 20.
       return smallBand(p) && p.xr() < 20 && p.c->ShmoneA(p.gv) < 20 && p.c->X2Y() < 1.8 &&
              p.c->verUpOutAcc(p.gv) < 15;
     }},
    {"small-wide-no-structure-above", Act::Reject,
     [](P p) { return smallBand(p) && p.xr() > 17 && p.c->verUpOutAcc(p.gv) < 5 && p.ov1() == 0; }},
    {"small-little-structure", Act::Reject,
     [](P p) {
       return smallBand(p) && p.xr() < 20 && p.c->verUpOut(p.gv) < 7 &&
              p.c->ShmoneA(p.gv) < 10 && p.c->X2Y() < 1.8;
     }},
    {"small-bright-above", Act::Reject,
     [](P p) {
       return smallBand(p) && p.xr() < 20 && p.c->verUpOut(p.gv) < 9 &&
              p.c->ShmoneA(p.gv) < 20 && p.c->X2Y() < 1.5 && p.c->highUpOut(p.gv) > 50 &&
              p.c->AvrEcv(p.gv) < 45;
     }},
    // Without the exception for a dark pixel at the picture's left edge
    // below the band: it reads a column unrelated to the band.
    {"small-sparse-little-structure", Act::Reject,
     [](P p) { return smallBand(p) && p.xr() < 25 && p.c->verUpOut(p.gv) < 8 && p.fill < 0.3; }},
    {"wide-few-red-few-corners", Act::Reject,
     [](P p) {
       // Only when the call's zero value is 0: few red pixels counted by the detector, few corners
       // and a very young track.
       return p.call.zero == 0 && p.xr() > 70 && p.d.countRed1 <= 13 && p.tc <= 4 &&
              p.m.corners <= 24;
     }},
    {"very-wide-few-red", Act::Reject,
     [](P p) { return p.call.zero == 0 && p.xr() > 110 && p.d.countRed1 < 20 && p.tc < 10; }},
    {"compact-little-structure-above", Act::Reject,
     [](P p) {
       return p.xr() > 30 && p.c->X2Y() < 1.8 && p.c->verUpOut(p.gv) < 8 &&
              p.c->verUpOutAcc(p.gv) < 45 && p.ov1() == 0;
     }},
    {"narrow-near-hood", Act::Reject,
     [](P p) { return p.xr() < 60 && p.miny > p.call.bottomLimit - 20 && p.ov1() == 0; }},
    {"no-structure-above", Act::Reject,
     [](P p) { return p.xr() > 28 && p.ov1() == 0 && p.c->verUpOut(p.gv) < 2; }},
    {"off-meeting-column", Act::Reject,
     [](P p) {
       return p.lanes() && p.ov1() == 0 &&
              (p.s * p.topX - p.s * p.maxx > 80 || p.s * p.minx - p.s * p.topX > 80);
     }},
    {"wide-little-structure-above", Act::Reject,
     [](P p) { return p.xr() > 70 && p.ov1() == 0 && p.c->verUpOut(p.gv) < 16; }},
    {"textured-flat-above", Act::Reject,
     [](P p) {
       return p.xr() > 22 && p.c->ShmoneA(p.gv) > 7 && p.ov1() == 0 && p.c->verUpOut(p.gv) < 3;
     }},
    {"sparse-same-road-beside", Act::Reject,
     [](P p) {
       // The bounds keep both samples of sameRoadBeside inside the picture: the row miny - 5 is at
       // least 11, and the column maxx + 10 stays ten columns inside the right edge.
       return p.miny >= 16 && p.maxx + 10 < p.W - 10 && p.fill < 0.33 && p.sameRoadBeside();
     }},
    {"narrow-sparse-same-road-beside", Act::Reject,
     [](P p) {
       return (p.ov1() == 0 || p.tc < 3) && p.fill < 0.4 && p.c->shmoneUpOut(p.gv) < 12 &&
              p.xr() < 34 && p.sameRoadBeside();
     }},
    {"some-width-little-structure-above", Act::Reject,
     [](P p) { return p.xr() > 30 && p.c->verUpOut(p.gv) < 5 && p.ov1() == 0; }},
    {"tall-little-structure-above", Act::Reject,
     [](P p) {
       return p.xr() > 19 && p.yr() > 13 && p.c->verUpOut(p.gv) < 9 &&
              p.c->verUpOutAcc(p.gv) < 45 && p.ov1() == 0;
     }},
    {"wide-low-plain-away-from-last-box", Act::Reject,
     [](P p) {
       // Wide and low in the road window, well below its top row, with a dull area above, and
       // overlapping the previous box neither by this fresh test nor by ov1.
       return p.xr() > 160 / p.s && p.maxy > p.call.bandHeight - 40 / p.s &&
              p.miny > p.call.topRow + 20 / p.s && p.c->avgUpOut(p.gv) < 174 / p.s &&
              checkOverlap(p.c, p.d.lastBox) == 0 && p.ov1() == 0;
     }},
    {"narrow-top-corner-outside-area", Act::Reject,
     [](P p) {
       // A narrow band is rejected when either of its top corners lies outside the inner area.
       return p.xr() < 20 && p.yr() > 5 && p.ov1() == 0 &&
              (!p.inArea(p.s * p.minx, p.s * p.miny) || !p.inArea(p.s * p.maxx, p.s * p.miny));
     }},
    {"above-horizon", Act::Reject,
     [](P p) { return p.miny < p.d.horizonRow && p.maxy < p.d.horizonRow && p.xr() > 20; }},
    {"wide-reaching-above-horizon", Act::Reject,
     [](P p) { return p.miny < p.d.horizonRow && p.xr() > 70; }},
    {"sparse-bright-left", Act::Reject,
     [](P p) { return p.fill < 0.32 && p.xr() > 50 && p.gray(p.cx - 10, p.miny) >= 241; }},
    {"little-structure-above", Act::Reject,
     [](P p) {
       return p.call.zero == 0 && p.ov1() == 0 && p.xr() > 20 && p.c->verUpOut(p.gv) < 7;
     }},
    {"evaluated-narrower-than-least-width", Act::Reject, evaluatedMark},
    {"last-car-rescue-shape", Act::Rescue, [](P p) { return p.wideMatch(); }},
    {"shape-checkpoint", Act::Checkpoint, nullptr},
};

// ---- support, last rejections and final gates ------------------------------

bool support(P p) {
  // Computes the follow-mask levels and the follow test once, for the support rules after this
  // one.
  shadowDetector& d = p.d;
  p.f2 = p.c->toFollowl(*d.followMaskView, 2);
  p.f3 = p.c->toFollowl(*d.followMaskView, 3);
  p.tf = p.c->toFollow(*d.followMaskView, p.colour, d.lastBox, truncToInt(p.call.fps));
  // Overlap with the car's shadow box counts only in lights mode (detectionMode 2).
  p.lightsOv = p.car.detectionMode == 2
                   ? checkOverlapRectsLine(p.car.shadowBox, MyRect{p.minx, p.miny, p.w, p.h})
                   : 0;
  // Any one of four cases gives support: a car with lights, a good width history on the current
  // plane, any overlap together with a passing follow test (with no jumps, a track of at least 4,
  // or lights overlap), or follow level 2 on an overlapping track of at least 2 with no jumps.
  // Later Support rules can only add support, never remove it.
  p.m.supported =
      p.c->isCarWithLights(p.colour, 0, 0) ||
      p.c->IsGoodHist(*d.widthHistoryView, d.historyPlane, false) ||
      ((p.ov1() != 0 || p.m.ov2 != 0 || p.m.ov3 != 0) &&
       (d.jumpCount == 0 || p.tc >= 4 || p.lightsOv != 0) && p.tf) ||
      (p.f2 && d.jumpCount == 0 && p.ov1() > 0 && p.tc >= 2);
  return false;
}

// A box of the previous call's candidates at the same place and width.
bool persistence(P p) {
  // For example Dx1 60 against a stored width of 63, with left ends 2 columns apart: both
  // differences are under 5, so the box persisted.
  const int tol = p.Dxs() > 100 ? 12 : 5;
  p.m.persisted = false;
  // The count is clamped to 0 through kMaxCandidates, so the loop never reads past candidateBoxes.
  const int n = std::min(std::max(p.d.candidateBoxCount, 0),
                         static_cast<int>(shadowDetector::kMaxCandidates));
  // Stops at the first matching box.
  for (int k = 0; k < n && !p.m.persisted; ++k) {
    const MyRect& b = p.d.candidateBoxes[k];
    p.m.persisted = checkOverlap(p.c, b) != 0 &&
                    std::abs(static_cast<int>(p.Dx1) - b.width) < tol &&
                    std::abs(p.minx - b.x) < tol;
  }
  return false;
}

// A track of at most 4 frames that does not match the car identifier's last car.
bool fresh(P p) { return !p.m.matchLast && p.tc <= 4; }

bool areaOfInterest(P p) {
  // A long track (over 20) that persisted is never rejected by this rule.
  if (p.tc >= 21 && p.m.persisted) return false;
  const int s = p.s;
  // Both top corners outside the inner area reject, unless the band is 90 to 140 reference pixels
  // wide with both corners in the outer area, or it overlaps the previous box with its bottom
  // centre in the inner area.
  if (!p.inArea(s * p.minx, s * p.miny) && !p.inArea(s * p.maxx, s * p.miny)) {
    const bool wideInOuter = p.xr() > 90 && p.xr() < 140 && p.outerArea(s * p.minx, s * p.miny) &&
                             p.outerArea(s * p.maxx, s * p.miny);
    if (!(wideInOuter || (p.ov1() >= 1 && p.inArea(p.cx, p.maxy)))) return true;
  }
  // A bottom centre outside the inner area rejects unless all four hold: wider than 100 reference
  // pixels, overlapping, centre in the outer area, and follow level 2 with no lost frames.
  if (!p.inArea(s * p.cx, s * p.maxy)) {
    if (!(p.xr() > 100)) return true;
    if (p.ov1() == 0 || !p.outerArea(s * p.cx, s * p.cy)) return true;
    if (!(p.f2 && p.d.lostCount == 0)) return true;
  }
  return false;
}

bool lightWiderThanBand(P p) {
  const CCarIdentifier* id = p.call.identifier;
  if (id == nullptr) return false;
  // The light count is clamped to kMaxLights, so lights beyond the array are never read.
  const int n = std::min(std::max(id->lightCount, 0), static_cast<int>(CCarIdentifier::kMaxLights));
  for (int k = 0; k < n; ++k)
    if (2.0f * id->lights[k].width > p.Dxs()) return true;
  return false;
}

bool trimmedSpan(P p) {
  // Refreshes spanFirst and spanLast before they are read here and in wideAtWindowTop. That is why
  // trimmed-span-outside-area comes first among the window rules.
  p.c->calcmmixmminy();
  if (p.outerArea(p.s * p.cx, p.s * p.cy)) return false;
  // With the centre outside the outer area, a span of -1 rejects outright.
  if (p.c->spanFirst == -1) return true;
  const int mid = (p.c->spanFirst + p.c->spanLast) / 2;
  // Otherwise the span's middle decides. For example spanFirst 40 and spanLast 60 give a middle of
  // 50.
  return !p.outerArea(p.s * mid, p.s * p.cy);
}

bool wideAtWindowTop(P p) {
  // The road window is never narrower than one column.
  const double ww = std::max(p.call.windowWidth, 1);
  // For example xr 40 in a window 100 wide at scale 2: 0.4 > 0.18. The band must also end fewer
  // than 10 rows below the window's top row.
  if (!(p.xr() / ww > 0.36 / p.s && p.maxy < 20 / p.s + p.call.topRow)) return false;
  // A band with no span (-1) rejects. Otherwise its span must cover at least a tenth of the
  // window.
  return p.c->spanFirst == -1 || (p.c->spanLast - p.c->spanFirst) / ww >= 0.1;
}

// The support and persistence notes come first because most rules here read supported, persisted
// or the follow values. Support rules placed before support-checkpoint do not clear a mark.
const Rule kSupportRules[] = {
    {"support", Act::Note, support},
    {"persistence", Act::Note, persistence},
    {"large-filled-cornered-followed", Act::Support,
     [](P p) {
       // Support for a large, filled, corner-rich band that passes the follow test, over 150 by
       // 150 at full resolution.
       return p.tf && p.m.corners >= 31 && p.Dxs() > 150 && p.Dys() > 150 && p.fill > 0.6;
     }},
    {"persisted-filled-symmetric", Act::Support,
     [](P p) {
       // Applies only with no previous box. The symmetry used here is the one of the region above
       // the band, not the band itself.
       return p.pw < 1 && p.m.persisted && p.m.corners >= 31 && p.fill > 0.6 && p.sym2 > 0.45;
     }},
    {"persisted-very-symmetric", Act::Support,
     [](P p) {
       return p.m.persisted && p.sym2 > 0.8 && p.d.threshold < 20 && p.Dxs() > 90 &&
              p.m.corners >= 6;
     }},
    {"fresh-narrow-asymmetric", Act::Reject,
     [](P p) {
       if (p.m.persisted) return false;
       // Two cases: a fresh narrow band with weak symmetry above, or a slightly negative symmetry
       // (between -0.18 and 0) on a narrow track of at most 5 frames.
       return (p.sym2 < 0.27 && p.tc == 0 && p.Dx1 * p.s < 55) ||
              (p.sym2 < 0 && std::fabs(p.sym2) < 0.18 && p.Dx1 * p.s < 50 && p.tc <= 5);
     }},
    {"bright-road-below-plain", Act::Reject,
     [](P p) {
       // The road near the picture's bottom must sit less than 20 grey levels above a threshold of
       // at least 21, and the band must have almost no texture in or above it.
       return (p.ov1() == 0 || p.tc <= 2) && p.d.threshold >= 21 &&
              p.gray(p.cx, p.H - 10) - p.d.threshold < 20 && p.c->ShmoneA(p.gv) < 1 &&
              p.c->shmoneUpOut(p.gv) < 1.2 && p.Dxs() > 100;
     }},
    {"fresh-wide-bright-near-meeting-point", Act::Reject,
     [](P p) {
       return p.lanes() && getWidthOffset() == 0 && p.tc == 0 && p.Dxs() > 70 &&
              p.maxy - p.topY < 12 && p.gray(p.cx, p.maxy - 1) - p.d.threshold >= 21;
     }},
    {"fresh-wide-tall-bright-near-meeting-point", Act::Reject,
     [](P p) {
       return p.lanes() && getWidthOffset() == 0 && p.tc == 0 && p.Dxs() > 75 &&
              p.maxy - p.topY < 20 && p.Dy > 20 && p.gray(p.cx, p.maxy - 1) - p.d.threshold >= 21;
     }},
    {"fresh-narrow-far-below-meeting-point", Act::Reject,
     [](P p) {
       // A band that is both supported and persisted escapes this rejection.
       return p.lanes() && p.Dx < 70 && p.miny - p.topY > 50 && p.tc == 0 &&
              !(p.m.supported && p.m.persisted);
     }},
    {"fresh-wide-same-brightness-around", Act::Reject,
     [](P p) {
       return p.tc == 0 && p.Dx > 60 &&
              std::abs(p.gray(p.cx, p.maxy + 5) - p.gray(p.cx, p.miny - 5)) < 5 && p.sym2 < 0.3;
     }},
    {"in-lane-followed-persisted", Act::Support,
     [](P p) {
       // The strongest combination: in the current lane, no previous box, all three follow
       // results, persisted and filled.
       return p.lanes() && p.pw <= 0 && isInLaneOfInterestCur(p.s * p.cx, p.s * p.maxy) &&
              p.Dxs() > 70 && p.f3 && p.tf && p.f2 && p.m.persisted && p.fill > 0.6;
     }},
    {"last-car-support", Act::RescueAndSupport, [](P p) { return p.wideMatch(); }},
    {"long-overlapping-track", Act::Support, [](P p) { return p.ov1() >= 1 && p.tc >= 9; }},
    {"followed-wide-thin-in-lane", Act::Support,
     [](P p) {
       return p.ov1() >= 1 && p.inLaneAt(p.s * p.cx, p.s * p.miny) && p.f2 && p.Dxs() > 100 &&
              p.Dys() < 30;
     }},
    {"fresh-bright-inside", Act::Reject,
     [](P p) {
       return p.tc == 0 && p.gray(p.cx, p.maxy - 1) > p.d.threshold + 50 &&
              p.gray(p.cx, p.miny + 1) > p.d.threshold + 50;
     }},
    {"width-off-previous-lane-box", Act::Reject,
     [](P p) {
       // Compares the band's width with the lane box width passed in by takeCmp. At full
       // resolution the gap must be at least 41, for example 10 working columns apart at scale 5
       // gives 50.
       return p.belowTop(p.miny) < 15 && p.ov1() == 0 &&
              p.s * std::abs(p.call.previousLaneWidth - p.w) >= 41 && p.Dxs() < 70 && p.Dx > 25;
     }},
    {"narrow-far-below-meeting-point", Act::Reject,
     [](P p) { return p.Dxs() < 50 && p.belowTop(p.maxy) > 65 && (p.ov1() == 0 || p.tc <= 8); }},
    {"last-car-support-again", Act::RescueAndSupport, [](P p) { return p.wideMatch(); }},
    {"overlaps-lost-car-box", Act::Support, [](P p) { return p.m.ov4 >= 1 && p.d.lostCount < 2; }},
    {"support-checkpoint", Act::Checkpoint, nullptr},
    {"flat-farther-than-lane-distance", Act::Reject,
     [](P p) {
       // Very flat, for example Dx1 120 by Dy1 8 gives 0.067, and the distance from the band's
       // width exceeds the lane-based distance by more than 30 percent.
       return p.lanes() && std::min(p.Dx1, p.Dy1) / std::max(p.Dx1, p.Dy1) < 0.1 && p.Dy1 < 10 &&
              p.m.laneDist != 0 && p.m.dist / p.m.laneDist > 1.3 && p.belowTop(p.miny) > 60;
     }},
    {"narrow-at-hood-no-overlap", Act::Reject,
     [](P p) {
       // Every overlap code must be zero or less, on a track of at least 11 frames.
       return p.xr() < 80 && p.maxy > p.call.bottomLimit - 5 && p.ov1() <= 0 && p.tc >= 11 &&
              p.m.ov2 <= 0 && p.m.ov3 <= 0;
     }},
    {"tall-plain-at-hood", Act::Reject,
     [](P p) {
       return p.c->shmoneUpOut(p.gv) < 11 && p.maxy > p.call.bottomLimit - 10 &&
              1.5f * p.yr() > p.xr() && p.ov1() != 1;
     }},
    {"textured-near-top", Act::Reject,
     [](P p) {
       return p.xr() > 40 && p.c->ShmoneA(p.gv) > 8 && p.miny < p.call.topLimit + 15;
     }},
    {"twice-previous-width", Act::Reject,
     [](P p) {
       // Both the ratio to the previous width and the absolute size must be large.
       return p.pw != 0 && p.xr() / std::max(p.pw, 1) > 2 && p.xr() > 150 && p.yr() > 50;
     }},
    {"small-near-hood", Act::Reject,
     [](P p) {
       return p.xr() < 15 && p.yr() < 5 && p.miny > p.call.topLimit + 63 &&
              p.miny > p.call.bottomLimit - 33;
     }},
    {"too-wide", Act::Reject,
     [](P p) {
       // Anything 240 reference pixels wide or more is rejected. Over 160 is rejected only when
       // the previous box is narrow, the distance is -1 and at least 11 frames have passed.
       return p.xr() >= 240 || (p.xr() > 160 && p.pw < 20 && p.d.distanceInt == -1 &&
                                p.d.frameCount >= 11);
     }},
    {"very-wide-very-thin", Act::Reject, [](P p) { return p.xr() > 160 / p.s && p.yr() < 2; }},
    {"thin-at-window-top", Act::Reject,
     [](P p) { return p.xr() > 24 && p.miny - p.call.topRow < 7 && p.yr() < 5; }},
    {"off-axis-above-hood", Act::Reject,
     [](P p) {
       // Long tracks get more room. For example widthFactor 1 at scale 2 rejects a band more than
       // 40 columns off axis (36 on a young track) whose bottom is more than 40 rows above
       // bottomLimit.
       const float k = p.tc > 20 ? 80.0f : 72.0f;
       return p.offAxis() > p.d.widthFactor * k / p.s &&
              p.call.bottomLimit - p.maxy > p.d.widthFactor * 80.0f / p.s;
     }},
    {"narrow-or-off-axis-at-hood", Act::Reject,
     [](P p) {
       if (!(p.maxy > p.call.bottomLimit - 3)) return false;
       // For example a band 64 reference pixels wide and 61 columns off axis, ending within three
       // rows of bottomLimit, is rejected. Any band narrower than 30 there is rejected.
       return (p.xr() < 65 && p.offAxis() >= 61) || (p.xr() < 50 && p.offAxis() >= 51) ||
              p.xr() < 30 || p.offAxis() > 180 / p.s;
     }},
    {"left-of-meeting-column", Act::Reject,
     [](P p) { return p.ov1() == 0 && p.tc >= 3 && p.s * p.maxx < p.topX - p.s; }},
    {"narrow-low-far-below-meeting-point", Act::Reject,
     [](P p) { return p.miny > p.H - 40 && p.miny - p.topY > 100 / p.s && p.Dx < 40 / p.s; }},
    {"fresh-thin-off-axis", Act::Reject,
     [](P p) {
       return p.tc == 0 && p.ov1() == 0 && p.call.bottomLimit - p.maxy >= 26 &&
              p.offAxis() >= 46 && p.yr() < 5;
     }},
    {"young-thin-off-axis", Act::Reject,
     [](P p) {
       return p.tc < 20 && p.ov1() == 0 && p.call.bottomLimit - p.maxy >= 29 &&
              p.offAxis() >= 31 && p.yr() < 5;
     }},
    {"narrow-sparse-near-hood", Act::Reject,
     [](P p) {
       return p.call.bottomLimit - p.miny < 15 && p.xr() < 40 && p.fill < 0.6 &&
              (p.ov1() < 1 || p.tc < 6);
     }},
    {"diagonal-sparse", Act::Reject,
     [](P p) {
       // IsDiag is called for its result here. It was also called in measureAndShape.
       return p.c->IsDiag() && (p.ov1() < 1 || p.tc < 3) && p.fill < 0.6 && p.m.corners < 20;
     }},
    {"outside-area-of-interest", Act::Reject, areaOfInterest},
    {"very-flat-below-meeting-point", Act::Reject,
     [](P p) {
       // For example Dx 120 over Dy1 10 gives 12 > 10.
       return p.ov1() == 0 && p.tc >= 2 && p.belowTop(p.miny) > 35 && p.Dx / p.Dy1 > 10;
     }},
    {"compact-one-side-of-window-centre", Act::Reject,
     [](P p) {
       const int c = p.call.windowCentre();
       // Compact and not overlapping, with the band wholly on one side of the window's centre
       // column.
       return p.Dx / p.Dy1 <= 1.2 && p.ov1() == 0 && p.c->verUpOutAcc(p.gv) <= 70 &&
              p.xr() <= 160 / p.s && (p.minx >= c || p.maxx <= c);
     }},
    {"narrow-low-without-lanes", Act::Reject,
     [](P p) { return !p.lanes() && p.Dxs() < 200 && p.s * p.miny > p.d.height - 85; }},
    {"far-beyond-lane-distance", Act::Reject,
     [](P p) {
       // The distance from the band's width is more than 2.8 times the lane-based one, over 40,
       // with the centre more than 30 columns right of the meeting point.
       return p.lanes() && p.m.laneDist != 0 && p.m.dist / p.m.laneDist > 2.8 && p.m.dist > 40 &&
              p.s * p.cx - p.s * p.topX > 30;
     }},
    {"tiny-far-under-wider-light", Act::Reject,
     [](P p) {
       return p.Dxs() < 20 && p.ov1() == 0 && p.m.laneDist < 21 && p.m.dist > 60 &&
              lightWiderThanBand(p);
     }},
    {"thin-below-previous-left-of-meeting", Act::Reject,
     [](P p) {
       // The comparison with the previous box's top is at full resolution: at least 11 rows below
       // it.
       return p.lanes() && p.tc >= 2 && p.ov1() == 0 && p.s * (p.miny - p.py) >= 11 &&
              p.Dy1 < 3 && p.s * p.maxx < p.s * p.topX + 3 && p.Dx < 30;
     }},
    // The lane columns are compared as the tables give them.
    {"thin-outside-lane-columns", Act::Reject,
     [](P p) {
       if (!(p.lanes() && p.ov1() == 0 && p.Dy < 4)) return false;
       const int lL = getLaneOfInterest(p.s * p.miny, 0), lR = getLaneOfInterest(p.s * p.miny, 1);
       return lL - p.maxx >= 9 || p.minx - lR >= 9;
     }},
    {"sparse", Act::Reject, [](P p) { return p.fill <= 0.19; }},
    {"sparse-plain-much-wider", Act::Reject,
     [](P p) {
       // The plus one keeps the divisor positive. For example pw 19 gives a divisor of 20, and Dx
       // 101 gives 5.05 > 5.
       return p.fill < 0.35 && p.c->ShmoneA(p.gv) < 4 && p.c->shmoneUpOut(p.gv) < 3.5 &&
              p.Dx / std::max(p.pw + 1, 1) > 5 && p.m.corners < 20;
     }},
    {"plain-near-hood", Act::Reject,
     [](P p) {
       return p.c->ShmoneA(p.gv) < 2.5 && p.c->shmoneUpOut(p.gv) < 3 &&
              p.call.bottomLimit - p.miny < 15 && p.ov1() == 0;
     }},
    // A fresh track that does not match the last car.
    {"fresh-huge-unpersisted", Act::Reject,
     [](P p) {
       // fresh(p) opens every rule of this group, so a last-car match or a track over 4 frames
       // exempts a band from all of them.
       return fresh(p) && p.Dxs() > 290 && p.Dys() > 30 && p.ov1() == 0 && !p.m.persisted;
     }},
    {"fresh-very-wide-near-meeting-row", Act::Reject,
     [](P p) { return fresh(p) && p.lanes() && p.Dxs() > 250 && p.belowTop(p.miny) < 40; }},
    {"fresh-wide-thin-plain-near-hood", Act::Reject,
     [](P p) {
       return fresh(p) && p.tc == 0 && p.c->ShmoneA(p.gv) < 1 && p.c->shmoneUpOut(p.gv) < 1 &&
              p.Dys() < 20 && p.Dxs() > 200 && p.call.bottomLimit - p.miny < 30 &&
              !p.c->IsGoodHist(*p.d.widthHistoryView, p.d.historyPlane, false);
     }},
    {"fresh-huge-tall-unpersisted", Act::Reject,
     [](P p) {
       return fresh(p) && p.Dxs() > 270 && p.Dys() > 50 && p.ov1() == 0 && !p.m.persisted;
     }},
    {"fresh-large-unsupported", Act::Reject,
     [](P p) {
       return fresh(p) && !p.m.supported && p.m.corners < 50 && p.Dxs() > 150 && p.Dys() > 90 &&
              p.ov1() == 0;
     }},
    {"fresh-no-box-far-below-meeting-point", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.pw == 0 && p.Dxs() < 120 && p.belowTop(p.miny) > 90;
     }},
    {"fresh-wide-at-meeting-row", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.ov1() == 0 && p.Dxs() > 110 && p.belowTop(p.miny) < 10 &&
              p.belowTop(p.maxy) < 30;
     }},
    {"fresh-wide-at-meeting-column-right-steeper", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.rightSteeper && p.R < 25 &&
              p.s * p.topX - p.s * p.minx < 10 && p.Dxs() > 60;
     }},
    {"fresh-tiny-right-steeper", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.pw == 0 && p.rightSteeper && p.R < 25 &&
              p.belowTop(p.miny) > 12 && p.Dxs() < 18;
     }},
    {"fresh-above-meeting-right-steeper", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.pw == 0 && p.rightSteeper && p.R < 29 &&
              p.belowTop(p.miny) < 0 && p.Dxs() > 50 && p.s * p.minx - p.s * p.topX < 5;
     }},
    {"fresh-above-meeting-left-steeper", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.pw == 0 && p.leftSteeper && p.L < 29 &&
              p.belowTop(p.miny) < 0 && p.Dxs() > 50 && p.s * p.topX - p.s * p.maxx < 5;
     }},
    {"fresh-tiny-left-steeper", Act::Reject,
     [](P p) {
       return fresh(p) && p.lanes() && p.pw == 0 && p.leftSteeper && p.L < 25 &&
              p.belowTop(p.miny) > 12 && p.Dxs() < 18;
     }},
    {"fresh-tiny-below-meeting-point", Act::Reject,
     [](P p) { return fresh(p) && p.lanes() && p.Dxs() < 10 && p.belowTop(p.miny) > 30; }},
    {"fresh-wide-bottom-at-meeting-row", Act::Reject,
     [](P p) { return fresh(p) && p.lanes() && p.Dxs() > 85 && p.belowTop(p.maxy) < 5; }},
    {"very-sparse", Act::RejectAndEnd, [](P p) { return p.fill < 0.18; }},
    {"last-car-rescue-final", Act::RescueAndSupport, [](P p) { return p.wideMatch(); }},
    {"final-checkpoint", Act::Checkpoint, nullptr},
    {"trimmed-span-outside-area", Act::Reject, trimmedSpan},
    {"wide-at-window-top", Act::Reject, wideAtWindowTop},
    {"thin-above-best", Act::Reject,
     [](P p) { return p.best != nullptr && p.Dy1 < 3 && p.maxy < p.best->miny; }},
    {"thin-above-previous-box", Act::Reject,
     [](P p) { return p.pw >= 1 && p.Dy1 < 4 && p.ph >= 7 && p.maxy < p.py && p.Dx > 40; }},
    {"last-car-rescue-window", Act::RescueAndSupport, [](P p) { return p.wideMatch(); }},
    {"wide-thin-not-overlapping", Act::Reject,
     [](P p) { return p.Dx > 60 && p.Dy < 4 && p.tc >= 7 && p.ov1() == 0; }},
    {"wider-and-lower-than-previous-box", Act::Reject,
     [](P p) {
       if (p.pw < 1) return false;
       const int below = p.maxy - p.py - p.ph;
       // First case: very wide and ending at least 9 rows below the previous box, with its top at
       // least 21 rows lower. Second case: tall and reaching at least 51 columns left of the
       // previous box.
       return (p.Dx > 190 && p.pw <= 164 && below >= 9 && p.miny - p.py >= 21) ||
              (p.Dx > 200 && p.pw <= 149 && p.Dy > 45 && below >= 6 && p.px - p.minx >= 51);
     }},
    {"lower-inside-wide-previous-box", Act::Reject,
     [](P p) {
       // The band sits lower inside a wide previous box, ending at least 32 columns before its
       // right edge.
       return p.Dx > 159 && p.pw >= 191 && p.maxy - p.py - p.ph >= 9 && p.miny - p.py >= 21 &&
              p.px + p.pw - 1 - p.maxx >= 32;
     }},
    {"sparse-unmarked-after-filled-car", Act::Reject,
     [](P p) { return p.car.carFill > 0.4 && p.fill < 0.35 && !p.c->isMarked(p.miny, p.cx); }},
    {"wide-near-high-meeting-point", Act::Reject,
     [](P p) {
       return p.lanes() && p.Dxs() > 100 && p.maxy - p.topY < 35 && p.topY < 200;
     }},
    {"window-checkpoint", Act::Checkpoint, nullptr},
};

// A pointer and a count, so tables of different lengths can run in one loop.
struct RuleTable {
  const Rule* rules;
  std::size_t count;
};

// N is deduced from the array, so adding a rule needs no count to be updated.
template <std::size_t N>
constexpr RuleTable table(const Rule (&rules)[N]) {
  return RuleTable{rules, N};
}

// The id reported for a candidate that measureAndShape had already marked but let go on.
const char* const kShapingRule = "shaping";

}  // namespace

// Runs the three tables in order for one candidate. It returns true only for a survivor, which has
// then been outlined and given role 2. On false, rejectedBy names the first rule that marked the
// candidate and turnEndedAt names the rule where its turn ended.
bool shadowDetector::cascadeCandidate(Cmp* c, ShadowCandidate& m, const ShadowCandidateCall& call,
                                      Cmp* best) {
  // Cleared before the early return, so a candidate that fails the preconditions reports neither
  // support nor persistence.
  m.supported = false;
  m.persisted = false;
  // A mark left by measureAndShape is reported as shaping until a rescue clears it.
  m.rejectedBy = c != nullptr && c->rejected != 0 ? kShapingRule : nullptr;
  m.turnEndedAt = nullptr;
  // Without the views or with an empty box, no rule runs and turnEndedAt stays null.
  if (c == nullptr || grayView == nullptr || colourView == nullptr || followMaskView == nullptr ||
      widthHistoryView == nullptr || c->emptyBox())
    return false;
  // The Probe dereferences the views, so it is built only after the checks above.
  Probe p(*this, c, m, call, best);
  // Only the first rule to mark the candidate is recorded. For example, if wide-and-thin marks it,
  // a later narrow-at-hood that also holds leaves rejectedBy unchanged.
  auto reject = [&](const char* id) {
    if (c->rejected == 0) m.rejectedBy = id;
    c->rejected = 1;
  };
  // Lane and size rules, then shape rules, then support and window rules. The Notes and
  // checkpoints depend on this order.
  for (const RuleTable& t : {table(kLaneAndSizeRules), table(kShapeRules), table(kSupportRules)}) {
    for (std::size_t k = 0; k < t.count; ++k) {
      const Rule& r = t.rules[k];
      switch (r.act) {
        // A Note's return value is ignored. It runs only for the values it stores.
        case Act::Note:
          r.holds(p);
          break;
        case Act::Reject:
          if (r.holds(p)) reject(r.id);
          break;
        // Ends at once, so a later last-car rescue cannot clear this mark.
        case Act::RejectAndEnd:
          if (r.holds(p)) {
            reject(r.id);
            m.turnEndedAt = r.id;
            return false;
          }
          break;
        case Act::Support:
          if (r.holds(p)) m.supported = true;
          break;
        // A rescue clears both the mark and the recorded rule. Only RescueAndSupport also gives
        // support.
        case Act::Rescue:
        case Act::RescueAndSupport:
          if (r.holds(p)) {
            c->rejected = 0;
            m.rejectedBy = nullptr;
            if (r.act == Act::RescueAndSupport) m.supported = true;
          }
          break;
        // An unmarked candidate passes. Because window-checkpoint is the last entry, no marked
        // candidate reaches the outline below.
        case Act::Checkpoint:
          if (c->rejected != 0) {
            m.turnEndedAt = r.id;
            return false;
          }
          break;
        // Ends the turn without a mark, so rejectedBy stays as it was.
        case Act::PassOver:
          if (r.holds(p)) {
            m.turnEndedAt = r.id;
            return false;
          }
          break;
      }
    }
  }
  // A survivor: outlined for the debug picture, then it competes.
  const int s = scale;
  // The box is drawn at full resolution, only when the call has a pixel buffer.
  if (call.pixels != nullptr)
    drawRect(call.pixels, width, s * c->minx, s * c->miny, s * c->maxx, s * c->maxy, 0xffff00ffu,
           height);
  // Role 2 marks a survivor. evaluatedMark gave role 1 to every candidate that reached it.
  c->role = 2;
  return true;
}
