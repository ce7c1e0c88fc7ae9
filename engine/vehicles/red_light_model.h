#ifndef VELMORA_ENGINE_VEHICLES_RED_LIGHT_MODEL_H
#define VELMORA_ENGINE_VEHICLES_RED_LIGHT_MODEL_H

// Red-pixel level handed between the light stages.
void setRedLightCount(int n);

#endif
