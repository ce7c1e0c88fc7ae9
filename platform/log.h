#ifndef VELMORA_PLATFORM_LOG_H
#define VELMORA_PLATFORM_LOG_H

#include <functional>
#include <string>

namespace platform {

// One console line (stderr by default). printf-style format.
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line that may carry private data (where the car is parked), or that
// is for whoever debugs the program and says nothing to its user (the
// app's traces of its launch and life cycle, a library's own words):
// written only while debug logging is on, that is VELMORA_DEBUG is set to
// anything but "0" at start, or setDebugLogging(true) was called.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
void setDebugLogging(bool on);

// Runs `work` with the process's standard error (descriptor 2) on the null
// device, unless debug logging is on: programs it starts (a library's
// helper processes) inherit that, not the terminal, so their own lines
// never reach it. This program's log lines go on reaching the terminal
// meanwhile; other writes to descriptor 2 made meanwhile are lost.
void runWithStderrQuiet(const std::function<void()>& work);

// Routes log lines to `sink` (tests capture them); an empty function goes
// back to stderr.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace platform

#endif
