#include "tools/truth.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/temp_folder.h"

namespace velmora {
namespace {

SceneTruth truthRow(long frame, double distance, double ttc, double left, double right) {
  SceneTruth t;
  t.frame = frame;
  t.time = frame / 30.0;
  t.egoSpeedKmh = 72;
  t.distance = distance;
  t.ttc = ttc;
  if (distance > 0) {
    t.leadX = 400;
    t.leadY = 250;
    t.leadW = 60;
    t.leadH = 50;
  }
  t.laneLeftX = left;
  t.laneRightX = right;
  t.horizonX = 479.5;
  t.horizonY = 269.5;
  return t;
}

ReplayRow result(long frame, float distance, float impact, float left, float right,
                 float hx = -1, float hy = -1) {
  ReplayRow r;
  r.frame = frame;
  r.time = frame / 30.0;
  r.speedKmh = 72;
  for (float& v : r.values) v = 0;
  r.values[kResDistance] = distance;
  r.values[kResImpactTime] = impact;
  r.values[kResLaneLeftX] = left;
  r.values[kResLaneRightX] = right;
  r.values[kResHorizonX] = hx;
  r.values[kResHorizonY] = hy;
  return r;
}

// Four analysed frames against five truth rows, crop-x 120: lane columns in
// the analysed picture are 120 left of the camera's.
TEST(TruthCompare, TinyHandMadeDrive) {
  const std::vector<SceneTruth> truth = {
      truthRow(0, 30.0, 5.0, 75.0, 884.0), truthRow(3, 25.0, 3.0, 75.0, 884.0),
      truthRow(6, 15.0, 2.0, 75.0, 884.0), truthRow(9, -1.0, -1.0, 80.0, 890.0),
      truthRow(12, 8.0, 1.0, 80.0, 890.0)};
  const std::vector<ReplayRow> results = {
      result(0, 33.0f, 0.0f, -45.0f, 760.0f, 360.0f, 134.0f),  // left exact, right 4 px off
      result(3, 0.0f, 0.0f, -1.0f, 766.0f, 356.0f, 130.0f),    // missed; right 2 px off
      result(6, 13.5f, 2.4f, -40.0f, -1.0f),                    // warns first here
      result(9, 12.0f, 1.9f, -40.0f, 770.0f),                   // a vehicle that is not there
      result(20, 5.0f, 1.0f, 0.0f, 0.0f),                       // no truth for it
  };
  const TruthReport r = compareWithTruth(truth, results, 120);
  EXPECT_EQ(r.framesCompared, 4);
  EXPECT_EQ(r.leftFound, 3);
  EXPECT_NEAR(r.leftMeanAbsError, (0.0 + 5.0 + 0.0) / 3.0, 1e-6);
  EXPECT_EQ(r.rightFound, 3);
  EXPECT_NEAR(r.rightMeanAbsError, (4.0 + 2.0 + 0.0) / 3.0, 1e-6);
  EXPECT_EQ(r.horizonFound, 2);
  EXPECT_NEAR(r.horizonMeanAbsErrorX, (0.5 + 3.5) / 2.0, 1e-6);
  EXPECT_NEAR(r.horizonMeanAbsErrorY, (0.5 + 3.5) / 2.0, 1e-6);
  EXPECT_EQ(r.leadFrames, 3);
  EXPECT_EQ(r.leadFound, 2);
  EXPECT_EQ(r.phantomFrames, 1);
  ASSERT_EQ(r.bands.size(), 5u);
  EXPECT_EQ(r.bands[0].frames, 0);  // 0-10 m: frame 12 was never analysed
  EXPECT_EQ(r.bands[1].frames, 1);  // 10-20 m: 13.5 for 15
  EXPECT_NEAR(r.bands[1].meanAbsError, 1.5, 1e-6);
  EXPECT_NEAR(r.bands[1].meanRelError, 0.1, 1e-6);
  EXPECT_EQ(r.bands[2].frames, 1);  // 20-40 m: 33 for 30
  EXPECT_NEAR(r.bands[2].meanAbsError, 3.0, 1e-6);
  EXPECT_NEAR(r.bands[2].meanRelError, 0.1, 1e-6);
  ASSERT_TRUE(r.warned);
  EXPECT_EQ(r.warnFrame, 6);
  EXPECT_NEAR(r.warnImpactTime, 2.4, 1e-6);
  EXPECT_NEAR(r.warnTruthTtc, 2.0, 1e-9);
  EXPECT_NEAR(r.warnTruthDistance, 15.0, 1e-9);

  const std::string text = formatTruthReport(r);
  EXPECT_NE(text.find("frame 6"), std::string::npos) << text;
  EXPECT_NE(text.find("2.00 s at 15.0 m"), std::string::npos) << text;
}

TEST(TruthCompare, ImpactTimeOfExactlyTheLimitWarnsAndNothingElseDoes) {
  const std::vector<SceneTruth> truth = {truthRow(0, 20, 4, 0, 0), truthRow(1, 20, 4, 0, 0),
                                         truthRow(2, 20, -1, 0, 0)};
  TruthReport none = compareWithTruth(truth, {result(0, 20, 2.6f, -1, -1), result(1, 20, 0, -1, -1)}, 0);
  EXPECT_FALSE(none.warned);
  EXPECT_NE(formatTruthReport(none).find("never"), std::string::npos);
  TruthReport at = compareWithTruth(truth, {result(0, 20, 3, -1, -1), result(2, 20, 2.5f, -1, -1)}, 0);
  ASSERT_TRUE(at.warned);
  EXPECT_EQ(at.warnFrame, 2);
  EXPECT_NE(formatTruthReport(at).find("not closing"), std::string::npos);
}

TEST(TruthFile, ReadsWhatTheSceneWrites) {
  SceneParams p;
  ASSERT_TRUE(scenePreset("fcw-slower", p));
  std::string csv = sceneTruthHeader() + "\n";
  for (long f = 0; f < 4; ++f) csv += sceneTruthRow(sceneTruth(p, sceneStateAt(p, f))) + "\n";
  std::vector<SceneTruth> rows;
  std::string error;
  ASSERT_TRUE(parseTruth(csv, rows, error)) << error;
  ASSERT_EQ(rows.size(), 4u);
  const SceneTruth want = sceneTruth(p, sceneStateAt(p, 3));
  EXPECT_EQ(rows[3].frame, 3);
  EXPECT_NEAR(rows[3].distance, want.distance, 1e-3);
  EXPECT_NEAR(rows[3].ttc, want.ttc, 1e-3);
  EXPECT_EQ(rows[3].leadW, want.leadW);
  EXPECT_NEAR(rows[3].laneRightX, want.laneRightX, 0.01);
}

TEST(TruthFile, WindowsLineEndsAndSpacedFieldsReadTheSame) {
  // A truth file saved by a spreadsheet: CR LF line ends, blanks after the
  // commas, columns in another order; saved as "CSV UTF-8", a byte order
  // mark before the header; as "CSV (Macintosh)", a CR alone ends a line;
  // as "Unicode Text", UTF-16 with its mark; by a German or French
  // spreadsheet, with semicolons, decimal commas and quoted names.
  const std::string text =
      "time, frame ,ego_speed_kmh,distance,ttc,lead_x,lead_y,lead_w,lead_h,lane_left_x,"
      "lane_right_x,horizon_x,horizon_y\r\n"
      "0.1, 3 ,72,20.5,-1,1,2,3,4,5.5,6,7,8\r\n";
  std::string mac = text;
  mac.erase(std::remove(mac.begin(), mac.end(), '\n'), mac.end());
  std::string semicolons = text;
  for (char& c : semicolons) c = c == ',' ? ';' : c == '.' ? ',' : c;
  semicolons = "\"time\";\" frame \"" + semicolons.substr(semicolons.find(" frame ") + 7);
  std::string unicode = "\xFF\xFE";
  for (char c : text) unicode += std::string{c, '\0'};
  TempFolder dir;
  dir.writeText("truth.csv", "\xEF\xBB\xBF" + text);
  dir.writeText("unicode.txt", unicode);
  const struct {
    const char* form;
    const char* file;  // read from this file, else parsed from `text`
    std::string text;
  } forms[] = {{"text", nullptr, text},
               {"CR alone", nullptr, mac},
               {"semicolons", nullptr, semicolons},
               {"file with a byte order mark", "truth.csv", ""},
               {"UTF-16 file", "unicode.txt", ""}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.form);
    std::vector<SceneTruth> rows;
    std::string error;
    ASSERT_TRUE(form.file ? loadTruth(dir.file(form.file), rows, error)
                          : parseTruth(form.text, rows, error))
        << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].frame, 3);
    EXPECT_DOUBLE_EQ(rows[0].time, 0.1);
    EXPECT_DOUBLE_EQ(rows[0].distance, 20.5);
    EXPECT_DOUBLE_EQ(rows[0].laneLeftX, 5.5);
    EXPECT_DOUBLE_EQ(rows[0].horizonY, 8.0);
  }
}

TEST(TruthFile, MalformedTruthIsRefused) {
  const std::string header = sceneTruthHeader() + "\n";
  for (const std::string& text :
       {std::string(), std::string("frame,time\n0,0\n"), header,
        header + "0,0,72,20,-1,1,2,3,4,5,6,7\n", header + "0,0,72,20,-1,1,2,3,4,5,6,7,x\n",
        header + "-3,0,72,20,-1,1,2,3,4,5,6,7,8\n",
        // A NUL byte, where a number would end; a decimal comma outside
        // quotes in a comma-separated line.
        header + "0,0,72,20,-1,1,2,3,4,5,6,7," + std::string(1, '\0') + "8\n",
        header + "0,0,72,20,-1,1,2,3,4,5,6,7,8" + std::string(20, ',') + "0,5\n"}) {
    std::vector<SceneTruth> rows;
    std::string error;
    EXPECT_FALSE(parseTruth(text, rows, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

}  // namespace
}  // namespace velmora
