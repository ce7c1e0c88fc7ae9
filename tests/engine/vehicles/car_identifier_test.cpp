// The identifier's choice among candidates: which candidate may continue
// the stable car (and which one beats the best match so far), the overlap
// area that admits a wide candidate beside the predicted car, and the
// scoring among the stored candidates of a frame without a track.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/light_geometry.h"
#include "engine/vehicles/rejection_cascade.h"
#include "tests/engine/vehicles/cascade_scene.h"
#include "tests/engine/vehicles/light_rig.h"

namespace {

using lightrig::Rig;
using lightrig::light;

Cart carOf(CCarIdentifier& id, const MyRect& left, const MyRect& right) {
  Cart c = CCarIdentifier::GetEmptyCar();
  id.CombineRects(left, right, c);
  return c;
}

// One frame of the identifier over the light stage's list; its result.
bool identifyLightsFrame(CCarIdentifier& id, std::vector<uint32_t>& picture,
                         std::vector<carLight>& lights, int horizonX, int horizonY,
                         int expectedWidth = 0) {
  int count = static_cast<int>(lights.size());
  Cart out;
  bool kept = false;
  return id.IdentifyCar(nullptr, picture.data(), lights.data(), count, horizonX, horizonY,
                        expectedWidth, 30.0f, out, kept, nullptr);
}

// A stable car of two 10x10 lamps from column 100 to 159 at row 150.
struct Track {
  Rig rig;
  CCarIdentifier& id;
  std::vector<carLight> lights;
  explicit Track(bool night, int count = 5, int unlimited = 10)
      : rig(320, 240, night), id(*rig.id) {
    id.stableCar = carOf(id, MyRect{100, 150, 10, 10}, MyRect{150, 150, 10, 10});
    id.lastCar = id.stableCar;
    id.stableCount = count;
    id.stableCountUnlimited = unlimited;
    id.matchTolerance = 5;
  }
  // Evaluates the pair of lamps a, b; true when it became the best.
  bool evaluate(PairingCall& call, const MyRect& a, const MyRect& b, bool ov = true,
                bool likeStable = false) {
    lights = {light(a.x, a.y, a.width, a.height, 0), light(b.x, b.y, b.width, b.height, 1)};
    const Cart c = carOf(id, a, b);
    CandidateFeatures f;
    f.likeStable = likeStable;
    const MyRect before = call.best.car.rect;
    const bool wasFound = call.best.found;
    id.evaluateStableMatch(c, lights.data(), 2, 0, 1, f, ov, call);
    return call.best.found && (!wasFound || before.x != call.best.car.rect.x ||
                               before.width != call.best.car.rect.width ||
                               before.y != call.best.car.rect.y ||
                               before.height != call.best.car.rect.height);
  }
};

// A best match already held by the call.
void holdBest(PairingCall& call, const MyRect& box, float value, float factor = 1000.0f) {
  call.best.found = true;
  call.best.car = CCarIdentifier::GetEmptyCar();
  call.best.car.rect = box;
  call.best.value = value;
  call.best.factor = factor;
}

TEST(StableMatch, TheFirstEligibleCandidateBecomesTheBest) {
  Track t(false);
  PairingCall call(t.rig.w);
  EXPECT_TRUE(t.evaluate(call, MyRect{101, 150, 10, 10}, MyRect{151, 150, 10, 10}));
  EXPECT_EQ(call.best.car.rect.x, 101);
  EXPECT_FLOAT_EQ(call.best.value, 4.0f);  // twice the mismatch of equal lamps
}

// Each exclusion of a candidate that would otherwise beat the best, with
// the value on either side of its bound.
TEST(StableMatch, EligibilityRules) {
  struct Case {
    const char* rule;
    bool night;
    MyRect best;
    float bestValue;
    MyRect a, b;
    int count;
    bool replaces;
  };
  const MyRect kA{100, 150, 10, 10}, kB{150, 150, 10, 10};
  const Case cases[] = {
      // Lower best: a lower best that matched better and is as wide as the track.
      {"lower best: fires", false, {100, 150, 60, 9}, 1.5f, kA, kB, 5, false},
      {"lower best: best as high", false, {100, 150, 60, 10}, 1.5f, kA, kB, 5, true},
      {"lower best: best value at the mismatch", false, {100, 150, 60, 9}, 2.0f, kA, kB, 5, true},
      {"lower best: best 2 wider than the track", false, {100, 150, 61, 9}, 1.5f, kA, kB, 5, true},
      // Off row: a candidate off the track's row while the best is on it.
      {"off row: 13 rows below", false, {100, 153, 59, 10}, 100.0f, {100, 163, 10, 10},
       {150, 163, 10, 10}, 5, false},
      {"off row: 12 rows below", false, {100, 153, 59, 10}, 100.0f, {100, 162, 10, 10},
       {150, 162, 10, 10}, 5, true},
      {"off row: best 4 rows off", false, {100, 154, 59, 10}, 100.0f, {100, 163, 10, 10},
       {150, 163, 10, 10}, 5, true},
      {"off row: above the track", false, {100, 150, 59, 10}, 100.0f, {100, 130, 10, 10},
       {150, 130, 10, 10}, 5, false},
      // Tall at night: a much taller candidate than a best as wide.
      {"tall at night: fires", true, {100, 150, 59, 10}, 100.0f, {100, 150, 10, 21},
       {150, 150, 10, 21}, 5, false},
      {"tall at night: 20 high", true, {100, 150, 59, 10}, 100.0f, {100, 150, 10, 20},
       {150, 150, 10, 20}, 5, true},
      {"tall by day", false, {100, 150, 59, 10}, 100.0f, {100, 150, 10, 21},
       {150, 150, 10, 21}, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    Track t(c.night, c.count, 101);
    PairingCall call(t.rig.w);
    holdBest(call, c.best, c.bestValue);
    EXPECT_EQ(t.evaluate(call, c.a, c.b), c.replaces);
  }
}

// A large candidate on a small, young track is taken only when it is sized
// like the track.
TEST(StableMatch, ALargeCandidateOnASmallYoungTrack) {
  struct Case {
    const char* what;
    int count, lampH;
    bool likeStable, taken;
  };
  // 59 wide: 21 high gives 1239 > 1200, 20 high 1180; the track is 590.
  const Case cases[] = {{"fires", 2, 21, false, false},
                        {"like the track", 2, 21, true, true},
                        {"count 3", 3, 21, false, true},
                        {"20 high", 2, 20, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Track t(false, c.count, 101);
    PairingCall call(t.rig.w);
    EXPECT_EQ(t.evaluate(call, MyRect{100, 150, 10, c.lampH}, MyRect{150, 150, 10, c.lampH}, true,
                         c.likeStable),
              c.taken);
  }
}

// A wide candidate beside the predicted car is admitted by its overlap area
// with the stable car; two boxes apart in both directions have no overlap
// area at all (the product of two negative overlaps is not one).
TEST(StableMatch, OverlapAreaAdmitsOnlyBoxesThatOverlap) {
  struct Case {
    const char* what;
    MyRect stable, a, b;
    int count;
    bool taken;
  };
  const Case cases[] = {
      // 100x10 candidate on a 100x12 track shifted 11 right: 89x9 overlap
      // is 0.80 of the candidate: 90 columns needed.
      {"area 0.8 of the candidate: misses", {100, 150, 100, 12}, {111, 150, 10, 10},
       {201, 150, 10, 10}, 5, false},
      {"area above 0.8", {100, 150, 100, 12}, {110, 150, 10, 10}, {200, 150, 10, 10}, 5, true},
      {"count 3", {100, 150, 100, 12}, {110, 150, 10, 10}, {200, 150, 10, 10}, 3, false},
      {"count 4", {100, 150, 100, 12}, {110, 150, 10, 10}, {200, 150, 10, 10}, 4, true},
      {"apart both ways", {10, 20, 20, 5}, {200, 200, 10, 10}, {271, 200, 10, 10}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    CCarIdentifier& id = *rig.id;
    id.stableCar = carOf(id, MyRect{c.stable.x, c.stable.y, 10, c.stable.height},
                         MyRect{c.stable.x + c.stable.width - 10, c.stable.y, 10, c.stable.height});
    id.stableCar.rect = c.stable;
    id.stableCount = c.count;
    id.stableCountUnlimited = 10;
    id.matchTolerance = 5;
    std::vector<carLight> lights = {light(c.a.x, c.a.y, c.a.width, c.a.height, 0),
                                    light(c.b.x, c.b.y, c.b.width, c.b.height, 1)};
    const Cart cand = carOf(id, c.a, c.b);
    int band = 0, box = 0;
    ASSERT_FALSE(id.OverlappingCars(cand, id.stableCar, band, box, true));
    PairingCall call(rig.w);
    id.evaluateStableMatch(cand, lights.data(), 2, 0, 1, CandidateFeatures(), false, call);
    EXPECT_EQ(call.best.found, c.taken);
  }
}

// A preferred candidate counts with factor 1 (at night, under a flat wide
// track, also with a value of at most 1), so it takes the best from one held
// at value 5 (3 at night) with factor 1; not preferred, its factor of 3 or
// more (value 4) leaves the best alone. Its lamps must also match better
// than the best did: against a best of factor 3 the preference alone decides,
// and a mismatch equal to the best's value is no preference. Widths are the
// cars' widths: lamps 10 wide at both ends (a mismatch of 2).
TEST(StableMatch, PreferredCandidatesAtTheirBounds) {
  struct Case {
    const char* what;
    bool night;
    int trackW, motionWidth;  // the track's width and its width motion
    int w, lampH;             // the candidate's width and lamp height
    MyRect best;
    float bestValue;
    bool replaces;
    float bestFactor = 1.0f;
  };
  const MyRect kWideBest{95, 150, 80, 10}, kTallBest{95, 140, 60, 31};
  const Case cases[] = {
      // Narrower than the best and within 10 of the track, on a track wider than 50.
      {"9 wider than the track", false, 58, 6, 67, 10, kWideBest, 5.0f, true},
      {"10 wider than the track", false, 58, 6, 68, 10, kWideBest, 5.0f, false},
      {"track 51 wide", false, 51, 0, 55, 10, kWideBest, 5.0f, true},
      {"track 50 wide", false, 50, 0, 54, 10, kWideBest, 5.0f, false},
      {"mismatch below the best's value", false, 58, 6, 67, 10, kWideBest, 2.5f, true, 3.0f},
      {"mismatch at the best's value", false, 58, 6, 67, 10, kWideBest, 2.0f, false, 3.0f},
      // Flat under a flat track while the best is taller than 30.
      {"14 high, best 31 high", false, 58, 0, 63, 14, kTallBest, 5.0f, true},
      {"15 high", false, 58, 0, 63, 15, kTallBest, 5.0f, false},
      {"best 30 high", false, 58, 0, 63, 14, {95, 140, 60, 30}, 5.0f, false},
      {"6 wider than the track", false, 58, 0, 64, 14, kTallBest, 5.0f, false},
      // At night: 9 wider than a flat wide track, the best 4 narrower than it.
      {"night, best 4 narrower than the track", true, 58, 1, 67, 9, {95, 150, 54, 9}, 3.0f, true},
      {"night, best 3 narrower", true, 58, 1, 67, 9, {95, 150, 55, 9}, 3.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Track t(c.night, 5, 101);
    t.id.stableCar = carOf(t.id, MyRect{100, 150, 10, 10}, MyRect{91 + c.trackW, 150, 10, 10});
    ASSERT_EQ(t.id.stableCar.rect.width, c.trackW);
    t.id.motionWidth = c.motionWidth;
    PairingCall call(t.rig.w);
    holdBest(call, c.best, c.bestValue, c.bestFactor);
    EXPECT_EQ(t.evaluate(call, MyRect{100, 150, 10, c.lampH}, MyRect{91 + c.w, 150, 10, c.lampH}),
              c.replaces);
  }
}

// A candidate is shaped like the stable car (100 wide at column 100) when it
// is near in width and column, or when its lamps are equal while the track's
// left lamp is much the wider (a lamp of the track merged with its blinker).
TEST(LikeStable, WidthColumnAndLampRules) {
  struct Case {
    const char* what;
    int x, w;             // the candidate's column and width
    int lampL, lampR;     // its lamps' widths
    int stableL, stableR; // the track's lamps' widths
    bool like;
  };
  const Case cases[] = {
      {"near in width, 4 columns off", 104, 85, 10, 20, 10, 10, true},
      {"near in width, 5 columns off", 105, 85, 10, 20, 10, 10, false},
      {"near in width, 4 columns off to the left", 96, 85, 10, 20, 10, 10, true},
      {"ratio 0.8, 4 columns off", 104, 80, 10, 20, 10, 10, false},
      {"very near in width, 6 columns off", 106, 95, 10, 20, 10, 10, true},
      {"very near in width, 7 columns off", 107, 95, 10, 20, 10, 10, false},
      {"ratio 0.9, 6 columns off", 106, 90, 10, 20, 10, 10, false},
      {"equal lamps, track's left 7 wider, 7 off", 107, 90, 10, 10, 17, 10, true},
      {"equal lamps, track's left 7 wider, 8 off", 108, 90, 10, 10, 17, 10, false},
      {"equal lamps, track's left 6 wider, 7 off", 107, 90, 10, 10, 16, 10, false},
      {"lamps 3 apart, track's left 7 wider, 7 off", 107, 90, 10, 13, 17, 10, false},
      {"ratio 0.85, track's left 7 wider, 7 off", 107, 85, 10, 10, 17, 10, false},
      {"equal lamps, track's left 9 wider, 8 to the right", 108, 80, 10, 10, 19, 10, true},
      {"equal lamps, track's left 9 wider, 9 to the right", 109, 80, 10, 10, 19, 10, false},
      {"equal lamps, track's left 8 wider, 8 to the right", 108, 80, 10, 10, 18, 10, false},
      {"equal lamps, track's left 9 wider, ratio 0.78", 108, 78, 10, 10, 19, 10, false},
      {"equal lamps, track's left 9 wider, far to the left", 60, 80, 10, 10, 19, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    CCarIdentifier& id = *rig.id;
    id.stableCar = CCarIdentifier::GetEmptyCar();
    id.stableCar.rect = MyRect{100, 150, 100, 10};
    id.stableCar.leftLight = MyRect{100, 150, c.stableL, 10};
    id.stableCar.rightLight = MyRect{200 - c.stableR, 150, c.stableR, 10};
    Cart cand = CCarIdentifier::GetEmptyCar();
    cand.rect = MyRect{c.x, 150, c.w, 10};
    cand.leftLight = MyRect{c.x, 150, c.lampL, 10};
    cand.rightLight = MyRect{c.x + c.w - c.lampR, 150, c.lampR, 10};
    EXPECT_EQ(id.likeStable(cand), c.like);
  }
}

// A pair whose lamps do not line up (7 rows apart) is still examined when it
// lies on a long, steady track: by day on a track wider than 150 older than
// 10 frames, at night on a track older than 20. Examined, it becomes the
// stable match and the frame reports it; otherwise the frame has no car.
TEST(IdentifyCar, AMisalignedPairOnAnOldTrackIsStillExamined) {
  struct Case {
    const char* what;
    bool night;
    int unlimited;
    bool examined;
  };
  const Case cases[] = {
      {"by day, track age 11", false, 11, true},
      {"by day, track age 10", false, 10, false},
      {"at night, track age 21", true, 21, true},
      {"at night, track age 20", true, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, c.night);
    rig.keepEveryCandidate();
    CCarIdentifier& id = *rig.id;
    id.stableCar = carOf(id, MyRect{80, 150, 10, 10}, MyRect{230, 150, 10, 10});
    id.lastCar = id.stableCar;
    id.stableCount = 5;
    id.stableCountUnlimited = c.unlimited;
    std::vector<carLight> lights = {light(80, 150, 10, 10, 0), light(230, 157, 10, 10, 1)};
    Cart probe;
    ASSERT_FALSE(id.CombineRects(boxOf(lights[0]), boxOf(lights[1]), probe));
    int count = 2;
    Cart out;
    bool kept = false;
    id.IdentifyCar(nullptr, rig.picture.data(), lights.data(), count, 160, 0, 0, 30.0f, out, kept,
                   nullptr);
    EXPECT_EQ(out.rect.height == 17, c.examined) << out.rect.height;
  }
}

// A candidate narrower than 90 whose top lies more than 20 rows from the
// track's counts as on the track only when it is less than 13 wider. Seen
// through a young track (2 frames, 59x10): a candidate of more than 1200
// pixels continues it only when it is on it and shaped like it. The
// candidate's lamps end on the track's bottom row and keep its gap, so the
// overlap test itself agrees; its left lamp starts 4 columns left of the
// track's.
TEST(IdentifyCar, ATallCandidateIsOnTheTrackOnlyWhenNearlyAsWide) {
  struct Case {
    const char* what;
    int rowsAbove, wider;  // its top above the track's top; its extra width
    bool taken;
  };
  const Case cases[] = {{"20 rows above, 13 wider", 20, 13, true},
                        {"21 rows above, 12 wider", 21, 12, true},
                        {"21 rows above, 13 wider", 21, 13, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.keepEveryCandidate();
    CCarIdentifier& id = *rig.id;
    id.stableCar = carOf(id, MyRect{100, 150, 10, 10}, MyRect{150, 150, 10, 10});
    id.lastCar = id.stableCar;
    id.stableCount = 2;
    id.stableCountUnlimited = 10;
    const int top = 150 - c.rowsAbove, lampH = 160 - top;
    const int rightLampW = id.stableCar.rect.width + c.wider - 149 + 96;
    std::vector<carLight> lights = {light(96, top, 14, lampH, 0),
                                    light(150, top, rightLampW, lampH, 1)};
    const Cart cand = carOf(id, boxOf(lights[0]), boxOf(lights[1]));
    ASSERT_EQ(cand.rect.width - id.stableCar.rect.width, c.wider);
    ASSERT_TRUE(id.likeStable(cand));
    identifyLightsFrame(id, rig.picture, lights, 160, 0);
    EXPECT_EQ(id.lastCar.rect.y == top, c.taken) << id.lastCar.rect.y;
  }
}

// The pairs away from the track, examined after those on it, compete once.
// The track is 60 wide at column 100 and moving 6 columns right; two pairs
// on the predicted spot share the right lamp: first the narrower one of
// equal lamps (59 wide, 2 columns off the prediction, value 4), then a wider
// one of unequal lamps (61 wide, 1 column off, value 5), which beats it.
// Examined again, the narrower pair would now be preferred, as narrower than
// that best and better matched, and take the best back.
TEST(IdentifyCar, APairAwayFromTheTrackCompetesOnce) {
  Rig rig(320, 240, false);
  rig.keepEveryCandidate();
  CCarIdentifier& id = *rig.id;
  id.stableCar = carOf(id, MyRect{100, 150, 10, 10}, MyRect{151, 150, 10, 10});
  ASSERT_EQ(id.stableCar.rect.width, 60);
  id.lastCar = id.stableCar;
  id.stableCount = 5;
  id.stableCountUnlimited = 10;
  id.motionX = 6;
  std::vector<carLight> lights = {light(108, 150, 10, 10, 0), light(106, 150, 15, 10, 1),
                                  light(158, 150, 10, 10, 2)};
  identifyLightsFrame(id, rig.picture, lights, 160, 0);
  EXPECT_EQ(id.lastCar.rect.x, 106);
  EXPECT_EQ(id.lastCar.rect.width, 61);
}

// A pavement candidate over the stable car drops it in the first pass; the
// pairs away from the track, examined in the second pass, are then stored as
// candidates of a frame without a track, each of them once.
TEST(IdentifyCar, AfterADropEachPairAwayFromTheTrackIsStoredOnce) {
  cascadescene::Scene s(false);
  // The track: a car on red paint (a red pixel at the top of the gap's
  // centre column, the road bright below), which the cascade takes for
  // pavement.
  s.pair(MyRect{260, 300, 14, 8}, MyRect{345, 300, 16, 8}, 40);
  const MyRect paint = s.candidate().car.rect;
  s.fill(paint.x + paint.width / 2 - 1, paint.y, 3, 1, lightrig::kRed);
  s.fill(paint.x + paint.width / 2, paint.y + paint.height + 4, 1, 1, lightrig::bgr(120, 120, 120));
  const CascadeCandidate painted = s.candidate();
  ASSERT_EQ(s.fired(painted), "fill-pavement");
  s.id->stableCar = s.id->lastCar = painted.car;
  s.id->stableCount = 5;
  s.id->stableCountUnlimited = 12;
  // A plain car 60 rows lower, in no overlap with the track.
  s.car(MyRect{250, 360, 20, 10}, MyRect{370, 360, 20, 10});
  std::vector<carLight> lights = {light(260, 300, 14, 8, 0, true), light(345, 300, 16, 8, 1, true),
                                  light(250, 360, 20, 10, 2, true),
                                  light(370, 360, 20, 10, 3, true)};
  identifyLightsFrame(*s.id, s.picture, lights, 320, 158);
  EXPECT_EQ(s.id->stableCar.rect.width, 0);
  ASSERT_EQ(goodCarsCount, 1);
  EXPECT_EQ(goodCars[0].car.rect.x, 250);
  EXPECT_EQ(goodCars[0].car.rect.y, 360);
}

// Without a track, stored candidates are scored; among pairs whose lamps
// match equally well the first gets the bonus and is chosen.
TEST(GoodCarChoice, TheFirstOfEquallyMatchedPairsIsChosen) {
  Rig rig(320, 240, false);
  rig.keepEveryCandidate();
  std::vector<carLight> lights = {light(100, 150, 10, 10, 0), light(150, 150, 10, 10, 1),
                                  light(200, 150, 10, 10, 2)};
  EXPECT_FALSE(identifyLightsFrame(*rig.id, rig.picture, lights, 160, 0));
  ASSERT_GE(goodCarsCount, 2);
  EXPECT_EQ(rig.id->lastCar.rect.x, 100);
  EXPECT_EQ(rig.id->lastCar.rect.width, 59);
}

// With a last car, the stored candidates of three level lamps (59 wide at
// 100, 109 wide at 100 with a lamp inside, 59 wide at 150) are scored
// against it: a last car 148 wide makes both 59-wide pairs too narrow (ten
// off) and is too unlike the wide pair for its bonus, so the first pair
// and the wide one tie and the first is kept; a last car 110 wide gives the
// wide pair the bonus of a like car on the same spot.
TEST(GoodCarChoice, ScoresAgainstTheLastCar) {
  struct Case {
    const char* what;
    int lastWidth;  // 0: no last car
    int chosenWidth;
  };
  const Case cases[] = {
      {"no last car", 0, 59}, {"last car 148 wide", 148, 59}, {"last car 110 wide", 110, 109}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(320, 240, false);
    rig.keepEveryCandidate();
    if (c.lastWidth > 0) rig.id->lastCar.rect = MyRect{100, 150, c.lastWidth, 10};
    std::vector<carLight> lights = {light(100, 150, 10, 10, 0), light(150, 150, 10, 10, 1),
                                    light(200, 150, 10, 10, 2)};
    identifyLightsFrame(*rig.id, rig.picture, lights, 160, 0);
    ASSERT_EQ(goodCarsCount, 3);
    EXPECT_EQ(rig.id->lastCar.rect.x, 100);
    EXPECT_EQ(rig.id->lastCar.rect.width, c.chosenWidth);
  }
}

// The candidate list outlives the frame: a choice among this frame's
// candidates must not reach past them to one a busier frame left behind.
// The first frame stores three pairs (the last one, 59 wide at column 150,
// scores 10); the second stores two 18-wide pairs (the 33-wide one is too
// far from the expected width), both less than 0.4 of the last car's width,
// so they score 5 and 0.
TEST(GoodCarChoice, OnlyThisFramesCandidatesAreChosenAmong) {
  Rig rig(320, 240, false);
  rig.keepEveryCandidate();
  std::vector<carLight> lights = {light(100, 150, 10, 10, 0), light(150, 150, 10, 10, 1),
                                  light(200, 150, 10, 10, 2)};
  identifyLightsFrame(*rig.id, rig.picture, lights, 160, 0);
  ASSERT_EQ(goodCarsCount, 3);
  lights = {light(10, 150, 4, 4, 0), light(25, 150, 4, 4, 1), light(40, 150, 4, 4, 2)};
  identifyLightsFrame(*rig.id, rig.picture, lights, 160, 0, 18);
  ASSERT_EQ(goodCarsCount, 2);
  ASSERT_EQ(goodCars[2].car.rect.x, 150) << "the first frame's pair is still in the list";
  EXPECT_EQ(rig.id->lastCar.rect.x, 10);
  EXPECT_EQ(rig.id->lastCar.rect.width, 18);
}

}  // namespace
