#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {
std::mutex gLogLock;
// The terminal's descriptor while descriptor 2 is elsewhere, else -1.
int gTerminal = -1;
std::function<void(const std::string&)>& sinkRef() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

std::atomic<int>& debugState() {
  static std::atomic<int> state{-1};  // -1: not yet read from the environment
  return state;
}

void writeLine(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  std::string line;
  if (n < 0) {
    line = format;
  } else if (static_cast<size_t>(n) < sizeof small) {
    line.assign(small, static_cast<size_t>(n));
  } else {
    line.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&line[0], line.size(), format, copy);
    line.resize(static_cast<size_t>(n));
  }
  va_end(copy);
  std::lock_guard<std::mutex> lock(gLogLock);
  if (sinkRef()) {
    sinkRef()(line);
  } else if (gTerminal >= 0) {
    line += '\n';
    for (size_t done = 0; done < line.size();) {
      const ssize_t n = ::write(gTerminal, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

bool debugOn() {
  int on = debugState().load();
  if (on < 0) {
    const char* env = std::getenv("VELMORA_DEBUG");
    on = env && *env && std::strcmp(env, "0") != 0 ? 1 : 0;
    debugState().store(on);
  }
  return on != 0;
}

}  // namespace

void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void logDebug(const char* format, ...) {
  if (!debugOn()) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void setDebugLogging(bool on) { debugState().store(on ? 1 : 0); }

void runWithStderrQuiet(const std::function<void()>& work) {
  const int quiet = debugOn() ? -1 : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int terminal = -1;
  if (quiet >= 0) {
    std::lock_guard<std::mutex> lock(gLogLock);
    terminal = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (terminal >= 0) {
      std::fflush(stderr);
      ::dup2(quiet, STDERR_FILENO);
      gTerminal = terminal;
    }
  }
  if (quiet >= 0) ::close(quiet);
  // Put back however `work` ends.
  struct PutBack {
    int terminal;
    ~PutBack() {
      if (terminal < 0) return;
      std::lock_guard<std::mutex> lock(gLogLock);
      std::fflush(stderr);
      ::dup2(terminal, STDERR_FILENO);
      ::close(terminal);
      gTerminal = -1;
    }
  } putBack{terminal};
  work();
}

void setLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(gLogLock);
  sinkRef() = std::move(sink);
}

}  // namespace platform
