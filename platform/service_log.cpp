/*
 * Appends one line to a file in the documents folder, creating the folder first; a function-local
 * mutex serializes appends from every thread of this process.
 */
#include "platform/service_log.h"

#include <cstdio>
#include <mutex>

#include "platform/files.h"

namespace platform {

bool appendServiceLog(const std::string& fileName, const std::string& line) {
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const std::string folder = documentsFolder();
  if (!makeFolders(folder)) return false;
  FILE* f = std::fopen(joinPath(folder, fileName).c_str(), "a");
  if (!f) return false;
  const bool ok = std::fprintf(f, "%s\n", line.c_str()) >= 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace platform
