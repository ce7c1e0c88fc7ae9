#ifndef VELMORA_PLATFORM_VIDEO_ENCODER_H
#define VELMORA_PLATFORM_VIDEO_ENCODER_H

// One video stream encoded with FFmpeg and muxed into a file, for every
// video the program writes (a command's video, the driving screen's
// movies): BGRA frames converted to the encoder's pixel format, encoded,
// and each packet written as it comes out. A step that fails says which it
// was and FFmpeg's code; each caller tells it in its own words.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace platform {

struct VideoEncoderSettings {
  const char* container = "mp4";  // the muxer's name
  const AVCodec* codec = nullptr;
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  int width = 0, height = 0;
  AVRational timeBase{1, 30};
  AVRational frameRate{30, 1};
  int gopSize = 12;
  int64_t bitRate = 0;   // bits a second; 0: none asked
  int quantiser = 0;     // a fixed quality when above 0 (FFmpeg's qscale)
  int maxBFrames = -1;   // -1: the encoder's own
  // The encoder's own options ("preset", "tune", ...).
  std::vector<std::pair<std::string, std::string>> options;
};

class VideoEncoder {
 public:
  enum class Step {
    None,
    Muxer,        // no muxer of that name
    Encoder,      // the encoder could not be made or opened
    Stream,       // the stream could not be added or described
    FrameBuffer,  // the frame to convert into could not be made or written
    Conversion,   // BGRA cannot be converted to the encoder's pixels
    Header,       // the file's header could not be written
    Frame,        // the encoder refused a frame
    Encoding,     // the encoder failed
    Writing,      // a packet could not be written
    Flush,        // the encoder could not be drained at the end
    Index,        // the file's index could not be written
  };

  VideoEncoder() = default;
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // Makes the muxer, the encoder, its stream and a frame to convert into;
  // no file yet. False with failedStep() and failedCode() set.
  bool open(const VideoEncoderSettings& settings);
  // Where the muxer writes: `io` (the caller's, freed with the encoder) or
  // a file FFmpeg opens at `path`. Then the header; false when it fails.
  bool start(AVIOContext* io);
  bool startFile(const std::string& path, int& code);
  // Converts and encodes a BGRA frame of the settings' size at `pts` (in
  // the settings' time base); every packet out is written, lasting
  // `packetDuration` ticks when above 0.
  bool encodeBgra(const uint8_t* bgra, int bytesPerRow, int64_t pts, int64_t packetDuration = 0);
  // Drains the encoder and writes the index.
  bool finish(int64_t packetDuration = 0);
  // Closes the file FFmpeg opened (startFile); FFmpeg's code, 0 when well.
  int closeFile();

  Step failedStep() const { return step_; }
  int failedCode() const { return code_; }
  AVCodecContext* codec() const { return codec_; }
  AVFormatContext* format() const { return format_; }

 private:
  bool fail(Step step, int code);
  bool drain(int64_t packetDuration);

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scale_ = nullptr;
  bool ownsFile_ = false;
  Step step_ = Step::None;
  int code_ = 0;
};

// FFmpeg's words for `code`.
std::string libavErrorText(int code);

}  // namespace platform

#endif
