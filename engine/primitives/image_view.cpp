/*
 * Builds views onto caller-owned pixel buffers, writes single bytes through them, walks straight
 * segments, and draws debug lines and boxes into a 32-bit colour picture. The half gray view
 * reaches the full buffer by shifting each coordinate left by one, so one buffer serves both
 * resolutions without copying. Drawing obeys the shared drawOnImage switch and skips points
 * outside the picture.
 */
#include "engine/primitives/image_view.h"

#include <cstdlib>

#include "engine/primitives/buffer_access.h"

using velmora::clampIndex;
using velmora::inRange;

bool drawOnImage = false;

MyRect createRect(int x, int y, int width, int height) {
  return MyRect{x, y, width, height};
}

CmpIplImage makeFullView(unsigned char* data, int w, int h, int bytesPerPixel) {
  CmpIplImage v{};
  v.widthStep = w * bytesPerPixel;
  v.fullWidthStep = w * bytesPerPixel;
  v.width = w;
  v.height = h;
  v.bytesPerPixel = bytesPerPixel;
  v.fullWidth = w;
  v.fullHeight = h;
  v.shift = 0;
  v.imageData = data;
  return v;
}

CmpIplImage makeHalfGrayView(unsigned char* data, int w, int h) {
  CmpIplImage v{};
  v.width = w / 2;
  v.height = h / 2;
  v.bytesPerPixel = 1;
  // For example, a 640 x 480 buffer gives a 320 x 240 view, and its pixel (10, 5) is byte 640 * 10
  // + 20 = 6420 of the buffer.
  v.shift = 1;
  v.widthStep = w / 2;
  v.fullWidthStep = 2 * (w / 2);
  v.fullWidth = 2 * (w / 2);
  v.fullHeight = 2 * (h / 2);
  v.imageData = data;
  return v;
}

void setGrayAt(const CmpIplImage& v, int x, int y, unsigned char value) {
  if (!inRange(x, v.width) || !inRange(y, v.height)) return;
  // grayAt clamps a point outside the view, but here such a point writes nothing.
  v.imageData[static_cast<long>(v.fullWidthStep) * (static_cast<long>(y) << v.shift) +
              static_cast<long>(v.bytesPerPixel) * (static_cast<long>(x) << v.shift)] = value;
}

void setByteAt(const CmpIplImage& v, int x, int y, int c, unsigned char value) {
  if (!inRange(x, v.width) || !inRange(y, v.height) || !inRange(c, v.bytesPerPixel))
    return;
  v.imageData[static_cast<long>(y) * v.widthStep +
              static_cast<long>(x) * v.bytesPerPixel + c] = value;
}

LineItr::LineItr(int width_, int x1_, int y1_, int x2_, int y2_)
    : index(0), x(0), y(0), done(false), width(width_), x1(x1_), y1(y1_),
      x2(x2_), y2(y2_), stepX(0), stepY(0), fx(0), fy(0), xMajor(true) {
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  // The axis with the larger span is major and moves by exactly 1 per step; the other moves by the
  // slope. Equal spans go x-major. For example, (0, 0) to (4, 2) gives steps 1 and 0.5 and visits
  // (1, 0), (2, 1), (3, 1).
  if (std::abs(dx) < std::abs(dy)) {
    xMajor = false;
    stepX = static_cast<float>(dx) / static_cast<float>(std::abs(dy));
    stepY = static_cast<float>(dy) / static_cast<float>(std::abs(dy));
  } else {
    xMajor = true;
    // Here a dx of 0 means dy is 0 too. Both steps stay 0, the first point is the start, and the
    // walk is done at once.
    if (dx != 0) {
      stepX = static_cast<float>(dx) / static_cast<float>(std::abs(dx));
      stepY = static_cast<float>(dy) / static_cast<float>(std::abs(dx));
    }
  }
  fx = static_cast<float>(x1) + stepX;
  fy = static_cast<float>(y1) + stepY;
  x = static_cast<int>(fx);
  y = static_cast<int>(fy);
  index = y * width + x;
  // Adjacent end points, such as (0, 0) to (1, 0), give a walk that is done before any point is
  // used.
  done = xMajor ? (x == x2) : (y == y2);
}

LineItr::LineItr(int width_, Pixel start, Pixel end)
    : LineItr(width_, start.x, start.y, end.x, end.y) {}

bool LineItr::next() {
  if (done) return false;
  fx += stepX;
  fy += stepY;
  x = static_cast<int>(fx);
  y = static_cast<int>(fy);
  // Only the major coordinate is compared, and index stays on the last point before the end.
  if (xMajor ? (x == x2) : (y == y2)) {
    done = true;
    return false;
  }
  index = y * width + x;
  return true;
}

namespace {

void plot(unsigned int* picture, int rowLength, int height, long x, long y,
          unsigned int colour) {
  if (x < 0 || y < 0 || x >= rowLength || y >= height) return;
  picture[y * rowLength + x] = colour;
}

}  // namespace

void drawLine(unsigned int* picture, int rowLength, int x1, int y1, int x2,
              int y2, unsigned int colour, int scale, int height) {
  if (!drawOnImage || picture == nullptr) return;
  long X1 = x1, Y1 = y1, X2 = x2, Y2 = y2, len = rowLength;
  if (scale > 1) {
    X1 *= scale;
    Y1 *= scale;
    X2 *= scale;
    Y2 *= scale;
    len *= scale;
  }
  const int row = static_cast<int>(len);
  // The longer span drives the loop, and both end points are drawn. The other coordinate comes
  // from integer division truncating toward zero, so (0, 0) to (4, 2) plots y = 0, 0, 1, 1, 2.
  if (std::labs(Y1 - Y2) < std::labs(X1 - X2)) {
    const long s = X2 < X1 ? -1 : 1;
    long k = 0;
    for (long x = X1;; x += s, ++k) {
      plot(picture, row, height, x, Y1 + (k * s * (Y2 - Y1)) / (X2 - X1), colour);
      if (x == X2) break;
    }
  } else {
    // In this branch Y1 == Y2 means a single point, which draws nothing; returning here also keeps
    // the divisor below from being zero.
    if (Y1 == Y2) return;
    const long s = Y2 < Y1 ? -1 : 1;
    long k = 0;
    for (long y = Y1;; y += s, ++k) {
      plot(picture, row, height, X1 + (k * s * (X2 - X1)) / (Y2 - Y1), y, colour);
      if (y == Y2) break;
    }
  }
}

void drawRect(unsigned int* picture, int rowLength, const MyRect& box,
              unsigned int colour, int height) {
  if (!drawOnImage || picture == nullptr) return;
  const long x = box.x, y = box.y, w = box.width, h = box.height;
  // Top and bottom run from x to x + w - 2, and the sides from y to y + h - 2. Together they reach
  // every corner except (x + w - 1, y + h - 1).
  for (long c = x; c <= x + w - 2; ++c) {
    plot(picture, rowLength, height, c, y, colour);
    plot(picture, rowLength, height, c, y + h - 1, colour);
  }
  for (long r = y; r <= y + h - 2; ++r) {
    plot(picture, rowLength, height, x, r, colour);
    plot(picture, rowLength, height, x + w - 1, r, colour);
  }
}

void drawRect(unsigned int* picture, int rowLength, int x1, int y1, int x2,
              int y2, unsigned int colour, int height) {
  if (!drawOnImage || picture == nullptr) return;
  // Edges stop at x2 - 1 and y2 - 1. When x2 < x1 or y2 < y1, the matching runs draw nothing.
  for (long c = x1; c <= static_cast<long>(x2) - 1; ++c) {
    plot(picture, rowLength, height, c, y1, colour);
    plot(picture, rowLength, height, c, y2, colour);
  }
  for (long r = y1; r <= static_cast<long>(y2) - 1; ++r) {
    plot(picture, rowLength, height, x1, r, colour);
    plot(picture, rowLength, height, x2, r, colour);
  }
}
