#ifndef VELMORA_ENGINE_PRIMITIVES_RED_LIGHT_MODEL_H
#define VELMORA_ENGINE_PRIMITIVES_RED_LIGHT_MODEL_H

// The light stage's pixel layer: which colours are a rear-light red (a
// 128x128x128-bit colour cube built once from an integer rule), a brightness
// curve for stretching dark pictures, per-pixel light tests steered by
// process-wide switches, and two tracers that turn a seed pixel into the box
// of its light blob.
//
// Pictures are 32-bit words of B, G, R, A bytes, `width` pixels per row.

#include <cstdint>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/image_view.h"

constexpr int kRedMapBytes = 262144;

extern unsigned char redMap[kRedMapBytes];
extern unsigned char expArray[256];
extern bool expInitialized;
extern bool redMapInitialized;

extern int RED_LIGHT_LIMIT;
extern int BRIGHT_LIMIT;
extern bool RedPic;
extern int modeRedLight;
extern int countRedReal;
extern int countBrightReal;
extern int redCount;

// Never set by the engine; every rule is written for all of them false.
extern bool FORCE_RED_LIGHTS;
extern bool DISABLE_RED_LIGHTS;
extern bool ONLY_RED;
extern bool DISABLE_ONLY_RED;
extern bool ONLY_BUMPER;

// Most steps a tracer takes in a width x height picture: a walk has at most
// 4 * width * height distinct states, so a longer one repeats itself and
// would never close.
long tracerStepLimit(int width, int height);

// Builds expArray and redMap once (each guarded by its flag).
void initExpArray();
void initRedMap();
void initRedLightTables();

int isRedLightMapInit(int r, int g, int b);
inline bool inRedCube(int r, int g, int b);
bool isStrictRedLight(int r, int g, int b);
// The per-pixel tests read a width x height picture; a point outside it
// takes the nearest pixel inside. The light scan calls them for every pixel
// it looks at: defined below, so they inline.
inline int isRedLight(const unsigned int* picture, int width, int height, int x, int y);
inline int isLight(const unsigned int* picture, int width, int height, int x, int y);
int RedLightCountAroundPoint(const unsigned int* picture, int width, int height,
                             int x, int y, int radius);
MyRect FindBindingRect(const unsigned int* picture, int width, int height,
                       int x, int y, bool* red, int topRow);
int GotoDirectionIfLight(const unsigned int* picture, int width, int height,
                         int direction, int* x, int* y, bool* red, int topRow);
MyRect FindBindingRedRect(const unsigned int* picture, int width, int height,
                          int x, int y);
// FindBindingRedRect, also giving the number of steps the walk took.
MyRect traceStrictRedBlob(const unsigned int* picture, int width, int height,
                          int x, int y, long* steps);
void setRedLightCount(int n);

// Back to the start values (tables unbuilt, switches at their defaults).
void resetRedLightModelState();

namespace red_light_pixels {

struct Rgb {
  int r, g, b;
};

inline Rgb pixelAt(const unsigned int* picture, int width, int x, int y) {
  const unsigned int w = picture[static_cast<long>(y) * width + x];
  return Rgb{static_cast<int>((w >> 16) & 0xff), static_cast<int>((w >> 8) & 0xff),
             static_cast<int>(w & 0xff)};
}

// The day rule of the red test, steered by the light stage's switches.
inline int dayRed(const Rgb& p) {
  if (RedPic && p.r <= 49 && p.b >= 11 && p.g >= 15) return 0;
  if (modeRedLight == 1) return p.r < 80 ? 0 : (inRedCube(p.r, p.g, p.b) ? 1 : 0);
  if (modeRedLight == 2) {
    if (p.r >= 40 && p.g <= 19 && p.b <= 24) return 1;
    if (p.r >= 50 && p.g <= 31 && p.b <= 37) return 1;
  }
  return inRedCube(p.r, p.g, p.b) ? 1 : 0;
}

}  // namespace red_light_pixels

inline bool inRedCube(int r, int g, int b) {
  // A test made before the light stage's first frame (the component test of
  // the day shadow stage) still sees the real cube.
  if (!redMapInitialized) initRedMap();
  const long byte = static_cast<long>(r / 2) * 2048 + (g / 2) * 16 + b / 16;
  return ((redMap[byte] >> ((b / 2) % 8)) & 1) != 0;
}

inline int isRedLight(const unsigned int* picture, int width, int height, int x, int y) {
  using namespace red_light_pixels;
  const Rgb p = pixelAt(picture, width, velmora::clampIndex(x, width),
                        velmora::clampIndex(y, height));
  if (isNight) return inRedCube(p.r, p.g, p.b) ? 1 : 0;
  return dayRed(p);
}

inline int isLight(const unsigned int* picture, int width, int height, int x, int y) {
  using namespace red_light_pixels;
  const Rgb p = pixelAt(picture, width, velmora::clampIndex(x, width),
                        velmora::clampIndex(y, height));
  if (isNight) return p.r + p.g + p.b > BRIGHT_LIMIT ? 1 : 0;
  return dayRed(p);
}

#endif
