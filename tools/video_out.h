#ifndef VELMORA_TOOLS_VIDEO_OUT_H
#define VELMORA_TOOLS_VIDEO_OUT_H

#include <memory>
#include <string>

#include "platform/opencv_io.h"

namespace velmora {

// A video being written; null when none is (OpenCV's writer, loaded only
// when a video is written).
using VideoOut = std::unique_ptr<platform::OpencvVideoWriter>;

// Opens a 960x540 colour video for writing; the container follows the name
// (.mp4, .m4v, .mov: MPEG-4; .avi: Motion JPEG). False with a one-line reason
// when the name or the folder is unusable (or the writer cannot be loaded).
bool openVideoOut(VideoOut& writer, const std::string& path, double fps,
                  std::string& error);

// Writes a 960x540 BGRA frame.
void writeBgraFrame(VideoOut& writer, const unsigned char* bgra);

// Closes the video and reads it back. The writer reports no failed write (a
// full disk, a device that takes nothing), so a file that does not open or
// holds fewer than the `frames` written is the failure, with a one-line
// reason.
bool closeVideoOut(VideoOut& writer, const std::string& path, long frames,
                   std::string& error);

}  // namespace velmora

#endif
