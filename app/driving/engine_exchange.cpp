#include "app/driving/engine_exchange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/frame/analyze_image.h"

static_assert(static_cast<int>(kResCount) == static_cast<int>(VELMORA_RESULTS_COUNT), "results array size");

void SmoothValue::initVals(int n) {
  // A window needs at least one slot: a size of 0 would divide by zero.
  mSmoothFactor = std::max(1, n);
  mValues.assign(static_cast<size_t>(mSmoothFactor), 0.0f);
  mLocalSum = mGlobalSum = 0.0f;
  mCount = mCurrentCounter = 0;
}

void SmoothValue::setValue(float v) {
  if (mValues.empty()) initVals(mSmoothFactor);
  const int i = mCount % mSmoothFactor;
  ++mCount;
  mLocalSum -= mValues[static_cast<size_t>(i)];
  mValues[static_cast<size_t>(i)] = v;
  mLocalSum = mValues[static_cast<size_t>(i)] + mLocalSum;
  mGlobalSum += v;
  ++mCurrentCounter;
}

float SmoothValue::getValue() const {
  if (mCount == 0) return 0.0f;
  return mLocalSum / static_cast<float>(std::min(mCount, mSmoothFactor));
}

float SmoothValue::getAverage() const {
  if (mCount == 0) return 0.0f;
  return mGlobalSum / static_cast<float>(mCount);
}

float SmoothValue::getLastValue() const {
  if (mCount == 0 || mValues.empty()) return 0.0f;
  return mValues[static_cast<size_t>((mCount - 1) % mSmoothFactor)];
}

void SmoothValue::reset() {
  std::fill(mValues.begin(), mValues.end(), 0.0f);
  mLocalSum = mGlobalSum = 0.0f;
  mCount = mCurrentCounter = 0;
}

void SmoothValue::destroy() {
  mValues.clear();
  mValues.shrink_to_fit();
  mLocalSum = mGlobalSum = 0.0f;
  mCount = mCurrentCounter = 0;
}

namespace {

// Truncation toward zero of an engine float; a value outside the int range
// or NaN (never produced by a sound engine) reads as "not found".
int truncated(float v) {
  if (!std::isfinite(v) || v >= 2147483520.0f || v <= -2147483520.0f) return -1;
  return static_cast<int>(v);
}

}  // namespace

EngineExchange::EngineExchange() = default;

void EngineExchange::prepare(int hoodRow) {
  distance = rawDistance = impactTime = relativeSpeed = 0.0f;
  bottomY = hoodRow;
}

void EngineExchange::encode() {
  results[kResIsNight] = isNight ? 1.0f : 0.0f;
  results[kResDistance] = distance;
  results[kResImpactTime] = impactTime;
  results[kResRelativeSpeed] = relativeSpeed;
  results[kResCarX] = static_cast<float>(carX);
  results[kResHorizonX] = -1.0f;
  results[kResHorizonY] = -1.0f;
  results[kResLaneLeftX] = -1.0f;
  results[kResLaneRightX] = -1.0f;
  results[kResBottomY] = static_cast<float>(bottomY);
  results[kResSkipFrame] = skipFrame ? 1.0f : 0.0f;
  results[kResLdw] = static_cast<float>(ldw);
}

void EngineExchange::decode() {
  isNight = results[kResIsNight] == 1.0f;
  distance = rawDistance = results[kResDistance];
  impactTime = results[kResImpactTime];
  relativeSpeed = results[kResRelativeSpeed];
  carX = truncated(results[kResCarX]);
  horizonX = truncated(results[kResHorizonX]);
  horizonY = truncated(results[kResHorizonY]) + yOffset;
  laneLeftX = truncated(results[kResLaneLeftX]);
  laneRightX = truncated(results[kResLaneRightX]);
  bottomY = truncated(results[kResBottomY]);
  skipFrame = results[kResSkipFrame] == 1.0f;
  ldw = truncated(results[kResLdw]);
}

namespace {

// A found position enters its window and is replaced by the window mean; a
// lost one clears the window so a reappearing line starts a fresh mean.
void smoothPosition(int& value, SmoothValue& window) {
  if (value >= 0) {
    window.setValue(static_cast<float>(value));
    value = truncated(window.getValue());
  } else if (window.hasValue()) {
    window.reset();
  }
}

}  // namespace

void EngineExchange::smoothVals() {
  mDistance.setValue(distance);
  smoothPosition(horizonX, mHorizonX);
  smoothPosition(horizonY, mHorizonY);

  // Both lanes follow the right one: the left is pushed whatever its value.
  if (laneRightX >= 0) {
    mLaneRightX.setValue(static_cast<float>(laneRightX));
    laneRightX = truncated(mLaneRightX.getValue());
    mLaneLeftX.setValue(static_cast<float>(laneLeftX));
    laneLeftX = truncated(mLaneLeftX.getValue());
  } else if (mLaneRightX.hasValue()) {
    mLaneRightX.reset();
    mLaneLeftX.reset();
  }

  if (distance > 0.0f) {
    lastDistance = mDistance.getValue();
    mDistance.setValue(distance);
    distance = mDistance.getValue();
  } else if (mDistance.hasValue()) {
    if (mDistance.getCurrentCounter() > 3) {
      // Hold a vehicle seen in at least two frames for one more frame.
      distance = mDistance.getValue();
      carX = lastCarX;
      lastDistance = -1.0f;
      mDistance.reset();
    } else {
      mDistance.reset();
      lastDistance = -1.0f;
    }
    bChangedCar = true;
  }
}

bool exchangeWithEngine(EngineExchange& ex, VLMImage* record, float fps, int speedKmh,
                        int imageScale, int cropWidth, int cropHeight) {
  ex.prepare(ex.bottomY);
  ex.encode();
  if (speedKmh < 7 || !record || !record->gray || !record->pixels) return false;
  AnalyzeImage(record->gray, record->width, record->height, fps, speedKmh, 0, imageScale, 0,
               0, record->pixels, ex.results, cropWidth, cropHeight);
  ex.lastCarX = ex.carX;
  ex.decode();
  ex.smoothVals();
  return true;
}
