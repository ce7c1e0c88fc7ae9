#include "engine/frame/frame_driver.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>

#include "engine/frame/call_arguments.h"
#include "engine/lanes/find_lanes.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/stage_timer.h"
#include "engine/vehicles/car_identifier.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/primitives/my_car.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

const FrameDriverState kStart = {-1, -1, {}, 0, 0.0f, false};
FrameDriverState state = kStart;
FrameStageHook stageHook = nullptr;

void enterStage(FrameStage stage) {
  if (stageHook != nullptr) stageHook(stage);
}

void zeroDetection(ResultsData* r) {
  r->distance = 0.0f;
  r->impactTime = 0.0f;
  r->relativeSpeed = 0.0f;
  r->carX = 0;
}

// Stage messages go to standard output without a line break.
void report(const char* message) {
  std::fputs(message, stdout);
  std::fflush(stdout);
}

// Builds the engine object on the first frame. Scales other than 1 and 2 are
// taken as the nearest of the two: every buffer is sized for those.
void ensureEngine(int w, int h, int scale) {
  if (DetectCrash != nullptr) return;
  DetectCrash = new detectCrash(w, h, workingScale(scale));
}

}  // namespace

const FrameDriverState& frameDriverState() { return state; }

void resetFrameDriverState() {
  state = kStart;
  stageHook = nullptr;
}

void setFrameStageHook(FrameStageHook hook) { stageHook = hook; }

void applyDistanceGates(ResultsData* r, MY_CAR* car, int h, int horizonX,
                        float topY) {
  // Near to far: a jump from a very near car to a far one is a lost track.
  if (r->distance > 10.0f && car->lastDistance > 0.0f &&
      car->lastDistance < 6.0f)
    zeroDetection(r);
  state.lastGatedDistance = r->distance;
  // A stage may report "no car" as -1; the car record keeps it as 0, the
  // value its readers take for no car.
  car->lastDistance = r->distance > 0.0f ? r->distance : 0.0f;

  // High box without a left line: a box too high in the picture while no
  // left lane line is seen.
  const int limit = (h * 55) / 100;
  bool skipHorizonSideCheck = false;
  if (r->laneLeftX == -1) {
    if (car->detectionMode == 1 && car->nightLightsBox.y < limit) {
      zeroDetection(r);
    } else if (car->detectionMode == 2 && car->dayLightsBox.y < limit) {
      zeroDetection(r);
    } else if (car->detectionMode == 0 &&
               2LL * car->shadowBox.y < static_cast<long long>(limit)) {
      zeroDetection(r);
      skipHorizonSideCheck = true;
    }
  }

  // Beside the horizon: off to the side of the horizon while no lanes are
  // seen (not asked of a shadow box already dropped as too high).
  if (!skipHorizonSideCheck && r->distance > 0.0f && topY == -1.0f) {
    // 64-bit so that no box or horizon value can overflow the comparison.
    const long long hx = horizonX;
    const long long right =
        static_cast<long long>(car->carBox.x) + car->carBox.width - 1;
    if (right < hx - 20) zeroDetection(r);
    if (car->carBox.x > hx + 20) zeroDetection(r);
  }

  // Far without lanes: far away while no lanes are seen.
  if (!(topY > 0.0f) && r->distance > 14.0f) zeroDetection(r);

  // Sudden near car: a near car that appears out of nowhere.
  bool recent = false;
  for (int k = 0; k < 7; ++k) {
    const float v = state.distanceRing[(state.ringIndex + 10 - k) % 10];
    if (v > 0.0f && v < 5.0f) recent = true;
  }
  state.ringIndex = (state.ringIndex + 1) % 10;
  state.distanceRing[state.ringIndex] = r->distance;
  if (!recent && r->distance > 0.0f && r->distance <= 4.0f) {
    zeroDetection(r);
    KalmanReset();
  } else if (!(r->distance > 0.0f)) {
    KalmanReset();
  }
}

int reprojectLaneColumn(int x, int horizonX, int horizonY, int h,
                        int bottomY) {
  // A missing column stays missing; a horizon on the bottom row or a column
  // at the horizon column gives no usable line; the bottom row itself needs
  // no move.
  if (x == -1 || horizonY == h || x == horizonX || bottomY == h) return x;
  const double slope =
      (static_cast<double>(horizonY) - h) / (static_cast<double>(horizonX) - x);
  const float b = static_cast<float>(h - slope * x);
  const float above = static_cast<float>(bottomY) - b;
  return truncToInt(above / slope);
}

void IDetectCrash(unsigned int* colour, unsigned char* gray, int width,
                  int height, float fps, int speed, int mode, int scale,
                  ResultsData* results, int unusedInt, MyRect* unusedRect,
                  int cropWidth, int cropHeight, unsigned char* unusedBuffer) {
  float scratch[kParamsCount] = {};
  // Only the distance filter writes this slot, and only in some frames; the
  // collision rule reads it as an upper bound, so it starts where it never
  // bounds.
  scratch[kParamsFilterImpactTime] = std::numeric_limits<float>::infinity();
  params = scratch;
  try {
    IDetectCrashDebug(colour, gray, width, height, fps, speed, mode, scale,
                      results, scratch, unusedInt, unusedRect, cropWidth,
                      cropHeight, unusedBuffer);
  } catch (...) {
    report("General algorithm crash");
  }
  params = nullptr;
}

void IDetectCrashDebug(unsigned int* colour, unsigned char* gray, int w, int h,
                       float fps, int speed, int mode, int scale,
                       ResultsData* r, float* scratch, int, MyRect*,
                       int cropWidth, int cropHeight, unsigned char*) {
  if (colour == nullptr || r == nullptr) return;
  params = scratch;
  ensureEngine(w, h, scale);
  detectCrash* engine = DetectCrash;
  // Every buffer was sized by the first frame; a frame of another size would
  // run past them, so it is left alone.
  if (w != engine->width || h != engine->height) return;

  FindLanes* lanes = engine->findLanes;
  CCarIdentifier* ident = engine->carIdentifier;
  shadowDetector* shadow = engine->shadowDet;
  MY_CAR* car = engine->myCar;

  setWidthOffset(cropWidth);

  engine->gray = ident->gray = shadow->gray = lanes->gray = gray;
  ident->appZero = shadow->appZero = lanes->mode = mode;
  engine->speed = ident->speed = shadow->speed = lanes->speed = speed;
  engine->results = ident->results = lanes->results = r;
  lanes->carRect = shadow->lastBox;
  engine->cropWidth = lanes->cropWidth = cropWidth;
  engine->cropHeight = lanes->cropHeight = cropHeight;
  lanes->externalBuffer = nullptr;

  // The caller's horizon seeds the engine's only while it has none; a point
  // outside the picture is no horizon and is not taken.
  if (state.horizonY == -1 && r->horizonY != -1 && r->horizonX >= 0 &&
      r->horizonX < w && r->horizonY >= 0 && r->horizonY < h) {
    state.horizonX = r->horizonX;
    state.horizonY = r->horizonY;
  }

  try {
    enterStage(FrameStage::kLanes);
    StageScope timed(EngineStage::kLanes);
    lanes->findLanes(colour, state.horizonX, state.horizonY);
  } catch (...) {
    report("Find lanes crashed");
  }

  // Whatever the lane detector left (a lane top far off, a confirmed car's
  // column, nothing at all after a failure), every later stage scans from
  // this point: it is taken into the picture, and at least 50 rows down where
  // the picture has them.
  state.horizonX = std::clamp(state.horizonX, 0, std::max(w - 1, 0));
  state.horizonY = std::clamp(std::max(state.horizonY, 50), 0, std::max(h - 1, 0));
  const int hx = state.horizonX;
  const int hy = state.horizonY;

  car->leftLaneAge = lanes->leftLaneAge;
  car->rightLaneAge = lanes->rightLaneAge;

  engine->leftX = lanes->leftX;
  engine->rightX = lanes->rightX;
  engine->topX = lanes->topX;
  engine->leftY = lanes->leftY;
  engine->rightY = lanes->rightY;
  engine->topY = lanes->topY;
  ident->laneLeftX = lanes->leftX * 2.0f;
  ident->laneLeftY = lanes->leftY * 2.0f;
  ident->laneRightX = lanes->rightX * 2.0f;
  ident->laneRightY = lanes->rightY * 2.0f;
  ident->laneTopX = lanes->topX * 2.0f;
  ident->laneTopY = lanes->topY * 2.0f;
  ident->horizonX = hx;
  ident->horizonY = hy;
  shadow->horizonCol = hx;
  shadow->horizonRow = hy;
  const float toWorking = 2.0f / static_cast<float>(shadow->scale);
  shadow->leftX = lanes->leftX * toWorking;
  shadow->leftY = lanes->leftY * toWorking;
  shadow->rightX = lanes->rightX * toWorking;
  shadow->rightY = lanes->rightY * toWorking;
  shadow->topX = lanes->topX * toWorking;
  shadow->topY = lanes->topY * toWorking;

  if (lanes->topY > 0.0f) {
    setLanesOfInterest(lanes->avgLeftX.average(), lanes->avgLeftY.average(),
                       lanes->avgRightX.average(), lanes->avgRightY.average(),
                       lanes->avgTopX.average(), lanes->avgTopY.average(), h);
    setLanesOfInterestCur(lanes->leftX, lanes->leftY, lanes->rightX,
                          lanes->rightY, lanes->topX, lanes->topY, h);
    car->leftLaneAngle = lanes->laneAngle[0];
    car->rightLaneAngle = lanes->laneAngle[1];
  }

  if (r->horizonY != -1) {
    shadow->horizonRow = hy - 15;
    ident->horizonY = hy - 15;
  }

  const int top = hy - w / 15;
  int hood;
  {
    CmpIplImage view =
        makeFullView(reinterpret_cast<unsigned char*>(colour), w, h, 4);
    hood = getBottom(top, h, &view, r);
  }
  initAreaOfInterest(w, h, hx, top, hood);

  car->carBox = MyRect{0, 0, 0, 0};
  car->hueBoxUsed.width = -1;

  try {
    enterStage(FrameStage::kTimeOfDay);
    StageScope timed(EngineStage::kDayNight);
    isNight = determineTimeOfDay(colour, w, h, hy, state.dusk,
                                 truncToInt(state.lastGatedDistance), *car);
  } catch (...) {
    report("determineTimeOfDay crashed");
  }

  {
    StageScope timed(EngineStage::kFast);
    shadow->getFastPointsCur(engine->gray, w, h, shadow->points,
                             shadow->pointCount);
  }
  ident->points = shadow->points;
  ident->pointCount = shadow->pointCount;

  const bool night = isNight;
  try {
    enterStage(FrameStage::kStrategy);
    StageScope timed(EngineStage::kStrategies);
    if (night)
      engine->detectCrashOnNight(colour, hx, hy, fps);
    else
      engine->detectCrashOnDay(colour, hx, hy, fps, state.dusk);
    if (drawOnImage && car->hueBoxUsed.width >= 1 && r->distance > 0.0f)
      drawRect(colour, w, car->hueBoxUsed, 0xffffff00u, h);
  } catch (...) {
    report(night ? "detectCrashOnNight crashed" : "detectCrashOnDay crashed");
  }

  r->skipFrame = false;
  r->isNight = isNight;

  drawAreaOfInterest(colour, w, hx, top, hood, w / 15, h);
  const bool savedDraw = drawOnImage;
  lanes->drawLanesDebug(colour, w);
  drawOnImage = savedDraw;

  enterStage(FrameStage::kGates);
  applyDistanceGates(r, car, h, hx, engine->topY);

  reprojectLanes(r, h);
}

void reprojectLanes(ResultsData* r, int h) {
  // The caller's hood row is taken as its nearest row of the picture, as the
  // hood row rule takes it: a row far below would carry the lane columns far
  // outside the picture, past what an int holds. The record keeps the row as
  // it was sent.
  const int bottom = std::clamp(r->bottomY, 0, std::max(h, 0));
  if (r->horizonY < 1 || bottom == 0 || r->bottomY == 480) return;
  r->laneLeftX = reprojectLaneColumn(r->laneLeftX, r->horizonX, r->horizonY, h, bottom);
  r->laneRightX = reprojectLaneColumn(r->laneRightX, r->horizonX, r->horizonY, h, bottom);
}
