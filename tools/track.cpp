#include "tools/track.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/track_gpx.h"
#include "tools/track_reading.h"

namespace velmora {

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
