#ifndef VELMORA_ENGINE_FRAME_ANALYZE_IMAGE_H
#define VELMORA_ENGINE_FRAME_ANALYZE_IMAGE_H

/* The vision engine's one entry. The driving screen calls it once for every
 * analysed frame; it reads the previous results from `results` and writes
 * this frame's back into the same twelve floats, in this order:
 *   isNight, distance (m), impactTime (s), relativeSpeed (m/s, closing > 0),
 *   carX, horizonX, horizonY, laneLeftX, laneRightX, bottomY, skipFrame, ldw.
 * Not re-entrant: one frame at a time, every frame of the first frame's size.
 * Every argument is checked: a frame with a null plane or record, or a width
 * or height outside 1..VELMORA_MAX_PICTURE_SIDE, is not analysed and the
 * record stays as sent; out-of-range rates, speeds, crops and previous
 * results are clamped (engine/frame/call_arguments.h says how). */

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VELMORA_RESULTS_COUNT = 12,
  /* Largest width and height: the scene tables hold 1000 rows. */
  VELMORA_MAX_PICTURE_SIDE = 999
};

void AnalyzeImage(unsigned char* gray, int width, int height, float fps,
                  int speedKmh, int mode, int scale, int unused1, int unused2,
                  unsigned int* bgra, float* results, int cropWidth,
                  int cropHeight);

#ifdef __cplusplus
}
#endif

#endif
