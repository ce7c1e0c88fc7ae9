#ifndef VELMORA_ENGINE_PRIMITIVES_CAR_LIGHT_H
#define VELMORA_ENGINE_PRIMITIVES_CAR_LIGHT_H

// One light blob found by the light stage. Kept with the primitives because
// the distance helpers order lights and every layer above may hold them.
struct carLight {
  int x, y, width, height;
  unsigned char red;
  short partner;
  unsigned char ignore;
  unsigned char confirmed;
};

#endif
