// The later rows of the rejection cascade: further lights around the
// candidate, night distance and lanes, structure tests (fences, edges, a
// bigger car in the centre), the horizon band, symmetry of the car and of the
// band above it, bright surroundings, how the box is filled, and the last
// rows. Row ids name the group and what the row looks for.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/rejection_cascade_rows.h"

namespace cascade {

namespace {

using P = Probe&;

// Width times height; the fill rows compare the two lamps' areas with it, so a 15 × 10 lamp gives
// 150, which is exactly at the `> 150` limit and does not count.
int area(const MyRect& b) { return b.width * b.height; }

// Takes a column and a row; the night lane row passes the box's centre column and its bottom row.
bool inLane(int a, int b) { return isInLaneOfInterest(a, b); }

// The first five night neighbour rows leave alone a track with few inner
// lights that has lasted a while.
bool firstNeighbourRows(P p) { return !(p.f.innerLights < 2 && p.U() > 40); }

// The condition for the Displace effect: a stable car must exist, overlap the candidate, and the
// pair's size mismatch must beat the best value so far. The width test comes first, so the overlap
// measure is only computed when there is a stable car.
bool overlapsAndBetter(P p) {
  return p.S().width > 0 && p.overlapsStable() && p.mm < p.bestValue();
}

// Below the car down to the last rows the road stays dark, or the car sits
// on the bottom rows: a wide, dark-floored box at night is no car ahead.
bool darkBelowToTheEnd(P p) {
  // A box whose bottom is within 40 rows of the frame's foot counts as dark to the end at once;
  // with H = 480 that means bottom ≥ 440.
  if (p.bottom >= p.H - 40) return true;
  // Scans the centre column from the box's bottom down to row H − 41; a single gray of 41 or more
  // means lit road below, and the test fails.
  for (int r = p.bottom; r <= p.H - 41; ++r)
    if (p.gray(p.cx, r) >= 41) return false;
  return true;
}

// A bigger car near the horizon centre makes this one a side object, unless
// the best stable match so far is no better a car.
bool dropForBiggerCar(P p) {
  // The drop needs a stable car and a mismatch better than the best so far; otherwise the stable
  // car is kept.
  if (!(p.S().width > 0 && p.mm < p.bestValue())) return false;
  const Cart& best = p.call.best.car;
  const float own = p.symmetry();
  // The candidate yields when its own symmetry is no higher than that of the best match's box and
  // is at most 0.3. For example, own 0.25 against 0.4 keeps the stable car.
  if (own <= p.id.SymetrySimple(best.rect) && own <= 0.3) return false;
  int band = 0, box = 0;
  // `band` and `box` only receive results from OverlappingCars. The drop applies when the best car
  // does not overlap the stable car, or when it is narrower than 31.
  return !p.id.OverlappingCars(best, p.id.stableCar, band, box, true) || best.rect.width < 31;
}

// The band just above or around the horizon, by day.
bool horizonBand(P p) {
  // Above the horizon row T, wider than 55, and lying to one side of the horizon column: either
  // the left edge is past hx − 15, or the right edge ends before hx.
  if (p.y < p.T && p.w > 55 && (p.x > p.hx - 15 || p.right < p.hx)) return true;
  const bool straddles = p.y < p.T && p.x <= p.hx - 15 && p.right >= p.hx;
  // Past this point only boxes at or below T, or boxes above T that straddle the horizon column,
  // are still tested.
  if (!(p.y >= p.T || straddles)) return false;
  // Three shapes hold. A 61–85 wide box under 7 high above T. A box at least 86 wide whose gap
  // leaves under 15 px, above row 280. A wide flat box above T, or 15 rows above T once it is
  // wider than 100. For example, w = 90, h = 5, y = T − 10 meets the last clause.
  return (p.w >= 61 && p.w <= 85 && p.h < 7 && p.y < p.T) ||
         (p.w >= 86 && p.w - p.car.gapWidth < 15 && p.y < 280) ||
         (p.w >= 86 && p.h < 7 && ((p.w <= 100 && p.y < p.T) || (p.w > 100 && p.y < p.T - 15)));
}

bool weakMirror(P p) {
  // Both mirror measures must fall under theta + 0.3; a theta of 0.2 gives a limit of 0.5.
  const double limit = p.theta() + 0.3;
  return p.mirror() < limit && p.mirrorAbove() < limit;
}

// Some gray of 201 or more in a 15 x 15 block beside the car, below its
// bottom row.
bool brightBeside(P p) {
  // The 15 scanned rows, y+h+4 to y+h+18, plus a margin must end above H − 10.
  if (!(p.y + p.h + 19 < p.H - 10)) return false;
  auto any = [&](int c0, int c1) {
    for (int r = p.y + p.h + 4; r <= p.y + p.h + 18; ++r)
      for (int c = c0; c <= c1; ++c)
        if (p.gray(c, r) >= 201) return true;
    return false;
  };
  // The right block spans columns x+w+4 to x+w+18 and is only scanned when it ends before W − 10.
  // The left block spans x−19 to x−5 and is only scanned when x > 15. A bright pixel on either
  // side is enough.
  return (p.x + p.w + 19 < p.W - 10 && any(p.x + p.w + 4, p.x + p.w + 18)) ||
         (p.x > 15 && any(p.x - 19, p.x - 5));
}

// Very dark and very bright pixels mixed in the box, as on a fence or a
// sign rather than a car.
bool mixedDarkAndBright(P p) {
  // Counts cover columns x to x+w−2 and rows y to y+h−2, while the fractions below divide by the
  // full w × h.
  long dark = 0, bright = 0;
  for (int r = p.y; r <= p.y + p.h - 2; ++r)
    for (int c = p.x; c <= p.x + p.w - 2; ++c) {
      const int g = p.gray(c, r);
      if (g < 15) ++dark;
      if (g >= 201) ++bright;
    }
  const float n = static_cast<float>(p.w) * static_cast<float>(p.h);
  const float fd = static_cast<float>(dark) / n, fb = static_cast<float>(bright) / n;
  // For w = 60, h = 10 the divisor is 600. With 300 dark and 200 bright pixels, fd = 0.5 and fb ≈
  // 0.33, so the first clause holds.
  return (fd > 0.3 && fb > 0.3) || (fd > 0.5 && fb > 0.07);
}

bool blackCentreRow(P p) {
  int mn = 255;
  // The darkest gray along the centre row cy across the box.
  for (int c = p.x; c <= p.x + p.w - 2; ++c) mn = std::min(mn, p.gray(c, p.cy));
  // Two width bands with their own corner and height limits; a width of 95 falls in neither, so
  // this row never holds for it.
  return (p.w >= 96 && p.f.corners > 150 && p.y < 270 && mn < 5) ||
         (p.w >= 86 && p.w <= 94 && p.y < 265 && p.f.corners > 130 && p.h > 12 && mn < 5);
}

// The narrower light a candidate of width w must have for the pavement row
// to reject it.
int pavementFloor(int w) {
  struct Floor {
    int from, floor;
  };
  // Ordered by falling `from`, so the first entry at or below w wins. For w = 200, the 260, 240
  // and 230 entries fail and the 180 entry gives 30.
  static const Floor kFloors[] = {{260, 80}, {240, 60}, {230, 50}, {180, 30}, {120, 20}, {100, 14}};
  for (const Floor& f : kFloors)
    if (w >= f.from) return f.floor;
  // Widths under 100 have floor 0, so any narrower light meets it.
  return 0;
}

// Red paint on the road above a narrow candidate with a plain band below it.
bool redPaintAbove(P p) {
  if (!(p.w < 60)) return false;
  // The band runs from the box's bottom down to the row above the hood row.
  const MyRect band{p.x, p.bottom, p.w, p.call.hoodRow - 1 - p.bottom};
  // The band below must be plain, with a SymetrySimple score under 0.15, before the red count is
  // taken.
  if (!(p.id.SymetrySimple(band) < 0.15)) return false;
  int n = 0;
  for (int c = p.x; c <= p.x + p.w - 2; ++c) {
    const int r = p.red(c, p.y - 30);
    // Counts pixels on row y − 30, 30 rows above the box's top, where red exceeds 50 and is more
    // than twice green and twice blue. For example, (120, 50, 40) counts.
    if (r > 50 && r > 2 * p.green(c, p.y - 30) && r > 2 * p.blue(c, p.y - 30)) ++n;
  }
  return n >= 11;
}

// Rows in cascade order. Each names when it runs, whether it runs only while the candidate is
// still unrejected, its test, and an optional effect with the condition for that effect. Only the
// last row sets the candidate aside instead of rejecting it.
const Row kRows[] = {
    // Further lights around the candidate.
    {"neighbour-light-in-gap-by-day", When::Day, true,
     [](P p) { return p.U() < 20 && p.hil() && !(p.ov && p.w > 100); }, Effect::Displace,
     [](P p) { return overlapsAndBetter(p) && p.closerThanBest(); }},
    {"neighbour-light-in-gap-flat", When::Night, false,
     [](P p) { return firstNeighbourRows(p) && p.U() < 61 && p.hil() && p.w > 60 && p.h < 6; }},
    {"neighbour-light-inside-flat", When::Night, false,
     [](P p) { return firstNeighbourRows(p) && p.U() < 61 && p.further() && p.w > 55 && p.h < 6; }},
    {"neighbour-crowded-flat-wide", When::Night, false,
     [](P p) {
       // firstNeighbourRows spares a long-lived track with few inner lights on these first five
       // night neighbour rows.
       return firstNeighbourRows(p) && p.f.innerLights > 4 && p.f.innerLightsBelow > 1 && p.h < 6 &&
              p.w > 80;
     }},
    {"neighbour-inner-lights-flat-high", When::Night, false,
     [](P p) {
       return firstNeighbourRows(p) && p.f.innerLights > 1 && p.f.innerLightsBelow > 0 && p.h < 5 &&
              p.w > 70 && p.y < 290 && p.T > 290;
     }},
    {"neighbour-crowded-mismatched", When::Night, false,
     [](P p) {
       return firstNeighbourRows(p) && p.f.innerLights > 3 && p.f.innerLightsBelow > 2 &&
              p.w > 80 && p.mm > 6;
     }},
    {"neighbour-dark-under-right-lamp", When::Night, false,
     [](P p) {
       // Dark just under the right lamp, 2 rows below its bottom at its centre column, yet lit
       // near the box's top centre. A long-lived track that overlaps and looks like the stable car
       // is exempt.
       return !(p.ov && p.U() > 150 && p.f.likeStable) && p.y + p.h + 9 < p.H - 10 &&
              p.f.innerLights > 1 && p.w > 90 &&
              p.gray(p.R.x + p.R.width / 2, p.R.y + p.R.height + 2) < 75 && p.R.width > 25 &&
              p.gray(p.cx, p.y + 5) > 75;
     }},
    {"neighbour-light-inside-far-off-centre", When::Night, false,
     [](P p) {
       // The box starts more than 80 px left of the lanes' meeting point, or reaches more than 80
       // px right of the horizon column.
       return (p.nothingBelow() || p.U() < 30) && p.further() && p.h < 14 &&
              (p.tx - p.x > 80 || p.right - p.hx > 80);
     }},
    {"neighbour-intersecting-lights", When::Night, false,
     [](P p) {
       // The helper gets the whole light list with the pair's indices i, j as well as the car.
       return p.nothingBelow() &&
              p.id.HasIntersectingLightsSimplePlus(p.in.lights, p.in.count, p.in.i, p.in.j, p.car);
     }},
    {"neighbour-light-inside-swinging-off-horizon", When::Night, false,
     [](P p) { return p.further() && p.U() < 38 && p.turns() > 16 && p.w > 45 && !p.inside(9); }},
    {"neighbour-intersecting-symmetric-lights", When::Night, false,
     [](P p) {
       return p.w < 70 && p.id.HasIntersectingLightsSimplePlusSymetry(p.in.lights, p.in.count,
                                                                      p.in.i, p.in.j, p.car);
     }},
    {"neighbour-swinging-flat-off-horizon", When::Night, false,
     [](P p) { return p.turns() > 20 && p.w >= 91 && p.w <= 109 && p.h < 10 && !p.inside(14); }},
    {"neighbour-light-inside-mid-width-off-horizon", When::Night, false,
     [](P p) {
       return p.further() && (p.nothingBelow() || p.U() < 30) && p.w >= 81 && p.w <= 89 &&
              p.h < 12 && !p.inside(4);
     }},
    {"neighbour-light-inside-swinging-mid-width", When::Night, false,
     [](P p) {
       return p.further() && (p.nothingBelow() || p.U() < 30) && p.turns() > 20 && p.w >= 86 &&
              p.w <= 104 && p.h < 12 && !p.inside(32);
     }},
    {"neighbour-light-inside-narrow-red", When::Night, false,
     [](P p) {
       // redBlobs counts the red flags of the pair's two blobs, from 0 to 2.
       return p.further() && p.U() < 40 && p.w < 65 && p.turns() > 8 && !p.inside(9) &&
              p.redBlobs() > 0 && (p.li.width >= 14 || p.lj.width >= 14);
     }},
    {"neighbour-light-inside-unequal-blobs", When::Night, false,
     [](P p) {
       return p.further() && p.nothingBelow() && p.w < 65 && p.turns() > 7 &&
              std::abs(p.li.width - p.lj.width) > 10;
     }},
    {"neighbour-light-inside-wider-than-track", When::Night, false,
     [](P p) {
       // Candidate much wider than the track: w = 100 against a stable width of 70 gives about
       // 1.43, above 1.3.
       return p.further() && p.S().width > 60 &&
              static_cast<float>(p.w) / static_cast<float>(p.S().width) > 1.3 && p.turns() > 7 &&
              std::abs(p.li.width - p.lj.width) > 25;
     }},
    {"neighbour-flat-above-vanishing-row", When::Night, false,
     [](P p) { return p.w > 60 && p.h < 5 && !p.inside(4) && p.U() < 50 && p.bottom < p.ty + 5; }},
    {"neighbour-nothing-below-wide-lamp", When::Night, false,
     [](P p) {
       return p.nothingBelow() && p.f.innerLights > 3 && p.U() < 40 && p.w < 80 &&
              p.widerLight() > 25;
     }},
    {"neighbour-nothing-below-crowded-narrow", When::Night, false,
     [](P p) { return p.nothingBelow() && p.f.innerLights > 4 && p.U() < 40 && p.w < 60; }},
    {"neighbour-nothing-below-very-crowded", When::Night, false,
     [](P p) { return p.nothingBelow() && p.f.innerLights > 7 && p.U() < 40 && p.w < 80; }},

    // Night distance and lanes.
    {"nightlane-near-outside-lane-swinging", When::Night, true,
     [](P p) {
       // The lanes' meeting point is truncated to integers. The box must end within 8 rows of its
       // row and within 11 columns to its right.
       return p.speed() > 59 && !inLane(p.cx, p.bottom) && p.distance() < 14.5 &&
              p.bottom < truncToInt(p.ty) + 8 && p.right < truncToInt(p.tx) + 11 &&
              p.swingsSimple() > 7 && p.id.specialNothingBelow(p.car) && p.f.innerLights > 1;
     }},
    {"nightlane-much-nearer-than-track", When::Night, false,
     [](P p) {
       // Only a stable car counted over 50 frames serves as the reference.
       if (!(p.S().width > 0 && p.U() > 50)) return false;
       const double stable = calcDistanceSimple(p.S().width, p.W);
       // A candidate at 13 against a stable car at 25 gives 0.52, under 0.65, and 25 > 20, so the
       // row holds.
       return p.distance() / stable < 0.65 && stable > 20;
     }},
    {"nightlane-crowded-tall-narrow", When::Night, false,
     [](P p) {
       return p.f.innerLights > 2 && p.f.innerLightsBelow > 2 && p.w < 70 && p.h > 16 &&
              p.bottom < p.T;
     }},
    {"nightlane-very-crowded-flat", When::Night, false,
     [](P p) { return p.U() < 20 && p.f.innerLights > 8 && p.w < 100 && p.h < 10; }},
    {"nightlane-dark-centre-unequal-lamps", When::Night, false,
     [](P p) {
       // The x > 20 test keeps the read 10 px left of the box inside the frame. The centre must be
       // at least 40 grays darker than that point.
       return p.x > 20 && p.right < p.W - 20 && p.f.innerLights > 4 && p.w < 86 &&
              p.gray(p.cx, p.cy) < p.gray(p.x - 10, p.cy) - 40 && p.widerLight() > 16 &&
              p.widerLight() - p.narrowerLight() > 7 && p.h > 10;
     }},

    // Structure tests.
    {"structure-vertical-edges", When::Day, true,
     [](P p) { return p.U() < 30 && p.w < 120 && p.id.IsVerticalDerivative(p.id.image, p.car); },
     Effect::Displace, overlapsAndBetter},
    {"structure-fence", When::Day, true, [](P p) { return p.id.IsFence(p.id.image, p.car); },
     Effect::Displace, overlapsAndBetter},
    {"structure-narrow-tall-no-track", When::Both, false,
     [](P p) { return p.S().width < 1 && p.w < 45 && p.h > 15 && p.U() < 8; }},
    {"structure-wide-flat-no-track-followed-far", When::Night, false,
     [](P p) {
       // followed() is all zero when no car is followed, so lastDistance > 10 then fails.
       return p.followed().lastDistance > 10 && p.w > 200 && p.U() <= 24 && p.id.stableCount <= 4 &&
              p.S().width < 1 && p.h < 16;
     }},
    {"structure-wide-flat-crowded-no-track", When::Night, false,
     [](P p) {
       return p.S().width < 1 && p.w > 120 && p.h < 16 && p.U() < 8 && p.f.innerLights > 4;
     }},
    {"structure-lamp-far-from-vanishing-point", When::Night, false,
     [](P p) { return p.ty > 0 && (p.L.x > p.tx + 30 || rightOf(p.R) < p.tx - 30); }},
    {"structure-bigger-car-in-centre", When::Day, true,
     [](P p) { return p.id.isBigerCarInCenter(p.id.image, p.car); }, Effect::DropAtOnce,
     dropForBiggerCar},
    {"structure-wide-thin-box", When::Night, false, [](P p) { return p.w > 100 && p.h < 3; }},
    {"structure-wide-dark-to-bottom", When::Night, true,
     [](P p) { return p.w >= 120 && darkBelowToTheEnd(p); }, Effect::ClearCounts,
     [](P p) { return p.S().width > 0 && p.overlapsStable(); }},
    {"structure-narrow-tall-right-of-horizon", When::Day, true,
     [](P p) { return p.w < 70 && p.x > p.hx + 40 && p.h > 16; }, Effect::ClearCounts,
     [](P p) { return p.S().width > 0 && p.overlapsStable(); }},

    // The horizon band and the sky.
    {"horizon-boxy-below-horizon-row", When::Both, false,
     [](P p) {
       // Aspect ratio under 3.5, taken in double, for a box starting more than 3 rows below the
       // horizon row T.
       return static_cast<double>(p.w) / p.h < 3.5 && p.y - 3 > p.T && !(p.ov && p.U() > 100);
     }},
    {"horizon-narrow-high-by-day", When::Day, false,
     [](P p) { return p.y < p.T - 20 && p.w < 50; }},
    {"horizon-bad-shadow", When::Day, false,
     [](P p) { return p.id.IsBadShadow(p.id.image, p.car); }},
    {"horizon-band", When::Day, false,
     [](P p) { return (p.U() < 32 || p.ty <= 0) && horizonBand(p); }},
    {"horizon-two-cars", When::Day, true,
     [](P p) { return p.U() < 14 && p.id.twoCarsDay(p.id.image, p.car, 0, p.hy); },
     Effect::DisplaceKeepValue, [](P p) { return p.coincides(); }},
    {"horizon-narrow-high-by-night", When::Night, false,
     [](P p) { return !p.f.redBelow && p.y < p.T - 20 && p.w < 50; }},

    // Symmetry of the car and of the band above it.
    {"symmetry-weak-mirror-young", When::Both, false,
     [](P p) { return p.U() < 30 && p.y > 30 && weakMirror(p); }},
    {"symmetry-flat-weak-mirror", When::Day, false,
     [](P p) {
       // Flat and wide, with both mirror scores weak; the band above is held to 0.37, a looser
       // limit than the car's 0.3.
       return p.h < 6 && p.w > 55 && p.y > 30 && p.mirror() < 0.3 && p.mirrorAbove() < 0.37;
     }},
    {"symmetry-swinging-plain-below", When::Day, false,
     [](P p) {
       // Row cy + 30 must stay above H − 10 before the road below is read.
       if (!(p.cy + 30 < p.H - 10 && p.turns() > 35 && p.w >= 91 && p.w <= 139 &&
             p.symmetryAbove() < 0.28))
         return false;
       const int g = p.gray(p.cx, p.bottom);
       // The bottom-centre gray and the gray 30 rows below the box's centre differ by under 15,
       // and the former is above 70: plain, lit road below.
       return std::abs(g - p.gray(p.cx, p.cy + 30)) < 15 && g > 70;
     }},
    {"symmetry-swinging-asymmetric-above-wide", When::Night, false,
     [](P p) {
       // A band above whose symmetry score is near zero in either sign, together with unequal
       // lamps and a dim centre.
       return p.cy + 30 < p.H - 10 && p.turns() > 28 && p.w >= 131 && p.w <= 159 &&
              p.f.innerLights > 1 && std::fabs(p.symmetryAbove()) < 0.1 && p.h > 16 &&
              p.widerLight() - p.narrowerLight() > 7 && p.gray(p.cx, p.cy) < 100;
     }},
    {"symmetry-swinging-asymmetric-above-mid-width", When::Night, false,
     [](P p) {
       return p.cy + 30 < p.H - 10 && p.turns() > 20 && p.w >= 101 && p.w <= 129 &&
              p.f.innerLights > 2 && std::fabs(p.symmetryAbove()) < 0.25 && p.h > 18 &&
              p.widerLight() - p.narrowerLight() > 7 && p.gray(p.cx, p.cy) < 70;
     }},
    {"symmetry-asymmetric-unequal-heights", When::Night, true,
     [](P p) {
       return p.symmetry() < 0.15 && !(p.ov && p.U() > 19) && p.symmetryAbove() < 0.3 &&
              p.heightRatio() < 0.5 && p.h > 12 && p.w < 65;
     },
     Effect::DropAtOnce,
     [](P p) {
       // The stable car ends only when it coincides with the candidate and is young and
       // overlapping, and when either the mismatch beats the best value or that value is under
       // 2.5.
       return p.coincides() && p.U() < 50 && p.ov && (p.mm < p.bestValue() || p.bestValue() < 2.5);
     }},
    {"symmetry-asymmetric-lamps-barely-level", When::Day, false,
     [](P p) {
       // The lamps' vertical spans overlap by at most 2 rows: the higher bottom minus 2 lies above
       // the lower top.
       return p.symmetry() < 0.1 &&
              std::min(bottomOf(p.L), bottomOf(p.R)) - 2 < std::max(p.L.y, p.R.y);
     }},
    {"symmetry-asymmetric-very-unequal-heights", When::Night, true,
     [](P p) {
       return p.symmetry() < 0.1 && p.symmetryAbove() < 0.5 && p.heightRatio() < 0.2 && p.h > 12 &&
              p.w < 65;
     },
     Effect::CountsToOne, [](P p) { return p.coincides(); }},
    {"symmetry-mirror-at-ceiling-wide", When::Day, false,
     [](P p) {
       const float s1 = p.mirror(), s2 = p.mirrorAbove();
       // Both mirror scores sit just above 3: s1 below 3.05 and s2 below 3.7.
       return s1 > 3 && s2 > 3 && p.w > 120 && s1 - 3 < 0.05 && s2 - 3 < 0.7;
     }},
    {"symmetry-weak-mirror-light-inside", When::Night, false,
     [](P p) { return p.further() && p.y > 30 && weakMirror(p); }},
    {"symmetry-black-centre-staggered-lamps", When::Day, false,
     [](P p) {
       // A near-black centre, with one lamp wholly above the other.
       return p.gray(p.cx, p.cy) < 5 && (bottomOf(p.R) < p.L.y || bottomOf(p.L) < p.R.y);
     }},
    {"symmetry-black-centre-flat-high", When::Night, false,
     [](P p) { return p.gray(p.cx, p.cy) < 3 && p.w > 65 && p.y < p.T && p.h < 10; }},
    {"symmetry-black-centre-wide", When::Night, false,
     [](P p) { return p.gray(p.cx, p.cy) < 3 && p.w > 75; }},
    {"symmetry-wide-asymmetric-lit-below", When::Day, false,
     [](P p) {
       const float above = p.symmetryAbove();
       // An above-band score of exactly zero is excluded. The brightness is read at row y + w/2 +
       // h/2, capped at H − 20; for y = 200, w = 120, h = 20 that is row 270.
       return p.w > 100 && p.symmetry() < 0.2 && above < 0.3 && above != 0.0f &&
              p.gray(p.cx, std::min(p.y + p.w / 2 + p.h / 2, p.H - 20)) > 25;
     }},

    // Bright surroundings, the road and the lanes.
    {"bright-glare-beside-below", When::Night, false,
     [](P p) { return (p.U() < 31 || !p.ov) && p.heightRatio() < 0.5 && brightBeside(p); }},
    {"bright-dark-around-right-of-centre", When::Night, false,
     [](P p) {
       // Few bright pixels below and above a wide box reaching more than 60 px right of the
       // meeting point.
       return p.tx > 0 && p.brightBelow() < 3 && p.brightAbove() < 3 && p.w > 75 &&
              p.right - p.tx > 60;
     }},
    {"bright-off-lane-lit-above", When::Night, false,
     [](P p) {
       return !p.f.redBelow && p.ty > 0 && distanceFromLaneD(p.car.rect, truncToInt(p.ty)) > 30 &&
              p.brightAbove() > 0 && p.id.redPixelCount < 5;
     }},
    {"bright-side-lights-dark-top", When::Night, false,
     [](P p) {
       // cx − 10 > 10 keeps the read at column cx − 10, on the box's top row, away from the left
       // edge.
       return p.shadowBelow() && p.nothingBelow() && p.cx - 10 > 10 && p.f.sideLights > 0 &&
              p.w < 60 && p.bottom < p.T && p.U() < 10 && p.gray(p.cx - 10, p.y) < 50;
     }},
    {"bright-shadow-glare-above", When::Night, false,
     [](P p) {
       return p.shadowBelow() && p.nothingBelow() && p.brightAbove() > 15 &&
              !(p.ov && p.U() >= 21) && p.id.redPixelCount < 5;
     }},
    {"bright-shadow-light-in-gap", When::Night, false,
     [](P p) {
       const int sw = p.S().width;
       // `+ 2` on both widths keeps the divisor above zero when no last car exists. For example, w
       // = 58 against a last width of 48 gives 60/50 = 1.2, above 1.1.
       return p.shadowBelow() && p.nothingBelow() && !p.f.likeStable &&
              (p.U() <= 50 || std::abs(p.w - sw) > 4) &&
              !(p.w > 200 && p.ov && p.U() > 50 && std::abs(p.w - sw) < 8) && p.hil() &&
              (p.swingsSimple() >= 6 ||
               static_cast<float>(p.w + 2) / static_cast<float>(p.id.lastCar.rect.width + 2) > 1.1);
     }},
    {"bright-dark-left-lamp-glaring-right", When::Night, false,
     [](P p) {
       // Left lamp centre dark (under 80) while the right lamp centre is near white (over 250).
       return p.f.innerLights > 1 && !p.shadowBelow() && p.f.innerLightsBelow > 1 && p.w > 70 &&
              p.y < 290 && p.T > 285 && p.gray(centreX(p.L), centreY(p.L)) < 80 &&
              p.gray(centreX(p.R), centreY(p.R)) > 250;
     }},
    {"bright-glare-above-off-lane", When::Night, false,
     [](P p) {
       // Any nonzero distance from the lane at the meeting row counts.
       return p.ty > 0 && p.id.redPixelCount < 50 && p.brightAbove() > 15 &&
              !(p.ov && p.U() >= 21) && distanceFromLane(p.car.rect, truncToInt(p.ty)) != 0;
     }},

    // Light areas, how the box is filled, and offsets.
    {"fill-left-lamp-dominates", When::Night, false,
     [](P p) { return p.w < 55 && area(p.L) > 150 && area(p.R) < 50 && p.U() < 10; }},
    {"fill-left-lamp-dominates-slim-box", When::Night, false,
     [](P p) { return p.w < 48 && area(p.L) > 240 && area(p.R) < 70 && p.U() < 7; }},
    {"fill-left-lamp-dominates-left-of-horizon", When::Night, false,
     [](P p) {
       // As in the row above, with a slightly wider box allowed; the box must also end within 10
       // columns right of the horizon column.
       return p.w <= 56 && area(p.L) > 240 && area(p.R) < 75 && p.U() < 7 && p.right < p.hx + 11;
     }},
    {"fill-dark-left-glaring-right-inside", When::Day, false,
     [](P p) {
       // Compares a column 7 px inside the left edge with one 7 px inside the right edge (x + w −
       // 8) on the centre row.
       return p.x < p.W - 20 && p.right > 20 && p.gray(p.x + 7, p.cy) < 100 &&
              p.gray(p.x + p.w - 8, p.cy) > 220;
     }},
    {"fill-mirror-at-ceiling-narrow", When::Both, false,
     [](P p) {
       if (!(p.w < 60)) return false;
       const float s1 = p.mirror(), s2 = p.mirrorAbove();
       // A narrower window than the wide row's: s1 between 3.0 and 3.1, and s2 between 3.0 and
       // 3.07.
       return s1 > 3.0 && s1 < 3.1 && s2 > 3.0 && s2 < 3.07;
     }},
    {"fill-mixed-dark-and-bright", When::Day, true,
     [](P p) { return p.w >= 60 && mixedDarkAndBright(p); }, Effect::Displace,
     [](P p) { return p.coincides() && p.mm < p.bestValue(); }},
    {"fill-few-corners-nothing-below", When::Both, false,
     [](P p) { return p.f.corners < 10 && p.nothingBelow() && (p.f.corners < 5 || !p.night()); }},
    {"fill-wide-swinging-left-of-centre", When::Night, false,
     [](P p) { return p.swingsSimple() > 10 && p.w > 140 && p.tx - p.x > 120; }},
    {"fill-black-centre-row", When::Night, true, blackCentreRow},
    {"fill-wide-flat-few-corners", When::Day, false,
     [](P p) { return p.w > 120 && p.f.corners < 40 && p.h < 10 && p.U() < 8; }},
    {"fill-pavement", When::Day, true,
     [](P p) {
       // Both lamps over 11 wide, and the narrower one at or above pavementFloor(w); w = 150 needs
       // at least 20.
       return p.h < 40 && p.U() < 30 && p.L.width > 11 && p.R.width > 11 &&
              p.narrowerLight() >= pavementFloor(p.w) && p.id.isPavement(p.id.image, p.car);
     },
     Effect::DropAtOnce,
     [](P p) {
       // The drop needs the displacing value to still equal the frame width, and a candidate over
       // 0.6 of the stable width. `+ 1` keeps that divisor nonzero.
       return p.coincides() && p.call.displacingValue == static_cast<float>(p.call.frameWidth) &&
              static_cast<float>(p.w) / static_cast<float>(p.S().width + 1) > 0.6;
     }},

    // The last rows.
    {"last-red-paint-above", When::Day, true, redPaintAbove, Effect::DropAtOnce,
     [](P p) { return p.S().width > 0 && !p.call.best.found && p.overlapsStable(); }},
    {"last-outside-area-of-interest", When::Night, false,
     [](P p) {
       // Tests points 20 px either side of the centre; the row holds only when both lie outside
       // the area.
       return p.S().width < 1 && !isInAreaOfInterest(p.cx + 20, p.cy, p.hx, 1) &&
              !isInAreaOfInterest(p.cx - 20, p.cy, p.hx, 1);
     }},
    {"last-tiny-lamp-no-track", When::Both, false,
     [](P p) {
       // A lamp whose area times 10 is under the box width. For w = 80, a 2 × 3 lamp gives 60 <
       // 80.
       return p.S().width < 1 && p.w > p.W / 10 &&
              (p.lj.height * p.lj.width * 10 < p.w || p.li.height * p.li.width * 10 < p.w);
     }},
    {"last-light-inside-staggered-lamps", When::Night, false,
     [](P p) {
       // Lamps more than 5 rows apart in a narrow box with a further light inside, unless it looks
       // like a track counted over 40 frames.
       return p.further() && !(p.f.likeStable && p.U() > 40) && p.w < 55 &&
              std::abs(p.li.y - p.lj.y) > 5;
     }},
    {"last-light-inside-flat-two-red", When::Night, false,
     [](P p) { return p.further() && p.h < 6 && p.w >= 41 && p.w <= 49 && p.redBlobs() == 2; }},
    {"last-light-inside-flat-one-red", When::Night, false,
     [](P p) {
       return p.further() && p.U() < 30 && p.h < 8 && p.w >= 41 && p.w <= 49 && p.redBlobs() == 1;
     }},
    {"last-light-inside-narrow-one-red", When::Night, false,
     [](P p) { return p.further() && p.h < 7 && p.w < 40 && p.redBlobs() == 1; }},
    {"last-wide-flat-under-tall-track", When::Night, false,
     [](P p) { return p.ov && p.w > 150 && p.h < 8 && p.S().height > 15 && p.S().width < 140; }},
    {"last-small-gap-over-last-car", When::Night, true,
     [](P p) {
       const Cart& c = p.car;
       // The gap must sit more than 10 px from each box edge and cover under 45% of w. For x =
       // 100, w = 50, gapStart 115, gapWidth 20: the margins are 15 and 15, and the ratio is 0.4.
       return p.id.lastCar.rect.width > 0 && c.gapStart - p.x > 10 &&
              (p.x + p.w) - (c.gapStart + c.gapWidth) > 10 && p.w >= 41 && p.w < 54 && p.h < 7 &&
              static_cast<float>(c.gapWidth) / static_cast<float>(p.w) < 0.45 && p.ovLast;
     },
     Effect::Displace, [](P p) { return p.mm < p.bestValue(); }, true},
};

}  // namespace

// The count comes from sizeof, so rows added to kRows are included without further change.
RowTable structureRows() { return RowTable{kRows, sizeof kRows / sizeof kRows[0]}; }

}  // namespace cascade
