// The light stage's last steps: mark a very wide bright blob, hand the light
// list to the car identifier, drop a car outside the driver's lane and
// measure the distance from the car's width or from the lane width.

#include <algorithm>

#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/light_geometry.h"

namespace {

const unsigned int kBigLightColour = 0xFFEA6F25u;
// The shadow detector's pre-search only collects lights.
const int kCollectOnlyCaller = 5;

// The widest light, chosen at night from the records when the scan had none.
MyRect widestLight(const LightScanResult& scan, const carLight* lights, int count) {
  if (!isNight || scan.widestLight.width > 0) return scan.widestLight;
  MyRect best{};
  for (int i = 0; i < count; ++i)
    if (lights[i].width > 110 && lights[i].width > best.width) best = boxOf(lights[i]);
  if (best.width > 0) return best;
  for (int i = 0; i < count; ++i)
    if (lights[i].width > 40 && lights[i].height >= 11 && lights[i].width > best.width)
      best = boxOf(lights[i]);
  return best;
}

// W's width when at least half of its middle row is bright in blue, else 0.
int brightWidth(const unsigned int* frame, int W, int H, const MyRect& w) {
  if (w.width <= 1) return 0;
  const int row = std::min(std::max(w.y + w.height / 2, 0), H - 1);
  int n = 0;
  for (int x = w.x; x < w.x + w.width - 1; ++x)
    if (x >= 0 && x < W && (frame[static_cast<long>(row) * W + x] & 0xff) > 200) ++n;
  return static_cast<float>(n) / static_cast<float>(w.width) >= 0.5 ? w.width : 0;
}

// The lane checks: a young track (or any car at speed) must sit in the
// driver's lane.
bool outsideLane(const CCarIdentifier& id, const MyRect& r, int x0, int limitRow) {
  const int cx = r.x + r.width / 2, b = r.y + r.height - 1;
  const int s = id.GetStableCountUnlimited();
  bool drop = false;
  if ((!isNight || !id.gethasRedHoloNight()) && id.laneTopY > 0.0f && id.speed >= 50) {
    const int d = r.width <= 54 ? 10 : r.width / 5;
    if (!isInLaneOfInterest(cx, b + d)) {
      if (s <= 19) {
        drop = true;
      } else {
        const int d2 = r.width <= 154 ? 30 : r.width / 5;
        if (!isInLaneOfInterest(cx, b + d2)) drop = true;
      }
    }
  }
  if (r.width >= 1 && id.laneTopY > 0.0f && r.y + r.height + 14 < limitRow && id.speed >= 50 &&
      s <= 19 && !isInLaneOfInterest(cx, r.y + r.height + 14) && r.width >= 61 &&
      r.x + r.width - 1 < x0 + 5)
    drop = true;
  const int o = isNight ? 0 : 8;
  if (s <= 19 && id.laneTopY > 0.0f && !isInLaneOfInterest(cx, b + o)) {
    if (r.x > x0) drop = true;
    if (r.x + r.width - 1 < x0) drop = true;
  }
  return drop;
}

}  // namespace

// The width distance is reported as a float, so it is judged as one. A
// width distance of 0 makes the lane distance infinitely larger: a lane
// distance above 0 is then taken.
bool takesLaneDistance(bool night, int speed, bool lanesFound, float byWidth, float lane) {
  auto laneMuchFarther = [&](double k) {
    return byWidth == 0.0f ? lane > 0.0f : lane / byWidth > k;
  };
  return (speed >= 50 && lanesFound && lane < 40.0 && laneMuchFarther(2.5)) ||
         (!night && byWidth > 36.0 && lane > 1.0 && lane < 40.0 && lanesFound) ||
         (night && speed >= 40 && lanesFound && lane < 40.0 && laneMuchFarther(2.3));
}

Cart handOverLightCar(CCarIdentifier* id, unsigned int* work, unsigned int* frame,
                      carLight* lights, int& count, const LightScanResult& scan, int x0,
                      int topRow, int bottomRow, float fps, ResultsData* results, MyRect* roi) {
  const int W = id->width, H = id->height;
  const MyRect widest = widestLight(scan, lights, count);
  const int bright = brightWidth(frame, W, H, widest);

  // The big light's box reaches the driving screen's picture whatever the
  // debug switch says.
  const bool savedDraw = drawOnImage;
  drawOnImage = true;
  if (bright >= 1 && scan.bigLight.width > 0) drawRect(frame, W, scan.bigLight, kBigLightColour, H);
  drawOnImage = savedDraw;
  id->brightRect = widest.width > 0 ? MyRect{widest.x, widest.y, bright, widest.height} : MyRect{};

  MY_CAR* car = id->myCar;
  if (car != nullptr && car->lightsCaller == kCollectOnlyCaller) return CCarIdentifier::GetEmptyCar();

  Cart C = CCarIdentifier::GetEmptyCar();
  bool suppress = false;
  const bool newCar = id->IdentifyCar(work, frame, lights, count, x0, topRow, bright, fps, C,
                                      suppress, roi);
  if (results != nullptr) results->distance = 0.0f;

  const int limitRow = scan.bigLight.width > 0 ? scan.bigLight.y - 2 : bottomRow;
  if (outsideLane(*id, C.rect, x0, limitRow)) C.rect.width = 0;

  if (car != nullptr) {
    car->newCar = newCar;
    car->suppressAlert = suppress;
  }

  if (C.rect.width < 1) return C;
  const MyRect& r = C.rect;
  const int b = r.y + r.height - 1;
  float lane = 0.0f;
  double dist;
  if (!isNight) {
    dist = calcDistance(r.width, W, H - (b + r.width), H, lane, 1);
  } else {
    const MyRect& L = C.leftLight;
    const MyRect& R = C.rightLight;
    int w = r.width;
    if (2 * L.width < R.width) {
      w = r.width + L.width - R.width;
    } else if (2 * R.width < L.width) {
      w = r.width - L.width + R.width;
    }
    const int hmax = std::max(L.height, R.height);
    const int rows = truncToInt(static_cast<double>(H) - (b + 2.5 * hmax));
    dist = calcDistance(w, W, rows, H, lane, 1);
  }

  const float lastDistance = car != nullptr ? car->lastDistance : 0.0f;
  id->resetImpactTime = false;
  if (lastDistance == 0.0f) {
    id->lightStageFlag = false;
    id->resetImpactTime = true;
  }
  const float widthDist = static_cast<float>(dist);
  const bool byLane = takesLaneDistance(isNight, id->speed, id->laneTopY > 0.0f, widthDist, lane);
  float result;
  if (byLane) {
    if (!id->lightStageFlag) id->resetImpactTime = true;
    id->lightStageFlag = true;
    result = lane;
  } else {
    if (id->lightStageFlag) id->resetImpactTime = true;
    id->lightStageFlag = false;
    result = widthDist;
  }
  if (newCar && results != nullptr) results->distance = result;
  return C;
}
