#ifndef VELMORA_ENGINE_VEHICLES_PICTURE_STRETCH_H
#define VELMORA_ENGINE_VEHICLES_PICTURE_STRETCH_H

// The light stage's stretched copy of the colour frame: B, G and R of every
// pixel through the brightness curve (expArray). The alpha byte is never
// read, so the work picture's own is left as it was. Every pixel's colour is
// written, since the tracers and the later passes may read anywhere.
//
// Pictures are 32-bit words of B, G, R, A bytes; `pixels` words are read from
// `frame` and written to `work` (the two must not overlap). expArray must be
// built first (initExpArray).

// The fastest form this processor runs; every form writes the same bytes.
void stretchPicture(const unsigned int* frame, unsigned int* work, long pixels);

// The reference: one pixel at a time, three table reads a pixel.
void stretchPictureScalar(const unsigned int* frame, unsigned int* work, long pixels);

// Sixteen pixels at a time with byte permutes over the whole table held in
// four registers (x86-64 with AVX-512 VBMI). Returns false, writing nothing,
// on a processor without them.
bool stretchPictureWide(const unsigned int* frame, unsigned int* work, long pixels);

#endif
