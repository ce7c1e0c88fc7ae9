#ifndef VELMORA_ENGINE_PRIMITIVES_RESULTS_DATA_H
#define VELMORA_ENGINE_PRIMITIVES_RESULTS_DATA_H

// The engine's per-frame record: what the driving screen sends in with a frame
// and what the engine hands back, plus four ints that never leave the engine.
// Every stage reads and writes it through a pointer for the frame's duration.
struct ResultsData {
  bool isNight;         // night decision of this frame
  float distance;       // metres to the followed vehicle; 0 (or less) when none
  float impactTime;     // seconds to impact; 0 when there is no value
  float relativeSpeed;  // closing speed, m/s, positive while closing
  int carX;             // column of the followed vehicle's centre; 0 when none
  int horizonX;         // horizon point; -1 when not found
  int horizonY;
  int laneLeftX;        // lane columns at the bottom row (or at bottomY)
  int laneRightX;
  int bottomY;          // hood row imposed by the caller; 0 = engine chooses
  bool skipFrame;       // always false on return
  int ldw;              // signed lane-departure value; beyond +-3 a departure
  // End points of the marking that raised ldw (full resolution); engine only.
  int ldwX1, ldwY1, ldwX2, ldwY2;
};

// Slot of the scratch array in which the distance filter leaves its own time
// to impact for the collision rule of the same frame.
enum { kParamsCount = 160, kParamsFilterImpactTime = 45 };

// The frame's scratch array (kParamsCount floats); null outside a frame.
extern float* params;

// Colour buffer used for frames that arrive without a colour picture; sized by
// the first such frame and kept for the life of the process.
extern unsigned int* internalBuffer;

// The twelve floats of the caller's array <-> the record. The four engine-only
// ints are neither read nor written.
void resultsFromArray(const float* values, ResultsData* r);
void resultsToArray(const ResultsData& r, float* values);

// Back to the start values (null pointers; the colour buffer is freed).
void resetFrameEntryState();

#endif
