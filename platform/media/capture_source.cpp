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

}  // namespace

std::unique_ptr<CaptureSource> openCaptureSource(const CaptureOptions& o, std::string& error) {
  namespace fs = std::filesystem;
  const std::string& where = o.location;
  switch (o.kind) {
    case CaptureKind::VideoFile: return openVideoFile(where, o.fovDegrees, error);
    case CaptureKind::ImageFolder:
      return openImageFolder(where, o.fovDegrees, o.framesPerSecond, error);
    case CaptureKind::SingleImage:
      return openSingleImage(where, o.fovDegrees, o.framesPerSecond, error);
    case CaptureKind::Scene:
      return openScene(startsWith(where, "scene:") ? where.substr(6) : where, error);
    case CaptureKind::Camera: return openCameraAt(where, o.fovDegrees, error);
    case CaptureKind::Auto: break;
  }
  if (where.empty()) {
    error = "no input given";
    return nullptr;
  }
  if (startsWith(where, "scene:")) return openScene(where.substr(6), error);
  if (startsWith(where, "camera:") || startsWith(where, "/dev/video"))
    return openCameraAt(where, o.fovDegrees, error);
  std::error_code ec;
  const fs::file_status st = fs::status(where, ec);
  if (ec || !fs::exists(st)) {
    error = "no such file or folder: " + where;
    return nullptr;
  }
  if (fs::is_directory(st)) return openImageFolder(where, o.fovDegrees, o.framesPerSecond, error);
  if (!fs::is_regular_file(st)) {
    error = "not a file or folder: " + where;
    return nullptr;
  }
  if (fs::file_size(where, ec) == 0 && !ec) {
    error = "empty file: " + where;
    return nullptr;
  }
  // A picture refused here must not go on to the video reader, which
  // decodes pictures too, at whatever size they announce.
  std::string unreadable;
  if (isPictureFile(where, unreadable))
    return openSingleImage(where, o.fovDegrees, o.framesPerSecond, error);
  if (!unreadable.empty()) {
    error = unreadable;
    return nullptr;
  }
  return openVideoFile(where, o.fovDegrees, error);
}

}  // namespace velmora
