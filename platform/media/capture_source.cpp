#include "platform/media/capture_source.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/media/capture_opencv.h"
#include "platform/media/capture_scene.h"

namespace velmora {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

bool parseDevice(const std::string& text, int& device) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < 0 || v > 4096) return false;
  device = static_cast<int>(v);
  return true;
}

std::unique_ptr<CaptureSource> openScene(const std::string& name, std::string& error) {
  SceneParams p;
  if (!scenePreset(name, p)) {
    error = "unknown scene: " + name;
    return nullptr;
  }
  return std::make_unique<SceneCaptureSource>(p);
}

std::unique_ptr<CaptureSource> openCameraAt(const std::string& where, double fov,
                                            std::string& error) {
  std::string digits = where;
  if (startsWith(digits, "camera:")) digits = digits.substr(7);
  else if (startsWith(digits, "/dev/video")) digits = digits.substr(10);
  int device = 0;
  if (!parseDevice(digits, device)) {
    error = "bad camera device: " + where;
    return nullptr;
  }
  return openCamera(device, fov, error);
}

// What a step that fails only for the input's own fault gave: its source,
// or that fault.
std::unique_ptr<CaptureSource> orFault(std::unique_ptr<CaptureSource> source,
                                       const std::string& error, platform::Failure& failure) {
  if (!source) failure = platform::Failure::fault(error);
  return source;
}

std::unique_ptr<CaptureSource> refused(const std::string& line, platform::Failure& failure) {
  failure = platform::Failure::fault(line);
  return nullptr;
}

}  // namespace

std::unique_ptr<CaptureSource> openCaptureSource(const CaptureOptions& o,
                                                 platform::Failure& failure) {
  namespace fs = std::filesystem;
  const std::string& where = o.location;
  std::string error;
  switch (o.kind) {
    case CaptureKind::VideoFile: return openVideoFile(where, o.fovDegrees, failure);
    case CaptureKind::ImageFolder:
      return orFault(openImageFolder(where, o.fovDegrees, o.framesPerSecond, error), error,
                     failure);
    case CaptureKind::SingleImage:
      return orFault(openSingleImage(where, o.fovDegrees, o.framesPerSecond, error), error,
                     failure);
    case CaptureKind::Scene:
      return orFault(openScene(startsWith(where, "scene:") ? where.substr(6) : where, error),
                     error, failure);
    case CaptureKind::Camera:
      return orFault(openCameraAt(where, o.fovDegrees, error), error, failure);
    case CaptureKind::Auto: break;
  }
  if (where.empty()) return refused("no input given", failure);
  if (startsWith(where, "scene:"))
    return orFault(openScene(where.substr(6), error), error, failure);
  if (startsWith(where, "camera:") || startsWith(where, "/dev/video"))
    return orFault(openCameraAt(where, o.fovDegrees, error), error, failure);
  std::error_code ec;
  const fs::file_status st = fs::status(where, ec);
  if (ec || !fs::exists(st)) return refused("no such file or folder: " + where, failure);
  if (fs::is_directory(st))
    return orFault(openImageFolder(where, o.fovDegrees, o.framesPerSecond, error), error,
                   failure);
  if (!fs::is_regular_file(st)) return refused("not a file or folder: " + where, failure);
  if (fs::file_size(where, ec) == 0 && !ec) return refused("empty file: " + where, failure);
  // A picture refused here must not go on to the video reader, which
  // decodes pictures too, at whatever size they announce.
  std::string unreadable;
  if (isPictureFile(where, unreadable))
    return orFault(openSingleImage(where, o.fovDegrees, o.framesPerSecond, error), error,
                   failure);
  if (!unreadable.empty()) return refused(unreadable, failure);
  return openVideoFile(where, o.fovDegrees, failure);
}

std::unique_ptr<CaptureSource> openCaptureSource(const CaptureOptions& o, std::string& error) {
  platform::Failure failure;
  std::unique_ptr<CaptureSource> source = openCaptureSource(o, failure);
  error = failure.line;
  return source;
}

}  // namespace velmora
