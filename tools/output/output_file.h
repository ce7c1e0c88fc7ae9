#ifndef VELMORA_TOOLS_OUTPUT_OUTPUT_FILE_H
#define VELMORA_TOOLS_OUTPUT_OUTPUT_FILE_H

// A file a command writes (a video, its truth, its results), whole or not
// at all: written under a temporary name beside it, every write checked,
// flushed to disk, and renamed to its own name only once finished. A failed
// write (a full disk, a file size limit, a pipe's reader gone), an error of
// the command, or a signal that stops it leaves no part of it behind, and
// an older file of that name stays as it was until the new one is whole.
// Temporaries of that name left by a run that no longer exists (killed
// mid-write) are removed when it opens.
//
// A name that is a FIFO or a device is written in place: there is nothing
// to rename, and no half of a stream to take back. So is a name that is
// one of this process's open descriptors (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, or a link to one),
// whatever it leads to: the descriptor the shell opened is written where
// it stands (`>> run.log` appends, and run.log keeps its lines), never
// truncated nor renamed over. One open on a regular file that holds bytes
// past where it stands, not appending (`3<> keep.mp4`), is refused: those
// bytes would be left after what is written, or lost. A file of use only
// whole (a video) written so onto a regular file is cut back to where it
// stood when it cannot be finished or its set cannot be named: the shell's
// file is then as the shell left it, not half a video.

#include <cstddef>
#include <string>
#include <vector>

namespace velmora {

class OutputFile {
 public:
  // Whether a file written in place keeps what was written of it when it
  // cannot be finished (rows, as they came) or is taken back (a video).
  enum class Unfinished { Kept, TakenBack };
  // `what` names the file in errors: "results", "truth", "video".
  explicit OutputFile(std::string what, Unfinished unfinished = Unfinished::Kept)
      : what_(std::move(what)), takeBack_(unfinished == Unfinished::TakenBack) {}
  // Removes the temporary of a file not committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the temporary for `path` (beside the file its links lead to).
  // False with "cannot write WHAT PATH: REASON" when it cannot be made. A
  // FIFO waits for its reader until a termination signal comes; the
  // opening then fails, stoppedBySignal() saying so.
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
  // each closed first, then all named at once (publishTogether).
  bool close(std::string& error);
  bool publish(std::string& error);
  // Drops the file: the temporary is removed, the name left as it was.
  void discard();

  // Whether a write, a seek or the opening failed.
  bool failed() const { return errno_ != 0; }
  // Whether the opening gave up for a termination signal (a FIFO that
  // had no reader yet), rather than for a fault.
  bool stoppedBySignal() const { return stoppedBySignal_; }
  // "cannot write WHAT PATH: REASON" for the first failure.
  std::string error() const;
  const std::string& path() const { return path_; }

  // Gives every file of `files` that was opened (each closed first; null
  // and never-opened ones are passed over) its name, all or none: an older
  // file of each name is kept aside until every one is in place, and put
  // back when one cannot be named. False with the line of the first that
  // failed; none of the set is then left, and every older file is as it
  // was.
  friend bool publishTogether(const std::vector<OutputFile*>& files, std::string& error);

 private:
  bool fail(int err);
  bool openInPlace(int descriptor, bool fifo);
  // Cuts a file written in place back to where it stood, and lets it go.
  void takeBack();
  void letGo();
  // The steps of publishTogether: named with the older file kept aside;
  // put back as it was; the older file let go.
  bool place();
  void restore();
  void forgetOlder();

  std::string what_;
  std::string path_;       // as the user named it
  std::string target_;     // where the links lead
  std::string temporary_;  // empty when written in place
  std::string older_;      // the older file of the name, kept aside while a set is named
  std::string refusal_;    // why the opening refused it, when no errno says it
  long long start_ = 0;    // where a descriptor written in place stood when opened
  int fd_ = -1;
  // A regular file written in place that is taken back if unfinished: its
  // descriptor, held from the close until its set is named.
  int held_ = -1;
  bool takeBack_ = false;
  bool closed_ = false;
  bool published_ = false;
  bool inPlace_ = false;
  bool stoppedBySignal_ = false;
  int errno_ = 0;
};

bool publishTogether(const std::vector<OutputFile*>& files, std::string& error);

// When `path` is one of this process's descriptors (as an OutputFile
// takes it: /dev/stdout, /dev/fd/N, a link to one...), true with the name
// of the file it is open on (`--out /dev/stdout > v.mp4`: v.mp4's path) in
// `file`, empty when it is not open; false for any other name.
bool descriptorFile(const std::string& path, std::string& file);

// Whether `path` is a descriptor open on the file standard output writes
// to (`--out /dev/stdout`): a command's own lines would then land in it.
bool sharesStandardOutput(const std::string& path);

// Why a video (whose index is written after its frames, back at its start)
// cannot go to `path`: a FIFO, a pipe, a socket or a terminal, named or
// behind a descriptor (/dev/stdout), a descriptor open for appending, or
// one whose file holds bytes past where it stands (`3<> keep.mp4`).
// "cannot write video PATH: a FIFO cannot hold an MP4 ...", or empty when
// it can (or when the name is left for the opening to refuse). Nothing is
// opened: a FIFO with no reader never holds it up.
std::string videoDestinationProblem(const std::string& path);

}  // namespace velmora

#endif
