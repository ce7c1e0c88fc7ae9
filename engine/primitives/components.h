#ifndef VELMORA_ENGINE_PRIMITIVES_COMPONENTS_H
#define VELMORA_ENGINE_PRIMITIVES_COMPONENTS_H

// Fills the component pool for images of width x height.
void initComps(int width, int height);

#endif
