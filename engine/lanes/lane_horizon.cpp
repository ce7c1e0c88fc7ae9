// Frame start, horizon upkeep and the closing steps of the lane detector.

#include <algorithm>
#include <cstdlib>

#include "engine/primitives/results_data.h"
#include "engine/lanes/find_lanes.h"
#include "engine/lanes/lane_frame.h"
#include "engine/lanes/lane_math.h"
#include "engine/primitives/hood_row.h"
#include "engine/primitives/my_car.h"

// Runs before candidate detection, and the order matters. Counters age first, and the last frame's
// lane geometry is published and turned into the reference point. Horizon corrections follow.
// Last, the pairing radius and a pre-detection snapshot are fixed for the later steps.
void FindLanes::startFrame(LaneFrame& f, int& horizonX, int& horizonY) {
  // The frame's three views.
  f.work = makeHalfGrayView(gray, width, height);
  f.grayFull = makeFullView(gray, width, height, 1);
  f.colour = makeFullView(reinterpret_cast<unsigned char*>(f.frame), width,
                          height, 4);
  f.isNightFrame = isNight;
  f.nightPad = isNight ? 15 : 0;

  // Counters.
  frameCount = std::min(frameCount + 1, 2001);
  if (!departing) lastLdw = 0.0f;
  // A solid track restarts at 1; any other track counts one more frame since it was last solid.
  for (LaneTrack& t : tracks)
    t.framesSinceSolid = t.solid ? 1 : t.framesSinceSolid + 1;
  // Copied before detection rewrites tracks, so the pairing can compare each side's new angle with
  // last frame's.
  prevTracks[0] = tracks[0];
  prevTracks[1] = tracks[1];
  joined[0] = joined[1] = false;
  leftLaneAge += 1;
  rightLaneAge += 1;
  results->ldw = 0;

  // Default and first horizon. A point outside the picture (a caller's
  // garbage seed) counts as none: every scan row hangs on it.
  if (horizonX < 0 || horizonX >= width || horizonY < 0 || horizonY >= height)
    horizonX = -1;
  if (horizonX == -1) {
    horizonX = width / 2;
    // Taken into the picture (and computed wide): a crop that pushes the row
    // outside would become the first horizon for good, and every scan row and
    // the day/night statistics walk down to it.
    const long long row = height * 50LL / 100 - cropHeight / scale;
    // Example: height 480, cropHeight 0 gives row 240. cropHeight 600 at scale 1 gives -360, which
    // is clamped to row 0.
    horizonY = static_cast<int>(
        std::min<long long>(std::max<long long>(row, 0), std::max(height - 1, 0)));
  }
  if (firstFrame) {
    firstHorizon[0] = horizon[0] = horizonY;
    firstHorizon[1] = horizon[1] = horizonX;
    firstFrame = false;
  }

  // Previous lane angles.
  if (topY > 0) {
    f.prevAngleLeft = std::max(1.0f, sideAngle(0));
    f.prevAngleRight = std::max(1.0f, sideAngle(1));
    f.prevAngleMin = std::min(f.prevAngleLeft, f.prevAngleRight);
  } else {
    f.prevAngleMin = 40.0f;
  }

  // Reference point for this frame.
  f.hxHalf = horizonX / 2;
  // topY is in half-resolution work coordinates, so the stored horizon doubles it, while hxHalf
  // and refRow keep the work scale.
  if (topY > 0) {
    publishLanes();
    horizon[0] = laneInt(2.0f * topY);
    horizon[1] = laneInt(2.0f * topX);
    f.hxHalf = laneInt(topX);
    f.refRow = topY;
  } else {
    publishNoLanes();
    f.refRow = static_cast<float>(horizonY / 2);
    if (skyHorizonY > -1) {
      const MyRect& box = car->confirmedCarBox;
      if (box.y > 1) {
        const int c = box.x + box.width / 2;
        // The sign is kept: a car centre to the left of hxHalf always passes, and one to the right
        // passes only within 30 work columns.
        if (c / 2 - f.hxHalf < 30) {
          horizon[1] = c;
          f.hxHalf = c / 2;
        }
      }
      f.refRow = skyHorizonY / 2;
      horizon[0] = laneInt(skyHorizonY);
    }
  }

  // Long without lanes and far from the first horizon: back to it.
  if (framesSinceSide[0] >= 51 && framesSinceSide[1] >= 51 && !(topY > 0) &&
      std::abs(2 * f.hxHalf - firstHorizon[1]) > 150) {
    results->laneLeftX = -1;
    results->laneRightX = -1;
    results->horizonX = firstHorizon[1];
    if (firstHorizon[1] != -1) {
      horizonX = firstHorizon[1];
      horizon[1] = firstHorizon[1];
      f.hxHalf = horizonX / 2;
    }
  }

  // Horizon corrections.
  const int L = framesSinceSide[0];
  const int R = framesSinceSide[1];
  if (topY > 0 && L >= 201 && R >= 201 &&
      std::abs(2 * f.hxHalf - firstHorizon[1]) > 150 &&
      (sideAngle(0) > 40 || sideAngle(1) > 40))
    correctHorizon(f, horizonX, true);
  // After 301 frames with neither side seen, the correction runs with no angle or distance
  // condition.
  if (topY > 0 && L >= 301 && R >= 301) correctHorizon(f, horizonX, true);
  if (topY > 0 && (L > 200 || R > 200)) {
    const float a = sideAngle(0), b = sideAngle(1);
    const float lo = std::min(a, b), hi = std::max(a, b);
    // Example: side angles 20 and 40 give lo 20 < 23 and hi 40 > 35, so the horizon is corrected.
    if (lo < 23 && hi > lo + 15) correctHorizon(f, horizonX, true);
  }
  if (topY > 0 && ((L < 31 && R > 80) || (L >= 31 && (R > 30 || L > 80))) &&
      topY > 195) {
    const float a0 = std::fabs(tracks[0].angle), a1 = std::fabs(tracks[1].angle);
    if ((a0 < 25 && a1 > 30) || (a1 < 25 && a0 > 30))
      correctHorizon(f, horizonX, true);
  }

  // Marking levels age; side counters grow.
  for (int s = 0; s < 2; ++s) {
    // Once a side has gone unseen for more than 14 frames, its level drops by 20 at counts 15, 30,
    // 45 and so on.
    if (framesSinceSide[s] > 14 && framesSinceSide[s] % 15 == 0)
      markLevel[s] -= 20;
    framesSinceSide[s] += 1;
  }

  // Sky horizon while lanes were never seen.
  if (topY > 0) lanesSeen = true;
  // The sky estimate runs only in daylight and only until lanes have been seen once.
  if (!isNight && topY == -1.0f && !lanesSeen) updateSkyHorizon(f, horizonY);

  // Geometry before detection.
  saveLanes(startLanes);

  // Top-point radius of the pairing, from the counter before it grows.
  if (!(topY > 0))
    f.thr2 = 140;
  else if (framesSincePair < 3)
    f.thr2 = 25;
  else if (framesSincePair < 5)
    f.thr2 = 40;
  else if (framesSincePair < 16)
    f.thr2 = 50;
  else
    f.thr2 = 120;

  // The pair counter grows; detection starts from the stored horizon.
  framesSincePair += 1;
  // Detection starts from the stored horizon, which the publishing and corrections above may have
  // moved.
  horizonY = horizon[0];
  horizonX = horizon[1];

  // closeFrame reads the published horizon saved here, and the pairing steps read hadTop and
  // widthBefore.
  f.hadTop = topY > 0;
  f.pubBeforeX = results->horizonX;
  f.pubBeforeY = results->horizonY;
  f.widthBefore = rightX - leftX;
}

// Pulls the working horizon and the top point halfway toward the first horizon. When
// dropWhenOutside is set and the top lands outside the two bottom columns, all lanes and their
// windows are cleared instead.
void FindLanes::correctHorizon(LaneFrame& f, int& horizonX,
                               bool dropWhenOutside) {
  const int c = firstHorizon[1];
  if (c != -1) {
    horizonX = (c + horizonX) / 2;
    horizon[1] = horizonX;
    f.hxHalf = horizonX / 2;
  }
  // Example: topX 100 with firstHorizon[1] 240 gives (100 + 120) / 2 = 110.
  topX = (topX + static_cast<float>(c / 2)) * 0.5f;
  const float r = skyHorizonY > -1 ? skyHorizonY / 2
                                   : static_cast<float>(firstHorizon[0] / 2);
  topY = (topY + r) * 0.5f;
  if (dropWhenOutside && (topX > rightX || topX < leftX)) {
    leftX = rightX = topX = leftY = rightY = topY = -1.0f;
    avgLeftY.clear(avgLeftY.size);
    avgLeftX.clear(avgLeftX.size);
    avgRightY.clear(avgRightY.size);
    avgRightX.clear(avgRightX.size);
    publishNoLanes();
    return;
  }
  // The top windows restart at the corrected point so that older means do not pull it back.
  avgTopX.clear(avgTopX.size);
  avgTopX.push(topX);
  avgTopY.clear(avgTopY.size);
  avgTopY.push(topY);
  publishLanes();
}

void FindLanes::updateSkyHorizon(LaneFrame& f, int horizonY) {
  // Never lowers the estimate. It is then kept between horizonY and height / 1.45 (331 for height
  // 480).
  skyHorizonY = std::max(skyHorizonY, preLaneCenterY(f.colour, horizonY));
  skyHorizonY = static_cast<float>(
      std::min<double>(std::max<float>(skyHorizonY, static_cast<float>(horizonY)),
                       height / 1.45));
  const int y = car->confirmedCarBox.y;
  // A confirmed car box overrides the estimate, placing the sky row above the roof by 10, 20 or 30
  // rows as the roof sits lower. Example: y 90 gives 70.
  if (y >= 2) {
    skyHorizonY = static_cast<float>(y - 10);
    if (y >= 82) skyHorizonY = static_cast<float>(y - 20);
    if (y >= 102) skyHorizonY = static_cast<float>(y - 30);
  }
}

// Looks at every fourth column of the middle third whose first byte (blue) at row a/2 exceeds 140.
// It walks down in steps of 4 until a red-channel edge appears. A column that held at least 4
// bluish samples offers its last row, and the lowest such row is returned (0 if none).
float FindLanes::preLaneCenterY(const CmpIplImage& colour, int a) {
  const int W = colour.width;
  int result = 0;
  if (a <= 0) return 0.0f;
  const int limit = (colour.height * 80) / 100;
  for (int x = W / 3; x < 2 * W / 3; x += 4) {
    if (!(a < height - 1) || colorAt(colour, x, a / 2)[0] <= 140) continue;
    int blue = 0;
    int last = 0;
    for (int r = a / 2; r < limit; r += 4) {
      const unsigned char* p = colorAt(colour, x, r);
      const int up = colorAt(colour, x, r - 2)[2];
      const int down = colorAt(colour, x, r + 2)[2];
      // Stops at the first row where the red values 2 rows above and below differ by 14 or more,
      // so last is the row before that edge.
      if (std::abs(up - down) / 2 >= 7) break;
      if (p[0] > p[2] + 6 && p[0] > p[1] + 10) ++blue;
      last = r;
    }
    if (blue >= 4) result = std::max(result, last);
  }
  return static_cast<float>(result);
}

void FindLanes::closeFrame(LaneFrame& f, int& horizonX, int& horizonY) {
  horizon[0] = horizonY;
  horizon[1] = horizonX;
  // A published horizon below row 1 counts as none, so the values published before detection are
  // restored.
  if (results->horizonY < 1) {
    results->horizonX = f.pubBeforeX;
    results->horizonY = f.pubBeforeY;
  } else if (horizonY - results->horizonY > 49) {
    // After more than 29 frames without a pair, the horizon resets to the first horizon. Without
    // one it falls back to the picture default (640x480 gives 320, 264), or to the long-term top
    // once more than 100 samples exist.
    if (framesSincePair > 29) {
      if (firstHorizon[0] != -1) {
        horizonX = firstHorizon[1];
        horizonY = firstHorizon[0];
      } else if (longTopX.count <= 100) {
        horizonX = width / 2;
        horizonY = height * 55 / 100;
      } else {
        horizonX = laneInt(longTopX.average());
        horizonY = laneInt(longTopY.average());
      }
      avgHorizonY.clear(avgHorizonY.size);
      avgHorizonY.push(static_cast<float>(horizonY));
      avgHorizonX.clear(avgHorizonX.size);
      avgHorizonX.push(static_cast<float>(horizonX));
      correctHorizon(f, horizonX, false);
      horizonY = laneInt(2.0f * topY);
    } else {
      // Follows the published horizon and overwrites the newest window entry, so the window does
      // not gain a sample.
      horizonX = results->horizonX;
      horizonY = results->horizonY;
      replaceNewest(avgHorizonY, static_cast<float>(horizonY));
      replaceNewest(avgHorizonX, static_cast<float>(horizonX));
    }
  } else if (f.accepted) {
    avgHorizonY.push(static_cast<float>(results->horizonY));
    // The night pad (15) is added after averaging, so it never enters the window.
    horizonY = laneInt(avgHorizonY.average() + f.nightPad);
    avgHorizonX.push(static_cast<float>(results->horizonX));
    horizonX = laneInt(avgHorizonX.average());
    horizon[0] = horizonY;
    horizon[1] = horizonX;
    framesSincePair = 0;
  } else if (avgHorizonY.count > 0) {
    // Without any accepted horizon yet the working row is kept: the mean of
    // an empty window (0) would throw the horizon to the top of the picture.
    horizonY = laneInt(avgHorizonY.average() + f.nightPad);
    horizon[0] = horizonY;
    horizon[1] = horizonX;
  }
  if (topY > 0) {
    laneAngle[0] = std::max(1.0f, sideAngle(0));
    laneAngle[1] = std::max(1.0f, sideAngle(1));
  }
}

void replaceNewest(MovingAverage& w, float v) {
  if (w.count <= 0 || w.size <= 0) return;
  // The newest value is taken to sit at slot (count - 1) mod size. Example: count 7, size 5 gives
  // slot 1. An empty window is left unchanged.
  const int i = (w.count - 1) % w.size;
  w.sum -= w.values[i];
  w.total -= w.values[i];
  w.values[i] = v;
  w.sum += v;
  w.total += v;
}
