#ifndef VELMORA_PLATFORM_PHOTO_LIBRARY_H
#define VELMORA_PLATFORM_PHOTO_LIBRARY_H

// The photo album that snapshots and recorded movies go to.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class PhotoLibrary {
 public:
  virtual ~PhotoLibrary() = default;
  // Saves a JPEG picture. False when it could not be stored.
  virtual bool saveJpeg(const std::vector<uint8_t>& jpeg) = 0;
  // Takes a finished movie file into the album (the file at `path` may be
  // moved). False with a reason when it could not be stored.
  virtual bool saveMovie(const std::string& path, std::string& error) = 0;
};

// The default album folder: "Velmora" under the XDG pictures directory
// ($XDG_PICTURES_DIR, else ~/Pictures).
std::string defaultAlbumFolder();

// Linux: each picture is a new file "snapshot-N.jpg" and each movie
// "movie-N.mov" in `folder` (made when missing); an existing file is never
// replaced.
std::unique_ptr<PhotoLibrary> makeFolderPhotoLibrary(const std::string& folder);

class RecordingPhotoLibrary : public PhotoLibrary {
 public:
  bool saveJpeg(const std::vector<uint8_t>& jpeg) override {
    saved.push_back(jpeg);
    return true;
  }
  // Keeps the movie's bytes (the file stays where it is).
  bool saveMovie(const std::string& path, std::string& error) override;
  std::vector<std::vector<uint8_t>> saved;
  std::vector<std::vector<uint8_t>> movies;
  bool refuseMovies = false;
};

}  // namespace platform

#endif
