/*
 * Turns raw per-frame distances to the vehicle ahead into a smoothed distance and a time to
 * impact. kalmanIt passes values outside (0, 70) straight through. When shadow mode is on, it may
 * replace the reading with the ShadowLaneFilter result, then runs it through the shared Kalman
 * filter and averages the Kalman output in smoothDistance. The three process-wide instances hold
 * all state between frames. KalmanReset restarts them with a 3-value window, while
 * resetDistanceFilterState restores construction values with a 12-value window.
 */
#include "engine/primitives/distance_filters.h"

#include <algorithm>
#include <cmath>

#include "engine/primitives/results_data.h"
#include "engine/primitives/buffer_access.h"
#include "engine/primitives/engine_clock.h"

using velmora::entryAt;
using velmora::entrySet;

// ---- MovingAverage ----------------------------------------------------------

void MovingAverage::clear(int n) {
  // Clamps n to 1..capacity, so clear(0) gives a one-value window and clear(5000) one of 1200;
  // only the first size slots are zeroed, which are the only ones push reads.
  size = std::min(std::max(n, 1), static_cast<int>(kMovingAverageCapacity));
  sum = 0.0f;
  total = 0.0;
  count = 0;
  std::fill(values, values + size, 0.0f);
}

void MovingAverage::push(float v) {
  // A window nobody cleared (size 0) acts as a window of one value.
  const int n = std::min(std::max(size, 1), static_cast<int>(kMovingAverageCapacity));
  // Ring index: with size 3, pushes one to three fill slots 0..2 and the fourth wraps back to slot
  // 0; a negative count is treated as 0.
  const int i = (count < 0 ? 0 : count) % n;
  ++count;
  // Subtracting the value about to be overwritten keeps sum equal to the total of the ring; before
  // the ring wraps, that slot still holds the 0 from clear.
  sum -= entryAt(values, n, i);
  entrySet(values, n, i, v);
  sum += v;
  total += v;
}

float MovingAverage::average() const {
  if (count <= 0) return 0.0f;
  // Before the ring fills, divides by the number pushed: after 2 pushes into a window of 3 it
  // returns sum / 2.
  const int m = std::min(count, std::max(size, 1));
  return sum / static_cast<float>(m);
}

float MovingAverage::spread() const {
  if (count <= 0) return 0.0f;
  const int n = std::min(std::max(size, 1), static_cast<int>(kMovingAverageCapacity));
  const int m = std::min(count, n);
  const float a = average();
  float acc = 0.0f;
  // Slots 0..m-1 are exactly the filled ones, because push fills from slot 0 and m is capped at
  // the window length.
  for (int i = 0; i < m; ++i) {
    const float d = values[i] - a;
    acc += d * d;
  }
  return std::sqrt(acc / static_cast<float>(m));
}

// ---- Kalman -----------------------------------------------------------------

Kalman::Kalman() : lastMicros(engineClockMicros()), nowMicros(lastMicros) {}

void Kalman::reset() {
  lastMicros = engineClockMicros();
  distance = 0.0f;
  velocity = 0.0f;
  P00 = 9.0f;
  P01 = 0.0f;
  P10 = 0.0f;
  P11 = 25.0f;
  first = true;
}

float Kalman::predict(float z, float& velocityOut) {
  nowMicros = engineClockMicros();
  // A zero reading restarts the state and returns 0 without writing velocityOut.
  if (z == 0.0f) {
    reset();
    return 0.0f;
  }
  if (first) {
    // Only initialises the state; the next interval still runs from the last
    // reset, as the reference time is not moved here.
    distance = z;
    first = false;
    return z;
  }
  // 64-bit microseconds: a 32-bit count would wrap after about 36 minutes of
  // one track. A clock stepped back counts as no time at all.
  int64_t micros = nowMicros - lastMicros;
  if (micros < 0) micros = 0;
  dt = static_cast<float>(static_cast<double>(micros) / 1000000.0);
  lastMicros = nowMicros;

  // Noise of a constant-velocity model over dt: with processNoise 1 and dt 0.1 s, Q00 ≈ 0.00033,
  // Q01 = 0.005 and Q11 = 0.1.
  const int q2 = processNoise * processNoise;
  Q00 = q2 * dt * dt * dt / 3.0f;
  Q01 = q2 * dt * dt / 2.0f;
  Q11 = q2 * dt;

  // Measurement update.
  const float S = P00 + static_cast<float>(measurementNoise);
  K0 = P00 / S;
  K1 = P10 / S;
  const float e = z - distance;
  distance = distance + K0 * e;
  velocity = velocity + K1 * e;
  // P00 and P01 are kept because the P10 and P11 updates need their values from before this step.
  const float p00 = P00, p01 = P01;
  P00 = (1.0f - K0) * p00;
  P01 = (1.0f - K0) * p01;
  P10 = P10 - K1 * p00;
  P11 = P11 - K1 * p01;

  // Prediction over the interval just measured.
  distance = distance + dt * velocity;
  // Copies so every line reads the covariance from before the prediction, which computes F·P·Fᵀ +
  // Q with F = [[1, dt], [0, 1]].
  const float u00 = P00, u01 = P01, u10 = P10, u11 = P11;
  P00 = u00 + dt * (u01 + u10) + dt * dt * u11 + Q00;
  P01 = u01 + dt * u11 + Q01;
  P10 = u10 + dt * u11 + Q01;
  P11 = u11 + Q11;

  velocityOut = velocity;
  return distance;
}

// ---- ShadowLaneFilter -------------------------------------------------------

ShadowLaneFilter::ShadowLaneFilter(int n) : minSamples(n) {
  shadowWindow.clear(n);
  laneWindow.clear(n);
}

void ShadowLaneFilter::reset() {
  // Keeps each window's length and only empties it.
  shadowWindow.clear(shadowWindow.size);
  laneWindow.clear(laneWindow.size);
  lastOut = 0.0f;
  trend = 0.0f;
}

float ShadowLaneFilter::predict(float s, float l) {
  shadowWindow.push(s);
  laneWindow.push(l);
  float out = s;
  const int n = minSamples;
  // Acts only once more than minSamples values were pushed since the last reset; until then the
  // shadow reading passes through.
  if (shadowWindow.count > n) {
    const float sdS = shadowWindow.spread();
    const float sdL = laneWindow.spread();
    // The 0.01 floor on the lane spread keeps a nearly constant lane reading from making the ratio
    // test true on its own.
    if (sdS > shadowNoiseLimit || (sdS > 5.0f * sdL && sdL > 0.01f)) {
      const int m = std::max(1, std::min(n, laneWindow.count));
      // Example: n 4, lane average 20 and l 18 give trend (18 − 20) / 4 = −0.5.
      trend = (l - laneWindow.average()) / static_cast<float>(m);
      if (sdL < laneNoiseLimit || (sdS > 3.0f * sdL && sdL > 0.01f)) {
        // A trend at or above trendLimit keeps the shadow reading; otherwise the output moves the
        // last output by the lane trend.
        out = trend >= trendLimit ? s : lastOut + trend;
      }
    }
  }
  lastOut = out;
  return out;
}

// ---- Process-wide instances -------------------------------------------------

Kalman kalman;
MovingAverage smoothDistance{12, {}, 0.0f, 0.0, 0};
ShadowLaneFilter shadowLaneFilter(4);

float kalmanIt(float z) {
  if (!(z > 0.0f && z < 70.0f)) return z;
  float measurement = z;
  if (shadowLaneFilter.shadow) {
    const float y = shadowLaneFilter.predict(shadowLaneFilter.shadowDistance,
                                             shadowLaneFilter.laneDistance);
    // z is replaced only when the filter returned something other than the shadow distance;
    // otherwise z itself goes to the Kalman filter.
    if (y != shadowLaneFilter.shadowDistance) measurement = y;
  }
  float velocity = 0.0f;
  const float k = kalman.predict(measurement, velocity);
  smoothDistance.push(k);
  const float a = smoothDistance.average();
  // Velocity is negative while closing, so the time is positive: 20 m at −4 m/s gives 5 s. It
  // stays 0 on a first or zero reading, which skips the write.
  if (a > 0.0f && velocity != 0.0f && params != nullptr)
    params[kParamsFilterImpactTime] = -(a / velocity);
  return a;
}

void KalmanReset() {
  kalman.reset();
  // A 3-value window here, unlike the 12 used at start and by resetDistanceFilterState.
  smoothDistance.clear(3);
  shadowLaneFilter.reset();
}

void kalmanSetShadow(bool on) { shadowLaneFilter.shadow = on; }
bool kalmanGetShadow() { return shadowLaneFilter.shadow; }
void kalmanSetShadowDistance(float d) { shadowLaneFilter.shadowDistance = d; }
void kalmanSetLaneDistance(float d) { shadowLaneFilter.laneDistance = d; }

void resetDistanceFilterState() {
  // Constructing a new Kalman reads the clock, so the reference time moves to now.
  kalman = Kalman();
  smoothDistance.clear(12);
  shadowLaneFilter = ShadowLaneFilter(4);
}
