#include "platform/module.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

void* loadModuleEntry(const char* file, const char* entry, const std::string& what,
                      std::string& error) {
  // The velmora command and the test programs are built into one folder,
  // beside the modules.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    error = what + "the program's own folder is unknown (" + ec.message() + ")";
    return nullptr;
  }
  const std::string path = (exe.parent_path() / file).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error = what + (why ? why : path);
    return nullptr;
  }
  void* symbol = dlsym(handle, entry);
  if (!symbol) error = what + path + " has no entry " + entry;
  return symbol;
}

}  // namespace platform
