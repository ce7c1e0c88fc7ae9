#ifndef VELMORA_TOOLS_TRUTH_H
#define VELMORA_TOOLS_TRUTH_H

// Comparison of a replay's results with the ground truth of a rendered scene.

#include <string>
#include <vector>

#include "scene/scene.h"
#include "tools/replay.h"
#include "tools/track/track.h"

namespace velmora {

// Reads a truth CSV as `velmora scene` writes it. False with a one-line
// reason on a missing or malformed file.
bool loadTruth(const std::string& path, std::vector<SceneTruth>& rows, std::string& error);
bool parseTruth(const std::string& text, std::vector<SceneTruth>& rows, std::string& error);

// The ego speeds of a scene's truth as a speed track, as a drive of the
// scene takes them when no other speed is given.
bool truthSpeeds(const std::vector<SceneTruth>& rows, SpeedTrack& track, std::string& error);

struct DistanceBand {
  double from = 0.0, to = 0.0;  // truth distance range, metres
  long frames = 0;              // frames with both a truth and an engine distance
  double meanAbsError = 0.0;    // metres
  double meanRelError = 0.0;    // share of the truth distance
};

struct TruthReport {
  long framesCompared = 0;
  // Lane columns at the bottom row, camera pixels; only frames where the
  // engine found the line.
  long leftFound = 0, rightFound = 0;
  double leftMeanAbsError = 0.0, rightMeanAbsError = 0.0;
  long horizonFound = 0;
  double horizonMeanAbsErrorX = 0.0, horizonMeanAbsErrorY = 0.0;
  // Frames whose lead vehicle is in the picture, and how many of them the
  // engine gave a distance for.
  long leadFrames = 0, leadFound = 0;
  // Frames where the engine reported a vehicle that the truth does not have.
  long phantomFrames = 0;
  std::vector<DistanceBand> bands;
  // First frame whose impactTime lies in (0, 2.5] s.
  bool warned = false;
  long warnFrame = -1;
  double warnTime = 0.0;
  double warnImpactTime = 0.0;
  double warnTruthTtc = -1.0;  // -1 when the truth is not closing
  double warnTruthDistance = -1.0;
};

// Matches rows by frame index. `cropX` is the camera column the analysed
// picture starts at; the analysed picture's rows start at camera row 136.
TruthReport compareWithTruth(const std::vector<SceneTruth>& truth,
                             const std::vector<ReplayRow>& results, int cropX);

// The report as text, a few lines.
std::string formatTruthReport(const TruthReport& r);

}  // namespace velmora

#endif
