#ifndef VELMORA_ENGINE_VEHICLES_REJECTION_CASCADE_H
#define VELMORA_ENGINE_VEHICLES_REJECTION_CASCADE_H

// The car identifier's rejection cascade: every candidate car that the
// pairing loop examines runs one fixed list of hand-tuned rows (geometry,
// pixel probes, lanes, neighbour lights, structure, symmetry, fill) before it
// may be stored or matched to the stable car. The order of the rows is part
// of each row. Every row has an id, so a caller can tell which row threw a
// candidate out.

#include "engine/primitives/car_light.h"
#include "engine/primitives/image_view.h"
#include "engine/vehicles/car_identifier.h"

// The best candidate that continues the stable car in one IdentifyCar call.
struct StableMatch {
  bool found = false;
  Cart car = CCarIdentifier::GetEmptyCar();  // all zero until found
  float value = 0.0f;                        // the frame width while there is none
  float factor = 0.0f;
};

// What one IdentifyCar call carries from candidate to candidate. Some rows
// displace or drop the stable car; those effects last for the rest of the
// call.
struct PairingCall {
  explicit PairingCall(int frameWidth);
  StableMatch best;
  // Set by a row that finds a better-sized candidate it rejects over the
  // stable car; cleared when a stable match brings the best value below
  // `displacingValue`. Still set after the pairing loop, it drops the car.
  bool displacing = false;
  float displacingValue;
  int frameWidth;
  int hoodRow = 0;  // the frame's last road row
  // Forgets the best match (the value returns to the frame width).
  void forgetBest();
  // Clears the flag when the best value has fallen below its value.
  void afterStableMatch();
};

// One candidate as the cascade sees it.
struct CascadeCandidate {
  Cart car;
  int i = 0, j = 0;                  // its blobs in the frame's list, i < j
  const carLight* lights = nullptr;  // the frame's blobs
  int count = 0;
  bool pairVerdict = true;  // what CombineRects said of the pair
  CandidateFeatures features;
  CmpIplImage colour{};    // full-resolution view of the picture
  CmpIplImage grayView{};  // full-resolution view of the gray plane
};

struct CascadeVerdict {
  bool rejected = false;      // neither stored nor evaluated as a stable match
  bool passedOver = false;    // set aside by the last row without a rejection
  const char* row = nullptr;  // id of the first row that rejected or passed it over
};

// On in the engine. Turning it off lets every candidate through, so a replay
// can show what the cascade takes away; engine resets turn it on again.
extern bool rejectionCascadeEnabled;

#endif
