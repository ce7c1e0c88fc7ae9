#include "app/screens/car_locator/parking_spot.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "platform/log.h"

namespace {

// Far above the 23 characters the longest spot takes.
constexpr size_t kMaxFileBytes = 256;

bool inRange(double longitude, double latitude) {
  return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= 180.0 &&
         std::fabs(latitude) <= 90.0;
}

std::string sixDecimals(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  return std::string(buf, r.ptr);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The whole of [first, last) as one decimal number, nothing before or after.
bool wholeNumber(const char* first, const char* last, double& out) {
  if (first == last) return false;
  const auto r = std::from_chars(first, last, out, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == last;
}

}  // namespace

std::string formatParkingSpot(double longitude, double latitude) {
  return sixDecimals(longitude) + "," + sixDecimals(latitude);
}

std::optional<ParkingSpot> parseParkingSpot(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  const size_t comma = text.find(',', b);
  if (comma == std::string::npos || comma >= e || text.find(',', comma + 1) < e)
    return std::nullopt;
  ParkingSpot spot;
  const char* s = text.data();
  if (!wholeNumber(s + b, s + comma, spot.longitude) ||
      !wholeNumber(s + comma + 1, s + e, spot.latitude) ||
      !inRange(spot.longitude, spot.latitude))
    return std::nullopt;
  return spot;
}

std::string parkingSpotPath() {
  return platform::joinPath(platform::documentsFolder(), kParkingSpotFile);
}

std::optional<ParkingSpot> readParkingSpot() {
  std::vector<uint8_t> bytes;
  const std::string path = parkingSpotPath();
  switch (platform::readRegularFile(path, kMaxFileBytes, platform::Links::Follow, bytes)) {
    case platform::ReadStatus::Ok:
      break;
    case platform::ReadStatus::Missing:
      return std::nullopt;
    default:
      platform::logLine("Parking spot file could not be read");
      return std::nullopt;
  }
  const std::string text(bytes.begin(), bytes.end());
  platform::logDebug("parking.dat: %s", text.c_str());
  std::optional<ParkingSpot> spot = parseParkingSpot(text);
  if (!spot) platform::logLine("Parking spot file holds no spot; ignored");
  return spot;
}

bool isValidParkingPosition(double longitude, double latitude) {
  return inRange(longitude, latitude) && !(longitude == 0.0 && latitude == 0.0);
}

bool writeParkingSpot(double longitude, double latitude) {
  if (!isValidParkingPosition(longitude, latitude)) {
    platform::logLine("Parking spot not saved: no valid position");
    return false;
  }
  const std::string text = formatParkingSpot(longitude, latitude);
  const bool ok = platform::writeFileAtomically(
      parkingSpotPath(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!ok) platform::logLine("Parking spot could not be written");
  platform::logDebug("parking.dat written: %s", text.c_str());
  return ok;
}
