#include "tools/track/geodesy.h"

#include <algorithm>
#include <cmath>

namespace velmora {

double haversineMetres(double lat1, double lon1, double lat2, double lon2) {
  const double r = 6371000.0, k = M_PI / 180.0;
  const double dlat = (lat2 - lat1) * k, dlon = (lon2 - lon1) * k;
  const double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
                   std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dlon / 2) * std::sin(dlon / 2);
  return 2.0 * r * std::asin(std::min(1.0, std::sqrt(a)));
}

double bearingDegrees(double lat1, double lon1, double lat2, double lon2) {
  const double k = M_PI / 180.0;
  const double y = std::sin((lon2 - lon1) * k) * std::cos(lat2 * k);
  const double x = std::cos(lat1 * k) * std::sin(lat2 * k) -
                   std::sin(lat1 * k) * std::cos(lat2 * k) * std::cos((lon2 - lon1) * k);
  const double b = std::atan2(y, x) / k;
  return b < 0.0 ? b + 360.0 : b;
}

}  // namespace velmora
