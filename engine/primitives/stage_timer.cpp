/*
 * Accumulates per-stage wall time in nanoseconds from a monotonic clock. Open scopes form a stack
 * through `innermost` and each scope's parent_. On close, a scope credits its stage with its span
 * less inner_, then adds its whole span to the parent's inner_. Scopes must therefore close in the
 * reverse order of opening.
 */
#include "engine/primitives/stage_timer.h"

#include <chrono>

namespace {

const char* const kStageNames[] = {"lanes",         "day/night",         "lights",
                                   "shadow threshold", "dark mask", "shadow candidates",
                                   "FAST",          "strategies"};
static_assert(sizeof(kStageNames) / sizeof(kStageNames[0]) ==
                  static_cast<int>(EngineStage::kCount),
              "one name per stage");

bool timing = false;
int64_t totals[static_cast<int>(EngineStage::kCount)] = {};
StageScope* innermost = nullptr;

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const char* engineStageName(EngineStage stage) {
  const int i = static_cast<int>(stage);
  return i >= 0 && i < static_cast<int>(EngineStage::kCount) ? kStageNames[i] : "?";
}

void setStageTiming(bool on) { timing = on; }
bool stageTimingOn() { return timing; }

int64_t stageNanos(EngineStage stage) {
  const int i = static_cast<int>(stage);
  return i >= 0 && i < static_cast<int>(EngineStage::kCount) ? totals[i] : 0;
}

void resetStageTimerState() {
  timing = false;
  for (int64_t& t : totals) t = 0;
  innermost = nullptr;
}

void StageScope::open(EngineStage stage) {
  stage_ = stage;
  parent_ = innermost;
  innermost = this;
  opened_ = true;
  start_ = nowNanos();
}

// Example: an outer scope spends 10 ms and an inner one 4 ms. The inner stage gets 4 ms, the outer
// gets 10 − 4 = 6 ms, and the two together give the 10 ms total.
void StageScope::close() {
  const int64_t spent = nowNanos() - start_;
  totals[static_cast<int>(stage_)] += spent - inner_;
  if (parent_ != nullptr) parent_->inner_ += spent;
  innermost = parent_;
}
