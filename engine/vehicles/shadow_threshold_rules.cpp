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

void fire(RuleInputs& in, const char* rule, int value) {
  in.T = value;
  if (in.fired != nullptr) in.fired->push_back(rule);
}

int roadAt(const RuleInputs& in, int level) {
  return in.road != nullptr ? cumulativeAt(*in.road, level) : 0;
}
int boxAt(const RuleInputs& in, int level) {
  return in.boxHist != nullptr ? cumulativeAt(*in.boxHist, level) : 0;
}
int laneAt(const RuleInputs& in, int level) {
  return in.lane != nullptr ? cumulativeAt(*in.lane, level) : 0;
}

bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

void groupFollowedBox(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, E = in.E, Nc = in.Nc;
  if (!(in.W >= 1 && in.carGrayMax != -1 && C != -1)) return;
  if (in.mAbove > 135 && std::abs(T - in.carGrayMax) <= 4) return;
  const int T0 = T;
  const bool shadowMode = in.mode == 0;

  if (shadowMode) {
    if (std::abs(C - T) >= 11 && E >= 15) fire(in, "1.1a", std::max(T, 2 * E));
    if (std::abs(C - T) <= 6) {
      if (std::abs(truncToInt(in.carGrayAvg - static_cast<float>(T))) <= 2)
        fire(in, "1.1b", std::max(T, C));
      if (in.carFill < 0.7 && in.W <= 49 && T <= 49) fire(in, "1.1c", T + 5);
    }
  }

  // Steps 2 to 5 may jump ahead; `next` is the step to run next.
  int next = 2;
  if (Nc <= 20 && C - Nc >= 25) {
    next = 6;
  } else {
    next = 3;
    if (T < D) {
      if (T < Nc && Nc <= 49) {
        fire(in, "1.2a", (T + Nc) / 2);
        next = 4;
      } else if (T < Nc && Nc <= 64) {
        fire(in, "1.2b", T + (Nc > 60 ? 15 : 8));
        if (Nc >= 61 && T <= 41) {
          fire(in, "1.2c", 42);
          next = 5;
        } else if (T >= 61) {
          fire(in, "1.2d", T - 10);
          next = 4;
        } else {
          next = 5;
        }
      } else if (T < Nc && Nc <= 74) {
        if (T <= 41) {
          fire(in, "1.2e", 42);
          next = 5;
        } else {
          next = 4;
        }
      }
    }
  }
  if (next <= 3 && T > D) {
    if (Nc - T <= 9 && Nc <= 49 && in.mDark < 45)
      fire(in, "1.3a", T - 5);
    else if (T - Nc >= 21 && in.frameStartMode == 0 && Nc < D)
      fire(in, "1.3b", D);
  }
  if (next <= 4 && T > in.mDark + 45 && T >= 101)
    fire(in, "1.4", truncToInt(in.mDark - 5));
  if (next <= 5) {
    if (!shadowMode) {
      if (std::abs(Nc - D) <= 3 && Nc < C && std::abs(Nc - T) <= 3)
        fire(in, "1.5a", Nc + 10);
    } else {
      bool fired = true;
      if (std::abs(C - D) <= 4 && Nc < C && C - Nc <= 3) {
        fire(in, "1.5b", Nc + 15);
      } else if (T < 30 && std::abs(C - D) <= 4 && Nc < C && C - Nc <= 7) {
        fire(in, "1.5c", Nc + 5);
      } else if (T < 30 && T < D && T < Nc + 10 && Nc < D &&
                 std::abs(D - Nc) <= 4) {
        fire(in, "1.5d", Nc + 10);
      } else if (T < 30 && T > C && T > Nc + 15) {
        fire(in, "1.5e", Nc + 10);
      } else {
        fired = false;
      }
      if (!fired) {
        if (std::abs(T - C) <= 14 && std::abs(T - Nc) <= 4 && T < C &&
            std::abs(Nc - D) <= 7 && T < D)
          fire(in, "1.5f", std::min(Nc + 10, D));
        else if (std::abs(C - D) <= 14 && Nc < C && C - Nc <= 19)
          fire(in, "1.5g", std::max(Nc + 15, C));
      }
      if (in.W >= 61 && !in.isBridge && C - T >= 11) fire(in, "1.5h", C);
      if (in.W >= 51 && !in.isBridge && C - T >= 11 && T0 == C) fire(in, "1.5i", C);
      if (in.isBridge) fire(in, "1.5j", Nc + 7);
      if (Nc < C && C < T) fire(in, "1.5k", (Nc + C + 10) / 2);
    }
  }
  if (shadowMode && in.W >= 1 && std::abs(C - T) >= 4 && Nc <= 6)
    fire(in, "1.6a", std::max(Nc + 10, 15));
  if (T < 18 && Nc > 3) fire(in, "1.6b", 18);
}

void groupMemory(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, Mc = in.Mc;
  if (C < 4) return;
  if (in.mDark < 33 && within(Mc, 1, 9) && in.Nc == 0) {
    if (std::abs(T - C) <= 1 && (in.trackCount > 5 || C <= 12))
      fire(in, "2.1a", C);
    else
      fire(in, "2.1b", std::max(T - 2, 13));
  } else if (C - T >= 11 && in.W >= 11 && in.mode == 0 && Mc / 2 > C) {
    fire(in, "2.2a", C);
  } else if (C - T >= 6 && Mc != -1 && T < Mc / 2 && Mc / 2 < C) {
    fire(in, "2.2b", Mc / 2 + 3);
  }
}

void groupDarkBox(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C;
  if (!(in.mode == 0 && in.W >= 1 && in.Nc >= 1)) return;
  const bool above = static_cast<float>(T) > in.strip || C < T;
  if (above && in.Nc <= 9 && in.D <= 9 && T >= 21) fire(in, "3.1", 20);
  if (C >= 4 && (static_cast<float>(T) > in.strip || C < T) && in.Nc <= 19 &&
      in.D <= 39 && T >= 31)
    fire(in, "3.2", C < T && T <= C + 9 && within(in.W, 1, 29) ? C : 30);
}

void groupStepTowardMemory(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C;
  const int a = in.D <= 9 && within(in.Mc, 1, 24) && in.Nc < 5 ? 4 : 12;
  if (C != -1) {
    if (T >= 1 && std::abs(T - C) >= 6 &&
        in.strip / static_cast<float>(T) > 2.5 && T <= 39)
      fire(in, "4.1a", T + a);
    if (C >= 1 && T == 0) fire(in, "4.1b", C);
  }
  if (T == 0) fire(in, "4.2", 15);
  if (in.D - T >= 26 && in.Nc >= 31) fire(in, "4.3", T + 5);
}

void groupHoodStrip(RuleInputs& in) {
  const int& T = in.T;
  if ((roadAt(in, T) >= 201 && in.mode == 2 && T >= 31) ||
      (std::abs(T - in.g) <= 3 && std::fabs(static_cast<float>(T) - in.strip) < 5 &&
       T >= 31))
    fire(in, "5", std::max(T - 8, 25));
}

void groupCarStatistics(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, Nc = in.Nc;
  if (in.mode != 0) return;
  if (in.W >= 1 && std::abs(T - C) >= 6) {
    const double avg = in.carGrayAvg;
    if (T > 1.6 * avg && Nc < T - 10 && avg < T - 10 && in.carGrayMax < T &&
        T >= 29) {
      const int v = truncToInt(1.6 * avg);
      fire(in, "6.1a", v > 20 ? v : 20);
    }
    if (roadAt(in, T) > 1000 && in.mAbove > 120 && Nc < C && C < T && Nc >= 16)
      fire(in, "6.1b", (Nc + C) / 2);
  }
  if (T >= 51) {
    if (roadAt(in, T) > 1800 && in.mAbove > 140) fire(in, "6.2a", T - 13);
    if (roadAt(in, T) >= 2201 && in.mAbove > 120) fire(in, "6.2b", T - 13);
  }
}

void groupDarkRoad(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, Nc = in.Nc;
  const float bm = in.bm;
  if (T <= 9 && T < C && T < D) fire(in, "7.1", 10);
  if (in.mDark > 45 && within(C, 41, 57) && within(D, 41, 49) && T < std::min(C, D))
    fire(in, "7.2", (C + D) / 2);
  if (D < T && T <= 29 && in.Mc <= 24 && Nc <= 18 && D >= 19 && bm < 65)
    fire(in, "7.3", D);
  if (D <= 19) {
    if (T >= 30 && bm < 43 && in.mDark < 80)
      fire(in, "7.4a", truncToInt(std::min(static_cast<float>(T),
                                           std::max(bm - 15, static_cast<float>(D + 5)))));
    if (D <= 14 && T >= 13 && bm < 25 && in.mDark < 50 && C <= 19)
      fire(in, "7.4b", truncToInt(std::max(bm - 15, static_cast<float>(D + 5))));
    if (within(Nc, 6, 14) && Nc < D && T >= 16 && bm < 25 && in.mDark < 30 && C <= 19)
      fire(in, "7.4c", std::min(T, std::max(Nc + 5, D + 2)));
  }
  if (T == C - 1 && D >= T) fire(in, "7.5", C);
}

namespace {
void brightRoadRule5(RuleInputs& in, const char* rule) {
  const int& T = in.T;
  if (T == 30 && in.Nc >= 1 && in.D < T && in.D <= 15 && in.Mc <= 19 &&
      static_cast<float>(in.Nc) < in.bm && in.q <= 2)
    fire(in, rule, std::max(in.D, 14));
}
void brightRoadRule7(RuleInputs& in, const char* rule) {
  const int& T = in.T;
  if (within(T, 31, 39) && in.D <= 29 && in.Nc <= 29 && in.bm < 80)
    fire(in, rule, std::max(in.D, 26));
}
}  // namespace

void groupBrightRoad(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, q = in.q, z = in.z;
  if (z >= 81 && q >= 26) {
    fire(in, "8.1a", (q + z) / 2 + 15);
    if (T < C) fire(in, "8.1b", (C + T) / 2);
  }
  if (T >= 91 && T > q + 20) fire(in, "8.2", z >= 141 ? q + 30 : q + 25);
  if (in.Bmid >= 0 && in.W > 60 / in.scale && in.Bmid < T - 25 &&
      roadAt(in, in.Bmid) > 10 * in.W)
    fire(in, "8.3", (T + in.Bmid) / 2);
  if (T >= 81 && T < in.D && in.D <= 139) fire(in, "8.4", in.D);
  brightRoadRule5(in, "8.5");
  if (within(T, 76, 84) && z >= 121 && in.mAbove > 120 && z - T >= 41)
    fire(in, "8.6", T + 5);
  brightRoadRule7(in, "8.7");
  brightRoadRule5(in, "8.8");
  if (in.Mc >= 1 && in.Mc < T && T <= in.Mc + 4 && in.bm < 20) fire(in, "8.9", in.Mc);
  brightRoadRule7(in, "8.10");
}

void groupBoxArea(RuleInputs& in) {
  const int& T = in.T;
  const int A = in.W * in.H;
  if (T >= 51 && A > roadAt(in, T)) fire(in, "9a", std::max(T + 5, in.C));
  else if (T < 51 && A - roadAt(in, T) > 300) fire(in, "9b", std::min(T + 5, in.C));
}

void groupTrack(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, Mc = in.Mc, Nc = in.Nc, W = in.W, H = in.H;
  const int Bmid = in.Bmid, tracks = in.trackCount;
  const float bm = in.bm, mDark = in.mDark;
  const bool haveBmid = Bmid >= 0;
  // 1
  if (tracks >= 4) {
    if (C - T >= 5 && std::abs(C - Mc) <= 2) fire(in, "10.1a", C);
    if (T < C && C < Mc) fire(in, "10.1b", C);
    if (tracks >= 9 && std::abs(D - C) <= 4 && std::abs(T - D) >= 4 && C > Mc)
      fire(in, "10.1c", C);
  }
  // 2
  if (C >= 4 && tracks >= 9) {
    if (T < C && T < Mc) fire(in, "10.2a", C);
    else if (T < C && T < Bmid) fire(in, "10.2b", C + 2);
  }
  // 3
  if (within(T, 14, 19) && D <= 7 && in.box.width >= 61) fire(in, "10.3", T - 3);
  // 4
  if (tracks >= 9 && T >= 71 && H >= 21 && roadAt(in, T) > 1800) {
    for (int i = 0; i < 3 && Bmid < T - 10 && roadAt(in, T - 5) > 1000; ++i)
      fire(in, "10.4", T - 5);
  }
  // 5
  if (T < D + 10 && Mc <= 29) {
    if (T < Bmid && T < Mc) {
      if (Bmid < Mc + 5 && roadAt(in, Bmid) <= 2499)
        fire(in, "10.5a", Bmid);
      else if (Mc >= 0 && roadAt(in, Mc) <= 1499 && Mc <= 19)
        fire(in, "10.5b", Mc);
    }
  } else if (within(T, 16, 24) && D <= 6 && bm < 30 && roadAt(in, T) >= 1501) {
    fire(in, "10.5c", T - 4);
  }
  // 6: the box's centre brightness exists only for boxes at least 21 wide.
  if (tracks >= 9) {
    if (haveBmid && within(T, 41, 59) && within(H, 11, 19) &&
        roadAt(in, Bmid) > 400 && roadAt(in, T) >= 1501)
      fire(in, "10.6a", Bmid + 5);
    else if (haveBmid && within(T, 31, 39) && T < Mc + 5 && roadAt(in, Bmid) > 400 &&
             H <= 19 && roadAt(in, T) < 1000 && W >= 31)
      fire(in, "10.6b", T + 3);
    else if (within(T, 41, 49) && T > Mc + 5 && H <= 9 && roadAt(in, T) >= 1301 &&
             W <= 19 && Mc >= 31)
      fire(in, "10.6c", Mc);
  }
  // 7
  if (C >= 4) {
    if (tracks >= 4 && T > C && D <= 9 && Mc < T && C <= 19 && Bmid < T)
      fire(in, "10.7a", C);
    if (tracks >= 1 && C < T && T <= 19 && bm < 32 && D <= 4 && Mc <= 9 && Mc < T &&
        mDark < 15)
      fire(in, "10.7b", C);
    if (tracks >= 6 && C < T && T <= 19 && bm < 32 && D <= 6 && Mc <= 14 && Mc < T &&
        mDark < 15)
      fire(in, "10.7c", C);
  }
  // 8
  if (haveBmid && T >= 31 && tracks >= 13 && Bmid < T && in.Btop < T &&
      roadAt(in, Bmid) >= 201 && mDark > 40 && mDark < 55 && H >= 6)
    fire(in, "10.8", Bmid);
  // 9
  if (tracks >= 1) {
    if (D < T && H >= 21 && T >= 16 && mDark < 40) fire(in, "10.9a", std::max(D, 15));
    if (D < T && C < T && Nc < T - 10 && T <= 99 && Mc <= 99) fire(in, "10.9b", C);
    if (H >= 21 && T >= 16 && mDark < 40) fire(in, "10.9c", T - 2);
  }
  // 10
  if (C >= 41) {
    const int A = W * H;
    if (A - roadAt(in, T) >= 1301) {
      int t = C;
      while (t < 100 && roadAt(in, t) + 300 < A) ++t;
      fire(in, "10.10a", t);
    }
    const int d = C - T;
    if (d >= 21 && W >= 61 && tracks >= 5)
      fire(in, "10.10b", T + 6);
    else if (d >= 11 && W >= 61 && tracks >= 5 && A - roadAt(in, T) >= 201)
      fire(in, "10.10c", C);
    if (W >= 61 && tracks >= 9 && in.g >= 101) {
      if (T <= 59) fire(in, "10.10d", 60);
    } else if (T <= 59 && in.q <= 19 && roadAt(in, T) > A && H >= 16) {
      fire(in, "10.10e", T - 10);
    }
  }
  // 11 to 13
  if (C >= 6 && W >= 1 && T <= 29 && C >= 36 && D >= 51) fire(in, "10.11", C);
  if (C <= 14 && Mc <= 19 && D <= 4 && C < T && T <= 19) fire(in, "10.12", C);
  if (C >= 49 && T >= 51 && bm < 70 && Nc <= 14 && D <= 49)
    fire(in, "10.13", std::max(D, 40));
}

void groupLaneBorders(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D;
  float& G = in.G;
  G = in.topY > 0.0f ? static_cast<float>(in.laneLevel) : static_cast<float>(T);
  in.G0 = G;
  if (G < 20 && T >= 31 && D >= 26 && in.bottomCentre80 >= 81) G = static_cast<float>(T);
  const int last = in.lastLaneThreshold;
  if (in.W >= 1 && G > 0 && last >= 1 && std::abs(truncToInt(G - last)) >= 16 &&
      std::abs(T - last) <= 4 && std::abs(C - last) <= 4)
    G = static_cast<float>(last);
  if (D - G < 25 && D > G && in.topY > 0.0f && G > 0 && (G > 40 || G < in.bm - 10)) {
    if (G > 50) {
      fire(in, "11.3a", truncToInt((G + T) * 0.5));
    } else if (!(std::abs(T - C) <= 7 && in.trackCount >= 9 && T < G && C < G)) {
      if (T < C && C < G) fire(in, "11.3b", C);
      else fire(in, "11.3c", truncToInt(G));
    }
  }
  if (in.bm > 80 && C <= 44 && T < C && in.trackCount >= 51) fire(in, "11.4", C);
  if (within(C, 21, 24) && in.Mc <= 21 && D <= 15 && in.W >= 26) fire(in, "11.5", 22);
  in.lastLaneThreshold = truncToInt(G);
  if (in.bm < 25 && D <= 9 && in.Mc <= 9) fire(in, "11.7", D);
}

void groupBrightBox(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, bw = in.box.width;
  if (in.trackCount >= 5 && in.bm > 20 && C >= 11 && in.p4 >= 21) fire(in, "12.1", C);
  if (in.trackCount >= 101 && T < C && T < in.G && T <= 19) fire(in, "12.2", C);
  if (T <= 4) fire(in, "12.3", 5);
  if (in.D >= 86 && bw >= 1 && in.G > 90 && T <= 69)
    fire(in, "12.4", truncToInt((in.D + in.G) * 0.5));
  if (within(T, 101, 109) && within(bw, 1, 24)) fire(in, "12.5", T + 7);
  if (in.fillRatio < 0.7 && in.p4 >= 126 && C >= 91 && bw > 80 / in.scale)
    fire(in, "12.6a", std::max(C, 110));
  if (C >= 101) {
    if (within(T, 91, 99) && within(bw, 1, 24)) fire(in, "12.6b", C);
    else if (within(T, 91, 105) && T < C && within(bw, 1, 19)) fire(in, "12.6c", C + 5);
  }
  if (bw >= 1 && bw < 40 / in.scale && T >= 101 && C >= 101) {
    if (in.p10 >= 151 && in.Nc >= 96) fire(in, "12.7a", 140);
    else if (in.p10 >= 141 && in.Nc >= 91) fire(in, "12.7b", 130);
    else if (in.p10 >= 136 && in.Nc >= 91) fire(in, "12.7c", 125);
  }
}

namespace {
// Group 13, rule 3: a bright road ahead lifts T toward a share of the median.
void brightAheadRule(RuleInputs& in, const char* rule) {
  const int M = in.M;
  if (M >= 141) fire(in, rule, 70 * M / 100);
  else if (M >= 106) fire(in, rule, 60 * M / 100);
}
}  // namespace

void groupRoadAndBoxProbes(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, M = in.M, Mc = in.Mc, Nc = in.Nc, q = in.q;
  const int bw = in.box.width, bh = in.box.height, tracks = in.trackCount;
  const float mDark = in.mDark, G = in.G, G0 = in.G0;
  const int viewH = in.viewH, s = in.scale;
  const bool p10Inside = in.box.y + bh - 1 + 10 / s < viewH - 10;
  // 1
  if (tracks >= 21 && bw >= 1 && in.box.y + bh + 4 < viewH - 10) {
    if (C >= 46 && T <= 39 && D >= 46 && in.p10 >= 91) fire(in, "13.1a", C);
    if (C >= 31 && T <= 29 && D >= 31 && in.p10 >= 91) fire(in, "13.1b", C);
  }
  // 2
  if (within(bw, 1, 39) && D <= 49 && C <= 59 && T >= 61 &&
      (in.pc < 50 || in.pcEdge != 0))
    fire(in, "13.2", C);
  // 3: the second pass widens the box condition to boxes up to 19 wide and
  // asks for T well below the previous result instead of T <= 69.
  if (mDark > 30 && in.b40 >= 81 && in.b80 >= 81) {
    if (bw == 0 && T <= 69) brightAheadRule(in, "13.3a");
    if (bw <= 19 && T >= 51 && T < C - 20) brightAheadRule(in, "13.3b");
  }
  // 4 to 6
  if (tracks >= 21 && T >= 81 && C >= 81 && M >= 131 && mDark > 110 && G > 90)
    fire(in, "13.4", std::max(T, 90));
  if (tracks >= 11 && C >= 81 && within(T, 61, 69) && mDark > 100 && in.b40 >= 121 &&
      in.b80 >= 101 && M >= 111 && G > 80)
    fire(in, "13.5", C);
  if (tracks >= 21) {
    if (T < C && C <= T + 4 && in.b80 >= 91 && within(C, 41, 49)) fire(in, "13.6a", C + 5);
    if (C - T >= 9 && within(C, 21, 29) && T <= 19 && in.b80 >= 66) fire(in, "13.6b", C);
  }
  // 7
  if (bw >= 1 && T >= 36 && T < C && within(C, 46, 51) && G > 45 && M >= 81 &&
      in.b80 >= 81)
    fire(in, "13.7a", C);
  if (T - C >= 9 && T >= 86 && G < 80 && in.pm <= 69) fire(in, "13.7b", C);
  if (T < C && within(bw, 1, 19) && T < D && D <= T + 14 && D <= 39 && within(C, 26, 39) &&
      std::abs(C - D) <= 4)
    fire(in, "13.7c", C);
  // 8 to 12
  if (tracks >= 21 && in.W >= 1 && T <= 39 && G > 38 && in.b80 >= 71 &&
      in.shadowBoxLeft >= 36)
    fire(in, "13.8", 40);
  if (Nc <= 4 && D <= 4 && within(T, 11, 17) && C <= 19 && M <= 17 && G < 20)
    fire(in, "13.9", 8);
  if (C <= 49 && bw >= 27) {
    const int A = bw * bh;
    if (T > Nc + 20 && Nc >= 26 && roadAt(in, Nc + 10) > A) fire(in, "13.10a", Nc + 15);
    else if (T > Nc + 10 && Nc >= 26 && roadAt(in, Nc + 10) > 2 * A) fire(in, "13.10b", Nc + 8);
  }
  if (tracks >= 21) {
    if (Nc <= 79 && T >= 106 && C <= 104) fire(in, "13.11a", 100);
    else if (T <= 14 && T < C && C <= T + 2) fire(in, "13.11b", C);
  }
  if (tracks == 0 && D >= 66 && G > 75 && M >= 91 && within(T, 51, 69)) fire(in, "13.12", 70);
  // 13 to 17
  if (tracks >= 6 && D >= 71 && G > 80 && M >= 101 && within(T, 66, 79) && mDark > 110)
    fire(in, "13.13", 80);
  if (tracks >= 21 && D >= 81 && G > 85 && M >= 111 && within(T, 81, 89)) fire(in, "13.14", 90);
  if (D >= 51 && G0 > 50 && mDark > 100 && M >= 101 && within(T, 31, 39)) fire(in, "13.15", 50);
  if (in.topY <= 0.0f && bw >= 1 && D <= 14 && within(T, 21, 29) && in.b80 <= 29 &&
      in.box.y + bh - 1 < viewH - 40)
    fire(in, "13.16", D + 5);
  if (T >= 86 && G0 < 85 && mDark < 110 && q <= 49) fire(in, "13.17", 80);
  // 18 to 23
  if (tracks >= 21) {
    if (T <= 9 && q >= 6 && C >= 36 && mDark > 45 && Mc >= 21 && D >= 21 && M >= 51)
      fire(in, "13.18a", std::max(D, 25));
    if (T >= 51 && q <= 19 && mDark < 70 && Mc <= 49 && in.pm <= 37)
      fire(in, "13.18b", std::max(Mc, 45));
  }
  if (bw >= 1 && T >= 101 && G0 < 90 && mDark < 120 && q <= 49) fire(in, "13.19", 90);
  if (bw == 0 && T <= 89 && mDark > 120 && D >= 91 && M >= 111 && in.b160 >= 116)
    fire(in, "13.20", 100);
  if (bw >= 1 && T <= 54 && within(C, 71, 79) && mDark > 110 &&
      (Mc > 60 || in.pm >= 49))
    fire(in, "13.21", C);
  if (within(T, 131, 139) && G0 > 140 && Mc >= 121 && in.roadTexture > 4.0 && mDark > 150)
    fire(in, "13.22a", 145);
  else if (within(T, 141, 149) && G0 > 150 && Mc >= 136 && in.roadTexture > 4.0 &&
           mDark > 160)
    fire(in, "13.22b", 152);
  if (within(T, 31, 39) && T > mDark && q < T - 10 && Mc <= 29 && D <= 29 && M <= 49)
    fire(in, "13.23", T - 5);
  // 24 to 28
  if (tracks >= 21) {
    if (T <= 9 && C >= 36 && mDark > 30 && q >= 21 && Mc >= 31 && D >= 31) fire(in, "13.24a", C);
    if (T <= 29 && C >= 39 && mDark > 50 && Mc >= 56 && D <= 29 && M >= 66) fire(in, "13.24b", C);
  }
  if (bw >= 1 && T <= 34 && C >= 46 && Mc >= 46 && D >= 36 && M >= 81 && G0 > 45)
    fire(in, "13.25", C);
  if (tracks >= 9) {
    if (bw >= 21 && T <= 39 && C >= 41 && Mc >= 51 && D >= 31 && M >= 81 && G0 > 45)
      fire(in, "13.26a", std::max(C, 45));
    if (bw <= 29) {
      if (C <= 79 && T >= 101 && D <= 89 && q <= 79) fire(in, "13.26b", C);
      if (C <= 84 && T >= 96 && D <= 94 && q <= 79 && M <= 124 && Mc <= 89 && mDark < 125)
        fire(in, "13.26c", C);
      if (C <= 99 && T >= 106 && D <= 99 && q <= 104 && M <= 124 && mDark < 130 &&
          in.b20 <= 109)
        fire(in, "13.26d", C);
    }
    if (T - C >= 21 && T >= 76 && M <= 99 && q <= 29) fire(in, "13.26e", C);
  }
  if (in.bigBlobHold >= 1 && T >= 101) fire(in, "13.27", std::min(in.b20 - 30, 80));
  if (within(T, 36, 49) && T < C && D < C && M > 2 * T && T + 20 < mDark && G0 > T)
    fire(in, "13.28", truncToInt(G0));
  // 29 to 35
  if (tracks >= 21 && T < C && in.b80 >= 91 && within(C, 51, 69) && G0 > T && C - T <= 9)
    fire(in, "13.29", C + 5);
  if (tracks >= 16 && T < C && in.b80 >= 91 && within(C, 76, 84) && M >= 111 &&
      C - T >= 40 && Mc - T >= 31)
    fire(in, "13.30", C);
  if (tracks >= 7) {
    if (T < C && in.b80 >= 121 && within(C, 71, 84) && G0 > T && C - T <= 9)
      fire(in, "13.31a", C + 5);
    if (T <= 89 && in.b80 >= 141 && M >= 131 && mDark > 125 && G0 > 90) fire(in, "13.31b", 90);
    if (T <= 99 && in.b80 >= 146 && M >= 141 && mDark > 135 && G0 > 95)
      fire(in, "13.31c", 100);
    else if (T <= 49 && C >= 71 && in.b80 >= 91 && M >= 101 && mDark > 50)
      fire(in, "13.31d", 70);
  }
  if (tracks >= 101 && in.frameStartMode == 2 && T <= 19 && C >= 81) fire(in, "13.32", C);
  if (tracks >= 1) {
    if (T >= 71 && D <= 29 && M <= 89 && mDark < 70 && Mc <= 59 && Nc <= 29)
      fire(in, "13.33a", 55);
    if (C >= 26 && T <= 19 && mDark > 38 && M >= 58) fire(in, "13.33b", C);
    if (tracks >= 5 && C >= 26 && T <= 19 && mDark > 38 && M >= 51) fire(in, "13.33c", C);
  }
  if (C - T >= 6 && tracks >= 2 && s * bw <= 29) fire(in, "13.34", C);
  if (bw >= 1 && p10Inside && T <= 14 && M >= 61 && mDark > 35 && in.p10 >= 31)
    fire(in, "13.35", T + 8);
}

void groupLaneTopProbes(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, M = in.M, Mc = in.Mc, Nc = in.Nc, q = in.q;
  const int bw = in.box.width, tracks = in.trackCount, s = in.scale;
  const float mDark = in.mDark, G = in.G, G0 = in.G0;
  const bool p10Inside = in.box.y + in.box.height - 1 + 10 / s < in.viewH - 10;
  // 1 to 3
  if (tracks == 0 && T >= 61 && mDark < 60 && q <= 19 && D <= 19 && in.v <= 39)
    fire(in, "14.1", 35);
  if (bw >= 1 && p10Inside && T <= 24 && in.p10 >= 101 && Mc >= 31 && mDark > 50)
    fire(in, "14.2", std::min(Mc, 35));
  if (tracks >= 6 && bw >= 1 && p10Inside && C >= 29 && within(T, 29, 34) &&
      in.p10 >= 101 && Mc >= 34 && mDark > 50)
    fire(in, "14.3", std::min(Mc, 35));
  // 4
  if (bw >= 1) {
    if (bw < 60 / s && C - T >= 21 && Mc > C && M >= 141) fire(in, "14.4a", C);
    if (tracks >= 11) {
      if (within(T, 31, 39) && Mc > T + 10 && M >= 71 && D > T && mDark > 65)
        fire(in, "14.4b", T + 5);
      if (within(T, 56, 64) && Mc > T + 10 && M >= 86 && mDark > 65 && in.pm >= 76)
        fire(in, "14.4c", std::max(T + 5, 75));
    }
    if (Nc >= 121 && M >= 141 && Mc >= 141 && in.bm > 100 && C >= 81)
      fire(in, "14.4d", Nc - 20);
    if (M >= 91 && Mc >= 61 && in.bm > 90 && in.b90 >= 91 && T <= 49 && G > 80)
      fire(in, "14.4e", 55);
  }
  // 5
  if (tracks >= 51 && within(T, 46, 54) && in.b80 >= 101 && within(C, 46, 54) && G0 > 65 &&
      Mc >= 46 && M >= 101 && D >= 36 && mDark > 50 && in.p10 >= 121 && in.pm > T)
    fire(in, "14.5", T + 10);
  // 6 to 8: a rule that fires may skip the ones after it.
  bool skip7 = false, skip8 = false;
  if (bw >= 1) {
    const bool edge24 = in.pa >= 24 || in.pb >= 24;
    if (T <= 29 && Mc >= 23 && mDark > 45 && in.roadLuma > 35 && edge24)
      fire(in, "14.6a", T + 6);
    if (within(T, 61, 79) && Mc >= 74 && in.roadLuma > 50 && in.b80 >= 101 &&
        (in.pa >= 66 || in.pb >= 66)) {
      fire(in, "14.6b", 80);
      skip7 = skip8 = true;
    }
  }
  if (!skip7 && within(T, 25, 34) && in.b90 >= 36 && mDark > 43 && (Mc >= 66 || G0 > 30)) {
    fire(in, "14.7", 35);
    skip8 = true;
  }
  if (!skip8 && within(T, 33, 39) && G0 > 48 && in.b90 >= 56 && mDark > 54 &&
      (q > 24 || D >= 30))
    fire(in, "14.8", 42);
  // 9 to 12
  if (tracks >= 101 && within(T, 36, 41) && C <= 36 && q <= 27 && D <= 27) fire(in, "14.9", C);
  if ((tracks == 0 || Mc >= 61) && in.b70 >= 101 && T <= 59) fire(in, "14.10", 70);
  if (bw >= 1) {
    if (in.frameStartMode == 2 && in.pt < T - 20) fire(in, "14.11a", T - 20);
    if (in.frameStartMode == 0) {
      if (Mc < T && in.pt < T - 15) fire(in, "14.11b", T - 10);
      if (bw >= 101 && in.pt < T - 5 && within(T, 36, 49) && mDark < 55 && Nc <= 34)
        fire(in, "14.11c", T - 5);
    }
  }
  if (tracks == 0 && bw == 0 && D <= 14 && mDark < 55 && G0 < 60 && T >= 61)
    fire(in, "14.12", truncToInt(G0 - 5));
  // 13
  if (in.frameStartMode == 0) {
    if (T < C && bw >= 91 && std::abs(in.pt - C) <= 2 && T < mDark && Nc <= 34 && T <= 21)
      fire(in, "14.13a", C);
    if (bw >= 76) {
      if (in.pt < T - 5 && within(T, 31, 39) && mDark < 50 && Nc <= 24) fire(in, "14.13b", C);
      if (in.pt15 < T - 5 && within(T, 31, 39) && mDark < 50 && Nc <= 24) fire(in, "14.13c", C);
    }
    if (bw >= 41 && (q > 24 || D >= 28) && in.pt15 > T + 20 && within(T, 31, 39) &&
        mDark > 50 && Nc >= 26)
      fire(in, "14.13d", T + 7);
  }
  // 14 to 21
  if (tracks == 0 && bw == 0 && in.missCount >= 11 && T > C && T >= 81 && D <= 59 &&
      mDark < 75)
    fire(in, "14.14", 73);
  if (in.frameStartMode == 0 && bw >= 41 && T > C && T >= 71 && D <= 59 && mDark < 75 &&
      Nc <= 59 && q <= 54 && C <= 77)
    fire(in, "14.15", 68);
  if (within(T, 36, 44) && (in.mid < 45 || in.mid10 <= 44)) fire(in, "14.16", 35);
  if (within(T, 32, 44) && in.mid15 <= 39) fire(in, "14.17", 28);
  if (within(bw, 1, 24) && in.pm >= 41 && within(T, 46, 49)) fire(in, "14.18", T + 3);
  if (in.topY > 0.0f && truncToInt(in.topY) + 36 < in.viewH - 10 && bw == 0 &&
      within(T, 39, 44) && D <= 29 && mDark < 50 && in.laneTop36 <= 25)
    fire(in, "14.19", 35);
  if (within(bw, 1, 24) && in.pm >= 56 && within(T, 46, 52)) fire(in, "14.20", 58);
  if (tracks >= 101 && C - T >= 9 && T <= 39 && within(C, 39, 44))
    fire(in, "14.21", (T + C) / 2);
  // 22: by the box width, only the first rule that fires.
  if (within(bw, 1, 99)) {
    if (q <= 12 && D <= 21 && mDark < 40 && Nc <= 16 && within(T, 25, 29))
      fire(in, "14.22a", std::max(T - 6, 23));
    else if (q <= 14 && D <= 21 && mDark < 40 && Nc <= 21 && within(T, 31, 37))
      fire(in, "14.22b", T - 6);
    else if (q <= 16 && D <= 21 && mDark < 50 && Nc <= 19 && within(T, 31, 37))
      fire(in, "14.22c", std::min(T - 6, 26));
    else if (q <= 19 && D <= 21 && mDark < 50 && Nc <= 24 && within(T, 31, 37))
      fire(in, "14.22d", std::max(T - 6, 28));
    else if (q <= 17 && D <= 21 && Nc <= 24 && within(T, 31, 37))
      fire(in, "14.22e", std::max(T - 5, 28));
  } else if (within(bw, 100, 139)) {
    if (q <= 14 && D <= 21 && Nc <= 21 && within(T, 31, 37))
      fire(in, "14.22f", T - 5);
    else if (T <= 21 && tracks >= 51 && (C >= 29 || (T <= 19 && C >= 21)))
      fire(in, "14.22g", C);
  } else if (within(bw, 140, 199)) {
    if (T <= 21 && tracks >= 51 && (C >= 29 || (T <= 19 && C >= 21))) fire(in, "14.22h", C);
    if (T <= 29 && C >= 31 && tracks >= 91) fire(in, "14.22i", C);
  }
  if (in.topY > 0.0f && bw == 0 && in.laneTop5 <= 54 && T >= 66)
    fire(in, "14.23", in.laneTop10 + 5);
}

void groupLaneLastWord(RuleInputs& in) {
  const int& T = in.T;
  const int C = in.C, D = in.D, L = in.L, Nc = in.Nc, q = in.q;
  const int bw = in.box.width, tracks = in.trackCount;
  const float mDark = in.mDark;
  const double A = static_cast<double>(bw) * in.box.height;
  const double fillA = A * in.fillRatio;
  // A lane level indexes the histograms only when there is one.
  const bool haveL = L >= 0;
  bool F = false, done = false;

  // 1 to 4: a rule that fires sets F and passes on to rule 5.
  if (in.frameStartMode == 0 && bw >= 41 && tracks >= 6 && T == C) {
    if (T >= 56 && D <= 29 && mDark < 60 && Nc <= 34 && q <= 29 && C <= 69 && L >= 61) {
      F = true;
      if (in.fired) in.fired->push_back("15.1a");
    } else if (T >= 61 && D <= 29 && mDark < 70 && Nc <= 29 && q <= 29 && C <= 69 &&
               L >= 76) {
      F = true;
      if (in.fired) in.fired->push_back("15.1b");
    } else if (T >= 71 && D <= 49 && mDark < 70 && Nc <= 44 && q <= 39 && C <= 89 &&
               L >= 91) {
      F = true;
      fire(in, "15.1c", C - 5);
    } else if (T >= 56 && D <= 39 && Nc <= 44 && q <= 29 && C <= 69 && L >= 76) {
      F = true;
      if (in.fired) in.fired->push_back("15.1d");
    }
  }
  if (!F && T <= 34 && within(L, 26, 29) && bw <= 59 && mDark > 60 && Nc >= 26) {
    F = true;
    fire(in, "15.2", C + 5);
  }
  if (!F && in.frameStartMode == 0 && bw >= 71 && tracks >= 6 && T >= C && T >= 71) {
    if (D <= 59 && mDark > 120 && Nc <= 49 && q <= 49 && C <= 74 && L >= 81) {
      F = true;
      fire(in, "15.3a", C);
    } else if (D <= 39 && Nc <= 39 && q <= 39 && T <= 84 && L <= 84) {
      F = true;
      fire(in, "15.3b", 70);
    }
  }
  if (!F && bw >= 1) {
    if (haveL && T > L && L <= 29 && T <= 39 && tracks >= 11 && mDark > 100 && D >= 20 &&
        q >= 19 && laneAt(in, L) < 1.5 * A) {
      F = true;
      if (in.fired) in.fired->push_back("15.4a");
    } else if (haveL && bw >= 61 && tracks >= 11 && L >= 77 && T >= 76 && D >= 41 &&
               q >= 31 && laneAt(in, L) < 0.7 * A && boxAt(in, T) < 0.7 * A) {
      F = true;
      fire(in, "15.4b", T + 5);
    }
  }
  // 5
  if (!F && bw >= 51 && within(L, 1, 59) && T <= 59 && D >= 41 && q >= 36 &&
      laneAt(in, L) < 0.7 * A) {
    fire(in, "15.5", std::max(T, L) + 7);
    done = true;
  }
  if (!done) {
    // 6
    const bool X = F || (bw >= 51 && haveL && laneAt(in, L) > 1.2 * A && T < L &&
                         laneAt(in, T) > A);
    if (!X && bw >= 91) {
      if (boxAt(in, T) > fillA && T >= 61 && D <= 49 && L >= 61 && q <= 49 && Nc <= 49 &&
          L < 70) {
        fire(in, "15.6a", 52);
        done = true;
      } else if (boxAt(in, T) > fillA / 1.2 && D <= 64 && L >= 76 && q <= 59 && Nc <= 64) {
        const int t = std::max(q + 20, 65);
        if (boxAt(in, t) > fillA / 1.5) {
          fire(in, "15.6b", t);
          done = true;
        }
      }
    }
    // 7
    if (!done && !X && bw >= 101) {
      if (boxAt(in, T) < 0.5 * fillA && T < C && boxAt(in, C) > fillA) {
        fire(in, "15.7a", C);
        done = true;
      } else if (haveL && boxAt(in, L) < 0.5 * fillA && T >= 61 &&
                 boxAt(in, T) > fillA / 1.2) {
        fire(in, "15.7b", std::max(T, C));
        if (in.hoodCentre >= 111 && T <= 71) fire(in, "15.7c", 72);
        done = true;
      }
    }
    // 8
    if (!done && !X && bw >= 131 && haveL && fillA / 1.2 < boxAt(in, L) &&
        boxAt(in, L) < fillA / 1.1 && T >= 66) {
      if (T < L) fire(in, "15.8", L + 3);
      done = true;
    }
    // 9
    if (!done && L < 0 && !X && T <= 19 && boxAt(in, T) < fillA / 1.2 &&
        boxAt(in, T + 3) < fillA) {
      fire(in, "15.9", std::max(T + 3, C));
      done = true;
    }
    // 10
    if (!done) {
      if (X) {
        done = true;
      } else if (within(bw, 1, 39) && haveL && boxAt(in, L) > fillA && boxAt(in, T) > fillA &&
                 L > C) {
        fire(in, "15.10a", std::min(T, C));
        done = true;
      } else if (L >= 1 && in.lostCount >= 11 && C == L) {
        in.hold = 15;
        if (in.fired) in.fired->push_back("15.10b");
        done = true;
      }
    }
  }
  // 11
  if (in.hold >= 1) {
    --in.hold;
    if (bw == 0 || bw > 80) done = true;
  }
  // 12
  if (L < 0 && bw >= 11 && boxAt(in, T) < 0.3 * A && boxAt(in, T + 10) < A)
    fire(in, "15.12", T + 10);
  // 13
  const bool keep = done || (T >= 36 && T > 5 * L) ||
                    (bw <= 0 && in.candidateBoxCount == 0 && C - T > 30);
  if (!keep && within(L, 1, 139)) {
    const bool stay = std::abs(T - C) <= 9 && (bw > 0 || in.candidateBoxCount >= 1) &&
                      std::abs(L - C) >= 21 && L > T;
    if (!stay) {
      fire(in, "15.13a", L);
      if (within(in.scale * bw, 1, 32) && q < C - 10 && L > C) fire(in, "15.13b", C);
    }
  }
}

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
