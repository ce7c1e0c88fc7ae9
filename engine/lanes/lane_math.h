#ifndef VELMORA_ENGINE_LANES_LANE_MATH_H
#define VELMORA_ENGINE_LANES_LANE_MATH_H

// Small numeric helpers of the lane detector.

#include <cmath>

#include "engine/primitives/distance_model.h"

// Truncation toward zero for lane coordinates: a NaN or an infinity (a line
// without a usable slope) gives `fallback`, by default the not-found -1.
inline int laneInt(double v, int fallback = -1) {
  return std::isfinite(v) ? truncToInt(v) : fallback;
}

// Slope marker of a segment whose direction could not be measured.
constexpr float kUndefinedSlope = 9991999.0f;

inline bool slopeDefined(float s) {
  return std::isfinite(s) && s != kUndefinedSlope && s != -9999.0f;
}

inline double degrees(double radians) { return radians * 180.0 / M_PI; }

// Angle between two lines of slopes s1, s2 meeting at a top point.
inline double topAngleOf(double s1, double s2) {
  return 180.0 - std::fabs(degrees(std::atan(s1))) -
         std::fabs(degrees(std::atan(s2)));
}

#endif
