/* The engine's entry must be callable from plain C, as the driving screen
 * does. This file is compiled as C; the GoogleTest case in
 * analyze_image_test.cpp runs it. */
#include <stdlib.h>
#include <string.h>

#include "engine/frame/analyze_image.h"

int runAnalyzeImageFromC(void) {
  enum { W = 640, H = 480 };
  unsigned char* gray = (unsigned char*)malloc(W * H);
  unsigned int* bgra = (unsigned int*)malloc(sizeof(unsigned int) * W * H);
  float results[VELMORA_RESULTS_COUNT];
  int ok;
  if (!gray || !bgra) {
    free(gray);
    free(bgra);
    return 0;
  }
  memset(gray, 128, W * H);
  memset(bgra, 128, sizeof(unsigned int) * W * H);
  memset(results, 0, sizeof results);
  results[5] = results[6] = results[7] = results[8] = -1.0f;
  results[10] = 1.0f;
  AnalyzeImage(gray, W, H, 10.0f, 50, 0, 1, 0, 0, bgra, results, 0, 0);
  /* The engine always clears skipFrame and never changes bottomY. */
  ok = results[10] == 0.0f && results[9] == 0.0f;
  free(gray);
  free(bgra);
  return ok;
}
