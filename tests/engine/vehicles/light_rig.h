#ifndef VELMORA_TESTS_ENGINE_VEHICLES_LIGHT_RIG_H
#define VELMORA_TESTS_ENGINE_VEHICLES_LIGHT_RIG_H

// A small synthetic frame for the light stage and the car identifier: a
// B, G, R, A picture, its gray plane, an identifier with its followed-car
// record, and the scene tables set for a horizon at the top centre.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/my_car.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/scene_tables.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/rejection_cascade.h"

namespace lightrig {

inline uint32_t bgr(int r, int g, int b) {
  return 0xff000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
         static_cast<uint32_t>(b);
}

const uint32_t kDark = bgr(10, 10, 10);
const uint32_t kRed = bgr(200, 10, 10);
const uint32_t kWhite = bgr(255, 255, 255);

struct Rig {
  int w, h;
  int horizonRow = 0;
  std::vector<uint32_t> picture, work;
  std::vector<uint8_t> gray;
  MY_CAR car;
  ResultsData results{};
  std::unique_ptr<CCarIdentifier> id;

  Rig(int width, int height, bool night)
      : w(width), h(height), picture(static_cast<size_t>(width) * height, kDark),
        work(static_cast<size_t>(width) * height, 0), gray(static_cast<size_t>(width) * height, 10) {
    engineReset();
    isNight = night;
    id.reset(new CCarIdentifier(width, height));
    id->myCar = &car;
    id->gray = gray.data();
    id->results = &results;
    id->speed = 60;
    results.bottomY = height - 1;  // the hood row
    initAreaOfInterest(width, height, width / 2, 0, height - 1);
  }
  ~Rig() { engineReset(); }

  // For tests of the pairing, the track and the hand-over on bare lamp
  // pictures: the rejection cascade (tested on its own) keeps every
  // candidate. The engine reset at the end turns it on again.
  void keepEveryCandidate() { rejectionCascadeEnabled = false; }

  void fill(int x, int y, int bw, int bh, uint32_t c) {
    for (int r = y; r < y + bh; ++r)
      for (int k = x; k < x + bw; ++k)
        if (r >= 0 && r < h && k >= 0 && k < w) {
          picture[static_cast<size_t>(r) * w + k] = c;
          const int v = (28 * (c & 0xff) + 151 * ((c >> 8) & 0xff) + 77 * ((c >> 16) & 0xff)) >> 8;
          gray[static_cast<size_t>(r) * w + k] = static_cast<uint8_t>(v);
        }
  }
  // A rear lamp at night: a white core ringed with red.
  void lamp(int x, int y, int bw, int bh, int ring = 3) {
    fill(x - ring, y - ring, bw + 2 * ring, bh + 2 * ring, kRed);
    fill(x, y, bw, bh, kWhite);
  }
};

// A light record for the identifier's list.
inline carLight light(int x, int y, int w, int h, int index, bool red = false) {
  carLight l{};
  l.x = x, l.y = y, l.width = w, l.height = h;
  l.red = red ? 1 : 0;
  l.partner = static_cast<short>(index);
  l.confirmed = 1;
  return l;
}

}  // namespace lightrig

#endif
