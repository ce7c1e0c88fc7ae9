#include "platform/photo_library.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

  bool saveMovie(const std::string& path, std::string& error) override {
    std::lock_guard<std::mutex> lock(mLock);
    if (!makeFolders(mFolder)) {
      error = "cannot make " + mFolder;
      return false;
    }
    for (int tries = 0; tries < 100000; ++tries) {
      const std::string target =
          joinPath(mFolder, "movie-" + std::to_string(mNextMovie++) + ".mov");
      // A rename never replaces a movie already there; across file systems
      // the movie is copied instead.
      if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
      if (errno == EEXIST) continue;
      if (errno != EXDEV) {
        error = "cannot move " + path + " to " + target + ": " + std::strerror(errno);
        return false;
      }
      bool existed = false;
      if (copyNew(path, target, existed)) return true;
      if (!existed) {
        error = "cannot copy " + path + " to " + target;
        return false;
      }
    }
    error = "no free name in " + mFolder;
    return false;
  }

 private:
  // Copies `from` to a temporary sibling of `to`, then publishes it under
  // `to` only if that name is free.
  static bool copyNew(const std::string& from, const std::string& to, bool& existed) {
    existed = false;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const std::string tmp = to + ".tmp-" + std::to_string(::getpid());
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = out >= 0;
    char buf[1 << 16];
    while (ok) {
      const ssize_t n = ::read(in, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        ok = errno == EINTR;
        continue;
      }
      ok = writeAll(out, buf, static_cast<size_t>(n));
    }
    ::close(in);
    if (out >= 0) {
      ok = ::fsync(out) == 0 && ok;
      ok = ::close(out) == 0 && ok;
    }
    if (ok) {
      ok = ::link(tmp.c_str(), to.c_str()) == 0;
      existed = !ok && errno == EEXIST;
    }
    ::unlink(tmp.c_str());
    return ok;
  }

  std::string mFolder;
  std::mutex mLock;
  long mNext = 1;
  long mNextMovie = 1;
};

}  // namespace

bool RecordingPhotoLibrary::saveMovie(const std::string& path, std::string& error) {
  std::vector<uint8_t> bytes;
  if (refuseMovies || !readFile(path, bytes)) {
    error = refuseMovies ? "refused" : "cannot read " + path;
    return false;
  }
  movies.push_back(std::move(bytes));
  return true;
}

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
