#ifndef VELMORA_PLATFORM_MODULE_H
#define VELMORA_PLATFORM_MODULE_H

// Modules of our own that hold a large library (OpenCV's readers, Qt
// WebEngine), built beside the programs and loaded the first time they are
// needed, so that a process that never needs them never maps them.

#include <string>

namespace platform {

// The entry `entry` of the module file `file` in the running program's
// folder, loaded now and never unloaded (its objects live as long as the
// process). Null when it cannot be loaded, with `error` saying why in one
// line that starts with `what`.
void* loadModuleEntry(const char* file, const char* entry, const std::string& what,
                      std::string& error);

// A module whose entry takes no argument and gives its one object of type
// T: the object, or null and why.
template <class T>
struct LoadedModule {
  const T* object = nullptr;
  std::string error;
};

template <class T>
LoadedModule<T> loadModule(const char* file, const char* entry, const std::string& what) {
  LoadedModule<T> m;
  using Entry = const T* (*)();
  if (auto e = reinterpret_cast<Entry>(loadModuleEntry(file, entry, what, m.error))) m.object = e();
  return m;
}

}  // namespace platform

#endif
