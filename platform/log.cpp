#include "platform/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {
std::mutex gLogLock;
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
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace

void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void logDebug(const char* format, ...) {
  int on = debugState().load();
  if (on < 0) {
    const char* env = std::getenv("VELMORA_DEBUG");
    on = env && *env && std::strcmp(env, "0") != 0 ? 1 : 0;
    debugState().store(on);
  }
  if (!on) return;
  va_list args;
  va_start(args, format);
  writeLine(format, args);
  va_end(args);
}

void setDebugLogging(bool on) { debugState().store(on ? 1 : 0); }

void setLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lock(gLogLock);
  sinkRef() = std::move(sink);
}

}  // namespace platform
