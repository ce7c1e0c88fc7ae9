#ifndef VELMORA_TOOLS_ANNOTATE_H
#define VELMORA_TOOLS_ANNOTATE_H

// Draws what the engine found onto the camera frame for the annotated video.

#include <opencv2/core.hpp>

#include "engine/primitives/image_view.h"
#include "tools/replay.h"

namespace velmora {

// `frame` is the 960x540 BGRA camera frame; engine coordinates are those of
// the analysed picture, which starts at camera column `cropX` and row 136.
// `carBox` is the engine's box of the followed car, or null.
void annotateFrame(cv::Mat& frame, const ReplayRow& row, int cropX, const MyRect* carBox);

}  // namespace velmora

#endif
