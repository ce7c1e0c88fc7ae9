#ifndef VELMORA_TOOLS_OUTPUT_VIDEO_OUT_H
#define VELMORA_TOOLS_OUTPUT_VIDEO_OUT_H

// A 960x540 colour video being written, whole or not at all: encoded with
// FFmpeg onto an OutputFile, every write checked, and given its name only
// once its index is written and it is on disk. The container follows the
// name (.mp4, .m4v, .mov: MPEG-4 video; .avi: Motion JPEG).

#include <memory>
#include <string>

namespace velmora {

class OutputFile;

class VideoOut {
 public:
  VideoOut();
  ~VideoOut();  // an unfinished video is removed
  VideoOut(const VideoOut&) = delete;
  VideoOut& operator=(const VideoOut&) = delete;

  // False with a one-line reason when the name or the folder is unusable.
  bool open(const std::string& path, double fps, std::string& error);
  explicit operator bool() const;

  // Writes a 960x540 BGRA frame. False once the video cannot be written
  // (a full disk): error() then says why, naming the file.
  bool writeBgra(const unsigned char* bgra);
  std::string error() const;
  long frames() const;

  // Writes what the encoder holds and the index, flushes the file to disk
  // and gives it its name. False with the reason; nothing is left then.
  bool finish(std::string& error) { return close(error) && publish(error); }
  // The two halves of finish, for a video whole only with another file.
  bool close(std::string& error);
  bool publish(std::string& error);
  // The file being written, for naming it together with others
  // (publishTogether); null when none is open.
  OutputFile* output();
  // Drops the video: nothing is left under its name or beside it.
  void discard();

 private:
  struct Encoder;
  std::unique_ptr<Encoder> e_;
};

}  // namespace velmora

#endif
