#ifndef VELMORA_TOOLS_TRACK_COLUMNS_H
#define VELMORA_TOOLS_TRACK_COLUMNS_H

// The columns a track CSV's header names: which of them hold the values a
// track reads, and in which unit.

#include <string>
#include <vector>

namespace velmora {

// A column of a track CSV: where it is (-1: the file has none), and the
// factor that takes its unit to the track's: seconds, km/h, degrees,
// metres, g.
struct TrackColumn {
  int index = -1;
  double scale = 1.0;
  bool unitNamed = false;  // the header gives its unit
  bool utc = false;        // a time whose header says it is UTC: "Time (UTC)"
  std::string field;       // the header's field, as written
};

struct TrackColumns {
  TrackColumn time, speed, lat, lon, ele, course, acc;
};

// The columns the header `fields` names, each by its whole name: a time
// (time, t, timestamp, datetime, elapsed, seconds), a speed (speed,
// ego_speed, gps_speed, vehicle_speed; never vertical_speed nor
// speed_accuracy), and optionally lat/latitude, lon/lng/long/longitude,
// ele/elevation/alt/altitude, course/heading/bearing and a vertical
// acceleration (acc_z, accel_z, acceleration_z, accz); the first column of
// each. A unit follows the name in brackets or after an underscore or a
// space, in any case: "speed (mph)", "Speed [km/h]", "speed_mps",
// "time_ms", "alt (ft)"; a time's may name its zone instead, UTC ("Time
// (UTC)"). A speed without one is km/h. False with `error`
// set when it names no time or no speed column, or gives one of these a
// unit that is not read (naming the column).
bool readTrackColumns(const std::vector<std::string>& fields, TrackColumns& columns,
                      std::string& error);

}  // namespace velmora

#endif
