#include "tools/track.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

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

// "2024-05-01T10:20:30.5Z" (or with +hh:mm) to seconds since 1970.
bool parseIsoTime(const std::string& text, double& out) {
  int y, mo, d, h, mi;
  double s;
  char tail[16] = {0};
  const std::string t = trim(text);
  if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%15s", &y, &mo, &d, &h, &mi, &s, tail) < 6)
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || !(s >= 0.0 && s < 61.0))
    return false;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  const time_t base = timegm(&tm);
  double offset = 0.0;
  const std::string z = tail;
  if (!z.empty() && z != "Z") {
    int oh = 0, om = 0;
    char sign = 0;
    if (std::sscanf(z.c_str(), "%c%2d:%2d", &sign, &oh, &om) != 3 || (sign != '+' && sign != '-'))
      return false;
    offset = (oh * 3600.0 + om * 60.0) * (sign == '+' ? 1 : -1);
  }
  out = static_cast<double>(base) + s - offset;
  return true;
}

// Text of the first element whose name ends in `name` (any namespace
// prefix) inside [from, to), or empty.
std::string elementText(const std::string& text, size_t from, size_t to, const std::string& name) {
  size_t pos = from;
  while (true) {
    pos = text.find('<', pos);
    if (pos == std::string::npos || pos >= to) return {};
    size_t end = text.find('>', pos);
    if (end == std::string::npos || end >= to) return {};
    std::string tag = text.substr(pos + 1, end - pos - 1);
    if (!tag.empty() && tag[0] != '/' && tag.back() != '/') {
      const size_t colon = tag.find(':');
      const std::string local = colon == std::string::npos ? tag : tag.substr(colon + 1);
      if (local == name) {
        const size_t close = text.find("</", end);
        if (close == std::string::npos || close > to) return {};
        return trim(text.substr(end + 1, close - end - 1));
      }
    }
    pos = end + 1;
  }
}

bool attribute(const std::string& tag, const std::string& name, double& out) {
  const std::string key = name + "=";
  size_t pos = 0;
  while ((pos = tag.find(key, pos)) != std::string::npos) {
    if (pos > 0 && !std::isspace(static_cast<unsigned char>(tag[pos - 1]))) {
      pos += key.size();
      continue;
    }
    const size_t q = pos + key.size();
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return false;
    const size_t e = tag.find(tag[q], q + 1);
    if (e == std::string::npos) return false;
    return parseNumber(tag.substr(q + 1, e - q - 1), out);
  }
  return false;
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
  if (errno == ERANGE || *end != '\0' || !std::isfinite(v)) return false;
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
      if (mEnded || !mIn.next(mBuf)) {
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

 private:
  TextPieces& mIn;
  std::string mBuf;
  size_t mPos = 0;
  long mNumber = 0;
  bool mEnded = false;  // the text has given all it has
};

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
  const std::string head = trim(in.peek(200).substr(0, 200));
  auto unreadable = [&] {
    error = "cannot read track " + path + (in.why().empty() ? "" : " (" + in.why() + ")");
    return false;
  };
  if (in.failed()) return unreadable();
  if (head.empty() && in.peek(1).empty()) {
    error = "empty track " + path;
    return false;
  }
  const bool gpx = (!head.empty() && head[0] == '<') ||
                   (path.size() > 4 && lower(path.substr(path.size() - 4)) == ".gpx");
  PointSink sink(maxPointBytes);
  std::string why;
  const bool ok = gpx ? parseGpxFrom(in, sink, why) : parseCsvFrom(in, sink, why);
  if (in.failed()) return unreadable();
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
// [lo, hi].
bool optionalField(const std::vector<std::string>& f, int col, double lo, double hi, bool& has,
                   double& out) {
  has = false;
  if (col < 0 || static_cast<size_t>(col) >= f.size() || f[static_cast<size_t>(col)].empty())
    return true;
  double v = 0.0;
  if (!parseNumber(f[static_cast<size_t>(col)], v) || v < lo || v > hi) return false;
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
  LineReader lines(in);
  std::string line;
  CsvColumns col;
  bool first = true;
  bool any = false;
  double lastTime = 0.0;
  while (lines.next(line, error)) {
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    const std::vector<std::string> f = splitCsvFields(t);
    if (first) {
      first = false;
      double probe;
      if (!parseNumber(f[0], probe)) {
        if (!readHeader(f, col)) {
          error = "header names no time and speed columns";
          return false;
        }
        continue;
      }
    }
    const std::string where = "line " + std::to_string(lines.number());
    const size_t need = static_cast<size_t>(std::max(col.time, col.speed)) + 1;
    TrackPoint p;
    if (f.size() < need || !parseNumber(f[static_cast<size_t>(col.time)], p.time) ||
        !parseNumber(f[static_cast<size_t>(col.speed)], p.speedKmh)) {
      error = where + " is not a time and a speed";
      return false;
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
    if (!optionalField(f, col.lat, -90.0, 90.0, hasLat, p.latitude) ||
        !optionalField(f, col.lon, -180.0, 180.0, hasLon, p.longitude) || hasLat != hasLon) {
      error = where + ": not a latitude and a longitude";
      return false;
    }
    p.hasPosition = hasLat;
    if (!optionalField(f, col.ele, -1000.0, 20000.0, p.hasElevation, p.elevation)) {
      error = where + ": elevation out of range";
      return false;
    }
    if (!optionalField(f, col.course, 0.0, 360.0, hasCourse, p.course)) {
      error = where + ": course out of range";
      return false;
    }
    if (!hasCourse) p.course = -1.0;
    if (!optionalField(f, col.acc, -16.0, 16.0, p.hasAcceleration, p.accelerationZ)) {
      error = where + ": acceleration out of range";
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

// A GPX text seen through a window that holds only what is being parsed.
class GpxWindow {
 public:
  explicit GpxWindow(TextPieces& in) : mIn(in) {}
  // Moves to the next occurrence of `what`; false when there is none.
  bool skipTo(const std::string& what) {
    for (;;) {
      const size_t at = mBuf.find(what, mPos);
      if (at != std::string::npos) {
        mPos = at;
        return true;
      }
      // Keep only what could be the start of `what`.
      if (mBuf.size() >= what.size()) mPos = std::max(mPos, mBuf.size() - what.size() + 1);
      if (!more()) return false;
    }
  }
  // The offset from here of `what`, at or after offset `from`, reading on
  // while no more than `limit` bytes are held; npos when not found, or not
  // within `limit` (then tooLong()).
  size_t find(const std::string& what, size_t from, size_t limit) {
    for (;;) {
      const size_t at = mBuf.find(what, mPos + from);
      mTooLong = (at == std::string::npos ? mBuf.size() : at) - mPos > limit;
      if (mTooLong) return std::string::npos;
      if (at != std::string::npos) return at - mPos;
      if (mBuf.size() - mPos >= what.size()) from = std::max(from, mBuf.size() - mPos - what.size() + 1);
      if (!more()) return std::string::npos;
    }
  }
  void advance(size_t n) { mPos += n; }
  // The text from here on (valid until the next read).
  const std::string& text() const { return mBuf; }
  size_t here() const { return mPos; }
  bool tooLong() const { return mTooLong; }

 private:
  bool more() {
    if (mEnded) return false;
    mBuf.erase(0, mPos);
    mPos = 0;
    if (!mIn.next(mBuf)) mEnded = true;
    return !mEnded;
  }
  TextPieces& mIn;
  std::string mBuf;
  size_t mPos = 0;
  bool mEnded = false;
  bool mTooLong = false;
};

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
    if (mCount == 2 && !emit(mFirst, &mFirst, &r, 1, error)) return false;
    if (!emit(r, &mPrev, &r, mCount, error)) return false;
    mPrev = r;
    return true;
  }
  bool finish(std::string& error) {
    if (mCount == 1) return emit(mFirst, nullptr, nullptr, 1, error);
    return true;
  }
  size_t count() const { return mCount; }
  const GpxRaw& last() const { return mPrev; }

 private:
  // The point `r`, number `n`, with the step from `a` to `b` (none: no step).
  bool emit(const GpxRaw& r, const GpxRaw* a, const GpxRaw* b, size_t n, std::string& error) {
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

bool parseGpxFrom(TextPieces& in, PointSink& sink, std::string& error) {
  GpxWindow w(in);
  GpxAssembler points(sink);
  const size_t limit = SpeedTrack::kMaxGpxPointBytes;
  while (w.skipTo("<trkpt")) {
    const std::string number = std::to_string(points.count() + 1);
    auto cut = [&] {
      error = !w.tooLong() ? "unterminated trkpt"
                           : "track point " + number + " is longer than " +
                                 std::to_string(limit) + " bytes";
      return false;
    };
    const size_t tagEnd = w.find(">", 0, limit);
    if (tagEnd == std::string::npos) return cut();
    size_t blockEnd = tagEnd;
    if (w.text()[w.here() + tagEnd - 1] != '/') {
      blockEnd = w.find("</trkpt>", tagEnd, limit);
      if (blockEnd == std::string::npos) return cut();
    }
    const std::string& text = w.text();
    const size_t base = w.here();
    const std::string tag = text.substr(base, tagEnd);
    GpxRaw r{};
    r.hasPos = attribute(tag, "lat", r.lat) && attribute(tag, "lon", r.lon);
    const size_t from = base + tagEnd + 1, to = base + blockEnd;
    const std::string when = elementText(text, from, to, "time");
    if (!parseIsoTime(when, r.t)) {
      error = "track point " + number + " without a readable time";
      return false;
    }
    const std::string sp = elementText(text, from, to, "speed");
    r.hasSpeed = !sp.empty() && parseNumber(sp, r.speed);
    if (r.hasSpeed) r.speed *= 3.6;  // GPX speeds are metres per second
    const std::string ele = elementText(text, from, to, "ele");
    r.hasEle = !ele.empty() && parseNumber(ele, r.ele) && r.ele >= -1000.0 && r.ele <= 20000.0;
    const std::string course = elementText(text, from, to, "course");
    r.hasCourse =
        !course.empty() && parseNumber(course, r.course) && r.course >= 0.0 && r.course <= 360.0;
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
    w.advance(blockEnd);
  }
  if (in.failed()) return false;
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
