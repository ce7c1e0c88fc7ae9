#ifndef VELMORA_PLATFORM_VIDEO_FILE_H
#define VELMORA_PLATFORM_VIDEO_FILE_H

// A recorded video read with FFmpeg's libraries: the size of its frames is
// taken from the stream itself (what the decoder will decode, whatever the
// container says) before a frame is decoded, and one above the limit is
// refused; frames are brought to the camera shape in the decoder's own colour
// conversion.

#include <memory>
#include <string>

#include "platform/media/capture_opencv.h"
#include "platform/media/capture_source.h"

namespace velmora {

// The largest frame a video may have: 4K as phones and dashcams record it
// (4096x2160, 8.8 million pixels). The decoder holds several frames of this
// size (the ones later frames refer to, and one in flight per decoding
// thread), so 8K, four times as many pixels, would need about a gigabyte.
constexpr PictureLimit kVideoFrameLimit{4096, 2160};

// Null with a one-line reason when the file cannot be read as a video or its
// frames are larger than kVideoFrameLimit.
std::unique_ptr<CaptureSource> openVideoStream(const std::string& path, double fovDegrees,
                                               std::string& error);

}  // namespace velmora

#endif
