#ifndef VELMORA_TESTS_ENGINE_VEHICLES_PASS_RIG_H
#define VELMORA_TESTS_ENGINE_VEHICLES_PASS_RIG_H

// A day shadow pass on its own: a 720 x 404 frame (gray plane and colour
// picture painted together), the scene tables the frame driver would build
// for a level road with its horizon at row 134, and no lanes found. A car
// 20 m ahead shows as a 69-column dark band whose bottom lies on row 187.

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/colour_tests.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/shadow_detector.h"

struct PassRig {
  static constexpr int kWidth = 720, kHeight = 404;
  static constexpr int kHorizonX = 360, kHorizonY = 134;
  static constexpr unsigned char kRoad = 110;
  // The car of the rig, full resolution: its shadow band and its body.
  static constexpr int kCarLeft = 326, kCarRight = 395;  // columns [left, right)
  static constexpr int kBandTop = 174, kBandBottom = 188;  // rows [top, bottom)
  static constexpr int kBodyTop = 105;

  int scale;
  MY_CAR car;
  Cart lights, found;
  std::vector<unsigned char> mask, gray;
  std::vector<unsigned int> bgra, work;
  std::unique_ptr<CCarIdentifier> identifier;
  std::unique_ptr<shadowDetector> det;
  ResultsData results{};

  explicit PassRig(int scale = 1)
      : scale(scale),
        mask(static_cast<size_t>(kWidth / scale) * (kHeight / scale)),
        gray(static_cast<size_t>(kWidth) * kHeight, kRoad),
        bgra(static_cast<size_t>(kWidth) * kHeight, word(kRoad, kRoad, kRoad)),
        work(static_cast<size_t>(kWidth) * kHeight) {
    engineReset();
    setWidthOffset(120);
    identifier.reset(new CCarIdentifier(kWidth, kHeight));
    identifier->myCar = &car;
    det.reset(new shadowDetector(kWidth, kHeight, &car, &lights, mask.data(), scale));
    det->gray = gray.data();
    det->frameBuffer = work.data();
    det->speed = 80;
    buildRoadTables(&results);
  }
  // The scene tables of the rig's road: the frame driver's own calls, which
  // fix the hood row for the frame, and no lanes.
  static void buildRoadTables(ResultsData* frameResults) {
    const int top = kHorizonY - kWidth / 15;
    const int hood = getBottom(top, kHeight, nullptr, frameResults);
    initAreaOfInterest(kWidth, kHeight, kHorizonX, top, hood);
    setLanesOfInterest(0, 0, 0, 0, 0, 0, 0);
    setLanesOfInterestCur(0, 0, 0, 0, 0, 0, 0);
  }
  ~PassRig() {
    det.reset();
    engineReset();
  }

  static unsigned int word(int b, int g, int r) {
    return 0xff000000u | (static_cast<unsigned>(r) << 16) | (static_cast<unsigned>(g) << 8) |
           static_cast<unsigned>(b);
  }
  // Paints full-resolution pixels [x0, x1) x [y0, y1) of a frame of the
  // rig's size in both its pictures.
  static void paintPictures(std::vector<unsigned char>& grayPicture,
                            std::vector<unsigned int>& colourPicture, int x0, int y0, int x1,
                            int y1, int b, int g, int r) {
    const unsigned char luma = static_cast<unsigned char>((28 * b + 151 * g + 77 * r) / 256);
    for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) {
        grayPicture[static_cast<size_t>(y) * kWidth + x] = luma;
        colourPicture[static_cast<size_t>(y) * kWidth + x] = word(b, g, r);
      }
  }
  void paint(int x0, int y0, int x1, int y1, int b, int g, int r) {
    paintPictures(gray, bgra, x0, y0, x1, y1, b, g, r);
  }
  void paintRoad() { paint(0, 0, kWidth, kHeight, kRoad, kRoad, kRoad); }
  // The car: a gray body with a green stripe (a third of the box above
  // the band that holds its hues) above its dark band; `dx` shifts it.
  static constexpr int kStripeTop = 130, kStripeBottom = 150;
  void paintCar(int dx = 0, bool band = true) {
    paint(kCarLeft + dx, kBodyTop, kCarRight + dx, kBandTop, 120, 120, 120);
    paint(kCarLeft + dx, kStripeTop, kCarRight + dx, kStripeBottom, 40, 180, 60);
    if (band) paint(kCarLeft + dx, kBandTop, kCarRight + dx, kBandBottom, 20, 20, 20);
  }

  // One pass, as the day stage runs it, the car record's last distance then
  // kept as the frame driver keeps it. Returns the published distance.
  float frame() {
    results.distance = 0.0f;
    car.lightsCaller = 0;
    car.frameStartMode = car.detectionMode;
    det->carShadowDetector(identifier.get(), bgra.data(), kWidth, kHeight, kHorizonX / scale,
                           kHorizonY / scale, 10.0f, &results, found, 0);
    car.lastDistance = results.distance > 0.0f ? results.distance : 0.0f;
    return results.distance;
  }

  // A new band without a track has no support until the width history
  // agrees with its width, a few frames after it appears. Runs frames until
  // one publishes a distance; returns how many ran (the last published), or
  // kSettleFrames + 1 when none did.
  static constexpr int kSettleFrames = 8;
  int settle() {
    for (int n = 1; n <= kSettleFrames; ++n)
      if (frame() > 0.0f) return n;
    return kSettleFrames + 1;
  }
};

// A rig that followed the car for a few frames and then loses its shadow:
// the body stays, the band goes.
struct LostCarRig : PassRig {
  int settled = 0;  // the frame that first published the car's distance
  LostCarRig() {
    paintCar();
    settled = settle();
    for (int i = 0; i < 3; ++i) frame();
  }
  // Stored histogram: the body's hue bin plus a second bin at `share` of it,
  // which sets how well the body's hues correlate with it.
  void storeHues(double share) {
    const int bin = bodyBin();
    std::fill(det->hueHistogram, det->hueHistogram + 360, 0);
    det->hueHistogram[bin] = 1000;
    det->hueHistogram[(bin + 30) % 90] = static_cast<int>(1000 * share);
  }
  static int bodyBin() {
    float h, s, v;
    RGB_TO_HSV1(60, 180, 40, h, s, v);
    return static_cast<int>(h) / 4;
  }
  // The correlation the detector will measure for the body's box.
  double correlation() {
    CmpIplImage view = makeFullView(reinterpret_cast<unsigned char*>(bgra.data()), kWidth,
                                    kHeight, 4);
    MY_CAR probe = car;
    return compareImgHSV(view, &probe, det->hueHistogram, 0);
  }
  float loseBand() {
    paintRoad();
    paintCar(0, false);
    return frame();
  }
  // Re-identification on its own, the frame's views built, the car's box
  // `box` and its dark threshold `threshold`, 12 m away: 1 when found.
  int reidentify(const MyRect& box, int threshold) {
    car.shadowBox = box;
    car.shadowThreshold = threshold;
    car.lastDistance = 12.0f;
    det->buildTmpImages(bgra.data());
    Cart out;
    return det->corelatorDay(identifier.get(), bgra.data(), kHorizonX, 10.0f, &results, out);
  }
};

#endif
