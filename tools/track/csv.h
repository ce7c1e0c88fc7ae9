#ifndef VELMORA_TOOLS_TRACK_CSV_H
#define VELMORA_TOOLS_TRACK_CSV_H

// A track read from CSV.

namespace velmora {

class PointSink;
class TextPieces;
struct TrackError;

// The points of a track CSV, as SpeedTrack::load reads one, into `sink`;
// false with `error` set, or when `in` failed.
bool parseCsvFrom(TextPieces& in, PointSink& sink, TrackError& error);

}  // namespace velmora

#endif
