#ifndef VELMORA_TOOLS_TRACK_READING_H
#define VELMORA_TOOLS_TRACK_READING_H

// What the track's readers of CSV and GPX share with the track: where their
// points go, and the words both read alike. Only the track's own sources
// include it.

#include <cstddef>
#include <memory>
#include <string>

#include "tools/track.h"

namespace velmora {

std::string trim(const std::string& s);
std::string lower(std::string s);
bool plausibleSpeed(double kmh);

// An ISO 8601 date and time ("2026-05-01T10:20:30.5Z", "...+02:00", a
// space for the T) as Qt reads it, to seconds since 1970; `zoned` says
// whether it gives its zone (else it is read as UTC). A date alone is no
// time of a point.
bool parseIsoTime(const std::string& text, double& out, bool& zoned);

// What the GPX reader says of a KML file, first in its reason.
constexpr char kKmlFile[] = "a KML file";

// Points as a track file gives them, held within SpeedTrack::kMaxPointBytes.
class PointSink {
 public:
  explicit PointSink(size_t maxBytes)
      : mPoints(std::make_shared<TrackPoints>()), mMaxBytes(maxBytes) {}
  bool add(const TrackPoint& p, std::string& error) {
    mPoints->push_back(p);
    if (mPoints->size() * mPoints->bytesPerPoint() <= mMaxBytes) return true;
    // Said in points, as many as fit with the values this track has.
    error = "more than " + std::to_string(mMaxBytes / mPoints->bytesPerPoint()) +
            " points; a replay keeps at most " +
            (mMaxBytes % (size_t(1) << 20) == 0 ? std::to_string(mMaxBytes >> 20) + " MB"
                                                 : std::to_string(mMaxBytes) + " bytes") +
            " of track points";
    return false;
  }
  std::shared_ptr<const TrackPoints> take() { return std::move(mPoints); }

 private:
  std::shared_ptr<TrackPoints> mPoints;
  size_t mMaxBytes;
};

}  // namespace velmora

#endif
