#ifndef VELMORA_TESTS_ENGINE_LANES_DETECTOR_RIG_H
#define VELMORA_TESTS_ENGINE_LANES_DETECTOR_RIG_H

// The lane detector on its own, driven frame by frame on an empty gray road
// so that a test can set its state and watch one rule act on it.

#include <vector>

#include "engine/frame/engine_reset.h"
#include "engine/primitives/results_data.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/components.h"
#include "engine/primitives/my_car.h"
#include "tests/engine/lanes/synthetic_road.h"

// Nothing on the empty road can be re-detected.
struct DetectorRig {
  static constexpr int kW = 720, kH = 404;
  std::vector<unsigned char> gray, mask;
  std::vector<unsigned int> colour;
  MY_CAR car;
  ResultsData results{};
  FindLanes lanes;
  int horizonX = -1, horizonY = -1;

  DetectorRig()
      : gray(kW * kH, 90),
        mask((kW / 2) * (kH / 2)),
        colour(kW * kH, packBgra(90, 90, 90)),
        lanes(kW, kH, mask.data()) {
    engineReset();
    initComps(kW / 2, kH / 2);
    car.scale[0] = car.scale[1] = 1;
    lanes.car = &car;
    lanes.gray = gray.data();
    lanes.results = &results;
    lanes.speed = 80;
    frame();  // the first frame fixes the first horizon at (360, 202)
  }
  ~DetectorRig() { engineReset(); }

  void frame() {
    results = ResultsData{};
    results.horizonX = results.horizonY = -1;
    results.laneLeftX = results.laneRightX = -1;
    lanes.findLanes(colour.data(), horizonX, horizonY);
  }

  // Puts a rendered picture (of the rig's size) in front of the detector.
  void show(const RoadFrame& f) {
    gray = f.gray;
    colour = f.bgra;
    lanes.gray = gray.data();
  }

  void setLanes(float lx, float rx, float tx, float ty) {
    lanes.leftX = lx;
    lanes.leftY = 201;
    lanes.rightX = rx;
    lanes.rightY = 201;
    lanes.topX = tx;
    lanes.topY = ty;
  }
};

#endif
