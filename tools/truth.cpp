#include "tools/truth.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "app/driving/frame_record.h"
#include "tools/text/csv_records.h"
#include "tools/track/track.h"

namespace velmora {

namespace {

constexpr double kWarnLimit = 2.5;

// The engine marks a coordinate it did not find with -1; other negative
// columns are real (a lane line crossing the bottom row left of the picture).
bool found(float v) { return v != -1.0f && std::isfinite(v); }

}  // namespace

bool loadTruth(const std::string& path, std::vector<SceneTruth>& rows, std::string& error) {
  std::string text, why;
  if (!readTextFile(path, text, why)) {
    error = "cannot read truth " + path + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  if (!parseTruth(text, rows, why)) {
    error = "bad truth " + path + ": " + why;
    return false;
  }
  return true;
}

bool parseTruth(const std::string& text, std::vector<SceneTruth>& rows, std::string& error) {
  rows.clear();
  // Records as in a track: a spreadsheet's separators, decimal commas and
  // quotes, line ends of any kind.
  TextPieces in(&text);
  CsvRecords csv(in);
  std::vector<std::string> header;
  if (!csv.next(header, error)) {
    if (error.empty()) error = "empty file";
    return false;
  }
  std::map<std::string, size_t> col;
  for (size_t i = 0; i < header.size(); ++i) col[header[i]] = i;
  // The columns read here; a file may hold more (the scene appends the ego's
  // wheels and every vehicle after them).
  const std::vector<std::string> expected = {
      "frame",    "time",   "ego_speed_kmh", "distance",     "ttc",       "lead_x",   "lead_y",
      "lead_w",   "lead_h", "lane_left_x",   "lane_right_x", "horizon_x", "horizon_y"};
  for (const std::string& name : expected) {
    if (!col.count(name)) {
      error = "missing column " + name;
      return false;
    }
  }
  // One value per expected column, however many the header names.
  std::vector<double> v(expected.size());
  std::vector<std::string> f;
  while (csv.next(f, error)) {
    if (!csv.fieldsWithin(f, header.size(), error)) return false;
    for (size_t k = 0; k < expected.size(); ++k) {
      const size_t i = col[expected[k]];
      if (i >= f.size() || !csv.number(f[i], v[k], error)) {
        if (error.empty()) error = "line " + std::to_string(csv.line()) + ": bad " + expected[k];
        return false;
      }
    }
    auto whole = [](double d) {
      return std::fabs(d) < 1e6 ? static_cast<int>(std::lround(d)) : -1;
    };
    SceneTruth t;
    t.frame = std::fabs(v[0]) < 1e12 ? static_cast<long>(std::llround(v[0])) : -1;
    t.time = v[1];
    t.egoSpeedKmh = v[2];
    t.distance = v[3];
    t.ttc = v[4];
    t.leadX = whole(v[5]);
    t.leadY = whole(v[6]);
    t.leadW = whole(v[7]);
    t.leadH = whole(v[8]);
    t.laneLeftX = v[9];
    t.laneRightX = v[10];
    t.horizonX = v[11];
    t.horizonY = v[12];
    if (t.frame < 0) {
      error = "line " + std::to_string(csv.line()) + ": bad frame";
      return false;
    }
    rows.push_back(t);
  }
  if (!error.empty()) return false;
  if (rows.empty()) {
    error = "no rows";
    return false;
  }
  return true;
}

TruthReport compareWithTruth(const std::vector<SceneTruth>& truth,
                             const std::vector<ReplayRow>& results, int cropX) {
  TruthReport r;
  r.bands = {{0, 10}, {10, 20}, {20, 40}, {40, 80}, {80, 1e9}};
  std::map<long, const SceneTruth*> byFrame;
  for (const SceneTruth& t : truth) byFrame[t.frame] = &t;

  double leftSum = 0, rightSum = 0, hxSum = 0, hySum = 0;
  for (const ReplayRow& row : results) {
    const auto it = byFrame.find(row.frame);
    if (it == byFrame.end()) continue;
    const SceneTruth& t = *it->second;
    ++r.framesCompared;
    const float* v = row.values;
    if (found(v[kResLaneLeftX])) {
      ++r.leftFound;
      leftSum += std::fabs(v[kResLaneLeftX] + cropX - t.laneLeftX);
    }
    if (found(v[kResLaneRightX])) {
      ++r.rightFound;
      rightSum += std::fabs(v[kResLaneRightX] + cropX - t.laneRightX);
    }
    if (found(v[kResHorizonX]) && found(v[kResHorizonY])) {
      ++r.horizonFound;
      hxSum += std::fabs(v[kResHorizonX] + cropX - t.horizonX);
      hySum += std::fabs(v[kResHorizonY] + kVLMCropFirstRow - t.horizonY);
    }
    const bool truthLead = t.distance > 0.0 && t.leadW > 0;
    const bool engineLead = v[kResDistance] > 0.0f;
    if (truthLead) {
      ++r.leadFrames;
      if (engineLead) {
        ++r.leadFound;
        for (DistanceBand& b : r.bands) {
          if (t.distance >= b.from && t.distance < b.to) {
            const double e = std::fabs(v[kResDistance] - t.distance);
            ++b.frames;
            b.meanAbsError += e;
            b.meanRelError += e / t.distance;
            break;
          }
        }
      }
    } else if (engineLead) {
      ++r.phantomFrames;
    }
    if (!r.warned && v[kResImpactTime] > 0.0f && v[kResImpactTime] <= kWarnLimit) {
      r.warned = true;
      r.warnFrame = row.frame;
      r.warnTime = row.time;
      r.warnImpactTime = v[kResImpactTime];
      r.warnTruthTtc = t.ttc;
      r.warnTruthDistance = t.distance;
    }
  }
  if (r.leftFound) r.leftMeanAbsError = leftSum / r.leftFound;
  if (r.rightFound) r.rightMeanAbsError = rightSum / r.rightFound;
  if (r.horizonFound) {
    r.horizonMeanAbsErrorX = hxSum / r.horizonFound;
    r.horizonMeanAbsErrorY = hySum / r.horizonFound;
  }
  for (DistanceBand& b : r.bands) {
    if (b.frames) {
      b.meanAbsError /= b.frames;
      b.meanRelError /= b.frames;
    }
  }
  return r;
}

std::string formatTruthReport(const TruthReport& r) {
  std::ostringstream o;
  char buf[256];
  auto pct = [](long a, long b) { return b > 0 ? 100.0 * a / b : 0.0; };
  o << "truth: " << r.framesCompared << " frames compared\n";
  std::snprintf(buf, sizeof buf,
                "  lane columns: left found %.1f%%, mean error %.1f px; right found %.1f%%, "
                "mean error %.1f px\n",
                pct(r.leftFound, r.framesCompared), r.leftMeanAbsError,
                pct(r.rightFound, r.framesCompared), r.rightMeanAbsError);
  o << buf;
  std::snprintf(buf, sizeof buf, "  horizon: found %.1f%%, mean error %.1f px across, %.1f px up\n",
                pct(r.horizonFound, r.framesCompared), r.horizonMeanAbsErrorX,
                r.horizonMeanAbsErrorY);
  o << buf;
  std::snprintf(buf, sizeof buf,
                "  lead vehicle: in view in %ld frames, found in %.1f%% of them; reported "
                "without one in %ld frames\n",
                r.leadFrames, pct(r.leadFound, r.leadFrames), r.phantomFrames);
  o << buf;
  for (const DistanceBand& b : r.bands) {
    if (b.to >= 1e8)
      std::snprintf(buf, sizeof buf, "  distance %3.0f m and more: ", b.from);
    else
      std::snprintf(buf, sizeof buf, "  distance %3.0f-%2.0f m:      ", b.from, b.to);
    o << buf;
    if (b.frames == 0) {
      o << "no frames\n";
    } else {
      std::snprintf(buf, sizeof buf, "%ld frames, mean error %.2f m (%.1f%%)\n", b.frames,
                    b.meanAbsError, 100.0 * b.meanRelError);
      o << buf;
    }
  }
  if (!r.warned) {
    o << "  impactTime never at or below 2.5 s\n";
  } else {
    std::snprintf(buf, sizeof buf,
                  "  first impactTime at or below 2.5 s: frame %ld (%.2f s), impactTime %.2f s, "
                  "truth time to collision ",
                  r.warnFrame, r.warnTime, r.warnImpactTime);
    o << buf;
    if (r.warnTruthTtc > 0.0)
      std::snprintf(buf, sizeof buf, "%.2f s at %.1f m\n", r.warnTruthTtc, r.warnTruthDistance);
    else
      std::snprintf(buf, sizeof buf, "none (not closing)\n");
    o << buf;
  }
  return o.str();
}

bool truthSpeeds(const std::vector<SceneTruth>& rows, SpeedTrack& track, std::string& error) {
  std::string csv = "time,speed (km/h)\n";
  for (const SceneTruth& t : rows) {
    char line[64];
    std::snprintf(line, sizeof line, "%.6f,%.6f\n", t.time, t.egoSpeedKmh);
    csv += line;
  }
  if (track.parseCsv(csv, error)) return true;
  error = "truth speeds: " + error;
  return false;
}

}  // namespace velmora
