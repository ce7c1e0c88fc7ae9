#ifndef VELMORA_ENGINE_VEHICLES_REJECTION_CASCADE_ROWS_H
#define VELMORA_ENGINE_VEHICLES_REJECTION_CASCADE_ROWS_H

// Inside the rejection cascade: the measures its rows read (each computed the
// first time a row asks for it) and the row tables. Only the cascade's own
// files include this.

#include <cstddef>

#include "engine/primitives/hood_row.h"
#include "engine/vehicles/light_geometry.h"
#include "engine/vehicles/rejection_cascade.h"

namespace cascade {

// A measure computed once per candidate, when a row first needs it.
template <typename T>
class Memo {
 public:
  template <typename F>
  T get(F compute) {
    if (!done_) {
      value_ = compute();
      done_ = true;
    }
    return value_;
  }

 private:
  bool done_ = false;
  T value_{};
};

// One candidate under test. The stable car and its counts are read live:
// rows earlier in the cascade (or earlier candidates) may have dropped them.
class Probe {
 public:
  Probe(CCarIdentifier& id, const CascadeCandidate& in, PairingCall& call);

  CCarIdentifier& id;
  const CascadeCandidate& in;
  PairingCall& call;
  const CandidateFeatures& f;

  // The candidate C = (x, y, w, h) and its lights L, R (L has the smaller x).
  const Cart& car;
  const int x, y, w, h, bottom, right, cx, cy;
  const MyRect L, R;
  const carLight &li, &lj;  // the pair's blobs in list order
  const int W, H;
  const int hx, hy, T;    // the pairing horizon and the row W/15 below it
  const float tx, ty;     // the lanes' meeting point; found when ty > 0
  const float mm;         // size mismatch of the pair's blobs
  const bool ov, ovLast;  // overlap with the track / with the last car
  bool rejected = false;

  bool night() const { return isNight; }
  const MyRect& S() const { return id.stableCar.rect; }
  int U() const { return id.stableCountUnlimited; }
  float bestValue() const { return call.best.value; }
  const MY_CAR& followed() const;  // the followed-car record (all zero when none)
  int speed() const { return id.speed; }

  // Pixel reads, clamped to the frame.
  int gray(int a, int b) const;
  int blue(int a, int b) const;
  int green(int a, int b) const;
  int red(int a, int b) const;
  bool isRed(int a, int b) const { return id.isRed(in.colour, a, b); }

  // Measures of the car box and the bands around it.
  float symmetry();               // SymetrySimple of C
  float symmetryAbove();          // SymetrySimple of the band A = (x, y - 30, w, 30)
  int turns();                    // simplerIsMaxMinCount of C
  int swingsSimple();             // isMaxMinCountSimple of C
  int swings();                   // isMaxMinCount of C
  int swingsBelow();              // isMaxMinCount of the band D30 = (x, bottom, w, 30)
  float mirror();                 // s1: Symetry of C
  float mirrorAbove();            // s2: Symetry of A
  double distance();              // calcDistanceSimple of w
  bool litRoad();                 // street-lit road at night
  bool hil();                     // a further light stands in the gap
  bool further();                 // f: a further light lies inside the car
  bool nothingBelow();            // nb
  bool shadowBelow();             // cs
  int brightBelow();              // nBelow
  int brightAbove();              // nAbove
  bool overlapsStable();          // OverlappingCars(C, stable car)
  bool closerThanBest() const;    // c
  bool coincides() const;         // S and C coincide
  bool inside(int margin) const;  // the horizon column lies `margin` inside C
  double theta() const;           // the symmetry threshold
  int narrowerLight() const { return L.width < R.width ? L.width : R.width; }
  int widerLight() const { return L.width < R.width ? R.width : L.width; }
  double heightRatio() const;  // smaller over larger light height
  int redBlobs() const { return (li.red ? 1 : 0) + (lj.red ? 1 : 0); }

 private:
  Memo<float> symmetry_, symmetryAbove_, mirror_, mirrorAbove_;
  Memo<int> turns_, swingsSimple_, swings_, swingsBelow_, brightBelow_, brightAbove_;
  Memo<double> distance_;
  Memo<bool> litRoad_, hil_, further_, nothingBelow_, shadowBelow_, overlapsStable_;
};

enum class When : unsigned char {
  Day,
  Night,
  Both,
  DayNoShadowSearch,  // by day, unless the shadow detector's search around
                      // its best candidate calls (`lightsCaller` 3)
};

// What a row does besides rejecting, when its own condition holds too.
enum class Effect : unsigned char {
  None,
  Displace,           // displacing flag set, its value the size mismatch
  DisplaceKeepValue,  // displacing flag set, its value kept
  DropAtOnce,         // the stable car ends for the rest of the call
  ClearCounts,        // the stable car's counts go to 0, its box stays
  CountsToOne,        // the counts go to 1 and the displacing flag is set
};

struct Row {
  const char* id;
  When when;
  bool untilRejected;  // runs only while no earlier row rejected the candidate
  bool (*holds)(Probe&);
  Effect effect = Effect::None;
  bool (*effectWhen)(Probe&) = nullptr;  // null: whenever the row holds
  bool passOver = false;                 // sets the candidate aside instead of rejecting it
};

struct RowTable {
  const Row* rows;
  std::size_t count;
};

// The tables in cascade order: geometry and probes, then neighbours,
// structure and symmetry.
RowTable geometryRows();
RowTable structureRows();

}  // namespace cascade

#endif
