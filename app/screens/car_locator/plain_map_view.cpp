#include "app/screens/car_locator/plain_map_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "platform/ui/screen_layout.h"

namespace {

// Metres per degree of latitude on the map's sphere.
constexpr double kMetresPerDegree = 6378137.0 * 3.14159265358979 / 180.0;
// Room around the points when the view widens to fit them.
constexpr double kFitMargin = 1.3;
// The pin's picture stands this high over its spot.
constexpr double kPinHeight = 39.0;

// East and north of `p` from `c`, in metres.
QPointF metresFrom(const GeoPoint& c, const GeoPoint& p) {
  return QPointF((p.longitude - c.longitude) * kMetresPerDegree * std::cos(c.latitude * 3.14159265358979 / 180.0),
                 (p.latitude - c.latitude) * kMetresPerDegree);
}

}  // namespace

PlainMapView::PlainMapView(QWidget* parent) : CarMapView(parent) { setObjectName("plainMap"); }

void PlainMapView::shownChanged(Shown, bool) { update(); }

double PlainMapView::shownMetres() const {
  double needed = spanMetres();
  for (const std::optional<GeoPoint>& p : {userLocation(), parkingPin()}) {
    if (!p) continue;
    const QPointF m = metresFrom(centre(), *p);
    needed = std::max(needed, 2.0 * kFitMargin * std::max(std::fabs(m.x()), std::fabs(m.y())));
  }
  return std::isfinite(needed) && needed > 0 ? needed : 300.0;
}

QPointF PlainMapView::pixelOf(const GeoPoint& p) const {
  const double perPixel = shownMetres() / std::max(1, std::min(width(), height()));
  const QPointF m = metresFrom(centre(), p);
  return QPointF(width() / 2.0 + m.x() / perPixel, height() / 2.0 - m.y() / perPixel);
}

void PlainMapView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool satellite = mapType() == MapType::Satellite;
  p.fillRect(rect(), satellite ? QColor(58, 74, 52) : QColor(236, 232, 222));
  // A faint grid, one line per tenth of the shown distance.
  const double perPixel = shownMetres() / std::max(1, std::min(width(), height()));
  const double step = std::max(8.0, shownMetres() / 10.0 / perPixel);
  p.setPen(QPen(satellite ? QColor(80, 98, 72) : QColor(218, 212, 198), 1));
  for (double x = std::fmod(width() / 2.0, step); x < width(); x += step) p.drawLine(QPointF(x, 0), QPointF(x, height()));
  for (double y = std::fmod(height() / 2.0, step); y < height(); y += step) p.drawLine(QPointF(0, y), QPointF(width(), y));

  const std::optional<GeoPoint>& user = userLocation();
  const std::optional<GeoPoint>& pin = parkingPin();
  // Points closer than the pin is tall (the spot just saved where the user
  // stands) get no line: its distance box would hide behind the pin.
  const bool apart = user && pin && QLineF(pixelOf(*user), pixelOf(*pin)).length() >= kPinHeight;
  if (apart) {
    const QPointF a = pixelOf(*user), b = pixelOf(*pin);
    p.setPen(QPen(QColor(30, 90, 200), 2, Qt::DashLine));
    p.drawLine(a, b);
    if (!distanceText().isEmpty()) {
      QFont f = font();
      f.setBold(true);
      f.setPixelSize(15);
      p.setFont(f);
      const QPointF mid = (a + b) / 2.0;
      QRectF box = p.fontMetrics().boundingRect(distanceText()).adjusted(-6, -3, 6, 3);
      box.moveCenter(mid + QPointF(0, -16));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(255, 255, 255, 220));
      p.drawRoundedRect(box, 5, 5);
      p.setPen(QColor(20, 40, 80));
      p.drawText(box, Qt::AlignCenter, distanceText());
    }
  }
  if (pin) {
    const QPixmap picture = resourcePicture("cl_parking_pin.png");
    const QPointF at = pixelOf(*pin);
    // The pin's tip, at the middle of its foot, stands on the spot.
    p.drawPixmap(QPointF(at.x() - picture.width() / 2.0, at.y() - picture.height()), picture);
  }
  if (user) {
    const QPointF at = pixelOf(*user);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(30, 110, 240));
    p.drawEllipse(at, 8, 8);
  }
}
