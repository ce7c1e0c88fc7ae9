#ifndef VELMORA_APP_SCREENS_CAR_LOCATOR_CAR_MAP_VIEW_H
#define VELMORA_APP_SCREENS_CAR_LOCATOR_CAR_MAP_VIEW_H

// The car locator's map: the user's position, the parking pin and the part
// of the world shown. Two kinds: a Leaflet map over the tile server named in
// the settings, and without one a plain background that always shows both
// points with the distance between them.

#include <QString>
#include <QWidget>
#include <optional>

struct GeoPoint {
  double latitude = 0.0;   // degrees
  double longitude = 0.0;  // degrees
  bool operator==(const GeoPoint& o) const {
    return latitude == o.latitude && longitude == o.longitude;
  }
};

enum class MapType { Standard, Satellite };

class CarMapView : public QWidget {
  Q_OBJECT

 public:
  explicit CarMapView(QWidget* parent = nullptr) : QWidget(parent) {}

  // The user's position; none hides it.
  void setUserLocation(const std::optional<GeoPoint>& where);
  // The parking pin (titled "Parking"); none takes it away.
  void setParkingPin(const std::optional<GeoPoint>& where);
  // Shows `spanMetres` by `spanMetres` around `centre`.
  void setRegion(const GeoPoint& centre, double spanMetres, bool animated);
  // Moves the centre, keeping the span.
  void setCenter(const GeoPoint& centre);
  void setMapType(MapType type);
  // The distance text the plain map writes between the points.
  void setDistanceText(const QString& text);

  const std::optional<GeoPoint>& userLocation() const { return mUser; }
  const std::optional<GeoPoint>& parkingPin() const { return mPin; }
  const GeoPoint& centre() const { return mCentre; }
  double spanMetres() const { return mSpan; }
  MapType mapType() const { return mType; }
  const QString& distanceText() const { return mDistanceText; }

  // Whether the map may be drawn turned (inside a graphics scene); a map
  // that may not turns its own content with setContentRotation instead.
  virtual bool canBeTransformed() const { return true; }
  virtual void setContentRotation(int /*degrees*/) {}

 protected:
  enum class Shown { User, Pin, Region, Type, Distance };
  // Something shown changed; `animated` for a region change that may move
  // smoothly.
  virtual void shownChanged(Shown what, bool animated) = 0;

 private:
  std::optional<GeoPoint> mUser, mPin;
  GeoPoint mCentre;
  double mSpan = 300.0;
  MapType mType = MapType::Standard;
  QString mDistanceText;
};

// The map the settings ask for: a Leaflet map when "MapTileServer" names a
// tile server (a "{z}/{x}/{y}" address; "MapSatelliteTileServer" optional)
// and Debian's Leaflet is installed, else the plain one.
CarMapView* makeCarMapView(const QString& tileServer, const QString& satelliteServer,
                           const QString& attribution, QWidget* parent);

#endif
