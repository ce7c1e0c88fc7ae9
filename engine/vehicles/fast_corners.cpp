// FAST-9 corners of the road window: from just above the lanes' meeting
// point (or from 5/8 of the picture down without lanes) to 40 rows above the
// bottom, kept within 140 columns of the meeting column. Both vehicle
// detectors count them on a candidate's body.

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "engine/primitives/distance_model.h"
#include "engine/vehicles/shadow_detector.h"

namespace {

constexpr int kFastThreshold = 30;
constexpr int kRowsAboveMeeting = 5;
constexpr int kRowsAboveBottom = 40;
constexpr int kColumnReach = 140;
constexpr int kCircleRadius = 3;  // the segment test's circle: no corner nearer the border
constexpr int kColumnMargin = 10;
static_assert(kColumnMargin >= kCircleRadius, "the search window must lie inside the picture");
constexpr int kFewestRows = 2 * kCircleRadius + 1;

}  // namespace

void shadowDetector::getFastPointsCur(unsigned char* image, int w, int h, IpointCur* out,
                                      int& count) {
  count = 0;
  if (image == nullptr || out == nullptr || w <= 0 || h <= 0) return;
  const int s = scale;

  // Window: rows r0 .. h - 41, the whole width.
  int r0, c;
  if (topY > 0.0f) {
    r0 = s * truncToInt(topY - static_cast<float>(kRowsAboveMeeting));
    c = truncToInt(topX * static_cast<float>(s));
  } else {
    r0 = truncToInt(h * 0.625 - kRowsAboveMeeting);
    c = w / 2;
  }
  // A meeting point near the top would start the window above the picture.
  r0 = std::max(r0, 0);
  const int rows = h - r0 - kRowsAboveBottom;
  const int firstColumn = std::max(kColumnMargin, c - kColumnReach);
  const int endColumn = std::min(c + kColumnReach, w - kColumnMargin);
  // The segment test needs its circle inside the window; a meeting point
  // near the bottom or far to a side leaves nothing to look at.
  if (rows < kFewestRows || endColumn <= firstColumn) return;

  // Only the kept columns are searched: without non-maximum suppression a
  // corner depends on its own circle alone, so the window needs the circle's
  // radius beyond them on either side and no more. The margins keep that
  // inside the picture.
  const int windowLeft = firstColumn - kCircleRadius;
  const int windowColumns = endColumn + kCircleRadius - windowLeft;
  const cv::Mat window(rows, windowColumns, CV_8UC1,
                       image + static_cast<size_t>(r0) * w + windowLeft, static_cast<size_t>(w));
  std::vector<cv::KeyPoint> found;
  cv::FAST(window, found, kFastThreshold, false, cv::FastFeatureDetector::TYPE_9_16);

  // Corners in the column range and off the window's 3-pixel border, in row
  // order then column order, so the 3000 kept are the same on every run.
  std::vector<std::pair<int, int>> kept;  // (row, column) in the window
  kept.reserve(found.size());
  for (const cv::KeyPoint& k : found) {
    const int x = windowLeft + truncToInt(k.pt.x), y = truncToInt(k.pt.y);
    if (x < firstColumn || x >= endColumn) continue;
    if (y < kCircleRadius || y > rows - 1 - kCircleRadius) continue;
    kept.emplace_back(y, x);
  }
  std::sort(kept.begin(), kept.end());
  for (const auto& [y, x] : kept) {
    if (count >= kPointLimit) break;
    IpointCur& p = out[count];
    p.x = static_cast<float>(x);
    p.y = static_cast<float>(y + r0);
    p.spare = 0.0f;
    ++count;
  }
}
