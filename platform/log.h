#ifndef VELMORA_PLATFORM_LOG_H
#define VELMORA_PLATFORM_LOG_H

#include <functional>
#include <string>

namespace platform {

// One console line (stderr by default). printf-style format.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Routes log lines to `sink` (tests capture them); an empty function goes
// back to stderr.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace platform

#endif
