#ifndef VELMORA_TESTS_ENGINE_LANES_SYNTHETIC_ROAD_H
#define VELMORA_TESTS_ENGINE_LANES_SYNTHETIC_ROAD_H

// A synthetic windscreen picture: blue sky, a gray road with a little
// texture, and two bright lane lines that meet at a known point. Gray plane
// and BGRA picture as the driving screen hands them to the engine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/frame/analyze_image.h"
#include "tests/engine/road_frames.h"

struct RoadScene {
  int width = 720, height = 404;
  int vpX = 360, vpY = 196;          // where the lines meet
  double leftBottom = 130;           // line columns at the last row
  double rightBottom = 590;
  bool leftDashed = false, rightDashed = false;
  // Dash period and painted length along the road, in units of 4 / depth
  // (the last row lies at 4): the default is a short city dash; 12 and 4 are
  // the long dashes between highway lanes.
  double dashPeriod = 3.0, dashLength = 1.2;
  int frame = 0;                     // advances the dashes
  bool markings = true;
  bool night = false;  // dark sky and road, lines lit by the headlights
};

struct RoadFrame {
  std::vector<unsigned char> gray;
  std::vector<unsigned int> bgra;
};

inline void fillGray(RoadFrame& f, int w, int h) {
  f.gray.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < f.gray.size(); ++i) {
    const unsigned int p = f.bgra[i];
    f.gray[i] = lumaOf(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
  }
}

// Column of a line at row y (full resolution).
inline double lineColumn(const RoadScene& s, double bottom, int y) {
  return s.vpX + (bottom - s.vpX) * double(y - s.vpY) / double(s.height - 1 - s.vpY);
}

inline RoadFrame renderRoad(const RoadScene& s) {
  RoadFrame f;
  const int w = s.width, h = s.height;
  f.bgra.assign(static_cast<size_t>(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int b, g, r;
      if (y < s.vpY) {
        b = 205, g = 165, r = 125;
        if (s.night) b = 14, g = 10, r = 8;
      } else {
        // Asphalt with a fixed fine grain.
        const int n = static_cast<int>((x * 7919u + y * 104729u) % 7u) - 3;
        b = g = r = (s.night ? 20 : 88) + n;
      }
      f.bgra[static_cast<size_t>(y) * w + x] = packBgra(b, g, r);
    }
  }
  if (s.markings) {
    for (int y = s.vpY + 2; y < h; ++y) {
      const double depth = double(y - s.vpY) / double(h - s.vpY);
      const double half = 1.0 + 7.0 * depth;
      // Dashes of constant road length: 1 / depth is proportional to the
      // distance along the road.
      const double phase = std::fmod(4.0 / depth + 0.7 * s.frame, s.dashPeriod);
      const bool dashOn = phase < s.dashLength;
      for (int side = 0; side < 2; ++side) {
        const bool dashed = side == 0 ? s.leftDashed : s.rightDashed;
        if (dashed && !dashOn) continue;
        const double c = lineColumn(s, side == 0 ? s.leftBottom : s.rightBottom, y);
        const int x0 = std::max(0, static_cast<int>(std::floor(c - half)));
        const int x1 = std::min(w - 1, static_cast<int>(std::ceil(c + half)));
        for (int x = x0; x <= x1; ++x)
          f.bgra[static_cast<size_t>(y) * w + x] =
              s.night ? packBgra(195, 200, 205) : packBgra(232, 235, 238);
      }
    }
  }
  fillGray(f, w, h);
  return f;
}

// The driving screen's call: the previous results with the horizon and lane
// fields at -1, the distance, time and relative speed at 0 and bottomY 0.
inline void analyzeLikeTheApp(RoadFrame& f, int w, int h, int speed,
                              float* results, int cropWidth = 0,
                              int cropHeight = 0) {
  results[1] = results[2] = results[3] = 0.0f;
  results[5] = results[6] = results[7] = results[8] = -1.0f;
  results[9] = 0.0f;
  AnalyzeImage(f.gray.data(), w, h, 8.3f, speed, 0, 1, 0, 0, f.bgra.data(),
               results, cropWidth, cropHeight);
}

enum { kHorizonX = 5, kHorizonY = 6, kLaneLeft = 7, kLaneRight = 8, kLdw = 11 };

// The car drifts to one side: after 20 steady frames both bottom points move
// `step` columns per frame (positive: the car drifts left, so the left line
// swings toward the middle). The line crossed is dashed with `dashPeriod`
// and `dashLength` (see RoadScene) when `dashPeriod` is above 0. Returns the
// ldw of each of the 60 frames, through the engine entry from a reset.
inline std::vector<int> driftDepartures(double step, int speed, double dashPeriod = 0,
                                        double dashLength = 0) {
  RoadScene s;
  if (dashPeriod > 0) {
    s.leftDashed = step > 0;
    s.rightDashed = step < 0;
    s.dashPeriod = dashPeriod;
    s.dashLength = dashLength;
  }
  std::vector<int> ldw;
  float results[12] = {0};
  for (int i = 0; i < 60; ++i) {
    s.frame = i;
    if (i >= 20) {
      s.leftBottom += step;
      s.rightBottom += step;
    }
    RoadFrame f = renderRoad(s);
    analyzeLikeTheApp(f, s.width, s.height, speed, results);
    ldw.push_back(static_cast<int>(results[kLdw]));
  }
  return ldw;
}

#endif
