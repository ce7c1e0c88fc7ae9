#ifndef VELMORA_PLATFORM_CAPTURE_OPENCV_H
#define VELMORA_PLATFORM_CAPTURE_OPENCV_H

// Capture sources of files and a camera: recorded video files, read with
// FFmpeg's libraries once their size is checked (video_file.h); pictures (one
// or a folder of them) and a V4L2 camera, read through OpenCV. Each converts
// its frames to the camera shape (capture_convert.h) before handing them out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/capture_source.h"
#include "platform/media/picture_size.h"

namespace velmora {

// Each returns null with a one-line reason when the input cannot be opened.
// A video's opening may also be stopped by a signal, which `failure` tells
// apart from the file's faults.
std::unique_ptr<CaptureSource> openVideoFile(const std::string& path, double fovDegrees,
                                             platform::Failure& failure);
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
// bytes); such a file is never handed to the video reader. False with a
// one-line reason when OpenCV's picture readers cannot be loaded to tell.
bool isPictureFile(const std::string& path, std::string& error);
bool isPictureFile(const std::string& path);

// A picture file is read whole, so that the header checked and the decoder
// see the same bytes; one larger than this is refused unread. No picture
// under the limits below needs more in the formats pictures come in (a
// 50-megapixel camera JPEG is about 20 MB, an uncompressed 16-megapixel BMP
// 48 MB), and the file's bytes and the decoder's memory together keep the
// program under 300 MB.
constexpr uint64_t kMaxPictureFileBytes = 64ull << 20;

// The most pixels a picture's header may announce, by format and by the
// decoder that reads it; refused from the header, before anything is
// decoded. Frames are scaled down to 960x540, so nothing is gained above a
// few megapixels: each limit is what its decoder can hold under the memory
// budget (docs/pictures.md tells why each is what it is).
struct PictureLimit {
  int width = 0;
  int height = 0;
  int64_t pixels() const { return int64_t(width) * height; }
};
PictureLimit pictureLimit(platform::PictureFormat format);
// Any picture the video reader (FFmpeg) decodes, whatever its format.
constexpr PictureLimit kVideoReaderPictureLimit{2560, 1440};

// A JPEG is decoded at the scale the frame needs, never below; working
// memory beyond a few rows is what a progressive or multi-scan one holds of
// its coefficients, and the picture as decoded at that scale is bounded too
// (only extreme shapes, far taller than wide, come near it).
constexpr size_t kMaxJpegDecoderBytes = 64u << 20;
constexpr PictureLimit kMaxDecodedJpeg{3840, 2160};

}  // namespace velmora

#endif
