/*
 * Runs a fixed suite of synthetic drives through the engine and checks the results. Each scenario
 * is a scene preset plus the camera's seeded noise, rendered for several seeds and replayed frame
 * by frame through the engine feed. Each run is measured against the scene's ground truth, and
 * those measures feed the forward-collision and lane-departure tables and the expectation checks.
 * The raw replay rows are compared with, or recorded as, gzip-compressed CSV golden files keyed by
 * seed and frame. runSuite goes in a set order: validate options, choose scenarios, check output
 * clashes and the golden folder, run every seed, compare and stage goldens, print, and only then
 * publish the difference file and goldens together.
 */
#include "tools/suite.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <utility>

#include "platform/termination_signals.h"
#include "tools/command_options.h"
#include "tools/command_signals.h"
#include "tools/output/output_file.h"
#include "tools/output/output_paths.h"
#include "tools/progress.h"
#include "tools/text/csv_records.h"
#include "tools/text/text_values.h"

namespace velmora {

namespace {

// Every scenario carries the camera's seeded noise: sensor grain, a small
// pitch bounce and a wandering light level.
SceneParams noisy(SceneParams p) {
  // These fixed values replace whatever the preset had, so sceneCommandFor prints them as options
  // whenever the preset's own values differ.
  p.sensorNoise = 2.0;
  p.pitchPx = 1.5;
  p.lightChange = 0.08;
  return p;
}

// The result of scenePreset is not looked at; the names passed here are the fixed ones in
// makeScenarios or a scenario's stored preset.
SceneParams preset(const char* name) {
  SceneParams p;
  scenePreset(name, p);
  return p;
}

// The preset name is taken from p.name before the noise is added, so sceneCommandFor can rebuild
// the untouched preset and print only what the scenario changed.
SuiteScenario scenario(std::string name, SceneParams p) {
  SuiteScenario s;
  s.preset = p.name;
  s.name = std::move(name);
  s.params = noisy(p);
  return s;
}

// The order built here is the order of --list, of the tables and of the run. There are 6 collision
// cases, 2 empty roads, 4 traffic cases and 24 drifts. Every name must match the scenario strings
// in kExpectations exactly, or that expectation row finds no result.
std::vector<SuiteScenario> makeScenarios() {
  std::vector<SuiteScenario> list;
  // Forward-collision warning confirmation tests, by day and by night, with
  // the true time to collision the warning must come before.
  struct Collision {
    const char* preset;
    double warnBefore;
  };
  // Day comes before night for each preset, giving names such as "fcw-braking-night" with a
  // warning required before a true TTC of 2.4 s.
  for (bool night : {false, true}) {
    for (const Collision& c : {Collision{"fcw-stopped", 2.1}, Collision{"fcw-slower", 2.0},
                               Collision{"fcw-braking", 2.4}}) {
      SceneParams p = preset(c.preset);
      p.night = night;
      SuiteScenario s = scenario(std::string(c.preset) + (night ? "-night" : ""), p);
      s.warnBeforeTtc = c.warnBefore;
      list.push_back(s);
    }
  }
  // No warning without a vehicle ahead in the lane.
  for (bool night : {false, true}) {
    SceneParams p = preset("empty");
    p.seconds = 8;
    p.night = night;
    SuiteScenario s = scenario(night ? "empty-night" : "empty", p);
    // Marks the drive as straight so the lane-departure table lists it as a no-drift case, where
    // any ldw is unwanted.
    s.straight = true;
    list.push_back(s);
  }
  struct Traffic {
    const char* preset;
    double seconds;
  };
  // Only the length is changed from the preset, and the name is the preset's own, so "next-lane"
  // is both the scenario and its preset.
  for (const Traffic& t : {Traffic{"tree-shadows", 8}, Traffic{"follow-2s", 10},
                           Traffic{"next-lane", 10}, Traffic{"cut-out", 10}}) {
    SceneParams p = preset(t.preset);
    p.seconds = t.seconds;
    list.push_back(scenario(t.preset, p));
  }
  // Lane departure at 72 km/h over either line, solid or dashed, day and night.
  for (bool night : {false, true}) {
    for (int side : {-1, 1}) {
      for (bool dashed : {false, true}) {
        for (double v : {0.2, 0.4, 0.6}) {
          SceneParams p = preset(side < 0 ? "drift-left" : "drift-right");
          p.night = night;
          p.lateralMps = v;
          if (side < 0) p.leftDashed = dashed;
          else p.rightDashed = dashed;
          // The longest name, "drift-right-dashed-0.6-night", is 28 characters, well within the
          // buffer.
          char name[64];
          std::snprintf(name, sizeof name, "drift-%s-%s-%.1f%s", side < 0 ? "left" : "right",
                        dashed ? "dashed" : "solid", v, night ? "-night" : "");
          SuiteScenario s = scenario(name, p);
          // The side is stored on the scenario as well, because measureRun and the tables read it
          // from there rather than from the params.
          s.driftSide = side;
          list.push_back(s);
        }
      }
    }
  }
  return list;
}

// Expectations: what the engine must do on each scenario, one row per
// scenario and check. Rows that are off are measured and shown but not
// required, and lane departure over a dashed line or at night is measured as
// the lane detector's rules decide.
const SuiteExpectation kExpectations[] = {
    // Off: the distance filter's lag and the time to impact's 60 m history
    // and averaged differences hold the first warning of a stopped or braking
    // lead past the limit even with exact distances (docs/measurements.md, scenario suite).
    {"fcw-stopped", SuiteCheck::WarnedInTime, 5, false},
    {"fcw-slower", SuiteCheck::WarnedInTime, 5, true},
    {"fcw-braking", SuiteCheck::WarnedInTime, 5, false},
    {"fcw-stopped", SuiteCheck::NoFalseWarning, 7, true},
    {"fcw-slower", SuiteCheck::NoFalseWarning, 7, true},
    {"fcw-braking", SuiteCheck::NoFalseWarning, 7, true},
    {"fcw-stopped-night", SuiteCheck::NoFalseWarning, 7, true},
    {"fcw-slower-night", SuiteCheck::NoFalseWarning, 7, true},
    {"fcw-braking-night", SuiteCheck::NoFalseWarning, 7, true},
    {"empty", SuiteCheck::FewVehicles, 0, true},
    {"empty", SuiteCheck::NoFalseWarning, 7, true},
    {"empty-night", SuiteCheck::NoFalseWarning, 7, true},
    // Not met yet: a wide tree shadow across the lane passes the shadow
    // candidate cascade for a few frames and warns in about half the runs:
    // its crisp top edge reads as the edges of a car's rear.
    {"tree-shadows", SuiteCheck::NoFalseWarning, 7, false},
    {"follow-2s", SuiteCheck::NoFalseWarning, 7, true},
    {"next-lane", SuiteCheck::NoFalseWarning, 7, true},
    {"cut-out", SuiteCheck::NoFalseWarning, 7, true},
    // The lines are seen, so the engine had its chance to go wrong.
    {"empty", SuiteCheck::LanesFound, 7, true},
    {"empty-night", SuiteCheck::LanesFound, 7, true},
    {"tree-shadows", SuiteCheck::LanesFound, 7, true},
    {"follow-2s", SuiteCheck::LanesFound, 7, true},
    {"next-lane", SuiteCheck::LanesFound, 7, true},
    {"cut-out", SuiteCheck::LanesFound, 7, true},
    {"empty", SuiteCheck::NoFalseLdw, 7, true},
    {"empty-night", SuiteCheck::NoFalseLdw, 7, true},
    {"drift-left-solid-0.2", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-left-solid-0.4", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-left-solid-0.6", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-left-dashed-0.2", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-dashed-0.4", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-dashed-0.6", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-solid-0.2", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-right-solid-0.4", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-right-solid-0.6", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-right-dashed-0.2", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-dashed-0.4", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-right-dashed-0.6", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-solid-0.2-night", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-left-solid-0.4-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-solid-0.6-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-dashed-0.2-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-dashed-0.4-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-left-dashed-0.6-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-solid-0.2-night", SuiteCheck::LdwWithinIso, 5, true},
    {"drift-right-solid-0.4-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-solid-0.6-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-dashed-0.2-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-dashed-0.4-night", SuiteCheck::LdwWithinIso, 5, false},
    {"drift-right-dashed-0.6-night", SuiteCheck::LdwWithinIso, 5, false},
};

// Takes its vector by value so sorting leaves the caller's data alone. An even count averages the
// middle two: {4, 1, 3, 2} sorts to 1 2 3 4 and gives 2.5. An empty vector gives 0, but the tables
// check for empty first.
double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Truncates toward zero, so -1.7 gives -1. NaN, infinities and magnitudes of 1e6 or more give 0,
// which keeps the int cast defined and counts as no ldw in measureRun.
int wholeValue(float v) {
  return std::isfinite(v) && std::fabs(v) < 1e6f ? static_cast<int>(v) : 0;
}

// A lane x of exactly -1, or one that is not finite, counts as a line not found.
bool found(float v) { return v != -1.0f && std::isfinite(v); }

// snprintf cuts the text at 63 characters; the formats used here write far less.
std::string fmt(const char* format, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

std::string fraction(long a, long b) { return std::to_string(a) + "/" + std::to_string(b); }

// A percentage with one decimal, so 45 of 60 gives "75.0%". A zero total gives "-" instead of
// dividing by zero.
std::string share(long a, long b) {
  return b > 0 ? fmt("%.1f%%", 100.0 * a / b) : std::string("-");
}

// These are both the golden file's column names and the names in difference lines. Their order
// must follow the kRes indices of ReplayRow::values, because parseGolden rejects any file whose
// header differs.
const char* const kFieldNames[kResCount] = {
    "isNight", "distance", "impactTime", "relativeSpeed", "carX",     "horizonX",
    "horizonY", "laneLeftX", "laneRightX", "bottomY",     "skipFrame", "ldw"};

// A golden value: a number, or the engine's NaN or infinity as printf
// writes them.
bool parseValue(const std::string& text, double& out) {
  // printf writes a NaN with its sign bit set as "-nan". Both spellings read back as a quiet NaN,
  // which compareGolden treats as equal to any NaN.
  if (text == "nan" || text == "-nan") {
    out = std::nan("");
    return true;
  }
  if (text == "inf" || text == "-inf") {
    out = text[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  // Anything other than these four words must be an ordinary number for parseNumber.
  return parseNumber(text, out);
}

// Only a trailing * is special, and it matches by prefix: "drift-left*" matches
// "drift-left-solid-0.2", and "*" alone matches every name. Any other pattern must equal the name
// exactly.
bool matchesPattern(const std::string& name, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*')
    return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return name == pattern;
}

}  // namespace

// Built once on first use. The pointers that findSuiteScenario returns and ScenarioResult keeps
// stay valid for the whole program.
const std::vector<SuiteScenario>& suiteScenarios() {
  static const std::vector<SuiteScenario> list = makeScenarios();
  return list;
}

// Exact names only, with no patterns; the first match wins, and an unknown name gives nullptr.
const SuiteScenario* findSuiteScenario(const std::string& name) {
  for (const SuiteScenario& s : suiteScenarios())
    if (s.name == name) return &s;
  return nullptr;
}

// Run index 0 is seed 1, so the suite's runs use seeds 1 to N, and the goldens hold those seeds.
uint32_t suiteSeed(int run) { return static_cast<uint32_t>(run + 1); }

// Rebuilds the bare preset and adds an option only where the scenario's params differ from it, so
// the printed command renders the same scene. Numbers use %g, so 8.0 prints as "8" and 0.08 as
// "0.08". The seed is always added, so the command reproduces one run exactly.
std::string sceneCommandFor(const SuiteScenario& sc, uint32_t seed) {
  const SceneParams& p = sc.params;
  const SceneParams base = preset(sc.preset.c_str());
  std::string cmd = "velmora scene " + sc.preset;
  auto number = [&](const char* option, double now, double was) {
    if (now != was) cmd += std::string(" ") + option + " " + fmt("%g", now);
  };
  // A negative side prints "left" and any other "right".
  auto side = [&](const char* option, int now, int was) {
    if (now != was) cmd += std::string(" ") + option + (now < 0 ? " left" : " right");
  };
  auto line = [&](const char* option, bool dashed, bool was) {
    if (dashed != was) cmd += std::string(" ") + option + (dashed ? " dashed" : " solid");
  };
  // Only turns a flag on: a flag the preset already sets prints nothing.
  auto flag = [&](const char* option, bool now, bool was) {
    if (now && !was) cmd += std::string(" ") + option;
  };
  flag("--night", p.night, base.night);
  number("--seconds", p.seconds, base.seconds);
  number("--fps", p.fps, base.fps);
  number("--speed", p.egoSpeedKmh, base.egoSpeedKmh);
  number("--gap", p.gapM, base.gapM);
  number("--lead-speed", p.leadSpeedKmh, base.leadSpeedKmh);
  number("--lead-width", p.leadWidthM, base.leadWidthM);
  number("--brake-g", p.brakeG, base.brakeG);
  number("--brake-at", p.brakeAtS, base.brakeAtS);
  number("--lateral", p.lateralMps, base.lateralMps);
  line("--left-line", p.leftDashed, base.leftDashed);
  line("--right-line", p.rightDashed, base.rightDashed);
  flag("--right-lane", p.rightLane, base.rightLane);
  side("--drift-side", p.driftSide, base.driftSide);
  number("--sensor-noise", p.sensorNoise, base.sensorNoise);
  number("--pitch", p.pitchPx, base.pitchPx);
  number("--light-change", p.lightChange, base.lightChange);
  flag("--trees", p.treeShadows, base.treeShadows);
  side("--side-lane", p.sideLane, base.sideLane);
  number("--side-gap", p.sideGapM, base.sideGapM);
  number("--side-speed", p.sideSpeedKmh, base.sideSpeedKmh);
  side("--cut-out", p.cutOutSide, base.cutOutSide);
  number("--cut-out-at", p.cutOutAtS, base.cutOutAtS);
  number("--cut-out-seconds", p.cutOutSeconds, base.cutOutSeconds);
  cmd += " --seed " + std::to_string(seed);
  return cmd;
}

// Renders only every kSuiteEvery-th frame, counting from 0, into one reused camera-sized buffer,
// and keeps a row only when the feed accepts the frame and the engine ran on it. A negative
// maxRows means no limit; the limit counts rows kept, not frames rendered. stop is polled before
// each frame, and a stopped run returns the rows it has so far.
SuiteRun runSuiteScenario(const SuiteScenario& sc, uint32_t seed, long maxRows,
                          const std::function<bool()>& stop) {
  SuiteRun run;
  run.seed = seed;
  SceneParams p = sc.params;
  p.seed = seed;
  const long count = sceneFrameCount(p);
  // The engine is told the rate of the frames it actually sees: with every third frame of a 30 fps
  // scene, that is 10 fps.
  const float analysedFps = static_cast<float>(p.fps / kSuiteEvery);
  EngineFeed engine;
  CaptureFrame frame;
  frame.width = kCameraWidth;
  frame.height = kCameraHeight;
  // Four bytes per BGRA pixel; the width is widened to size_t before the multiplication.
  frame.bgra.resize(static_cast<size_t>(kCameraWidth) * kCameraHeight * 4);
  // Only the frames the driving screen considers are rendered: it drops two
  // in three without looking at them.
  for (long f = 0; f < count; f += kSuiteEvery) {
    if (maxRows >= 0 && static_cast<long>(run.rows.size()) >= maxRows) break;
    if (stop && stop()) break;
    // The state comes from the params and the frame index alone, so skipped frames need no
    // rendering, and measureRun can rebuild the same truth later from the row's frame.
    const SceneState s = sceneStateAt(p, f);
    renderScene(p, s, frame.bgra.data());
    frame.index = f;
    // Time in whole microseconds, rounded: 1.2345675 s becomes 1234568.
    frame.timeMicros = static_cast<int64_t>(std::llround(s.time * 1e6));
    ReplayRow row;
    row.frame = f;
    row.time = s.time;
    row.speedKmh = roundSpeed(s.egoSpeedKmh);
    bool ran = false;
    // feed fills row's engine values in place; a frame it does not run on leaves no row.
    if (engine.feed(frame, kSuiteCropX, analysedFps, row, ran) && ran) run.rows.push_back(row);
  }
  return run;
}

// Rebuilds the ground truth for every kept row from the run's seed and the row's frame. It counts
// frames, frames with both lines, frames with a vehicle and frames with a false warning. It also
// keeps the first relevant warning and the first ldw.
RunMeasure measureRun(const SuiteScenario& sc, const SuiteRun& run) {
  RunMeasure m;
  SceneParams p = sc.params;
  p.seed = run.seed;
  for (const ReplayRow& row : run.rows) {
    const SceneTruth t = sceneTruth(p, sceneStateAt(p, row.frame));
    const float* v = row.values;
    ++m.frames;
    if (found(v[kResLaneLeftX]) && found(v[kResLaneRightX])) ++m.withLanes;
    if (v[kResDistance] > 0.0f) ++m.withVehicle;
    // A warning is an impact time in (0, kYellowImpactTime]; a non-positive time is no warning.
    const bool warning = v[kResImpactTime] > 0.0f && v[kResImpactTime] <= kYellowImpactTime;
    // A warning while no true vehicle is within kWarnRelevantGap m counts as false in that frame;
    // falseWarnings counts frames, not warnings.
    const bool relevant = t.distance > 0.0 && t.distance <= kWarnRelevantGap;
    if (warning && !relevant) ++m.falseWarnings;
    // Only the first relevant warning is recorded, because warning in time is judged on when the
    // warning begins.
    if (warning && relevant && !m.warned) {
      m.warned = true;
      m.warnImpactTime = v[kResImpactTime];
      m.warnTrueTtc = t.ttc;
    }
    const int ldw = wholeValue(v[kResLdw]);
    if (ldw != 0) {
      ++m.ldwFrames;
      if (!m.ldwRaised) {
        m.ldwRaised = true;
        m.ldwValue = ldw;
        // Without a drift, the wheel nearer to its line.
        m.ldwWheelDistance = sc.driftSide < 0   ? t.wheelLeft
                             : sc.driftSide > 0 ? t.wheelRight
                                                : std::min(t.wheelLeft, t.wheelRight);
      }
    }
  }
  // A true TTC of -1 means not closing: the collision is still beyond reach.
  m.warnedInTime = m.warned && sc.warnBeforeTtc > 0.0 &&
                   (m.warnTrueTtc < 0.0 || m.warnTrueTtc >= sc.warnBeforeTtc);
  // With warnBeforeTtc 2.1, a first warning at a true TTC of 2.3 is in time and one at 1.9 is not.
  // A scenario with warnBeforeTtc of 0 or less never counts as in time.
  return m;
}

// The wheel distance is positive inside the line, so it must lie between kIsoLatest and
// kIsoEarliest. A run that never raised an ldw fails.
bool ldwWithinIsoLines(const RunMeasure& m) {
  return m.ldwRaised && m.ldwWheelDistance <= kIsoEarliest && m.ldwWheelDistance >= kIsoLatest;
}

// A markdown table with one row for each scenario without a drift side, so the collision cases,
// the empty roads and the traffic cases. Medians are taken over the runs that warned. The margin
// is the true TTC minus the required one: a true TTC of 2.5 s against 2.1 s gives +0.40 s, so
// positive means earlier than needed.
std::string formatCollisionTable(const std::vector<ScenarioResult>& results) {
  std::ostringstream o;
  o << "| scenario | warn before true TTC | runs warned in time | impactTime at first warning"
       " | true TTC then | margin | false warnings (runs, frames) | frames with a vehicle |"
       " frames with both lines |\n"
       "|---|---|---|---|---|---|---|---|---|\n";
  for (const ScenarioResult& r : results) {
    const SuiteScenario& sc = *r.scenario;
    if (sc.driftSide != 0) continue;
    std::vector<double> impact, truth, margin;
    long inTime = 0, falseRuns = 0, falseFrames = 0, frames = 0, vehicle = 0, lanes = 0;
    for (const RunMeasure& m : r.measures) {
      frames += m.frames;
      vehicle += m.withVehicle;
      lanes += m.withLanes;
      falseFrames += m.falseWarnings;
      if (m.falseWarnings > 0) ++falseRuns;
      if (m.warnedInTime) ++inTime;
      // Runs without a warning still add to the counts but not to the medians.
      if (!m.warned) continue;
      impact.push_back(m.warnImpactTime);
      // A negative true TTC means the lead was not closing, so it gives no TTC or margin to take a
      // median of.
      if (m.warnTrueTtc >= 0.0) {
        truth.push_back(m.warnTrueTtc);
        if (sc.warnBeforeTtc > 0.0) margin.push_back(m.warnTrueTtc - sc.warnBeforeTtc);
      }
    }
    const long runs = static_cast<long>(r.measures.size());
    const bool fcw = sc.warnBeforeTtc > 0.0;
    o << "| " << sc.name << " | " << (fcw ? fmt("%.1f s", sc.warnBeforeTtc) : "-") << " | "
      << (fcw ? fraction(inTime, runs) : "-") << " | ";
    // "never" marks a collision case where no run warned; other scenarios show "-".
    if (impact.empty()) {
      o << (fcw ? "never" : "-") << " | - | - | ";
    } else {
      o << fmt("%.2f s", median(impact)) << " (" << impact.size() << " runs) | "
        << (truth.empty() ? std::string("not closing") : fmt("%.2f s", median(truth))) << " | "
        << (margin.empty() ? std::string("-") : fmt("%+.2f s", median(margin))) << " | ";
    }
    // False warnings appear as the number of runs with any false frame, then the false frames over
    // all runs.
    o << falseRuns << ", " << falseFrames << " | " << share(vehicle, frames) << " | "
      << share(lanes, frames) << " |\n";
  }
  return o.str();
}

// Lists the drift scenarios and the straight empty roads, and skips everything else. The ISO
// column is "-" for straight drives, since with no drift there is no line to judge against. The
// first ldw value shown is the median over runs, rounded to a whole number.
std::string formatLaneDepartureTable(const std::vector<ScenarioResult>& results) {
  std::ostringstream o;
  o << "| scenario | runs with ldw | wheel to line at first ldw: median (min..max) |"
       " between the ISO lines | first ldw value | frames with ldw | frames with both lines |\n"
       "|---|---|---|---|---|---|---|\n";
  for (const ScenarioResult& r : results) {
    const SuiteScenario& sc = *r.scenario;
    if (sc.driftSide == 0 && !sc.straight) continue;
    std::vector<double> wheel, value;
    long raised = 0, within = 0, ldwFrames = 0, frames = 0, lanes = 0;
    for (const RunMeasure& m : r.measures) {
      frames += m.frames;
      lanes += m.withLanes;
      ldwFrames += m.ldwFrames;
      if (!m.ldwRaised) continue;
      ++raised;
      if (ldwWithinIsoLines(m)) ++within;
      wheel.push_back(m.ldwWheelDistance);
      value.push_back(m.ldwValue);
    }
    const long runs = static_cast<long>(r.measures.size());
    o << "| " << sc.name << " | " << fraction(raised, runs) << " | ";
    if (wheel.empty()) {
      o << "- | - | - | ";
    } else {
      o << fmt("%+.2f m", median(wheel)) << " (" << fmt("%+.2f", *std::min_element(wheel.begin(), wheel.end()))
        << ".." << fmt("%+.2f", *std::max_element(wheel.begin(), wheel.end())) << ") | "
        << (sc.straight ? std::string("-") : fraction(within, runs)) << " | "
        << fmt("%.0f", median(value)) << " | ";
    }
    o << share(ldwFrames, frames) << " | " << share(lanes, frames) << " |\n";
  }
  return o.str();
}

// A name such as "fcw-slower-night.csv.gz", used for both reading and writing.
std::string goldenFileName(const std::string& scenario) { return scenario + ".csv.gz"; }

// Two comment lines, the header "seed,frame,isNight,…", then one line for each row, run after run.
// %.7g keeps seven significant digits, so 12.3456789 is stored as 12.34568. Both formats fit the
// 32-byte buffer.
std::string goldenText(const std::string& scenario, const std::string& recordedAt,
                       const std::vector<SuiteRun>& runs) {
  std::string text = "# velmora suite golden results: " + scenario + "\n";
  // An empty recordedAt is written as "unknown"; parseGolden skips comment lines, so this is for
  // readers only.
  text += "# recorded at: " + (recordedAt.empty() ? std::string("unknown") : recordedAt) + "\n";
  text += "seed,frame";
  for (const char* n : kFieldNames) {
    text += ',';
    text += n;
  }
  text += '\n';
  char buf[32];
  for (const SuiteRun& run : runs) {
    for (const ReplayRow& row : run.rows) {
      std::snprintf(buf, sizeof buf, "%u,%ld", run.seed, row.frame);
      text += buf;
      for (float v : row.values) {
        std::snprintf(buf, sizeof buf, ",%.7g", static_cast<double>(v));
        text += buf;
      }
      text += '\n';
    }
  }
  return text;
}

// Skips blank and '#' lines, and strips a trailing CR so CRLF files read too. The first other line
// must be exactly the header. Each row must then have 2 + kResCount fields, with a whole seed in
// uint32 range and a whole frame from 0 to 1e9. Consecutive rows with one seed form one run; a
// seed that returns after another starts a new run. Errors name the 1-based line, counting
// comments, and leave in runs whatever was read before the error.
bool parseGolden(const std::string& text, std::vector<SuiteRun>& runs, std::string& error) {
  runs.clear();
  std::istringstream in(text);
  std::string line;
  long lineNo = 0;
  bool header = false;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = splitCsvFields(line);
    if (!header) {
      if (f.size() != 2 + kResCount || f[0] != "seed" || f[1] != "frame") {
        error = "line " + std::to_string(lineNo) + ": not the golden header";
        return false;
      }
      for (int i = 0; i < kResCount; ++i) {
        if (f[2 + i] != kFieldNames[i]) {
          error = "line " + std::to_string(lineNo) + ": column " + f[2 + i] + " where " +
                  kFieldNames[i] + " belongs";
          return false;
        }
      }
      header = true;
      continue;
    }
    double seed = 0, frame = 0;
    // 4294967295 is UINT32_MAX, which keeps the cast to uint32_t below in range.
    if (f.size() != 2 + kResCount || !parseNumber(f[0], seed) || !parseNumber(f[1], frame) ||
        seed < 0 || seed > 4294967295.0 || seed != std::floor(seed) || frame < 0 ||
        frame > 1e9 || frame != std::floor(frame)) {
      error = "line " + std::to_string(lineNo) + ": bad row";
      return false;
    }
    ReplayRow row;
    row.frame = static_cast<long>(frame);
    for (int i = 0; i < kResCount; ++i) {
      double v = 0;
      if (!parseValue(f[2 + i], v)) {
        error = "line " + std::to_string(lineNo) + ": bad " + kFieldNames[i];
        return false;
      }
      row.values[i] = static_cast<float>(v);
    }
    const uint32_t s = static_cast<uint32_t>(seed);
    if (runs.empty() || runs.back().seed != s) runs.push_back({s, {}});
    runs.back().rows.push_back(row);
  }
  if (!header) {
    error = "no header";
    return false;
  }
  return true;
}

// Reads the whole file in 64 KiB pieces. zlib's gzread also passes through a file that is not
// compressed, so a plain CSV golden reads as well.
bool readGolden(const std::string& path, std::vector<SuiteRun>& runs, std::string& error) {
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot read golden results " + path;
    return false;
  }
  std::string text;
  char buf[1 << 16];
  int n = 0;
  while ((n = gzread(f, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  // The loop ends at 0 at the end of the file, or at a negative count when the data is damaged.
  const bool broken = n < 0;
  gzclose(f);
  if (broken) {
    error = "damaged golden results " + path;
    return false;
  }
  std::string why;
  if (!parseGolden(text, runs, why)) {
    error = "bad golden results " + path + ": " + why;
    return false;
  }
  return true;
}

namespace {

// `text` as gzip writes it at its best compression (no name, no time), the
// bytes gzwrite gives: false when zlib has no memory for it.
bool gzipped(const std::string& text, std::string& bytes) {
  // windowBits 15 + 16 asks deflate for a gzip wrapper at level 9. Its default header carries no
  // name and no time, so the same text gives the same bytes every time.
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  // deflateBound covers the worst case, so one deflate call with Z_FINISH should reach the
  // stream's end.
  bytes.resize(deflateBound(&z, text.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(&bytes[0]);
  z.avail_out = static_cast<uInt>(bytes.size());
  const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  // Trims the buffer to the bytes actually produced.
  bytes.resize(z.total_out);
  deflateEnd(&z);
  return done;
}

// A golden written under a temporary name beside `path`, whole and flushed,
// for `file` to name once every golden is written.
bool writeGoldenAside(OutputFile& file, const std::string& path, const std::string& text,
                      std::string& error) {
  // Compresses before opening, so running out of memory leaves no temporary file behind.
  std::string bytes;
  if (!gzipped(text, bytes)) {
    error = "cannot write golden results " + path + ": out of memory";
    return false;
  }
  if (!file.open(path, error)) return false;
  // A failed write removes the temporary, leaving no partial golden.
  if (!file.write(bytes)) {
    error = file.error();
    file.discard();
    return false;
  }
  return file.close(error);
}

// Whether `folder` is a folder this process may make files in; false with
// "cannot write golden results FOLDER: REASON".
bool writableFolder(const std::string& folder, std::string& error) {
  // Checks in order that the folder exists, that it is a folder and that it can be written and
  // entered. errno is kept at once, before anything else can change it. A plain file here gives
  // ENOTDIR and its strerror text.
  struct stat st {};
  int reason = 0;
  if (::stat(folder.c_str(), &st) != 0) reason = errno;
  else if (!S_ISDIR(st.st_mode)) reason = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0) reason = errno;
  if (reason == 0) return true;
  error = "cannot write golden results " + folder + ": " + std::strerror(reason);
  return false;
}

}  // namespace

// Publishes a single golden straight away; runSuite instead stages its goldens and publishes them
// all at the end.
bool writeGolden(const std::string& path, const std::string& text, std::string& error) {
  OutputFile file("golden results");
  return writeGoldenAside(file, path, text, error) && file.publish(error);
}

// The allowed absolute difference for one field.
double goldenTolerance(int field, double golden) {
  switch (field) {
    case kResDistance:
    case kResImpactTime:
    case kResRelativeSpeed:
      // Grows with the value: a golden distance of 30 allows 0.04, so 30.05 counts as a mismatch.
      return 0.01 + 0.001 * std::fabs(golden);
    case kResCarX:
    case kResHorizonX:
    case kResHorizonY:
    case kResLaneLeftX:
    case kResLaneRightX:
      return 1.0;  // a pixel
    default:
      return 0.0;  // flags, the hood row and ldw are whole values
  }
}

// Rows in one side only count as a difference just as mismatched fields do.
bool GoldenDiff::same() const {
  if (missingRows > 0) return false;
  for (long n : fieldMismatches)
    if (n > 0) return false;
  return true;
}

// Indexes both sides by (seed, frame); a duplicate key keeps its last row. Every row analysed now
// must be in the golden. With partial, golden rows not analysed now are ignored, since fewer seeds
// or --frames give only a subset. Difference lines come in seed-then-frame order because std::map
// keeps its keys sorted.
GoldenDiff compareGolden(const std::vector<SuiteRun>& golden, const std::vector<SuiteRun>& now,
                         bool partial) {
  GoldenDiff d;
  using Key = std::pair<uint32_t, long>;
  std::map<Key, const ReplayRow*> want, got;
  for (const SuiteRun& r : golden)
    for (const ReplayRow& row : r.rows) want[{r.seed, row.frame}] = &row;
  for (const SuiteRun& r : now)
    for (const ReplayRow& row : r.rows) got[{r.seed, row.frame}] = &row;
  char buf[160];
  for (const auto& [key, row] : got) {
    const auto it = want.find(key);
    if (it == want.end()) {
      ++d.missingRows;
      std::snprintf(buf, sizeof buf, "seed %u frame %ld: not in the golden results", key.first,
                    key.second);
      d.lines.push_back(buf);
      continue;
    }
    ++d.rowsCompared;
    for (int i = 0; i < kResCount; ++i) {
      const double g = it->second->values[i], n = row->values[i];
      // NaN on both sides counts as equal.
      if (std::isnan(g) && std::isnan(n)) continue;
      const double off = std::fabs(n - g);
      if (off <= goldenTolerance(i, g)) continue;  // false for a NaN on one side
      ++d.fieldMismatches[i];
      // Written as a negation so that a NaN difference is also taken as the worst.
      if (!(off <= d.worst[i])) d.worst[i] = off;
      std::snprintf(buf, sizeof buf, "seed %u frame %ld %s: golden %.7g, now %.7g", key.first,
                    key.second, kFieldNames[i], g, n);
      d.lines.push_back(buf);
    }
  }
  if (!partial) {
    for (const auto& entry : want) {
      if (got.count(entry.first)) continue;
      ++d.missingRows;
      std::snprintf(buf, sizeof buf, "seed %u frame %ld: in the golden results, not analysed now",
                    entry.first.first, entry.first.second);
      d.lines.push_back(buf);
    }
  }
  return d;
}

// A summary line with a count and the worst difference for each field, then at most maxLines
// detail lines. With 14 lines and maxLines 10, it shows 10 and then "... 4 more".
std::string formatGoldenDiff(const std::string& scenario, const GoldenDiff& d, size_t maxLines) {
  std::ostringstream o;
  o << scenario << ": " << d.rowsCompared << " frames compared";
  if (d.same()) {
    o << ", the same as the golden results\n";
    return o.str();
  }
  o << ", differences:";
  for (int i = 0; i < kResCount; ++i)
    if (d.fieldMismatches[i] > 0)
      o << " " << kFieldNames[i] << " " << d.fieldMismatches[i] << " (worst "
        << fmt("%.4g", d.worst[i]) << ")";
  if (d.missingRows > 0) o << " rows in one only " << d.missingRows;
  o << "\n";
  for (size_t i = 0; i < d.lines.size() && i < maxLines; ++i) o << "  " << d.lines[i] << "\n";
  if (d.lines.size() > maxLines) o << "  ... " << d.lines.size() - maxLines << " more\n";
  return o.str();
}

// Copies the table into a vector once, on first use.
const std::vector<SuiteExpectation>& suiteExpectations() {
  static const std::vector<SuiteExpectation> rows(std::begin(kExpectations),
                                                  std::end(kExpectations));
  return rows;
}

// These texts state the thresholds that meetsExpectation applies: 99% of frames means a vehicle on
// at most 1%. "?" covers a value outside the enum.
const char* checkName(SuiteCheck c) {
  switch (c) {
    case SuiteCheck::WarnedInTime: return "warned in time";
    case SuiteCheck::NoFalseWarning: return "no false warning";
    case SuiteCheck::FewVehicles: return "no vehicle on 99% of frames";
    case SuiteCheck::LanesFound: return "both lines on 90% of frames";
    case SuiteCheck::LdwWithinIso: return "first ldw between the ISO lines";
    case SuiteCheck::NoFalseLdw: return "no ldw";
  }
  return "?";
}

// Most checks are judged per run and counted against runsNeeded: with 7 runs and 5 needed, 6
// passing runs meet it. FewVehicles is judged instead on all frames of all runs pooled, with its
// per-run result ignored. LanesFound needs both lines on 90% of a run's frames, so 270 of 300, and
// a run with no frames fails it.
bool meetsExpectation(const SuiteExpectation& e, const std::vector<RunMeasure>& measures,
                      std::string& account) {
  long passed = 0, frames = 0, vehicle = 0;
  for (const RunMeasure& m : measures) {
    frames += m.frames;
    vehicle += m.withVehicle;
    bool ok = false;
    switch (e.check) {
      case SuiteCheck::WarnedInTime: ok = m.warnedInTime; break;
      case SuiteCheck::NoFalseWarning: ok = m.falseWarnings == 0; break;
      case SuiteCheck::FewVehicles: ok = true; break;
      case SuiteCheck::LanesFound: ok = m.frames > 0 && m.withLanes >= 0.9 * m.frames; break;
      case SuiteCheck::LdwWithinIso: ok = ldwWithinIsoLines(m); break;
      case SuiteCheck::NoFalseLdw: ok = m.ldwFrames == 0; break;
    }
    if (ok) ++passed;
  }
  if (e.check == SuiteCheck::FewVehicles) {
    account = "a vehicle on " + std::to_string(vehicle) + " of " + std::to_string(frames) +
              " frames";
    return frames > 0 && vehicle <= 0.01 * frames;
  }
  account = std::to_string(passed) + " of " + std::to_string(measures.size()) + " runs, " +
            std::to_string(e.runsNeeded) + " needed";
  // Fewer runs than needed can never meet the expectation, even if every one of them passes.
  return static_cast<long>(measures.size()) >= e.runsNeeded && passed >= e.runsNeeded;
}

int runSuite(const SuiteOptions& o, const CommandSignals& onSignal, std::ostream& out,
             std::ostream& err) {
  // Caught from the first moment: a signal stops the suite between two
  // frames, with nothing written (its row of the command table says how it
  // exits), and none after the first cuts that short.
  const platform::TerminationSignalCatch caught;
  // Every argument or output error exits with 2 after one prefixed line on err.
  auto fail = [&](const std::string& message) {
    err << "velmora suite: " << message << "\n";
    return 2;
  };
  if (o.seeds < 1 || o.seeds > kSuiteSeeds)
    return fail("--seeds must lie between 1 and " + std::to_string(kSuiteSeeds));
  // A partial run has fewer seeds or a frame limit. It cannot write goldens, it ignores golden
  // rows it did not produce, and it skips the expectations, which assume full runs.
  const bool partial = o.seeds < kSuiteSeeds || o.maxRows >= 0;
  if (!o.writeGoldenDir.empty() && partial)
    return fail("golden results are written from every seed and every frame");

  // The chosen scenarios keep the suite's order, not the order of the --scenario options. A
  // scenario matched by two patterns is taken once, and no patterns at all means every scenario.
  std::vector<const SuiteScenario*> chosen;
  for (const SuiteScenario& s : suiteScenarios()) {
    bool wanted = o.scenarios.empty();
    for (const std::string& pattern : o.scenarios) wanted = wanted || matchesPattern(s.name, pattern);
    if (wanted) chosen.push_back(&s);
  }
  // Each pattern must match at least one scenario, so a misspelt name fails the command even when
  // other patterns matched.
  for (const std::string& pattern : o.scenarios) {
    bool any = false;
    for (const SuiteScenario& s : suiteScenarios()) any = any || matchesPattern(s.name, pattern);
    if (!any) return fail("no scenario " + pattern + " (see --list)");
  }
  // --list uses seed 1 and writes no files; it comes after the name check, so unknown names still
  // fail.
  if (o.list) {
    for (const SuiteScenario* s : chosen)
      out << s->name << ": " << sceneCommandFor(*s, suiteSeed(0)) << "\n";
    return 0;
  }

  // The difference file takes the place of the file of its name: it must be
  // none of the goldens read, and none written.
  std::vector<NamedFile> goldensRead, outputs{{"--diff", o.diffPath}};
  // goldensRead holds the files to read. outputs starts with the difference file and then holds
  // each golden to be written.
  for (const SuiteScenario* sc : chosen) {
    if (!o.goldenDir.empty())
      goldensRead.push_back({"the golden", o.goldenDir + "/" + goldenFileName(sc->name)});
    if (!o.writeGoldenDir.empty())
      outputs.push_back({"--write-golden", o.writeGoldenDir + "/" + goldenFileName(sc->name)});
  }
  // First the difference file against the goldens read, then all outputs against each other.
  std::string clash = findOutputClash(goldensRead, {outputs.front()});
  if (clash.empty()) clash = findOutputClash({}, outputs);
  if (!clash.empty()) return fail(clash);
  // The goldens' folder is there to take them before the run, not found
  // missing once it is over.
  std::string error;
  if (!o.writeGoldenDir.empty() && !writableFolder(o.writeGoldenDir, error)) return fail(error);
  int status = 0;
  // A signal already caught during these checks ends the command here, with the status it returns.
  if (onSignal.stoppedBeforeBeginning(out, status)) return status;

  // The difference file and the goldens are written under temporary names
  // and named only once the suite has run to its end: a signal or an error
  // leaves none of them, and the older files of their names as they were.
  OutputFile diffFile("differences");
  if (!o.diffPath.empty() && !diffFile.open(o.diffPath, error)) {
    // A FIFO waiting for its reader when a signal came: nothing begun.
    if (diffFile.stoppedBySignal() && onSignal.stoppedBeforeBeginning(out, status)) return status;
    return fail(error);
  }
  // Held by pointer so each OutputFile keeps its address while the vector grows; the raw pointers
  // gathered at the end rely on that.
  std::vector<std::unique_ptr<OutputFile>> goldensWritten;

  std::vector<ScenarioResult> results;
  bool differs = false;
  // The bar counts runs: scenarios times seeds.
  Progress progress("suite", static_cast<long>(chosen.size()) * o.seeds, o.progress);
  long done = 0;
  // Polled by runSuiteScenario before each frame, so a signal takes effect within one frame.
  const auto signalled = [] { return platform::terminationSignal() != 0; };
  for (const SuiteScenario* sc : chosen) {
    ScenarioResult r;
    r.scenario = sc;
    for (int i = 0; i < o.seeds; ++i) {
      // A run stopped by a signal is neither measured nor compared; the check follows at once.
      r.runs.push_back(runSuiteScenario(*sc, suiteSeed(i), o.maxRows, signalled));
      if (const int signal = platform::terminationSignal()) {
        // Stopped short: results found to differ already still say so.
        progress.finish();
        // The goldens staged so far and the difference file are never published from this path.
        const int stopped = onSignal.stoppedShort(out, signal);
        return differs ? 1 : stopped;
      }
      r.measures.push_back(measureRun(*sc, r.runs.back()));
      progress.update(++done);
    }
    // The golden is read only after every seed of the scenario has run, so it is compared with all
    // of its runs at once.
    if (!o.goldenDir.empty()) {
      std::vector<SuiteRun> golden;
      std::string error;
      const std::string path = o.goldenDir + "/" + goldenFileName(sc->name);
      if (!readGolden(path, golden, error)) {
        // Never written here: a missing golden is a difference to look at.
        differs = true;
        out << sc->name << ": " << error << "\n";
      } else {
        // partial keeps a subset run from reporting the golden rows it never produced as missing.
        const GoldenDiff d = compareGolden(golden, r.runs, partial);
        if (!d.same()) differs = true;
        // At most ten detail lines go to out; the difference file receives every line, each
        // prefixed with the scenario's name.
        out << formatGoldenDiff(sc->name, d, 10);
        std::string lines;
        for (const std::string& line : d.lines) lines += sc->name + ": " + line + "\n";
        if (diffFile.isOpen() && !diffFile.write(lines)) {
          progress.finish();
          return fail(diffFile.error());
        }
      }
    }
    if (!o.writeGoldenDir.empty()) {
      const std::string path = o.writeGoldenDir + "/" + goldenFileName(sc->name);
      // Pushed before the write, so the staged file is kept even when its writing fails.
      goldensWritten.push_back(std::make_unique<OutputFile>("golden results"));
      if (!writeGoldenAside(*goldensWritten.back(), path,
                            goldenText(sc->name, o.recordedAt, r.runs), error)) {
        progress.finish();
        // A golden that is a FIFO with no reader, its wait ended by a signal.
        if (goldensWritten.back()->stoppedBySignal()) {
          const int stopped = onSignal.stoppedShort(out, platform::terminationSignal());
          return differs ? 1 : stopped;
        }
        return fail(error);
      }
    }
    // Results keep the chosen order, which is also the order the tables print.
    results.push_back(std::move(r));
  }
  progress.finish();

  // The constants are printed in the heading, so the table explains its own rules.
  out << "\nForward collision (" << o.seeds << " runs each; a warning is impactTime in (0, "
      << kYellowImpactTime << "] s; false while no vehicle is within " << kWarnRelevantGap
      << " m in the lane):\n\n"
      << formatCollisionTable(results);
  out << "\nLane departure (72 km/h; wheel to line: the outside of the front wheel to the "
         "line's inner edge, positive inside; ISO 17361 lines at +"
      << kIsoEarliest << " m and " << kIsoLatest << " m):\n\n"
      << formatLaneDepartureTable(results);

  bool unmet = false;
  // Each expectation is matched to its scenario's result by name; expectations for scenarios not
  // chosen print nothing. A row that is off prints its result but can never make the exit status
  // 1.
  if (!partial) {
    out << "\nExpectations:\n";
    for (const SuiteExpectation& e : suiteExpectations()) {
      for (const ScenarioResult& r : results) {
        if (r.scenario->name != e.scenario) continue;
        std::string account;
        const bool met = meetsExpectation(e, r.measures, account);
        if (e.on && !met) unmet = true;
        out << "  " << e.scenario << ", " << checkName(e.check) << ": "
            << (met ? "met" : "not met") << (e.on ? "" : " (not required yet)") << " - "
            << account << "\n";
      }
    }
  }
  // The differences and the goldens are named together, or none is.
  std::vector<OutputFile*> written;
  // Closing the difference file first means a failed final flush stops the command before anything
  // is published.
  if (diffFile.isOpen()) {
    if (!diffFile.close(error)) return fail(error);
    written.push_back(&diffFile);
  }
  for (const std::unique_ptr<OutputFile>& golden : goldensWritten) written.push_back(golden.get());
  // A failed publish exits with 2, even when differences were found.
  if (!publishTogether(written, error)) return fail(error);
  return differs || unmet ? 1 : 0;
}

namespace {

// The help states the seed count, the frame step and the crop as literal text, so changing
// kSuiteSeeds, kSuiteEvery or kSuiteCropX leaves this text unchanged.
const char* const kSuiteHelp =
    "usage: velmora suite [options]\n"
    "\n"
    "Renders each scenario with seeds 1 to 7 (sensor noise, pitch bounce, light\n"
    "changes), replays every third frame through the engine as the driving\n"
    "screen does (720 columns from camera column 120) and prints the\n"
    "forward-collision and lane-departure tables and the expectations.\n"
    "Exit status 1 when the results differ from the golden results (a golden\n"
    "that cannot be read differs) or an expectation that is required is not\n"
    "met, 2 for bad arguments or an output that cannot be written, and\n"
    "128 + the signal's number when SIGTERM, SIGINT, SIGHUP or SIGQUIT stopped\n"
    "it (nothing written; 1 if results differed by then).\n"
    "\n"
    "  --scenario NAME   only this scenario (a trailing * matches a prefix);\n"
    "                    may be given more than once\n"
    "  --seeds N         the first N seeds (default 7)\n"
    "  --frames N        at most N analysed frames per run\n"
    "  --golden DIR      compare with the golden results in DIR\n"
    "  --write-golden DIR  record the results as the golden results in DIR\n"
    "  --recorded-at TEXT  what the recorded golden results say they came from\n"
    "  --diff FILE       every difference from the golden results, one a line\n"
    "  --list            the scenarios, each as a `velmora scene` command\n"
    "  --quiet           no progress bar\n";

}  // namespace

// Help is checked before anything else, so a help request is answered even when other options are
// bad. Options may come in any order; a repeated option keeps its last value, except --scenario,
// which adds one more pattern each time. The first bad option ends the command through usageError.
int suiteCommand(const std::vector<std::string>& a, const CommandSignals& onSignal,
                 std::ostream& out, std::ostream& err) {
  if (wantsHelp(a)) {
    out << kSuiteHelp;
    return 0;
  }
  SuiteOptions o;
  std::string error;
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    bool ok = true;
    long n = 0;
    std::string text;
    if (s == "--scenario") {
      ok = nameArg(a, i, text, error);
      o.scenarios.push_back(text);
    } else if (s == "--seeds") {
      // The range is checked later, in runSuite, against kSuiteSeeds.
      ok = wholeArg("suite", a, i, n, error);
      o.seeds = static_cast<int>(n);
    } else if (s == "--frames") {
      ok = wholeArg("suite", a, i, n, error);
      // runSuiteScenario treats a negative maxRows as no limit, and any limit makes the run
      // partial.
      o.maxRows = n;
    } else if (s == "--golden") {
      ok = nameArg(a, i, o.goldenDir, error);
    } else if (s == "--write-golden") {
      ok = nameArg(a, i, o.writeGoldenDir, error);
    } else if (s == "--recorded-at") {
      // Unlike the paths, the recorded-at text is read with optionValue, since it is only written
      // into the golden's comment line.
      ok = optionValue(a, i, o.recordedAt, error);
    } else if (s == "--diff") {
      ok = nameArg(a, i, o.diffPath, error);
    } else if (s == "--list") {
      o.list = true;
    } else if (s == "--quiet") {
      o.progress = false;
    } else {
      error = "unknown option " + s;
      ok = false;
    }
    if (!ok) return usageError(err, "suite", error);
  }
  // Parsing writes nothing; every check on the options and every output happens in runSuite.
  return runSuite(o, onSignal, out, err);
}


}  // namespace velmora
