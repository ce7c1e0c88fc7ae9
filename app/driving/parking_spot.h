#ifndef VELMORA_APP_DRIVING_PARKING_SPOT_H
#define VELMORA_APP_DRIVING_PARKING_SPOT_H

// Where the car was left: "parking.dat" in the documents folder, the text
// "%f,%f" of longitude and latitude (the car locator reads it back).

#include <string>

constexpr const char* kParkingFileName = "parking.dat";

// The drive ended parked: faster than 25 km/h at some point since the app
// became active, at most 15 km/h now, not a test drive, and at least one
// frame analysed.
bool parkingRuleApplies(int maxSpeedKmh, int speedKmh, bool testMode, long framesAnalysed);

// A position a fix can really give: finite, inside the coordinate ranges,
// and not 0,0 (what a fix without a location reports).
bool isValidParkingPosition(double longitude, double latitude);

// The file's text for a position ("%f,%f", whatever the process locale).
std::string parkingText(double longitude, double latitude);

// Replaces "parking.dat" in `folder` with the position, all at once (a crash
// never leaves half a file). An invalid position writes nothing; false then,
// or when the file could not be written.
bool saveParkingSpot(const std::string& folder, double longitude, double latitude);

#endif
