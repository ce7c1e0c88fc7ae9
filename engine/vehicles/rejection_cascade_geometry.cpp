// The first rows of the rejection cascade: pair geometry, the lit-road rows,
// light sizes, lanes, pixel probes around the car, the dark gap between the
// lights, the bottom rows with their red neighbours and the first profile
// tests. Row ids name the group and what the row looks for.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/rejection_cascade_rows.h"

namespace cascade {

namespace {

using P = Probe&;

// Width times height; a box with zero width or height gives 0, which the
// lane-box-barely-bigger-than-lamp row guards against with lamp > 0 before it divides.
int area(const MyRect& b) { return b.width * b.height; }

// A pair whose lights sit at different rows with little mirror symmetry is
// rejected when a light between them makes a level, symmetric pair with one
// of them: the tilted pair is then two cars' lights.
bool levelPairInside(P p) {
  // Only tilted, asymmetric pairs go on: the lamps' rows must differ by more than 3 and the
  // absolute symmetry must be below 0.11. A NaN symmetry fails the inner comparison, so the
  // negation returns false and the row does not reject.
  if (std::abs(p.li.y - p.lj.y) <= 3 || !(std::fabs(p.symmetry()) < 0.11)) return false;
  for (int k = 0; k < p.in.count; ++k) {
    // Blobs that isFurtherLight turns down for this pair of indices are never tried as the middle
    // light.
    if (!isFurtherLight(p.in.lights, k, p.in.i, p.in.j)) continue;
    const MyRect b = boxOf(p.in.lights[k]);
    // The blob must start strictly right of p.L's right edge and end at or before p.R.x, so it
    // lies wholly between the two lamps.
    if (!(b.x > rightOf(p.L) && rightOf(b) <= p.R.x)) continue;
    // Starts from the empty car for each blob so CombineRects writes a fresh result rather than
    // one left over from the previous k.
    Cart pair = CCarIdentifier::GetEmptyCar();
    // A blob left of p.cx is paired with p.R, any other with p.L, so the trial pair always spans
    // the blob and the lamp on the far side of the centre. With p.cx at 200 and the blob centred
    // at 180, the trial pair is the blob plus p.R.
    if (centreX(b) < p.cx)
      p.id.CombineRects(b, p.R, pair);
    else
      p.id.CombineRects(p.L, b, pair);
    // Level means the two lamp rows differ by 0 or 1; symmetric means SymetrySimple above 0.6. The
    // first blob that makes such a pair ends the search with true.
    if (p.id.SymetrySimple(pair.rect) > 0.6 && std::abs(pair.leftLight.y - pair.rightLight.y) < 2)
      return true;
  }
  return false;
}

// Street lights shine on the road: its gray near the bottom is bright and
// the asphalt reads greenish under sodium light.
bool onLitRoad(P p) {
  // Shared guard for every lit-road row below: litRoad must hold, p.ty must be positive, the box
  // top must lie above H - 30, and either the darkest gray below beats the road threshold or the
  // speed is above 60.
  return p.litRoad() && p.ty > 0 && p.y < p.H - 30 &&
         (p.f.darkestBelow > p.f.roadThreshold || p.speed() > 60);
}

// The lit-road rows that differ only in their limits: more inner lights
// than, narrower than, a younger track than, more inner lights reaching
// below its top than, a brighter centre than. A limit that asks nothing is
// -1 (counts and grays are never below 0) or kAnyTrack.
struct LitRoadLimit {
  // Field order matches the order of the comparisons in litRoadLimit; every comparison is strict.
  int innerAbove, widthBelow, trackBelow, belowAbove, centreAbove;
};
// With this as the track limit, p.U() < l.trackBelow holds for every value except int max itself,
// so the row ignores track age.
constexpr int kAnyTrack = std::numeric_limits<int>::max();
// Entry K serves litRoadLimit<K>, and the row ids in kRows are tied to these positions, so
// inserting or reordering entries silently changes which row uses which limits. Entry 0 reads:
// more than 1 inner light, width under 40, p.U() under 10, more than 0 inner lights below, any
// centre gray (above -1).
const LitRoadLimit kLitRoadLimits[] = {
    {1, 40, 10, 0, -1},   {1, 48, 10, -1, 190},         {2, 60, 10, -1, 190},
    {2, 55, 8, -1, -1},   {0, 50, 8, -1, 190},          {2, 60, 10, -1, 165},
    {3, 85, 10, -1, 195}, {4, 110, 10, -1, 220},        {4, 80, 8, 4, -1},
    {-1, 60, 8, -1, 220}, {-1, 45, kAnyTrack, -1, 110}, {1, 55, kAnyTrack, -1, 180},
};

// K must stay below the table's 12 entries; the index is fixed at compile time for each row.
template <int K>
bool litRoadLimit(P p) {
  const LitRoadLimit& l = kLitRoadLimits[K];
  // A row rejects only when onLitRoad holds and all five limits hold together; a candidate 39 wide
  // with 2 inner lights, p.U() 5, one light below and centre gray 100 meets entry 0.
  return onLitRoad(p) && p.f.innerLights > l.innerAbove && p.w < l.widthBelow &&
         p.U() < l.trackBelow && p.f.innerLightsBelow > l.belowAbove &&
         p.f.centreGray > l.centreAbove;
}

// The blob behind the wider light, when one light is wider than 45 and the
// other narrower than 30.
const carLight* wideLampBlob(P p) {
  // The blobs are ordered by x, not by index; on equal x, li counts as the left one.
  const bool leftIsI = p.li.x <= p.lj.x;
  const carLight& left = leftIsI ? p.li : p.lj;
  const carLight& right = leftIsI ? p.lj : p.li;
  // The two tests exclude each other, since one width must exceed 45 while the other stays under
  // 30. With p.L 50 wide and p.R 20 wide the left blob is returned; with both 40 wide the result
  // is null.
  if (p.L.width > 45 && p.R.width < 30) return &left;
  if (p.R.width > 45 && p.L.width < 30) return &right;
  return nullptr;
}

// On a straight road (lane lines at like angles) a narrow car must lie
// between the lane lines of interest at its centre row.
bool outsideStraightLanes(P p) {
  const MY_CAR& mc = p.followed();
  const float lo = std::min(mc.leftLaneAngle, mc.rightLaneAngle);
  // lo / hi above 0.9 below asks the two lane angles to lie within a tenth of each other; 40 and
  // 43 give 0.93 and pass.
  const float hi = std::max(mc.leftLaneAngle, mc.rightLaneAngle);
  // The row applies only to young tracks (p.U() under 8) at speed above 60, with p.ty positive and
  // a box narrower than 90.
  if (!(p.U() < 8 && lo / hi > 0.9 && p.speed() > 60 && p.ty > 0 && p.w < 90)) return false;
  // Rejects when the side-0 lane line at the centre row lies more than 30 right of p.x, or p.right
  // lies more than 30 beyond the side-1 line.
  return getLaneOfInterest(p.cy, 0) - p.x > 30 || p.right - getLaneOfInterest(p.cy, 1) > 30;
}

// A wide, near car must agree with the lane width at its row.
bool nearerThanTheLane(P p) {
  const double d = p.distance();
  // Only boxes wider than 120 whose distance is under 7 at speed above 60 are checked.
  if (!(d < 7 && p.speed() > 60 && p.w > 120)) return false;
  float lane = 0.0f;
  // The lane estimate comes from calcDistance at row p.H + 1 - p.y - 9 * p.h; lane starts at 0, so
  // if it stays non-positive the row does not reject.
  calcDistance(p.w, p.W, p.H + 1 - p.y - 9 * p.h, p.H, lane, 1);
  // Rejects when the car's distance is under 40% of the lane figure; a distance of 5 against a
  // lane figure of 15 gives 0.33.
  return lane > 0.0f && d / lane < 0.4;
}

// The centre of the car is darker by more than `by` than both sides of it.
bool darkGap(P p, int by) {
  const int g = p.gray(p.cx, p.cy);
  // The side probes sit 10 left of p.x and 9 right of p.x + p.w. With by 50, a centre of 30
  // against sides of 100 and 90 gives 30 < 50 and 30 < 40, so the gap counts as dark.
  return g < p.gray(p.x - 10, p.cy) - by && g < p.gray(p.x + p.w + 9, p.cy) - by;
}

// Both the red channel above 200 and isRed must hold at the centre row of that column.
bool redBeside(P p, int column) { return p.red(column, p.cy) > 200 && p.isRed(column, p.cy); }

// Weighted sum, blue + 6 green + 3 red; a pixel of 31 in every channel gives exactly 310, the
// threshold of the gap-dark-centre-bright-below row.
int brightness(P p, int a, int b) { return p.blue(a, b) + 6 * p.green(a, b) + 3 * p.red(a, b); }

bool inLane(int a, int b) { return isInLaneOfInterest(a, b); }

// Truncates p.ty so the lane-distance functions get an integer row.
int tyRow(P p) { return truncToInt(p.ty); }

bool stableOverlapNotStable(P p) {
  // True only when a stable box exists, the candidate overlaps it, and either p.U() is under 7 or
  // the identifier has seen fewer than 5 stable frames.
  return p.S().width > 0 && (p.U() < 7 || p.id.stableCount < 5) && p.overlapsStable();
}

// Rows are listed in the order they are tried, and the verdict names the first row that rejects or
// passes a candidate over, so moving a row can change the id reported. Each entry gives an id, a
// When value, a flag and a test; entries naming an Effect add a second test, and every such second
// test here requires p.S().width > 0.
const Row kRows[] = {
    // Unconfirmed lights at night pair only when shaped like the stable car.
    {"unconfirmed", When::Night, false,
     [](P p) { return !p.f.likeStable && (!p.li.confirmed || !p.lj.confirmed); }},
    {"tilted", When::Day, false, levelPairInside},

    // A street-lit road at night is full of lamps: narrow or bright-centred
    // pairs off the lane's axis are not cars.
    {"litroad-narrow-inner-light-below", When::Night, false, litRoadLimit<0>},
    {"litroad-narrow-bright-centre", When::Night, false, litRoadLimit<1>},
    {"litroad-several-inner-bright-centre", When::Night, false, litRoadLimit<2>},
    {"litroad-several-inner-young", When::Night, false, litRoadLimit<3>},
    {"litroad-one-inner-bright-centre", When::Night, false, litRoadLimit<4>},
    {"litroad-several-inner-lit-centre", When::Night, false, litRoadLimit<5>},
    {"litroad-many-inner-glaring-centre", When::Night, false, litRoadLimit<6>},
    {"litroad-crowded-wide-glaring-centre", When::Night, false, litRoadLimit<7>},
    {"litroad-crowded-lights-below", When::Night, false, litRoadLimit<8>},
    {"litroad-right-of-horizon-bright-centre", When::Night, false, [](P p) {
       // The centre must lie more than 15 right of p.hx; the next row is its mirror with a lower
       // centre-gray limit and an inner-light requirement.
       return onLitRoad(p) && p.cx > p.hx + 15 && p.w < 70 && p.f.centreGray > 150 && p.U() < 8;
     }},
    {"litroad-left-of-horizon-inner-light", When::Night, false, [](P p) {
       return onLitRoad(p) && p.f.innerLights > 0 && p.cx < p.hx - 15 && p.w < 74 &&
              p.f.centreGray > 120 && p.U() < 8;
     }},
    {"litroad-narrower-than-old-track", When::Night, false, [](P p) {
       // Catches a candidate narrower than an old track it shrinks from: a p.S() width of 45
       // against a box 30 wide differs by 15, above the 10 allowed, when p.U() exceeds 50.
       return onLitRoad(p) && p.S().width < 50 && p.S().width - p.w > 10 && p.U() > 50;
     }},
    {"litroad-young-glaring-centre", When::Night, false, litRoadLimit<9>},
    {"litroad-slim-grey-centre", When::Night, false, litRoadLimit<10>},
    {"litroad-any-age-bright-centre", When::Night, false, litRoadLimit<11>},
    {"litroad-right-of-vanishing-point", When::Night, false,
     [](P p) { return onLitRoad(p) && p.cx > p.tx + 30 && p.w < 100; }},
    {"litroad-left-of-vanishing-point-short-gap", When::Night, false, [](P p) {
       return onLitRoad(p) && p.cx + 20 < p.tx && p.w < 85 && p.car.gapWidth < 36 && p.U() < 8;
     }},
    {"litroad-flat-right-lane-wide-glare", When::Night, false, [](P p) {
       // Same pattern as the next row with the two lane-angle limits swapped; both ask for a box
       // wider than 100 with centre gray above 200.
       return onLitRoad(p) && p.f.laneAngleLeft < 50 && p.f.laneAngleRight < 26 && p.cx < p.tx + 15 &&
              p.w > 100 && p.U() < 8 && p.f.centreGray > 200;
     }},
    {"litroad-flat-left-lane-wide-glare", When::Night, false, [](P p) {
       return onLitRoad(p) && p.f.laneAngleRight < 50 && p.f.laneAngleLeft < 26 && p.cx < p.tx - 15 &&
              p.w > 100 && p.U() < 8 && p.f.centreGray > 200;
     }},
    {"litroad-wide-left-short-gap", When::Night, false, [](P p) {
       return onLitRoad(p) && p.w > 100 && p.car.gapWidth < 60 && p.cx < p.tx - 15 &&
              p.f.centreGray > 185;
     }},
    {"litroad-wide-far-left-unconfirmed", When::Night, false, [](P p) {
       return onLitRoad(p) && p.w > 100 && p.car.gapWidth < 50 && p.cx < p.tx - 30 &&
              p.f.centreGray > 150 && p.id.confirmCount < 5;
     }},
    {"litroad-wide-short-gap-glare", When::Night, false, [](P p) {
       // No side condition here: a wide box with a gap under 45 and a glaring centre is rejected
       // anywhere on a lit road.
       return onLitRoad(p) && p.w > 100 && p.car.gapWidth < 45 && p.f.centreGray > 200;
     }},
    {"litroad-wide-far-left-grey-unconfirmed", When::Night, false, [](P p) {
       return onLitRoad(p) && p.w > 100 && p.car.gapWidth < 60 && p.cx < p.tx - 30 &&
              p.f.centreGray > 140 && p.id.confirmCount < 5;
     }},
    {"litroad-unconfirmed-light-crowded", When::Night, false, [](P p) {
       // Either lamp being unconfirmed is enough, together with more than 2 inner lights and width
       // under 70.
       return onLitRoad(p) && (!p.li.confirmed || !p.lj.confirmed) && p.f.innerLights > 2 && p.w < 70;
     }},
    {"litroad-broad-far-left-tight-gap", When::Night, false, [](P p) {
       return onLitRoad(p) && p.w > 90 && p.car.gapWidth < 40 && p.cx < p.tx - 30 &&
              p.f.centreGray > 160;
     }},

    // Light sizes that no car's pair of lamps has.
    {"lampsize-wide-left-lamp-reaching-centre", When::Both, false,
     [](P p) { return p.L.width > 40 && rightOf(p.L) > p.tx - 10 && p.R.width < 30; }},
    {"lampsize-wide-lamp-in-small-box", When::Both, false, [](P p) { return p.R.width > 12 && p.w < 35 && p.h > 8; }},
    {"lampsize-wide-right-lamp-reaching-centre", When::Both, false,
     [](P p) { return p.R.width > 40 && p.R.x < p.tx + 10 && p.L.width < 30; }},
    {"lampsize-white-wide-lamp-among-lights", When::Both, false, [](P p) {
       const carLight* wide = wideLampBlob(p);
       // A null blob, when neither lamp fits the wide-and-narrow shape, leaves the row false
       // before the blob is read.
       return wide != nullptr && p.f.innerLights > 4 && !wide->red && p.w < 160;
     }},
    {"lampsize-wide-box-small-bright-area", When::Both, false,
     [](P p) { return p.w > 200 && p.id.brightRect.width < 60 && p.U() < 8; }},

    // A profile across the box that swings many times is a row of lamps.
    {"swings-wide-on-lit-road-right", When::Night, false, [](P p) {
       // Needs the darkest gray below above 80, a box wider than 100 whose left lamp ends right of
       // p.tx, and more than 20 turns.
       return p.f.darkestBelow > 80 && p.w > 100 && rightOf(p.L) > p.tx && p.turns() > 20;
     }},
    {"swings-many-turns-narrow-crowded", When::Night, false,
     [](P p) { return p.turns() > 30 && p.w < 100 && p.U() < 5 && p.f.innerLights > 4; }},

    {"lanelines", When::Both, true, outsideStraightLanes},
    {"lanewidth", When::Both, true, nearerThanTheLane},

    // Pixel probes around the box.
    {"probe-lit-road-mid-width-far-right", When::Night, false, [](P p) {
       // Widths 91 to 149 inclusive; when p.ov holds, p.U() must also be under 31.
       return p.f.darkestBelow > 80 && (!p.ov || p.U() < 31) && p.w >= 91 && p.w <= 149 &&
              p.right > 400 && p.turns() > 20;
     }},
    {"probe-tall-narrow-at-night", When::Night, false, [](P p) { return p.h > 50 && p.w < 150; }},
    {"probe-tall-box-small-track", When::Night, false, [](P p) {
       return p.w < 70 && p.h > 20 && p.S().height < 20 && p.S().width < 65;
     }},
    {"probe-bright-centre-dark-right-edge", When::Night, false, [](P p) {
       // Two fixed probes: the pixel at half the frame width, 20 rows above the bottom, must be
       // brighter than 80, and the column 11 inside the box's right edge at the centre row must be
       // darker than 20.
       return p.speed() > 60 && p.ty > 0 && p.gray(p.W / 2, p.H - 20) > 80 && p.w > 90 && p.w < 110 &&
              p.f.innerLights > 4 && p.f.innerLightsBelow > 2 && p.gray(p.cx, p.cy) > 100 &&
              p.gray(p.x + p.w - 11, p.cy) < 20;
     }},
    {"probe-thin-left-lamp-dark-centre", When::Both, false, [](P p) {
       // p.x > 10 keeps the probe 5 left of the box inside the frame; the centre must be more than
       // 40 darker than that probe.
       return p.L.width < 10 && p.x > 10 && p.U() < 6 && p.gray(p.cx, p.cy) < p.gray(p.x - 5, p.cy) - 40;
     }},
    {"probe-flat-box-left-of-followed-car", When::Day, false, [](P p) {
       const MY_CAR& mc = p.followed();
       // The followed car must have a positive last distance and lie to the right: the candidate's
       // right edge minus 21 falls left of distanceBox.x.
       return mc.frameStartMode == 0 && p.U() <= 39 && p.h < 10 && p.w > 70 && mc.lastDistance > 0 &&
              p.x + p.w - 21 < mc.distanceBox.x;
     }},
    {"probe-flat-box-uneven-blue-sides", When::Day, false, [](P p) {
       // The blue channels 4 past the right edge and 5 left of p.x must differ by more than 60, in
       // either direction.
       return p.U() < 8 && p.h < 10 && std::abs(p.blue(p.x + p.w + 4, p.cy) - p.blue(p.x - 5, p.cy)) > 60;
     }},
    {"probe-red-lamp-right-of-narrow-pair", When::Night, false, [](P p) {
       // The probed column lies 79 past the box's right edge; the test that p.x + p.w + 99 stays
       // below W - 20 keeps it, with room to spare, inside the frame.
       const int c = p.x + p.w + 79;
       // Besides a red, not blue or green, pixel at that column, it needs more than 460 red
       // pixels, the fixed pixel at (320, 190) brighter than 220 and more than 40 corners.
       return p.w < 70 && p.x + p.w + 99 < p.W - 20 && p.right < p.hx && p.id.redPixelCount > 460 &&
              p.red(c, p.cy) > 90 && p.blue(c, p.cy) < 40 && p.green(c, p.cy) < 40 &&
              p.gray(320, 190) > 220 && p.f.corners > 40;
     }},
    {"probe-dark-above-few-corners", When::Day, false, [](P p) {
       // p.y > 15 keeps the probe 5 above the box inside the frame.
       return p.y > 15 && p.U() < 10 && p.right < p.hx + 2 && p.w > 65 && p.gray(p.cx, p.y - 5) < 25 &&
              p.f.corners < 17;
     }},
    {"probe-lit-below-centre-dark-below-corner", When::Day, false, [](P p) {
       const int r = p.y + p.h + 14;
       // The row 14 below the box must stay above H - 10; it rejects when that row is lit under
       // the centre (above 35) but dark under p.right (below 10).
       return r < p.H - 10 && p.U() <= 9 && p.right < p.hx + 17 && p.w > 55 && p.w < 70 &&
              p.gray(p.cx, r) > 35 && p.gray(p.right, r) < 10;
     }},
    {"probe-very-wide-young", When::Both, false, [](P p) { return p.w > 300 && p.U() < 24; }},
    {"probe-flat-lamps-in-tall-box", When::Night, false, [](P p) {
       return p.h > 20 && p.L.height < 7 && p.R.height < 7 && p.w < 80 && p.f.corners > 60;
     }},
    {"probe-narrow-above-vanishing-row", When::Night, false, [](P p) {
       // The box bottom must lie more than 10 above p.ty and above p.hy plus a tenth of the frame
       // width; with W at 640 that is p.hy + 64.
       return p.ty < 300 && !p.f.likeStable && p.bottom < p.ty - 10 && p.bottom < p.hy + p.W / 10 &&
              p.w < 70;
     }},
    {"probe-very-wide-much-nearer-than-followed", When::Both, false, [](P p) {
       // Rejects a very wide box when the followed car's last distance is more than 1.5 times the
       // candidate's, as 30 against 15 gives 2.
       return p.w > 250 && static_cast<double>(p.followed().lastDistance) / p.distance() > 1.5;
     }},
    {"probe-much-wider-than-track-tall", When::Day, false, [](P p) {
       // p.S().width > 0 is tested before the division; a box 160 wide over a track 100 wide gives
       // 1.6, above the 1.5 limit.
       return p.ov && p.S().width > 0 &&
              static_cast<float>(p.w) / static_cast<float>(p.S().width) > 1.5 && p.h > 30 &&
              p.followed().frameStartMode == 1;
     }},
    {"probe-narrow-low-without-lanes", When::Day, false,
     [](P p) { return p.ty <= 0 && p.w < 55 && p.y > p.hy + 90 && p.y > 360; }},
    {"probe-wide-flat-swinging-left", When::Day, false, [](P p) {
       return p.swingsSimple() > 8 && p.w > 140 && p.h < 12 && p.tx - p.x > 75;
     }},
    {"probe-narrow-swinging-dark-flat-below", When::Day, false, [](P p) {
       // The guard keeps the row 14 below the box at least 15 above the frame bottom before any
       // probe there.
       if (!(p.y + p.h + 14 < p.H - 15 && p.swingsSimple() > 7 && p.w < 65 && p.y < p.ty && p.U() < 24))
         return false;
       const int g4 = p.gray(p.cx, p.y + p.h + 4), g14 = p.gray(p.cx, p.y + p.h + 14);
       // Flat and dark below: the rows 4 and 14 under the box differ by less than 5 and the nearer
       // one is under 30.
       return std::abs(g14 - g4) < 5 && g4 < 30;
     }},
    {"probe-wide-flat-left-of-horizon", When::Day, false,
     [](P p) { return p.w > 110 && p.h < 14 && p.right < p.hx + 20 && p.U() < 20; }},
    {"probe-inner-lights-dark-above", When::Night, false, [](P p) {
       // Applies only when the pair verdict is false, with more than 2 inner lights and the row 5
       // above the box darker than 30.
       return p.f.innerLights > 2 && !p.in.pairVerdict && p.y > 15 && p.gray(p.cx, p.y - 5) < 30;
     }},
    {"probe-crowded-tall-dim-above", When::Night, false, [](P p) {
       return p.f.innerLights > 5 && !p.in.pairVerdict && p.y > 15 && p.h > 20 &&
              p.gray(p.cx, p.y - 5) < 80;
     }},
    {"probe-crowded-flat-wide-dark-above", When::Night, false, [](P p) {
       // Candidates that are like the stable car and have p.U() above 100 are exempt; the rest
       // need a flat (h under 10), wide (over 90) box dark both 10 and 5 above.
       return !(p.f.likeStable && p.U() > 100) && p.y > 20 && p.f.innerLights > 4 &&
              p.gray(p.cx, p.y - 10) < 30 && p.h < 10 && p.gray(p.cx, p.y - 5) < 80 && p.w > 90;
     }},
    {"probe-crowded-tall-dark-top", When::Night, false, [](P p) {
       return p.y > 20 && p.f.innerLights > 4 && p.gray(p.cx, p.y) < 50 && p.h > 20 &&
              p.gray(p.cx, p.y - 5) < 80;
     }},
    {"probe-wide-lit-below-centre-only", When::Night, false, [](P p) {
       const int r = p.y + p.h + 14;
       // The second probe sits at five sixths of the width, so a box at x 100 and 120 wide probes
       // column 200.
       return r < p.H - 20 && p.f.innerLights > 3 && p.gray(p.cx, r) > 140 &&
              p.gray(p.x + (5 * p.w) / 6, r) < 50 && p.w > 120;
     }},
    {"probe-thin-left-lamp-glaring-corner", When::Night, false, [](P p) {
       // Needs, among the other limits, a left lamp under 5 wide and a pixel 10 right of p.x and 2
       // above the box bottom brighter than 250.
       return p.bottom > 10 && p.y + p.h + 14 < p.H - 20 && p.x + 10 < p.W - 20 && p.U() < 5 &&
              p.f.innerLights > 3 && p.w < 70 && p.f.innerLightsBelow > 4 && p.L.width < 5 &&
              p.gray(p.x + 10, p.y + p.h - 2) > 250;
     }},
    {"probe-narrow-swinging-asymmetric", When::Night, false, [](P p) {
       return p.swingsSimple() > 7 && p.w < 65 && p.U() < 9 && p.car.symmetry < 0.15;
     }},
    {"probe-wide-right-of-horizon", When::Both, false, [](P p) { return p.x + 5 > p.hx && p.w > 120 && p.U() < 20; }},

    // Near the horizon, and a dark gap between two lights of like brightness.
    {"gap-above-confirmed-car-asymmetric", When::Day, false, [](P p) {
       const MY_CAR& mc = p.followed();
       // The candidate must end more than 5 above the confirmed car's box, lie near p.ty (bottom
       // less than 10 below it) with p.ty more than 250 above the frame bottom, and the followed
       // car must have no positive last distance.
       return mc.confirmedCarBox.width > 0 && p.symmetry() < 0.25 && p.H - p.ty > 250 &&
              p.bottom - p.ty < 10 && mc.lastDistance <= 0 && p.bottom < mc.confirmedCarBox.y - 5;
     }},
    {"gap-wide-flat-lamp-asymmetric", When::Day, false, [](P p) {
       return p.w > 150 && (p.L.height <= 9 || p.R.height <= 9) && p.symmetry() < 0.25;
     }},
    {"gap-near-box-at-vanishing-row", When::Day, false, [](P p) {
       const MY_CAR& mc = p.followed();
       // The followed car is far (last distance above 20) while the candidate reads nearer than 10
       // and ends less than 5 below p.ty.
       return mc.frameStartMode == 0 && mc.lastDistance > 20 && p.distance() < 10 &&
              p.bottom - p.ty < 5;
     }},
    {"gap-dark-centre-bright-below", When::Night, false,
     [](P p) {
       // Keeps the row 50 below the centre 10 inside the frame, then needs a nearly black centre
       // (under 12) with a weighted brightness of at least 310 fifty rows below it.
       return p.cy + 50 < p.H - 10 && p.bottom < p.ty - 8 && p.w < 70 && p.gray(p.cx, p.cy) < 12 &&
              brightness(p, p.cx, p.cy + 50) >= 310;
     },
     Effect::DropAtOnce, [](P p) { return p.S().width > 0 && p.ov; }},
    {"gap-deep-dark-gap", When::Both, true, [](P p) {
       // Only widths 41 to 44 inclusive are probed; p.x >= 21 and p.right < W - 20 keep both side
       // probes inside the frame. Stable-like candidates with p.U() above 100 are exempt.
       return p.w >= 41 && p.w <= 44 && !(p.f.likeStable && p.U() > 100) && p.x >= 21 &&
              p.right < p.W - 20 && darkGap(p, 50);
     }},
    {"gap-shallow-dark-gap", When::Night, false, [](P p) {
       // Same width band with a gap only 20 darker than the sides, limited to p.U() up to 19.
       return p.w >= 41 && p.w <= 44 && p.U() <= 19 && p.x >= 21 && p.right < p.W - 20 && darkGap(p, 20);
     }},

    // The lanes of interest.
    {"lane-right-outside-lane", When::Both, false, [](P p) {
       // A box more than 10 right of p.tx is rejected when its bottom-left point lies outside the
       // lanes of interest; p.ov and p.ovLast each cap p.U() when they hold.
       return p.ty > 0 && (!p.ov || p.U() <= 60) && (!p.ovLast || p.U() <= 20) && p.x > p.tx + 10 &&
              !inLane(p.x, p.bottom);
     }},
    {"lane-left-outside-lane", When::Both, false, [](P p) {
       return p.ty > 0 && (!p.ovLast || p.U() <= 20) && p.right < p.tx - 10 && !inLane(p.right, p.bottom);
     }},
    {"lane-flat-box-outside-lane", When::Night, false, [](P p) {
       // Rejects a flat box when all three points below it, its two lower corners 9 below and its
       // centre 19 below, fall outside the lanes.
       return p.ty > 0 && p.U() < 60 && p.h < 20 && !inLane(p.right, p.y + p.h + 9) &&
              !inLane(p.x, p.y + p.h + 9) && !inLane(p.cx, p.y + p.h + 19);
     }},
    {"lane-flat-box-bright-below", When::Night, false, [](P p) {
       return p.w >= 81 && p.w <= 129 && p.gray(p.cx, p.H - 20) > 100 && p.gray(p.cx, p.cy) < 150 &&
              p.gray(p.cx, p.cy + 20) > 200 && p.h < 10;
     }},
    {"lane-big-lamps-one-side-of-horizon", When::Night, false, [](P p) {
       return p.w < 90 && p.L.width > 20 && p.R.width > 20 && p.h > 11 && p.U() < 10 &&
              (p.R.x < p.hx || rightOf(p.L) > p.hx);
     }},
    {"lane-box-barely-bigger-than-lamp", When::Night, false, [](P p) {
       const int lamp = std::max(area(p.L), area(p.R));
       // Compares the box area with the larger lamp's: a box 25 by 6 (150) over a lamp of 50 gives
       // 3.0, under 3.32, so the box is barely bigger than one lamp.
       return !p.f.likeStable && p.w < 30 && lamp > 0 &&
              static_cast<float>(p.w * p.h) / static_cast<float>(lamp) < 3.32f;
     }},
    {"lane-mismatched-lamps-dark-centre", When::Night, true,
     [](P p) {
       // A dark centre (under 8) with a brighter row 50 below it (above 24), p.mm above 3.5, and a
       // bottom less than 6 below p.ty.
       return p.cy + 50 < p.H - 5 && (!p.ov || p.U() < 17) && p.mm > 3.5 &&
              p.bottom < static_cast<double>(p.ty) + 6 && p.w < 70 && p.gray(p.cx, p.cy) < 8 &&
              p.gray(p.cx, p.cy + 50) > 24;
     },
     Effect::DropAtOnce, [](P p) { return p.S().width > 0 && p.ov; }},
    {"lane-wide-off-lane-no-red", When::Night, false, [](P p) {
       // Any nonzero distance from the lane at the truncated p.ty row rejects a box 61 or wider
       // that shows no red below and fewer than 10 red pixels.
       return p.w >= 61 && !p.f.redBelow && p.id.redPixelCount < 10 && p.ty > 0 &&
              distanceFromLane(p.car.rect, tyRow(p)) != 0;
     }},

    // Bottom rows and red neighbours.
    {"bottom-low-by-day", When::Day, false, [](P p) { return p.y > 430; }},
    {"bottom-big-lamps-low-flat", When::Day, false,
     [](P p) { return p.L.width > 30 && p.R.width > 30 && p.y > 385 && p.h < 15; }},
    {"bottom-wide-flat-no-lanes", When::Night, false,
     [](P p) { return !p.f.redBelow && p.w > 85 && p.h < 14 && p.ty <= 0; }},
    {"bottom-red-right-of-narrow-pair", When::Night, false, [](P p) {
       // Both columns 4 and 9 past the box's right edge must be strongly red while the centre's
       // red stays under 70.
       return p.x + p.w + 9 < p.W - 20 && p.w < 50 && p.red(p.cx, p.cy) < 70 &&
              redBeside(p, p.x + p.w + 4) && redBeside(p, p.x + p.w + 9);
     }},
    {"bottom-lamps-unlike-below", When::Night, false, [](P p) {
       const int rr = p.R.y + p.R.height + 3, lr = p.L.y + p.L.height + 3;
       // Probes 3 rows below each lamp: the wide right lamp sits over dark (under 50) while the
       // narrow left lamp sits over bright (above 200).
       return rr < p.H - 20 && lr < p.H - 20 && p.L.width < 18 && p.R.width > 27 &&
              p.gray(p.R.x + p.R.width / 2, rr) < 50 && p.gray(p.L.x + p.L.width / 2, lr) > 200;
     }},
    {"bottom-low-by-night", When::Night, false, [](P p) { return p.y > 430; }},
    {"bottom-high-without-lanes", When::Night, false, [](P p) { return p.y < 330 && p.ty <= 0; }},
    {"bottom-red-left-of-narrow-pair", When::Night, false, [](P p) {
       // The mirror of the right-side red row, with columns 5 and 10 left of p.x and an added
       // symmetry limit under 0.15.
       return p.x > 30 && p.symmetry() < 0.15 && p.w < 50 && p.red(p.cx, p.cy) < 70 &&
              redBeside(p, p.x - 5) && redBeside(p, p.x - 10);
     }},
    {"bottom-red-left-of-flat-pair", When::Night, false, [](P p) {
       return p.x > 30 && p.w < 70 && p.h < 10 && p.symmetry() < 0.15 && p.red(p.cx, p.cy) < 20 &&
              p.red(p.x - 5, p.cy) > 60 && p.isRed(p.x - 5, p.cy);
     }},
    {"bottom-narrow-tall-box", When::Both, false, [](P p) { return p.w < 70 && p.h > 28; }},
    {"bottom-wide-flat-black-centre", When::DayNoShadowSearch, false, [](P p) {
       // Only a box that starts right of p.hx - 10 or ends left of p.hx + 10 is considered.
       return p.w > 90 && p.h < 7 && p.gray(p.cx, p.cy) < 15 && p.U() < 18 &&
              (p.x > p.hx - 10 || p.right < p.hx + 10);
     }},
    {"bottom-wide-flat-off-lane", When::Night, false, [](P p) {
       // Needs a centre darker than the pixel 5 below it and a box more than 40 from the lane at
       // the truncated p.ty row.
       return !p.f.redBelow && p.ty > 0 && p.cy + 5 < p.H - 10 && p.w > 120 && p.h < 12 &&
              p.gray(p.cx, p.cy) < p.gray(p.cx, p.cy + 5) &&
              distanceFromLaneD(p.car.rect, tyRow(p)) > 40;
     }},
    {"bottom-wide-tiny-dim-lamps", When::DayNoShadowSearch, false, [](P p) {
       // The red channel at each lamp's centre must be under 45.
       return p.w > 120 && p.L.width < 8 && p.R.width < 8 &&
              p.red(centreX(p.L), centreY(p.L)) < 45 && p.red(centreX(p.R), centreY(p.R)) < 45;
     }},
    {"bottom-very-narrow", When::Both, false, [](P p) { return p.w < 20; }},
    {"bottom-narrow-far-below-horizon", When::Both, false, [](P p) {
       return p.ty > 0 && p.w < 45 && p.y > p.hy + 90 && p.y > p.ty + 45;
     }},
    {"bottom-very-wide-flat", When::Both, false, [](P p) { return p.w > 200 && p.h < 12; }},
    {"bottom-narrow-low-off-centre", When::Both, false, [](P p) {
       // The box must lie more than 30 to one side of p.hx, starting past p.hx + 30 or ending
       // before p.hx - 30.
       return p.w < 55 && p.ty > 0 && p.y > p.T - 5 && p.y > p.ty + 60 &&
              (p.x > p.hx + 30 || p.right < p.hx - 30);
     }},
    {"bottom-wide-above-horizon", When::DayNoShadowSearch, false, [](P p) {
       // The row limit is the smaller of p.hy and 340, so a p.hy of 400 still only rejects boxes
       // starting above row 340.
       return p.w > 110 && p.y < std::min(p.hy, 340) && (p.U() < 20 || p.ty <= 0);
     }},

    // First profile rows: swings of the band below the car and of the car.
    {"profile-narrow-asymmetric-swinging-below", When::DayNoShadowSearch, false, [](P p) {
       return p.U() < 10 && p.y < p.T && p.w < 55 && p.symmetry() < 0.05 && p.swingsBelow() > 2;
     }},
    {"profile-asymmetric-busy-below", When::Day, false, [](P p) {
       return p.U() < 10 && p.y < p.T && p.w < 70 && p.symmetry() < 0.05 && p.swingsBelow() > 3;
     }},
    {"profile-asymmetric-thin-left-lamp", When::Day, false, [](P p) {
       // On top of the shared limits, the left lamp must be under 7 wide and less than 0.6 as wide
       // as it is tall.
       return p.U() < 16 && p.y < p.T && p.w < 80 && p.symmetry() < 0.05 && p.swingsBelow() > 2 &&
              p.L.width < 7 && static_cast<double>(p.L.width) / p.L.height < 0.6;
     }},
    {"profile-narrow-swinging-at-night", When::Night, false,
     [](P p) { return p.swings() > 5 && p.w < 55 && p.U() < 9 && p.car.symmetry < 0.23; }},
    {"profile-flat-swinging-at-night", When::Night, true,
     [](P p) { return p.y < p.T && p.w > 50 && p.h < 6 && p.swings() > 5; }, Effect::DropAtOnce,
     stableOverlapNotStable},
    {"profile-flat-busy-below-at-night", When::Night, true,
     [](P p) {
       // Keeps the band 28 below the box inside the frame and asks for more than 5 swings there
       // under a flat box narrower than 100.
       return p.y + p.h + 28 < p.H - 10 && p.y + 10 < p.T && p.w < 100 && p.h < 9 &&
              p.swingsBelow() > 5;
     },
     Effect::DropAtOnce, [](P p) { return p.ov && stableOverlapNotStable(p); }},
    {"profile-flat-wide-small-lamps", When::Both, false, [](P p) {
       // 16 * p.h < p.w means a box 160 wide must be under 10 tall; the two lamps' areas together
       // must stay under 80.
       return p.U() < 70 && p.w > p.W / 10 && 16 * p.h < p.w &&
              p.li.height * p.li.width + p.lj.height * p.lj.width < 80;
     }},
    {"profile-short-gap", When::Day, true,
     [](P p) { return static_cast<double>(p.car.gapWidth) / (p.w + 1) < 0.33; }, Effect::Displace,
     [](P p) { return p.S().width > 0 && p.overlapsStable() && p.mm < p.bestValue(); }},
};

}  // namespace

// The count comes from the array's size, so rows added to kRows reach the table without further
// changes; the array has static storage, so the pointer stays valid.
RowTable geometryRows() { return RowTable{kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace cascade
