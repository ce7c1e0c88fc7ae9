#ifndef VELMORA_ENGINE_PRIMITIVES_STAGE_TIMER_H
#define VELMORA_ENGINE_PRIMITIVES_STAGE_TIMER_H

#include <cstdint>

// Where a frame's time goes, for the benchmarks. Off unless turned on: each
// scope then costs one test of a flag. On, every scope adds the time spent
// inside it, less the time of the scopes opened within it, to its stage, so
// the stages' times add up to the frame's.

enum class EngineStage {
  kLanes,
  kDayNight,
  kLights,
  kShadowThreshold,
  kDarkMask,
  kShadowCandidates,
  kFast,
  kStrategies,  // the strategies' own work, outside the stages above
  kCount
};

// Short name of a stage ("lanes", "day/night", ...).
const char* engineStageName(EngineStage stage);

void setStageTiming(bool on);
bool stageTimingOn();
// Nanoseconds spent in the stage since timing was last reset.
int64_t stageNanos(EngineStage stage);
// Clears the totals and turns timing off (the start values).
void resetStageTimerState();

class StageScope {
 public:
  explicit StageScope(EngineStage stage) {
    if (stageTimingOn()) open(stage);
  }
  ~StageScope() { stop(); }
  // Ends the scope before its block does.
  void stop() {
    if (opened_) close();
    opened_ = false;
  }
  StageScope(const StageScope&) = delete;
  StageScope& operator=(const StageScope&) = delete;

 private:
  void open(EngineStage stage);
  void close();
  EngineStage stage_ = EngineStage::kStrategies;
  StageScope* parent_ = nullptr;
  int64_t start_ = 0;
  int64_t inner_ = 0;  // time of the scopes opened within this one
  bool opened_ = false;
};

#endif
