#include "engine/primitives/day_night.h"

#include "engine/primitives/hood_row.h"

// Until the classifier is in, the engine keeps its previous decision.
int nightAndDay(CmpIplImage*, int, bool&, MY_CAR&) { return isNight ? 1 : 0; }
