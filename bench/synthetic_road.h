#ifndef VELMORA_BENCH_SYNTHETIC_ROAD_H
#define VELMORA_BENCH_SYNTHETIC_ROAD_H

// Plain synthetic road frames for the engine's benchmark and robustness
// tests: sky above the horizon, a gray road funnel, dashed white lane
// markings running to the vanishing point and, when asked, the dark band
// under a car ahead. The gray plane follows the driving screen's rule
// gray = (28 B + 151 G + 77 R) / 256.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora_bench {

struct RoadFrame {
  int w, h;
  std::vector<unsigned int> bgra;
  std::vector<unsigned char> gray;
  RoadFrame(int w, int h)
      : w(w), h(h), bgra(static_cast<size_t>(w) * h), gray(static_cast<size_t>(w) * h) {}
};

inline unsigned int packBgra(int b, int g, int r) {
  return 0xff000000u | (static_cast<unsigned int>(r) << 16) |
         (static_cast<unsigned int>(g) << 8) | static_cast<unsigned int>(b);
}

// `phase` moves the dashes (the car drives on); `carRows` is the car's
// shadow height in rows below the horizon (0 for no car).
inline void drawRoad(RoadFrame& f, int phase, int carRows) {
  const int hx = f.w / 2;
  const int hy = f.h * 43 / 100;
  for (int y = 0; y < f.h; ++y) {
    for (int x = 0; x < f.w; ++x) {
      int b, g, r;
      if (y < hy) {
        b = 230 - y / 3;
        g = 190 - y / 4;
        r = 150 - y / 5;
      } else {
        const float t = static_cast<float>(y - hy) / static_cast<float>(f.h - hy);
        const float half = 0.8f * t * static_cast<float>(f.w);
        const float dx = static_cast<float>(x - hx);
        b = g = r = 95;
        if (dx < -half || dx > half) {
          b = 60;
          g = 120;
          r = 70;  // verge
        }
        // Lane markings at a quarter of the road width from each side.
        const float markHalf = 1.5f + 9.0f * t;
        const bool dashOn = ((y + phase) / 24) % 2 == 0;
        for (float side : {-0.5f, 0.5f}) {
          const float mx = side * half;
          if (dashOn && dx > mx - markHalf && dx < mx + markHalf) b = g = r = 235;
        }
        if (carRows > 0) {
          const int carY = hy + carRows;
          const float carHalf = 0.22f * static_cast<float>(carRows) * 1.4f + 8.0f;
          if (y >= carY - 6 && y <= carY && dx > -carHalf && dx < carHalf)
            b = g = r = 20;
          if (y < carY - 6 && y >= carY - 6 - carRows / 2 && dx > -carHalf &&
              dx < carHalf) {
            b = 60;
            g = 50;
            r = 140;  // the car's body
          }
        }
      }
      const size_t i = static_cast<size_t>(y) * f.w + x;
      f.bgra[i] = packBgra(b, g, r);
      f.gray[i] = static_cast<unsigned char>((28 * b + 151 * g + 77 * r) / 256);
    }
  }
}

// The driving screen's record before each call: the previous results with
// horizon and lanes at -1 and no distance, time or speed.
inline void prepareRecord(float* rec) {
  rec[1] = rec[2] = rec[3] = 0.0f;
  rec[5] = rec[6] = rec[7] = rec[8] = -1.0f;
  rec[9] = 0.0f;
}

}  // namespace velmora_bench

#endif
