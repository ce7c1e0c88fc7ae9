#include "engine/primitives/components.h"

void initComps(int, int) {}
