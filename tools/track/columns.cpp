#include "tools/track/columns.h"

#include <initializer_list>

#include "tools/text/text_values.h"

namespace velmora {

namespace {

struct Unit {
  const char* name;
  double scale;
};

// The units each value is read in, with the factor to the track's own.
constexpr double kMile = 1.609344, kKnot = 1.852, kFoot = 0.3048, kG = 9.80665;
const std::initializer_list<Unit> kTimeUnits = {
    {"s", 1.0}, {"sec", 1.0}, {"secs", 1.0}, {"seconds", 1.0},
    {"ms", 0.001}, {"msec", 0.001}, {"milliseconds", 0.001}, {"min", 60.0}, {"mins", 60.0},
    {"minutes", 60.0}};
const std::initializer_list<Unit> kSpeedUnits = {
    {"km/h", 1.0}, {"kmh", 1.0},  {"kph", 1.0},   {"km/hr", 1.0},  {"kmph", 1.0},
    {"mph", kMile}, {"mi/h", kMile}, {"m/s", 3.6}, {"mps", 3.6},    {"knots", kKnot},
    {"knot", kKnot}, {"kn", kKnot}, {"kt", kKnot}, {"kts", kKnot}};
const std::initializer_list<Unit> kAngleUnits = {{"deg", 1.0}, {"degrees", 1.0}, {"\xC2\xB0", 1.0}};
const std::initializer_list<Unit> kLengthUnits = {
    {"m", 1.0}, {"metres", 1.0}, {"meters", 1.0}, {"ft", kFoot}, {"feet", kFoot}};
const std::initializer_list<Unit> kAccelerationUnits = {
    {"g", 1.0}, {"m/s2", 1.0 / kG}, {"m/s^2", 1.0 / kG}, {"m/s\xC2\xB2", 1.0 / kG}};

const Unit* findUnit(const std::initializer_list<Unit>& units, const std::string& name) {
  for (const Unit& u : units)
    if (name == u.name) return &u;
  return nullptr;
}

bool anyUnit(const std::string& name) {
  for (const auto* units : {&kTimeUnits, &kSpeedUnits, &kAngleUnits, &kLengthUnits,
                            &kAccelerationUnits})
    if (findUnit(*units, name)) return true;
  return false;
}

// A header field as a name and a unit: "Speed (km/h)", "speed [km/h]",
// 'speed "km/h"', "speed_kmh" and "speed km/h" are all speed in km/h. Spaces and hyphens
// in the name read as underscores; a last part after one is a unit only
// when it is one this reader knows (speed_accuracy is a name of its own).
struct ColumnName {
  std::string name, unit;
  bool hasUnit = false;
};

ColumnName splitName(const std::string& field) {
  ColumnName c;
  std::string s = lower(trim(field));
  if (!s.empty() && (s.back() == ')' || s.back() == ']' || s.back() == '"')) {
    const size_t open = s.rfind(s.back() == ')' ? '(' : s.back() == ']' ? '[' : '"', s.size() - 2);
    if (open != std::string::npos && open + 1 < s.size()) {
      c.unit = trim(s.substr(open + 1, s.size() - open - 2));
      c.hasUnit = true;
      s = trim(s.substr(0, open));
    }
  }
  for (char ch : s) {
    const char n = (ch == ' ' || ch == '-') ? '_' : ch;
    if (n == '_' && (c.name.empty() || c.name.back() == '_')) continue;
    c.name += n;
  }
  if (!c.hasUnit) {
    const size_t cut = c.name.rfind('_');
    const std::string last = cut == std::string::npos ? "" : c.name.substr(cut + 1);
    if (cut != std::string::npos && cut > 0 && (anyUnit(last) || last == "utc")) {
      c.unit = c.name.substr(cut + 1);
      c.hasUnit = true;
      c.name.erase(cut);
    }
  }
  return c;
}

bool oneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

std::string unitNames(const std::initializer_list<Unit>& units) {
  std::string out;
  for (const Unit& u : units) out += (out.empty() ? "" : ", ") + std::string(u.name);
  return out;
}

}  // namespace

bool readTrackColumns(const std::vector<std::string>& fields, TrackColumns& c,
                      std::string& error) {
  c = TrackColumns();
  struct Role {
    const char* what;
    TrackColumn* column;
    std::initializer_list<const char*> names;
    const std::initializer_list<Unit>* units;
  };
  const Role roles[] = {
      {"time", &c.time, {"time", "t", "timestamp", "datetime", "date_time", "elapsed", "unix_time", "epoch"}, &kTimeUnits},
      {"speed", &c.speed, {"speed", "ego_speed", "gps_speed", "vehicle_speed"}, &kSpeedUnits},
      {"latitude", &c.lat, {"lat", "latitude"}, &kAngleUnits},
      {"longitude", &c.lon, {"lon", "lng", "long", "longitude"}, &kAngleUnits},
      {"elevation", &c.ele, {"ele", "elevation", "alt", "altitude"}, &kLengthUnits},
      {"course", &c.course, {"course", "heading", "bearing"}, &kAngleUnits},
      {"acceleration", &c.acc, {"acc_z", "accel_z", "acceleration_z", "accz"},
       &kAccelerationUnits},
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    ColumnName n = splitName(fields[i]);
    // "seconds" names a time and its unit at once.
    if (!n.hasUnit && oneOf(n.name, {"seconds", "secs", "sec", "milliseconds", "msec"})) {
      n.unit = n.name;
      n.hasUnit = true;
      n.name = "time";
    }
    for (const Role& r : roles) {
      if (!oneOf(n.name, r.names)) continue;
      // A time may name its zone where a unit would be.
      const bool utc = r.column == &c.time && oneOf(n.unit, {"utc", "gmt", "z"});
      const Unit* unit = n.hasUnit && !utc ? findUnit(*r.units, n.unit) : nullptr;
      if (n.hasUnit && !unit && !utc) {
        error = "the column " + trim(fields[i]) + " gives its " + r.what + " in " +
                (n.unit.empty() ? "no unit" : n.unit) + ", which is not read (" +
                unitNames(*r.units) + " are)";
        return false;
      }
      if (r.column->index >= 0) continue;  // the first column of its kind
      r.column->index = static_cast<int>(i);
      r.column->scale = unit ? unit->scale : 1.0;
      r.column->unitNamed = unit != nullptr;
      r.column->utc = utc;
      r.column->field = trim(fields[i]);
    }
  }
  if (c.time.index >= 0 && c.speed.index >= 0) return true;
  std::string named;
  for (const std::string& f : fields) named += (named.empty() ? "" : ", ") + trim(f);
  error = std::string("header names no ") +
          (c.time.index < 0 && c.speed.index < 0 ? "time and speed columns"
           : c.time.index < 0                    ? "time column"
                                                 : "speed column") +
          " (its columns: " + named +
          "; a time is time, t, timestamp or seconds, a speed is speed, ego_speed or "
          "gps_speed, with its unit if not km/h)";
  return false;
}

}  // namespace velmora
