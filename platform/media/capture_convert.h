#ifndef VELMORA_PLATFORM_CAPTURE_CONVERT_H
#define VELMORA_PLATFORM_CAPTURE_CONVERT_H

// Brings a picture of any size and layout to the phone camera's frame: 960x540
// BGRA, as the capture session delivers it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/media/capture_source.h"

namespace velmora {

// Focal length, in camera pixels, that the engine's distance model assumes:
// (record width 720 + width offset 240, twice the 120-column crop) * 0.5 /
// 0.506. That is about 949 pixels at the camera's 960 columns, a horizontal
// view of about 53.7 degrees.
constexpr double kModelFocalPx = (720.0 + 240.0) * 0.5 / 0.506;

// Horizontal view, in degrees, of a 960-wide camera with the model's focal
// length.
double modelFieldOfViewDegrees();

// The part of the camera frame the driving screen hands the engine: 720
// columns of rows 136-539.
constexpr int kEngineFrameWidth = 720;
constexpr int kEngineFrameHeight = 404;

// Camera pixels per picture pixel when a `width`-column picture is brought to
// the camera frame (see convertToCameraFrame for `fovDegrees`).
double cameraScale(int width, double fovDegrees);

// The scale, in eighths (1..8), a JPEG `width` columns wide is decoded at:
// the smallest that keeps it at least as wide as it is brought to in the
// camera frame, so that only scaling down is left; 8 when it is narrower.
int decodeEighths(int width, double fovDegrees);

// Whether a `width` x `height` picture can fill the engine's frame: the
// picture must be at least that large, and so must the picture once scaled to
// the camera's view. Otherwise the engine would analyse a frame blown up from
// a few pixels, or one made mostly of padding. False with a one-line reason.
bool pictureFillsEngineFrame(int width, int height, double fovDegrees, std::string& error);

// Converts `height` rows of `width` pixels at `data` (rows `stride` bytes apart;
// `channels` 1 = gray, 3 = B,G,R, 4 = B,G,R,A; 8 bits each) into `out`:
// - fovDegrees == 0: scaled to 960 columns keeping the aspect ratio;
// - fovDegrees > 0: scaled so that its focal length becomes the model's, which
//   centre-crops a wider view (and pads a narrower one);
// then centre-cropped or padded with black to 540 rows (and 960 columns).
// Alpha comes out 255. Returns false with a one-line reason on bad input
// (empty picture, unsupported channels, stride too small, field of view
// outside (0, 180)).
bool convertToCameraFrame(const uint8_t* data, int width, int height, int channels,
                          size_t stride, double fovDegrees, CaptureFrame& out,
                          std::string& error);

// The last step of convertToCameraFrame, for a picture already brought to
// the camera's view (scaled by cameraScale) in B, G, R, A: centred in the
// frame, cropped to it or padded with opaque black. Alpha comes out 255.
void placeInCameraFrame(const uint8_t* bgra, int width, int height, size_t stride,
                        CaptureFrame& out);

}  // namespace velmora

#endif
