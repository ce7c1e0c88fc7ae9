/*
 * Keeps two pieces of process-wide state: the day/night flag and a remembered hood row. getBottom
 * takes the last road row from a caller-imposed row, from a fixed margin above the picture bottom,
 * or from the row remembered on its first call. determineTimeOfDay reruns the night classifier on
 * a 30-call cycle and sets isNight, which getBottom reads. resetHoodRowState restores every start
 * value.
 */
#include "engine/primitives/hood_row.h"

#include <algorithm>

#include "engine/primitives/day_night.h"
#include "engine/primitives/distance_model.h"
#include "engine/primitives/my_car.h"

bool isNight = false;

namespace {
int rememberedHoodRow = 0;
bool hoodRowRemembered = false;
int decisionCounter = 0;
int decisionsTaken = 0;
}  // namespace

int getBottom(int top, int h, CmpIplImage* view, ResultsData* results) {
  const int imposed = results != nullptr ? results->bottomY : 0;
  // The caller's row wins; one outside the picture is taken as its nearest
  // edge, since every scan below the horizon stops at this row.
  if (imposed != 0 && imposed != h) return h < 0 ? 0 : std::min(std::max(imposed, 0), h);
  if (!hoodRowRemembered) {
    hoodRowRemembered = true;
    // This runs on the first call only. For example, top 200 and h 480 give 200 + 280 * 5 / 6 =
    // 433.33, kept as 433; later calls keep it unless a branch below overwrites it.
    rememberedHoodRow = truncToInt(top + (h - top) * 5.0 / 6.0);
  }
  if (h < 0) return 0;
  if (top > 350) {
    rememberedHoodRow = h - 10;
    return rememberedHoodRow;
  }
  if (view != nullptr && !isNight) {
    rememberedHoodRow = h < 480 ? h - 10 : h - 20;
    return rememberedHoodRow;
  }
  return rememberedHoodRow;
}

bool determineTimeOfDay(unsigned int* picture, int w, int h, int horizonRow,
                        bool& dusk, int lastDistance, MY_CAR& car) {
  if (decisionCounter == 0 && lastDistance <= 0 && picture != nullptr) {
    CmpIplImage view =
        makeFullView(reinterpret_cast<unsigned char*>(picture), w, h, 4);
    ++decisionsTaken;
    isNight = nightAndDay(&view, horizonRow, dusk, car) == 1;
  }
  // The counter advances on every call. A vehicle followed on the call where the counter is 0
  // therefore defers the next decision by a full 30 calls.
  decisionCounter = (decisionCounter + 1) % 30;
  return isNight;
}

void resetHoodRowState() {
  isNight = false;
  rememberedHoodRow = 0;
  hoodRowRemembered = false;
  decisionCounter = 0;
  decisionsTaken = 0;
}

int timeOfDayDecisionCount() { return decisionsTaken; }
