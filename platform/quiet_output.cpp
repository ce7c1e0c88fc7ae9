#include "platform/quiet_output.h"

#include <sys/types.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

namespace platform {
namespace {

// How many QuietDecoderOutput the calling thread holds.
thread_local int tQuiet = 0;

// The C error stream every library writes through (`stderr` is read at each
// call) is replaced, once, by one that hands each write to the original
// stream unless the writing thread is quiet.
FILE* gOriginalStderr = nullptr;

ssize_t writeUnlessQuiet(void*, const char* data, size_t size) {
  if (tQuiet > 0) return static_cast<ssize_t>(size);
  const size_t n = std::fwrite(data, 1, size, gOriginalStderr);
  return n == 0 && size > 0 ? -1 : static_cast<ssize_t>(n);
}

// std::cerr keeps the stream it was made with, so it gets the same filter.
class QuietFilterBuf : public std::streambuf {
 public:
  explicit QuietFilterBuf(std::streambuf* to) : to_(to) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (tQuiet > 0) return c;
    return to_->sputc(traits_type::to_char_type(c));
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return tQuiet > 0 ? n : to_->sputn(s, n);
  }
  int sync() override { return to_->pubsync(); }

 private:
  std::streambuf* to_;
};

// Set up before main, while the process has one thread: the streams are
// swapped before anything else can write to them.
struct Install {
  Install() {
    cookie_io_functions_t io{};
    io.write = writeUnlessQuiet;
    io.close = [](void*) { return 0; };
    FILE* filtered = fopencookie(nullptr, "w", io);
    if (filtered) {
      std::fflush(stderr);
      std::setvbuf(filtered, nullptr, _IONBF, 0);
      gOriginalStderr = stderr;
      stderr = filtered;
    }
    // Never destroyed: std::cerr is flushed at exit after static objects
    // are gone.
    static QuietFilterBuf* const cerrFilter = new QuietFilterBuf(std::cerr.rdbuf());
    std::cerr.rdbuf(cerrFilter);
  }
};
const Install gInstall;

}  // namespace

QuietDecoderOutput::QuietDecoderOutput() { ++tQuiet; }
QuietDecoderOutput::~QuietDecoderOutput() { --tQuiet; }

}  // namespace platform
