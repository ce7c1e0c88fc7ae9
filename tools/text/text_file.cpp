#include "tools/text/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace velmora {

namespace {

// "little-endian" or "big-endian" where the first bytes of a text look like
// UTF-16 without its byte order mark (a NUL beside every ASCII character),
// else empty.
std::string utf16WithoutMark(const std::string& head) {
  const size_t n = std::min(head.size(), size_t(512)) & ~size_t(1);
  if (n < 4 || head.compare(0, 2, "\xFF\xFE") == 0 || head.compare(0, 2, "\xFE\xFF") == 0)
    return {};
  size_t evenNuls = 0, oddNuls = 0;
  for (size_t i = 0; i < n; ++i)
    if (head[i] == '\0') ++(i % 2 ? oddNuls : evenNuls);
  const size_t units = n / 2;
  if (oddNuls * 4 >= units * 3 && evenNuls * 10 <= units) return "little-endian";
  if (evenNuls * 4 >= units * 3 && oddNuls * 10 <= units) return "big-endian";
  return {};
}

}  // namespace

std::string utf16Hint(const std::string& head) {
  const std::string order = utf16WithoutMark(head);
  if (order.empty()) return {};
  return " (the text looks like UTF-16, " + order +
         ", without its byte order mark: save it as UTF-8, or as UTF-16 with the mark)";
}

TextPieces::TextPieces(const std::string& path) {
  // Opened without waiting, so a FIFO nobody writes to reads as empty
  // instead of holding the command for ever; a pipe with a writer (a
  // shell's process substitution) is read as it comes.
  mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat st {};
  mFailed = mFd < 0 || ::fstat(mFd, &st) != 0 || S_ISDIR(st.st_mode);
  if (!mFailed && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    mWhy = "a device, not a file";  // /dev/zero would never end
    mFailed = true;
  } else if (!mFailed && S_ISREG(st.st_mode) &&
             static_cast<uint64_t>(st.st_size) > kMaxTextFileBytes) {
    mWhy = "larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB";
    mFailed = true;
  }
  if (!mFailed) mFailed = ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) & ~O_NONBLOCK) != 0;
}

TextPieces::~TextPieces() {
  if (mFd >= 0) ::close(mFd);
}

bool TextPieces::readPiece(std::string& out) {
  if (mStarted) return mEncoding == Encoding::Utf8 ? readRaw(out) : readUtf16(out);
  mStarted = true;
  static const std::string kUtf8Mark = "\xEF\xBB\xBF";
  static const std::string kUtf16LeMark = "\xFF\xFE";
  static const std::string kUtf16BeMark = "\xFE\xFF";
  auto startOf = [](const std::string& mark, const std::string& head) {
    return head.size() < mark.size() && mark.compare(0, head.size(), head) == 0;
  };
  // Read on while what came could still be the start of a mark (a pipe may
  // give a byte at a time).
  std::string head;
  while ((startOf(kUtf8Mark, head) || startOf(kUtf16LeMark, head) ||
          startOf(kUtf16BeMark, head)) &&
         readRaw(head)) {
  }
  if (head.compare(0, kUtf8Mark.size(), kUtf8Mark) == 0) {
    head.erase(0, kUtf8Mark.size());
  } else if (head.compare(0, 2, kUtf16LeMark) == 0 || head.compare(0, 2, kUtf16BeMark) == 0) {
    mEncoding = head[0] == '\xFF' ? Encoding::Utf16Le : Encoding::Utf16Be;
    mRaw = head.substr(2);
    return readUtf16(out);
  }
  if (head.empty()) return readRaw(out);
  out += head;
  return true;
}

bool TextPieces::readUtf16(std::string& out) {
  const bool more = readRaw(mRaw);
  if (!more && mRaw.empty() && mSurrogate == 0) return false;
  auto put = [&out](uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  constexpr uint32_t kReplacement = 0xFFFD;
  const bool le = mEncoding == Encoding::Utf16Le;
  size_t i = 0;
  for (; i + 1 < mRaw.size(); i += 2) {
    const auto lo = static_cast<uint8_t>(mRaw[le ? i : i + 1]);
    const auto hi = static_cast<uint8_t>(mRaw[le ? i + 1 : i]);
    const uint32_t unit = (uint32_t(hi) << 8) | lo;
    if (mSurrogate != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        put(0x10000 + ((mSurrogate - 0xD800) << 10) + (unit - 0xDC00));
        mSurrogate = 0;
        continue;
      }
      put(kReplacement);
      mSurrogate = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF)
      mSurrogate = unit;
    else
      put(unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit);
  }
  mRaw.erase(0, i);
  if (!more) {
    // The end: nothing more can complete a surrogate or a code unit.
    if (mSurrogate != 0 || !mRaw.empty()) put(kReplacement);
    mSurrogate = 0;
    mRaw.clear();
  }
  return true;
}

bool TextPieces::readRaw(std::string& out) {
  if (mHeadBytes.empty()) return readSource(out);
  out += mHeadBytes;
  mHeadBytes.clear();
  return true;
}

const std::string& TextPieces::peekBytes(size_t n) {
  while (mHeadBytes.size() < n && readSource(mHeadBytes)) {
  }
  return mHeadBytes;
}

bool TextPieces::readSource(std::string& out) {
  constexpr size_t kPiece = 65536;
  if (mFailed) return false;
  if (mText) {
    if (mAt >= mText->size()) return false;
    const size_t n = std::min(kPiece, mText->size() - mAt);
    out.append(*mText, mAt, n);
    mAt += n;
    return true;
  }
  char buf[kPiece];
  for (;;) {
    const ssize_t n = ::read(mFd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      mFailed = n < 0;
      return false;
    }
    mRead += static_cast<uint64_t>(n);
    if (mRead > kMaxTextFileBytes) {  // a pipe or a file that grew
      mWhy = "larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB";
      mFailed = true;
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
    return true;
  }
}

bool TextPieces::next(std::string& out) {
  if (!mPeeked.empty()) {
    out += mPeeked;
    mPeeked.clear();
    return true;
  }
  return readPiece(out);
}

const std::string& TextPieces::peek(size_t n) {
  while (mPeeked.size() < n && readPiece(mPeeked)) {
  }
  return mPeeked;
}

bool readTextFile(const std::string& path, std::string& text, std::string& why) {
  text.clear();
  TextPieces in(path);
  while (in.next(text)) {
  }
  why = in.why();
  if (in.failed()) text.clear();
  return !in.failed();
}

bool LineReader::next(std::string& line, std::string& error) {
  for (;;) {
    // A line ends at LF, CR LF or a CR alone (a spreadsheet's "CSV
    // (Macintosh)"); a CR last in what came waits for what follows it.
    size_t nl = mBuf.find_first_of("\r\n", mPos);
    size_t after = nl + 1;
    bool crLast = false;
    if (nl != std::string::npos && mBuf[nl] == '\r') {
      if (nl + 1 == mBuf.size() && !mEnded) {
        crLast = true;
        nl = std::string::npos;
      } else if (nl + 1 < mBuf.size() && mBuf[nl + 1] == '\n') {
        after = nl + 2;
      }
    }
    if (nl != std::string::npos && nl - mPos <= kMaxTextLineBytes) {
      line.assign(mBuf, mPos, nl - mPos);
      mPos = after;
      ++mNumber;
      return true;
    }
    if (nl != std::string::npos ||
        mBuf.size() - mPos - (crLast ? 1 : 0) > kMaxTextLineBytes) {
      error = "line " + std::to_string(mNumber + 1) + " is longer than " +
              std::to_string(kMaxTextLineBytes) + " bytes";
      return false;
    }
    mBuf.erase(0, mPos);
    mPos = 0;
    const size_t had = mBuf.size();
    const bool more = !mEnded && mIn.next(mBuf);
    if (more && mHead.size() < kHeadBytes) mHead.append(mBuf, had, kHeadBytes - mHead.size());
    if (!more) {
      if (!mEnded && !mBuf.empty() && mBuf.back() == '\r') {
        mEnded = true;  // the CR last in the text ends its line
        continue;
      }
      mEnded = true;
      if (mBuf.empty()) return false;
      line.swap(mBuf);  // the last line, without a line end
      mBuf.clear();
      ++mNumber;
      return true;
    }
  }
}

}  // namespace velmora
