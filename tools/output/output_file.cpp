#include "tools/output/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>

#include "platform/files.h"
#include "platform/termination_signals.h"

namespace velmora {

namespace {

// Whether `folder` (resolved) is this process's folder of descriptors:
// /proc/PID/fd, or a thread's /proc/PID/task/TID/fd. PID as the /proc the
// names go through sees it (in a container it may not be getpid()'s).
bool isOwnDescriptorFolder(const std::string& folder) {
  char self[PATH_MAX];
  if (!::realpath("/proc/self", self)) return false;
  const std::string own = self;
  if (folder == own + "/fd") return true;
  const std::string task = own + "/task/";
  if (folder.rfind(task, 0) != 0 || folder.size() < task.size() + 4) return false;
  const std::string tid = folder.substr(task.size(), folder.size() - task.size() - 3);
  return folder.compare(folder.size() - 3, 3, "/fd") == 0 && !tid.empty() &&
         tid.find_first_not_of("0123456789") == std::string::npos;
}

// Whether `path`, or a link on the way to its file, is one of this
// process's open descriptors (/dev/stdout leads to /proc/self/fd/1): its
// number in `descriptor`. The chain stops there: past it lies the file the
// shell opened, which is written through the descriptor, never by name.
bool namesDescriptor(const std::string& path, int& descriptor) {
  std::string at = path;
  for (int hops = 0; hops < 40 && !at.empty(); ++hops) {
    const size_t slash = at.rfind('/');
    const std::string name = slash == std::string::npos ? at : at.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? "." : slash == 0 ? "/" : at.substr(0, slash);
    if (!name.empty() && name.size() <= 9 &&
        name.find_first_not_of("0123456789") == std::string::npos) {
      char resolved[PATH_MAX];
      if (::realpath(folder.c_str(), resolved) && isOwnDescriptorFolder(resolved)) {
        descriptor = std::atoi(name.c_str());
        return true;
      }
    }
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    const std::string target(buf, static_cast<size_t>(n));
    at = target[0] == '/' || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
  return false;
}

// Opens a FIFO for writing once it has a reader. A reader may come at any
// time (`velmora ... --results f & cat f`), so the opening waits for one,
// as a shell's `echo > f` does, and as there a termination signal (Ctrl-C)
// ends the wait: -1 then, with `signalled` set. The kernel's own wait
// cannot be cut short by a signal whose handler restarts it, so the
// opening is tried without waiting, again on each wake-up of the signals'
// descriptor or every few milliseconds.
int openFifoForWriting(const std::string& path, bool& signalled) {
  for (;;) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
      // Written as any stream is: a full pipe waits for its reader.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;  // ENXIO: no reader yet
    if (platform::terminationSignal() != 0) {
      signalled = true;
      errno = EINTR;
      return -1;
    }
    pollfd wake{platform::terminationWakeUpDescriptor(), POLLIN, 0};
    ::poll(&wake, wake.fd >= 0 ? 1 : 0, 50);
  }
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keeps the file at `target` under a new name beside it, `aside`, named as
// a temporary is (so that what a killed run left is removed by a later
// one): a second link when the file system has them, the name itself
// otherwise. Whether it was kept.
bool keepAside(const std::string& target, std::string& aside) {
  static std::atomic<unsigned> counter{1000000};
  for (int tries = 0; tries < 100; ++tries) {
    aside = target + ".tmp-" + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1));
    if (::link(target.c_str(), aside.c_str()) == 0) return true;
    if (errno == EEXIST) continue;
    if (::renameat2(AT_FDCWD, target.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    if (errno != EEXIST) break;
  }
  aside.clear();
  return false;
}

// What a run killed while writing `target` left beside it is no one's:
// the temporaries of this very name whose process is gone (a plain file,
// "NAME.tmp-PID-N"). Anything else stays: another name's, a living
// process's, a folder or a link, a name that only looks like one. Without
// a word: the command's only line is its own.
void removeLeftTemporaries(const std::string& target) {
  const std::string folder = folderOf(target), name = nameOf(target);
  std::vector<std::string> names;
  if (!platform::listFolder(folder, names)) return;
  for (const std::string& file : names) {
    std::string of;
    long pid = 0;
    if (!platform::isWriteTemporary(file, &of, &pid) || of != name || pid == ::getpid()) continue;
    // Gone for certain only when the system says there is no such process.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string left = platform::joinPath(folder, file);
    struct stat st {};
    if (::lstat(left.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(left.c_str());
  }
}

// The name of the file `descriptor` is open on, as /proc shows it; empty
// when it is not open.
std::string fileOpenOn(int descriptor) {
  char buf[PATH_MAX];
  const ssize_t n =
      ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), buf, sizeof buf);
  return n > 0 && static_cast<size_t>(n) < sizeof buf ? std::string(buf, static_cast<size_t>(n))
                                                      : std::string();
}

// Why `descriptor` cannot be written where it stands: it is open on a
// regular file that holds bytes past its offset, not for appending (the
// shell's `3<> keep.mp4`, which neither truncates nor seeks to the end).
// Written there, what is written would be followed by the old bytes left
// past it, and a video taken back would cut them off. Empty when nothing
// lies past the offset (`>` truncated it; `{ echo a; ...; } > f` stands at
// its end) or when writes go to the end whatever the offset (`>>`).
std::string heldBytesProblem(int descriptor) {
  struct stat st {};
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(descriptor, &st) != 0 ||
      !S_ISREG(st.st_mode))
    return {};
  const off_t at = ::lseek(descriptor, 0, SEEK_CUR);
  if (at < 0 || st.st_size <= at) return {};
  const std::string file = fileOpenOn(descriptor);
  return "it is open on " + (file.empty() ? std::string("a file") : file) +
         ", which holds data past where the descriptor stands (opened with <>?): writing there "
         "would leave old bytes behind or lose them; use > to write it anew";
}

// Whether the character device `device` is a terminal (`--out /dev/tty`),
// told without opening it: opening a device may do something (a watchdog
// starts counting). The kernel lists every terminal in its tty class but
// the pseudo-terminals (/dev/pts/N), which have majors of their own.
bool isTerminal(dev_t device) {
  const unsigned major = ::major(device);
  if (major >= 136 && major <= 143) return true;
  char subsystem[PATH_MAX];
  const std::string link = "/sys/dev/char/" + std::to_string(major) + ":" +
                           std::to_string(::minor(device)) + "/subsystem";
  const ssize_t n = ::readlink(link.c_str(), subsystem, sizeof subsystem);
  return n > 0 && static_cast<size_t>(n) < sizeof subsystem &&
         nameOf(std::string(subsystem, static_cast<size_t>(n))) == "tty";
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::openInPlace(int descriptor, bool fifo) {
  inPlace_ = true;
  if (descriptor >= 0) {
    // The shell's descriptor, shared: written from where it stands (at the
    // end, for `>>`), never truncated, and left open for the shell.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return fail(EBADF);
    refusal_ = heldBytesProblem(descriptor);
    if (!refusal_.empty()) return fail(EINVAL);
    fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return fail(errno);
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    start_ = at > 0 ? at : 0;
    return true;
  }
  fd_ = fifo ? openFifoForWriting(path_, stoppedBySignal_)
             : ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  return fd_ >= 0 || fail(errno);
}

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  errno_ = 0;
  refusal_.clear();
  start_ = 0;
  closed_ = published_ = inPlace_ = stoppedBySignal_ = false;
  int descriptor = -1;
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (namesDescriptor(path, descriptor) ||
      (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    // A descriptor, a FIFO, a terminal: written as it stands.
    if (openInPlace(descriptor, descriptor < 0 && S_ISFIFO(st.st_mode))) return true;
    error = this->error();
    return false;
  }
  target_ = platform::writeTarget(path);
  if (target_.empty()) {
    fail(ELOOP);
    error = this->error();
    return false;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    fail(EISDIR);
    error = this->error();
    return false;
  }
  removeLeftTemporaries(target_);
  fd_ = platform::openWriteTemporary(target_, 0666, temporary_);
  if (fd_ < 0) {
    fail(errno);
    error = this->error();
    return false;
  }
  // A file replaced keeps who may read it.
  if (exists) ::fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool OutputFile::fail(int err) {
  if (errno_ == 0) errno_ = err != 0 ? err : EIO;
  return false;
}

bool OutputFile::write(const void* data, size_t size) {
  if (fd_ < 0 || errno_ != 0) return fail(EBADF);
  return platform::writeAll(fd_, data, size) || fail(errno);
}

bool OutputFile::seek(long long offset, int whence, long long& position) {
  if (fd_ < 0 || errno_ != 0) return fail(EBADF);
  // A descriptor written in place counts from where it stood when opened.
  const off_t at = ::lseek(fd_, static_cast<off_t>(whence == SEEK_SET ? offset + start_ : offset),
                           whence);
  if (at < 0) return fail(errno);
  position = at - start_;
  return true;
}

bool OutputFile::close(std::string& error) {
  if (fd_ < 0) {
    fail(EBADF);
  } else if (errno_ == 0) {
    // A full disk may show only now (delayed allocation, a network share).
    if (!temporary_.empty() && ::fsync(fd_) != 0) fail(errno);
    struct stat st {};
    // Held, to be cut back should another of its set not be named.
    if (inPlace_ && takeBack_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) held_ = fd_;
    else if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
    closed_ = true;
  }
  if (errno_ == 0) return true;
  error = this->error();
  discard();
  return false;
}

bool OutputFile::place() {
  if (!closed_) return fail(EBADF);
  if (errno_ != 0) return false;
  if (!temporary_.empty()) {
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !keepAside(target_, older_))
      return fail(errno);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int err = errno;
      // The older file back under its name (when it had left it), or its
      // second name gone.
      if (!older_.empty() && ::rename(older_.c_str(), target_.c_str()) != 0)
        ::unlink(older_.c_str());
      older_.clear();
      return fail(err);
    }
    temporary_.clear();
  }
  published_ = true;
  return true;
}

void OutputFile::restore() {
  // Only a file made here: a stream written in place cannot be taken back
  // (a video written so onto a regular file is, by discard()).
  if (published_ && !inPlace_) {
    if (!older_.empty()) ::rename(older_.c_str(), target_.c_str());
    else ::unlink(target_.c_str());
  }
  older_.clear();
  published_ = false;
}

void OutputFile::forgetOlder() {
  if (!older_.empty()) ::unlink(older_.c_str());
  older_.clear();
  letGo();
}

void OutputFile::takeBack() {
  // The descriptor may have stood past the file's start (`{ echo a; ...; }
  // > f`, a `1<>` after a read). The opening refused one with bytes past
  // where it stood (and a video never goes to one open for appending), so
  // all that lies past start_ is what was written here: cutting back to
  // start_ loses none of the shell's bytes.
  const int fd = fd_ >= 0 ? fd_ : held_;
  struct stat st {};
  if (takeBack_ && inPlace_ && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      ::ftruncate(fd, static_cast<off_t>(start_)) == 0)
    ::lseek(fd, static_cast<off_t>(start_), SEEK_SET);  // the shell's offset too: it is shared
  letGo();
}

void OutputFile::letGo() {
  if (held_ >= 0) ::close(held_);
  held_ = -1;
}

bool publishTogether(const std::vector<OutputFile*>& files, std::string& error) {
  std::vector<OutputFile*> placed;
  for (OutputFile* file : files) {
    if (!file || file->path_.empty()) continue;
    if (file->place()) {
      placed.push_back(file);
      continue;
    }
    error = file->error();
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) (*it)->restore();
    for (OutputFile* other : files)
      if (other) other->discard();
    return false;
  }
  for (OutputFile* file : placed) file->forgetOlder();
  return true;
}

bool OutputFile::publish(std::string& error) { return publishTogether({this}, error); }

void OutputFile::discard() {
  takeBack();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string OutputFile::error() const {
  return "cannot write " + what_ + " " + path_ + ": " +
         (!refusal_.empty() ? refusal_ : std::strerror(errno_ != 0 ? errno_ : EIO));
}

bool descriptorFile(const std::string& path, std::string& file) {
  file.clear();
  int descriptor = -1;
  if (!namesDescriptor(path, descriptor)) return false;
  file = fileOpenOn(descriptor);
  return true;
}

bool sharesStandardOutput(const std::string& path) {
  int descriptor = -1;
  struct stat named {}, standard {};
  return namesDescriptor(path, descriptor) && ::fstat(descriptor, &named) == 0 &&
         ::fstat(STDOUT_FILENO, &standard) == 0 && named.st_dev == standard.st_dev &&
         named.st_ino == standard.st_ino;
}

std::string videoDestinationProblem(const std::string& path) {
  int descriptor = -1;
  struct stat st {};
  const bool described = namesDescriptor(path, descriptor);
  if (described ? ::fstat(descriptor, &st) != 0 : ::stat(path.c_str(), &st) != 0) return {};
  const char* stream = nullptr;
  if (S_ISFIFO(st.st_mode)) stream = described ? "a pipe" : "a FIFO";
  else if (S_ISSOCK(st.st_mode)) stream = "a socket";
  else if (S_ISCHR(st.st_mode) && (described ? ::isatty(descriptor) != 0 : isTerminal(st.st_rdev)))
    stream = "a terminal";
  else if (described && (::fcntl(descriptor, F_GETFL) & O_APPEND) != 0)
    stream = "a file open for appending";
  if (!stream) {
    const std::string held = described ? heldBytesProblem(descriptor) : std::string();
    return held.empty() ? held : "cannot write video " + path + ": " + held;
  }
  std::string ext = path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.'));
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const char* video = ext == ".avi" ? "an AVI" : ext == ".mp4" || ext == ".m4v" || ext == ".mov"
                                                     ? "an MP4"
                                                     : "a video";
  return "cannot write video " + path + ": " + stream + " cannot hold " + video +
         " (its index is written after its frames, back at its start)";
}

}  // namespace velmora
