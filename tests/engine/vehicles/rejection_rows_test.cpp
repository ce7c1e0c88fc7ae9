// The rejection cascade row by row. The rows, their order, when each applies
// and what it does besides rejecting are listed here from the rules as
// written; then, for each row a case can reach on a small road, a candidate
// that just fires it and one that just misses it, one bound moved by one
// step. Each case asks the named row alone, so a row earlier in the cascade
// cannot hide it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/vehicles/rejection_cascade_rows.h"
#include "tests/engine/vehicles/cascade_scene.h"

namespace {

using cascade::Effect;
using cascade::When;
using cascadescene::Scene;
using lightrig::bgr;

constexpr When D = When::Day, N = When::Night, B = When::Both, D3 = When::DayNoShadowSearch;
constexpr Effect None = Effect::None, Disp = Effect::Displace, Keep = Effect::DisplaceKeepValue,
                 Drop = Effect::DropAtOnce, Clear = Effect::ClearCounts, One = Effect::CountsToOne;

struct Listed {
  const char* id;
  When when;
  bool untilRejected;
  Effect effect;
};

// The whole cascade in order.
const Listed kRowList[] = {
    {"unconfirmed", N, false, None},  {"tilted", D, false, None},
    {"litroad.1", N, false, None},    {"litroad.2", N, false, None},
    {"litroad.3", N, false, None},    {"litroad.4", N, false, None},
    {"litroad.5", N, false, None},    {"litroad.6", N, false, None},
    {"litroad.7", N, false, None},    {"litroad.8", N, false, None},
    {"litroad.9", N, false, None},    {"litroad.10", N, false, None},
    {"litroad.11", N, false, None},   {"litroad.12", N, false, None},
    {"litroad.13", N, false, None},   {"litroad.14", N, false, None},
    {"litroad.15", N, false, None},   {"litroad.16", N, false, None},
    {"litroad.17", N, false, None},   {"litroad.18", N, false, None},
    {"litroad.19", N, false, None},   {"litroad.20", N, false, None},
    {"litroad.21", N, false, None},   {"litroad.22", N, false, None},
    {"litroad.23", N, false, None},   {"litroad.24", N, false, None},
    {"litroad.25", N, false, None},   {"lampsize.1", B, false, None},
    {"lampsize.2", B, false, None},   {"lampsize.3", B, false, None},
    {"lampsize.4", B, false, None},   {"lampsize.5", B, false, None},
    {"swings.1", N, false, None},     {"swings.2", N, false, None},
    {"lanelines", B, true, None},     {"lanewidth", B, true, None},
    {"probe.1", N, false, None},      {"probe.2", N, false, None},
    {"probe.3", N, false, None},      {"probe.4", N, false, None},
    {"probe.5", B, false, None},      {"probe.6", D, false, None},
    {"probe.7", D, false, None},      {"probe.8", N, false, None},
    {"probe.9", D, false, None},      {"probe.10", D, false, None},
    {"probe.11", B, false, None},     {"probe.12", N, false, None},
    {"probe.13", N, false, None},     {"probe.14", B, false, None},
    {"probe.15", D, false, None},     {"probe.16", D, false, None},
    {"probe.17", D, false, None},     {"probe.18", D, false, None},
    {"probe.19", D, false, None},     {"probe.20", N, false, None},
    {"probe.21", N, false, None},     {"probe.22", N, false, None},
    {"probe.23", N, false, None},     {"probe.24", N, false, None},
    {"probe.25", N, false, None},     {"probe.26", N, false, None},
    {"probe.27", B, false, None},     {"gap.1", D, false, None},
    {"gap.2", D, false, None},        {"gap.3", D, false, None},
    {"gap.4", N, false, Drop},        {"gap.5", B, true, None},
    {"gap.6", N, false, None},        {"lane.1", B, false, None},
    {"lane.2", B, false, None},       {"lane.3", N, false, None},
    {"lane.4", N, false, None},       {"lane.5", N, false, None},
    {"lane.6", N, false, None},       {"lane.7", N, true, Drop},
    {"lane.8", N, false, None},       {"bottom.1", D, false, None},
    {"bottom.2", D, false, None},     {"bottom.3", N, false, None},
    {"bottom.4", N, false, None},     {"bottom.5", N, false, None},
    {"bottom.6", N, false, None},     {"bottom.7", N, false, None},
    {"bottom.8", N, false, None},     {"bottom.9", N, false, None},
    {"bottom.10", B, false, None},    {"bottom.11", D3, false, None},
    {"bottom.12", N, false, None},    {"bottom.13", D3, false, None},
    {"bottom.14", B, false, None},    {"bottom.15", B, false, None},
    {"bottom.16", B, false, None},    {"bottom.17", B, false, None},
    {"bottom.18", D3, false, None},   {"profile.1", D3, false, None},
    {"profile.2", D, false, None},    {"profile.3", D, false, None},
    {"profile.4", N, false, None},    {"profile.5", N, true, Drop},
    {"profile.6", N, true, Drop},     {"profile.7", B, false, None},
    {"profile.8", D, true, Disp},     {"neighbour.day", D, true, Disp},
    {"neighbour.1", N, false, None},  {"neighbour.2", N, false, None},
    {"neighbour.3", N, false, None},  {"neighbour.4", N, false, None},
    {"neighbour.5", N, false, None},  {"neighbour.6", N, false, None},
    {"neighbour.7", N, false, None},  {"neighbour.8", N, false, None},
    {"neighbour.9", N, false, None},  {"neighbour.10", N, false, None},
    {"neighbour.11", N, false, None}, {"neighbour.12", N, false, None},
    {"neighbour.13", N, false, None}, {"neighbour.14", N, false, None},
    {"neighbour.15", N, false, None}, {"neighbour.16", N, false, None},
    {"neighbour.17", N, false, None}, {"neighbour.18", N, false, None},
    {"neighbour.19", N, false, None}, {"neighbour.20", N, false, None},
    {"nightlane.1", N, true, None},   {"nightlane.2", N, false, None},
    {"nightlane.3", N, false, None},  {"nightlane.4", N, false, None},
    {"nightlane.5", N, false, None},  {"structure.1", D, true, Disp},
    {"structure.2", D, true, Disp},   {"structure.3", B, false, None},
    {"structure.4", N, false, None},  {"structure.5", N, false, None},
    {"structure.6", N, false, None},  {"structure.7", D, true, Drop},
    {"structure.8", N, false, None},  {"structure.9", N, true, Clear},
    {"structure.10", D, true, Clear}, {"horizon.1", B, false, None},
    {"horizon.2", D, false, None},    {"horizon.3", D, false, None},
    {"horizon.4", D, false, None},    {"horizon.5", D, true, Keep},
    {"horizon.6", N, false, None},    {"symmetry.1", B, false, None},
    {"symmetry.2", D, false, None},   {"symmetry.3", D, false, None},
    {"symmetry.4", N, false, None},   {"symmetry.5", N, false, None},
    {"symmetry.6", N, true, Drop},    {"symmetry.7", D, false, None},
    {"symmetry.8", N, true, One},     {"symmetry.9", D, false, None},
    {"symmetry.10", N, false, None},  {"symmetry.11", D, false, None},
    {"symmetry.12", N, false, None},  {"symmetry.13", N, false, None},
    {"symmetry.14", D, false, None},  {"bright.1", N, false, None},
    {"bright.2", N, false, None},     {"bright.3", N, false, None},
    {"bright.4", N, false, None},     {"bright.5", N, false, None},
    {"bright.6", N, false, None},     {"bright.7", N, false, None},
    {"bright.8", N, false, None},     {"fill.1", N, false, None},
    {"fill.2", N, false, None},       {"fill.3", N, false, None},
    {"fill.4", D, false, None},       {"fill.5", B, false, None},
    {"fill.6", D, true, Disp},        {"fill.7", B, false, None},
    {"fill.8", N, false, None},       {"fill.9", N, true, None},
    {"fill.10", D, false, None},      {"fill.11", D, true, Drop},
    {"last.1", D, true, Drop},        {"last.2", N, false, None},
    {"last.3", B, false, None},       {"last.4", N, false, None},
    {"last.5", N, false, None},       {"last.6", N, false, None},
    {"last.7", N, false, None},       {"last.8", N, false, None},
    {"last.9", N, true, Disp},
};

std::vector<const cascade::Row*> cascadeRows() {
  std::vector<const cascade::Row*> rows;
  for (const cascade::RowTable& t : {cascade::geometryRows(), cascade::structureRows()})
    for (std::size_t k = 0; k < t.count; ++k) rows.push_back(&t.rows[k]);
  return rows;
}

const cascade::Row* findRow(const std::string& id) {
  for (const cascade::Row* r : cascadeRows())
    if (id == r->id) return r;
  return nullptr;
}

TEST(RejectionRows, TheCascadeRunsTheListedRowsInOrderWithTheirTimesAndEffects) {
  const std::vector<const cascade::Row*> rows = cascadeRows();
  std::size_t k = 0;
  for (const Listed& l : kRowList) {
    SCOPED_TRACE(l.id);
    ASSERT_LT(k, rows.size());
    const cascade::Row& r = *rows[k++];
    EXPECT_EQ(std::string(r.id), l.id);
    EXPECT_EQ(r.when, l.when);
    EXPECT_EQ(r.untilRejected, l.untilRejected);
    EXPECT_EQ(r.effect, l.effect);
    // Only the last row sets a candidate aside instead of rejecting it.
    EXPECT_EQ(r.passOver, std::string(l.id) == "last.9");
  }
  EXPECT_EQ(k, rows.size()) << "a row that the list does not name";
}

// What a row reads, set before the candidate is built: the car from x, `w`
// wide at row y with lamps `lampW` x `lampH` (or the lamps given), the
// track, the lanes' meeting point and the candidate's features where a
// case names them (-1: as the scene gives them).
struct Fx {
  bool night = false;
  int x = 290, y = 300, w = 61, lampW = 12, lampH = 8;
  MyRect left{0, 0, 0, 0}, right{0, 0, 0, 0};
  std::vector<MyRect> further;  // more blobs in the list, after the pair
  int U = 0, count = 0, confirmCount = 0, redPixels = 0, brightRectW = 0;
  MyRect stable{0, 0, 0, 0};
  int speed = 60, hy = cascadescene::kHorizonRow - cascadescene::kW / 15;
  float tx = cascadescene::kHorizonX, ty = cascadescene::kHorizonRow;
  bool litRoad = false, unconfirmed = false, verdict = true;
  int ni = -1, nd = -1, k = -1, cg = -1, m = -1, likeStable = -1, ov = -1, redBelow = -1;
  int redLeft = -1, redRight = -1;
  double laneL = -1, laneR = -1;
  // Paints and record fields once the car is drawn, given the car's box.
  std::vector<std::function<void(Scene&, const MyRect&)>> then;

  Fx& paint(int px, int py, int g) {
    then.push_back([=](Scene& s, const MyRect&) { s.fill(px, py, 1, 1, bgr(g, g, g)); });
    return *this;
  }
  // A gray painted at (cx + dx, cy + dy) of the car, or rows from the top.
  Fx& paintAtCentre(int dx, int dy, int g) {
    then.push_back([=](Scene& s, const MyRect& c) {
      s.fill(c.x + c.width / 2 + dx, c.y + c.height / 2 + dy, 1, 1, bgr(g, g, g));
    });
    return *this;
  }
  Fx& paintFromTop(int column, int dy, int g) {
    then.push_back([=](Scene& s, const MyRect& c) {
      const int col = column == kCentre ? c.x + c.width / 2 : column;
      s.fill(col, c.y + dy, 1, 1, bgr(g, g, g));
    });
    return *this;
  }
  Fx& record(std::function<void(MY_CAR&)> set) {
    then.push_back([=](Scene& s, const MyRect&) { set(static_cast<lightrig::Rig&>(s).car); });
    return *this;
  }
  static constexpr int kCentre = -1000;

  int bestW = -1;  // the best stable match's width so far (-1: none yet)

  bool holds(const char* rowId) {
    const cascade::Row* row = findRow(rowId);
    if (row == nullptr) {
      ADD_FAILURE() << "no row " << rowId;
      return false;
    }
    return measure([&](cascade::Probe& p) { return row->holds(p) ? 1.0 : 0.0; }) != 0.0;
  }

  // Builds the scene and the candidate and hands its probe to `read`.
  double measure(const std::function<double(cascade::Probe&)>& read) {
    Scene s(night);
    CCarIdentifier& id = *s.id;
    id.speed = speed;
    id.pairHorizonY = hy;
    id.laneTopX = tx;
    id.laneTopY = ty;
    id.confirmCount = confirmCount;
    id.redPixelCount = redPixels;
    id.brightRect.width = brightRectW;
    if (stable.width > 0) {
      id.stableCar.rect = stable;
      id.stableCar.leftLight = MyRect{stable.x, stable.y, 10, stable.height};
      id.stableCar.rightLight = MyRect{stable.x + stable.width - 9, stable.y, 10, stable.height};
    }
    if (litRoad) s.fill(0, s.h - 50, s.w, 50, bgr(120, 125, 100));
    const MyRect a = left.width > 0 ? left : MyRect{x, y, lampW, lampH};
    const MyRect b = right.width > 0 ? right : MyRect{x + w + 1 - lampW, y, lampW, lampH};
    CascadeCandidate c = s.pair(a, b);
    for (const MyRect& l : further) {
      const int index = static_cast<int>(s.lights.size());
      s.lights.push_back(lightrig::light(l.x, l.y, l.width, l.height, index, !night));
    }
    if (!further.empty()) c = s.candidate();
    if (unconfirmed) s.lights[0].confirmed = 0;
    if (redLeft >= 0) s.lights[0].red = static_cast<uint8_t>(redLeft);
    if (redRight >= 0) s.lights[1].red = static_cast<uint8_t>(redRight);
    c.pairVerdict = verdict;
    CandidateFeatures& f = c.features;
    if (ni >= 0) f.innerLights = ni;
    if (nd >= 0) f.innerLightsBelow = nd;
    if (k >= 0) f.corners = k;
    if (cg >= 0) f.centreGray = cg;
    if (m >= 0) f.darkestBelow = m;
    if (likeStable >= 0) f.likeStable = likeStable != 0;
    if (ov >= 0) f.overlapsTrack = ov != 0;
    if (redBelow >= 0) id.hasRedHoloNight = f.redBelow = redBelow != 0;
    if (laneL >= 0) f.laneAngleLeft = laneL;
    if (laneR >= 0) f.laneAngleRight = laneR;
    for (const auto& t : then) t(s, c.car.rect);
    id.stableCount = count;
    id.stableCountUnlimited = U;
    PairingCall call(s.w);
    call.hoodRow = s.h - 1;
    if (bestW >= 0) {
      call.best.found = true;
      call.best.car.rect = MyRect{x, y, bestW, 8};
    }
    cascade::Probe p(id, c, call);
    return read(p);
  }
};

// The lane lines of interest of the scene at a row.
int laneAt(int row, int side) {
  Scene s(false);
  return getLaneOfInterest(row, side);
}
int leftLaneAt(int row) { return laneAt(row, 0); }
int rightLaneAt(int row) { return laneAt(row, 1); }

using Knob = std::function<void(Fx&)>;

struct RejectionRowCase {
  const char* row;
  const char* fires;
  Knob fire;
  const char* misses;
  Knob miss;  // applied after `fire`
};

// A night car on a road that street lamps light, the ego at 70 km/h.
Knob litNight(Knob more) {
  return [=](Fx& f) {
    f.night = true;
    f.litRoad = true;
    f.speed = 70;
    more(f);
  };
}
Knob night(Knob more) {
  return [=](Fx& f) {
    f.night = true;
    more(f);
  };
}

const RejectionRowCase kCases[] = {
    {"unconfirmed", "a blob the scan did not confirm", night([](Fx& f) { f.unconfirmed = true; }),
     "shaped like the stable car", [](Fx& f) { f.likeStable = 1; }},

    // Lit road rows: w is the car's width, U the track's unlimited count.
    {"litroad.1", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }), "40 wide",
     [](Fx& f) { f.w = 40; }},
    {"litroad.1", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }), "the road unlit",
     [](Fx& f) { f.litRoad = false; }},
    {"litroad.1", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }),
     "60 km/h and the road below no darker than the threshold", [](Fx& f) {
       f.speed = 60;
       f.m = 90;
     }},
    {"litroad.1", "2 inner lights, one below, 39 wide, U 9",
     litNight([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 39, f.U = 9; }), "lanes not found",
     [](Fx& f) { f.ty = 0; }},
    {"litroad.2", "2 inner lights, 47 wide, U 9, centre 191",
     litNight([](Fx& f) { f.ni = 2, f.w = 47, f.U = 9, f.cg = 191; }), "centre 190",
     [](Fx& f) { f.cg = 190; }},
    {"litroad.3", "3 inner lights, 59 wide, U 9, centre 191",
     litNight([](Fx& f) { f.ni = 3, f.w = 59, f.U = 9, f.cg = 191; }), "2 inner lights",
     [](Fx& f) { f.ni = 2; }},
    {"litroad.4", "3 inner lights, 54 wide, U 7",
     litNight([](Fx& f) { f.ni = 3, f.w = 54, f.U = 7; }), "U 8", [](Fx& f) { f.U = 8; }},
    {"litroad.5", "1 inner light, 49 wide, U 7, centre 191",
     litNight([](Fx& f) { f.ni = 1, f.w = 49, f.U = 7, f.cg = 191; }), "50 wide",
     [](Fx& f) { f.w = 50; }},
    {"litroad.6", "3 inner lights, 59 wide, U 9, centre 166",
     litNight([](Fx& f) { f.ni = 3, f.w = 59, f.U = 9, f.cg = 166; }), "centre 165",
     [](Fx& f) { f.cg = 165; }},
    {"litroad.7", "4 inner lights, 84 wide, U 9, centre 196",
     litNight([](Fx& f) { f.ni = 4, f.w = 84, f.U = 9, f.cg = 196; }), "U 10",
     [](Fx& f) { f.U = 10; }},
    {"litroad.8", "5 inner lights, 109 wide, U 9, centre 221",
     litNight([](Fx& f) { f.ni = 5, f.w = 109, f.U = 9, f.cg = 221; }), "4 inner lights",
     [](Fx& f) { f.ni = 4; }},
    {"litroad.9", "5 inner lights, 5 below, 79 wide, U 7",
     litNight([](Fx& f) { f.ni = 5, f.nd = 5, f.w = 79, f.U = 7; }), "4 below",
     [](Fx& f) { f.nd = 4; }},
    {"litroad.10", "centre 336, 60 wide, centre gray 151, U 7",
     litNight([](Fx& f) { f.x = 306, f.w = 60, f.cg = 151, f.U = 7; }), "centre 335",
     [](Fx& f) { f.x = 305; }},
    {"litroad.11", "1 inner light, centre 304, 60 wide, centre gray 121, U 7",
     litNight([](Fx& f) { f.ni = 1, f.x = 274, f.w = 60, f.cg = 121, f.U = 7; }), "centre 305",
     [](Fx& f) { f.x = 275; }},
    {"litroad.12", "stable 49 wide, 38 wide, U 51",
     litNight([](Fx& f) { f.stable = MyRect{100, 300, 49, 8}, f.w = 38, f.U = 51; }), "39 wide",
     [](Fx& f) { f.w = 39; }},
    {"litroad.12", "stable 49 wide, 38 wide, U 51",
     litNight([](Fx& f) { f.stable = MyRect{100, 300, 49, 8}, f.w = 38, f.U = 51; }), "U 50",
     [](Fx& f) { f.U = 50; }},
    {"litroad.13", "centre 221, 59 wide, U 7",
     litNight([](Fx& f) { f.cg = 221, f.w = 59, f.U = 7; }), "60 wide", [](Fx& f) { f.w = 60; }},
    {"litroad.14", "centre 111, 44 wide", litNight([](Fx& f) { f.cg = 111, f.w = 44; }),
     "centre 110", [](Fx& f) { f.cg = 110; }},
    {"litroad.15", "centre 181, 54 wide, 2 inner lights",
     litNight([](Fx& f) { f.cg = 181, f.w = 54, f.ni = 2; }), "1 inner light",
     [](Fx& f) { f.ni = 1; }},
    {"litroad.16", "centre 351, 60 wide", litNight([](Fx& f) { f.x = 321, f.w = 60; }),
     "centre 350", [](Fx& f) { f.x = 320; }},
    {"litroad.17", "centre 298, 59 wide with a 35 gap, U 7",
     litNight([](Fx& f) { f.x = 269, f.w = 59, f.U = 7; }), "60 wide, a 36 gap",
     [](Fx& f) { f.w = 60; }},
    {"litroad.18", "lane angles 49 and 25, centre 310, 101 wide, U 7, centre gray 201",
     litNight([](Fx& f) { f.laneL = 49, f.laneR = 25, f.x = 260, f.w = 101, f.U = 7, f.cg = 201; }),
     "right angle 26", [](Fx& f) { f.laneR = 26; }},
    {"litroad.19", "lane angles 25 and 49, centre 300, 101 wide, U 7, centre gray 201",
     litNight([](Fx& f) { f.laneL = 25, f.laneR = 49, f.x = 250, f.w = 101, f.U = 7, f.cg = 201; }),
     "left angle 26", [](Fx& f) { f.laneL = 26; }},
    {"litroad.20", "101 wide with a 59 gap, centre 300, centre gray 186",
     litNight([](Fx& f) { f.x = 250, f.w = 101, f.lampW = 21, f.cg = 186; }), "centre gray 185",
     [](Fx& f) { f.cg = 185; }},
    {"litroad.21", "101 wide with a 49 gap, centre 280, centre gray 151, 4 confirmations",
     litNight([](Fx& f) { f.x = 230, f.w = 101, f.lampW = 26, f.cg = 151, f.confirmCount = 4; }),
     "5 confirmations", [](Fx& f) { f.confirmCount = 5; }},
    {"litroad.22", "101 wide with a 43 gap, centre gray 201",
     litNight([](Fx& f) { f.w = 101, f.lampW = 29, f.cg = 201; }), "centre gray 200",
     [](Fx& f) { f.cg = 200; }},
    {"litroad.23", "101 wide with a 59 gap, centre 280, centre gray 141, 4 confirmations",
     litNight([](Fx& f) { f.x = 230, f.w = 101, f.lampW = 21, f.cg = 141, f.confirmCount = 4; }),
     "centre 290", [](Fx& f) { f.x = 240; }},
    {"litroad.24", "an unconfirmed blob, 3 inner lights, 69 wide",
     litNight([](Fx& f) { f.unconfirmed = true, f.ni = 3, f.w = 69; }), "70 wide",
     [](Fx& f) { f.w = 70; }},
    {"litroad.25", "91 wide with a 39 gap, centre 285, centre gray 161",
     litNight([](Fx& f) { f.x = 240, f.w = 91, f.lampW = 26, f.cg = 161; }), "centre gray 160",
     [](Fx& f) { f.cg = 160; }},

    {"litroad.25", "91 wide with a 40 gap, centre 285, centre gray 161",
     litNight([](Fx& f) {
       f.left = MyRect{240, 300, 26, 8}, f.right = MyRect{306, 300, 26, 8}, f.cg = 161;
     }),
     "a 40 gap", [](Fx& f) { f.right = MyRect{307, 300, 25, 8}; }},

    // On a straight road: the left lane line of interest more than 30
    // columns right of the car's left edge.
    {"lanelines", "31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       f.x = leftLaneAt(304) - 31, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "30 columns left", [](Fx& f) { f.x = leftLaneAt(304) - 30; }},
    {"lanelines", "31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       f.x = leftLaneAt(304) - 31, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "angles 45 and 50", [](Fx& f) {
       f.record([](MY_CAR& c) { c.rightLaneAngle = 50.0f; });
     }},
    {"lanelines", "31 columns left of the lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       f.x = leftLaneAt(304) - 31, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "60 km/h", [](Fx& f) { f.speed = 60; }},
    {"lanelines", "31 columns right of the right lane line, like angles, 61 km/h, U 7",
     [](Fx& f) {
       f.x = rightLaneAt(304) + 31 - 60, f.speed = 61, f.U = 7;
       f.record([](MY_CAR& c) { c.leftLaneAngle = 45.0f, c.rightLaneAngle = 45.0f; });
     },
     "30 columns right", [](Fx& f) { f.x = rightLaneAt(304) + 30 - 60; }},

    {"lampsize.4", "a 46-wide plain lamp beside a 12-wide one, 5 inner lights, 100 wide",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 46, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 5;
     }),
     "4 inner lights", [](Fx& f) { f.ni = 4; }},
    {"lampsize.4", "a 46-wide plain lamp beside a 12-wide one, 5 inner lights, 100 wide",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 46, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 5;
     }),
     "the wide lamp red", [](Fx& f) { f.redLeft = 1; }},
    {"lampsize.4", "a 46-wide plain lamp beside a 12-wide one, 5 inner lights, 100 wide",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 46, 8}, f.right = MyRect{339, 300, 12, 8}, f.ni = 5;
     }),
     "the wide lamp 45 wide", [](Fx& f) { f.left = MyRect{251, 300, 45, 8}; }},
    {"lampsize.5", "201 wide, bright box 59 wide, U 7",
     [](Fx& f) { f.x = 200, f.w = 201, f.brightRectW = 59, f.U = 7; }, "bright box 60 wide",
     [](Fx& f) { f.brightRectW = 60; }},

    {"probe.2", "149 wide, 51 high", night([](Fx& f) { f.x = 200, f.w = 149, f.lampH = 51; }),
     "50 high", [](Fx& f) { f.lampH = 50; }},
    {"probe.2", "149 wide, 51 high", night([](Fx& f) { f.x = 200, f.w = 149, f.lampH = 51; }),
     "150 wide", [](Fx& f) { f.w = 150; }},
    {"probe.3", "69 wide, 21 high, no stable car", night([](Fx& f) { f.w = 69, f.lampH = 21; }),
     "20 high", [](Fx& f) { f.lampH = 20; }},
    {"probe.3", "69 wide, 21 high, no stable car", night([](Fx& f) { f.w = 69, f.lampH = 21; }),
     "a stable car 65 wide", [](Fx& f) { f.stable = MyRect{100, 300, 65, 8}; }},
    {"probe.5", "9-wide lamps, the centre 119 darker than 5 left of the car, U 5",
     [](Fx& f) {
       f.lampW = 9, f.U = 5;
       f.paint(f.x - 5, f.y + 4, 200);
     },
     "10-wide lamps", [](Fx& f) { f.lampW = 10; }},
    {"probe.5", "9-wide lamps, the centre 119 darker than 5 left of the car, U 5",
     [](Fx& f) {
       f.lampW = 9, f.U = 5;
       f.paint(f.x - 5, f.y + 4, 200);
     },
     "U 6", [](Fx& f) { f.U = 6; }},
    {"probe.6", "71 wide ending 21 left of the distance box, U 39",
     [](Fx& f) {
       f.w = 71, f.U = 39;
       f.record([](MY_CAR& c) {
         c.frameStartMode = 0, c.lastDistance = 10.0f, c.distanceBox.x = 341;
       });
     },
     "the distance box from 340", [](Fx& f) { f.record([](MY_CAR& c) { c.distanceBox.x = 340; }); }},
    {"probe.6", "71 wide ending 21 left of the distance box, U 39",
     [](Fx& f) {
       f.w = 71, f.U = 39;
       f.record([](MY_CAR& c) {
         c.frameStartMode = 0, c.lastDistance = 10.0f, c.distanceBox.x = 341;
       });
     },
     "U 40", [](Fx& f) { f.U = 40; }},
    {"probe.7", "blue 61 apart on the two sides, U 7",
     [](Fx& f) {
       f.U = 7;
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width + 4, c.y + c.height / 2, 1, 1, bgr(110, 110, 171));
       });
     },
     "60 apart", [](Fx& f) {
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width + 4, c.y + c.height / 2, 1, 1, bgr(110, 110, 170));
       });
     }},
    {"probe.9", "66 wide ending at 315, dark above, 16 corners, U 9",
     [](Fx& f) {
       f.x = 250, f.w = 66, f.k = 16, f.U = 9;
       f.paintFromTop(Fx::kCentre, -5, 20);
     },
     "17 corners", [](Fx& f) { f.k = 17; }},
    {"probe.9", "66 wide ending at 321, dark above, 16 corners, U 9",
     [](Fx& f) {
       f.x = 256, f.w = 66, f.k = 16, f.U = 9;
       f.paintFromTop(Fx::kCentre, -5, 20);
     },
     "ending at 322", [](Fx& f) { f.x = 257; }},
    {"probe.10", "56 wide ending at 336, bright road and a dark spot 14 rows below, U 9",
     [](Fx& f) {
       f.x = 281, f.w = 56, f.U = 9;
       f.paintFromTop(336, 22, 5);
     },
     "U 10", [](Fx& f) { f.U = 10; }},
    {"probe.12", "21 high over lamps 6 high, 61 corners",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 12, 6}, f.right = MyRect{340, 315, 12, 6}, f.k = 61;
     }),
     "60 corners", [](Fx& f) { f.k = 60; }},
    {"probe.13", "bottom at 187, 61 wide", night([](Fx& f) { f.y = 180; }), "bottom at 190",
     [](Fx& f) { f.y = 183; }},
    {"probe.14", "251 wide, far by the last distance",
     [](Fx& f) {
       f.x = 100, f.w = 251;
       f.record([](MY_CAR& c) { c.lastDistance = 1000.0f; });
     },
     "250 wide", [](Fx& f) { f.w = 250; }},
    {"probe.15", "61 wide over a 40-wide stable car, 31 high, started by lights",
     [](Fx& f) {
       f.stable = MyRect{290, 300, 40, 8}, f.ov = 1, f.lampH = 31;
       f.record([](MY_CAR& c) { c.frameStartMode = 1; });
     },
     "60 wide", [](Fx& f) { f.w = 60; }},
    {"probe.16", "54 wide at row 361, no lanes", [](Fx& f) { f.w = 54, f.y = 361, f.ty = 0; },
     "row 360", [](Fx& f) { f.y = 360; }},
    {"probe.19", "111 wide ending at 330, 8 high, U 19", [](Fx& f) { f.x = 220, f.w = 111, f.U = 19; },
     "U 20", [](Fx& f) { f.U = 20; }},
    {"probe.19", "111 wide ending at 339, 8 high, U 19", [](Fx& f) { f.x = 229, f.w = 111, f.U = 19; },
     "ending at 340", [](Fx& f) { f.x = 230; }},
    {"probe.20", "3 inner lights, a rejected pairing, dark 5 rows above",
     night([](Fx& f) {
       f.ni = 3, f.verdict = false;
       f.paintFromTop(Fx::kCentre, -5, 20);
     }),
     "2 inner lights", [](Fx& f) { f.ni = 2; }},
    {"probe.21", "6 inner lights, a rejected pairing, 21 high",
     night([](Fx& f) { f.ni = 6, f.verdict = false, f.lampH = 21; }), "20 high",
     [](Fx& f) { f.lampH = 20; }},
    {"probe.22", "5 inner lights, 91 wide, dark 10 rows above",
     night([](Fx& f) {
       f.x = 250, f.ni = 5, f.w = 91;
       f.paintFromTop(Fx::kCentre, -10, 20);
     }),
     "90 wide", [](Fx& f) { f.w = 90; }},
    {"probe.23", "5 inner lights, 21 high, a dark top row",
     night([](Fx& f) { f.ni = 5, f.lampH = 21; }), "4 inner lights", [](Fx& f) { f.ni = 4; }},
    {"probe.24", "121 wide, 4 inner lights, bright under the centre only",
     night([](Fx& f) {
       f.x = 250, f.w = 121, f.ni = 4;
       f.paintFromTop(Fx::kCentre, 22, 150);
       f.paintFromTop(350, 22, 20);
     }),
     "120 wide", [](Fx& f) { f.w = 120; }},

    {"probe.4", "91 wide at 61 km/h, 5 inner lights, 3 below, a bright centre, dark right",
     night([](Fx& f) {
       f.x = 250, f.w = 91, f.speed = 61, f.ni = 5, f.nd = 3;
       f.paint(320, 460, 90);
       f.then.push_back([](Scene& s, const MyRect& c) {
         const int cy = c.y + c.height / 2;
         s.fill(c.x + c.width / 2, cy, 1, 1, bgr(110, 110, 110));
         s.fill(c.x + c.width - 11, cy, 1, 1, bgr(10, 10, 10));
       });
     }),
     "90 wide", [](Fx& f) { f.w = 90; }},
    {"probe.8", "red 79 right of the car, a bright sky, 461 red pixels, 41 corners",
     night([](Fx& f) {
       f.x = 200, f.redPixels = 461, f.k = 41;
       f.paint(320, 190, 255);
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width + 79, c.y + c.height / 2, 1, 1, bgr(91, 30, 30));
       });
     }),
     "460 red pixels", [](Fx& f) { f.redPixels = 460; }},
    {"probe.8", "red 79 right of the car, a bright sky, 461 red pixels, 41 corners",
     night([](Fx& f) {
       f.x = 200, f.redPixels = 461, f.k = 41;
       f.paint(320, 190, 255);
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width + 79, c.y + c.height / 2, 1, 1, bgr(91, 30, 30));
       });
     }),
     "red 90", [](Fx& f) {
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width + 79, c.y + c.height / 2, 1, 1, bgr(90, 30, 30));
       });
     }},
    {"probe.12", "21 high over lamps 6 high, 61 corners",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 12, 6}, f.right = MyRect{340, 315, 12, 6}, f.k = 61;
     }),
     "80 wide", [](Fx& f) { f.right = MyRect{359, 315, 12, 6}; }},
    {"probe.25", "lamps 4 wide, 4 inner lights, 5 below, a white spot low in the box, U 4",
     night([](Fx& f) {
       f.lampW = 4, f.ni = 4, f.nd = 5, f.U = 4;
       f.paint(300, 306, 255);
     }),
     "U 5", [](Fx& f) { f.U = 5; }},

    {"gap.4", "bottom 187, a black centre, bright 50 rows below",
     night([](Fx& f) {
       f.y = 180;
       f.paintAtCentre(0, 0, 5);
       f.paintAtCentre(0, 50, 31);
     }),
     "a little less bright", [](Fx& f) { f.paintAtCentre(0, 50, 30); }},
    {"gap.6", "44 wide, a centre 30 darker than both sides, U 19",
     night([](Fx& f) {
       f.w = 44, f.lampW = 10, f.U = 19;
       f.then.push_back([](Scene& s, const MyRect& c) {
         const int cy = c.y + c.height / 2;
         s.fill(c.x + c.width / 2, cy, 1, 1, bgr(60, 60, 60));
         s.fill(c.x - 10, cy, 1, 1, bgr(90, 90, 90));
         s.fill(c.x + c.width + 9, cy, 1, 1, bgr(90, 90, 90));
       });
     }),
     "U 20", [](Fx& f) { f.U = 20; }},

    {"gap.3", "wide and far below the last distance, bottom 4 under the lanes' top",
     [](Fx& f) {
       f.x = 150, f.w = 250, f.y = 197;
       f.record([](MY_CAR& c) { c.frameStartMode = 0, c.lastDistance = 21.0f; });
     },
     "the last distance 20", [](Fx& f) { f.record([](MY_CAR& c) { c.lastDistance = 20.0f; }); }},
    {"gap.3", "wide and far below the last distance, bottom 4 under the lanes' top",
     [](Fx& f) {
       f.x = 150, f.w = 250, f.y = 197;
       f.record([](MY_CAR& c) { c.frameStartMode = 0, c.lastDistance = 21.0f; });
     },
     "bottom 5 under", [](Fx& f) { f.y = 198; }},

    {"lane.1", "right of the lanes' top and of the lane, U 60 over the track",
     [](Fx& f) { f.x = 500, f.ov = 1, f.U = 60; }, "U 61", [](Fx& f) { f.U = 61; }},
    {"lane.1", "right of the lanes' top and of the lane, U 60 over the track",
     [](Fx& f) { f.x = 500, f.ov = 1, f.U = 60; }, "its corner in the lane",
     [](Fx& f) { f.x = 390; }},
    {"lane.2", "left of the lane", [](Fx& f) { f.x = 100; }, "its corner in the lane",
     [](Fx& f) { f.x = 200; }},
    {"lane.3", "right of the lane at night, U 59", night([](Fx& f) { f.x = 500, f.U = 59; }), "U 60",
     [](Fx& f) { f.U = 60; }},
    {"lane.3", "right of the lane at night, U 59", night([](Fx& f) { f.x = 500, f.U = 59; }),
     "20 high", [](Fx& f) { f.lampH = 20; }},
    {"lane.4", "81 wide, bright road below and under the centre",
     night([](Fx& f) {
       f.x = 250, f.w = 81;
       f.paintAtCentre(0, 20, 210);
       f.then.push_back(
           [](Scene& s, const MyRect& c) { s.fill(c.x + c.width / 2, s.h - 20, 1, 1, bgr(110, 110, 110)); });
     }),
     "80 wide", [](Fx& f) { f.w = 80; }},
    {"lane.5", "89 wide, lamps 21 wide and 12 high, the right lamp from 319, U 9",
     night([](Fx& f) { f.x = 250, f.w = 89, f.lampW = 21, f.lampH = 12, f.U = 9; }), "11 high",
     [](Fx& f) { f.lampH = 11; }},
    {"lane.5", "89 wide, lamps 21 wide and 12 high, the right lamp from 319, U 9",
     night([](Fx& f) { f.x = 250, f.w = 89, f.lampW = 21, f.lampH = 12, f.U = 9; }),
     "the right lamp from 320", [](Fx& f) { f.x = 251; }},
    {"lane.6", "29 wide over 9 x 8 lamps (ratio 3.22)", night([](Fx& f) { f.w = 29, f.lampW = 9; }),
     "8 x 8 lamps (ratio 3.63)", [](Fx& f) { f.lampW = 8; }},

    {"lane.7", "lamps 10 and 26 wide (mismatch 3.6), bottom 197, a black centre",
     night([](Fx& f) {
       f.left = MyRect{290, 190, 10, 8}, f.right = MyRect{330, 190, 26, 8};
       f.paintAtCentre(0, 0, 5);
     }),
     "lamps 10 and 25 wide (3.5)", [](Fx& f) { f.right = MyRect{330, 190, 25, 8}; }},
    {"lane.7", "lamps 10 and 26 wide (mismatch 3.6), bottom 197, a black centre",
     night([](Fx& f) {
       f.left = MyRect{290, 190, 10, 8}, f.right = MyRect{330, 190, 26, 8};
       f.paintAtCentre(0, 0, 5);
     }),
     "the centre at 8", [](Fx& f) { f.paintAtCentre(0, 0, 8); }},
    {"lane.8", "61 wide right of the lane near the horizon, no red below, 9 red pixels",
     night([](Fx& f) { f.x = 400, f.y = 220, f.redBelow = 0, f.redPixels = 9; }), "10 red pixels",
     [](Fx& f) { f.redPixels = 10; }},
    {"lane.8", "61 wide right of the lane near the horizon, no red below, 9 red pixels",
     night([](Fx& f) { f.x = 400, f.y = 220, f.redBelow = 0, f.redPixels = 9; }), "60 wide",
     [](Fx& f) { f.w = 60; }},
    {"bottom.5", "a 17-wide lamp bright below it, a 28-wide one dark below",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 17, 8}, f.right = MyRect{330, 300, 28, 8};
       f.paint(298, 311, 210);
     }),
     "bright 200", [](Fx& f) { f.paint(298, 311, 200); }},
    {"bottom.5", "a 17-wide lamp bright below it, a 28-wide one dark below",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 17, 8}, f.right = MyRect{330, 300, 28, 8};
       f.paint(298, 311, 210);
     }),
     "a 27-wide right lamp", [](Fx& f) { f.right = MyRect{331, 300, 27, 8}; }},
    {"bottom.3", "86 wide, 8 high, no red below, no lanes",
     night([](Fx& f) { f.x = 250, f.w = 86, f.redBelow = 0, f.ty = 0; }), "85 wide",
     [](Fx& f) { f.w = 85; }},
    {"bottom.7", "row 329 without lanes", night([](Fx& f) { f.y = 329, f.ty = 0; }), "row 330",
     [](Fx& f) { f.y = 330; }},
    {"bottom.11", "91 wide from 311, 6 high, a dark centre, U 17",
     [](Fx& f) {
       f.x = 311, f.w = 91, f.lampH = 6, f.U = 17;
       f.paintAtCentre(0, 0, 10);
     },
     "U 18", [](Fx& f) { f.U = 18; }},
    {"bottom.13", "121 wide, dark lamps 7 wide",
     [](Fx& f) {
       f.x = 200, f.w = 121, f.lampW = 7;
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x, c.y, 8, c.height, bgr(40, 40, 40));
         s.fill(c.x + c.width - 7, c.y, 8, c.height, bgr(40, 40, 40));
       });
     },
     "lamps 8 wide", [](Fx& f) { f.lampW = 8; }},
    {"bottom.18", "111 wide at row 157, U 19", [](Fx& f) { f.x = 200, f.w = 111, f.y = 157, f.U = 19; },
     "row 158", [](Fx& f) { f.y = 158; }},
    {"bottom.18", "111 wide at row 157, U 19", [](Fx& f) { f.x = 200, f.w = 111, f.y = 157, f.U = 19; },
     "U 20", [](Fx& f) { f.U = 20; }},
    {"bottom.18", "111 wide at row 157, U 20 without lanes",
     [](Fx& f) { f.x = 200, f.w = 111, f.y = 157, f.U = 20, f.ty = 0; }, "110 wide",
     [](Fx& f) { f.w = 110; }},

    {"profile.8", "61 wide with a 19 gap (0.31)", [](Fx& f) { f.lampW = 21; }, "a 21 gap (0.34)",
     [](Fx& f) { f.lampW = 20; }},

    {"neighbour.2", "a further light inside, 61 wide, 5 high, U 60",
     night([](Fx& f) {
       f.lampH = 5, f.U = 60, f.ni = 2;
       f.further = {MyRect{310, 300, 6, 4}};
     }),
     "6 high", [](Fx& f) { f.lampH = 6; }},
    {"neighbour.3", "5 inner lights, 2 below, 81 wide, 5 high",
     night([](Fx& f) { f.x = 250, f.ni = 5, f.nd = 2, f.w = 81, f.lampH = 5; }), "80 wide",
     [](Fx& f) { f.w = 80; }},
    {"neighbour.4", "2 inner lights, 1 below, 71 wide, 4 high at row 289, the horizon band at 292",
     night([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 71, f.lampH = 4, f.y = 289, f.hy = 250; }),
     "row 290", [](Fx& f) { f.y = 290; }},
    {"neighbour.6", "2 inner lights, 91 wide, 26-wide lamps, dark under the right lamp",
     night([](Fx& f) {
       f.x = 250, f.ni = 2, f.w = 91, f.lampW = 26;
       f.paintFromTop(Fx::kCentre, 5, 80);
     }),
     "25-wide lamps", [](Fx& f) { f.lampW = 25; }},
    {"neighbour.17", "61 wide from 317, 4 high, bottom 203, U 49",
     night([](Fx& f) { f.x = 317, f.y = 200, f.lampH = 4, f.U = 49; }), "from 316",
     [](Fx& f) { f.x = 316; }},
    {"neighbour.17", "61 wide from 317, 4 high, bottom 203, U 49",
     night([](Fx& f) { f.x = 317, f.y = 200, f.lampH = 4, f.U = 49; }), "bottom 205",
     [](Fx& f) { f.y = 202; }},

    {"neighbour.4", "2 inner lights, 1 below, 71 wide, 4 high at row 289, the horizon band at 292",
     night([](Fx& f) { f.ni = 2, f.nd = 1, f.w = 71, f.lampH = 4, f.y = 289, f.hy = 250; }),
     "5 high", [](Fx& f) { f.lampH = 5; }},

    // The stable car 40 wide is 22.2 m away; a 60-wide car is 14.3 m (0.64
    // of it), a 59-wide one 14.6 m (0.66).
    {"nightlane.2", "60 wide under a 40-wide stable car, U 51",
     night([](Fx& f) { f.w = 60, f.stable = MyRect{100, 300, 40, 8}, f.U = 51; }), "59 wide",
     [](Fx& f) { f.w = 59; }},
    {"nightlane.2", "60 wide under a 40-wide stable car, U 51",
     night([](Fx& f) { f.w = 60, f.stable = MyRect{100, 300, 40, 8}, f.U = 51; }), "U 50",
     [](Fx& f) { f.U = 50; }},
    {"nightlane.2", "70 wide under a 44-wide stable car (20.06 m), U 51",
     night([](Fx& f) { f.w = 70, f.stable = MyRect{100, 300, 44, 8}, f.U = 51; }),
     "a 45-wide stable car (19.58 m)", [](Fx& f) { f.stable = MyRect{100, 300, 45, 8}; }},
    {"nightlane.3", "3 inner lights, 3 below, 17 high, bottom 196",
     night([](Fx& f) { f.ni = 3, f.nd = 3, f.lampH = 17, f.y = 180; }), "16 high",
     [](Fx& f) { f.lampH = 16; }},
    {"nightlane.3", "3 inner lights, 3 below, 17 high, bottom 199",
     night([](Fx& f) { f.ni = 3, f.nd = 3, f.lampH = 17, f.y = 183; }), "bottom 200",
     [](Fx& f) { f.y = 184; }},
    {"nightlane.4", "9 inner lights, 99 wide, U 19",
     night([](Fx& f) { f.x = 250, f.ni = 9, f.w = 99, f.U = 19; }), "8 inner lights",
     [](Fx& f) { f.ni = 8; }},
    {"nightlane.5", "5 inner lights, 85 wide, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 17, 11}, f.right = MyRect{327, 300, 9, 11}, f.ni = 5;
       f.paint(240, 305, 200);
     }),
     "lamps 16 and 9", [](Fx& f) { f.left = MyRect{251, 300, 16, 11}; }},
    {"nightlane.5", "from column 21, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{21, 300, 17, 11}, f.right = MyRect{98, 300, 9, 11}, f.ni = 5;
       f.paint(11, 305, 200);
     }),
     "from column 20", [](Fx& f) {
       f.left = MyRect{20, 300, 17, 11}, f.right = MyRect{97, 300, 9, 11};
       f.paint(10, 305, 200);
     }},
    {"nightlane.5", "5 inner lights, 85 wide, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 17, 11}, f.right = MyRect{327, 300, 9, 11}, f.ni = 5;
       f.paint(240, 305, 200);
     }),
     "lamps 17 and 10", [](Fx& f) { f.right = MyRect{326, 300, 10, 11}; }},
    {"nightlane.5", "5 inner lights, 85 wide, lamps 17 and 9, 11 high, a bright left side",
     night([](Fx& f) {
       f.left = MyRect{250, 300, 17, 11}, f.right = MyRect{327, 300, 9, 11}, f.ni = 5;
       f.paint(240, 305, 200);
     }),
     "10 high", [](Fx& f) {
       f.left = MyRect{250, 300, 17, 10}, f.right = MyRect{327, 300, 9, 10};
     }},

    {"structure.3", "44 wide, 16 high, U 7", [](Fx& f) { f.w = 44, f.lampH = 16, f.U = 7; },
     "15 high", [](Fx& f) { f.lampH = 15; }},
    {"structure.3", "44 wide, 16 high, U 7", [](Fx& f) { f.w = 44, f.lampH = 16, f.U = 7; },
     "a stable car", [](Fx& f) { f.stable = MyRect{100, 300, 40, 8}; }},
    {"structure.4", "201 wide, 15 high, U 24, count 4, the last distance 11",
     night([](Fx& f) {
       f.x = 200, f.w = 201, f.lampH = 15, f.U = 24, f.count = 4;
       f.record([](MY_CAR& c) { c.lastDistance = 11.0f; });
     }),
     "count 5", [](Fx& f) { f.count = 5; }},
    {"structure.5", "121 wide, 15 high, U 7, 5 inner lights",
     night([](Fx& f) { f.x = 200, f.w = 121, f.lampH = 15, f.U = 7, f.ni = 5; }), "4 inner lights",
     [](Fx& f) { f.ni = 4; }},
    {"structure.6", "the left lamp from 351", night([](Fx& f) { f.x = 351; }), "from 350",
     [](Fx& f) { f.x = 350; }},
    {"structure.6", "the right lamp ending at 289", night([](Fx& f) { f.x = 228; }),
     "ending at 290", [](Fx& f) { f.x = 229; }},
    {"structure.8", "101 wide, 2 high", night([](Fx& f) { f.x = 200, f.w = 101, f.lampH = 2; }),
     "3 high", [](Fx& f) { f.lampH = 3; }},
    {"structure.9", "120 wide on the last 40 rows", night([](Fx& f) { f.x = 200, f.w = 120, f.y = 440; }),
     "119 wide", [](Fx& f) { f.w = 119; }},
    {"structure.10", "69 wide from 361, 17 high", [](Fx& f) { f.x = 361, f.w = 69, f.lampH = 17; },
     "from 360", [](Fx& f) { f.x = 360; }},

    {"horizon.1", "62 wide, 18 high (3.44)", [](Fx& f) { f.w = 62, f.lampH = 18; }, "63 wide (3.5)",
     [](Fx& f) { f.w = 63; }},
    {"horizon.1", "62 wide, 18 high (3.44)", [](Fx& f) { f.w = 62, f.lampH = 18; },
     "over the track with U 101", [](Fx& f) { f.ov = 1, f.U = 101; }},
    {"horizon.2", "49 wide at row 179", [](Fx& f) { f.w = 49, f.y = 179; }, "row 180",
     [](Fx& f) { f.y = 180; }},
    {"horizon.4", "56 wide from 306 at row 199, U 31",
     [](Fx& f) { f.x = 306, f.w = 56, f.y = 199, f.U = 31; }, "U 32", [](Fx& f) { f.U = 32; }},
    {"horizon.4", "56 wide from 306 at row 199, U 31",
     [](Fx& f) { f.x = 306, f.w = 56, f.y = 199, f.U = 31; }, "from 305",
     [](Fx& f) { f.x = 305; }},
    {"horizon.4", "61 wide straddling the horizon column at row 199, 6 high",
     [](Fx& f) { f.x = 280, f.w = 61, f.y = 199, f.lampH = 6; }, "7 high",
     [](Fx& f) { f.lampH = 7; }},
    {"horizon.4", "61 wide straddling the horizon column at row 199, 6 high",
     [](Fx& f) { f.x = 280, f.w = 61, f.y = 199, f.lampH = 6; }, "60 wide",
     [](Fx& f) { f.w = 60; }},
    {"horizon.4", "100 wide straddling the horizon column at row 199, 6 high",
     [](Fx& f) { f.x = 250, f.w = 100, f.y = 199, f.lampH = 6; }, "101 wide",
     [](Fx& f) { f.w = 101; }},
    {"horizon.4", "101 wide straddling the horizon column at row 184, 6 high",
     [](Fx& f) { f.x = 250, f.w = 101, f.y = 184, f.lampH = 6; }, "row 185",
     [](Fx& f) { f.y = 185; }},
    {"horizon.4", "86 wide below the horizon band at row 279, lamps of 7 (a gap of 72)",
     [](Fx& f) { f.x = 200, f.w = 86, f.y = 279, f.lampW = 7; }, "row 280",
     [](Fx& f) { f.y = 280; }},
    {"horizon.4", "86 wide below the horizon band at row 279, lamps of 7 (a gap of 72)",
     [](Fx& f) { f.x = 200, f.w = 86, f.y = 279, f.lampW = 7; }, "lamps of 8 and 7 (a gap of 71)",
     [](Fx& f) { f.left = MyRect{200, 279, 8, 8}, f.right = MyRect{280, 279, 7, 8}; }},
    {"horizon.4", "86 wide below the horizon band at row 279, lamps of 7 (a gap of 72)",
     [](Fx& f) { f.x = 200, f.w = 86, f.y = 279, f.lampW = 7; }, "85 wide",
     [](Fx& f) { f.w = 85; }},
    {"horizon.6", "49 wide at row 179, no red below",
     night([](Fx& f) { f.w = 49, f.y = 179, f.redBelow = 0; }), "50 wide",
     [](Fx& f) { f.w = 50; }},

    {"symmetry.11", "a black centre, the right lamp below the left",
     [](Fx& f) {
       f.left = MyRect{290, 300, 12, 4}, f.right = MyRect{340, 304, 12, 4};
       f.paintAtCentre(0, 0, 0);
     },
     "the lamps sharing a row", [](Fx& f) { f.right = MyRect{340, 303, 12, 4}; }},
    {"symmetry.12", "a black centre, 66 wide at row 190",
     night([](Fx& f) {
       f.w = 66, f.y = 190;
       f.paintAtCentre(0, 0, 0);
     }),
     "row 200", [](Fx& f) { f.y = 200; }},
    {"symmetry.13", "a black centre, 76 wide",
     night([](Fx& f) {
       f.x = 250, f.w = 76;
       f.paintAtCentre(0, 0, 0);
     }),
     "75 wide", [](Fx& f) { f.w = 75; }},
    {"symmetry.13", "a black centre, 76 wide",
     night([](Fx& f) {
       f.x = 250, f.w = 76;
       f.paintAtCentre(0, 0, 0);
     }),
     "a centre of 3", [](Fx& f) { f.paintAtCentre(0, 0, 3); }},

    {"bright.1", "lamps 8 and 3 high, a bright spot beside and below",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 12, 8}, f.right = MyRect{340, 300, 12, 3};
       f.paint(360, 318, 255);
     }),
     "the spot at 200", [](Fx& f) { f.paint(360, 318, 200); }},

    {"bright.2", "76 wide ending 85 right of the lanes' top, dim lamps, dark around",
     night([](Fx& f) {
       f.x = 330, f.w = 76;
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x - 3, c.y - 3, c.width + 7, c.height + 6, bgr(30, 30, 30));
       });
     }),
     "75 wide", [](Fx& f) { f.w = 75; }},
    {"bright.2", "76 wide ending 85 right of the lanes' top, dim lamps, dark around",
     night([](Fx& f) {
       f.x = 330, f.w = 76;
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x - 3, c.y - 3, c.width + 7, c.height + 6, bgr(30, 30, 30));
       });
     }),
     "three bright pixels on its bottom row", [](Fx& f) {
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x, c.y + c.height - 1, 6, 1, bgr(200, 200, 200));
       });
     }},
    {"bright.8", "right of the lane near the horizon, bright above, 49 red pixels",
     night([](Fx& f) {
       f.x = 400, f.y = 220, f.redPixels = 49;
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x, c.y - 10, 41, 9, bgr(200, 200, 200));
       });
     }),
     "50 red pixels", [](Fx& f) { f.redPixels = 50; }},
    {"fill.1", "53 wide, lamps of 152 and 48 px, U 9",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 19, 8}, f.right = MyRect{338, 300, 6, 8}, f.U = 9;
     }),
     "U 10", [](Fx& f) { f.U = 10; }},
    {"fill.2", "47 wide, lamps of 248 and 64 px, U 6",
     night([](Fx& f) {
       f.left = MyRect{290, 300, 31, 8}, f.right = MyRect{330, 300, 8, 8}, f.U = 6;
     }),
     "48 wide", [](Fx& f) { f.right = MyRect{331, 300, 8, 8}; }},
    {"fill.3", "56 wide ending at 326, lamps of 248 and 72 px, U 6",
     night([](Fx& f) {
       f.left = MyRect{270, 300, 31, 8}, f.right = MyRect{318, 300, 9, 8}, f.U = 6;
     }),
     "57 wide", [](Fx& f) { f.right = MyRect{319, 300, 9, 8}; }},
    {"fill.4", "dark inside the left lamp's column, white at the right",
     [](Fx& f) { f.paintAtCentre(23, 0, 255); }, "220 at the right",
     [](Fx& f) { f.paintAtCentre(23, 0, 220); }},
    {"fill.6", "60 wide, half black and half white",
     [](Fx& f) {
       f.w = 60;
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x, c.y, c.width / 2, c.height, bgr(0, 0, 0));
         s.fill(c.x + c.width / 2, c.y, c.width, c.height, bgr(255, 255, 255));
       });
     },
     "59 wide", [](Fx& f) { f.w = 59; }},
    {"fill.4", "from column 619, dark inside, white 8 from its right end",
     [](Fx& f) {
       f.left = MyRect{619, 300, 4, 8}, f.right = MyRect{630, 300, 4, 8};
       f.then.push_back([](Scene& s, const MyRect& c) {
         s.fill(c.x + c.width - 8, c.y + c.height / 2, 1, 1, bgr(255, 255, 255));
       });
     },
     "from column 620",
     [](Fx& f) { f.left = MyRect{620, 300, 4, 8}, f.right = MyRect{631, 300, 4, 8}; }},
    {"fill.10", "121 wide, 39 corners, U 7", [](Fx& f) { f.x = 200, f.w = 121, f.k = 39, f.U = 7; },
     "40 corners", [](Fx& f) { f.k = 40; }},
    {"last.8", "151 wide, 7 high over a 139 x 16 stable car",
     night([](Fx& f) {
       f.x = 200, f.w = 151, f.lampH = 7, f.ov = 1, f.stable = MyRect{205, 295, 139, 16};
     }),
     "the stable car 140 wide", [](Fx& f) { f.stable = MyRect{205, 295, 140, 16}; }},

    {"last.3", "65 wide over lamps of 6 px", [](Fx& f) { f.w = 65, f.lampW = 3, f.lampH = 2; },
     "64 wide", [](Fx& f) { f.w = 64; }},
    {"last.3", "65 wide over lamps of 6 px", [](Fx& f) { f.w = 65, f.lampW = 3, f.lampH = 2; },
     "a stable car", [](Fx& f) { f.stable = MyRect{100, 300, 40, 8}; }},
    {"last.4", "a further light, lamps 6 rows apart, 54 wide",
     night([](Fx& f) {
       f.w = 54, f.left = MyRect{290, 300, 12, 8}, f.right = MyRect{332, 306, 12, 8};
       f.further = {MyRect{310, 302, 6, 6}};
     }),
     "5 rows apart", [](Fx& f) { f.right = MyRect{332, 305, 12, 8}; }},
    {"last.5", "a further light, 41 wide, 5 high, both blobs red",
     night([](Fx& f) {
       f.w = 41, f.lampH = 5, f.redLeft = 1, f.redRight = 1;
       f.further = {MyRect{305, 300, 4, 4}};
     }),
     "40 wide", [](Fx& f) { f.w = 40; }},
    {"last.6", "a further light, 49 wide, 7 high, one blob red",
     night([](Fx& f) {
       f.w = 49, f.lampH = 7, f.redLeft = 1, f.U = 29;
       f.further = {MyRect{305, 300, 4, 4}};
     }),
     "50 wide", [](Fx& f) { f.w = 50; }},
    {"last.7", "a further light, 39 wide, 6 high, one blob red",
     night([](Fx& f) {
       f.w = 39, f.lampH = 6, f.redRight = 1;
       f.further = {MyRect{305, 300, 4, 4}};
     }),
     "7 high", [](Fx& f) { f.lampH = 7; }},
    {"last.8", "151 wide, 7 high over a 139 x 16 stable car",
     night([](Fx& f) {
       f.x = 200, f.w = 151, f.lampH = 7, f.ov = 1, f.stable = MyRect{205, 295, 139, 16};
     }),
     "the stable car 15 high", [](Fx& f) { f.stable = MyRect{205, 295, 139, 15}; }},
};

void PrintTo(const RejectionRowCase& r, std::ostream* os) { *os << r.row << " fires: " << r.fires; }

class RejectionRow : public ::testing::TestWithParam<RejectionRowCase> {};

TEST_P(RejectionRow, FiresJustInsideItsBoundsAndMissesJustOutside) {
  const RejectionRowCase& r = GetParam();
  {
    SCOPED_TRACE(std::string(r.row) + " fires: " + r.fires);
    Fx f;
    r.fire(f);
    EXPECT_TRUE(f.holds(r.row));
  }
  {
    SCOPED_TRACE(std::string(r.row) + " misses: " + r.misses);
    Fx f;
    r.fire(f);
    r.miss(f);
    EXPECT_FALSE(f.holds(r.row));
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, RejectionRow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RejectionRowCase>& i) {
                           std::string n = i.param.row;
                           for (char& ch : n)
                             if (ch == '.') ch = '_';
                           return n + "_" + std::to_string(i.index);
                         });

// The probe's own measures on the same small road.
struct MeasureCase {
  const char* what;
  Knob set;
  std::function<double(cascade::Probe&)> read;
  double expected;
};

double coincides(cascade::Probe& p) { return p.coincides(); }
double theta(cascade::Probe& p) { return p.theta(); }
double closer(cascade::Probe& p) { return p.closerThanBest(); }
double brightBelow(cascade::Probe& p) { return p.brightBelow(); }
double brightAbove(cascade::Probe& p) { return p.brightAbove(); }
double litRoad(cascade::Probe& p) { return p.litRoad(); }

Knob stableAt(int sx, int sy, int sw) {
  return [=](Fx& f) { f.stable = MyRect{sx, sy, sw, 8}; };
}
Knob nightStableAt(int sx, int sy, int sw, int w) {
  return [=](Fx& f) {
    f.night = true;
    f.w = w;
    f.stable = MyRect{sx, sy, sw, 8};
  };
}
// Three bright pixels at rows `r`, `r` + 2, `r` + 4 of column `c`, or along
// row `r` at columns `c`, `c` + 2, `c` + 4, counted from the car's box.
Knob brightDots(bool down, int dc, int dr, int carY = 300) {
  return [=](Fx& f) {
    f.night = true;
    f.y = carY;
    f.then.push_back([=](Scene& s, const MyRect& c) {
      s.fill(c.x - 3, c.y - 3, c.width + 7, c.height + 6, bgr(30, 30, 30));
      for (int k = 0; k < 3; ++k)
        s.fill(c.x + dc + (down ? 0 : 2 * k), c.y + dr + (down ? 2 * k : 0), 1, 1,
               bgr(200, 200, 200));
    });
  };
}
// The bottom rows: gray `g` on row H - 50 and a greenish pixel at (`c`, `r`).
Knob litBy(int g, int c, int r) {
  return [=](Fx& f) {
    f.night = true;
    f.then.push_back([=](Scene& s, const MyRect&) {
      s.fill(0, s.h - 50, s.w, 1, bgr(g, g, g));
      s.fill(c, r, 1, 1, bgr(100, 120, 100));
    });
  };
}

const MeasureCase kMeasures[] = {
    // The car is (290, 300) 61 x 8, its right end at 350.
    {"a stable car sharing one column, 87 wide", stableAt(350, 300, 87), coincides, 1},
    {"a stable car just right of it", stableAt(351, 300, 87), coincides, 0},
    {"a stable car 88 wide (62 / 89 below 0.7)", stableAt(350, 300, 88), coincides, 0},
    {"a stable car sharing its bottom row", stableAt(350, 307, 87), coincides, 1},
    {"a stable car just below it", stableAt(350, 308, 87), coincides, 0},
    {"no stable car", [](Fx&) {}, coincides, 0},
    {"101 wide by day", [](Fx& f) { f.x = 250, f.w = 101; }, theta, -0.04},
    {"100 wide by day", [](Fx& f) { f.x = 250, f.w = 100; }, theta, 0.0},
    {"at night over a coinciding stable car", nightStableAt(350, 300, 87, 61), theta, -0.6},
    {"at night 101 wide beside the stable car", nightStableAt(500, 300, 87, 101), theta, -0.04},
    {"no best match yet", stableAt(100, 300, 60), closer, 1},
    {"as close to the stable width as the best",
     [](Fx& f) {
       f.stable = MyRect{100, 300, 60, 8}, f.w = 50, f.bestW = 50;
     },
     closer, 1},
    {"farther from the stable width than the best",
     [](Fx& f) {
       f.stable = MyRect{100, 300, 60, 8}, f.w = 49, f.bestW = 50;
     },
     closer, 0},
    {"no stable car, a best match", [](Fx& f) { f.w = 20, f.bestW = 50; }, closer, 1},
    // Every second row and column from the bottom row down 8 rows.
    {"dots down the first column from 8 rows below the top", brightDots(true, 0, 7 + 4), brightBelow,
     3},
    {"dots along the last counted row", brightDots(false, 0, 7 + 8), brightBelow, 3},
    {"dots along the row after it", brightDots(false, 0, 7 + 9), brightBelow, 0},
    {"dots down the last column", brightDots(true, 60, 7), brightBelow, 3},
    {"dots down the column after it", brightDots(true, 61, 7), brightBelow, 0},
    {"dots below a car whose band ends 11 rows above the frame's end", brightDots(true, 0, 7, 452),
     brightBelow, 3},
    {"dots below a car whose band ends 10 rows above", brightDots(true, 0, 7, 453), brightBelow, 0},
    {"dots along the first row above", brightDots(false, 0, -10), brightAbove, 3},
    {"dots along the row above that", brightDots(false, 0, -11), brightAbove, 0},
    {"dots down the column of a car at row 21", brightDots(true, 0, -10, 21), brightAbove, 3},
    {"dots above a car at row 20", brightDots(true, 0, -10, 20), brightAbove, 0},
    {"81 on row H - 50, greenish at the bottom centre", litBy(81, 320, 475), litRoad, 1},
    {"80 on row H - 50", litBy(80, 320, 475), litRoad, 0},
    {"greenish at a third of the width", litBy(81, 213, 475), litRoad, 1},
    {"greenish at a quarter of the width", litBy(81, 160, 475), litRoad, 0},
    {"greenish a row higher", litBy(81, 320, 474), litRoad, 0},
};

void PrintTo(const MeasureCase& m, std::ostream* os) { *os << m.what; }

class ProbeMeasure : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ProbeMeasure, TakesItsValueFromTheRightPixelsAndBounds) {
  Fx f;
  GetParam().set(f);
  EXPECT_NEAR(f.measure(GetParam().read), GetParam().expected, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Probe, ProbeMeasure, ::testing::ValuesIn(kMeasures),
                         [](const ::testing::TestParamInfo<MeasureCase>& i) {
                           return "case_" + std::to_string(i.index);
                         });

}  // namespace
