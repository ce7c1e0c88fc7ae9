#ifndef VELMORA_APP_DRIVING_ENGINE_EXCHANGE_H
#define VELMORA_APP_DRIVING_ENGINE_EXCHANGE_H

#include <mutex>
#include <vector>

#include "app/driving/frame_record.h"

// Fixed-window moving average with a mean over every value pushed since the
// last reset. A push and a window mean cost a few float operations whatever
// the window size: the window sum is kept incrementally.
class SmoothValue {
 public:
  SmoothValue() = default;
  explicit SmoothValue(int n) { initVals(n); }

  // Window size n (at least 1); the ring starts all 0.0.
  void initVals(int n);
  void setValue(float v);
  float getValue() const;      // window mean; 0.0 when empty
  float getAverage() const;    // mean since the last reset; 0.0 when empty
  float getLastValue() const;  // value pushed last; 0.0 when empty
  bool hasValue() const { return mCount > 0; }
  int getCurrentCounter() const { return mCurrentCounter; }
  int getSmoothFactor() const { return mSmoothFactor; }
  void reset();
  void destroy();

 private:
  std::vector<float> mValues;
  float mLocalSum = 0.0f;
  float mGlobalSum = 0.0f;
  int mSmoothFactor = 0;
  int mCount = 0;
  int mCurrentCounter = 0;
};

// A window pushed on one thread and read on another (the frame-rate and
// engine-time windows: pushed per frame on the capture queue, their
// averages read by the enter-background work while frames may still come).
class LockedSmoothValue {
 public:
  explicit LockedSmoothValue(int n) : mWindow(n) {}
  void setValue(float v) {
    std::lock_guard<std::mutex> l(mLock);
    mWindow.setValue(v);
  }
  float getValue() const {
    std::lock_guard<std::mutex> l(mLock);
    return mWindow.getValue();
  }
  float getAverage() const {
    std::lock_guard<std::mutex> l(mLock);
    return mWindow.getAverage();
  }
  float getLastValue() const {
    std::lock_guard<std::mutex> l(mLock);
    return mWindow.getLastValue();
  }
  int getCurrentCounter() const {
    std::lock_guard<std::mutex> l(mLock);
    return mWindow.getCurrentCounter();
  }
  void reset() {
    std::lock_guard<std::mutex> l(mLock);
    mWindow.reset();
  }

 private:
  mutable std::mutex mLock;
  SmoothValue mWindow;
};

// Slots of the 12-float array exchanged with the vision engine.
enum ResultSlot {
  kResIsNight = 0,
  kResDistance,
  kResImpactTime,
  kResRelativeSpeed,
  kResCarX,
  kResHorizonX,
  kResHorizonY,
  kResLaneLeftX,
  kResLaneRightX,
  kResBottomY,
  kResSkipFrame,
  kResLdw,
  kResCount
};

// Window sizes of the driving screen.
enum { CAR_SMOOTH_FACTOR = 16, LANE_SMOOTH_FACTOR = 9 };

// The driving screen's side of the engine exchange: the results array, the
// fields it is unpacked into, and the windows that smooth them. Values at
// construction are those the driving screen has when its view has loaded.
struct EngineExchange {
  EngineExchange();

  float results[kResCount] = {};

  bool isNight = false;
  float rawDistance = 0.0f;
  float distance = -1.0f;
  float impactTime = 0.0f;
  float relativeSpeed = 0.0f;
  float lastDistance = 0.0f;
  bool bChangedCar = true;
  int carX = -1;
  int lastCarX = -1;
  int horizonX = -1;
  int horizonY = -1;
  int laneLeftX = -1;
  int laneRightX = -1;
  int bottomY = 0;
  bool skipFrame = false;
  int ldw = 0;
  int yOffset = 0;  // first camera row of the frame record on cropped devices

  SmoothValue mDistance{CAR_SMOOTH_FACTOR};
  SmoothValue mHorizonX{LANE_SMOOTH_FACTOR};
  SmoothValue mHorizonY{LANE_SMOOTH_FACTOR};
  SmoothValue mLaneLeftX{LANE_SMOOTH_FACTOR};
  SmoothValue mLaneRightX{LANE_SMOOTH_FACTOR};

  // Clears distance, time and relative speed and sets the hood row.
  void prepare(int hoodRow);
  // Packs the previous frame's values; positions always go in as -1.
  void encode();
  // Unpacks the engine's values; a flag is set only when it equals 1.0.
  void decode();
  // Smooths positions and distance and holds a lost vehicle for one frame.
  void smoothVals();
};

// One handled frame as the capture step does it: prepare with the current
// hood row, pack, and from 7 km/h on run the engine on the frame record,
// remember the previous vehicle column, unpack and smooth. Returns true when
// the engine ran. A missing record skips the engine.
bool exchangeWithEngine(EngineExchange& ex, VLMImage* record, float fps, int speedKmh,
                        int imageScale, int cropWidth, int cropHeight);

#endif
