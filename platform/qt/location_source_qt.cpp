#include <QGeoPositionInfoSource>
#include <QObject>

#include <cmath>
#include <memory>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/qt/location_fix_qt.h"

namespace platform {
namespace {

double attributeOr(const QGeoPositionInfo& info, QGeoPositionInfo::Attribute a, double unknown) {
  if (!info.hasAttribute(a)) return unknown;
  const double v = info.attribute(a);
  return std::isfinite(v) ? v : unknown;
}

const char* errorText(QGeoPositionInfoSource::Error e) {
  switch (e) {
    case QGeoPositionInfoSource::AccessError: return "no access to the position";
    case QGeoPositionInfoSource::ClosedError: return "the position source closed";
    case QGeoPositionInfoSource::UpdateTimeoutError: return "no position in time";
    case QGeoPositionInfoSource::UnknownSourceError: return "position source failed";
    case QGeoPositionInfoSource::NoError: break;
  }
  return "position source failed";
}

class SystemLocationSource : public LocationSource {
 public:
  explicit SystemLocationSource(QGeoPositionInfoSource* source) : mSource(source) {
    QObject::connect(mSource.get(), &QGeoPositionInfoSource::positionUpdated,
                     [this](const QGeoPositionInfo& info) { deliver(fixFromPositionInfo(info)); });
    QObject::connect(mSource.get(), &QGeoPositionInfoSource::errorOccurred,
                     [this](QGeoPositionInfoSource::Error e) { fail(errorText(e)); });
  }
  void startUpdates() override { mSource->startUpdates(); }
  void stopUpdates() override { mSource->stopUpdates(); }

 private:
  std::unique_ptr<QGeoPositionInfoSource> mSource;
};

}  // namespace

LocationFix fixFromPositionInfo(const QGeoPositionInfo& info) {
  LocationFix fix;
  const QGeoCoordinate c = info.coordinate();
  if (c.isValid()) {
    fix.hasCoordinate = true;
    fix.latitude = c.latitude();
    fix.longitude = c.longitude();
    if (std::isfinite(c.altitude())) fix.altitude = c.altitude();
  }
  fix.speed = attributeOr(info, QGeoPositionInfo::GroundSpeed, -1.0);
  fix.course = attributeOr(info, QGeoPositionInfo::Direction, -1.0);
  fix.horizontalAccuracy = attributeOr(info, QGeoPositionInfo::HorizontalAccuracy, -1.0);
  fix.verticalAccuracy = attributeOr(info, QGeoPositionInfo::VerticalAccuracy, -1.0);
  if (info.timestamp().isValid()) {
    fix.timeMicros = info.timestamp().toMSecsSinceEpoch() * 1000;
  } else {
    const TimeOfDay now = timeOfDay();
    fix.timeMicros = now.seconds * 1000000 + now.micros;
  }
  return fix;
}

std::unique_ptr<LocationSource> makeSystemLocationSource() {
  QGeoPositionInfoSource* source = QGeoPositionInfoSource::createDefaultSource(nullptr);
  if (!source) {
    logLine("no position source on this system");
    return nullptr;
  }
  return std::make_unique<SystemLocationSource>(source);
}

}  // namespace platform
