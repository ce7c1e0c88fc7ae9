#ifndef VELMORA_PLATFORM_VIDEO_FILE_H
#define VELMORA_PLATFORM_VIDEO_FILE_H

// A recorded video read with FFmpeg's libraries: the size of its frames is
// taken from the stream itself (what the decoder will decode, whatever the
// container says) before a frame is decoded, and one above the limit is
// refused; frames are brought to the camera shape in the decoder's own colour
// conversion.

#include <chrono>
#include <functional>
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

// The clock that times a video's opening, which is given up after
// kVideoOpeningSeconds (a test's clock makes a slow file).
using VideoClock = std::function<std::chrono::steady_clock::time_point()>;
constexpr int kVideoOpeningSeconds = 20;

// Null with a one-line reason when the file cannot be read as a video, its
// frames are larger than kVideoFrameLimit, or it is not open in time.
// A signal that stops the opening is told as one in `failure`.
std::unique_ptr<CaptureSource> openVideoStream(
    const std::string& path, double fovDegrees, platform::Failure& failure,
    VideoClock clock = [] { return std::chrono::steady_clock::now(); });
std::unique_ptr<CaptureSource> openVideoStream(
    const std::string& path, double fovDegrees, std::string& error,
    VideoClock clock = [] { return std::chrono::steady_clock::now(); });

}  // namespace velmora

#endif
