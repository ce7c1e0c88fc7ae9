#include "engine/frame/analyze_image.h"

// Placeholder until the frame driver lands: the record comes back untouched
// apart from the flag the engine always clears.
extern "C" void AnalyzeImage(unsigned char*, int, int, float, int, int, int, int, int,
                             unsigned int*, float* results, int, int) {
  if (results) results[10] = 0.0f;
}
