#include "engine/frame/engine_reset.h"

#include "engine/primitives/engine_clock.h"
#include "engine/primitives/image_view.h"

void engineReset() {
  // One line per module that keeps state between frames.
  drawOnImage = false;
  useSystemClock();
}
