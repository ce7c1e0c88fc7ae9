/*
 * The parking spot is checked and stored here. saveParkingSpot rejects an empty folder or an
 * invalid position, formats the position with parkingText and replaces the file in one atomic
 * write.
 */
#include "app/driving/parking_spot.h"

#include <cmath>

#include "app/telemetry/serialized_data.h"
#include "platform/files.h"

bool parkingRuleApplies(int maxSpeedKmh, int speedKmh, bool testMode, long framesAnalysed) {
  return maxSpeedKmh > 25 && speedKmh <= 15 && !testMode && framesAnalysed >= 1;
}

bool isValidParkingPosition(double longitude, double latitude) {
  // NaN is rejected here because every comparison with NaN is false, so it would otherwise pass
  // the range test below.
  if (!std::isfinite(longitude) || !std::isfinite(latitude)) return false;
  if (std::fabs(longitude) > 180.0 || std::fabs(latitude) > 90.0) return false;
  return !(longitude == 0.0 && latitude == 0.0);
}

std::string parkingText(double longitude, double latitude) {
  // Example: -122.4194, 37.7749 gives "-122.419400,37.774900".
  return SerializedData::FixedText(longitude, 6) + "," + SerializedData::FixedText(latitude, 6);
}

bool saveParkingSpot(const std::string& folder, double longitude, double latitude) {
  if (folder.empty() || !isValidParkingPosition(longitude, latitude)) return false;
  const std::string text = parkingText(longitude, latitude);
  return platform::writeFileAtomically(platform::joinPath(folder, kParkingFileName),
                                       reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
