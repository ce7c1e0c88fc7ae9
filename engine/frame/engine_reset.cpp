/*
 * Returns every module that keeps state between frames to its start value, on either the system
 * clock or a clock set to a given time. Both overloads set the clock before resetting the modules,
 * because the distance filter reads the clock while it resets.
 */
#include "engine/frame/engine_reset.h"

#include "engine/frame/frame_driver.h"
#include "engine/primitives/results_data.h"
#include "engine/primitives/components.h"
#include "engine/primitives/day_night.h"
#include "engine/primitives/distance_filters.h"
#include "engine/primitives/engine_clock.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/scene_tables.h"
#include "engine/primitives/stage_timer.h"
#include "engine/vehicles/day_strategy.h"
#include "engine/vehicles/detect_crash.h"
#include "engine/vehicles/light_detection.h"
#include "engine/vehicles/night_strategy.h"
#include "engine/vehicles/shadow_detector.h"
#include "engine/primitives/red_light_model.h"
#include "engine/primitives/image_view.h"

namespace {

void resetModules() {
  // One line per module that keeps state between frames.
  drawOnImage = false;
  // Frees the entry's colour buffer and clears params, so the next colourless frame allocates and
  // zeroes a fresh buffer.
  resetFrameEntryState();
  resetFrameDriverState();
  resetDetectCrashState();
  resetTimeToImpactState();
  resetSceneTablesState();
  resetDistanceFilterState();
  resetHoodRowState();
  resetDayNightState();
  resetComponentsState();
  resetRedLightModelState();
  resetLightStageState();
  resetCarIdentifierState();
  resetNightStrategyState();
  resetDayStrategyState();
  resetShadowDetectorState();
  resetStageTimerState();
}

}  // namespace

void engineReset() {
  // The clock goes first: the distance filter reads it while it resets.
  useSystemClock();
  resetModules();
}

void engineReset(int64_t clockMicros) {
  // Must come before resetModules for the same reason the system clock comes first above.
  setEngineClock(clockMicros);
  resetModules();
}
