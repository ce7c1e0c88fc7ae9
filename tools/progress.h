#ifndef VELMORA_TOOLS_PROGRESS_H
#define VELMORA_TOOLS_PROGRESS_H

#include <chrono>
#include <string>

namespace velmora {

// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and at most ten times a second.
class Progress {
 public:
  Progress(std::string what, long total, bool wanted);
  void update(long done);
  void finish();

 private:
  std::string what_;
  long total_;
  bool active_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace velmora

#endif
