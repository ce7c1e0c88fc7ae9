#include "tools/track/csv.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/text/csv_records.h"
#include "tools/text/text_values.h"
#include "tools/track/columns.h"
#include "tools/track/points.h"

namespace velmora {

namespace {

// An optional value of a row: absent (true, `has` false) when the column is
// missing or the field empty; false when the field is not a number in
// [lo, hi] (with `error` set where CsvRecords::number sets it).
bool optionalField(CsvRecords& csv, const std::vector<std::string>& f, const TrackColumn& col,
                   double lo, double hi, bool& has, double& out, std::string& error) {
  has = false;
  const int i = col.index;
  if (i < 0 || static_cast<size_t>(i) >= f.size() || f[static_cast<size_t>(i)].empty())
    return true;
  double v = 0.0;
  if (!csv.number(f[static_cast<size_t>(i)], v, error)) return false;
  v *= col.scale;
  if (v < lo || v > hi) return false;
  has = true;
  out = v;
  return true;
}

// What a track's times count: seconds from the input's first frame, or
// moments (seconds or milliseconds since 1970, dates and times) counted
// from the track's first point. The size of a number tells them apart: a
// drive lasts less than 11 days (10^6 s), and a moment since 1970 of a
// track recorded from 2001 on is above 10^9 s, or 10^12 ms. A number in
// neither range is refused.
enum class Times { Unknown, FromStart, EpochSeconds, EpochMillis, Dates };

const char* timesName(Times t) {
  switch (t) {
    case Times::FromStart: return "seconds from the input's start";
    case Times::EpochSeconds: return "seconds since 1970";
    case Times::EpochMillis: return "milliseconds since 1970";
    case Times::Dates: return "a date and time";
    case Times::Unknown: break;
  }
  return "";
}

// The kind of a number of the time column, and its seconds; Unknown when
// it is of none.
Times numberTimes(double v, const TrackColumn& col, double& seconds) {
  seconds = v * col.scale;
  if (std::fabs(seconds) < 1e6) return Times::FromStart;
  if (seconds >= 1e9 && seconds < 1e10)
    return col.scale < 1.0 ? Times::EpochMillis : Times::EpochSeconds;
  if (!col.unitNamed && v >= 1e12 && v < 1e13) {
    seconds = v / 1000.0;
    return Times::EpochMillis;
  }
  return Times::Unknown;
}

// The points of a track CSV; false with `error` set, or when `in` failed.
bool readCsv(TextPieces& in, PointSink& sink, std::string& error) {
  CsvRecords csv(in);
  std::vector<std::string> f;
  // Without a header, the first two columns are time and speed in km/h.
  TrackColumns col;
  col.time.index = 0;
  col.speed.index = 1;
  size_t named = 0;  // the header's fields; 0 without a header
  bool first = true;
  bool any = false;
  bool moving = false;  // a speed other than 0 was read
  double lastTime = 0.0;
  Times times = Times::Unknown;
  long timesLine = 0;     // the first point's line, which set them
  double firstMoment = 0.0;  // the first point's, where times are moments
  // A speed column whose header names no unit is km/h: a logger's in m/s,
  // mph or knots would travel a fraction of its positions' distance.
  TravelCheck travel;
  while (csv.next(f, error)) {
    const std::string where = "line " + std::to_string(csv.line());
    if (first) {
      first = false;
      double probe;
      bool zoned;
      if (!csv.number(f[0], probe, error) && !parseIsoTime(f[0], probe, zoned)) {
        if (!error.empty() || !readTrackColumns(f, col, error)) return false;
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
    if (named == 0 && std::any_of(f.begin() + std::min<size_t>(f.size(), 2), f.end(),
                                  [](const std::string& field) { return !field.empty(); })) {
      // "0;48,1;11,5;50": which of them is the speed, a header would say.
      error = where + " has " + std::to_string(f.size()) +
              " fields: without a header, a line is a time and a speed (name the columns in a "
              "header line)";
      return false;
    }
    const size_t need = static_cast<size_t>(std::max(col.time.index, col.speed.index)) + 1;
    TrackPoint p;
    const std::string timeText = f.size() < need ? "" : f[static_cast<size_t>(col.time.index)];
    double timeValue = 0.0;
    bool date = false, zoned = false;
    if (f.size() < need ||
        (!csv.number(timeText, timeValue, error) &&
         !(error.empty() && (date = parseIsoTime(timeText, timeValue, zoned)))) ||
        !csv.number(f[static_cast<size_t>(col.speed.index)], p.speedKmh, error)) {
      if (error.empty() && !date && timeText.find(':') != std::string::npos &&
          !parseIsoTime(timeText, timeValue, zoned))
        error = where + ": the time " + timeText +
                " is a time of day without its date and zone (seconds, or an ISO 8601 date "
                "and time with its zone, are read)";
      if (error.empty()) error = where + " is not a time and a speed";
      return false;
    }
    if (date && !zoned && !col.time.utc) {
      error = where + ": the time " + timeText + " has no zone (Z or +hh:mm after it)";
      return false;
    }
    double seconds = timeValue;
    const Times kind = date ? Times::Dates : numberTimes(timeValue, col.time, seconds);
    if (kind == Times::Unknown) {
      error = where + ": the time " + timeText +
              " is neither seconds from the input's start (under 11 days) nor a moment since "
              "1970 in seconds or milliseconds (from 2001 on)";
      return false;
    }
    if ((kind == Times::EpochSeconds || kind == Times::EpochMillis) &&
        timeText.find_first_of("eE") != std::string::npos) {
      // A spreadsheet shows a long number so ("1.71456E+12"), and saves
      // it as shown: its last digits, the seconds, are gone.
      error = where + ": the time " + timeText +
              " is a moment since 1970 written with an exponent, its last digits rounded away " +
              "(save the column as a number with all its digits)";
      return false;
    }
    if (times != Times::Unknown && kind != times) {
      error = where + ": the time " + timeText + " is " + timesName(kind) + " where line " +
              std::to_string(timesLine) + " has " + timesName(times);
      return false;
    }
    if (times == Times::Unknown) {
      times = kind;
      timesLine = csv.line();
      firstMoment = seconds;
    }
    // Moments count from the track's first point.
    p.time = kind == Times::FromStart ? seconds : seconds - firstMoment;
    p.speedKmh *= col.speed.scale;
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
    travel.add(p);
    any = true;
    moving = moving || p.speedKmh != 0.0;
    lastTime = p.time;
  }
  if (!error.empty() || in.failed()) return false;
  if (!any) {
    error = "no points";
    return false;
  }
  const std::string& name = col.speed.field;
  // Speeds that stand still while the positions move are none of the
  // track's, in whatever unit they are named.
  if (travel.standsStill()) {
    error = "the speeds of the column " + name + " " + travel.said("") +
            ": they stand still while its positions move";
    return false;
  }
  // A standstill is 0 in every unit: nothing to tell.
  if (col.speed.unitNamed || !moving) return true;
  const std::string units = name + " (m/s), " + name + " (mph), " + name + " (km/h)";
  if (travel.tells()) {
    if (travel.agrees()) return true;
    error = "the speeds of the column " + name + " " + travel.said("read as km/h") +
            ": name their unit in the header (" + units + ")";
    return false;
  }
  // Nothing tells their unit: km/h, as a speed most often is, and said so
  // once, as a logger's m/s on a short, slow clip would be read too.
  char least[16];
  std::snprintf(least, sizeof least, "%.0f", TravelCheck::kLeastMetres);
  if (named == 0)
    sink.note("no header names its speeds' unit: they were read as km/h (if "
              "they are not, name the columns in a header line: time and speed (m/s), speed "
              "(mph) or speed (km/h))");
  else
    sink.note("the column " + name + " names no unit, and " +
              (travel.positioned() ? "its positions move less than " + std::string(least) +
                                         " m, too little to tell it"
                                   : std::string("the track has no positions to tell it by")) +
              ": its speeds were read as km/h (if they are not, name their unit in the header: " +
              units + ")");
  return true;
}

}  // namespace

bool parseCsvFrom(TextPieces& in, PointSink& sink, platform::Failure& failure) {
  std::string error;
  if (readCsv(in, sink, error)) return true;
  failure = platform::Failure::fault(error);
  return false;
}

}  // namespace velmora
