#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/log.h"

namespace platform {
namespace {

std::mutex gFolderLock;
std::string gDocumentsOverride;

// Writes a temporary sibling of `path` and returns its name, or empty.
std::string writeTemporary(const std::string& path, const uint8_t* data, size_t size) {
  std::string tmp;
  const int fd = openWriteTemporary(path, 0600, tmp);
  if (fd < 0) return std::string();
  const bool ok = writeAll(fd, data, size) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(tmp.c_str());
    return std::string();
  }
  return tmp;
}

}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool makeFolders(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  int refused = 0;  // why the last folder that was not there could not be made
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (!partial.empty() && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      refused = errno;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (refused != 0) errno = refused;
    return false;
  }
  if (S_ISDIR(st.st_mode)) return true;
  errno = ENOTDIR;
  return false;
}

std::string documentsFolder() {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(gFolderLock);
    folder = gDocumentsOverride;
  }
  if (folder.empty()) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && *xdg == '/') {
      folder = joinPath(xdg, "velmora");
    } else if (home && *home == '/') {
      folder = joinPath(joinPath(home, ".local/share"), "velmora");
    } else {
      // No HOME: the account's own home, never a shared temporary folder
      // where another user could have put a folder of that name first.
      passwd entry {};
      passwd* found = nullptr;
      std::vector<char> buf(16384);
      if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
          found->pw_dir && *found->pw_dir == '/')
        folder = joinPath(joinPath(found->pw_dir, ".local/share"), "velmora");
    }
  }
  if (folder.empty() || folder[0] != '/') {
    // A relative folder would land wherever the process was started from.
    static std::once_flag told;
    std::call_once(told, [] {
      std::fprintf(stderr,
                   "velmora: no documents folder: HOME is not an absolute path and the account "
                   "has no home folder; set XDG_DATA_HOME or HOME. Nothing is stored.\n");
    });
    return std::string();
  }
  makeFolders(folder);
  return folder;
}

std::string stateFolder() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && *xdg == '/') return joinPath(xdg, "velmora");
  if (home && *home == '/') return joinPath(joinPath(home, ".local/state"), "velmora");
  return std::string();
}

std::string privateTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  const std::string folder = joinPath(base, "velmora-" + std::to_string(::getuid()));
  struct stat st {};
  // A shared folder: whatever another account put there first is not ours.
  if (::lstat(folder.c_str(), &st) == 0 && !isPrivateFolder(folder)) return std::string();
  return folder;
}

bool isPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 0022) == 0;
}

void setDocumentsFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(gFolderLock);
  gDocumentsOverride = path;
}

bool readFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

ReadStatus readRegularFile(const std::string& path, size_t maxBytes, Links links,
                           std::vector<uint8_t>& out) {
  out.clear();
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == Links::Refuse) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return ReadStatus::Missing;
    // A link refused by O_NOFOLLOW, a socket (ENXIO) or anything else that
    // is there but is no regular file.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return ReadStatus::NotRegular;
    return ReadStatus::Failed;
  }
  const ReadStatus status = readRegularDescriptor(fd, maxBytes, out);
  ::close(fd);
  return status;
}

ReadStatus readRegularDescriptor(int fd, size_t maxBytes, std::vector<uint8_t>& out) {
  out.clear();
  struct stat st {};
  ReadStatus status = ReadStatus::Ok;
  if (::fstat(fd, &st) != 0) {
    status = ReadStatus::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    status = ReadStatus::NotRegular;
  } else if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    status = ReadStatus::TooLarge;
  } else {
    out.reserve(static_cast<size_t>(st.st_size));
    uint8_t buf[65536];
    for (;;) {
      const size_t room = maxBytes - out.size();
      const ssize_t n = ::read(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        status = ReadStatus::Failed;
        break;
      }
      if (n == 0) break;
      if (static_cast<size_t>(n) > room) {  // grew past the limit while being read
        status = ReadStatus::TooLarge;
        break;
      }
      out.insert(out.end(), buf, buf + n);
    }
  }
  if (status != ReadStatus::Ok) out.clear();
  return status;
}

std::string moveAside(const std::string& path, const std::string& tag) {
  const std::string base = path + "." + tag + "-" + std::to_string(timeOfDay().seconds);
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return aside;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

std::string writeTarget(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::string();
    const std::string target(buf.data(), static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    at = target[0] == '/' || slash == std::string::npos ? target
                                                          : at.substr(0, slash + 1) + target;
  }
  return std::string();
}

int openWriteTemporary(const std::string& path, unsigned mode, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  temporary = path + ".tmp-" + std::to_string(::getpid()) + "-" +
              std::to_string(counter.fetch_add(1));
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        static_cast<mode_t>(mode));
  if (fd < 0) temporary.clear();
  return fd;
}

bool writeFileAtomically(const std::string& linkOrPath, const uint8_t* data, size_t size) {
  // A settings or favourites file the user linked elsewhere stays a link:
  // its target is what gets replaced, whole.
  const std::string path = writeTarget(linkOrPath);
  if (path.empty()) return false;
  const std::string tmp = writeTemporary(path, data, size);
  if (tmp.empty()) return false;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool writeNewFileAtomically(const std::string& path, const uint8_t* data, size_t size,
                            bool* existed) {
  if (existed) *existed = false;
  const std::string tmp = writeTemporary(path, data, size);
  if (tmp.empty()) return false;
  // link() publishes the finished file under its name only if that name is
  // still free, so an existing file is never replaced.
  const bool ok = ::link(tmp.c_str(), path.c_str()) == 0;
  if (!ok && errno == EEXIST && existed) *existed = true;
  ::unlink(tmp.c_str());
  return ok;
}

bool isWriteTemporary(const std::string& file, std::string* name, long* pid) {
  // "<name>.tmp-<pid>-<n>", as writeTemporary makes them.
  const size_t at = file.rfind(".tmp-");
  if (at == std::string::npos || at == 0) return false;
  const std::string tail = file.substr(at + 5);
  const size_t dash = tail.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size()) return false;
  if (tail.find_first_not_of("0123456789-") != std::string::npos ||
      tail.find('-', dash + 1) != std::string::npos || dash > 9)
    return false;
  // At most nine digits: every process id fits, and none turns negative
  // (a signal to every process) on the way to kill().
  const long writer = std::strtol(tail.substr(0, dash).c_str(), nullptr, 10);
  if (writer <= 0) return false;
  if (name) *name = file.substr(0, at);
  if (pid) *pid = writer;
  return true;
}

int removeStaleTemporaries(const std::string& folder,
                           const std::function<bool(const std::string&)>& writtenHere) {
  std::vector<std::string> names;
  if (!writtenHere || !listFolder(folder, names)) return 0;
  int removed = 0;
  for (const std::string& file : names) {
    std::string name;
    long pid = 0;
    // Only the temporaries of our own files: the folder is the user's too,
    // and a name that merely looks like one is theirs.
    if (!isWriteTemporary(file, &name, &pid) || !writtenHere(name)) continue;
    // A write still under way in this or another living process stays.
    if (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) continue;
    const std::string path = joinPath(folder, file);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) != 0) continue;
    ++removed;
    logLine("Removed %s: what remained of a write to %s that ended with its process (%ld)",
            path.c_str(), name.c_str(), pid);
  }
  return removed;
}

bool listFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace platform
