#ifndef VELMORA_ENGINE_VEHICLES_LIGHT_GEOMETRY_H
#define VELMORA_ENGINE_VEHICLES_LIGHT_GEOMETRY_H

// Small box measures shared by the car identifier's files.

#include "engine/primitives/car_light.h"
#include "engine/primitives/image_view.h"

inline MyRect boxOf(const carLight& l) {
  return MyRect{l.x, l.y, l.width, l.height};
}
inline int rightOf(const MyRect& b) { return b.x + b.width - 1; }
inline int bottomOf(const MyRect& b) { return b.y + b.height - 1; }
inline int centreX(const MyRect& b) { return b.x + b.width / 2; }
inline int centreY(const MyRect& b) { return b.y + b.height / 2; }

// (larger / smaller width) x (larger / smaller height) + 1 in single
// precision: 2 for equal sizes. A side of 0 or less counts as 1, so a
// degenerate box is a poor match instead of a division by zero.
float sizeMismatch(const MyRect& a, const MyRect& b);

// Smaller over larger, double precision; 0 when either is not positive.
double widthRatio(int a, int b);

// Overlap of the closed intervals [a1, a2] and [b1, b2].
inline int intervalOverlap(int a1, int a2, int b1, int b2) {
  return (a2 < b2 ? a2 : b2) - (a1 > b1 ? a1 : b1) + 1;
}

// Light k is a further light of the pair (n, m): neither of its blobs, nor a
// blob that belongs with one of them.
bool isFurtherLight(const carLight* lights, int k, int n, int m);

// Some further light of the pair (n, m) lies inside the car box `r`.
bool furtherLightInside(const carLight* lights, int count, int n, int m, const MyRect& r);

// The part of `box` inside a width x height picture (width or height 0 when
// nothing is left).
MyRect clipBox(const MyRect& box, int width, int height);

#endif
