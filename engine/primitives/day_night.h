#ifndef VELMORA_ENGINE_PRIMITIVES_DAY_NIGHT_H
#define VELMORA_ENGINE_PRIMITIVES_DAY_NIGHT_H

#include "engine/primitives/image_view.h"

struct MY_CAR;

// Day/night classifier over one colour frame: 1 night, 0 day, or the previous
// decision. Sets the dusk flag.
int nightAndDay(CmpIplImage* view, int horizonRow, bool& dusk, MY_CAR& car);

#endif
