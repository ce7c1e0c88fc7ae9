/*
 * Checks and clamps one engine call before any stage sees it. acceptCallArguments refuses only a
 * picture size outside 1..VELMORA_MAX_PICTURE_SIDE and otherwise clamps the other arguments in
 * place. acceptIncomingResults then cleans the caller's previous record against that accepted
 * size.
 */
#include "engine/frame/call_arguments.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/analyze_image.h"

namespace {

bool inPicture(int x, int y, int width, int height) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

}  // namespace

int workingScale(int scale) { return scale >= 2 ? 2 : 1; }

bool acceptCallArguments(CallArguments& a) {
  // The scene tables hold VELMORA_MAX_PICTURE_SIDE + 1 rows and column
  // entries; every buffer is sized from these two.
  if (a.width < 1 || a.width > VELMORA_MAX_PICTURE_SIDE || a.height < 1 ||
      a.height > VELMORA_MAX_PICTURE_SIDE)
    return false;
  // The negated test also catches NaN, since any comparison with NaN is false. For example, a NaN
  // fps becomes 0, and 2000 becomes 1000 on the next line.
  if (!(a.fps >= 0.0f) || std::isinf(a.fps)) a.fps = 0.0f;
  a.fps = std::min(a.fps, kMaxFramesPerSecond);
  a.speedKmh = std::clamp(a.speedKmh, 0, kMaxSpeedKmh);
  a.scale = workingScale(a.scale);
  a.cropWidth = std::clamp(a.cropWidth, 0, kMaxCrop);
  a.cropHeight = std::clamp(a.cropHeight, 0, kMaxCrop);
  return true;
}

void acceptIncomingResults(ResultsData& r, int width, int height) {
  for (float* v : {&r.distance, &r.impactTime, &r.relativeSpeed})
    if (!std::isfinite(*v)) *v = 0.0f;
  if (!inPicture(r.horizonX, r.horizonY, width, height))
    r.horizonX = r.horizonY = -1;
  if (r.carX < 0 || r.carX >= width) r.carX = 0;
}
