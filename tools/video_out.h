#ifndef VELMORA_TOOLS_VIDEO_OUT_H
#define VELMORA_TOOLS_VIDEO_OUT_H

#include <string>

#include <opencv2/videoio.hpp>

namespace velmora {

// Opens a 960x540 colour video for writing; the container follows the name
// (.mp4, .m4v, .mov: MPEG-4; .avi: Motion JPEG). False with a one-line reason
// when the name or the folder is unusable.
bool openVideoOut(cv::VideoWriter& writer, const std::string& path, double fps,
                  std::string& error);

// Writes a 960x540 BGRA frame.
void writeBgraFrame(cv::VideoWriter& writer, const unsigned char* bgra);

}  // namespace velmora

#endif
