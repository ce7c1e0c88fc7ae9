/*
 * Maintains the global road tables that many tests of the frame read. initAreaOfInterest fills the
 * area of interest, a funnel that widens from the top row down to the hood row. buildLanes,
 * reached through the two setLanesOfInterest calls, fills one lanes table from a left, a right and
 * a top point given at half resolution. Each row gets its two line columns, and each column gets
 * the last row at which either line crosses it. The query functions read these tables through
 * lanesAt, which clamps both indices, so a query only reflects the lanes set most recently.
 * resetSceneTablesState zeroes everything.
 */
#include "engine/primitives/scene_tables.h"

#include <algorithm>
#include <limits>

#include "engine/primitives/buffer_access.h"
#include "engine/primitives/distance_model.h"

using velmora::clampIndex;
using velmora::inRange;
using velmora::tableRow;

int areaOfInterest[kSceneRows][4];
int lanesOfInterest[kSceneRows][4];
int lanesOfInterestCur[kSceneRows][4];
int centerOfInterest = 0;
int widthOffset = 0;

namespace {

// Left 1000 above right -1000, so no column falls between them and inLane is false on an empty
// row; a column's right-line row of -1000 makes lineRowsAt fail.
const int kEmptyEntry[4] = {1000, -1000, 1000, -1000};

// Out-of-table writes are dropped, as the header promises.
void setEntry(int (*table)[4], int index, int k, int v) {
  if (inRange(index, kSceneRows)) table[index][k] = v;
}

void emptyLanes(int (*table)[4]) {
  for (int i = 0; i < kSceneRows; ++i)
    std::copy(kEmptyEntry, kEmptyEntry + 4, table[i]);
}

// Doubles the inputs to full resolution, then intersects each line with every row. Example: top
// (200,100) and left (100,240) become (400,200) and (200,480). gL = -280/200 = -1.4 and cL = 480 +
// 280 = 760, so row 300 gets left x = (300-760)/-1.4 = 328.
void buildLanes(int (*table)[4], float lx, float ly, float rx, float ry,
                float tx, float ty, int end) {
  emptyLanes(table);
  lx *= 2.0f;
  ly *= 2.0f;
  rx *= 2.0f;
  ry *= 2.0f;
  tx *= 2.0f;
  ty *= 2.0f;
  // The negated test also leaves the table empty when ty is NaN.
  if (!(ty > 0.0f)) return;
  // A top row past the table leaves every row below it outside the table
  // too; holding it there keeps T + 1 and T + 2 within int range.
  const int T = std::min(truncToInt(ty), kSceneRows);
  const int topX = truncToInt(tx);
  setEntry(table, T, 0, topX);
  setEntry(table, T, 1, topX);
  // Equal x would divide by zero in the slopes below; only the top entry is kept.
  if (tx == rx || tx == lx) return;
  const float gR = (ty - ry) / (tx - rx);
  const float gL = (ty - ly) / (tx - lx);
  const float cR = ry - rx * gR;
  const float cL = ly - lx * gL;
  // Rows past the tables would only be dropped; stop at the last one.
  const int last = std::min(end, kSceneRows - 1);
  // A zero slope (a horizontal line) would divide by zero, so the rows stay empty. The column pass
  // below still runs on those empty rows.
  if (gR != 0.0f && gL != 0.0f) {
    for (int i = std::max(T + 1, 0); i <= last; ++i) {
      table[i][0] = truncToInt((static_cast<float>(i) - cL) / gL);
      table[i][1] = truncToInt((static_cast<float>(i) - cR) / gR);
    }
  }
  auto clampColumn = [](int v) { return std::min(std::max(v, 1), 999); };
  // Builds the inverse table: between rows i-1 and i, a line sweeps a span of columns, and each of
  // them gets row i. Later rows overwrite earlier ones, so a column keeps the lowest crossing.
  // Clamping to 1..999 keeps table[c] inside the array.
  for (int i = std::max(T + 2, 1); i <= last; ++i) {
    const int Lp = clampColumn(table[i - 1][0]);
    const int Lc = clampColumn(table[i][0]);
    if (Lc <= Lp)
      for (int c = Lc; c <= Lp; ++c) table[c][2] = i;
    const int Rp = clampColumn(table[i - 1][1]);
    const int Rc = clampColumn(table[i][1]);
    if (Rp <= Rc)
      for (int c = Rp; c <= Rc; ++c) table[c][3] = i;
  }
}

// Rows outside 1..478 never count as in the lane, whatever the table holds.
bool inLane(const int (*table)[4], int x, int row) {
  if (row < 1 || row > 478) return false;
  return lanesAt(table, row, 0) <= x && x <= lanesAt(table, row, 1);
}

}  // namespace

int lanesAt(const int (*table)[4], int index, int k) {
  return tableRow(&table[0][0], kSceneRows, 4, index)[clampIndex(k, 4)];
}

// Rows top..bottom-1 follow s = ((h-r)/(h-top))^2, shrinking from 1 at the top. Example: w=640,
// h=480, cx=320, top=200 gives half=40; row 200 is 280..360. Row 340 has s=0.25, giving outer
// 70..570 and inner 195..445, halfway to the centre. Row `top` is zeroed first and then refilled
// when it lies below `bottom`.
void initAreaOfInterest(int w, int h, int cx, int top, int bottom) {
  centerOfInterest = cx;
  if (top >= 0)
    for (int r = 0; r <= std::min(top, kSceneRows - 1); ++r)
      std::fill(areaOfInterest[r], areaOfInterest[r] + 4, 0);
  const int span = h - top;
  // h equal to top would divide by zero, so only the zeroing runs.
  if (span != 0) {
    const int half = w / 16;
    const int first = std::max(top, 0);
    const int last = std::min(bottom, kSceneRows);
    for (int r = first; r < last; ++r) {
      const float q = static_cast<float>(h - r) / static_cast<float>(span);
      const float s = q * q;
      int* e = areaOfInterest[r];
      e[0] = truncToInt(static_cast<float>(cx - half) * s);
      e[1] = truncToInt(static_cast<float>(cx + half) +
                        static_cast<float>(w - (cx + half)) * (1.0f - s));
      e[2] = cx + (e[0] - cx) / 2;
      e[3] = cx + (e[1] - cx) / 2;
    }
  }
  for (int r = std::max(bottom, 0); r < kSceneRows; ++r)
    std::fill(areaOfInterest[r], areaOfInterest[r] + 4, 0);
}

// Draws only when the drawing flag is set. It draws a tick down from the horizon point, the top
// and bottom edges, and segments between adjacent rows for the outer and inner boundaries. The
// inner ones are recomputed as in initAreaOfInterest.
void drawAreaOfInterest(unsigned int* picture, int rowLength, int cx, int top,
                        int bottom, int tick, int height) {
  if (!drawOnImage || picture == nullptr) return;
  const unsigned int c = 0xff0000ffu;
  auto line = [&](int x1, int y1, int x2, int y2) {
    drawLine(picture, rowLength, x1, y1, x2, y2, c, 1, height);
  };
  line(cx, top, cx, top + tick);
  line(areaAt(top, 0), top, areaAt(top, 1), top);
  for (int r = top; r + 1 <= bottom - 1; ++r) {
    for (int k = 0; k < 2; ++k) {
      const int o0 = areaAt(r, k), o1 = areaAt(r + 1, k);
      line(o0, r, o1, r + 1);
      line(cx + (o0 - cx) / 2, r, cx + (o1 - cx) / 2, r + 1);
    }
  }
  line(areaAt(bottom - 1, 0), bottom - 1, areaAt(bottom - 1, 1), bottom - 1);
}

void setLanesOfInterest(float lx, float ly, float rx, float ry, float tx,
                        float ty, int end) {
  buildLanes(lanesOfInterest, lx, ly, rx, ry, tx, ty, end);
}

void setLanesOfInterestCur(float lx, float ly, float rx, float ry, float tx,
                           float ty, int end) {
  buildLanes(lanesOfInterestCur, lx, ly, rx, ry, tx, ty, end);
}

bool isInLaneOfInterest(int x, int row) { return inLane(lanesOfInterest, x, row); }
bool isInLaneOfInterestCur(int x, int row) {
  return inLane(lanesOfInterestCur, x, row);
}

int getLaneOfInterest(int row, int k) {
  return lanesAt(lanesOfInterest, row, k == 1 ? 1 : 0);
}

int getLaneOfInterestX(int column, int k) {
  return lanesAt(lanesOfInterest, column, k == 1 ? 3 : 2);
}

// Example: lane 200..400 at the row and x=250 gives 50, the distance to the nearer line. -9999
// marks a row past 0..480 or a column outside the lane.
float DistLaneOfInterest(int x, int row) {
  if (row < 0 || row > 480) return -9999.0f;
  const int l = lanesAt(lanesOfInterest, row, 0);
  const int r = lanesAt(lanesOfInterest, row, 1);
  if (x < l || x > r) return -9999.0f;
  return static_cast<float>(std::min(x - l, r - x));
}

namespace {
// Rows at which the left line passes the box's left column and the right
// line its right column; false when either line never reaches it.
bool lineRowsAt(const MyRect& box, int& L, int& R) {
  L = getLaneOfInterestX(box.x, 0);
  if (L < 0) return false;
  R = getLaneOfInterestX(box.x + box.width - 1, 1);
  return R >= 0;
}
}  // namespace

// 1 only when neither top corner lies in the lane and the farther line row exceeds 60% of the
// width, computed in integers. Example: width 50 gives a limit of 30, so a line row 40 below the
// top gives 1.
int distanceFromLane(const MyRect& box, int flag) {
  if (flag == -1) return 0;
  int L, R;
  if (!lineRowsAt(box, L, R)) return 0;
  if (isInLaneOfInterest(box.x, box.y) ||
      isInLaneOfInterest(box.x + box.width - 1, box.y))
    return 0;
  const float below = static_cast<float>(std::max(L - box.y, R - box.y));
  return below > static_cast<float>((6 * box.width) / 10) ? 1 : 0;
}

float distanceFromLaneD(const MyRect& box, int flag) {
  if (flag == -1) return 0.0f;
  int L, R;
  if (!lineRowsAt(box, L, R)) return 0.0f;
  return static_cast<float>(std::max(L - box.y, R - box.y));
}

// Saturated: twice a caller's crop may not fit an int.
void setWidthOffset(int cropWidth) {
  widthOffset = static_cast<int>(std::min<long long>(
      std::max<long long>(2LL * cropWidth, std::numeric_limits<int>::min()),
      std::numeric_limits<int>::max()));
}
// Halving gives back the crop width, or half the saturated value.
int getWidthOffset() { return widthOffset / 2; }

void resetSceneTablesState() {
  // As at process start: all zero until the engine object empties the lanes.
  for (int i = 0; i < kSceneRows; ++i) {
    std::fill(areaOfInterest[i], areaOfInterest[i] + 4, 0);
    std::fill(lanesOfInterest[i], lanesOfInterest[i] + 4, 0);
    std::fill(lanesOfInterestCur[i], lanesOfInterestCur[i] + 4, 0);
  }
  centerOfInterest = 0;
  widthOffset = 0;
}
