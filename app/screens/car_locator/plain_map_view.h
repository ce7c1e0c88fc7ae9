#ifndef VELMORA_APP_SCREENS_CAR_LOCATOR_PLAIN_MAP_VIEW_H
#define VELMORA_APP_SCREENS_CAR_LOCATOR_PLAIN_MAP_VIEW_H

// The car locator's map without a tile server: a plain background with the
// user's position, the parking pin and the distance between them. The part
// shown is the region asked for, widened until both points fit.

#include "app/screens/car_locator/car_map_view.h"

class PlainMapView : public CarMapView {
  Q_OBJECT

 public:
  explicit PlainMapView(QWidget* parent = nullptr);

  // Where a point is drawn, in the view's pixels.
  QPointF pixelOf(const GeoPoint& p) const;
  // Metres the view's shorter side covers.
  double shownMetres() const;

 protected:
  void shownChanged(Shown what, bool animated) override;
  void paintEvent(QPaintEvent* e) override;
};

#endif
