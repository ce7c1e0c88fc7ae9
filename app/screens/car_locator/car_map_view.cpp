#include "app/screens/car_locator/car_map_view.h"

#include "app/screens/car_locator/plain_map_view.h"
#include "app/screens/car_locator/leaflet_map_view.h"
#include "platform/log.h"

void CarMapView::setUserLocation(const std::optional<GeoPoint>& where) {
  mUser = where;
  shownChanged(Shown::User, false);
}

void CarMapView::setParkingPin(const std::optional<GeoPoint>& where) {
  mPin = where;
  shownChanged(Shown::Pin, false);
}

void CarMapView::setRegion(const GeoPoint& centre, double spanMetres, bool animated) {
  mCentre = centre;
  mSpan = spanMetres;
  shownChanged(Shown::Region, animated);
}

void CarMapView::setCenter(const GeoPoint& centre) {
  mCentre = centre;
  shownChanged(Shown::Region, false);
}

void CarMapView::setMapType(MapType type) {
  mType = type;
  shownChanged(Shown::Type, false);
}

void CarMapView::setDistanceText(const QString& text) {
  mDistanceText = text;
  shownChanged(Shown::Distance, false);
}

CarMapView* makeCarMapView(const QString& tileServer, const QString& satelliteServer,
                           const QString& attribution, QWidget* parent) {
  if (!tileServer.isEmpty()) {
    if (LeafletMapView::leafletInstalled())
      return new LeafletMapView(tileServer, satelliteServer, attribution, parent);
    platform::logLine("Leaflet is not installed; the car locator shows its plain map");
  }
  return new PlainMapView(parent);
}
