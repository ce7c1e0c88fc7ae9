#include "tools/track_csv.h"

#include <algorithm>
#include <cctype>

#include "tools/track.h"
#include "tools/track_reading.h"

namespace velmora {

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

}  // namespace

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

}  // namespace velmora
