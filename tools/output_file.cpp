#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace velmora {

bool OutputFile::open(const std::string& path, std::string& error) {
  discard();
  path_ = path;
  errno_ = 0;
  closed_ = published_ = inPlace_ = false;
  struct stat st {};
  bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A FIFO, a terminal, /dev/stdout (whose link leads to no name):
    // written as it stands.
    inPlace_ = true;
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
      fail(errno);
      error = this->error();
      return false;
    }
    return true;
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
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::seek(long long offset, int whence, long long& position) {
  if (fd_ < 0 || errno_ != 0) return fail(EBADF);
  const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (at < 0) return fail(errno);
  position = at;
  return true;
}

bool OutputFile::close(std::string& error) {
  if (fd_ < 0) {
    fail(EBADF);
  } else if (errno_ == 0) {
    // A full disk may show only now (delayed allocation, a network share).
    if (!temporary_.empty() && ::fsync(fd_) != 0) fail(errno);
    if (::close(fd_) != 0) fail(errno);
    fd_ = -1;
    closed_ = true;
  }
  if (errno_ == 0) return true;
  error = this->error();
  discard();
  return false;
}

bool OutputFile::publish(std::string& error) {
  if (!closed_) fail(EBADF);
  if (errno_ == 0 && !temporary_.empty()) {
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
    else temporary_.clear();
  }
  if (errno_ == 0) {
    published_ = true;
    return true;
  }
  error = this->error();
  discard();
  return false;
}

void OutputFile::withdraw() {
  // Only a file made here: a stream written in place cannot be taken back.
  if (published_ && !target_.empty() && !inPlace_) ::unlink(target_.c_str());
  published_ = false;
}

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

std::string OutputFile::error() const {
  return "cannot write " + what_ + " " + path_ + ": " + std::strerror(errno_ != 0 ? errno_ : EIO);
}

}  // namespace velmora
