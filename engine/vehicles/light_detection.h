#ifndef VELMORA_ENGINE_VEHICLES_LIGHT_DETECTION_H
#define VELMORA_ENGINE_VEHICLES_LIGHT_DETECTION_H

// The light stage: finds the vehicle ahead by its rear lights, by day (red
// spots) and at night (bright spots ringed by red). Used by the strategies
// and the shadow detector's searches.

#include "engine/primitives/car_light.h"
#include "engine/primitives/image_view.h"
#include "engine/primitives/results_data.h"
#include "engine/vehicles/car_identifier.h"

// Most records of one frame's light list; the passes stop taking new
// columns once more than kLightScanLimit exist.
enum { kLightListSize = 600, kLightScanLimit = 498 };

// Builds the colour tables on the first call, then runs nightAlgorithm from
// width / 15 rows above the horizon down to the hood row. `work` is a
// width x height buffer the stage may fill with a stretched copy of `frame`.
Cart detectCrashByLights(CCarIdentifier* identifier, unsigned int* work,
                         unsigned int* frame, int width, int height, int x0,
                         int horizonRow, float fps, ResultsData* results,
                         MyRect* roi, bool unused, bool& stretch);

Cart nightAlgorithm(CCarIdentifier* identifier, unsigned int* work,
                    unsigned int* frame, int width, int height, int x0,
                    int topRow, int bottomRow, float fps, ResultsData* results,
                    MyRect* roi, bool unused, bool& stretch);

// The lights of the last scan (kLightListSize records at most).
const carLight* lightStageLights(int& count);

// The stage's last steps: big light, hand-over to the identifier, lane
// checks and the distance (`lights` is the frame's finished list).
struct LightScanResult {
  MyRect bigLight{};     // the first blob at night wider than a sixth
  MyRect widestLight{};  // widest over-wide or unaccepted blob
};
Cart handOverLightCar(CCarIdentifier* identifier, unsigned int* work,
                      unsigned int* frame, carLight* lights, int& count,
                      const LightScanResult& scan, int x0, int topRow,
                      int bottomRow, float fps, ResultsData* results,
                      MyRect* roi);

// Whether the light stage reports the distance measured on the lane width
// (`lane`) rather than the one measured on the car's width (`byWidth`).
bool takesLaneDistance(bool night, int speed, bool lanesFound, float byWidth, float lane);

// Back to the start (empty list).
void resetLightStageState();

#endif
