// Re-identification of a lost car: when the pass found no distance, the
// colours inside the car's last box are compared with the hue histogram
// taken when it was last seen. A match keeps the box (tightened around its
// dark core when possible), publishes the previous distance again and looks
// for lights around the box.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

constexpr int kHueUsedInts = 360;
constexpr int kFlatHueByte = 9;
constexpr int kAxisReach = 29;
constexpr int kWalkMargin = 5;

// Walks from `start` towards `stop` (exclusive) while `dark(i)` holds and
// returns the last dark position; `start` when it is not dark itself.
template <class Dark>
int lastDarkBefore(int start, int stop, int step, Dark dark) {
  int last = start;
  for (int i = start; step < 0 ? i > stop : i < stop; i += step) {
    if (!dark(i)) break;
    last = i;
  }
  return last;
}

// Length from `from` to the first position at or after `start` (towards
// `stop`, exclusive) that is not dark; `fallback` when `start` itself is not
// dark; the whole walk when every position is dark.
template <class Dark>
int darkLength(int from, int start, int stop, int fallback, Dark dark) {
  if (!dark(start)) return fallback;
  for (int i = start; i < stop; ++i)
    if (!dark(i)) return (i - 1) - from;
  return stop - from - 1;
}

}  // namespace

int shadowDetector::corelatorDay(CCarIdentifier* identifier, unsigned int* pixels,
                                 int horizonCol_, float fps, ResultsData* results, Cart& car) {
  MY_CAR& mc = *myCar;
  const int s = scale;
  const int W = width / s, H = height / s;
  MyRect B = mc.shadowBox;
  const double limit = trackCount >= 16 && mc.lastDistance > 10 ? 0.7 : 0.8;

  bool found = mc.frameStartMode == 0 && mc.trackHits >= 1 && B.width >= 1 &&
               mc.lastDistance < 20 && colourView != nullptr &&
               isInAreaOfInterest(s * (B.x + B.width), s * B.y, 0, 1) &&
               std::abs(B.x + B.width / 2 - horizonCol_) <= kAxisReach;
  if (found) found = compareImgHSV(*colourView, myCar, hueHistogram, 0) > limit;
  if (!found) {
    trackCount = 0;
    mc.hueLife -= 1;
    if (mc.hueLife < 1) std::memset(hueHistogram, kFlatHueByte, kHueUsedInts * sizeof(int));
    return 0;
  }

  // Tighten the box around its dark core. The walks stay inside the
  // picture, however far the box was predicted past its edge.
  if (mc.shadowThreshold > 0 && grayView != nullptr) {
    const int t = mc.shadowThreshold;
    const int cx = std::clamp(B.x + B.width / 2, 0, W - 1);
    const int cy = std::clamp(B.y + B.height / 2, 0, H - 1);
    auto darkInColumn = [&](int r) { return grayAt(*grayView, cx, r) < t; };
    auto darkInRow = [&](int c) { return grayAt(*grayView, c, cy) < t; };
    const int newTop = lastDarkBefore(cy, std::max(B.y - kWalkMargin, -1), -1, darkInColumn);
    const int newH = darkLength(newTop, cy, std::min(B.y + B.height + kWalkMargin, H), B.height,
                                darkInColumn);
    const int newLeft = lastDarkBefore(cx, std::max(B.x - kWalkMargin, -1), -1, darkInRow);
    const int newW =
        darkLength(newLeft, cx, std::min(B.x + B.width + kWalkMargin, W), B.width, darkInRow);
    if (std::abs(B.y - newTop) <= 3 && std::abs(B.height - newH) < 3 * s && newH >= 3 &&
        newW >= 16)
      B = MyRect{newLeft, newTop, newW, newH};
  } else {
    mc.shadowThreshold = -1;
  }

  lastBox = B;
  followBox = B;
  mc.reidentified = 1;
  if (drawOnImage && pixels != nullptr)
    drawRect(pixels, width, s * B.x, s * B.y, s * (B.x + B.width), s * (B.y + B.height),
             0xff0000ffu, height);
  mc.shadowConfirmed = true;
  mc.laneChosen = false;
  results->distance = mc.lastDistance;
  distanceInt = truncToInt(mc.lastDistance);
  mc.shadowBox = B;
  mc.detectionMode = 0;
  mc.trackHits += 1;
  car.rect = B;

  // Lights around the box.
  MyRect around{s * (B.x - 5), s * (B.y - 30), s * (B.width + 10),
                std::min(s * std::max(B.width, 40), height - 60 - s * (B.y - 30))};
  mc.lightsDistance = 0.0f;
  if (mc.lightsCaller == 0 && identifier != nullptr) {
    mc.lightsCaller = 4;
    bool stretch = true;
    const Cart c = detectCrashByLights(identifier, frameBuffer, pixels, width, height,
                                       s * horizonCol_, s * horizonRow, fps, results, &around,
                                       false, stretch);
    if (lightsCart != nullptr) *lightsCart = c;
    if (c.rect.width >= 1)
      mc.lightsDistance = static_cast<float>(calcDistanceSimple(c.rect.width, width));
  }
  mc.hueState += 1;
  markCarToFollow(car, width, height);
  if (lightsCart != nullptr) mc.dayLightsBox = lightsCart->rect;
  mc.shadowConfirmed = true;
  mc.laneChosen = false;
  results->distance = mc.lastDistance;
  KalmanReset();
  deleteTmpImages();
  return 1;
}
