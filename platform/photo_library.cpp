#include "platform/photo_library.h"

#include <cstdlib>
#include <mutex>

#include "platform/files.h"

namespace platform {
namespace {

class FolderPhotoLibrary : public PhotoLibrary {
 public:
  explicit FolderPhotoLibrary(std::string folder) : mFolder(std::move(folder)) {}

  bool saveJpeg(const std::vector<uint8_t>& jpeg) override {
    std::lock_guard<std::mutex> lock(mLock);
    if (jpeg.empty() || !makeFolders(mFolder)) return false;
    // The next free number: pictures already in the album are kept.
    for (int tries = 0; tries < 100000; ++tries) {
      const std::string path =
          joinPath(mFolder, "snapshot-" + std::to_string(mNext++) + ".jpg");
      bool existed = false;
      if (writeNewFileAtomically(path, jpeg.data(), jpeg.size(), &existed)) return true;
      if (!existed) return false;
    }
    return false;
  }

 private:
  std::string mFolder;
  std::mutex mLock;
  long mNext = 1;
};

}  // namespace

std::string defaultAlbumFolder() {
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  if (pictures && *pictures) return joinPath(pictures, "Velmora");
  const char* home = std::getenv("HOME");
  return joinPath(joinPath(home && *home ? home : ".", "Pictures"), "Velmora");
}

std::unique_ptr<PhotoLibrary> makeFolderPhotoLibrary(const std::string& folder) {
  return std::make_unique<FolderPhotoLibrary>(folder);
}

}  // namespace platform
