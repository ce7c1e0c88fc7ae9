#ifndef VELMORA_TOOLS_SUITE_H
#define VELMORA_TOOLS_SUITE_H

// `velmora suite`: the collision-warning and lane-departure scenarios,
// rendered with seeded noise and replayed through the engine as the driving
// screen feeds it, measured against their ground truth, and compared with
// the per-frame results kept in the repository (the golden results).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "scene/scene.h"
#include "tools/replay.h"

namespace velmora {

// Seeds per scenario, the analysed columns' start in the camera frame (the
// scene's camera is centred on the car) and the yellow warning threshold.
constexpr int kSuiteSeeds = 7;
constexpr int kSuiteCropX = 120;
constexpr int kSuiteEvery = 3;
constexpr double kYellowImpactTime = 2.5;
// A warning is false while no vehicle is within this gap in the ego lane.
constexpr double kWarnRelevantGap = 60.0;
// ISO 17361's warning lines, as the wheel's distance to the line (positive
// inside the lane): the earliest lies inside, the latest outside.
constexpr double kIsoEarliest = 0.75;
constexpr double kIsoLatest = -0.3;

struct SuiteScenario {
  std::string name;
  std::string preset;          // the built-in scene it starts from
  SceneParams params;          // the seed is set per run
  double warnBeforeTtc = 0.0;  // forward collision: the true TTC the warning must come before
  int driftSide = 0;           // lane departure: -1 over the left line, +1 the right one
  bool straight = false;       // straight in the lane centre: any ldw is false
};

// Every scenario, in the tables' order.
const std::vector<SuiteScenario>& suiteScenarios();
const SuiteScenario* findSuiteScenario(const std::string& name);
// Seed of run i (0-based).
uint32_t suiteSeed(int run);
// The `velmora scene` command that renders run `seed` of a scenario.
std::string sceneCommandFor(const SuiteScenario& sc, uint32_t seed);

// The engine's results of one run, one row per analysed frame.
struct SuiteRun {
  uint32_t seed = 0;
  std::vector<ReplayRow> rows;
};

// Renders the scenario with `seed` and replays every third frame through the
// engine; at most `maxRows` analysed frames when that is 0 or more. Cut
// short, between two frames, once `stop` says so.
SuiteRun runSuiteScenario(const SuiteScenario& sc, uint32_t seed, long maxRows = -1,
                          const std::function<bool()>& stop = {});

// What one run did, measured against the truth.
struct RunMeasure {
  long frames = 0;
  long withLanes = 0;       // both lane lines found
  long withVehicle = 0;     // a distance above 0
  long falseWarnings = 0;   // frames warning while no vehicle is within 60 m in the lane
  // First frame warning (impactTime in (0, 2.5]) with a vehicle within 60 m
  // in the lane: the engine's impactTime and the true time to collision.
  bool warned = false;
  double warnImpactTime = 0.0;
  double warnTrueTtc = -1.0;
  bool warnedInTime = false;  // warned before the true TTC fell below the scenario's limit
  // First frame with ldw other than 0: the wheel's distance to the line the
  // scenario drifts over, and the value.
  bool ldwRaised = false;
  double ldwWheelDistance = 0.0;
  int ldwValue = 0;
  long ldwFrames = 0;       // frames with ldw other than 0
};

RunMeasure measureRun(const SuiteScenario& sc, const SuiteRun& run);
bool ldwWithinIsoLines(const RunMeasure& m);

struct ScenarioResult {
  const SuiteScenario* scenario = nullptr;
  std::vector<SuiteRun> runs;
  std::vector<RunMeasure> measures;
};

// The forward-collision table (scenario, runs warned in time, warning TTC
// against the true TTC, false warnings) and the lane-departure table.
std::string formatCollisionTable(const std::vector<ScenarioResult>& results);
std::string formatLaneDepartureTable(const std::vector<ScenarioResult>& results);

// Golden results: per scenario one gzip-compressed CSV of every run's rows.
std::string goldenFileName(const std::string& scenario);
std::string goldenText(const std::string& scenario, const std::string& recordedAt,
                       const std::vector<SuiteRun>& runs);
bool parseGolden(const std::string& text, std::vector<SuiteRun>& runs, std::string& error);
bool readGolden(const std::string& path, std::vector<SuiteRun>& runs, std::string& error);
// Written whole or not at all (see OutputFile).
bool writeGolden(const std::string& path, const std::string& text, std::string& error);

// Differences between the golden runs and the runs of now, field by field
// within each field's tolerance. With `partial`, golden rows that the runs of
// now did not reach (fewer seeds or frames) are not missed.
struct GoldenDiff {
  long rowsCompared = 0;
  long fieldMismatches[kResCount] = {};
  double worst[kResCount] = {};
  long missingRows = 0;  // in one and not in the other
  std::vector<std::string> lines;  // one per difference
  bool same() const;
};
GoldenDiff compareGolden(const std::vector<SuiteRun>& golden, const std::vector<SuiteRun>& now,
                         bool partial);
// A few lines: mismatches by field, then the first `maxLines` differences.
std::string formatGoldenDiff(const std::string& scenario, const GoldenDiff& d, size_t maxLines);
// How far a field may drift from its golden value.
double goldenTolerance(int field, double golden);

// The expectations on the measures, one row per scenario and check. A row
// that is off is measured and shown but not required: the engine cannot meet
// it yet.
enum class SuiteCheck {
  WarnedInTime,    // runs warned before the true TTC fell below the limit
  NoFalseWarning,  // runs without a false warning
  FewVehicles,     // at most 1% of all frames report a vehicle
  LanesFound,      // runs with both lane lines on 90% of frames
  LdwWithinIso,    // runs whose first ldw lies between the ISO lines
  NoFalseLdw,      // runs without ldw
};

struct SuiteExpectation {
  const char* scenario;
  SuiteCheck check;
  int runsNeeded;  // of the seven; FewVehicles takes all frames together
  bool on;
};

const std::vector<SuiteExpectation>& suiteExpectations();
const char* checkName(SuiteCheck c);
// Whether the measures meet the row, with a one-line account of what they did.
bool meetsExpectation(const SuiteExpectation& e, const std::vector<RunMeasure>& measures,
                      std::string& account);

struct SuiteOptions {
  std::vector<std::string> scenarios;  // names, or prefixes ending in '*'; empty: all
  int seeds = kSuiteSeeds;
  long maxRows = -1;
  std::string goldenDir;       // compare with the goldens there
  std::string writeGoldenDir;  // write goldens there
  std::string recordedAt;      // what the written goldens say they came from
  std::string diffPath;        // every difference, one per line
  bool list = false;
  bool progress = true;
};

struct CommandSignals;

// Runs the suite, which a termination signal stops as `onSignal` (its row of
// the command table) says; returns 0, 1 when the results differ from the
// goldens (also when a signal stopped it after that), 2 with a one-line
// message for bad arguments and outputs that cannot be written, or the stop's
// status.
int runSuite(const SuiteOptions& o, const CommandSignals& onSignal, std::ostream& out,
             std::ostream& err);

// `velmora suite`: the arguments after "suite" read into the options, then
// the suite run.
int suiteCommand(const std::vector<std::string>& args, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err);

}  // namespace velmora

#endif
