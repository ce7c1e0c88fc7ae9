#include "tools/progress.h"

#include <unistd.h>

#include <cstdio>

namespace velmora {

Progress::Progress(std::string what, long total, bool wanted)
    : what_(std::move(what)), total_(total), active_(wanted && isatty(STDERR_FILENO)) {}

void Progress::update(long done) {
  if (!active_) return;
  const auto now = std::chrono::steady_clock::now();
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  drawn_ = true;
  if (total_ > 0) {
    const int width = 30;
    const long clamped = done < total_ ? done : total_;
    const int filled = static_cast<int>(clamped * width / total_);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    std::fprintf(stderr, "\r%s [%s] %ld/%ld", what_.c_str(), bar.c_str(), done, total_);
  } else {
    std::fprintf(stderr, "\r%s %ld frames", what_.c_str(), done);
  }
  std::fflush(stderr);
}

void Progress::finish() {
  if (active_ && drawn_) {
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
  }
}

}  // namespace velmora
