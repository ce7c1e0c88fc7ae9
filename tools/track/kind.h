#ifndef VELMORA_TOOLS_TRACK_KIND_H
#define VELMORA_TOOLS_TRACK_KIND_H

// What a track file holds, told by its first bytes (and, where they cannot
// tell, its name): GPX, CSV, or a kind that is not read.

#include <string>

namespace velmora {

struct TrackFileKind {
  enum class Read { Csv, Gpx, Not };
  Read read = Read::Csv;
  // For a kind that is not read: what it is ("a FIT file") and, where one
  // helps, what to do ("save it as CSV").
  std::string what, remedy;
};

// `head`: the file's first bytes as stored (512 of them, or all there are).
// XML (its first character '<' in whichever encoding, or a name ending in
// .gpx) is read as GPX, whose reader names a KML file; a FIT file, an
// archive or a compressed file, a spreadsheet's workbook and an NMEA log
// are named; anything else is read as CSV.
TrackFileKind trackFileKind(const std::string& path, const std::string& head);

// Why a track of a kind that is not read is refused: "a FIT file, which is
// not read (GPX and CSV tracks are)".
std::string notReadReason(const std::string& what, const std::string& remedy = "");

}  // namespace velmora

#endif
