#ifndef VELMORA_TOOLS_TRACK_GEODESY_H
#define VELMORA_TOOLS_TRACK_GEODESY_H

// Between two positions on the earth (degrees), taken as a sphere.

namespace velmora {

// The great-circle distance, metres.
double haversineMetres(double lat1, double lon1, double lat2, double lon2);
// Initial bearing from one position to another, degrees from north.
double bearingDegrees(double lat1, double lon1, double lat2, double lon2);

}  // namespace velmora

#endif
