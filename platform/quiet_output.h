#ifndef VELMORA_PLATFORM_QUIET_OUTPUT_H
#define VELMORA_PLATFORM_QUIET_OUTPUT_H

// Picture and video decoders complain straight onto the error stream before
// handing back the failure that the caller reports in its own words (libpng's
// "libpng error: ...", OpenCV's "imdecode_(...): can't read data", FFmpeg's
// log lines). While a QuietDecoderOutput lives, what its own thread writes to
// the C `stderr` stream or to std::cerr is dropped; every other thread's lines
// go through as always, to wherever file descriptor 2 points at that moment.
// Descriptor 2 itself is never touched, so a redirect of it made meanwhile (the
// movie recorder's, to its log file) stays in place.

namespace platform {

class QuietDecoderOutput {
 public:
  QuietDecoderOutput();
  ~QuietDecoderOutput();
  QuietDecoderOutput(const QuietDecoderOutput&) = delete;
  QuietDecoderOutput& operator=(const QuietDecoderOutput&) = delete;
};

}  // namespace platform

#endif
