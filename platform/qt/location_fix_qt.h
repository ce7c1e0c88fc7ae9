#ifndef VELMORA_PLATFORM_QT_LOCATION_FIX_QT_H
#define VELMORA_PLATFORM_QT_LOCATION_FIX_QT_H

// Qt Positioning's position update as the platform's fix: what the update
// does not carry (speed, course, accuracies) reads as unknown (-1), a missing
// altitude as 0, an invalid coordinate as none.

#include <QGeoPositionInfo>

#include "platform/location_source.h"

namespace platform {

LocationFix fixFromPositionInfo(const QGeoPositionInfo& info);

}  // namespace platform

#endif
