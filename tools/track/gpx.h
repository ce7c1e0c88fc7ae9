#ifndef VELMORA_TOOLS_TRACK_GPX_H
#define VELMORA_TOOLS_TRACK_GPX_H

// A track read from GPX.

#include <string>

#include "platform/failure.h"

namespace velmora {

class PointSink;
class TextPieces;

// Reads a GPX text with Qt's XML reader, which decides what the text says:
// its encoding (declared, or by its byte order mark), namespaces and
// entities. The points are the `trkpt` elements inside the root `gpx`; a
// point's values come from the first element of each name inside it,
// whatever its namespace (a phone app's extensions give speed and course
// in their own). The text is handed over a piece at a time. False with
// `error` set (a fault, or a KML file refused as a format of another
// kind), or when `in` failed.
bool parseGpxFrom(TextPieces& in, PointSink& sink, platform::Failure& error);

}  // namespace velmora

#endif
