// The scenario suite: every scenario's engine results against the golden
// results kept beside this file, the expectations on warning times and lane
// departure measured from them, and the measures and comparison themselves
// on hand-made rows.

#include "tools/suite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/command_signals.h"
#include "tests/platform/temp_folder.h"

namespace velmora {
namespace {

// The suite's row of the command table (tools/cli.cpp, not linked here).
const CommandSignals kSuiteSignals = {"the suite", false};

// Built from the source-directory macro, so the tests always read the golden files kept in the
// source tree, wherever the test binary runs.
const std::string kGoldenDir = std::string(VELMORA_SOURCE_DIR) + "/tests/tools/suite_golden";

// Under the sanitizers every frame costs many times more: one seed and the
// first frames of each scenario still show a changed engine or renderer.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSeedsNow = 1;
// Each scenario stops after its first 15 rows here. runSuiteScenario takes this as its row limit.
constexpr long kRowsNow = 15;
#else
constexpr int kSeedsNow = kSuiteSeeds;
// A negative row limit means every row. Only a non-negative limit, or fewer seeds than
// kSuiteSeeds, makes the comparison below treat the run as partial.
constexpr long kRowsNow = -1;
#endif

// Turns every character that is not a letter or digit into an underscore, because test parameter
// names may hold only those. For example, "drift-right-solid-0.4" becomes "drift_right_solid_0_4".
// The cast to unsigned char keeps isalnum defined for bytes above 127.
std::string testName(std::string name) {
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// Gives one golden test instance per scenario, in the order suiteScenarios lists them.
std::vector<std::string> scenarioNames() {
  std::vector<std::string> names;
  for (const SuiteScenario& s : suiteScenarios()) names.push_back(s.name);
  return names;
}

// An unknown name records a non-fatal failure and falls back to the first scenario, so callers
// always get a reference and the test goes on, already failed.
const SuiteScenario& scenarioNamed(const std::string& name) {
  const SuiteScenario* s = findSuiteScenario(name);
  EXPECT_NE(s, nullptr) << name;
  return s ? *s : suiteScenarios().front();
}

// Parameterised on the scenario name, which also becomes the test's name through testName.
class SuiteGolden : public ::testing::TestWithParam<std::string> {};

// The engine and the renderer give the recorded results, field by field
// within each field's tolerance. A deliberate change records new golden
// results (scripts/suite-golden) in a commit that says why.
TEST_P(SuiteGolden, EngineGivesTheRecordedResults) {
  const SuiteScenario& sc = scenarioNamed(GetParam());
  std::vector<SuiteRun> golden;
  std::string error;
  ASSERT_TRUE(readGolden(kGoldenDir + "/" + goldenFileName(sc.name), golden, error)) << error;
  // The golden file must hold every seed's run, even when fewer seeds are run now.
  ASSERT_EQ(golden.size(), static_cast<size_t>(kSuiteSeeds));
  std::vector<SuiteRun> now;
  // Runs seeds 0 to kSeedsNow-1, each cut to kRowsNow rows when that is not negative.
  for (int i = 0; i < kSeedsNow; ++i) {
    now.push_back(runSuiteScenario(sc, suiteSeed(i), kRowsNow));
    // Something happened: the engine ran on every considered frame.
    EXPECT_GT(now.back().rows.size(), 10u);
  }
  // The last argument is true when this run is partial. Golden rows that were not produced now are
  // then not counted as missing, while rows that the golden lacks still count.
  const GoldenDiff d = compareGolden(golden, now, kSeedsNow < kSuiteSeeds || kRowsNow >= 0);
  // Guards against a pass that compared almost nothing, for example a golden that matched only a
  // row or two.
  EXPECT_GT(d.rowsCompared, 10);
  if (!d.same()) {
    // The full list of differences goes to a file in the build folder. The failure message carries
    // only formatGoldenDiff's summary, called with 12, plus the file's path.
    const std::string path = std::string(VELMORA_BINARY_DIR) + "/suite-diff-" + sc.name + ".txt";
    std::ofstream diff(path);
    for (const std::string& line : d.lines) diff << line << "\n";
    ADD_FAILURE() << formatGoldenDiff(sc.name, d, 12) << "every difference: " << path;
  }
}

// The lambda names each instance after its scenario, sanitised by testName.
INSTANTIATE_TEST_SUITE_P(Scenarios, SuiteGolden, ::testing::ValuesIn(scenarioNames()),
                         [](const auto& info) { return testName(info.param); });

// Parameterised on an index into suiteExpectations(), since an expectation row has no single
// unique name.
class SuiteExpectations : public ::testing::TestWithParam<size_t> {};

// Measured on the golden results, which the test above holds to the engine.
TEST_P(SuiteExpectations, MetWhenRequired) {
  const SuiteExpectation& e = suiteExpectations()[GetParam()];
  const SuiteScenario& sc = scenarioNamed(e.scenario);
  std::vector<SuiteRun> golden;
  std::string error;
  ASSERT_TRUE(readGolden(kGoldenDir + "/" + goldenFileName(sc.name), golden, error)) << error;
  std::vector<RunMeasure> measures;
  // Expectations are measured on the golden runs rather than on fresh engine runs. The golden test
  // above keeps those runs equal to the engine.
  for (const SuiteRun& run : golden) measures.push_back(measureRun(sc, run));
  std::string account;
  const bool met = meetsExpectation(e, measures, account);
  // A switched-off expectation is skipped, not failed. The skip message still says whether it is
  // met now, so someone can tell when it can be switched on.
  if (!e.on) {
    GTEST_SKIP() << "not required yet (" << (met ? "met now: switch it on" : "not met") << "): "
                 << account;
  }
  EXPECT_TRUE(met) << e.scenario << ", " << checkName(e.check) << ": " << account;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SuiteExpectations, ::testing::Range<size_t>(0, suiteExpectations().size()),
    [](const auto& info) {
      const SuiteExpectation& e = suiteExpectations()[info.param];
      // The name joins the scenario and the check name, for example "fcw-stopped" with its check,
      // and then makes the result a valid test name.
      return testName(std::string(e.scenario) + "_" + checkName(e.check));
    });

// Hand-made results: the twelve values all 0 but the ones a case sets.
ReplayRow row(long frame, float impactTime = 0.0f, int ldw = 0) {
  ReplayRow r;
  r.frame = frame;
  // Every hand-made row also has its lane lines at x 100 and 600.
  r.values[kResLaneLeftX] = 100.0f;
  r.values[kResLaneRightX] = 600.0f;
  r.values[kResImpactTime] = impactTime;
  r.values[kResLdw] = static_cast<float>(ldw);
  return r;
}

SceneTruth truthAt(const SuiteScenario& sc, long frame) {
  SceneParams p = sc.params;
  // Seed 1 matches the seed of every hand-made SuiteRun below ({1, rows}).
  p.seed = 1;
  return sceneTruth(p, sceneStateAt(p, frame));
}

// First frame whose true values pass `accept`.
long firstFrame(const SuiteScenario& sc, bool (*accept)(const SceneTruth&)) {
  SceneParams p = sc.params;
  p.seed = 1;
  // Steps by kSuiteEvery so the frame found is one that the suite would have analysed. If no frame
  // passes, a failure is added and 0 is returned.
  for (long f = 0; f < sceneFrameCount(p); f += kSuiteEvery)
    if (accept(truthAt(sc, f))) return f;
  ADD_FAILURE() << "no such frame in " << sc.name;
  return 0;
}

TEST(SuiteMeasure, WarningInTimeIsTheFirstWithAVehicleWithinSixtyMetres) {
  const SuiteScenario& sc = scenarioNamed("fcw-stopped");  // warn before a true TTC of 2.1 s
  const long far = 0;  // the stopped car is 100 m ahead
  // early is the first analysed frame with a true TTC under 2.5 s. late is the first under 2.0 s,
  // which is past the 2.1 s deadline.
  const long early = firstFrame(sc, [](const SceneTruth& t) { return t.ttc > 0 && t.ttc < 2.5; });
  const long late = firstFrame(sc, [](const SceneTruth& t) { return t.ttc > 0 && t.ttc < 2.0; });
  struct Case {
    const char* what;
    std::vector<ReplayRow> rows;
    bool warned, inTime;
    long falseWarnings;
  };
  const Case cases[] = {
      {"no warning", {row(far), row(early)}, false, false, 0},
      {"in time", {row(far), row(early, 2.4f)}, true, true, 0},
      {"too late", {row(early), row(late, 1.9f)}, true, false, 0},
      {"warning with the car beyond 60 m is false and not the warning",
       {row(far, 2.0f), row(late, 1.9f)}, true, false, 1},
      {"an impactTime above the threshold is no warning", {row(early, 2.6f)}, false, false, 0},
      {"a negative impactTime is no warning", {row(early, -1.0f)}, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is measured as a single run of seed 1 made of the case's rows.
    const RunMeasure m = measureRun(sc, {1, c.rows});
    EXPECT_EQ(m.warned, c.warned);
    EXPECT_EQ(m.warnedInTime, c.inTime);
    EXPECT_EQ(m.falseWarnings, c.falseWarnings);
    if (m.warned) {
      // In every case that warns, the counted warning is on the last row. So the measured true TTC
      // and impactTime must be that row's.
      EXPECT_NEAR(m.warnTrueTtc, truthAt(sc, c.rows.back().frame).ttc, 1e-9);
      EXPECT_NEAR(m.warnImpactTime, c.rows.back().values[kResImpactTime], 1e-6);
    }
  }
  // A lead at the ego's speed (not closing) before the braking: a warning
  // then comes before any true TTC.
  const SuiteScenario& braking = scenarioNamed("fcw-braking");
  // A warning at frame 3, while the lead still matches the ego's speed, counts as in time. Its
  // true TTC is reported as negative.
  const RunMeasure m = measureRun(braking, {1, {row(3, 2.0f)}});
  EXPECT_TRUE(m.warnedInTime);
  EXPECT_LT(m.warnTrueTtc, 0.0);
}

TEST(SuiteMeasure, FirstLdwIsTheWheelsDistanceToTheLineItDriftsOver) {
  const SuiteScenario& right = scenarioNamed("drift-right-solid-0.4");
  const SuiteScenario& left = scenarioNamed("drift-left-dashed-0.4");
  // Walks every frame, not only analysed ones, to find the first frame where the wheel on the
  // drift side (the left one when driftSide is negative) is nearer the line than d. It returns -1
  // if there is none.
  auto wheelBelow = [](const SuiteScenario& sc, double d) {
    SceneParams p = sc.params;
    for (long f = 0; f < sceneFrameCount(p); ++f) {
      const SceneTruth t = sceneTruth(p, sceneStateAt(p, f));
      if ((sc.driftSide < 0 ? t.wheelLeft : t.wheelRight) < d) return f;
    }
    return -1L;
  };
  struct Case {
    const SuiteScenario& sc;
    double wheelBelow;  // the first ldw comes when the wheel is this near
    bool withinIso;
  };
  const Case cases[] = {
      {right, 0.9, false},   // before the drift: too early
      {right, 0.5, true},    {left, 0.5, true},  {right, 0.0, true},
      {left, -0.25, true},   {right, -0.35, false},  // past the latest line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sc.name << " at " << c.wheelBelow << " m");
    const long f = wheelBelow(c.sc, c.wheelBelow);
    ASSERT_GE(f, 0);
    const SceneTruth t = truthAt(c.sc, f);
    // A first ldw of -7 at frame f is followed by another ldw of 9. The measure must keep the
    // first value and count both frames, and it must take the wheel distance at frame f.
    const RunMeasure m = measureRun(c.sc, {1, {row(0), row(f, 0.0f, -7), row(f + 3, 0.0f, 9)}});
    EXPECT_TRUE(m.ldwRaised);
    EXPECT_EQ(m.ldwValue, -7);
    EXPECT_EQ(m.ldwFrames, 2);
    EXPECT_NEAR(m.ldwWheelDistance, c.sc.driftSide < 0 ? t.wheelLeft : t.wheelRight, 1e-9);
    EXPECT_EQ(ldwWithinIsoLines(m), c.withinIso);
  }
  // A run without any ldw is neither raised nor within the ISO lines.
  const RunMeasure none = measureRun(right, {1, {row(0), row(3)}});
  EXPECT_FALSE(none.ldwRaised);
  EXPECT_FALSE(ldwWithinIsoLines(none));
}

TEST(SuiteExpectation, CountsRunsAndFrames) {
  // Seven runs of 100 frames each, 700 frames in all.
  std::vector<RunMeasure> runs(7);
  for (RunMeasure& m : runs) m.frames = 100;
  for (int i = 0; i < 5; ++i) runs[i].warnedInTime = true;
  std::string account;
  // Five of the seven runs warned in time, which meets a requirement of five. The account must say
  // "5 of 7".
  EXPECT_TRUE(meetsExpectation({"x", SuiteCheck::WarnedInTime, 5, true}, runs, account));
  EXPECT_NE(account.find("5 of 7"), std::string::npos) << account;
  EXPECT_FALSE(meetsExpectation({"x", SuiteCheck::WarnedInTime, 6, true}, runs, account));
  // Fewer runs than needed never pass.
  EXPECT_FALSE(meetsExpectation({"x", SuiteCheck::NoFalseWarning, 7, true},
                                std::vector<RunMeasure>(runs.begin(), runs.begin() + 3), account));
  // One false warning in any single run fails NoFalseWarning across seven runs.
  runs[2].falseWarnings = 1;
  EXPECT_FALSE(meetsExpectation({"x", SuiteCheck::NoFalseWarning, 7, true}, runs, account));
  // A vehicle on 1% of all frames is allowed, on more is not.
  runs[0].withVehicle = 7;
  // 7 frames with a vehicle out of 700 is exactly 1% and passes. The extra frame below makes 8 of
  // 700, which is over 1% and fails.
  EXPECT_TRUE(meetsExpectation({"x", SuiteCheck::FewVehicles, 0, true}, runs, account));
  runs[1].withVehicle = 1;
  EXPECT_FALSE(meetsExpectation({"x", SuiteCheck::FewVehicles, 0, true}, runs, account));
  // Both lines on 90% of frames.
  for (RunMeasure& m : runs) m.withLanes = 90;
  // 90 of 100 frames with both lines in each run passes. One run with 89 fails it.
  EXPECT_TRUE(meetsExpectation({"x", SuiteCheck::LanesFound, 7, true}, runs, account));
  runs[6].withLanes = 89;
  EXPECT_FALSE(meetsExpectation({"x", SuiteCheck::LanesFound, 7, true}, runs, account));
}

std::vector<SuiteRun> sampleRuns() {
  // Two seeds, each with rows at frames 0 and 3. Seed 1 has a warning row and an ldw row, and seed
  // 2 only the default values.
  std::vector<SuiteRun> runs = {{1, {row(0, 2.25f), row(3, 0.0f, 4)}}, {2, {row(0), row(3)}}};
  // A value with more digits checks that reading back keeps float precision.
  runs[0].rows[0].values[kResDistance] = 23.456789f;
  runs[0].rows[1].values[kResCarX] = 361.0f;
  // A NaN field checks that NaN is written, read back and compared as equal to NaN.
  runs[1].rows[1].values[kResRelativeSpeed] = std::nanf("");
  return runs;
}

TEST(SuiteGoldenFile, TextAndCompressedFileReadBackTheSameRuns) {
  const std::vector<SuiteRun> runs = sampleRuns();
  // The golden text starts with two comment lines, the scenario name and the recorded-at string,
  // then the column header.
  const std::string text = goldenText("sample", "abc123", runs);
  EXPECT_EQ(text.rfind("# velmora suite golden results: sample\n# recorded at: abc123\n"
                       "seed,frame,isNight,distance,impactTime,relativeSpeed,carX,horizonX,"
                       "horizonY,laneLeftX,laneRightX,bottomY,skipFrame,ldw\n",
                       0),
            0u)
      << text;
  const TempFolder dir;
  std::string error;
  ASSERT_TRUE(writeGolden(dir.file("sample.csv.gz"), text, error)) << error;
  std::vector<SuiteRun> back;
  ASSERT_TRUE(readGolden(dir.file("sample.csv.gz"), back, error)) << error;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].seed, 2u);
  // With partial set to false, every golden row must be present and equal.
  const GoldenDiff d = compareGolden(runs, back, false);
  EXPECT_TRUE(d.same()) << formatGoldenDiff("sample", d, 5);
  EXPECT_FLOAT_EQ(back[0].rows[0].values[kResDistance], 23.456789f);
  EXPECT_TRUE(std::isnan(back[1].rows[1].values[kResRelativeSpeed]));
  // The same runs give the same bytes: a regenerated golden that did not
  // change shows no change.
  ASSERT_TRUE(writeGolden(dir.file("again.csv.gz"), text, error)) << error;
  // Writing the same text twice must give byte-identical files.
  EXPECT_EQ(fileText(dir.file("sample.csv.gz")), fileText(dir.file("again.csv.gz")));
}

TEST(SuiteGoldenFile, DamagedOrMissingGoldenIsAnError) {
  const TempFolder dir;
  std::vector<SuiteRun> runs;
  std::string error;
  EXPECT_FALSE(readGolden(dir.file("missing.csv.gz"), runs, error));
  EXPECT_NE(error.find("missing.csv.gz"), std::string::npos) << error;
  const std::string header =
      "seed,frame,isNight,distance,impactTime,relativeSpeed,carX,horizonX,horizonY,laneLeftX,"
      "laneRightX,bottomY,skipFrame,ldw\n";
  // Each text is refused: an empty text, only a comment, a short header, a row with 13 fields, a
  // non-numeric ldw, a negative seed, a fractional frame, and a header with the lane columns
  // swapped.
  for (const std::string& text :
       {std::string(), std::string("# only a comment\n"), std::string("seed,frame\n1,0\n"),
        header + "1,0,0,0,0,0,0,0,0,0,0,0,0\n", header + "1,0,0,0,0,0,0,0,0,0,0,0,0,x\n",
        header + "-1,0,0,0,0,0,0,0,0,0,0,0,0,0\n", header + "1,2.5,0,0,0,0,0,0,0,0,0,0,0,0\n",
        std::string("seed,frame,isNight,distance,impactTime,relativeSpeed,carX,horizonX,"
                    "horizonY,laneRightX,laneLeftX,bottomY,skipFrame,ldw\n")}) {
    EXPECT_FALSE(parseGolden(text, runs, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  // Not a gzip file: read as it stands, so a hand-edited plain file is read
  // too; garbage is refused.
  dir.writeText("plain.csv.gz", header + "1,0,0,0,0,0,0,0,0,0,0,0,0,0\n");
  EXPECT_TRUE(readGolden(dir.file("plain.csv.gz"), runs, error)) << error;
  // The explicit length keeps the embedded zero byte. The file starts like a gzip stream but is
  // not one, and must be refused rather than read as text.
  dir.writeText("junk.csv.gz", std::string("\x1f\x8b\x08\x00garbage", 11));
  EXPECT_FALSE(readGolden(dir.file("junk.csv.gz"), runs, error));
}

TEST(SuiteGoldenFile, ComparisonHoldsEachFieldToItsTolerance) {
  struct Case {
    const char* what;
    int field;
    float change;
    bool same;
  };
  // The cases bracket each tolerance. A distance 0.5 cm off is the same and 5 cm off differs. carX
  // 1 pixel off is the same and 2 pixels off differs. Any change in ldw or isNight differs.
  const Case cases[] = {
      {"distance within a centimetre", kResDistance, 0.005f, true},
      {"distance 5 cm off", kResDistance, 0.05f, false},
      {"impactTime 0.02 s off", kResImpactTime, 0.02f, false},
      {"carX a pixel off", kResCarX, 1.0f, true},
      {"carX two pixels off", kResCarX, 2.0f, false},
      {"ldw one off", kResLdw, 1.0f, false},
      {"isNight flipped", kResIsNight, 1.0f, false},
      {"NaN where a number was", kResLaneLeftX, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SuiteRun> now = sampleRuns();
    // Every case changes the second row of seed 1, which is frame 3.
    float& v = now[0].rows[1].values[c.field];
    // The NaN case replaces the value, because adding NaN would give NaN anyway and hide the
    // intent.
    v = std::isnan(c.change) ? c.change : v + c.change;
    const GoldenDiff d = compareGolden(sampleRuns(), now, false);
    EXPECT_EQ(d.same(), c.same);
    // Two runs of two rows give 4 compared rows, whether or not a field differs.
    EXPECT_EQ(d.rowsCompared, 4);
    EXPECT_EQ(d.fieldMismatches[c.field], c.same ? 0 : 1);
    if (!c.same) {
      ASSERT_EQ(d.lines.size(), 1u);
      // Each difference line names the seed, the frame and the field.
      EXPECT_NE(d.lines[0].find("seed 1 frame 3 " + std::string(resultNames()[c.field])),
                std::string::npos)
          << d.lines[0];
      EXPECT_NE(formatGoldenDiff("sample", d, 5).find(resultNames()[c.field]), std::string::npos);
    }
  }
  // A NaN in both is the same.
  EXPECT_TRUE(compareGolden(sampleRuns(), sampleRuns(), false).same());
}

TEST(SuiteGoldenFile, PartialRunsMissNoGoldenRowsButExtraRowsDiffer) {
  const std::vector<SuiteRun> golden = sampleRuns();
  const std::vector<SuiteRun> firstSeed = {golden[0]};
  // As a partial run, seed 2's golden rows are not missed.
  EXPECT_TRUE(compareGolden(golden, firstSeed, true).same());
  const GoldenDiff full = compareGolden(golden, firstSeed, false);
  EXPECT_FALSE(full.same());
  // As a full run, seed 2's two golden rows count as missing.
  EXPECT_EQ(full.missingRows, 2);
  std::vector<SuiteRun> extra = golden;
  extra[0].rows.push_back(row(6));
  // An extra row at frame 6, which the golden lacks, differs even in a partial comparison and
  // counts as one in missingRows.
  const GoldenDiff d = compareGolden(golden, extra, true);
  EXPECT_FALSE(d.same());
  EXPECT_EQ(d.missingRows, 1);
}

// The command: a golden that differs fails with the field named, a missing
// golden fails and is not written, and partial runs never become goldens.
TEST(SuiteCommand, ComparesWithGoldensAndNeverWritesPartialOnes) {
  const TempFolder dir;
  const SuiteScenario& sc = scenarioNamed("empty");
  std::vector<SuiteRun> runs = {runSuiteScenario(sc, suiteSeed(0), 2)};
  ASSERT_EQ(runs[0].rows.size(), 2u);
  // The stored golden gets a changed horizonY on its second row, so the engine's own results
  // differ from it in just that field.
  runs[0].rows[1].values[kResHorizonY] += 5.0f;
  std::string error;
  ASSERT_TRUE(writeGolden(dir.file(goldenFileName("empty")), goldenText("empty", "", runs), error));

  SuiteOptions o;
  o.scenarios = {"empty"};
  o.seeds = 1;
  // Matches the two rows recorded, so only the changed field differs.
  o.maxRows = 2;
  o.goldenDir = dir.path();
  o.diffPath = dir.file("diff.txt");
  o.progress = false;
  std::ostringstream out, err;
  // A difference ends the command with status 1.
  EXPECT_EQ(runSuite(o, kSuiteSignals, out, err), 1) << err.str();
  EXPECT_NE(out.str().find("empty: 2 frames compared, differences: horizonY 1"), std::string::npos)
      << out.str();
  EXPECT_NE(fileText(dir.file("diff.txt")).find("empty: seed 1 frame 3 horizonY"),
            std::string::npos);
  // The summary table shows dashes for this scenario's measures.
  EXPECT_NE(out.str().find("| empty | - | - |"), std::string::npos) << out.str();

  o.scenarios = {"empty-night"};
  std::ostringstream out2, err2;
  EXPECT_EQ(runSuite(o, kSuiteSignals, out2, err2), 1);
  EXPECT_NE(out2.str().find("cannot read golden results"), std::string::npos) << out2.str();
  // A missing golden fails with status 1 and is never created by the comparison.
  EXPECT_FALSE(std::ifstream(dir.file(goldenFileName("empty-night"))).good());

  o.goldenDir.clear();
  o.writeGoldenDir = dir.path();
  std::ostringstream out3, err3;
  // One seed and two rows are a partial run, so writing goldens from it is refused with status 2.
  EXPECT_EQ(runSuite(o, kSuiteSignals, out3, err3), 2);
  EXPECT_NE(err3.str().find("every seed and every frame"), std::string::npos) << err3.str();

  o.writeGoldenDir.clear();
  // A pattern that matches scenarios, together with an unknown name, is refused with status 2 and
  // names the unknown one.
  o.scenarios = {"drift-*", "nowhere"};
  std::ostringstream out4, err4;
  EXPECT_EQ(runSuite(o, kSuiteSignals, out4, err4), 2);
  EXPECT_NE(err4.str().find("no scenario nowhere"), std::string::npos) << err4.str();
}

TEST(SuiteCommand, ADifferenceFileThatIsAGoldenIsRefusedBeforeAnythingIsWritten) {
  const TempFolder dir;
  const SuiteScenario& sc = scenarioNamed("empty");
  const std::vector<SuiteRun> runs = {runSuiteScenario(sc, suiteSeed(0), 2)};
  std::string error;
  const std::string golden = dir.file(goldenFileName("empty"));
  ASSERT_TRUE(writeGolden(golden, goldenText("empty", "", runs), error));
  const std::string before = fileText(golden);
  // A symbolic link to the golden tests that the same-file check follows links.
  std::filesystem::create_symlink(golden, dir.file("diff-link.txt"));
  struct Case {
    const char* name;
    std::string diff, goldenDir, writeGoldenDir;
  };
  // Each diff path reaches the golden file by a different path: the path itself, through the link,
  // and a path with "/./" while that golden is being written.
  const Case cases[] = {
      {"the golden compared with", golden, dir.path(), ""},
      {"a link to it", dir.file("diff-link.txt"), dir.path(), ""},
      {"a golden being written", dir.path() + "/./" + goldenFileName("empty"), "", dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuiteOptions o;
    o.scenarios = {"empty"};
    // The writing case uses every seed and every row, so the refusal can only come from the diff
    // path and not from the check against partial runs.
    o.seeds = c.writeGoldenDir.empty() ? 1 : kSuiteSeeds;
    o.maxRows = c.writeGoldenDir.empty() ? 2 : -1;
    o.goldenDir = c.goldenDir;
    o.writeGoldenDir = c.writeGoldenDir;
    o.diffPath = c.diff;
    o.progress = false;
    std::ostringstream out, err;
    EXPECT_EQ(runSuite(o, kSuiteSignals, out, err), 2);
    EXPECT_NE(err.str().find("is the same file as"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("--diff " + c.diff), std::string::npos) << err.str();
    // The error is a single line that ends with its only newline.
    EXPECT_EQ(err.str().find('\n'), err.str().size() - 1);
    // The golden's bytes are unchanged, which shows the refusal came before anything was written.
    EXPECT_EQ(fileText(golden), before);
  }
}

}  // namespace
}  // namespace velmora
