// The day detector's pass over one frame: the road's brightness and the dark
// threshold, the dark mask, the choice of the candidate, its distance and
// track (shadow_track.cpp), the detector's memories (shadow_marks.cpp), and
// re-identification of a lost car when nothing was found.

#include <algorithm>

#include "engine/primitives/colour_tests.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/stage_timer.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/shadow_detector.h"
#include "engine/vehicles/shadow_pass_frame.h"

namespace {

constexpr int kCentreStripRows = 20;
constexpr int kPreSearchFirst = 16, kPreSearchLast = 1999;  // red counts of the light pre-search
constexpr int kMissesBeforeTrackLoss = 7;
constexpr int kReidentifyTries = 5, kReidentifyLongTries = 9, kLongTrack = 16;
constexpr int kHueLife = 3;
constexpr unsigned int kPaintB = 255, kPaintG = 100, kPaintR = 100;

// Paints the component's pixels into the full-resolution frame, each
// working pixel as an s x s block.
void paintComponent(Cmp* c, unsigned int* pixels, int width, int height, int s) {
  if (!drawOnImage || pixels == nullptr || c == nullptr || c->label <= 0 || c->Size() <= 0)
    return;
  const unsigned int colour = 0xff000000u | (kPaintR << 16) | (kPaintG << 8) | kPaintB;
  c->forEachPixel([&](int x, int y) {
    for (int dy = 0; dy < s; ++dy)
      for (int dx = 0; dx < s; ++dx) {
        const int fx = s * x + dx, fy = s * y + dy;
        if (fx >= 0 && fx < width && fy >= 0 && fy < height)
          pixels[static_cast<size_t>(fy) * width + fx] = colour;
      }
  });
}

}  // namespace

void shadowDetector::carShadowDetector(CCarIdentifier* identifier, unsigned int* pixels, int w,
                                       int h, int horizonCol_, int horizonRow_, float fps,
                                       ResultsData* results, Cart& car, int zero) {
  // A picture narrower or lower than one working pixel has no buffers to
  // hold a band in.
  if (pixels == nullptr || gray == nullptr || results == nullptr || myCar == nullptr ||
      w != width || h != height || width / scale < 1 || height / scale < 1)
    return;
  const int s = scale;
  Frame f;
  f.identifier = identifier;
  f.pixels = pixels;
  f.fps = fps;
  f.results = results;

  // Set-up.
  candidateInArea = 0;
  refScale = static_cast<float>(2 / s);
  if (getWidthOffset() >= 1) {
    refScale *= 1.25f;
    widthFactor = 1.25f;
  } else {
    widthFactor = 1.0f;
  }
  if (lightsCart != nullptr) lightsCart->rect.width = 0;
  myCar->dayLightsBox.width = 0;
  const int W = width / s, H = height / s;
  if (speed > 70 && topY > 0.0f) minWidth = 7;
  threshold = 0;
  f.prev = lastBox;
  buildTmpImages(pixels);
  horizonRow = horizonRow_;
  horizonCol = horizonCol_;
  topLimit = horizonRow - W / 15;
  bottomLimit = getBottom(topLimit, H, nullptr, results) / s;
  bandHeight = topLimit >= 1 ? H - topLimit - 1 : H;

  // Road statistics and the dark threshold.
  const CmpIplImage& gv = *grayView;
  float darkMean = 0.0f, bandMean = 0.0f, meanAbove = 0.0f;
  int brightCount = 0;
  StageScope thresholdTimed(EngineStage::kShadowThreshold);
  imageAvg(gv, darkMean, bandMean, brightCount, topLimit, meanAbove);
  float strip = 0.0f;
  for (int i = 0; i < kCentreStripRows; ++i) strip += grayAt(gv, horizonCol, bottomLimit - i);
  const float centreMean = strip / kCentreStripRows;
  frameCount += 1;
  roadMeanSum = truncToInt(static_cast<float>(roadMeanSum) + bandMean);
  const int roadMean = roadMeanSum / frameCount;
  calculateThreshold(12, horizonCol, topLimit, bottomLimit, horizonCol - W / 5, 0, darkMean,
                     static_cast<float>(lastThreshold), bandMean, meanAbove, centreMean,
                     static_cast<float>(roadMean));
  thresholdTimed.stop();
  wideFilledInLane = 0;
  lastThreshold = threshold;

  // Dark mask and candidates.
  analyze = nullptr;
  {
    StageScope timed(EngineStage::kDarkMask);
    doAnalyze(&analyze, topLimit, bottomLimit,
              identifier != nullptr ? identifier->lights : nullptr,
              identifier != nullptr ? identifier->lightCount : 0);
  }
  candidateCount = 0;
  if (myCar->lightsCaller == 0 && countRed1 >= kPreSearchFirst && countRed1 <= kPreSearchLast &&
      identifier != nullptr) {
    // Collects the frame's lights only; the light stage hands no car over.
    myCar->lightsCaller = 5;
    bool stretch = true;
    const Cart c = detectCrashByLights(identifier, frameBuffer, pixels, width, height,
                                       horizonCol * s, horizonRow * s, fps, results, nullptr,
                                       false, stretch);
    if (lightsCart != nullptr) *lightsCart = c;
    myCar->lightsCaller = 0;
  }
  myCar->largestLaneArea = 0;
  {
    StageScope timed(EngineStage::kShadowCandidates);
    takeCmp(pixels, analyze, &f.best, &f.second, &f.third, &f.fourth, horizonCol, topLimit,
            bottomLimit, horizonCol - W / 5, topLimit, bandHeight, truncToInt(W / 2.5), zero,
            fps, darkMean, bandMean, identifier);
  }

  // Candidate, distance and marks.
  if (f.best != nullptr) {
    searchLightsAround(f);
    refineCandidateSpan(f.best, f.prev);
  }
  if (candidateCount > 0 && analyze->comps[0]->markFlag == 1)
    paintComponent(analyze->comps[0], pixels, width, height, s);
  chooseDistance(f);
  if (f.gatesPassed) {
    paintComponent(f.best, pixels, width, height, s);
    drawCandidateOutline(f.best, f.prev, pixels);
  }
  publishResults(f);
  markOtherCandidates(f);
  recordWidths(f);

  myCar->detectionMode = 0;
  endBox = lastBox;
  myCar->lightsFound = false;
  myCar->shadowThreshold = threshold;

  // Car or no car.
  if (f.best != nullptr && lastBox.width >= 1 && lastBox.x >= 1 && f.best->label > 0) {
    myCar->shadowBox = lastBox;
    myCar->hueLife = kHueLife;
    myCar->hueState = 0;
    buildHueHistogram(f.best);
    keepTrack(f.best);
    myCar->carGrayAvg = f.best->grayAvg(gv);
    myCar->carGrayMin = f.best->grayMin(gv);
    myCar->carGrayMax = f.best->grayMax(gv);
    myCar->carFill = f.best->boxBySizeR();
    if (lightsCart != nullptr && lightsCart->rect.width >= 1 && f.lightSearchRun) {
      myCar->lightsFound = true;
      myCar->lightsOnShadowCode = 6;
    }
  } else {
    myCar->carGrayAvg = -1.0f;
    myCar->carGrayMin = -1;
    myCar->carGrayMax = -1;
    myCar->carFill = -1.0f;
    myCar->lightsOnShadowCode = 0;
  }
  if (lastBox.width >= 1) myCar->lastShadowBox = lastBox;
  // The labelling itself stays with the detector for the next frame.
  analyze = nullptr;

  if (f.dist > 0.0) {
    missCount = 0;
  } else if (++missCount >= kMissesBeforeTrackLoss) {
    trackCount = 0;
  }
  results->distance = static_cast<float>(f.dist);
  distanceInt = truncToInt(f.dist);

  // Nothing found: perhaps the followed car is still there.
  const int hs = myCar->hueState;
  if (f.dist <= 0.0 &&
      (hs < kReidentifyTries ||
       (hs >= kReidentifyTries && hs <= kReidentifyLongTries && trackCount >= kLongTrack))) {
    if (corelatorDay(identifier, pixels, horizonCol, fps, results, car) == 1) return;
  }
  myCar->shadowBox = lastBox;
  deleteTmpImages();
}
