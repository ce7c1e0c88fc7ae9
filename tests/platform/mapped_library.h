#ifndef VELMORA_TESTS_PLATFORM_MAPPED_LIBRARY_H
#define VELMORA_TESTS_PLATFORM_MAPPED_LIBRARY_H

// Which libraries this process has loaded, for the modules that must be
// loaded only when needed.

#include <fstream>
#include <string>

// Whether a shared object whose file name holds `name` is mapped.
inline bool mappedLibrary(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

#endif
