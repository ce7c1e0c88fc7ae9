// The shadow detector object: its owned buffers (mark mask, width history,
// working colour copy, hue histogram), the per-frame views over them, and
// the process-wide smoother the track feeds.

#include "engine/vehicles/shadow_detector.h"

#include <cstring>

namespace {

// The smoother as the detector's static set-up leaves it before the first
// frame: two empty 5-sample windows and the default limits.
ShadowLaneFilter freshShadowLaneFilter() {
  ShadowLaneFilter f(5);
  f.minSamples = 5;
  f.lastOut = 0.0f;
  f.trend = 0.0f;
  f.shadowNoiseLimit = 0.75f;
  f.laneNoiseLimit = 0.75f;
  f.trendLimit = 3.0f;
  f.shadow = false;
  f.shadowDistance = 0.0f;
  f.laneDistance = 0.0f;
  return f;
}

// The byte the hue histogram is filled with at construction: each of the
// first 360 ints reads 0x05050505, a flat histogram.
constexpr int kHueStartByte = 5;
constexpr int kHueUsedInts = 360;

}  // namespace

ShadowLaneFilter shadowLaneVaraiations = freshShadowLaneFilter();

void resetShadowDetectorState() { shadowLaneVaraiations = freshShadowLaneFilter(); }

shadowDetector::shadowDetector(int width, int height, MY_CAR* car, Cart* lightsCart,
                               unsigned char* darkMask, int scale)
    : width(width),
      height(height),
      scale(scale >= 1 ? scale : 1),
      initialScale(scale >= 1 ? scale : 1),
      myCar(car),
      lightsCart(lightsCart),
      darkMask(darkMask) {
  const int s = this->scale;
  const int W = width > 0 ? width / s : 0, H = height > 0 ? height / s : 0;
  const size_t plane = static_cast<size_t>(W) * static_cast<size_t>(H);
  colourCopyStore_.assign(4 * plane, 0);
  followMaskStore_.assign(plane, 0);
  widthHistoryStore_.assign(kWidthPlanes * plane, 0);
  colourCopy = colourCopyStore_.data();
  followMask = followMaskStore_.data();
  widthHistory = widthHistoryStore_.data();
  columnCount_.assign(static_cast<size_t>(W > 0 ? W : 1), 0.0);

  if (myCar != nullptr) {
    myCar->lastShadowBox = MyRect{0, 0, 0, 0};
    myCar->lastDistance = 0.0f;
    myCar->hueLife = 0;
    myCar->hueState = 0;
    myCar->roadLuma = 0.0f;
  }

  hueStore_.assign(kHueBins, 0);
  hueHistogram = hueStore_.data();
  std::memset(hueHistogram, kHueStartByte, kHueUsedInts * sizeof(int));

  refScale = static_cast<float>(2 / s);
}

shadowDetector::~shadowDetector() { deleteTmpImages(); }

void shadowDetector::buildTmpImages(unsigned int* pixels) {
  const int s = scale;
  const int W = width / s, H = height / s;
  unsigned char* colour = reinterpret_cast<unsigned char*>(pixels);
  if (s == 2 && pixels != nullptr) {
    // Every second pixel of every second row of the whole frame.
    unsigned int* copy = reinterpret_cast<unsigned int*>(colourCopy);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        copy[static_cast<size_t>(y) * W + x] =
            pixels[static_cast<size_t>(2 * y) * width + 2 * x];
  }
  grayViewStore_ = s == 2 ? makeHalfGrayView(gray, width, height)
                          : makeFullView(gray, width, height, 1);
  frameViewStore_ = makeFullView(colour, width, height, 4);
  colourViewStore_ = makeFullView(s == 2 ? colourCopy : colour, W, H, 4);
  // Five planes of W x H bytes stacked in one buffer, read as one tall view.
  widthHistoryViewStore_ = makeFullView(widthHistory, W, kWidthPlanes * H, 1);
  followMaskViewStore_ = makeFullView(followMask, W, H, 1);
  grayView = &grayViewStore_;
  frameView = &frameViewStore_;
  colourView = &colourViewStore_;
  widthHistoryView = &widthHistoryViewStore_;
  followMaskView = &followMaskViewStore_;
}

void shadowDetector::deleteTmpImages() {
  frameView = nullptr;
  grayView = nullptr;
  colourView = nullptr;
  followMaskView = nullptr;
  widthHistoryView = nullptr;
}
