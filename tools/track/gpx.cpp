#include "tools/track/gpx.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include "tools/track/geodesy.h"
#include "tools/text/text_file.h"
#include "tools/text/text_values.h"
#include "tools/track/track.h"

namespace velmora {

namespace {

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
    if (mCount == 1 && !emitPoint(mFirst, nullptr, nullptr, 1, error)) return false;
    // Speeds the points give (in m/s, GPX's own unit) that stand still
    // while the positions move are none of the track's.
    if (mAllSpeedsGiven && mTravel.standsStill()) {
      error = "the speeds of its points " + mTravel.said("") +
              ": they stand still while its positions move";
      return false;
    }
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
    mAllSpeedsGiven = mAllSpeedsGiven && r.hasSpeed;
    mTravel.add(p);
    mEmitted = true;
    mLastSpeed = p.speedKmh;
    mLastCourse = p.course;
    return true;
  }

  PointSink& mSink;
  size_t mCount = 0;
  GpxRaw mFirst{}, mPrev{};
  bool mEmitted = false;
  bool mAllSpeedsGiven = true;  // every point so far with a speed of its own
  TravelCheck mTravel;
  double mLastSpeed = 0.0, mLastCourse = -1.0;
};

// Qt's reason for refusing an XML text, and where it was.
std::string xmlError(const QXmlStreamReader& xml) {
  return "line " + std::to_string(xml.lineNumber()) + ", column " +
         std::to_string(xml.columnNumber()) + ": " + xml.errorString().toStdString();
}

// The points of a GPX text; false with `error` set, or `kml` when the text
// is a KML file, or when `in` failed.
bool readGpx(TextPieces& in, PointSink& sink, std::string& error, bool& kml) {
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
          kml = true;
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

bool parseGpxFrom(TextPieces& in, PointSink& sink, platform::Failure& failure) {
  std::string error;
  bool kml = false;
  if (readGpx(in, sink, error, kml)) return true;
  failure = kml ? platform::Failure::refusedFormat("a KML file") : platform::Failure::fault(error);
  return false;
}

}  // namespace velmora
