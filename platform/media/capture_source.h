#ifndef VELMORA_PLATFORM_CAPTURE_SOURCE_H
#define VELMORA_PLATFORM_CAPTURE_SOURCE_H

// Where camera frames come from. On the phone that is the back camera
// delivering 960x540 BGRA frames on the capture queue; here it can also be a
// recorded video, a folder of pictures, one picture or a synthetic scene. Every
// source hands out frames already brought to the camera's shape, so the code
// that copies them into the frame record never sees anything else.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace velmora {

// The camera frame every source delivers.
constexpr int kCameraWidth = 960;
constexpr int kCameraHeight = 540;

struct CaptureFrame {
  int width = 0;
  int height = 0;
  // width * height pixels, rows without padding, bytes B, G, R, A.
  std::vector<uint8_t> bgra;
  // Index of the frame in its source (0, 1, 2, ...), counting every frame the
  // source produced, whether or not the caller looks at it.
  long index = -1;
  // Presentation time from the source's start, in microseconds.
  int64_t timeMicros = 0;
};

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Fills `frame` with the next frame. False at the end of the stream or on a
  // read error; error() then tells which (empty text at a clean end).
  virtual bool next(CaptureFrame& frame) = 0;
  // Passes over the next frame without making it, where that costs less than
  // reading it (a rendered frame left unrendered, a decoded one unconverted):
  // a caller that has fallen behind the road catches up. False when the
  // source cannot, or when that frame is the stream's last (so a stream
  // still ends on its last frame); the caller then reads it with next().
  virtual bool skip() { return false; }
  // Reads the next frame as next() does, but makes its pixels only when its
  // index is a multiple of `every`: for any other frame, `frame` gets the
  // index and time and keeps the pixels it held, and `made` is false. For a
  // caller that looks at one frame in `every`; a source that learns the index
  // only in reading the frame (a video, where damaged frames are counted)
  // still passes over exactly the frames the caller would not look at. Where
  // passing over saves nothing, every frame is made.
  virtual bool nextOneIn(long every, CaptureFrame& frame, bool& made) {
    (void)every;
    made = true;
    return next(frame);
  }
  // Frames per second of the source (the camera rate, not the analysed one).
  virtual double framesPerSecond() const = 0;
  // Number of frames when known in advance, otherwise -1.
  virtual long frameCount() const { return -1; }
  // Frames of the stream that could not be read so far (missing or damaged);
  // the frames after them keep their own index and time.
  virtual long unreadableFrames() const { return 0; }
  // Once the stream has ended: where the source ended before its own length
  // says it should (a file cut short or still being written), a line that
  // says how far it got; empty otherwise.
  virtual std::string endedEarly() const { return ""; }
  // Last error as one line of text, empty when none.
  const std::string& error() const { return failure_.line; }
  // Why next() gave no frame before the stream's end: a fault of the
  // input, or a signal that stopped a read (a picture's decoding); no
  // failure at a clean end.
  const platform::Failure& failure() const { return failure_; }

 protected:
  platform::Failure failure_;
};

enum class CaptureKind { Auto, VideoFile, ImageFolder, SingleImage, Scene, Camera };

struct CaptureOptions {
  CaptureKind kind = CaptureKind::Auto;
  // File, folder, scene name ("scene:NAME" under Auto) or camera device
  // ("/dev/videoN" or "camera:N" under Auto).
  std::string location;
  // Horizontal field of view of the recording camera in degrees; 0 keeps the
  // picture as it is (scaled to the camera's width).
  double fovDegrees = 0.0;
  // Frame rate for sources without their own (pictures); ignored otherwise.
  double framesPerSecond = 30.0;
};

// Opens the source the options describe. On failure returns null and tells
// why in `failure`: a fault with its one-line reason, or a signal that
// stopped the opening (a video's probing).
std::unique_ptr<CaptureSource> openCaptureSource(const CaptureOptions& options,
                                                 platform::Failure& failure);
// The same, for a caller that only tells the line.
std::unique_ptr<CaptureSource> openCaptureSource(const CaptureOptions& options,
                                                 std::string& error);

}  // namespace velmora

#endif
