#include "engine/frame/analyze_image.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/frame/call_arguments.h"
#include "engine/frame/frame_driver.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/image_view.h"

float* params = nullptr;
unsigned int* internalBuffer = nullptr;

namespace {
size_t internalBufferPixels = 0;
}

void resultsFromArray(const float* a, ResultsData* r) {
  r->isNight = a[0] != 0.0f;
  r->distance = a[1];
  r->impactTime = a[2];
  r->relativeSpeed = a[3];
  r->carX = truncToInt(a[4]);
  r->horizonX = truncToInt(a[5]);
  r->horizonY = truncToInt(a[6]);
  r->laneLeftX = truncToInt(a[7]);
  r->laneRightX = truncToInt(a[8]);
  r->bottomY = truncToInt(a[9]);
  r->skipFrame = a[10] != 0.0f;
  r->ldw = truncToInt(a[11]);
}

void resultsToArray(const ResultsData& r, float* a) {
  a[0] = r.isNight ? 1.0f : 0.0f;
  a[1] = r.distance;
  a[2] = r.impactTime;
  a[3] = r.relativeSpeed;
  a[4] = static_cast<float>(r.carX);
  a[5] = static_cast<float>(r.horizonX);
  a[6] = static_cast<float>(r.horizonY);
  a[7] = static_cast<float>(r.laneLeftX);
  a[8] = static_cast<float>(r.laneRightX);
  a[9] = static_cast<float>(r.bottomY);
  a[10] = r.skipFrame ? 1.0f : 0.0f;
  a[11] = static_cast<float>(r.ldw);
}

void resetFrameEntryState() {
  std::free(internalBuffer);
  internalBuffer = nullptr;
  internalBufferPixels = 0;
  params = nullptr;
}

extern "C" void AnalyzeImage(unsigned char* gray, int width, int height,
                             float fps, int speedKmh, int mode, int scale, int,
                             int, unsigned int* bgra, float* results,
                             int cropWidth, int cropHeight) {
  // Nothing to analyse: the caller's values stay as they are.
  if (results == nullptr || gray == nullptr) return;
  CallArguments call{width, height, fps, speedKmh, scale, cropWidth, cropHeight};
  if (!acceptCallArguments(call)) return;

  unsigned int* colour = bgra;
  if (colour == nullptr) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Kept for the life of the process; grown only if a frame needs more, so
    // that no frame ever draws past its end.
    if (internalBuffer == nullptr || internalBufferPixels < pixels) {
      void* grown = std::realloc(internalBuffer, pixels * sizeof(unsigned int));
      if (grown == nullptr) return;
      internalBuffer = static_cast<unsigned int*>(grown);
      internalBufferPixels = pixels;
      // The stages read colour from it: cleared, they see one defined (black)
      // picture instead of whatever the heap held, so a run without colour
      // gives the same results every time.
      std::memset(internalBuffer, 0, pixels * sizeof(unsigned int));
    }
    colour = internalBuffer;
    drawOnImage = false;
  }

  ResultsData record{};
  resultsFromArray(results, &record);
  acceptIncomingResults(record, width, height);
  IDetectCrash(colour, gray, width, height, call.fps, call.speedKmh, mode,
               call.scale, &record, 0, nullptr, call.cropWidth, call.cropHeight,
               nullptr);
  resultsToArray(record, results);
}
