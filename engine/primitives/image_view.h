#ifndef VELMORA_ENGINE_PRIMITIVES_IMAGE_VIEW_H
#define VELMORA_ENGINE_PRIMITIVES_IMAGE_VIEW_H

// The engine's smallest shared vocabulary: a view onto a pixel buffer that
// reads one buffer at full or half resolution without copying, integer boxes
// and points, a straight-line walker, and debug drawing into the colour frame.

#include "engine/primitives/buffer_access.h"

// A view onto caller-owned pixels; the caller fills every field.
struct CmpIplImage {
  int widthStep;      // bytes per row of the view read directly
  int fullWidthStep;  // bytes per row of the underlying buffer
  int width;          // view width, pixels
  int height;         // view height, rows
  int bytesPerPixel;  // 1 gray, 4 B,G,R,A (5 for the shadow detector's view)
  int fullWidth;      // width << shift
  int fullHeight;     // height << shift
  int shift;          // log2 of the subsampling: 0 full, 1 half resolution
  unsigned char* imageData;
};

struct MyRect {
  int x, y, width, height;
};

struct Pixel {
  int x, y;
};

MyRect createRect(int x, int y, int width, int height);

// A full-resolution view of a w x h buffer of `bytesPerPixel`-byte pixels.
CmpIplImage makeFullView(unsigned char* data, int w, int h, int bytesPerPixel);
// A half-resolution view of a full-size w x h gray buffer (every second pixel
// of every second row).
CmpIplImage makeHalfGrayView(unsigned char* data, int w, int h);

// Reads through a view. Coordinates outside the view take the nearest pixel
// inside it; writes outside are dropped.
//
// Subsampled rule (gray reads of the component measures): byte at
// imageData + fullWidthStep * (y << shift) + bytesPerPixel * (x << shift).
// Both readers sit in every pixel loop: defined here, so they inline.
inline unsigned char grayAt(const CmpIplImage& v, int x, int y) {
  const long cx = velmora::clampIndex(x, v.width);
  const long cy = velmora::clampIndex(y, v.height);
  return v.imageData[v.fullWidthStep * (cy << v.shift) +
                     v.bytesPerPixel * (cx << v.shift)];
}
// Direct rule (colour reads): the pixel's first byte at
// imageData + y * widthStep + x * bytesPerPixel; for 4-byte pixels B, G, R, A.
inline const unsigned char* colorAt(const CmpIplImage& v, int x, int y) {
  const long cx = velmora::clampIndex(x, v.width);
  const long cy = velmora::clampIndex(y, v.height);
  return v.imageData + cy * v.widthStep + cx * v.bytesPerPixel;
}
// Writes the byte grayAt reads (subsampled rule); dropped outside the view.
void setGrayAt(const CmpIplImage& v, int x, int y, unsigned char value);
// Writes one byte (channel c) of the pixel at (x, y) by the direct rule.
void setByteAt(const CmpIplImage& v, int x, int y, int c, unsigned char value);

// One walk along a straight segment of a row-major image. The walk starts one
// step past (x1, y1) and ends when the major coordinate reaches the end
// point's; neither end point is handled.
struct LineItr {
  int index;  // y * width + x of the current point
  int x, y;
  bool done;
  int width;
  int x1, y1, x2, y2;
  float stepX, stepY;
  float fx, fy;
  bool xMajor;

  LineItr(int width, int x1, int y1, int x2, int y2);
  LineItr(int width, Pixel start, Pixel end);

  // Moves to the next point; returns false (and sets done) when the walk has
  // reached its end instead.
  bool next();
};

// Debug drawing switch; every drawing function returns at once while false.
extern bool drawOnImage;

// Colours are 32-bit words 0xAARRGGBB stored as is. `rowLength` is pixels
// per row and `height` the picture's rows: points outside are skipped.
// Coordinates are at working resolution: with scale > 1 they (and the row
// length) are multiplied by it; the height is the full picture's.
void drawLine(unsigned int* picture, int rowLength, int x1, int y1, int x2,
              int y2, unsigned int colour, int scale, int height);
// Box outline; the bottom-right corner pixel is not drawn.
void drawRect(unsigned int* picture, int rowLength, const MyRect& box,
              unsigned int colour, int height);
// Outline between two corners; the corner (x2, y2) is not drawn.
void drawRect(unsigned int* picture, int rowLength, int x1, int y1, int x2,
              int y2, unsigned int colour, int height);

#endif
