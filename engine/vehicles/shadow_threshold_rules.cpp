// The dark threshold's reconciliation: fifteen ordered groups of hand-tuned
// rules that move the road's first estimate T toward the evidence of the
// followed car, the previous result C, a bright or dark road, the lane
// borders and the lane valley L. Every rule that fires writes T at once;
// later rules read the new T, so the order of the rules is part of them.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/primitives/distance_model.h"
#include "engine/vehicles/shadow_threshold.h"

namespace shadow_threshold {

namespace {

// Records a rule that fired (tests) with the T it left.
void note(RuleInputs& in, const char* rule) {
  // Records only when the test vectors are attached. Because `fire` writes T before calling this,
  // the value pushed alongside each id is the T the rule left. Rules that only confirm call this
  // directly, so their entry repeats the unchanged T.
  if (in.fired != nullptr) in.fired->push_back(rule);
  if (in.firedValues != nullptr) in.firedValues->push_back(in.T);
}

// All rules go through here: T is overwritten at once, so every later condition in every group
// sees the new value, not the estimate the group started with.
void fire(RuleInputs& in, const char* rule, int value) {
  in.T = value;
  note(in, rule);
}

// Number of weighted road samples at or below `level`, through `cumulativeAt`. That gives 0 for a
// level of -1 (an unmeasured Bmid or Mc) and the total above 255; with no histogram attached the
// count is 0.
int roadAt(const RuleInputs& in, int level) {
  return in.road != nullptr ? cumulativeAt(*in.road, level) : 0;
}
// Same reading for the detector's last box; used by the lane rules to compare against the box
// area.
int boxAt(const RuleInputs& in, int level) {
  return in.boxHist != nullptr ? cumulativeAt(*in.boxHist, level) : 0;
}
// Same reading for the lane histogram; with L = -1 it yields 0.
int laneAt(const RuleInputs& in, int level) {
  return in.lane != nullptr ? cumulativeAt(*in.lane, level) : 0;
}

// Inclusive on both ends; within(x, 1, 39) accepts 1 and 39.
bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

// Pulls T toward the followed car's darkest gray Nc, the memory C and the road's dark level D,
// through a small phase machine. A rule that fires early can make the group skip the phases after
// it.
void groupFollowedBox(RuleInputs& in) {
  // T is a reference to in.T, not a copy, so each condition below reads whatever the last fired
  // rule wrote. C, D, E and Nc are fixed copies for the whole group.
  const int& T = in.T;
  const int C = in.C, D = in.D, E = in.E, Nc = in.Nc;
  // The group needs a followed box, a measured car maximum and a previous result; otherwise it
  // leaves T untouched.
  if (!(in.W >= 1 && in.carGrayMax != -1 && C != -1)) return;
  // Under a bright sky, a T already within 4 of the car's brightest gray is left alone.
  if (in.mAbove > 135 && std::abs(T - in.carGrayMax) <= 4) return;
  // Snapshot of T on entry, read only by wide-car-started-at-memory, after several rules may have
  // moved T.
  const int T0 = T;
  const bool shadowMode = in.mode == 0;

  if (shadowMode) {
    // Example: C=40, T=20, E=15 gives |C-T|=20 >= 11, so T becomes max(20, 30)=30. The next test
    // then reads |40-30|=10 and does not enter.
    if (std::abs(C - T) >= 11 && E >= 15) fire(in, "far-from-memory-doubles-darkest", std::max(T, 2 * E));
    // Reads T after the rule above, so the two branches can both act in one call.
    if (std::abs(C - T) <= 6) {
      if (std::abs(truncToInt(in.carGrayAvg - static_cast<float>(T))) <= 2)
        fire(in, "car-mean-at-T-keeps-memory", std::max(T, C));
      // T+5 for a sparse, small car; it fires even after car-mean-at-T-keeps-memory, so it stacks
      // on top of C.
      if (in.carFill < 0.7 && in.W <= 49 && T <= 49) fire(in, "sparse-small-car-plus-5", T + 5);
    }
  }

  // The car-minimum phases may jump ahead; `next` is the phase to run next.
  enum Phase { kBelowDark, kNearCarMin, kFarAboveDarkMean, kMemoryAndBridge, kFloors };
  // Every branch below overwrites this, so the phase that actually runs next is kNearCarMin,
  // kFarAboveDarkMean, kMemoryAndBridge or kFloors. The later blocks run only when `next` is at or
  // below their phase.
  Phase next = kBelowDark;
  // A near-black car minimum far below memory (e.g. Nc=10, C=40) jumps straight to the floors at
  // the end, skipping the three phase blocks.
  if (Nc <= 20 && C - Nc >= 25) {
    next = kFloors;
  } else {
    next = kNearCarMin;
    // Only when T is under the road's dark level does the car minimum pick a later phase;
    // otherwise the near-car-min block decides.
    if (T < D) {
      if (T < Nc && Nc <= 49) {
        // Example: T=20, Nc=40 gives T=30; the near-car-min phase is then skipped.
        fire(in, "below-dark-halfway-to-car-min", (T + Nc) / 2);
        next = kFarAboveDarkMean;
      } else if (T < Nc && Nc <= 64) {
        // The lift is 8 for Nc up to 60 and 15 for 61..64. Example: T=20, Nc=62 gives 35; the next
        // test sees 35 <= 41 and floors it to 42.
        fire(in, "below-dark-car-min-to-64-lifts", T + (Nc > 60 ? 15 : 8));
        if (Nc >= 61 && T <= 41) {
          fire(in, "car-min-over-60-floor-42", 42);
          next = kMemoryAndBridge;
        } else if (T >= 61) {
          // A lift that overshot 60 (e.g. T=55, Nc=62 gives 70) is taken back by 10, to 60.
          fire(in, "lifted-over-60-minus-10", T - 10);
          next = kFarAboveDarkMean;
        } else {
          next = kMemoryAndBridge;
        }
      } else if (T < Nc && Nc <= 74) {
        // Car minimum in 65..74 with T above 41 moves on without changing T.
        if (T <= 41) {
          fire(in, "car-min-to-74-floor-42", 42);
          next = kMemoryAndBridge;
        } else {
          next = kFarAboveDarkMean;
        }
      }
    }
  }
  // Runs only when no earlier phase fired and T is above D. When the T < D branch fired nothing, T
  // is still under D, so this block does nothing there.
  if (next <= kNearCarMin && T > D) {
    // Example: Nc=40, T=35, mDark 30 gives T=30.
    if (Nc - T <= 9 && Nc <= 49 && in.mDark < 45)
      fire(in, "car-min-near-T-minus-5", T - 5);
    else if (T - Nc >= 21 && in.frameStartMode == 0 && Nc < D)
      fire(in, "far-above-car-min-to-dark", D);
  }
  // Example: mDark=50, T=110 exceeds 95, so T becomes 45, the truncated mDark-5.
  if (next <= kFarAboveDarkMean && T > in.mDark + 45 && T >= 101)
    fire(in, "far-above-dark-mean", truncToInt(in.mDark - 5));
  if (next <= kMemoryAndBridge) {
    // Outside shadow mode (mode != 0) only the lights rule applies in this phase.
    if (!shadowMode) {
      if (std::abs(Nc - D) <= 3 && Nc < C && std::abs(Nc - T) <= 3)
        fire(in, "lights-car-min-at-dark-plus-10", Nc + 10);
    } else {
      // Tracks whether one of the four chained memory rules fired; the fallback pair below runs
      // only when none did.
      bool fired = true;
      if (std::abs(C - D) <= 4 && Nc < C && C - Nc <= 3) {
        // Example: C=D=30, Nc=28 gives T=43.
        fire(in, "memory-at-dark-car-min-plus-15", Nc + 15);
      } else if (T < 30 && std::abs(C - D) <= 4 && Nc < C && C - Nc <= 7) {
        fire(in, "low-T-memory-at-dark-plus-5", Nc + 5);
      } else if (T < 30 && T < D && T < Nc + 10 && Nc < D &&
                 std::abs(D - Nc) <= 4) {
        fire(in, "low-T-car-min-near-dark-plus-10", Nc + 10);
      } else if (T < 30 && T > C && T > Nc + 15) {
        fire(in, "low-T-above-memory-plus-10", Nc + 10);
      } else {
        fired = false;
      }
      if (!fired) {
        // Takes the smaller of Nc+10 and D, so it never lifts T past the dark level.
        if (std::abs(T - C) <= 14 && std::abs(T - Nc) <= 4 && T < C &&
            std::abs(Nc - D) <= 7 && T < D)
          fire(in, "T-at-car-min-under-dark", std::min(Nc + 10, D));
        else if (std::abs(C - D) <= 14 && Nc < C && C - Nc <= 19)
          fire(in, "memory-near-dark-car-min-below", std::max(Nc + 15, C));
      }
      // These four run whatever the chain above did, each reading the T left by the one before.
      if (in.W >= 61 && !in.isBridge && C - T >= 11) fire(in, "wide-car-keeps-memory", C);
      // Compares the entry T, so it fires only if T started exactly at memory and was driven at
      // least 11 below it.
      if (in.W >= 51 && !in.isBridge && C - T >= 11 && T0 == C) fire(in, "wide-car-started-at-memory", C);
      // On a bridge this overrides every earlier result in the phase with Nc+7.
      if (in.isBridge) fire(in, "bridge-car-min-plus-7", Nc + 7);
      // Example: Nc=20, C=30, T=40 gives (20+30+10)/2=30.
      if (Nc < C && C < T) fire(in, "memory-between-car-min-and-T", (Nc + C + 10) / 2);
    }
  }
  // The floors run in every phase, kFloors included. Example: Nc=2 gives max(12, 15)=15.
  if (shadowMode && in.W >= 1 && std::abs(C - T) >= 4 && Nc <= 6)
    fire(in, "black-car-min-floor", std::max(Nc + 10, 15));
  // Any car minimum above 3 keeps T at least 18; it runs regardless of mode.
  if (T < 18 && Nc > 3) fire(in, "car-seen-floor-18", 18);
}

// Pulls T back toward memory for very dark or very bright followed cars. Only the first matching
// branch applies.
void groupMemory(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, Mc = in.Mc;
  // Excludes a missing memory (-1) and memories under 4.
  if (C < 4) return;
  if (in.mDark < 33 && within(Mc, 1, 9) && in.Nc == 0) {
    // A black car keeps the memory on a long track or a low memory. Otherwise T steps down by 2
    // with a floor of 13, which can also raise T (T=10 gives 13).
    if (std::abs(T - C) <= 1 && (in.trackCount > 5 || C <= 12))
      fire(in, "black-car-keeps-memory", C);
    else
      fire(in, "black-car-steps-down", std::max(T - 2, 13));
  } else if (C - T >= 11 && in.W >= 11 && in.mode == 0 && Mc / 2 > C) {
    // Half the car mean still above memory means the car is bright, and T is sent back to C.
    fire(in, "bright-car-back-to-memory", C);
  } else if (C - T >= 6 && Mc != -1 && T < Mc / 2 && Mc / 2 < C) {
    // Example: C=40, T=20, Mc=60 gives Mc/2=30, which lies between T and C, so T becomes 33.
    fire(in, "half-car-mean-below-memory", Mc / 2 + 3);
  }
}

// In shadow mode, with a followed box whose darkest gray is measured, this lowers a T that sits
// above a black box or black road.
void groupDarkBox(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C;
  if (!(in.mode == 0 && in.W >= 1 && in.Nc >= 1)) return;
  // The same test is re-evaluated at the second rule with the then-current T.
  const bool above = static_cast<float>(T) > in.strip || C < T;
  // Once this sets T=20, the second rule's T >= 31 fails, so at most one of the two fires per
  // call.
  if (above && in.Nc <= 9 && in.D <= 9 && T >= 21) fire(in, "black-box-black-road-20", 20);
  // Returns to C when T is at most 9 above C and the box is 1..29 wide; otherwise it uses 30.
  if (C >= 4 && (static_cast<float>(T) > in.strip || C < T) && in.Nc <= 19 &&
      in.D <= 39 && T >= 31)
    fire(in, "dark-box-down-to-30", C < T && T <= C + 9 && within(in.W, 1, 29) ? C : 30);
}

// Lifts a low T that the hood strip outshines, and replaces a zero T with memory or 15.
void groupStepTowardMemory(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C;
  // The lift step is 4 for a black road with a black car, else 12.
  const int a = in.D <= 9 && within(in.Mc, 1, 24) && in.Nc < 5 ? 4 : 12;
  if (C != -1) {
    // T >= 1 keeps the strip/T ratio defined. Example: T=20, strip=60 gives ratio 3, so T rises by
    // the step.
    if (T >= 1 && std::abs(T - C) >= 6 &&
        in.strip / static_cast<float>(T) > 2.5 && T <= 39)
      fire(in, "bright-strip-lifts-low-T", T + a);
    if (C >= 1 && T == 0) fire(in, "zero-T-takes-memory", C);
  }
  // Reached only when T is still 0, that is, no memory of at least 1.
  if (T == 0) fire(in, "zero-T-without-memory-15", 15);
  // Reads D against the T possibly lifted above.
  if (in.D - T >= 26 && in.Nc >= 31) fire(in, "dark-level-far-above-T", T + 5);
}

// Drops a T that lands on the hood strip or the horizon probe by 8, never below 25. Example: T=31
// gives 25.
void groupHoodStrip(RuleInputs& in) {
  const int& T = in.T;
  if ((roadAt(in, T) >= 201 && in.mode == 2 && T >= 31) ||
      (std::abs(T - in.g) <= 3 && std::fabs(static_cast<float>(T) - in.strip) < 5 &&
       T >= 31))
    fire(in, "T-at-hood-strip-minus-8", std::max(T - 8, 25));
}

// Shadow mode only; compares T with the car's mean gray and with how many road samples lie at or
// below T.
void groupCarStatistics(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, Nc = in.Nc;
  if (in.mode != 0) return;
  if (in.W >= 1 && std::abs(T - C) >= 6) {
    const double avg = in.carGrayAvg;
    // Example: avg=25, T=50 gives 1.6*avg=40, so T=40; avg=10 gives 16, raised to the floor 20.
    if (T > 1.6 * avg && Nc < T - 10 && avg < T - 10 && in.carGrayMax < T &&
        T >= 29) {
      const int v = truncToInt(1.6 * avg);
      fire(in, "T-far-above-car-mean", v > 20 ? v : 20);
    }
    if (roadAt(in, T) > 1000 && in.mAbove > 120 && Nc < C && C < T && Nc >= 16)
      fire(in, "bright-sky-memory-between-car-and-T", (Nc + C) / 2);
  }
  // The T >= 51 test is evaluated once, so the second rule can still fire after the first has
  // dropped T below 51. It re-reads the road count at the new T.
  if (T >= 51) {
    if (roadAt(in, T) > 1800 && in.mAbove > 140) fire(in, "bright-sky-dark-road-minus-13", T - 13);
    if (roadAt(in, T) >= 2201 && in.mAbove > 120) fire(in, "many-dark-samples-minus-13", T - 13);
  }
}

// Floors and dark-level moves for dark roads, each reading the T left by the previous rule.
void groupDarkRoad(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, Nc = in.Nc;
  const float bm = in.bm;
  if (T <= 9 && T < C && T < D) fire(in, "T-under-10-floor-10", 10);
  // Example: C=50, D=45 gives 47 when T is below both.
  if (in.mDark > 45 && within(C, 41, 57) && within(D, 41, 49) && T < std::min(C, D))
    fire(in, "mid-road-between-memory-and-dark", (C + D) / 2);
  if (D < T && T <= 29 && in.Mc <= 24 && Nc <= 18 && D >= 19 && bm < 65)
    fire(in, "dark-road-to-dark-level", D);
  if (D <= 19) {
    // Never raises T. Example: bm=40, D=10 gives max(25, 15)=25, and T becomes min(T, 25).
    if (T >= 30 && bm < 43 && in.mDark < 80)
      fire(in, "black-road-band-minus-15", truncToInt(std::min(static_cast<float>(T),
                                           std::max(bm - 15, static_cast<float>(D + 5)))));
    // Not capped at T, so it can raise it. Example: bm=24, D=14 gives max(9, 19)=19, lifting T=13
    // to 19.
    if (D <= 14 && T >= 13 && bm < 25 && in.mDark < 50 && C <= 19)
      fire(in, "black-road-low-memory-band-minus-15", truncToInt(std::max(bm - 15, static_cast<float>(D + 5))));
    // Also capped at T: max(Nc+5, D+2), but no higher than T.
    if (within(Nc, 6, 14) && Nc < D && T >= 16 && bm < 25 && in.mDark < 30 && C <= 19)
      fire(in, "black-road-dark-car-min", std::min(T, std::max(Nc + 5, D + 2)));
  }
  // A T exactly one under memory, with D at or above it, is snapped back to C.
  if (T == C - 1 && D >= T) fire(in, "one-below-memory-back", C);
}

namespace {
// Fires only when T is exactly 30, and sets it to max(D, 14), at most 15 here. The bright-road
// group calls it twice under different ids, so the second call needs T to be 30 again.
void brightRoadBlackGrid(RuleInputs& in, const char* rule) {
  const int& T = in.T;
  if (T == 30 && in.Nc >= 1 && in.D < T && in.D <= 15 && in.Mc <= 19 &&
      static_cast<float>(in.Nc) < in.bm && in.q <= 2)
    fire(in, rule, std::max(in.D, 14));
}
// T in 31..39 goes to max(D, 26), so it lands in 26..29.
void brightRoadDarkThirties(RuleInputs& in, const char* rule) {
  const int& T = in.T;
  if (within(T, 31, 39) && in.D <= 29 && in.Nc <= 29 && in.bm < 80)
    fire(in, rule, std::max(in.D, 26));
}
}  // namespace

// Uses the bright-road grid (minimum q, bottom centre z) and the box centre Bmid; the helper rules
// run twice at fixed points in the order.
void groupBrightRoad(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, q = in.q, z = in.z;
  if (z >= 81 && q >= 26) {
    // Example: q=30, z=90 gives (120)/2+15=75.
    fire(in, "bright-road-grid-midway", (q + z) / 2 + 15);
    // Reads the T just set, so the midpoint is between C and the grid value.
    if (T < C) fire(in, "bright-road-back-toward-memory", (C + T) / 2);
  }
  // Caps a high T at 25 above the grid minimum, or 30 above it when the centre is very bright (z
  // >= 141).
  if (T >= 91 && T > q + 20) fire(in, "high-T-above-grid-min", z >= 141 ? q + 30 : q + 25);
  // Bmid >= 0 means the centre was measured. With scale 2 the box must be wider than 30, and more
  // than 10 road samples per box column must lie at or below Bmid.
  if (in.Bmid >= 0 && in.W > 60 / in.scale && in.Bmid < T - 25 &&
      roadAt(in, in.Bmid) > 10 * in.W)
    fire(in, "dark-box-centre-midway", (T + in.Bmid) / 2);
  if (T >= 81 && T < in.D && in.D <= 139) fire(in, "high-T-below-dark-level", in.D);
  brightRoadBlackGrid(in, "black-grid-30-to-dark");
  if (within(T, 76, 84) && z >= 121 && in.mAbove > 120 && z - T >= 41)
    fire(in, "bright-centre-plus-5", T + 5);
  brightRoadDarkThirties(in, "dark-road-30s-to-dark");
  brightRoadBlackGrid(in, "black-grid-30-to-dark-again");
  // Example: Mc=20, T=23, bm 15 gives T=20.
  if (in.Mc >= 1 && in.Mc < T && T <= in.Mc + 4 && in.bm < 20) fire(in, "just-above-car-mean-black-band", in.Mc);
  brightRoadDarkThirties(in, "dark-road-30s-to-dark-again");
}

// Compares the followed box's area W*H with the weighted road samples at or below T; only one
// branch applies.
void groupBoxArea(RuleInputs& in) {
  const int& T = in.T;
  const int A = in.W * in.H;
  // Example: T=40, A=2000, road count 1500 leaves an excess of 500 over 300, so T becomes min(45,
  // C).
  if (T >= 51 && A > roadAt(in, T)) fire(in, "box-beyond-dark-samples-plus-5", std::max(T + 5, in.C));
  else if (T < 51 && A - roadAt(in, T) > 300) fire(in, "box-beyond-dark-samples-toward-memory", std::min(T + 5, in.C));
}

// Rules that need the car to have been tracked for several frames; most pull T back to memory C or
// toward the box centre Bmid.
void groupTrack(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, Mc = in.Mc, Nc = in.Nc, W = in.W, H = in.H;
  const int Bmid = in.Bmid, tracks = in.trackCount;
  const float bm = in.bm, mDark = in.mDark;
  // Bmid is -1 when unmeasured; rules comparing T < Bmid then never fire.
  const bool haveBmid = Bmid >= 0;
  // On a track, back to the memory near the car's mean.
  if (tracks >= 4) {
    if (C - T >= 5 && std::abs(C - Mc) <= 2) fire(in, "track-memory-at-car-mean", C);
    if (T < C && C < Mc) fire(in, "track-memory-below-car-mean", C);
    if (tracks >= 9 && std::abs(D - C) <= 4 && std::abs(T - D) >= 4 && C > Mc)
      fire(in, "long-track-memory-at-dark", C);
  }
  // On a long track, T below the car's mean or centre.
  if (C >= 4 && tracks >= 9) {
    // Only the first of the pair applies: a T under both memory and car mean goes to C, one under
    // the box centre goes to C+2.
    if (T < C && T < Mc) fire(in, "long-track-T-below-car-mean", C);
    else if (T < C && T < Bmid) fire(in, "long-track-T-below-box-centre", C + 2);
  }
  // Uses the detector's last box width, not the followed box.
  if (within(T, 14, 19) && D <= 7 && in.box.width >= 61) fire(in, "wide-box-black-road-minus-3", T - 3);
  // A bright T on a long track with many dark road samples steps down.
  if (tracks >= 9 && T >= 71 && H >= 21 && roadAt(in, T) > 1800) {
    // Steps T down by 5 up to three times, re-reading Bmid < T-10 and the count at the new T-5
    // before each step. Example: T=80, Bmid=50 can reach 65.
    for (int i = 0; i < 3 && Bmid < T - 10 && roadAt(in, T - 5) > 1000; ++i)
      fire(in, "long-track-bright-T-steps-down", T - 5);
  }
  // A low T toward the box's centre or mean.
  if (T < D + 10 && Mc <= 29) {
    // Prefers the box centre when it is not far above the car mean and at most 2499 road samples
    // lie at or below it; otherwise falls back to Mc when Mc is low.
    if (T < Bmid && T < Mc) {
      if (Bmid < Mc + 5 && roadAt(in, Bmid) <= 2499)
        fire(in, "low-T-to-box-centre", Bmid);
      else if (Mc >= 0 && roadAt(in, Mc) <= 1499 && Mc <= 19)
        fire(in, "low-T-to-car-mean", Mc);
    }
  } else if (within(T, 16, 24) && D <= 6 && bm < 30 && roadAt(in, T) >= 1501) {
    // Reached only when the low-T test above failed.
    fire(in, "black-road-many-dark-minus-4", T - 4);
  }
  // Flat boxes: the box's centre brightness exists only for boxes at least 21 wide.
  if (tracks >= 9) {
    // Only the first rule of the three that fires applies.
    if (haveBmid && within(T, 41, 59) && within(H, 11, 19) &&
        roadAt(in, Bmid) > 400 && roadAt(in, T) >= 1501)
      fire(in, "flat-box-to-box-centre", Bmid + 5);
    else if (haveBmid && within(T, 31, 39) && T < Mc + 5 && roadAt(in, Bmid) > 400 &&
             H <= 19 && roadAt(in, T) < 1000 && W >= 31)
      fire(in, "flat-wide-box-plus-3", T + 3);
    else if (within(T, 41, 49) && T > Mc + 5 && H <= 9 && roadAt(in, T) >= 1301 &&
             W <= 19 && Mc >= 31)
      fire(in, "flat-narrow-box-to-car-mean", Mc);
  }
  // Black roads on a track keep the memory.
  if (C >= 4) {
    // The three black-road rules each re-read T, but all return T to C, so the later ones need T
    // still above C.
    if (tracks >= 4 && T > C && D <= 9 && Mc < T && C <= 19 && Bmid < T)
      fire(in, "track-black-road-memory", C);
    if (tracks >= 1 && C < T && T <= 19 && bm < 32 && D <= 4 && Mc <= 9 && Mc < T &&
        mDark < 15)
      fire(in, "track-black-night-memory", C);
    if (tracks >= 6 && C < T && T <= 19 && bm < 32 && D <= 6 && Mc <= 14 && Mc < T &&
        mDark < 15)
      fire(in, "track-6-black-night-memory", C);
  }
  // A bright box centre and top, both under T, on a track of 13 or more, with mDark in 41..54 sets
  // T to Bmid.
  if (haveBmid && T >= 31 && tracks >= 13 && Bmid < T && in.Btop < T &&
      roadAt(in, Bmid) >= 201 && mDark > 40 && mDark < 55 && H >= 6)
    fire(in, "long-track-bright-box-centre", Bmid);
  // Tall boxes on a dark road.
  if (tracks >= 1) {
    // These re-test each other's result: after T=max(D, 15), the third still lowers T by 2 if T is
    // at least 16.
    if (D < T && H >= 21 && T >= 16 && mDark < 40) fire(in, "tall-box-dark-road-to-dark", std::max(D, 15));
    if (D < T && C < T && Nc < T - 10 && T <= 99 && Mc <= 99) fire(in, "track-T-above-memory-and-car", C);
    if (H >= 21 && T >= 16 && mDark < 40) fire(in, "tall-box-dark-road-minus-2", T - 2);
  }
  // A high memory against the box's area and width.
  if (C >= 41) {
    // A is the followed box's area again, for the high-memory rules.
    const int A = W * H;
    if (A - roadAt(in, T) >= 1301) {
      // Raises t from C, one level at a time, while the road samples at or below t, plus 300, fall
      // short of A; the loop stops at 100.
      int t = C;
      while (t < 100 && roadAt(in, t) + 300 < A) ++t;
      // T is now at least C, so d below is at most 0 and neither wide-box rule can follow.
      fire(in, "box-beyond-dark-samples-raise-memory", t);
    }
    // Computed after the rule above, from the current T.
    const int d = C - T;
    if (d >= 21 && W >= 61 && tracks >= 5)
      fire(in, "wide-box-far-below-memory-plus-6", T + 6);
    else if (d >= 11 && W >= 61 && tracks >= 5 && A - roadAt(in, T) >= 201)
      fire(in, "wide-box-below-memory", C);
    // For a wide box on a long track under a bright horizon, T is floored at 60; otherwise the
    // dark-grid rule may drop T by 10.
    if (W >= 61 && tracks >= 9 && in.g >= 101) {
      if (T <= 59) fire(in, "wide-box-bright-horizon-60", 60);
    } else if (T <= 59 && in.q <= 19 && roadAt(in, T) > A && H >= 16) {
      fire(in, "dark-grid-many-dark-minus-10", T - 10);
    }
  }
  if (C >= 6 && W >= 1 && T <= 29 && C >= 36 && D >= 51) fire(in, "dark-T-bright-road-memory", C);
  if (C <= 14 && Mc <= 19 && D <= 4 && C < T && T <= 19) fire(in, "black-road-low-memory", C);
  // Example: D=30 gives max(30, 40)=40.
  if (C >= 49 && T >= 51 && bm < 70 && Nc <= 14 && D <= 49)
    fire(in, "high-memory-black-car-to-dark", std::max(D, 40));
}

// Derives the lane-border level G (and its first value G0) that the later groups read, and may set
// T from it.
void groupLaneBorders(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D;
  float& G = in.G;
  // With a lane top found, G starts at the lane threshold; otherwise it starts at T.
  G = in.topY > 0.0f ? static_cast<float>(in.laneLevel) : static_cast<float>(T);
  // G0 keeps the value before the corrections below; later groups read both G and G0.
  in.G0 = G;
  // A very dark lane level under a bright bottom centre, on a non-dark road, is replaced by T.
  if (G < 20 && T >= 31 && D >= 26 && in.bottomCentre80 >= 81) G = static_cast<float>(T);
  const int last = in.lastLaneThreshold;
  // A lane level that jumps 16 or more from last call's, while T and C both stay within 4 of it,
  // is held. Example: last=40, G=60, T=42, C=38 gives G=40.
  if (in.W >= 1 && G > 0 && last >= 1 && std::abs(truncToInt(G - last)) >= 16 &&
      std::abs(T - last) <= 4 && std::abs(C - last) <= 4)
    G = static_cast<float>(last);
  // Only a lane level just below D, by less than 25, with a lane top, is used, and only when above
  // 40 or at least 10 under bm.
  if (D - G < 25 && D > G && in.topY > 0.0f && G > 0 && (G > 40 || G < in.bm - 10)) {
    if (G > 50) {
      // Example: G=60, T=40 gives 50.
      fire(in, "lane-level-over-50-midway", truncToInt((G + T) * 0.5));
    } else if (!(std::abs(T - C) <= 7 && in.trackCount >= 9 && T < G && C < G)) {
      // Reached unless the track is long and T and C sit close together below G.
      if (T < C && C < G) fire(in, "lane-level-above-memory-to-memory", C);
      else fire(in, "lane-level-under-dark", truncToInt(G));
    }
  }
  if (in.bm > 80 && C <= 44 && T < C && in.trackCount >= 51) fire(in, "bright-band-long-track-memory", C);
  if (within(C, 21, 24) && in.Mc <= 21 && D <= 15 && in.W >= 26) fire(in, "memory-low-20s-22", 22);
  // Stores G after its corrections, not T, as the next call's reference at the jump test; `in` is
  // kept across calls.
  in.lastLaneThreshold = truncToInt(G);
  // Runs after the store, so it changes T but not the remembered lane level.
  if (in.bm < 25 && D <= 9 && in.Mc <= 9) fire(in, "black-band-to-dark", D);
}

// Rules for bright probes under the last box and for high T with small boxes; they read the G
// written by the lane-border group.
void groupBrightBox(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, bw = in.box.width;
  if (in.trackCount >= 5 && in.bm > 20 && C >= 11 && in.p4 >= 21) fire(in, "bright-below-box-memory", C);
  if (in.trackCount >= 101 && T < C && T < in.G && T <= 19) fire(in, "very-long-track-below-lane-level", C);
  // Floor: any T of 4 or less becomes 5.
  if (T <= 4) fire(in, "floor-5", 5);
  // Example: D=100, G=110 gives T=105.
  if (in.D >= 86 && bw >= 1 && in.G > 90 && T <= 69)
    fire(in, "bright-road-dark-lane-midway", truncToInt((in.D + in.G) * 0.5));
  if (within(T, 101, 109) && within(bw, 1, 24)) fire(in, "small-box-100s-plus-7", T + 7);
  // The width test is at working scale: with scale 2, wider than 40.
  if (in.fillRatio < 0.7 && in.p4 >= 126 && C >= 91 && bw > 80 / in.scale)
    fire(in, "bright-below-sparse-box-110", std::max(C, 110));
  if (C >= 101) {
    if (within(T, 91, 99) && within(bw, 1, 24)) fire(in, "small-box-90s-memory", C);
    else if (within(T, 91, 105) && T < C && within(bw, 1, 19)) fire(in, "small-box-under-memory-plus-5", C + 5);
  }
  // Also scaled: with scale 2, narrower than 20. Of the three, only the first whose probe and
  // car-minimum thresholds hold applies, the brightest first.
  if (bw >= 1 && bw < 40 / in.scale && T >= 101 && C >= 101) {
    if (in.p10 >= 151 && in.Nc >= 96) fire(in, "bright-below-small-box-140", 140);
    else if (in.p10 >= 141 && in.Nc >= 91) fire(in, "bright-below-small-box-130", 130);
    else if (in.p10 >= 136 && in.Nc >= 91) fire(in, "bright-below-small-box-125", 125);
  }
}

namespace {
// A bright road ahead lifts T toward a share of the median.
void brightAheadMedianShare(RuleInputs& in, const char* rule) {
  // Integer shares: M=150 gives 105, M=120 gives 72, and M under 106 leaves T as is.
  const int M = in.M;
  if (M >= 141) fire(in, rule, 70 * M / 100);
  else if (M >= 106) fire(in, rule, 60 * M / 100);
}
}  // namespace

// Long sequence of single-rule checks on the probe grays around the last box and the picture
// bottom, the median M, the lane levels G and G0, and the track length. Each reads the T left by
// the one before.
void groupRoadAndBoxProbes(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, M = in.M, Mc = in.Mc, Nc = in.Nc, q = in.q;
  const int bw = in.box.width, bh = in.box.height, tracks = in.trackCount;
  const float mDark = in.mDark, G = in.G, G0 = in.G0;
  const int viewH = in.viewH, s = in.scale;
  // True when the probe row 10/s under the box's bottom row stays above the picture's last 10
  // rows. Example: s=2, y=100, bh=40, viewH=240 gives 144 < 230.
  const bool p10Inside = in.box.y + bh - 1 + 10 / s < viewH - 10;
  // Bright below the box on a long track.
  if (tracks >= 21 && bw >= 1 && in.box.y + bh + 4 < viewH - 10) {
    // The second rule reads the T the first may have set to C, so after it fires T <= 29 usually
    // fails.
    if (C >= 46 && T <= 39 && D >= 46 && in.p10 >= 91) fire(in, "bright-below-box-memory-46", C);
    if (C >= 31 && T <= 29 && D >= 31 && in.p10 >= 91) fire(in, "bright-below-box-memory-31", C);
  }
  // The dark centre test passes either with pc under 50 or with a nonzero edge probe.
  if (within(bw, 1, 39) && D <= 49 && C <= 59 && T >= 61 &&
      (in.pc < 50 || in.pcEdge != 0))
    fire(in, "narrow-box-dark-centre-memory", C);
  // Bright road ahead: the second pass widens the box condition to boxes up to 19 wide and
  // asks for T well below the previous result instead of T <= 69.
  if (mDark > 30 && in.b40 >= 81 && in.b80 >= 81) {
    // Both can fire in one call; the second reads the share the first set. Example: M=150, T=60
    // gives 105, then the second needs T < C-20.
    if (bw == 0 && T <= 69) brightAheadMedianShare(in, "bright-ahead-no-box-median-share");
    if (bw <= 19 && T >= 51 && T < C - 20) brightAheadMedianShare(in, "bright-ahead-narrow-box-median-share");
  }
  // Bright roads and a T near the memory.
  if (tracks >= 21 && T >= 81 && C >= 81 && M >= 131 && mDark > 110 && G > 90)
    fire(in, "bright-road-high-T-90", std::max(T, 90));
  if (tracks >= 11 && C >= 81 && within(T, 61, 69) && mDark > 100 && in.b40 >= 121 &&
      in.b80 >= 101 && M >= 111 && G > 80)
    fire(in, "bright-road-60s-memory", C);
  if (tracks >= 21) {
    // Example: C=45, T=42 gives T=50.
    if (T < C && C <= T + 4 && in.b80 >= 91 && within(C, 41, 49)) fire(in, "just-below-memory-40s-plus-5", C + 5);
    if (C - T >= 9 && within(C, 21, 29) && T <= 19 && in.b80 >= 66) fire(in, "far-below-memory-20s", C);
  }
  if (bw >= 1 && T >= 36 && T < C && within(C, 46, 51) && G > 45 && M >= 81 &&
      in.b80 >= 81)
    fire(in, "box-below-memory-46-51", C);
  // Lowers a T that sits at least 9 above memory back to C when the lane level and middle probe
  // are dark.
  if (T - C >= 9 && T >= 86 && G < 80 && in.pm <= 69) fire(in, "high-T-dark-centre-memory", C);
  if (T < C && within(bw, 1, 19) && T < D && D <= T + 14 && D <= 39 && within(C, 26, 39) &&
      std::abs(C - D) <= 4)
    fire(in, "narrow-box-under-dark-memory", C);
  // The car's darkest gray and black roads.
  if (tracks >= 21 && in.W >= 1 && T <= 39 && G > 38 && in.b80 >= 71 &&
      in.shadowBoxLeft >= 36)
    fire(in, "bright-left-of-car-40", 40);
  // Example: T=15 with everything black (Nc, D <= 4; M <= 17) gives 8.
  if (Nc <= 4 && D <= 4 && within(T, 11, 17) && C <= 19 && M <= 17 && G < 20)
    fire(in, "black-everything-8", 8);
  if (C <= 49 && bw >= 27) {
    // A is the last box's area, compared with road samples at or below Nc+10.
    const int A = bw * bh;
    // Only one applies. Example: Nc=30, T=55 gives 45; with T=45 the second branch gives 38.
    if (T > Nc + 20 && Nc >= 26 && roadAt(in, Nc + 10) > A) fire(in, "car-min-far-below-plus-15", Nc + 15);
    else if (T > Nc + 10 && Nc >= 26 && roadAt(in, Nc + 10) > 2 * A) fire(in, "car-min-below-plus-8", Nc + 8);
  }
  if (tracks >= 21) {
    // Only one of the two applies: a very high T is capped at 100, or a very low T just under
    // memory goes back to C.
    if (Nc <= 79 && T >= 106 && C <= 104) fire(in, "long-track-very-high-100", 100);
    else if (T <= 14 && T < C && C <= T + 2) fire(in, "long-track-very-low-memory", C);
  }
  if (tracks == 0 && D >= 66 && G > 75 && M >= 91 && within(T, 51, 69)) fire(in, "no-track-bright-road-70", 70);
  // Bright roads by the median and the lane level.
  if (tracks >= 6 && D >= 71 && G > 80 && M >= 101 && within(T, 66, 79) && mDark > 110)
    fire(in, "bright-road-60s-70s-80", 80);
  if (tracks >= 21 && D >= 81 && G > 85 && M >= 111 && within(T, 81, 89)) fire(in, "bright-road-80s-90", 90);
  if (D >= 51 && G0 > 50 && mDark > 100 && M >= 101 && within(T, 31, 39)) fire(in, "bright-lane-30s-50", 50);
  // With no lane top, a low bottom probe under a box that ends more than 40 rows above the
  // picture's end sets D+5.
  if (in.topY <= 0.0f && bw >= 1 && D <= 14 && within(T, 21, 29) && in.b80 <= 29 &&
      in.box.y + bh - 1 < viewH - 40)
    fire(in, "no-lane-dark-below-box", D + 5);
  // Caps a high T at 80 when the lane level and grid are dark.
  if (T >= 86 && G0 < 85 && mDark < 110 && q <= 49) fire(in, "high-T-dark-grid-80", 80);
  // Long tracks, dark grids and textured bright roads.
  if (tracks >= 21) {
    if (T <= 9 && q >= 6 && C >= 36 && mDark > 45 && Mc >= 21 && D >= 21 && M >= 51)
      fire(in, "long-track-black-T-to-dark", std::max(D, 25));
    if (T >= 51 && q <= 19 && mDark < 70 && Mc <= 49 && in.pm <= 37)
      fire(in, "long-track-dark-car-45", std::max(Mc, 45));
  }
  // The same idea for a box and T >= 101, capped at 90.
  if (bw >= 1 && T >= 101 && G0 < 90 && mDark < 120 && q <= 49) fire(in, "box-high-T-dark-grid-90", 90);
  if (bw == 0 && T <= 89 && mDark > 120 && D >= 91 && M >= 111 && in.b160 >= 116)
    fire(in, "no-box-bright-road-100", 100);
  if (bw >= 1 && T <= 54 && within(C, 71, 79) && mDark > 110 &&
      (Mc > 60 || in.pm >= 49))
    fire(in, "memory-70s-bright-road", C);
  // Only one of the two applies: T in 131..139 goes to 145, or T in 141..149 goes to 152.
  if (within(T, 131, 139) && G0 > 140 && Mc >= 121 && in.roadTexture > 4.0 && mDark > 150)
    fire(in, "textured-bright-145", 145);
  else if (within(T, 141, 149) && G0 > 150 && Mc >= 136 && in.roadTexture > 4.0 &&
           mDark > 160)
    fire(in, "textured-bright-152", 152);
  // A T in the thirties above the dark mean drops by 5 when grid, car and road are dark.
  if (within(T, 31, 39) && T > mDark && q < T - 10 && Mc <= 29 && D <= 29 && M <= 49)
    fire(in, "thirties-above-dark-mean-minus-5", T - 5);
  // A dark T under a high memory.
  if (tracks >= 21) {
    // Both return T to C, so the second needs C <= 29 to be reachable after the first fires;
    // otherwise its T test fails.
    if (T <= 9 && C >= 36 && mDark > 30 && q >= 21 && Mc >= 31 && D >= 31) fire(in, "long-track-T-under-10-memory", C);
    if (T <= 29 && C >= 39 && mDark > 50 && Mc >= 56 && D <= 29 && M >= 66) fire(in, "long-track-dark-T-bright-car-memory", C);
  }
  if (bw >= 1 && T <= 34 && C >= 46 && Mc >= 46 && D >= 36 && M >= 81 && G0 > 45)
    fire(in, "box-dark-T-bright-road-memory", C);
  if (tracks >= 9) {
    // Example: C=42 gives 45.
    if (bw >= 21 && T <= 39 && C >= 41 && Mc >= 51 && D >= 31 && M >= 81 && G0 > 45)
      fire(in, "wide-box-dark-T-memory-45", std::max(C, 45));
    // Each of the three narrow-box rules sets T to C, and the next re-tests with that value.
    if (bw <= 29) {
      if (C <= 79 && T >= 101 && D <= 89 && q <= 79) fire(in, "narrow-box-100s-memory", C);
      if (C <= 84 && T >= 96 && D <= 94 && q <= 79 && M <= 124 && Mc <= 89 && mDark < 125)
        fire(in, "narrow-box-90s-memory", C);
      if (C <= 99 && T >= 106 && D <= 99 && q <= 104 && M <= 124 && mDark < 130 &&
          in.b20 <= 109)
        fire(in, "narrow-box-105s-memory", C);
    }
    // Returns a T at least 21 above memory to C when the grid is dark.
    if (T - C >= 21 && T >= 76 && M <= 99 && q <= 29) fire(in, "far-above-memory-dark-grid", C);
  }
  // Example: b20=100 gives min(70, 80)=70.
  if (in.bigBlobHold >= 1 && T >= 101) fire(in, "big-blob-hold-bright-bottom", std::min(in.b20 - 30, 80));
  // Uses G0, the lane level before the border corrections.
  if (within(T, 36, 49) && T < C && D < C && M > 2 * T && T + 20 < mDark && G0 > T)
    fire(in, "dark-T-below-memory-lane-level", truncToInt(G0));
  // A bright bottom of the picture and short tracks.
  if (tracks >= 21 && T < C && in.b80 >= 91 && within(C, 51, 69) && G0 > T && C - T <= 9)
    fire(in, "long-track-bright-bottom-memory-plus-5", C + 5);
  if (tracks >= 16 && T < C && in.b80 >= 91 && within(C, 76, 84) && M >= 111 &&
      C - T >= 40 && Mc - T >= 31)
    fire(in, "bright-bottom-far-below-memory", C);
  // Only one of the last pair applies, the very bright road first.
  if (tracks >= 7) {
    if (T < C && in.b80 >= 121 && within(C, 71, 84) && G0 > T && C - T <= 9)
      fire(in, "very-bright-bottom-memory-plus-5", C + 5);
    // Floors T at 90 on a very bright road; the rule after it can then raise it to 100.
    if (T <= 89 && in.b80 >= 141 && M >= 131 && mDark > 125 && G0 > 90) fire(in, "very-bright-road-90", 90);
    if (T <= 99 && in.b80 >= 146 && M >= 141 && mDark > 135 && G0 > 95)
      fire(in, "very-bright-road-100", 100);
    else if (T <= 49 && C >= 71 && in.b80 >= 91 && M >= 101 && mDark > 50)
      fire(in, "bright-bottom-high-memory-70", 70);
  }
  // Started in mode 2, with a very long track, a low T returns to a high memory.
  if (tracks >= 101 && in.frameStartMode == 2 && T <= 19 && C >= 81) fire(in, "lights-start-low-T-memory", C);
  if (tracks >= 1) {
    // A high T on a dark road with a dark car is lowered to 55.
    if (T >= 71 && D <= 29 && M <= 89 && mDark < 70 && Mc <= 59 && Nc <= 29)
      fire(in, "dark-road-high-T-55", 55);
    // Both send T to C; once the first fires, T <= 19 holds only if C does.
    if (C >= 26 && T <= 19 && mDark > 38 && M >= 58) fire(in, "low-T-bright-median-memory", C);
    if (tracks >= 5 && C >= 26 && T <= 19 && mDark > 38 && M >= 51) fire(in, "track-low-T-median-memory", C);
  }
  // Scaled to full resolution: with s=2, boxes up to 14 wide; bw=0 also passes.
  if (C - T >= 6 && tracks >= 2 && s * bw <= 29) fire(in, "narrow-box-below-memory", C);
  // Example: T=10 gives 18.
  if (bw >= 1 && p10Inside && T <= 14 && M >= 61 && mDark > 35 && in.p10 >= 31)
    fire(in, "bright-below-box-low-T-plus-8", T + 8);
}

// Further single checks, on the lane-top and box-top probes and the picture centre; a few chains
// let a fired rule skip the ones after it.
void groupLaneTopProbes(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, M = in.M, Mc = in.Mc, Nc = in.Nc, q = in.q;
  const int bw = in.box.width, tracks = in.trackCount, s = in.scale;
  const float mDark = in.mDark, G = in.G, G0 = in.G0;
  // Same test as in the probe group: the row 10/s below the box must stay inside the picture's
  // last 10 rows.
  const bool p10Inside = in.box.y + in.box.height - 1 + 10 / s < in.viewH - 10;
  // Black lane steps and bright under the box.
  if (tracks == 0 && T >= 61 && mDark < 60 && q <= 19 && D <= 19 && in.v <= 39)
    fire(in, "no-track-black-lane-step-35", 35);
  // Example: Mc=50 gives min(50, 35)=35.
  if (bw >= 1 && p10Inside && T <= 24 && in.p10 >= 101 && Mc >= 31 && mDark > 50)
    fire(in, "bright-below-box-low-T-to-car-mean", std::min(Mc, 35));
  if (tracks >= 6 && bw >= 1 && p10Inside && C >= 29 && within(T, 29, 34) &&
      in.p10 >= 101 && Mc >= 34 && mDark > 50)
    fire(in, "bright-below-box-30s-to-car-mean", std::min(Mc, 35));
  // The car's brightness against the road's.
  if (bw >= 1) {
    // With s=2, boxes narrower than 30.
    if (bw < 60 / s && C - T >= 21 && Mc > C && M >= 141) fire(in, "small-box-far-below-memory", C);
    if (tracks >= 11) {
      if (within(T, 31, 39) && Mc > T + 10 && M >= 71 && D > T && mDark > 65)
        fire(in, "bright-car-30s-plus-5", T + 5);
      if (within(T, 56, 64) && Mc > T + 10 && M >= 86 && mDark > 65 && in.pm >= 76)
        fire(in, "bright-car-60s-75", std::max(T + 5, 75));
    }
    // Example: Nc=130 gives 110.
    if (Nc >= 121 && M >= 141 && Mc >= 141 && in.bm > 100 && C >= 81)
      fire(in, "bright-car-bright-road-car-min-minus-20", Nc - 20);
    if (M >= 91 && Mc >= 61 && in.bm > 90 && in.b90 >= 91 && T <= 49 && G > 80)
      fire(in, "bright-road-low-T-55", 55);
  }
  if (tracks >= 51 && within(T, 46, 54) && in.b80 >= 101 && within(C, 46, 54) && G0 > 65 &&
      Mc >= 46 && M >= 101 && D >= 36 && mDark > 50 && in.p10 >= 121 && in.pm > T)
    fire(in, "long-track-bright-50s-plus-10", T + 10);
  // Bright box sides and bottom: a rule that fires may skip the ones after it.
  bool skip7 = false, skip8 = false;
  if (bw >= 1) {
    // Either side probe at 24 or above counts.
    const bool edge24 = in.pa >= 24 || in.pb >= 24;
    if (T <= 29 && Mc >= 23 && mDark > 45 && in.roadLuma > 35 && edge24)
      fire(in, "bright-box-sides-plus-6", T + 6);
    if (within(T, 61, 79) && Mc >= 74 && in.roadLuma > 50 && in.b80 >= 101 &&
        (in.pa >= 66 || in.pb >= 66)) {
      // Sets both flags, so neither of the two bright-bottom rules after it runs; the plus-6 rule
      // above sets none.
      fire(in, "bright-box-sides-80", 80);
      skip7 = skip8 = true;
    }
  }
  if (!skip7 && within(T, 25, 34) && in.b90 >= 36 && mDark > 43 && (Mc >= 66 || G0 > 30)) {
    // Skips only the bright-lane-30s rule.
    fire(in, "bright-bottom-20s-35", 35);
    skip8 = true;
  }
  if (!skip8 && within(T, 33, 39) && G0 > 48 && in.b90 >= 56 && mDark > 54 &&
      (q > 24 || D >= 30))
    fire(in, "bright-lane-30s-42", 42);
  // The box's top row.
  if (tracks >= 101 && within(T, 36, 41) && C <= 36 && q <= 27 && D <= 27) fire(in, "very-long-track-dark-grid-memory", C);
  // Raises T to 70 under a bright bottom when there is no track or the car is bright.
  if ((tracks == 0 || Mc >= 61) && in.b70 >= 101 && T <= 59) fire(in, "bright-bottom-70", 70);
  if (bw >= 1) {
    // pt is the last box's top-row probe. In mode 2, a top more than 20 under T lowers T by 20.
    if (in.frameStartMode == 2 && in.pt < T - 20) fire(in, "dark-box-top-lights-start-minus-20", T - 20);
    if (in.frameStartMode == 0) {
      // Example: T=50, pt=30, Mc=40 gives 40.
      if (Mc < T && in.pt < T - 15) fire(in, "dark-box-top-minus-10", T - 10);
      if (bw >= 101 && in.pt < T - 5 && within(T, 36, 49) && mDark < 55 && Nc <= 34)
        fire(in, "very-wide-dark-top-minus-5", T - 5);
    }
  }
  // Example: G0=40 gives 35.
  if (tracks == 0 && bw == 0 && D <= 14 && mDark < 55 && G0 < 60 && T >= 61)
    fire(in, "no-box-black-road-lane-level", truncToInt(G0 - 5));
  // Wide boxes with their top row against the memory.
  if (in.frameStartMode == 0) {
    if (T < C && bw >= 91 && std::abs(in.pt - C) <= 2 && T < mDark && Nc <= 34 && T <= 21)
      fire(in, "wide-box-top-at-memory", C);
    if (bw >= 76) {
      // Both send T to C; the second re-tests T in 31..39 with that value.
      if (in.pt < T - 5 && within(T, 31, 39) && mDark < 50 && Nc <= 24) fire(in, "wide-box-dark-top-memory", C);
      if (in.pt15 < T - 5 && within(T, 31, 39) && mDark < 50 && Nc <= 24) fire(in, "wide-box-dark-top15-memory", C);
    }
    // A bright row 15 above the box top lifts T by 7.
    if (bw >= 41 && (q > 24 || D >= 28) && in.pt15 > T + 20 && within(T, 31, 39) &&
        mDark > 50 && Nc >= 26)
      fire(in, "box-bright-top15-plus-7", T + 7);
  }
  // High T without a box, and the picture's centre.
  if (tracks == 0 && bw == 0 && in.missCount >= 11 && T > C && T >= 81 && D <= 59 &&
      mDark < 75)
    fire(in, "no-box-missed-high-T-73", 73);
  // Example: T=75 on a dark scene with a wide box gives 68.
  if (in.frameStartMode == 0 && bw >= 41 && T > C && T >= 71 && D <= 59 && mDark < 75 &&
      Nc <= 59 && q <= 54 && C <= 77)
    fire(in, "wide-box-high-T-68", 68);
  // These chain: T=40 with mid=30 becomes 35, and the next rule can then take it to 28 if mid15 <=
  // 39.
  if (within(T, 36, 44) && (in.mid < 45 || in.mid10 <= 44)) fire(in, "dark-picture-centre-35", 35);
  if (within(T, 32, 44) && in.mid15 <= 39) fire(in, "dark-above-centre-28", 28);
  // T in 46..49 plus 3 lands in 49..52, inside the next small-box rule's range, so both can fire.
  if (within(bw, 1, 24) && in.pm >= 41 && within(T, 46, 49)) fire(in, "small-box-bright-centre-plus-3", T + 3);
  // The lane-top probe 36 rows down must stay above the picture's last 10 rows.
  if (in.topY > 0.0f && truncToInt(in.topY) + 36 < in.viewH - 10 && bw == 0 &&
      within(T, 39, 44) && D <= 29 && mDark < 50 && in.laneTop36 <= 25)
    fire(in, "no-box-dark-lane-top-35", 35);
  if (within(bw, 1, 24) && in.pm >= 56 && within(T, 46, 52)) fire(in, "small-box-brighter-centre-58", 58);
  // Example: C=42, T=30 gives 36.
  if (tracks >= 101 && C - T >= 9 && T <= 39 && within(C, 39, 44))
    fire(in, "very-long-track-halfway-to-memory", (T + C) / 2);
  // By the box width, only the first rule that fires.
  if (within(bw, 1, 99)) {
    // In each width band only the first rule of its chain applies, except the 140..199 band, where
    // both rules may fire.
    if (q <= 12 && D <= 21 && mDark < 40 && Nc <= 16 && within(T, 25, 29))
      fire(in, "narrow-box-black-grid-20s", std::max(T - 6, 23));
    else if (q <= 14 && D <= 21 && mDark < 40 && Nc <= 21 && within(T, 31, 37))
      fire(in, "narrow-box-black-grid-minus-6", T - 6);
    else if (q <= 16 && D <= 21 && mDark < 50 && Nc <= 19 && within(T, 31, 37))
      fire(in, "narrow-box-dark-grid-26", std::min(T - 6, 26));
    else if (q <= 19 && D <= 21 && mDark < 50 && Nc <= 24 && within(T, 31, 37))
      fire(in, "narrow-box-dark-grid-28", std::max(T - 6, 28));
    else if (q <= 17 && D <= 21 && Nc <= 24 && within(T, 31, 37))
      fire(in, "narrow-box-grid-17-28", std::max(T - 5, 28));
  } else if (within(bw, 100, 139)) {
    // Example: T=35 on a black grid gives 30.
    if (q <= 14 && D <= 21 && Nc <= 21 && within(T, 31, 37))
      fire(in, "wide-box-black-grid-minus-5", T - 5);
    else if (T <= 21 && tracks >= 51 && (C >= 29 || (T <= 19 && C >= 21)))
      fire(in, "wide-box-low-T-memory", C);
  } else if (within(bw, 140, 199)) {
    if (T <= 21 && tracks >= 51 && (C >= 29 || (T <= 19 && C >= 21))) fire(in, "wider-box-low-T-memory", C);
    // Reads the T the previous rule may have set to C.
    if (T <= 29 && C >= 31 && tracks >= 91) fire(in, "wider-box-long-track-memory", C);
  }
  // Takes the probe 10 rows below the lane top plus 5, when the probe 5 rows down is dark and T is
  // high.
  if (in.topY > 0.0f && bw == 0 && in.laneTop5 <= 54 && T >= 66)
    fire(in, "no-box-dark-lane-top-high-T", in.laneTop10 + 5);
}

// Decides between T and the lane valley L: confirmations, fill tests of the last box, and a hold
// that persists across calls. Finally L overrides T unless one of them kept it.
void groupLaneLastWord(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, L = in.L, Nc = in.Nc, q = in.q;
  const int bw = in.box.width, tracks = in.trackCount;
  const float mDark = in.mDark;
  // A is the last box's area; fillA scales it by the fill ratio for the fill comparisons.
  const double A = static_cast<double>(bw) * in.box.height;
  const double fillA = A * in.fillRatio;
  // Without a lane level (L = -1) nothing of the lane or the box lies at or
  // below L, so the sparse-lane keep and the box-full-at-T rule read a count
  // of 0 there and may fire; the rules that need a dense lane or box at L ask
  // for a lane level first.
  const bool haveL = L >= 0;
  // F marks a lane confirmation (it also forms X below); done marks that T is settled and keeps
  // the lane valley from overriding it.
  bool F = false, done = false;

  // The lane confirmations: one that fires sets F and passes on to the sparse-lane rule.
  if (in.frameStartMode == 0 && bw >= 41 && tracks >= 6 && T == C) {
    // Only one of the four confirmations applies, and all need T equal to C: two leave T as is,
    // one sets C-5, and one notes any road.
    if (T >= 56 && D <= 29 && mDark < 60 && Nc <= 34 && q <= 29 && C <= 69 && L >= 61) {
      F = true;
      note(in, "lane-60-confirms-memory");
    } else if (T >= 61 && D <= 29 && mDark < 70 && Nc <= 29 && q <= 29 && C <= 69 &&
               L >= 76) {
      F = true;
      note(in, "lane-75-confirms-memory");
    } else if (T >= 71 && D <= 49 && mDark < 70 && Nc <= 44 && q <= 39 && C <= 89 &&
               L >= 91) {
      F = true;
      fire(in, "lane-90-memory-minus-5", C - 5);
    } else if (T >= 56 && D <= 39 && Nc <= 44 && q <= 29 && C <= 69 && L >= 76) {
      F = true;
      note(in, "lane-75-confirms-any-road");
    }
  }
  // Example: C=30 gives 35.
  if (!F && T <= 34 && within(L, 26, 29) && bw <= 59 && mDark > 60 && Nc >= 26) {
    F = true;
    fire(in, "lane-high-20s-memory-plus-5", C + 5);
  }
  // Only when no earlier confirmation set F; on a bright road T goes to C, on a dark one to 70.
  if (!F && in.frameStartMode == 0 && bw >= 71 && tracks >= 6 && T >= C && T >= 71) {
    if (D <= 59 && mDark > 120 && Nc <= 49 && q <= 49 && C <= 74 && L >= 81) {
      F = true;
      fire(in, "bright-road-lane-80-memory", C);
    } else if (D <= 39 && Nc <= 39 && q <= 39 && T <= 84 && L <= 84) {
      F = true;
      fire(in, "dark-road-high-T-70", 70);
    }
  }
  if (!F && bw >= 1) {
    // For a lane valley under 30 with few lane samples at or below it, T is kept as is.
    if (T > L && L <= 29 && T <= 39 && tracks >= 11 && mDark > 100 && D >= 20 &&
        q >= 19 && laneAt(in, L) < 1.5 * A) {
      F = true;
      note(in, "lane-under-30-sparse-keeps");
    } else if (haveL && bw >= 61 && tracks >= 11 && L >= 77 && T >= 76 && D >= 41 &&
               q >= 31 && laneAt(in, L) < 0.7 * A && boxAt(in, T) < 0.7 * A) {
      F = true;
      fire(in, "lane-high-sparse-plus-5", T + 5);
    }
  }
  // A sparse lane lifts T above the valley and ends the group.
  if (!F && bw >= 51 && within(L, 1, 59) && T <= 59 && D >= 41 && q >= 36 &&
      laneAt(in, L) < 0.7 * A) {
    // Example: T=40, L=50 gives 57. The group's fill tests and the lane valley then leave T alone.
    fire(in, "sparse-lane-plus-7", std::max(T, L) + 7);
    done = true;
  }
  if (!done) {
    // A box filled at T.
    const bool X = F || (bw >= 51 && haveL && laneAt(in, L) > 1.2 * A && T < L &&
                         laneAt(in, T) > A);
    if (!X && bw >= 91) {
      // Box samples at T above fillA, with L in 61..69, gives 52.
      if (boxAt(in, T) > fillA && T >= 61 && D <= 49 && L >= 61 && q <= 49 && Nc <= 49 &&
          L < 70) {
        fire(in, "filled-box-60s-lane-52", 52);
        done = true;
      } else if (boxAt(in, T) > fillA / 1.2 && D <= 64 && L >= 76 && q <= 59 && Nc <= 64) {
        // Example: q=50 gives 70. If the box is not filled at that level, done stays false and the
        // rules after it still run.
        const int t = std::max(q + 20, 65);
        if (boxAt(in, t) > fillA / 1.5) {
          fire(in, "filled-box-lane-75-grid", t);
          done = true;
        }
      }
    }
    // A full box at the memory, or a sparse lane with a box full at T.
    if (!done && !X && bw >= 101) {
      // Only one of the pair applies: a box sparse at T but full at C sends T to C, or a box
      // sparse at L but full at T takes max(T, C).
      if (boxAt(in, T) < 0.5 * fillA && T < C && boxAt(in, C) > fillA) {
        fire(in, "box-full-at-memory", C);
        done = true;
      } else if (boxAt(in, L) < 0.5 * fillA && T >= 61 &&
                 boxAt(in, T) > fillA / 1.2) {
        fire(in, "lane-sparse-box-full-at-T", std::max(T, C));
        // After that, a bright hood centre raises a T of 71 or less to 72.
        if (in.hoodCentre >= 111 && T <= 71) fire(in, "bright-hood-72", 72);
        done = true;
      }
    }
    // A box filled near the lane level.
    if (!done && !X && bw >= 131 && haveL && fillA / 1.2 < boxAt(in, L) &&
        boxAt(in, L) < fillA / 1.1 && T >= 66) {
      if (T < L) fire(in, "box-filled-at-lane-plus-3", L + 3);
      done = true;
    }
    // No lane level and a low T.
    if (!done && L < 0 && !X && T <= 19 && boxAt(in, T) < fillA / 1.2 &&
        boxAt(in, T + 3) < fillA) {
      // Example: T=12, C=20 gives 20.
      fire(in, "no-lane-low-T-plus-3", std::max(T + 3, C));
      done = true;
    }
    // A narrow box, or a lost car whose memory is the lane level (the hold).
    if (!done) {
      // A confirmation or a dense lane settles T here without changing it.
      if (X) {
        done = true;
      } else if (within(bw, 1, 39) && haveL && boxAt(in, L) > fillA && boxAt(in, T) > fillA &&
                 L > C) {
        fire(in, "narrow-box-lane-above-memory", std::min(T, C));
        done = true;
      } else if (L >= 1 && in.lostCount >= 11 && C == L) {
        // Starts a hold of 15 calls for a lost car whose memory equals the lane valley. The
        // countdown below runs in the same call, so 14 remain after it.
        in.hold = 15;
        note(in, "lost-lane-at-memory-hold");
        done = true;
      }
    }
  }
  // The hold keeps the lane level out while it runs down.
  if (in.hold >= 1) {
    // Counts down once per call while the hold is held in `in`; during the hold, no box or a box
    // wider than 80 keeps the lane valley out.
    --in.hold;
    if (bw == 0 || bw > 80) done = true;
  }
  // Runs even when T is settled. Example: T=20 gives 30.
  if (L < 0 && bw >= 11 && boxAt(in, T) < 0.3 * A && boxAt(in, T + 10) < A)
    fire(in, "no-lane-sparse-box-plus-10", T + 10);
  // The lane valley has the last word.
  const bool keep = done || (T >= 36 && T > 5 * L) ||
                    (bw <= 0 && in.candidateBoxCount == 0 && C - T > 30);
  // T is kept when settled, when T >= 36 is more than five times L (T=40, L=7), or when there is
  // no box or candidate and T is more than 30 under C. L must be in 1..139.
  if (!keep && within(L, 1, 139)) {
    // T also stays when it is within 9 of C, with a box or candidate, while L is 21 or more from C
    // and above T.
    const bool stay = std::abs(T - C) <= 9 && (bw > 0 || in.candidateBoxCount >= 1) &&
                      std::abs(L - C) >= 21 && L > T;
    if (!stay) {
      // The lane valley replaces T.
      fire(in, "lane-valley-last-word", L);
      // At full scale the box must be 1..32 wide; a lane valley above memory then falls back to C.
      if (within(in.scale * bw, 1, 32) && q < C - 10 && L > C) fire(in, "narrow-box-lane-above-memory-falls-back", C);
    }
  }
}

// Runs the groups in a fixed order. The lane-border group must come before the bright-box, probe
// and lane-top groups, which read the G and G0 it writes. The last group's lane valley may
// override everything before it.
void reconcile(RuleInputs& in) {
  groupFollowedBox(in);
  groupMemory(in);
  groupDarkBox(in);
  groupStepTowardMemory(in);
  groupHoodStrip(in);
  groupCarStatistics(in);
  groupDarkRoad(in);
  groupBrightRoad(in);
  groupBoxArea(in);
  groupTrack(in);
  groupLaneBorders(in);
  groupBrightBox(in);
  groupRoadAndBoxProbes(in);
  groupLaneTopProbes(in);
  groupLaneLastWord(in);
}

}  // namespace shadow_threshold
