#ifndef VELMORA_APP_DRIVING_PARKING_RULE_H
#define VELMORA_APP_DRIVING_PARKING_RULE_H

// When a drive ends parked, so that its last place is stored as the parking
// spot (app/screens/car_locator/parking_spot.h writes it).

// The drive ended parked: faster than 25 km/h at some point since the app
// became active, at most 15 km/h now, not a test drive, and at least one
// frame analysed.
bool parkingRuleApplies(int maxSpeedKmh, int speedKmh, bool testMode, long framesAnalysed);

#endif
