#ifndef VELMORA_PLATFORM_LIBAV_LOG_H
#define VELMORA_PLATFORM_LIBAV_LOG_H

#include <string>

namespace platform {

// FFmpeg's own lines (a muxer's complaint about a full disk, an encoder's
// notes) go to the debug log (VELMORA_DEBUG), never to the terminal: what
// failed is told by the caller in one line of its own. Any thread; once is
// enough for the process.
void routeLibavLogToDebugLog();

// While one lives, FFmpeg's error lines from this thread are kept as well
// (a demuxer says why it cannot read a file only in its log): the last one
// tells the reason a call failed. One at a time on a thread.
class LibavErrorLines {
 public:
  LibavErrorLines();
  ~LibavErrorLines();
  LibavErrorLines(const LibavErrorLines&) = delete;
  LibavErrorLines& operator=(const LibavErrorLines&) = delete;

  // The last error line, without FFmpeg's prefix; empty when none came.
  const std::string& last() const { return last_; }
  // How many error lines a demuxer gave (one that found damage and read on
  // says so only there); a decoder's, as a stream is probed, are not
  // among them.
  long demuxerLines() const { return demuxerLines_; }

 private:
  friend void keepErrorLine(int level, const char* line, bool demuxer);
  std::string last_;
  long demuxerLines_ = 0;
};

}  // namespace platform

#endif
