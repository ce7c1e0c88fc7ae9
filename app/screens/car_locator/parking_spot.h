#ifndef VELMORA_APP_SCREENS_CAR_LOCATOR_PARKING_SPOT_H
#define VELMORA_APP_SCREENS_CAR_LOCATOR_PARKING_SPOT_H

// The parking-spot file "parking.dat" in the documents folder: the text
// "%f,%f" of the spot's longitude and latitude in decimal degrees, six
// decimals, a point as the decimal mark whatever the user's locale, no
// spaces and no line end ("-122.406417,37.785834"). Two writers share it:
// the driving screen when the app goes to the background after a drive, and
// the car locator when the user stores the current position; the car
// locator reads it. Both go through this module; any thread may call it.
//
// Where the car stands is private: the spot is written to the console only
// at debug level (platform::logDebug).

#include <optional>
#include <string>

struct ParkingSpot {
  double longitude = 0.0;  // degrees, east positive
  double latitude = 0.0;   // degrees, north positive
};

// The file's text for a spot.
std::string formatParkingSpot(double longitude, double latitude);

// The spot a file's text holds: exactly two finite numbers, longitude within
// ±180 and latitude within ±90, separated by one comma (blanks or a line end
// around the text are tolerated). Anything else is no spot.
std::optional<ParkingSpot> parseParkingSpot(const std::string& text);

// Where the file lives: "parking.dat" in the documents folder.
// The file's name in the documents folder.
constexpr const char* kParkingSpotFile = "parking.dat";
std::string parkingSpotPath();

// The stored spot; none when there is no file or its text is no spot (the
// file is then left as it is, and a line without its content is logged).
std::optional<ParkingSpot> readParkingSpot();

// A position a fix can really give: finite, inside the coordinate ranges,
// and not 0,0 (what a fix without a location reports).
bool isValidParkingPosition(double longitude, double latitude);

// Replaces the file with the spot, all at once (a reader sees the old spot
// or the new one, never part of one). False, with nothing written, for a
// position that is no valid one or when the write failed.
bool writeParkingSpot(double longitude, double latitude);

#endif
