#ifndef VELMORA_TESTS_ENGINE_VEHICLES_CASCADE_SCENE_H
#define VELMORA_TESTS_ENGINE_VEHICLES_CASCADE_SCENE_H

// A 640x480 road for the rejection cascade: horizon at (320, 200), lane lines
// from (100, 479) and (540, 479) to the horizon, a gray road (at night dark
// far ahead and lit by the beams near the bottom), and cars drawn
// as a body with two lamps (red by day, a white core in a red ring at night).
// The gray of sky, road and body changes only from row to row, so every box
// is mirror-symmetric unless a test paints otherwise.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/light_geometry.h"
#include "engine/vehicles/rejection_cascade.h"
#include "engine/vehicles/shadow_detector.h"
#include "tests/engine/vehicles/light_rig.h"

namespace cascadescene {

using lightrig::bgr;

constexpr int kW = 640, kH = 480;
constexpr int kHorizonX = 320, kHorizonRow = 200;

struct Scene : lightrig::Rig {
  std::vector<carLight> lights;
  std::vector<IpointCur> corners;

  explicit Scene(bool night) : Rig(kW, kH, night) {
    CCarIdentifier& d = *id;
    d.pairHorizonX = kHorizonX;
    d.pairHorizonY = kHorizonRow - kW / 15;  // the light stage raises it so
    d.laneLeftX = 100.0f, d.laneLeftY = 479.0f;
    d.laneRightX = 540.0f, d.laneRightY = 479.0f;
    d.laneTopX = kHorizonX, d.laneTopY = kHorizonRow;
    d.image = picture.data();
    // The tables take the lane detector's half-resolution points.
    setLanesOfInterest(50.0f, 239.5f, 270.0f, 239.5f, 160.0f, 100.0f, kH - 1);
    initAreaOfInterest(kW, kH, kHorizonX, kHorizonRow, kH - 1);
    for (int r = 0; r < kH; ++r) {
      // At night the ego's beams light the road more towards the bottom.
      const int road = night ? 22 + ((r - kHorizonRow) * 60) / (kH - kHorizonRow) : 110;
      const int v = r < kHorizonRow ? (night ? 12 : 190) : road + (r % 4);
      fill(0, r, kW, 1,
           night             ? bgr(v, v, v)
           : r < kHorizonRow ? bgr(v - 20, v, v + 30)
                             : bgr(v, v, v));
    }
  }

  // A car whose lamps are `a` and `b`: a body from 30 rows above the lamps
  // to 6 rows below them, the lamps, and FAST corners along its edges.
  void car(const MyRect& a, const MyRect& b, int bodyGray = -1) {
    const bool night = isNight;
    const int x0 = std::min(a.x, b.x), x1 = std::max(a.x + a.width, b.x + b.width);
    const int y0 = std::min(a.y, b.y) - 30, y1 = std::max(a.y + a.height, b.y + b.height) + 6;
    const int g = bodyGray >= 0 ? bodyGray : (night ? 30 : 80);
    for (int r = y0; r < y1; ++r) fill(x0, r, x1 - x0, 1, bgr(g + r % 3, g + r % 3, g + r % 3));
    for (const MyRect& l : {a, b}) {
      if (night)
        lamp(l.x, l.y, l.width, l.height);
      else
        fill(l.x, l.y, l.width, l.height, lightrig::kRed);
    }
    for (int k = 0; k < 40; ++k)
      corners.push_back(IpointCur{static_cast<float>(x0 + 6 + (k * (x1 - x0 - 12)) / 40),
                                  static_cast<float>(a.y + k % 4), 0.0f, 0.0f});
    id->points = corners.data();
    id->pointCount = static_cast<int>(corners.size());
  }

  // The candidate of lamps i and j of `lights` as the pairing loop hands it
  // to the cascade.
  CascadeCandidate candidate(int i = 0, int j = 1) {
    CascadeCandidate c;
    CCarIdentifier& d = *id;
    c.pairVerdict = d.CombineRects(boxOf(lights[i]), boxOf(lights[j]), c.car);
    c.i = i;
    c.j = j;
    c.lights = lights.data();
    c.count = static_cast<int>(lights.size());
    c.colour = makeFullView(reinterpret_cast<unsigned char*>(picture.data()), w, h, 4);
    c.grayView = makeFullView(gray.data(), w, h, 1);
    c.car.symmetry = d.SymetrySimple(
        MyRect{c.car.rect.x, c.car.rect.y + c.car.rect.height - 1, c.car.rect.width, 30});
    int band = 0, box = 0;
    const bool ov = d.OverlappingCars(c.car, d.stableCar.rect.width > 0 ? d.stableCar : d.lastCar,
                                      band, box, true);
    c.features = d.candidateFeatures(c.car, c.lights, c.count, i, j, ov, c.colour, c.grayView);
    d.hasRedHoloNight = c.features.redBelow;
    return c;
  }

  // Lamps a and b drawn as a car and listed as blobs 0 and 1.
  CascadeCandidate pair(const MyRect& a, const MyRect& b, int bodyGray = -1) {
    car(a, b, bodyGray);
    // By day every blob counts as red; at night the main scan's do not.
    lights = {lightrig::light(a.x, a.y, a.width, a.height, 0, !isNight),
              lightrig::light(b.x, b.y, b.width, b.height, 1, !isNight)};
    return candidate();
  }

  // The id of the row that rejected or passed over the candidate; "kept"
  // when it survived.
  std::string fired(const CascadeCandidate& c) {
    PairingCall call(w);
    call.hoodRow = h - 1;
    return verdictRow(id->rejectCandidate(c, call));
  }

  static std::string verdictRow(const CascadeVerdict& v) {
    return v.row != nullptr ? v.row : "kept";
  }
};

}  // namespace cascadescene

#endif
