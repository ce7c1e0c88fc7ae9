#ifndef VELMORA_TOOLS_TRACK_CSV_H
#define VELMORA_TOOLS_TRACK_CSV_H

// A track read from CSV.

#include "platform/failure.h"

namespace velmora {

class PointSink;
class TextPieces;

// The points of a track CSV, as SpeedTrack::load reads one, into `sink`;
// false with `error` set, or when `in` failed.
bool parseCsvFrom(TextPieces& in, PointSink& sink, platform::Failure& error);

}  // namespace velmora

#endif
