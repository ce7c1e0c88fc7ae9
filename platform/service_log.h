#ifndef VELMORA_PLATFORM_SERVICE_LOG_H
#define VELMORA_PLATFORM_SERVICE_LOG_H

#include <string>

namespace platform {

// Appends one line to `fileName` in the documents folder; the Linux stand-ins
// of outside services (analytics, crash reporter) record what they would
// send there. False when the file cannot be written.
bool appendServiceLog(const std::string& fileName, const std::string& line);

}  // namespace platform

#endif
