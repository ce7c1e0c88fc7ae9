#ifndef VELMORA_TOOLS_TRACK_POINTS_H
#define VELMORA_TOOLS_TRACK_POINTS_H

// A track's points, and what its readers of CSV and GPX share: where their
// points go, how far a speed may go, and how they say why a file gave no
// track.

#include <cstddef>
#include <cstdint>
#include <memory>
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

bool plausibleSpeed(double kmh);


// The distance a track's speeds travel, held against the distance between
// its positions: speeds in another unit than the one they are read in
// travel a fraction or a multiple of it (m/s read as km/h 0.28 times as
// far, mph 0.62, knots 0.54). Positions count from one to the next that
// lies clearly apart from it (a receiver wanders some metres at a
// standstill, and may repeat a position while its speeds go on); a track
// that moves too little to tell agrees.
class TravelCheck {
 public:
  // Positions that move less than this in all cannot tell.
  static constexpr double kLeastMetres = 100.0;

  void add(const TrackPoint& p);
  // Whether the track has positions, and whether they move far enough to
  // tell the speeds' unit.
  bool positioned() const { return mAnchored; }
  bool tells() const;
  bool agrees() const;
  // Whether the speeds stand still while the positions move: over the
  // whole track, they travel less than a tenth of the positions' distance.
  // No unit a speed is given in is a tenth of another (m/s to km/h is
  // 3.6), so no unit makes such speeds the track's: 0 on every row is 0 in
  // every unit.
  bool standsStill() const;
  // "travel 0.05 km <how>, where its positions are 0.18 km apart" (no
  // <how> when empty)
  std::string said(const std::string& how) const;

 private:
  TrackPoint mLast, mAnchor;
  bool mAny = false, mAnchored = false;
  double mPending = 0.0;  // travelled by the speeds since the anchor
  double mByPositions = 0.0, mBySpeeds = 0.0;
};

// Points as a track file gives them, held within a budget of bytes.
class PointSink {
 public:
  explicit PointSink(size_t maxBytes)
      : mPoints(std::make_shared<TrackPoints>()), mMaxBytes(maxBytes) {}
  bool add(const TrackPoint& p, std::string& error);
  std::shared_ptr<const TrackPoints> take() { return std::move(mPoints); }
  // A line on what the reader could not check and read as it most often
  // is: said, not refused. Empty when there is none.
  void note(std::string line) { mNotice = std::move(line); }
  const std::string& notice() const { return mNotice; }

 private:
  std::shared_ptr<TrackPoints> mPoints;
  std::string mNotice;
  size_t mMaxBytes;
};

}  // namespace velmora

#endif
