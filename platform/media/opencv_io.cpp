/*
 * Loads the module once, on the first call, into a function-local static; every later call returns
 * the same object or copies the same error.
 */
#include "platform/media/opencv_io.h"

#include "platform/module.h"

namespace platform {

const OpencvIo* opencvIo(std::string& error) {
  static const LoadedModule<OpencvIo> loaded =
      loadModule<OpencvIo>(VELMORA_OPENCV_IO_MODULE, VELMORA_OPENCV_IO_ENTRY,
                           "cannot load OpenCV's picture and camera module: ");
  if (!loaded.object) error = loaded.error;
  return loaded.object;
}

}  // namespace platform
