// Runs a candidate car through the rejection rows in their fixed order and
// applies what the rows do to the stable car. The measures the rows read are
// computed the first time a row needs them, once per candidate.

#include "engine/vehicles/rejection_cascade.h"

#include <algorithm>

#include "engine/primitives/distance_model.h"
#include "engine/vehicles/rejection_cascade_rows.h"

// When false, rejectCandidate returns a default verdict without running any row.
bool rejectionCascadeEnabled = true;

// best.value, best.factor and displacingValue start at the frame width, so any smaller measure
// beats them.
PairingCall::PairingCall(int width)
    : displacingValue(static_cast<float>(width)), frameWidth(width) {
  best.value = best.factor = static_cast<float>(frameWidth);
}

// A dropped stable car resets only the value a later match must beat: the
// best match found so far stays and still reaches the hand-over.
void PairingCall::forgetBest() { best.value = static_cast<float>(frameWidth); }

// Displacing ends once the best match's value falls below the value that started it.
void PairingCall::afterStableMatch() {
  if (displacing && best.value < displacingValue) displacing = false;
}

namespace cascade {

namespace {

// The shadow detector's light search around its best candidate.
const int kShadowSearchCaller = 3;

bool overlapsLastCar(CCarIdentifier& id, const Cart& car) {
  int band = 0, box = 0;
  return id.OverlappingCars(car, id.lastCar, band, box, true);
}

}  // namespace

// Fixes the candidate's geometry, the horizon and the pair's size mismatch once, with T the
// horizon row plus width / 15. Overlap with the last car is computed here; the other measures are
// computed lazily.
Probe::Probe(CCarIdentifier& identifier, const CascadeCandidate& candidate, PairingCall& pairing)
    : id(identifier),
      in(candidate),
      call(pairing),
      f(candidate.features),
      car(candidate.car),
      x(car.rect.x),
      y(car.rect.y),
      w(car.rect.width),
      h(car.rect.height),
      bottom(bottomOf(car.rect)),
      right(rightOf(car.rect)),
      cx(centreX(car.rect)),
      cy(centreY(car.rect)),
      L(car.leftLight),
      R(car.rightLight),
      li(candidate.lights[candidate.i]),
      lj(candidate.lights[candidate.j]),
      W(identifier.width),
      H(identifier.height),
      hx(identifier.pairHorizonX),
      hy(identifier.pairHorizonY),
      T(identifier.pairHorizonY + identifier.width / 15),
      tx(identifier.laneTopX),
      ty(identifier.laneTopY),
      mm(sizeMismatch(boxOf(li), boxOf(lj))),
      ov(candidate.features.overlapsTrack),
      ovLast(overlapsLastCar(identifier, candidate.car)) {}

// Without a followed car, rows read a default-constructed MY_CAR.
const MY_CAR& Probe::followed() const {
  static const MY_CAR kNone{};
  return id.myCar != nullptr ? *id.myCar : kNone;
}

// Pixel reads return 0 when the picture has no data.
int Probe::gray(int a, int b) const {
  return in.grayView.imageData != nullptr ? grayAt(in.grayView, a, b) : 0;
}
int Probe::blue(int a, int b) const {
  return in.colour.imageData != nullptr ? colorAt(in.colour, a, b)[0] : 0;
}
int Probe::green(int a, int b) const {
  return in.colour.imageData != nullptr ? colorAt(in.colour, a, b)[1] : 0;
}
int Probe::red(int a, int b) const {
  return in.colour.imageData != nullptr ? colorAt(in.colour, a, b)[2] : 0;
}

// Each measure below is computed on first use and then served from its slot for the rest of this
// candidate.
float Probe::symmetry() {
  return symmetry_.get([&] { return id.SymetrySimple(car.rect); });
}
float Probe::symmetryAbove() {
  return symmetryAbove_.get([&] { return id.SymetrySimple(MyRect{x, y - 30, w, 30}); });
}
int Probe::turns() {
  return turns_.get([&] { return id.simplerIsMaxMinCount(car.rect); });
}
int Probe::swingsSimple() {
  return swingsSimple_.get([&] { return id.isMaxMinCountSimple(car.rect); });
}
int Probe::swings() {
  return swings_.get([&] { return id.isMaxMinCount(car.rect); });
}
int Probe::swingsBelow() {
  return swingsBelow_.get([&] { return id.isMaxMinCount(MyRect{x, bottom, w, 30}); });
}
float Probe::mirror() {
  return mirror_.get([&] { return id.Symetry(id.image, car.rect); });
}
float Probe::mirrorAbove() {
  return mirrorAbove_.get([&] { return id.Symetry(id.image, MyRect{x, y - 30, w, 30}); });
}
double Probe::distance() {
  return distance_.get([&] { return calcDistanceSimple(w, W); });
}

// A lit road needs gray above 80 at mid-width, 50 rows above the bottom. It also needs blue under
// green by more than 8, 5 rows above the bottom, at mid-width or at a third of the width.
bool Probe::litRoad() {
  return litRoad_.get([&] {
    auto greenish = [&](int a, int b) { return blue(a, b) < green(a, b) - 8; };
    return gray(W / 2, H - 50) > 80 && (greenish(W / 2, H - 5) || greenish(W / 3, H - 5));
  });
}

bool Probe::hil() {
  return hil_.get([&] { return id.HasIntersectingLights(in.lights, in.count, in.i, in.j, car); });
}

bool Probe::further() {
  return further_.get(
      [&] { return furtherLightInside(in.lights, in.count, in.i, in.j, car.rect); });
}

bool Probe::nothingBelow() {
  return nothingBelow_.get([&] { return id.nothingBelow(id.image, car); });
}

bool Probe::shadowBelow() {
  return shadowBelow_.get([&] { return id.carShadowBelow(in.grayView, car); });
}

namespace {

// Pixels brighter than 150 on every second row and column of five rows.
int brightGrid(const Probe& p, int firstRow) {
  // Samples rows firstRow to firstRow + 8 in steps of 2, and every second column from x to right
  // inclusive.
  int n = 0;
  for (int r = firstRow; r <= firstRow + 8; r += 2)
    for (int c = p.x; c <= p.right; c += 2)
      if (p.gray(c, r) > 150) ++n;
  return n;
}

}  // namespace

int Probe::brightBelow() {
  // Returns 0 unless y + h + 9 < H - 10. brightAbove likewise needs y above 20.
  return brightBelow_.get([&] { return y + h + 9 < H - 10 ? brightGrid(*this, bottom) : 0; });
}

int Probe::brightAbove() {
  return brightAbove_.get([&] { return y > 20 ? brightGrid(*this, y - 10) : 0; });
}

bool Probe::overlapsStable() {
  return overlapsStable_.get([&] {
    int band = 0, box = 0;
    return id.OverlappingCars(car, id.stableCar, band, box, true);
  });
}

// True without a stable car or a best match. Otherwise true when the candidate's width is at least
// as close to the stable width as the best's: stable 100, best 80 and candidate 90 give 0.8 ≤ 0.9.
bool Probe::closerThanBest() const {
  const MyRect& s = S();
  if (s.width <= 0 || !call.best.found) return true;
  const float sw = static_cast<float>(s.width);
  const float bw = static_cast<float>(call.best.car.rect.width);
  const float cw = static_cast<float>(w);
  return std::min(bw / sw, sw / bw) <= std::min(cw / sw, sw / cw);
}

// The same test as sameLight, made against the stable box.
bool Probe::coincides() const {
  const MyRect& s = S();
  return s.width > 0 && intervalOverlap(x, right, s.x, rightOf(s)) >= 1 &&
         intervalOverlap(y, bottom, s.y, bottomOf(s)) >= 1 && widthRatio(w + 1, s.width + 1) > 0.7;
}

// The horizon column must be at least margin from both box edges.
bool Probe::inside(int margin) const { return hx - x >= margin && right - hx >= margin; }

double Probe::theta() const {
  if (night() && coincides()) return -0.6;
  return w > 100 ? -0.04 : 0.0;
}

// 1.0 when both lights have zero height.
double Probe::heightRatio() const {
  const int lo = std::min(L.height, R.height), hi = std::max(L.height, R.height);
  return hi > 0 ? static_cast<double>(lo) / hi : 1.0;
}

namespace {

// A null myCar counts as not being the shadow detector's search.
bool applies(When when, const MY_CAR* myCar) {
  switch (when) {
    case When::Day:
      return !isNight;
    case When::Night:
      return isNight;
    case When::DayNoShadowSearch:
      return !isNight && (myCar == nullptr || myCar->lightsCaller != kShadowSearchCaller);
    case When::Both:
      break;
  }
  return true;
}

// DropAtOnce clears the stable car and both counts, resets best.value, and starts displacing with
// this pair's mismatch. CountsToOne sets both counts to 1.
void apply(Effect effect, Probe& p) {
  CCarIdentifier& id = p.id;
  switch (effect) {
    case Effect::None:
      return;
    case Effect::Displace:
      p.call.displacing = true;
      p.call.displacingValue = p.mm;
      return;
    case Effect::DisplaceKeepValue:
      p.call.displacing = true;
      return;
    case Effect::DropAtOnce:
      id.stableCar.rect.width = 0;
      id.stableCount = id.stableCountUnlimited = 0;
      p.call.forgetBest();
      p.call.displacing = true;
      p.call.displacingValue = p.mm;
      return;
    case Effect::ClearCounts:
      id.stableCount = id.stableCountUnlimited = 0;
      return;
    case Effect::CountsToOne:
      id.stableCount = id.stableCountUnlimited = 1;
      p.call.displacing = true;
      return;
  }
}

}  // namespace

}  // namespace cascade

// Walks the geometry rows, then the structure rows, in table order. Each holding row applies its
// effect when effectWhen allows. The first applicable row that holds sets the verdict: its id, its
// passOver, and rejection unless it passes over. After that p.rejected stays set, even after a
// pass-over, so later rows only apply effects; rows marked untilRejected or without an effect are
// skipped.
CascadeVerdict CCarIdentifier::rejectCandidate(const CascadeCandidate& in, PairingCall& call) {
  using cascade::Row;
  CascadeVerdict verdict;
  if (!rejectionCascadeEnabled) return verdict;
  // An index outside the blob array rejects the candidate.
  if (in.lights == nullptr || in.i < 0 || in.j < 0 || in.i >= in.count || in.j >= in.count) {
    // Without its two blobs a candidate cannot be judged; it is not kept.
    verdict.rejected = true;
    verdict.row = "blobs";
    return verdict;
  }
  cascade::Probe p(*this, in, call);
  for (const cascade::RowTable& table : {cascade::geometryRows(), cascade::structureRows()}) {
    for (std::size_t k = 0; k < table.count; ++k) {
      const Row& row = table.rows[k];
      if (!cascade::applies(row.when, myCar)) continue;
      // Once rejected, only a row that changes the stable car can matter.
      if (p.rejected && (row.untilRejected || row.effect == cascade::Effect::None)) continue;
      if (!row.holds(p)) continue;
      if (row.effectWhen == nullptr || row.effectWhen(p)) cascade::apply(row.effect, p);
      if (!p.rejected) {
        verdict.row = row.id;
        verdict.passedOver = row.passOver;
        verdict.rejected = !row.passOver;
      }
      p.rejected = true;
    }
  }
  return verdict;
}
