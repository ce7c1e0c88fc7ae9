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
#include <sstream>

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
  const char sep = line.find(';') != std::string::npos && line.find(',') == std::string::npos
                       ? ';'
                       : ',';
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

bool readTextFile(const std::string& path, std::string& text, std::string& why) {
  text.clear();
  why.clear();
  // Opened without waiting, so a FIFO nobody writes to reads as empty
  // instead of holding the command for ever; a pipe with a writer (a
  // shell's process substitution) is read as it comes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  const std::string tooLarge = "larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB";
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  if (ok && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
    why = "a device, not a file";  // /dev/zero would never end
    ok = false;
  } else if (ok && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > kMaxTextFileBytes) {
    why = tooLarge;
    ok = false;
  }
  if (ok) ok = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  char buf[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (text.size() + static_cast<size_t>(n) > kMaxTextFileBytes) {
      why = tooLarge;
      ok = false;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!ok) text.clear();
  return ok;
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

SpeedTrack SpeedTrack::constant(double kmh) {
  SpeedTrack t;
  t.points_.push_back({0.0, kmh});
  return t;
}

bool SpeedTrack::load(const std::string& path, std::string& error) {
  std::string text, why;
  if (!readTextFile(path, text, why)) {
    error = "cannot read track " + path + (why.empty() ? "" : " (" + why + ")");
    return false;
  }
  if (text.empty()) {
    error = "empty track " + path;
    return false;
  }
  const std::string head = trim(text.substr(0, 200));
  const bool gpx = (!head.empty() && head[0] == '<') ||
                   (path.size() > 4 && lower(path.substr(path.size() - 4)) == ".gpx");
  const bool ok = gpx ? parseGpx(text, why) : parseCsv(text, why);
  if (!ok) error = "bad track " + path + ": " + why;
  return ok;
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

}  // namespace

bool SpeedTrack::parseCsv(const std::string& text, std::string& error) {
  std::vector<TrackPoint> pts;
  std::istringstream in(text);
  std::string line;
  CsvColumns col;
  bool first = true;
  long lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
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
    const std::string where = "line " + std::to_string(lineNo);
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
    if (!pts.empty() && p.time < pts.back().time) {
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
    pts.push_back(p);
  }
  if (pts.empty()) {
    error = "no points";
    return false;
  }
  points_ = std::move(pts);
  return true;
}

bool SpeedTrack::parseGpx(const std::string& text, std::string& error) {
  struct Raw {
    double t, lat, lon, speed, ele, course;
    bool hasSpeed, hasPos, hasEle, hasCourse;
  };
  std::vector<Raw> raw;
  size_t pos = 0;
  while ((pos = text.find("<trkpt", pos)) != std::string::npos) {
    const size_t tagEnd = text.find('>', pos);
    if (tagEnd == std::string::npos) {
      error = "unterminated trkpt";
      return false;
    }
    const std::string tag = text.substr(pos, tagEnd - pos);
    size_t blockEnd = tagEnd;
    if (text[tagEnd - 1] != '/') {
      blockEnd = text.find("</trkpt>", tagEnd);
      if (blockEnd == std::string::npos) {
        error = "unterminated trkpt";
        return false;
      }
    }
    Raw r{};
    r.hasPos = attribute(tag, "lat", r.lat) && attribute(tag, "lon", r.lon);
    const std::string when = elementText(text, tagEnd + 1, blockEnd, "time");
    if (!parseIsoTime(when, r.t)) {
      error = "track point " + std::to_string(raw.size() + 1) + " without a readable time";
      return false;
    }
    const std::string sp = elementText(text, tagEnd + 1, blockEnd, "speed");
    r.hasSpeed = !sp.empty() && parseNumber(sp, r.speed);
    if (r.hasSpeed) r.speed *= 3.6;  // GPX speeds are metres per second
    const std::string ele = elementText(text, tagEnd + 1, blockEnd, "ele");
    r.hasEle = !ele.empty() && parseNumber(ele, r.ele) && r.ele >= -1000.0 && r.ele <= 20000.0;
    const std::string course = elementText(text, tagEnd + 1, blockEnd, "course");
    r.hasCourse =
        !course.empty() && parseNumber(course, r.course) && r.course >= 0.0 && r.course <= 360.0;
    r.hasPos = r.hasPos && r.lat >= -90.0 && r.lat <= 90.0 && r.lon >= -180.0 && r.lon <= 180.0;
    if (!r.hasSpeed && !r.hasPos) {
      error = "track point " + std::to_string(raw.size() + 1) + " has neither speed nor position";
      return false;
    }
    if (!raw.empty() && r.t < raw.back().t) {
      error = "track point " + std::to_string(raw.size() + 1) + ": time goes backwards";
      return false;
    }
    raw.push_back(r);
    pos = blockEnd;
  }
  if (raw.empty()) {
    error = "no track points";
    return false;
  }
  std::vector<TrackPoint> pts;
  for (size_t i = 0; i < raw.size(); ++i) {
    TrackPoint p;
    p.time = raw[i].t - raw[0].t;
    if (raw[i].hasSpeed) {
      p.speedKmh = raw[i].speed;
    } else {
      // Speed from the step to this point (the first point takes the next
      // step's speed); points at the same time keep the last speed.
      const size_t a = i == 0 ? 0 : i - 1;
      const size_t b = i == 0 ? std::min<size_t>(1, raw.size() - 1) : i;
      const double dt = raw[b].t - raw[a].t;
      if (a != b && dt > 0.0 && raw[a].hasPos && raw[b].hasPos)
        p.speedKmh = haversineMetres(raw[a].lat, raw[a].lon, raw[b].lat, raw[b].lon) / dt * 3.6;
      else
        p.speedKmh = pts.empty() ? 0.0 : pts.back().speedKmh;
    }
    p.hasPosition = raw[i].hasPos;
    p.latitude = raw[i].lat;
    p.longitude = raw[i].lon;
    if (!plausibleSpeed(p.speedKmh)) {
      error = "track point " + std::to_string(i + 1) + ": speed out of range";
      return false;
    }
    p.hasPosition = raw[i].hasPos;
    p.latitude = raw[i].lat;
    p.longitude = raw[i].lon;
    p.hasElevation = raw[i].hasEle;
    p.elevation = raw[i].ele;
    if (raw[i].hasCourse) {
      p.course = raw[i].course;
    } else if (raw[i].hasPos) {
      // The bearing of the step to this point (the first point: of the step
      // from it); a point that did not move keeps the last course.
      const size_t a = i == 0 ? 0 : i - 1;
      const size_t b = i == 0 ? std::min<size_t>(1, raw.size() - 1) : i;
      if (a != b && raw[a].hasPos && raw[b].hasPos &&
          (raw[a].lat != raw[b].lat || raw[a].lon != raw[b].lon))
        p.course = bearingDegrees(raw[a].lat, raw[a].lon, raw[b].lat, raw[b].lon);
      else if (!pts.empty())
        p.course = pts.back().course;
    }
    pts.push_back(p);
  }
  points_ = std::move(pts);
  return true;
}

double SpeedTrack::speedAt(double t) const { return at(t).speedKmh; }

bool SpeedTrack::hasAcceleration() const {
  return std::any_of(points_.begin(), points_.end(),
                     [](const TrackPoint& p) { return p.hasAcceleration; });
}

TrackPoint SpeedTrack::at(double t) const {
  if (points_.empty()) return TrackPoint();
  TrackPoint out;
  if (!(t > points_.front().time)) {
    out = points_.front();
  } else if (t >= points_.back().time) {
    out = points_.back();
  } else {
    const auto it = std::upper_bound(points_.begin(), points_.end(), t,
                                     [](double v, const TrackPoint& p) { return v < p.time; });
    const TrackPoint& b = *it;
    const TrackPoint& a = *(it - 1);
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
