/*
 * Gives setRedLightCount a body that accepts the level and keeps nothing.
 */
#include "engine/vehicles/red_light_model.h"

void setRedLightCount(int) {}
