#ifndef VELMORA_TOOLS_TRACK_H
#define VELMORA_TOOLS_TRACK_H

// A recorded drive's track for a replay: speed over time, and where the
// track has them position, elevation, course and vertical acceleration; read
// from a GPX track or from a CSV file, and looked up per frame.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a track is read with, and what its callers read other texts with:
// a file or pipe as UTF-8 text, its CSV records.
#include "tools/track_csv.h"
#include "tools/track_text.h"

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

// The points of a track, kept compactly: a column per value, in pieces of
// a fixed size, so a long track costs its points' bytes and no more (no
// copy while it grows). Time and speed are always kept; position,
// elevation, course and acceleration only from the first point that has
// one. Points are read back one at a time, by value.
class TrackPoints {
 public:
  TrackPoints() = default;
  TrackPoints(const TrackPoints&) = delete;
  TrackPoints& operator=(const TrackPoints&) = delete;

  size_t size() const { return mTime.size(); }
  bool empty() const { return size() == 0; }
  TrackPoint operator[](size_t i) const;
  TrackPoint front() const { return (*this)[0]; }
  TrackPoint back() const { return (*this)[size() - 1]; }
  double timeAt(size_t i) const { return mTime[i]; }
  bool hasAcceleration() const { return mAnyAcceleration; }

  void push_back(const TrackPoint& p);
  // What one point costs with the columns kept so far.
  size_t bytesPerPoint() const;

  class Iterator {
   public:
    Iterator(const TrackPoints* points, size_t i) : mPoints(points), mI(i) {}
    TrackPoint operator*() const { return (*mPoints)[mI]; }
    Iterator& operator++() {
      ++mI;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return mI != o.mI; }

   private:
    const TrackPoints* mPoints;
    size_t mI;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  template <typename T>
  class Column {
   public:
    size_t size() const { return mSize; }
    T operator[](size_t i) const { return mPieces[i / kPiece][i % kPiece]; }
    void push_back(T v) {
      if (mSize % kPiece == 0) mPieces.emplace_back(new T[kPiece]);
      mPieces.back()[mSize % kPiece] = v;
      ++mSize;
    }

   private:
    static constexpr size_t kPiece = size_t(1) << 14;
    std::vector<std::unique_ptr<T[]>> mPieces;
    size_t mSize = 0;
  };
  // Puts point i's value in a column made only once a point needs it:
  // `none` until then, and for every earlier point.
  template <typename T>
  static void put(Column<T>& c, T v, T none, size_t i);
  template <typename T>
  static T get(const Column<T>& c, size_t i, T none) {
    return i < c.size() ? c[i] : none;
  }

  Column<double> mTime, mSpeed, mLatitude, mLongitude, mElevation, mCourse, mAcceleration;
  Column<uint8_t> mFlags;  // position, elevation, acceleration present
  bool mAnyAcceleration = false;
};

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
  // KML or FIT file is refused as such. The CSV may start with a header
  // naming a time column ("time", "t", "seconds", ...) and a speed column
  // (the first name containing "speed", km/h), and optionally
  // "lat"/"latitude", "lon"/"lng"/"longitude", "ele"/"elevation"/"alt"/
  // "altitude" (metres), "course"/"heading"/"bearing" (degrees) and a
  // vertical acceleration in g (a name beginning with "acc", such as
  // "acc_z"); an empty optional field leaves that value out of its point.
  // Without a header the first two columns are time and speed. The fields
  // are read as CsvRecords reads them. CSV times are seconds from the
  // input's first frame, or ISO 8601 dates and times with their zone
  // counted from the track's first point; a GPX track's times count from
  // its first point, and its points give position, <ele> and <course>
  // (else the course is the bearing between neighbouring points). A GPX
  // file is read by Qt's XML reader (namespaces, encodings, entities).
  // False with a one-line reason on a missing or malformed file, one above
  // kMaxTextFileBytes, or points above kMaxPointBytes.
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

 private:
  std::shared_ptr<const TrackPoints> points_;
};

// Strict number parsing: the whole text must be the number.
bool parseNumber(const std::string& text, double& out);

}  // namespace velmora

#endif
