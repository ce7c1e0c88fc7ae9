#ifndef VELMORA_ENGINE_PRIMITIVES_HOOD_ROW_H
#define VELMORA_ENGINE_PRIMITIVES_HOOD_ROW_H

#include "engine/primitives/results_data.h"
#include "engine/primitives/image_view.h"

struct MY_CAR;

// The engine's day/night decision, read by nearly every stage.
extern bool isNight;

// The last picture row that still shows road. A hood row imposed by the
// caller (bottomY other than 0 and h) wins.
int getBottom(int topRow, int height, CmpIplImage* view, ResultsData* results);

// Re-decides day or night on the first call and then every 30th call on
// which no vehicle is followed (lastDistance <= 0). Returns isNight.
bool determineTimeOfDay(unsigned int* picture, int width, int height,
                        int horizonRow, bool& dusk, int lastDistance,
                        MY_CAR& car);

// How often the classifier has run since the start (or the last reset).
int timeOfDayDecisionCount();

void resetHoodRowState();

#endif
