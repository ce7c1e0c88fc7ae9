#ifndef VELMORA_APP_DRIVING_CONSIDERED_FRAMES_H
#define VELMORA_APP_DRIVING_CONSIDERED_FRAMES_H

// The driving screen looks at one camera frame in three (0, 3, 6, ...): its
// capture step drops the others at once, before any work, and only those it
// looks at reach the frame step, the movie and the screen's pictures. A
// picture of the screen a drive saves is named after its camera frame.

#include <string>

constexpr long kConsideredFrameEvery = 3;

// Whether the capture step looks at the camera frame counted `frame` (from 0).
constexpr bool isConsideredFrame(long frame) { return frame % kConsideredFrameEvery == 0; }

// "drive-00090.png": the picture of the screen at camera frame `frame` (0 or
// more), its number at least five digits long.
std::string screenPictureName(long frame);

// The camera frame whose picture screenPictureName names `name`, or -1 when
// it names none (another name, another spelling of the number).
long screenPictureFrame(const std::string& name);

#endif
