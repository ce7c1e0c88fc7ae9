#ifndef VELMORA_PLATFORM_CAPTURE_OPENCV_H
#define VELMORA_PLATFORM_CAPTURE_OPENCV_H

// Capture sources read through OpenCV: recorded video files, pictures (one or
// a folder of them) and a V4L2 camera. Each converts its frames to the camera
// shape (capture_convert.h) before handing them out.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/capture_source.h"

namespace velmora {

// Each returns null with a one-line reason when the input cannot be opened.
std::unique_ptr<CaptureSource> openVideoFile(const std::string& path, double fovDegrees,
                                             std::string& error);
std::unique_ptr<CaptureSource> openImageFolder(const std::string& path, double fovDegrees,
                                               double framesPerSecond, std::string& error);
std::unique_ptr<CaptureSource> openSingleImage(const std::string& path, double fovDegrees,
                                               double framesPerSecond, std::string& error);
// `device` is a V4L2 index (0 for /dev/video0).
std::unique_ptr<CaptureSource> openCamera(int device, double fovDegrees, std::string& error);

// The picture files of a folder that OpenCV can decode, sorted by name.
std::vector<std::string> listPictures(const std::string& folder);

// Whether `path` is a file that OpenCV takes for a picture (by its first
// bytes); such a file is never handed to the video reader.
bool isPictureFile(const std::string& path);

// A picture announcing more pixels than this is refused from its header,
// before anything is decoded. Frames are scaled down to 960x540, so nothing
// is gained above it; it keeps the 50-megapixel pictures of phone cameras
// and the 61-megapixel ones of full-frame cameras (about 200 MB decoded).
constexpr int64_t kMaxPicturePixels = 8192LL * 8192;

}  // namespace velmora

#endif
