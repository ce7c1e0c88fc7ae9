#ifndef VELMORA_TOOLS_OUTPUT_FILE_H
#define VELMORA_TOOLS_OUTPUT_FILE_H

// A file a command writes (a video, its truth, its results), whole or not
// at all: written under a temporary name beside it, every write checked,
// flushed to disk, and renamed to its own name only once finished. A failed
// write (a full disk, a file size limit), an error of the command, or a
// signal that stops it leaves no part of it behind, and an older file of
// that name stays as it was until the new one is whole.
//
// A name that is a FIFO or a device (/dev/stdout) is written in place: there
// is nothing to rename, and no half of a stream to take back.

#include <cstddef>
#include <string>

namespace velmora {

class OutputFile {
 public:
  // `what` names the file in errors: "results", "truth", "video".
  explicit OutputFile(std::string what) : what_(std::move(what)) {}
  // Removes the temporary of a file not committed.
  ~OutputFile() { discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the temporary for `path` (beside the file its links lead to).
  // False with "cannot write WHAT PATH: REASON" when it cannot be made.
  bool open(const std::string& path, std::string& error);
  bool isOpen() const { return fd_ >= 0; }

  // Writes all of it; false (and every later write false) once a write
  // failed, the reason kept for error().
  bool write(const void* data, size_t size);
  bool write(const std::string& text) { return write(text.data(), text.size()); }
  // Moves the write position (for a container that fills in its index).
  bool seek(long long offset, int whence, long long& position);

  // Flushes to disk, closes and gives the file its name. False with the
  // line naming the file and the first thing that failed; the temporary is
  // then gone.
  bool commit(std::string& error) { return close(error) && publish(error); }
  // The two halves of commit, for outputs that are whole only together:
  // each closed first, then each named.
  bool close(std::string& error);
  bool publish(std::string& error);
  // Removes the file published (its partner could not be).
  void withdraw();
  // Drops the file: the temporary is removed, the name left as it was.
  void discard();

  // Whether a write, a seek or the opening failed.
  bool failed() const { return errno_ != 0; }
  // "cannot write WHAT PATH: REASON" for the first failure.
  std::string error() const;
  const std::string& path() const { return path_; }

 private:
  bool fail(int err);

  std::string what_;
  std::string path_;       // as the user named it
  std::string target_;     // where the links lead
  std::string temporary_;  // empty when written in place
  int fd_ = -1;
  bool closed_ = false;
  bool published_ = false;
  bool inPlace_ = false;
  int errno_ = 0;
};

}  // namespace velmora

#endif
