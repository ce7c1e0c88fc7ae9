#include "tools/track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QXmlStreamReader>

namespace velmora {

namespace {

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool plausibleSpeed(double kmh) { return kmh >= 0.0 && kmh <= 500.0; }

// An ISO 8601 date and time ("2026-05-01T10:20:30.5Z", "...+02:00", a
// space for the T) as Qt reads it, to seconds since 1970; `zoned` says
// whether it gives its zone (else it is read as UTC). A date alone is no
// time of a point.
bool parseIsoTime(const std::string& text, double& out, bool& zoned) {
  const std::string t = trim(text);
  if (t.size() <= 10) return false;
  const QDateTime d = QDateTime::fromString(QString::fromUtf8(t.data(), static_cast<int>(t.size())),
                                            Qt::ISODateWithMs);
  if (!d.isValid()) return false;
  zoned = d.timeSpec() != Qt::LocalTime;
  const QDateTime utc = zoned ? d : QDateTime(d.date(), d.time(), Qt::UTC);
  out = static_cast<double>(utc.toMSecsSinceEpoch()) / 1000.0;
  return true;
}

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

// What the GPX reader says of a KML file, first in its reason.
constexpr char kKmlFile[] = "a KML file";

std::string utf16Hint(const std::string& head) {
  const std::string order = utf16WithoutMark(head);
  if (order.empty()) return {};
  return " (the text looks like UTF-16, " + order +
         ", without its byte order mark: save it as UTF-8, or as UTF-16 with the mark)";
}

double haversineMetres(double lat1, double lon1, double lat2, double lon2) {
  const double r = 6371000.0, k = M_PI / 180.0;
  const double dlat = (lat2 - lat1) * k, dlon = (lon2 - lon1) * k;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2.0 * r * std::asin(std::min(1.0, std::sqrt(a)));
}

}  // namespace

std::vector<std::string> splitCsvFields(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  char sep = ',';
  if (line.find(',') == std::string::npos) {
    if (line.find(';') != std::string::npos)
      sep = ';';
    else if (line.find('\t') != std::string::npos)
      sep = '\t';
  }
  for (char c : line) {
    if (c == sep) {
      out.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(trim(cur));
  return out;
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

bool parseNumber(const std::string& text, double& out) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(t.c_str(), &end);
  // The whole text: a NUL byte ends what strtod reads, not the field.
  if (errno == ERANGE || end != t.c_str() + t.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

TrackPoint TrackPoints::operator[](size_t i) const {
  TrackPoint p;
  p.time = mTime[i];
  p.speedKmh = mSpeed[i];
  const uint8_t flags = get<uint8_t>(mFlags, i, 0);
  p.hasPosition = flags & 1;
  p.hasElevation = flags & 2;
  p.hasAcceleration = flags & 4;
  p.latitude = get(mLatitude, i, 0.0);
  p.longitude = get(mLongitude, i, 0.0);
  p.elevation = get(mElevation, i, 0.0);
  p.course = get(mCourse, i, -1.0);
  p.accelerationZ = get(mAcceleration, i, 0.0);
  return p;
}

template <typename T>
void TrackPoints::put(Column<T>& c, T v, T none, size_t i) {
  if (c.size() == 0 && v == none) return;  // not needed yet
  while (c.size() < i) c.push_back(none);
  c.push_back(v);
}

void TrackPoints::push_back(const TrackPoint& p) {
  const size_t i = size();
  mTime.push_back(p.time);
  mSpeed.push_back(p.speedKmh);
  const uint8_t flags = static_cast<uint8_t>((p.hasPosition ? 1 : 0) | (p.hasElevation ? 2 : 0) |
                                             (p.hasAcceleration ? 4 : 0));
  put<uint8_t>(mFlags, flags, 0, i);
  put(mLatitude, p.latitude, 0.0, i);
  put(mLongitude, p.longitude, 0.0, i);
  put(mElevation, p.elevation, 0.0, i);
  put(mCourse, p.course, -1.0, i);
  put(mAcceleration, p.accelerationZ, 0.0, i);
  mAnyAcceleration = mAnyAcceleration || p.hasAcceleration;
}

size_t TrackPoints::bytesPerPoint() const {
  size_t bytes = 2 * sizeof(double) + (mFlags.size() ? 1 : 0);
  for (const Column<double>* c : {&mLatitude, &mLongitude, &mElevation, &mCourse, &mAcceleration})
    if (c->size()) bytes += sizeof(double);
  return bytes;
}

namespace {

// Points as a track file gives them, held within SpeedTrack::kMaxPointBytes.
class PointSink {
 public:
  explicit PointSink(size_t maxBytes)
      : mPoints(std::make_shared<TrackPoints>()), mMaxBytes(maxBytes) {}
  bool add(const TrackPoint& p, std::string& error) {
    mPoints->push_back(p);
    if (mPoints->size() * mPoints->bytesPerPoint() <= mMaxBytes) return true;
    // Said in points, as many as fit with the values this track has.
    error = "more than " + std::to_string(mMaxBytes / mPoints->bytesPerPoint()) +
            " points; a replay keeps at most " +
            (mMaxBytes % (size_t(1) << 20) == 0 ? std::to_string(mMaxBytes >> 20) + " MB"
                                                 : std::to_string(mMaxBytes) + " bytes") +
            " of track points";
    return false;
  }
  std::shared_ptr<const TrackPoints> take() { return std::move(mPoints); }

 private:
  std::shared_ptr<TrackPoints> mPoints;
  size_t mMaxBytes;
};

// The lines of a text, each without its line end, never longer than
// SpeedTrack::kMaxLineBytes.
class LineReader {
 public:
  explicit LineReader(TextPieces& in) : mIn(in) {}
  // False at the end, or with `error` set for a line too long.
  bool next(std::string& line, std::string& error) {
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
      if (nl != std::string::npos && nl - mPos <= SpeedTrack::kMaxLineBytes) {
        line.assign(mBuf, mPos, nl - mPos);
        mPos = after;
        ++mNumber;
        return true;
      }
      if (nl != std::string::npos ||
          mBuf.size() - mPos - (crLast ? 1 : 0) > SpeedTrack::kMaxLineBytes) {
        error = "line " + std::to_string(mNumber + 1) + " is longer than " +
                std::to_string(SpeedTrack::kMaxLineBytes) + " bytes";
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

}  // namespace

class CsvRecords::Lines : public LineReader {
 public:
  using LineReader::LineReader;
};

CsvRecords::CsvRecords(TextPieces& in) : mLines(std::make_unique<Lines>(in)) {}

CsvRecords::~CsvRecords() = default;

bool CsvRecords::next(std::vector<std::string>& fields, std::string& error) {
  fields.clear();
  error.clear();
  std::string line;
  // A line of the text, refused when it holds a NUL byte: no spreadsheet
  // writes one, and a number would end at it.
  auto nextLine = [&] {
    if (!mLines->next(line, error)) return false;
    if (line.find('\0') == std::string::npos) return true;
    error = "line " + std::to_string(mLines->number()) + " holds a NUL byte" +
            utf16Hint(mLines->head());
    return false;
  };
  for (;;) {
    if (!nextLine()) return false;
    const std::string t = trim(line);
    if (!t.empty() && t[0] != '#') break;
  }
  mLine = mLines->number();
  const std::string where = "line " + std::to_string(mLine);
  if (mSeparator == 0) {
    bool quoted = false;
    bool semicolon = false, tab = false;
    for (char c : line) {
      if (c == '"') quoted = !quoted;
      if (!quoted) {
        semicolon = semicolon || c == ';';
        tab = tab || c == '\t';
      }
    }
    mSeparator = semicolon ? ';' : tab ? '\t' : ',';
  }
  const char sep = mSeparator;
  auto blank = [sep](char c) { return (c == ' ' || c == '\t') && c != sep; };
  enum class At { Start, Plain, Quoted, QuoteInQuoted, AfterQuoted } at = At::Start;
  std::string field;
  size_t held = line.size();
  for (size_t i = 0;; ++i) {
    if (i == line.size()) {
      if (at != At::Quoted) break;
      // A line end inside quotes is part of the field.
      if (!nextLine()) {
        if (error.empty()) error = where + ": a quoted field is not closed";
        return false;
      }
      held += line.size() + 1;
      if (held > SpeedTrack::kMaxLineBytes) {
        error = where + ": a quoted field runs on past " +
                std::to_string(SpeedTrack::kMaxLineBytes) + " bytes";
        return false;
      }
      field += '\n';
      i = static_cast<size_t>(-1);
      continue;
    }
    const char c = line[i];
    switch (at) {
      case At::Start:
        if (c == sep) {
          fields.emplace_back();
        } else if (c == '"') {
          at = At::Quoted;
        } else if (!blank(c)) {
          field += c;
          at = At::Plain;
        }
        break;
      case At::Plain:
        if (c == sep) {
          fields.push_back(trim(field));
          field.clear();
          at = At::Start;
        } else if (c == '"') {
          error = where + ": a quote inside a field that does not start with one";
          return false;
        } else {
          field += c;
        }
        break;
      case At::Quoted:
        if (c == '"')
          at = At::QuoteInQuoted;
        else
          field += c;
        break;
      case At::QuoteInQuoted:
        if (c == '"') {
          field += '"';  // a doubled quote
          at = At::Quoted;
          break;
        }
        at = At::AfterQuoted;
        // fall through
      case At::AfterQuoted:
        if (c == sep) {
          fields.push_back(trim(field));
          field.clear();
          at = At::Start;
        } else if (!blank(c)) {
          error = where + ": text after a closing quote";
          return false;
        }
        break;
    }
  }
  fields.push_back(trim(field));
  return true;
}

bool CsvRecords::number(const std::string& field, double& out, std::string& error) {
  error.clear();
  std::string t = trim(field);
  const size_t comma = t.find(','), point = t.find('.');
  const std::string where = "line " + std::to_string(mLine);
  if (comma != std::string::npos && point != std::string::npos) {
    double ignored;
    std::string plain = t;
    plain.erase(std::remove(plain.begin(), plain.end(), ','), plain.end());
    if (parseNumber(plain, ignored)) {
      error = where + ": " + t + " has both a decimal point and a decimal comma (save numbers " +
              "without thousands separators)";
    }
    return false;
  }
  const char mark = comma != std::string::npos ? ',' : point != std::string::npos ? '.' : 0;
  if (mark == ',') {
    auto digit = [&t](size_t i) { return std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
    if (t.find(',', comma + 1) != std::string::npos || comma == 0 || comma + 1 == t.size() ||
        !digit(comma - 1) || !digit(comma + 1))
      return false;
    t[comma] = '.';
  }
  double v;
  if (!parseNumber(t, v)) return false;
  if (mark != 0) {
    if (mMark != 0 && mark != mMark) {
      auto name = [](char m) { return m == ',' ? "decimal comma" : "decimal point"; };
      error = where + ": " + trim(field) + " has a " + name(mark) + " where line " +
              std::to_string(mMarkLine) + " has a " + name(mMark);
      return false;
    }
    mMark = mark;
    if (mMarkLine == 0) mMarkLine = mLine;
  }
  out = v;
  return true;
}

bool CsvRecords::fieldsWithin(const std::vector<std::string>& fields, size_t named,
                              std::string& error) const {
  if (fields.size() <= named) return true;
  error = "line " + std::to_string(mLine) + " has " + std::to_string(fields.size()) +
          " fields where the header names " + std::to_string(named) +
          (mSeparator == ',' ? " (a decimal comma in a comma-separated line must be in quotes)"
                             : "");
  return false;
}

namespace {

bool parseCsvFrom(TextPieces& in, PointSink& sink, std::string& error);
bool parseGpxFrom(TextPieces& in, PointSink& sink, std::string& error);

}  // namespace

SpeedTrack SpeedTrack::constant(double kmh) {
  SpeedTrack t;
  auto points = std::make_shared<TrackPoints>();
  TrackPoint p;
  p.speedKmh = kmh;
  points->push_back(p);
  t.points_ = std::move(points);
  return t;
}

const TrackPoints& SpeedTrack::points() const {
  static const TrackPoints none;
  return points_ ? *points_ : none;
}

bool SpeedTrack::load(const std::string& path, std::string& error, size_t maxPointBytes) {
  TextPieces in(path);
  const std::string head = in.peekBytes(512);
  auto unreadable = [&] {
    error = "cannot read track " + path + (in.why().empty() ? "" : " (" + in.why() + ")");
    return false;
  };
  if (in.failed()) return unreadable();
  auto notRead = [&](const char* kind) {
    error = "track " + path + " is a " + kind + " file, which is not read (GPX and CSV tracks are)";
    return false;
  };
  // A FIT file (a sports watch's or cycle computer's) says so in its header.
  if (head.size() >= 12 && head.compare(8, 4, ".FIT") == 0) return notRead("FIT");
  // XML when its first character is '<', in whichever encoding.
  const size_t first = head.find_first_not_of(std::string("\xEF\xBB\xBF\xFE\xFF \t\r\n\0", 10));
  const bool gpx = (first != std::string::npos && head[first] == '<') ||
                   (path.size() > 4 && lower(path.substr(path.size() - 4)) == ".gpx");
  if (head.empty() || (!gpx && in.peek(1).empty())) {
    if (in.failed()) return unreadable();
    error = "empty track " + path;
    return false;
  }
  PointSink sink(maxPointBytes);
  std::string why;
  const bool ok = gpx ? parseGpxFrom(in, sink, why) : parseCsvFrom(in, sink, why);
  if (in.failed()) return unreadable();
  if (!ok && why.rfind(kKmlFile, 0) == 0) return notRead("KML");
  if (!ok) {
    error = "bad track " + path + ": " + why;
    return false;
  }
  points_ = sink.take();
  return true;
}

namespace {

// Parses a text with `parse`; its points go to `out` (left as it is when
// the text is refused, with `error` set).
bool parseText(const std::string& text, size_t maxPointBytes,
               bool (*parse)(TextPieces&, PointSink&, std::string&),
               std::shared_ptr<const TrackPoints>& out, std::string& error) {
  TextPieces in(&text);
  PointSink sink(maxPointBytes);
  if (!parse(in, sink, error)) return false;
  out = sink.take();
  return true;
}

}  // namespace

bool SpeedTrack::parseCsv(const std::string& text, std::string& error, size_t maxPointBytes) {
  return parseText(text, maxPointBytes, parseCsvFrom, points_, error);
}

bool SpeedTrack::parseGpx(const std::string& text, std::string& error, size_t maxPointBytes) {
  return parseText(text, maxPointBytes, parseGpxFrom, points_, error);
}

namespace {

// Columns of a track CSV; -1 for a column the file does not have.
struct CsvColumns {
  int time = 0, speed = 1, lat = -1, lon = -1, ele = -1, course = -1, acc = -1;
};

bool readHeader(const std::vector<std::string>& f, CsvColumns& c) {
  c = CsvColumns();
  c.time = c.speed = -1;
  auto take = [](int& col, size_t i) {
    if (col < 0) col = static_cast<int>(i);
  };
  for (size_t i = 0; i < f.size(); ++i) {
    const std::string n = lower(f[i]);
    if (n == "time" || n == "t" || n == "seconds" || n == "time_s" || n == "t_s" ||
        n == "timestamp")
      take(c.time, i);
    if (n.find("speed") != std::string::npos) take(c.speed, i);
    if (n == "lat" || n == "latitude") take(c.lat, i);
    if (n == "lon" || n == "lng" || n == "long" || n == "longitude") take(c.lon, i);
    if (n == "ele" || n == "elevation" || n == "alt" || n == "altitude") take(c.ele, i);
    if (n == "course" || n == "heading" || n == "bearing") take(c.course, i);
    if (n.rfind("acc", 0) == 0) take(c.acc, i);
  }
  return c.time >= 0 && c.speed >= 0;
}

// An optional value of a row: absent (true, `has` false) when the column is
// missing or the field empty; false when the field is not a number in
// [lo, hi] (with `error` set where CsvRecords::number sets it).
bool optionalField(CsvRecords& csv, const std::vector<std::string>& f, int col, double lo,
                   double hi, bool& has, double& out, std::string& error) {
  has = false;
  if (col < 0 || static_cast<size_t>(col) >= f.size() || f[static_cast<size_t>(col)].empty())
    return true;
  double v = 0.0;
  if (!csv.number(f[static_cast<size_t>(col)], v, error) || v < lo || v > hi) return false;
  has = true;
  out = v;
  return true;
}

// Initial bearing from one position to another, degrees from north.
double bearingDegrees(double lat1, double lon1, double lat2, double lon2) {
  const double k = M_PI / 180.0;
  const double y = std::sin((lon2 - lon1) * k) * std::cos(lat2 * k);
  const double x = std::cos(lat1 * k) * std::sin(lat2 * k) -
                   std::sin(lat1 * k) * std::cos(lat2 * k) * std::cos((lon2 - lon1) * k);
  const double b = std::atan2(y, x) / k;
  return b < 0.0 ? b + 360.0 : b;
}

bool parseCsvFrom(TextPieces& in, PointSink& sink, std::string& error) {
  CsvRecords csv(in);
  std::vector<std::string> f;
  CsvColumns col;
  size_t named = 0;  // the header's fields; 0 without a header
  bool first = true;
  bool any = false;
  double lastTime = 0.0;
  // Times are seconds, or dates and times counted from the first one's.
  enum class Times { Unknown, Seconds, Dates } times = Times::Unknown;
  double firstDate = 0.0;
  while (csv.next(f, error)) {
    const std::string where = "line " + std::to_string(csv.line());
    if (first) {
      first = false;
      double probe;
      bool zoned;
      if (!csv.number(f[0], probe, error) && !parseIsoTime(f[0], probe, zoned)) {
        if (!error.empty()) return false;
        if (!readHeader(f, col)) {
          error = "header names no time and speed columns";
          return false;
        }
        named = f.size();
        continue;
      }
    }
    if (named > 0 && !csv.fieldsWithin(f, named, error)) return false;
    if (named == 0 && csv.separator() == ',' && f.size() > 2) {
      // "0,72,5": a time and 72.5 km/h, or three fields?
      error = where + " has " + std::to_string(f.size()) +
              " fields: without a header, a comma-separated line is a time and a speed (a " +
              "decimal comma must be in quotes)";
      return false;
    }
    const size_t need = static_cast<size_t>(std::max(col.time, col.speed)) + 1;
    TrackPoint p;
    const std::string timeText = f.size() < need ? "" : f[static_cast<size_t>(col.time)];
    bool date = false, zoned = false;
    if (f.size() < need ||
        (!csv.number(timeText, p.time, error) &&
         !(error.empty() && (date = parseIsoTime(timeText, p.time, zoned)))) ||
        !csv.number(f[static_cast<size_t>(col.speed)], p.speedKmh, error)) {
      if (error.empty()) error = where + " is not a time and a speed";
      return false;
    }
    if (date && !zoned) {
      error = where + ": the time " + timeText + " has no zone (Z or +hh:mm after it)";
      return false;
    }
    const Times kind = date ? Times::Dates : Times::Seconds;
    if (times != Times::Unknown && kind != times) {
      error = where + (date ? ": a date and time where the lines before have seconds"
                            : ": seconds where the lines before have dates and times");
      return false;
    }
    times = kind;
    if (date) {
      if (!any) firstDate = p.time;
      p.time -= firstDate;
    }
    if (!plausibleSpeed(p.speedKmh)) {
      error = where + ": speed out of range";
      return false;
    }
    if (any && p.time < lastTime) {
      error = where + ": time goes backwards";
      return false;
    }
    bool hasLat = false, hasLon = false, hasCourse = false;
    if (!optionalField(csv, f, col.lat, -90.0, 90.0, hasLat, p.latitude, error) ||
        !optionalField(csv, f, col.lon, -180.0, 180.0, hasLon, p.longitude, error) ||
        hasLat != hasLon) {
      if (error.empty()) error = where + ": not a latitude and a longitude";
      return false;
    }
    p.hasPosition = hasLat;
    if (!optionalField(csv, f, col.ele, -1000.0, 20000.0, p.hasElevation, p.elevation, error)) {
      if (error.empty()) error = where + ": elevation out of range";
      return false;
    }
    if (!optionalField(csv, f, col.course, 0.0, 360.0, hasCourse, p.course, error)) {
      if (error.empty()) error = where + ": course out of range";
      return false;
    }
    if (!hasCourse) p.course = -1.0;
    if (!optionalField(csv, f, col.acc, -16.0, 16.0, p.hasAcceleration, p.accelerationZ,
                       error)) {
      if (error.empty()) error = where + ": acceleration out of range";
      return false;
    }
    if (!sink.add(p, error)) return false;
    any = true;
    lastTime = p.time;
  }
  if (!error.empty() || in.failed()) return false;
  if (!any) {
    error = "no points";
    return false;
  }
  return true;
}

// A GPX point as the file gives it.
struct GpxRaw {
  double t, lat, lon, speed, ele, course;
  bool hasSpeed, hasPos, hasEle, hasCourse;
};

// Turns the raw points into track points as they come: a point's speed and
// course without values of its own come from the step to it (the first
// point: the step from it), so one point is held back until the next.
class GpxAssembler {
 public:
  explicit GpxAssembler(PointSink& sink) : mSink(sink) {}
  bool add(const GpxRaw& r, std::string& error) {
    ++mCount;
    if (mCount == 1) {
      mFirst = mPrev = r;
      return true;
    }
    if (mCount == 2 && !emitPoint(mFirst, &mFirst, &r, 1, error)) return false;
    if (!emitPoint(r, &mPrev, &r, mCount, error)) return false;
    mPrev = r;
    return true;
  }
  bool finish(std::string& error) {
    if (mCount == 1) return emitPoint(mFirst, nullptr, nullptr, 1, error);
    return true;
  }
  size_t count() const { return mCount; }
  const GpxRaw& last() const { return mPrev; }

 private:
  // The point `r`, number `n`, with the step from `a` to `b` (none: no step).
  bool emitPoint(const GpxRaw& r, const GpxRaw* a, const GpxRaw* b, size_t n, std::string& error) {
    TrackPoint p;
    p.time = r.t - mFirst.t;
    const bool step = a && b;
    if (r.hasSpeed) {
      p.speedKmh = r.speed;
    } else {
      // Points at the same time keep the last speed.
      const double dt = step ? b->t - a->t : 0.0;
      if (step && dt > 0.0 && a->hasPos && b->hasPos)
        p.speedKmh = haversineMetres(a->lat, a->lon, b->lat, b->lon) / dt * 3.6;
      else
        p.speedKmh = mEmitted ? mLastSpeed : 0.0;
    }
    if (!plausibleSpeed(p.speedKmh)) {
      error = "track point " + std::to_string(n) + ": speed out of range";
      return false;
    }
    p.hasPosition = r.hasPos;
    p.latitude = r.lat;
    p.longitude = r.lon;
    p.hasElevation = r.hasEle;
    p.elevation = r.ele;
    if (r.hasCourse) {
      p.course = r.course;
    } else if (r.hasPos) {
      // The bearing of the step; a point that did not move keeps the last
      // course.
      if (step && a->hasPos && b->hasPos && (a->lat != b->lat || a->lon != b->lon))
        p.course = bearingDegrees(a->lat, a->lon, b->lat, b->lon);
      else if (mEmitted)
        p.course = mLastCourse;
    }
    if (!mSink.add(p, error)) return false;
    mEmitted = true;
    mLastSpeed = p.speedKmh;
    mLastCourse = p.course;
    return true;
  }

  PointSink& mSink;
  size_t mCount = 0;
  GpxRaw mFirst{}, mPrev{};
  bool mEmitted = false;
  double mLastSpeed = 0.0, mLastCourse = -1.0;
};

// Qt's reason for refusing an XML text, and where it was.
std::string xmlError(const QXmlStreamReader& xml) {
  return "line " + std::to_string(xml.lineNumber()) + ", column " +
         std::to_string(xml.columnNumber()) + ": " + xml.errorString().toStdString();
}

// Reads a GPX text with Qt's XML reader, which decides what the text says:
// its encoding (declared, or by its byte order mark), namespaces and
// entities. The points are the `trkpt` elements inside the root `gpx`; a
// point's values come from the first element of each name inside it,
// whatever its namespace (a phone app's extensions give speed and course
// in their own). The text is handed over a piece at a time.
bool parseGpxFrom(TextPieces& in, PointSink& sink, std::string& error) {
  in.keepBytes();
  // The first piece holds the XML declaration whole: the reader takes the
  // encoding it declares only from one piece (a pipe may give a byte at a
  // time).
  in.peekBytes(512);
  QXmlStreamReader xml;
  GpxAssembler points(sink);
  const size_t limit = SpeedTrack::kMaxGpxPointBytes;
  std::string head;         // the first bytes, for the reason of a refusal
  qint64 pointOffset = 0;   // the reader's character offset where the point began
  bool ended = false;
  int depth = 0;
  int pointDepth = -1, valueDepth = -1;  // of the point and the value being read
  enum Value { kTime, kSpeed, kEle, kCourse, kValues };
  static const char* const kNames[kValues] = {"time", "speed", "ele", "course"};
  std::string values[kValues];
  bool seen[kValues] = {};
  int reading = kValues;
  QString text;
  GpxRaw r{};
  for (;;) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    // A point is held whole: one past the limit is refused as the reader
    // reads on (its offset counts what it holds of a value not yet ended;
    // it counts characters, a UTF-8 text's bytes where they are ASCII).
    if (pointDepth >= 0 && xml.characterOffset() - pointOffset > static_cast<qint64>(limit)) {
      error = "track point " + std::to_string(points.count() + 1) + " is longer than " +
              std::to_string(limit) + " bytes";
      return false;
    }
    if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !ended) {
      std::string piece;
      ended = !in.next(piece);
      if (in.failed()) return false;
      if (head.size() < 512) head.append(piece, 0, 512 - head.size());
      xml.addData(QByteArray(piece.data(), static_cast<int>(piece.size())));
      continue;
    }
    if (xml.hasError()) {
      error = xmlError(xml) + utf16Hint(head);
      return false;
    }
    if (token == QXmlStreamReader::EndDocument) break;
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      const QStringView name = xml.name();
      if (depth == 1) {
        if (name == QLatin1String("kml")) {
          error = std::string(kKmlFile) + ", which is not read (GPX and CSV tracks are)";
          return false;
        }
        if (name != QLatin1String("gpx")) {
          error = "the root element is <" + name.toString().toStdString() + ">, not <gpx>";
          return false;
        }
      } else if (pointDepth < 0) {
        if (name == QLatin1String("trkpt")) {
          pointDepth = depth;
          pointOffset = xml.characterOffset();
          r = GpxRaw{};
          for (int i = 0; i < kValues; ++i) {
            values[i].clear();
            seen[i] = false;
          }
          const QXmlStreamAttributes a = xml.attributes();
          const std::string lat = a.value(QLatin1String("lat")).toString().toStdString();
          const std::string lon = a.value(QLatin1String("lon")).toString().toStdString();
          r.hasPos = a.hasAttribute(QLatin1String("lat")) && a.hasAttribute(QLatin1String("lon")) &&
                     parseNumber(lat, r.lat) && parseNumber(lon, r.lon);
        }
      } else if (valueDepth < 0) {
        for (int i = 0; i < kValues; ++i) {
          if (!seen[i] && name == QLatin1String(kNames[i])) {
            seen[i] = true;
            valueDepth = depth;
            reading = i;
            text.clear();
          }
        }
      }
    } else if (token == QXmlStreamReader::Characters) {
      if (valueDepth >= 0) text += xml.text();
    } else if (token == QXmlStreamReader::EndElement) {
      if (depth == valueDepth) {
        values[reading] = trim(text.toStdString());
        valueDepth = -1;
      } else if (depth == pointDepth) {
        pointDepth = -1;
        const std::string number = std::to_string(points.count() + 1);
        bool zoned;  // a GPX time without a zone is UTC
        if (!parseIsoTime(values[kTime], r.t, zoned)) {
          error = "track point " + number + " without a readable time";
          return false;
        }
        const std::string& sp = values[kSpeed];
        r.hasSpeed = !sp.empty() && parseNumber(sp, r.speed);
        if (r.hasSpeed) r.speed *= 3.6;  // GPX speeds are metres per second
        const std::string& ele = values[kEle];
        r.hasEle = !ele.empty() && parseNumber(ele, r.ele) && r.ele >= -1000.0 && r.ele <= 20000.0;
        const std::string& course = values[kCourse];
        r.hasCourse = !course.empty() && parseNumber(course, r.course) && r.course >= 0.0 &&
                      r.course <= 360.0;
        r.hasPos = r.hasPos && r.lat >= -90.0 && r.lat <= 90.0 && r.lon >= -180.0 && r.lon <= 180.0;
        if (!r.hasSpeed && !r.hasPos) {
          error = "track point " + number + " has neither speed nor position";
          return false;
        }
        if (points.count() > 0 && r.t < points.last().t) {
          error = "track point " + number + ": time goes backwards";
          return false;
        }
        if (!points.add(r, error)) return false;
      }
      --depth;
    }
  }
  if (points.count() == 0) {
    error = "no track points";
    return false;
  }
  return points.finish(error);
}

}  // namespace

double SpeedTrack::speedAt(double t) const { return at(t).speedKmh; }

bool SpeedTrack::hasAcceleration() const { return points().hasAcceleration(); }

TrackPoint SpeedTrack::at(double t) const {
  const TrackPoints& pts = points();
  if (pts.empty()) return TrackPoint();
  TrackPoint out;
  if (!(t > pts.timeAt(0))) {
    out = pts.front();
  } else if (t >= pts.timeAt(pts.size() - 1)) {
    out = pts.back();
  } else {
    // The first point after t (there is one, and one before it).
    size_t lo = 0, hi = pts.size() - 1;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      if (t < pts.timeAt(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    const TrackPoint b = pts[lo];
    const TrackPoint a = pts[lo - 1];
    const double span = b.time - a.time;
    if (span <= 0.0) {
      out = b;
    } else {
      const double f = (t - a.time) / span;
      auto mix = [f](double x, double y) { return x + (y - x) * f; };
      // A value both points have is interpolated; one only a point has
      // comes from that point.
      auto both = [&](bool ha, double va, bool hb, double vb, bool& h, double& v) {
        h = ha || hb;
        v = ha && hb ? mix(va, vb) : (ha ? va : vb);
      };
      out.speedKmh = mix(a.speedKmh, b.speedKmh);
      both(a.hasPosition, a.latitude, b.hasPosition, b.latitude, out.hasPosition, out.latitude);
      both(a.hasPosition, a.longitude, b.hasPosition, b.longitude, out.hasPosition,
           out.longitude);
      both(a.hasElevation, a.elevation, b.hasElevation, b.elevation, out.hasElevation,
           out.elevation);
      both(a.hasAcceleration, a.accelerationZ, b.hasAcceleration, b.accelerationZ,
           out.hasAcceleration, out.accelerationZ);
      if (a.course >= 0.0 && b.course >= 0.0) {
        double turn = std::fmod(b.course - a.course + 540.0, 360.0) - 180.0;
        out.course = std::fmod(a.course + turn * f + 360.0, 360.0);
      } else {
        out.course = a.course >= 0.0 ? a.course : b.course;
      }
    }
  }
  out.time = t;
  return out;
}

}  // namespace velmora
