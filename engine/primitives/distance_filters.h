#ifndef VELMORA_ENGINE_PRIMITIVES_DISTANCE_FILTERS_H
#define VELMORA_ENGINE_PRIMITIVES_DISTANCE_FILTERS_H

#include <cstdint>

// Smoothing of the distance to the vehicle ahead, and the fixed-capacity
// moving-average window used all over the engine.

constexpr int kMovingAverageCapacity = 1200;

// A moving-average window. Plain record: the owner clears it to its length
// before use (a zero-initialised window behaves as length 1).
struct MovingAverage {
  int size;  // window length in use, 1..kMovingAverageCapacity
  float values[kMovingAverageCapacity];
  float sum;     // sum of the values in the ring
  double total;  // sum of every value ever pushed
  int count;     // values pushed since the last clear

  void clear(int n);
  void push(float v);
  // 0 while empty, else sum / min(count, size).
  float average() const;
  // Population standard deviation of the values in the ring; 0 while empty.
  float spread() const;
};

// Two-state constant-velocity Kalman filter on the distance. Time comes from
// the engine clock; the interval is measured from the last reference point.
class Kalman {
 public:
  Kalman();
  virtual ~Kalman() = default;

  // Returns the filtered distance; writes the velocity only once the filter
  // has a state (from the second measurement after a reset on).
  float predict(float measurement, float& velocityOut);
  void reset();

  int64_t lastMicros;  // time of the last reference
  int64_t nowMicros;   // time read at the last predict
  int measurementNoise = 3;
  int processNoise = 1;
  float distance = 0.0f;
  float velocity = 0.0f;  // m/s, negative while closing
  float P00 = 9.0f, P01 = 0.0f, P10 = 0.0f, P11 = 25.0f;
  bool first = true;
  float dt = 0.0f;
  float Q00 = 0.0f, Q01 = 0.0f, Q11 = 0.0f;
  float K0 = 0.0f, K1 = 0.0f;
};

// Replaces an unsteady shadow-based distance by a prediction driven by the
// steadier lane-width distance.
class ShadowLaneFilter {
 public:
  explicit ShadowLaneFilter(int n);
  float predict(float shadowDistance, float laneDistance);
  void reset();

  bool shadow = false;
  float shadowDistance = 0.0f;
  float laneDistance = 0.0f;
  MovingAverage shadowWindow;
  MovingAverage laneWindow;
  int minSamples;
  float lastOut = 0.0f;
  float shadowNoiseLimit = 0.75f;
  float laneNoiseLimit = 0.75f;
  float trendLimit = 3.0f;
  float trend = 0.0f;
};

extern Kalman kalman;
extern MovingAverage smoothDistance;
extern ShadowLaneFilter shadowLaneFilter;

// Smooths a raw distance (metres). Distances outside (0, 70) pass through and
// change nothing. Leaves the filter's own time to impact in the frame's
// scratch array when the filter has a velocity.
float kalmanIt(float rawDistance);
void KalmanReset();
void kalmanSetShadow(bool on);
bool kalmanGetShadow();
void kalmanSetShadowDistance(float d);
void kalmanSetLaneDistance(float d);

// Back to the start values of the process (smoothDistance length 12).
void resetDistanceFilterState();

#endif
