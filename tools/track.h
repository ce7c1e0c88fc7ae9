#ifndef VELMORA_TOOLS_TRACK_H
#define VELMORA_TOOLS_TRACK_H

// A recorded drive's track for a replay: speed over time, and where the
// track has them position, elevation, course and vertical acceleration; read
// from a GPX track or from a CSV file, and looked up per frame.

#include <string>
#include <vector>

namespace velmora {

struct TrackPoint {
  double time = 0.0;      // seconds from the track's first point
  double speedKmh = 0.0;
  bool hasPosition = false;
  double latitude = 0.0, longitude = 0.0;  // degrees
  bool hasElevation = false;
  double elevation = 0.0;  // metres
  double course = -1.0;    // degrees from north, 0..360; negative: unknown
  bool hasAcceleration = false;
  double accelerationZ = 0.0;  // vertical acceleration, g
};

class SpeedTrack {
 public:
  // A constant speed.
  static SpeedTrack constant(double kmh);
  // Reads FILE: GPX when it looks like XML (or ends in .gpx), else CSV. The
  // CSV may start with a header naming a time column ("time", "t",
  // "seconds", ...) and a speed column (the first name containing "speed",
  // km/h), and optionally "lat"/"latitude", "lon"/"lng"/"longitude",
  // "ele"/"elevation"/"alt"/"altitude" (metres), "course"/"heading"/"bearing"
  // (degrees) and a vertical acceleration in g (a name beginning with "acc",
  // such as "acc_z"); an empty optional field leaves that value out of its
  // point. Without a header the first two columns are time and speed. Lines
  // starting with '#' are skipped. CSV times are seconds from the input's
  // first frame; a GPX track's times count from its first point, and its
  // points give position, <ele> and <course> (else the course is the bearing
  // between neighbouring points). False with a one-line reason on a missing
  // or malformed file.
  bool load(const std::string& path, std::string& error);
  bool parseCsv(const std::string& text, std::string& error);
  bool parseGpx(const std::string& text, std::string& error);

  // Speed at `t` seconds: linear between points, the end values outside.
  double speedAt(double t) const;
  // Every value at `t` the same way; a value only one of the two points
  // around `t` has is taken from that point, a course along the shorter
  // turn.
  TrackPoint at(double t) const;
  bool hasAcceleration() const;
  const std::vector<TrackPoint>& points() const { return points_; }

 private:
  std::vector<TrackPoint> points_;
};

// Strict number parsing: the whole text must be the number.
bool parseNumber(const std::string& text, double& out);

// The fields of one CSV line, each trimmed; ';' separates them in a line
// that holds no ','.
std::vector<std::string> splitCsvFields(const std::string& line);

// A track or truth holds days of points well under this; a device or a
// stream that never ends is not read past it.
constexpr size_t kMaxTextFileBytes = size_t(256) << 20;

// The whole file (or pipe) as text; false when it cannot be read, is a
// device or folder, or holds more than kMaxTextFileBytes, with `why` saying
// which of the last two when one of them.
bool readTextFile(const std::string& path, std::string& text, std::string& why);

}  // namespace velmora

#endif
