#include "platform/opencv_io.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

namespace {

struct Loaded {
  const OpencvIo* io = nullptr;
  std::string error;
};

// The module sits beside the program that runs: the velmora command and the
// test programs are built into the same folder.
Loaded load() {
  const std::string what = "cannot load OpenCV's picture, camera and video-writing module: ";
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {nullptr, what + "the program's own folder is unknown (" + ec.message() + ")"};
  const std::string path = (exe.parent_path() / VELMORA_OPENCV_IO_MODULE).string();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return {nullptr, what + dlerror()};
  // Never closed: its objects live as long as the process.
  const auto entry = reinterpret_cast<OpencvIoEntry>(dlsym(handle, VELMORA_OPENCV_IO_ENTRY));
  if (!entry) return {nullptr, what + path + " has no entry " + VELMORA_OPENCV_IO_ENTRY};
  return {entry(), {}};
}

}  // namespace

const OpencvIo* opencvIo(std::string& error) {
  static const Loaded loaded = load();
  if (!loaded.io) error = loaded.error;
  return loaded.io;
}

}  // namespace platform
