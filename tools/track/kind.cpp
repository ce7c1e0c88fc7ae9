#include "tools/track/kind.h"

#include <cstdint>

#include "tools/text/text_values.h"

namespace velmora {

namespace {

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The name of a ZIP archive's first member, from its local header (empty
// when the head does not hold it).
std::string firstZipMember(const std::string& head) {
  if (head.size() < 30) return {};
  const size_t n = static_cast<uint8_t>(head[26]) | size_t(static_cast<uint8_t>(head[27])) << 8;
  if (head.size() < 30 + n) return {};
  return head.substr(30, n);
}

TrackFileKind notRead(std::string what, std::string remedy = "") {
  TrackFileKind k;
  k.read = TrackFileKind::Read::Not;
  k.what = std::move(what);
  k.remedy = std::move(remedy);
  return k;
}

}  // namespace

TrackFileKind trackFileKind(const std::string& path, const std::string& head) {
  const std::string name = lower(path);
  // A FIT file (a sports watch's or cycle computer's) says so in its header.
  if (head.size() >= 12 && head.compare(8, 4, ".FIT") == 0) return notRead("a FIT file");
  if (startsWith(head, "PK\x03\x04")) {
    // Google Earth's KMZ holds its KML first (doc.kml); a spreadsheet's
    // workbook is a ZIP archive of XML parts too.
    const std::string member = lower(firstZipMember(head));
    if (endsWith(member, ".kml") || endsWith(name, ".kmz"))
      return notRead("a KMZ file (a zipped KML)");
    if (member == "[content_types].xml" || endsWith(name, ".xlsx"))
      return notRead("an Excel workbook", "save it as CSV");
    if (member == "mimetype" || endsWith(name, ".ods"))
      return notRead("an OpenDocument spreadsheet", "save it as CSV");
    return notRead("a ZIP archive", "unzip it");
  }
  if (startsWith(head, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
    return notRead("an Excel 97-2003 workbook", "save it as CSV");
  if (startsWith(head, "\x1F\x8B")) return notRead("a gzip-compressed file", "uncompress it");
  if (startsWith(head, "BZh") && head.size() > 3 && head[3] >= '1' && head[3] <= '9')
    return notRead("a bzip2-compressed file", "uncompress it");
  if (startsWith(head, std::string("\xFD" "7zXZ\0", 6)))
    return notRead("an xz-compressed file", "uncompress it");
  // A receiver's own sentences ($GPRMC, $GNGGA, ...), as a logger saves them.
  if (head.size() >= 6 && head[0] == '$' && head[1] == 'G' && head.find(',') < 8)
    return notRead("an NMEA log");
  // XML when its first character is '<', in whichever encoding.
  const size_t first = head.find_first_not_of(std::string("\xEF\xBB\xBF\xFE\xFF \t\r\n\0", 10));
  TrackFileKind k;
  if ((first != std::string::npos && head[first] == '<') || endsWith(name, ".gpx"))
    k.read = TrackFileKind::Read::Gpx;
  return k;
}

std::string notReadReason(const std::string& what, const std::string& remedy) {
  return what + ", which is not read (GPX and CSV tracks are" +
         (remedy.empty() ? "" : ": " + remedy) + ")";
}

}  // namespace velmora
