#include "tools/track/track.h"

#include <cmath>

#include "tools/track/csv.h"
#include "tools/track/gpx.h"
#include "tools/track/kind.h"

namespace velmora {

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
  const TrackFileKind kind = trackFileKind(path, head);
  if (kind.read == TrackFileKind::Read::Not) {
    error = "track " + path + " is " + notReadReason(kind.what, kind.remedy);
    return false;
  }
  const bool gpx = kind.read == TrackFileKind::Read::Gpx;
  if (head.empty() || (!gpx && in.peek(1).empty())) {
    if (in.failed()) return unreadable();
    error = "empty track " + path;
    return false;
  }
  PointSink sink(maxPointBytes);
  platform::Failure why;
  const bool ok = gpx ? parseGpxFrom(in, sink, why) : parseCsvFrom(in, sink, why);
  if (in.failed()) return unreadable();
  if (!ok) {
    error = why.kind == platform::Failure::Kind::RefusedFormat
                ? "track " + path + " is " + notReadReason(why.line)
                : "bad track " + path + ": " + why.line;
    return false;
  }
  points_ = sink.take();
  notice_ = sink.notice().empty() ? "" : "track " + path + ": " + sink.notice();
  return true;
}

namespace {

// Parses a text with `parse`; its points go to `out` (left as it is when
// the text is refused, with `error` set).
bool parseText(const std::string& text, size_t maxPointBytes,
               bool (*parse)(TextPieces&, PointSink&, platform::Failure&),
               std::shared_ptr<const TrackPoints>& out, std::string& notice,
               std::string& error) {
  TextPieces in(&text);
  PointSink sink(maxPointBytes);
  platform::Failure why;
  if (!parse(in, sink, why)) {
    error = why.kind == platform::Failure::Kind::RefusedFormat ? notReadReason(why.line) : why.line;
    return false;
  }
  out = sink.take();
  notice = sink.notice();
  return true;
}

}  // namespace

bool SpeedTrack::parseCsv(const std::string& text, std::string& error, size_t maxPointBytes) {
  return parseText(text, maxPointBytes, parseCsvFrom, points_, notice_, error);
}

bool SpeedTrack::parseGpx(const std::string& text, std::string& error, size_t maxPointBytes) {
  return parseText(text, maxPointBytes, parseGpxFrom, points_, notice_, error);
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
