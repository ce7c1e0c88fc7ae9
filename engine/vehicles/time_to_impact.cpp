#include <algorithm>
#include <cmath>

#include "engine/primitives/results_data.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/vehicles/detect_crash.h"

namespace {

enum { kHistory = 10 };

// Oldest first; a new value beyond ten drops the oldest.
struct History {
  float v[kHistory];
  int n;
  void push(float x) {
    if (n >= kHistory) {
      std::copy(v + 1, v + kHistory, v);
      n = kHistory - 1;
    }
    v[n++] = x;
  }
};

History distanceHistory = {{}, 0};
History laneHistory = {{}, 0};

}  // namespace

void clearImpactHistories() {
  distanceHistory.n = 0;
  laneHistory.n = 0;
}

int impactDistanceCount() { return distanceHistory.n; }
int impactLaneCount() { return laneHistory.n; }

void resetTimeToImpactState() {
  distanceHistory = History{{}, 0};
  laneHistory = History{{}, 0};
}

void detectCrash::alertOfImpact(unsigned int*, int, int, int widthMeasure,
                                bool track, bool, bool suppress, float fps,
                                const MyRect&, int, int, int,
                                ResultsData* r, MY_CAR* car) {
  if (r == nullptr || car == nullptr) return;
  // A frame rate that is not a number or infinite would put NaN or infinity
  // into the speed the screen shows; it counts as no rate, like 0.
  if (!std::isfinite(fps)) fps = 0.0f;
  const float d = r->distance;
  // A NaN distance counts as none, like 0 or less.
  if (!(d > 0.0f) || !track) {
    clearImpactHistories();
    return;
  }
  distanceHistory.push(d);

  float e = 0.0f;
  if (car->detectionMode != 0) {
    laneHistory.n = 0;
  } else {
    laneHistory.push(car->laneDistance);
    const int n = laneHistory.n;
    if (n >= 5) {
      float S = 0.0f;
      for (int i = 1; i < n; ++i) S += laneHistory.v[i] - laneHistory.v[i - 1];
      if (S != 0.0f)
        e = car->laneDistance / (fps * S / static_cast<float>(n - 1));
    }
  }

  if (distanceHistory.n < 5 || suppress || widthMeasure < 6) return;

  const int m = distanceHistory.n;
  float D[kHistory];
  for (int i = 0; i + 1 < m; ++i)
    D[i] = distanceHistory.v[i] - distanceHistory.v[i + 1];
  const float median = findMedian(D, m - 1);
  r->relativeSpeed = fps * median;

  float sum = 0.0f;
  int count = 0;
  for (int i = 0; i + 1 < m; ++i)
    if (D[i] < 2.0f * median) {
      sum += D[i];
      ++count;
    }
  if (sum == 0.0f) return;

  const float limit = isNight ? 24.0f : 60.0f;
  for (int i = 0; i < m; ++i)
    if (distanceHistory.v[i] > limit) return;

  float t = d / (fps * sum / static_cast<float>(count));
  // The filter's own estimate bounds this one; a slot nobody wrote this frame
  // holds +infinity and so never bounds.
  if (params != nullptr && params[kParamsFilterImpactTime] < t)
    t = params[kParamsFilterImpactTime];

  if (!(t > 0.0f && t <= 6.0f && e >= -8.0f && e <= 0.0f)) return;
  if (topY > 0.0f &&
      (car->leftLaneAngle < 20.0f || car->rightLaneAngle < 20.0f) &&
      static_cast<double>(t) > 2.2)
    t = 0.0f;
  r->impactTime = t;
}
