#ifndef VELMORA_TOOLS_TRACK_TRACK_H
#define VELMORA_TOOLS_TRACK_TRACK_H

// A recorded drive's track for a replay: speed over time, and where the
// track has them position, elevation, course and vertical acceleration; read
// from a GPX track or from a CSV file, and looked up per frame.

#include <cstddef>
#include <memory>
#include <string>

#include "tools/text/text_file.h"
#include "tools/track/points.h"

namespace velmora {

class SpeedTrack {
 public:
  // The points of a track hold at most this many bytes: some ten million
  // points of time and speed, fewer with more values per point. A track is
  // read a piece at a time, so this (with the program itself) is the most
  // memory a track takes, however large its file.
  static constexpr size_t kMaxPointBytes = size_t(160) << 20;
  // A CSV line, or a GPX track point, is never longer than this.
  static constexpr size_t kMaxLineBytes = kMaxTextLineBytes;
  static constexpr size_t kMaxGpxPointBytes = size_t(1) << 20;

  // A constant speed.
  static SpeedTrack constant(double kmh);
  // Reads FILE: GPX when it looks like XML (or ends in .gpx), else CSV; a
  // file of another kind (KML, KMZ, FIT, an archive, a workbook) is named
  // and refused, as trackFileKind tells it. The CSV may start with a header
  // whose columns readTrackColumns reads, each by its whole name and in its
  // unit; an empty optional field leaves that value out of its point.
  // Without a header the first two columns are time and speed (km/h). The
  // fields are read as CsvRecords reads them. CSV times are seconds from
  // the input's first frame, or moments (seconds or milliseconds since
  // 1970, ISO 8601 dates and times with their zone) counted from the
  // track's first point; speeds without a named unit that disagree with
  // the track's positions are refused. A GPX track's times count from its
  // first point, and its points give position, <ele> and <course> (else
  // the course is the bearing between neighbouring points). A GPX file is
  // read by Qt's XML reader (namespaces, encodings, entities).
  // False with a one-line reason on a missing, malformed or ambiguous
  // file, one above kMaxTextFileBytes, or points above kMaxPointBytes.
  // `maxPointBytes` in place of kMaxPointBytes (tests).
  bool load(const std::string& path, std::string& error,
            size_t maxPointBytes = kMaxPointBytes);
  bool parseCsv(const std::string& text, std::string& error,
                size_t maxPointBytes = kMaxPointBytes);
  bool parseGpx(const std::string& text, std::string& error,
                size_t maxPointBytes = kMaxPointBytes);

  // Speed at `t` seconds: linear between points, the end values outside.
  double speedAt(double t) const;
  // Every value at `t` the same way; a value only one of the two points
  // around `t` has is taken from that point, a course along the shorter
  // turn.
  TrackPoint at(double t) const;
  bool hasAcceleration() const;
  // Copies of a track share its points.
  const TrackPoints& points() const;
  // One line on how the track was read where nothing in it could tell
  // (a speed column with no unit, whose positions cannot confirm it, is
  // read as km/h), for the command to say once; empty when there is none.
  // load's names the file.
  const std::string& notice() const { return notice_; }

 private:
  std::shared_ptr<const TrackPoints> points_;
  std::string notice_;
};

}  // namespace velmora

#endif
