#include "tools/track_csv.h"

#include <algorithm>

#include "tools/csv_records.h"
#include "tools/text_values.h"
#include "tools/track_points.h"

namespace velmora {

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

// The points of a track CSV; false with `error` set, or when `in` failed.
bool readCsv(TextPieces& in, PointSink& sink, std::string& error) {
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

}  // namespace

bool parseCsvFrom(TextPieces& in, PointSink& sink, TrackError& failure) {
  std::string error;
  if (readCsv(in, sink, error)) return true;
  failure = TrackError::fault(error);
  return false;
}

}  // namespace velmora
