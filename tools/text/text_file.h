#ifndef VELMORA_TOOLS_TEXT_TEXT_FILE_H
#define VELMORA_TOOLS_TEXT_TEXT_FILE_H

// The text of a track or a truth as it is read: from a file, a pipe or a
// string a piece at a time, in its encoding (UTF-8, or UTF-16 by its byte
// order mark) given as UTF-8, and in lines whatever ends them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmora {

// A track or truth holds days of points well under this; a device or a
// stream that never ends is not read past it.
constexpr size_t kMaxTextFileBytes = size_t(256) << 20;

// The whole file (or pipe) as UTF-8 text, as TextPieces reads it; false
// when it cannot be read, is a device or folder, or holds more than
// kMaxTextFileBytes, with `why` saying which of the last two when one
// of them.
bool readTextFile(const std::string& path, std::string& text, std::string& why);

// Text read a piece at a time, from a file or pipe, or from a string, never
// more than kMaxTextFileBytes in all. A UTF-8 byte order mark at the start
// is no part of the text: a spreadsheet saving "CSV UTF-8" (Excel) writes
// one before the header. A UTF-16 one says the text is UTF-16, little- or
// big-endian (a spreadsheet's "Unicode Text"): it is given as UTF-8, with
// U+FFFD for a lone surrogate or a last odd byte.
class TextPieces {
 public:
  // Opens `path` as readTextFile does; check failed() before reading.
  explicit TextPieces(const std::string& path);
  explicit TextPieces(const std::string* text) : mText(text) {}
  ~TextPieces();
  TextPieces(const TextPieces&) = delete;
  TextPieces& operator=(const TextPieces&) = delete;

  // Appends the next piece to `out`; false at the end, or on a failure.
  bool next(std::string& out);
  // At least `n` bytes of the text as it is stored (fewer at the end),
  // before any is read: next() still gives them.
  const std::string& peekBytes(size_t n);
  // The text is given as it is stored, byte order mark and all (for a
  // reader that knows its encodings); before anything is read.
  void keepBytes() { mStarted = true; }
  // At least `n` bytes of what comes first (fewer at the end), without
  // taking them: next() still gives them.
  const std::string& peek(size_t n);
  // It could not be read (then why() says why, when it is a device, a
  // folder or too large).
  bool failed() const { return mFailed; }
  const std::string& why() const { return mWhy; }

 private:
  enum class Encoding { Utf8, Utf16Le, Utf16Be };
  bool readPiece(std::string& out);
  bool readUtf16(std::string& out);
  bool readRaw(std::string& out);
  bool readSource(std::string& out);
  int mFd = -1;
  const std::string* mText = nullptr;
  size_t mAt = 0;  // of mText
  uint64_t mRead = 0;
  std::string mPeeked;
  std::string mHeadBytes;  // peekBytes()'s, not yet given
  bool mStarted = false;  // the first bytes were looked at for a byte order mark
  Encoding mEncoding = Encoding::Utf8;
  std::string mRaw;        // UTF-16 bytes read but not yet given
  uint32_t mSurrogate = 0;  // a high surrogate waiting for its low one
  bool mFailed = false;
  std::string mWhy;
};

// A line of a text is never longer than this.
constexpr size_t kMaxTextLineBytes = size_t(64) << 10;

// The lines of a text, each without its line end, never longer than
// kMaxTextLineBytes.
class LineReader {
 public:
  explicit LineReader(TextPieces& in) : mIn(in) {}
  // False at the end, or with `error` set for a line too long.
  bool next(std::string& line, std::string& error);
  long number() const { return mNumber; }
  // The first bytes of the text.
  const std::string& head() const { return mHead; }

 private:
  static constexpr size_t kHeadBytes = 512;
  TextPieces& mIn;
  std::string mHead;
  std::string mBuf;
  size_t mPos = 0;
  long mNumber = 0;
  bool mEnded = false;  // the text has given all it has
};

// Where the first bytes of a text look like UTF-16 without its byte order
// mark, what a reason adds to say so; else empty.
std::string utf16Hint(const std::string& head);

}  // namespace velmora

#endif
