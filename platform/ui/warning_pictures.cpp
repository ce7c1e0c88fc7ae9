#include "platform/ui/warning_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

namespace {

// Size of the warning view the pictures fill.
constexpr int kWarningWidth = 325, kWarningHeight = 246;
// Size of the battery icon.
constexpr int kBatteryWidth = 27, kBatteryHeight = 44;

QPixmap blank(int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  return pm;
}

// A warning sign: a rounded panel of `colour` with a white triangle and an
// exclamation mark.
QPixmap collisionSign(QColor colour) {
  QPixmap pm = blank(kWarningWidth, kWarningHeight);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QColor panel = colour;
  panel.setAlpha(200);
  p.setPen(QPen(Qt::white, 4));
  p.setBrush(panel);
  p.drawRoundedRect(QRectF(4, 4, kWarningWidth - 8, kWarningHeight - 8), 28, 28);
  QPainterPath triangle;
  triangle.moveTo(kWarningWidth / 2.0, 36);
  triangle.lineTo(kWarningWidth / 2.0 + 95, 206);
  triangle.lineTo(kWarningWidth / 2.0 - 95, 206);
  triangle.closeSubpath();
  p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(triangle);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRoundedRect(QRectF(kWarningWidth / 2.0 - 8, 86, 16, 74), 8, 8);
  p.drawEllipse(QPointF(kWarningWidth / 2.0, 182), 10, 10);
  return pm;
}

// A lane-departure sign: a lane line and an arrow leaving over it on the
// side of the departure.
QPixmap departureSign(bool left) {
  QPixmap pm = blank(kWarningWidth, kWarningHeight);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 4));
  p.setBrush(QColor(245, 160, 0, 200));
  p.drawRoundedRect(QRectF(4, 4, kWarningWidth - 8, kWarningHeight - 8), 28, 28);
  const double lineX = left ? 110 : kWarningWidth - 110;
  p.setPen(QPen(Qt::white, 12, Qt::DashLine, Qt::FlatCap));
  p.drawLine(QPointF(lineX, 30), QPointF(lineX, kWarningHeight - 30));
  const double dir = left ? -1 : 1;
  const double cx = kWarningWidth / 2.0;
  QPainterPath arrow;
  arrow.moveTo(cx - dir * 40, 200);
  arrow.cubicTo(cx - dir * 40, 140, cx + dir * 10, 120, cx + dir * 70, 110);
  p.setPen(QPen(Qt::white, 18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  QPolygonF head;
  head << QPointF(cx + dir * 110, 104) << QPointF(cx + dir * 60, 76) << QPointF(cx + dir * 66, 140);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(head);
  return pm;
}

// A battery standing upright, filled to `percent` (green, yellow below 30,
// red below 20), or with a bolt while charging.
QPixmap batteryIcon(int percent, bool charging) {
  QPixmap pm = blank(kBatteryWidth, kBatteryHeight);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(50, 52, 55);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  p.drawRect(QRectF(9, 1, 9, 4));
  p.setPen(QPen(ink, 2));
  p.setBrush(Qt::NoBrush);
  const QRectF body(3, 5, 21, 37);
  p.drawRoundedRect(body, 3, 3);
  p.setPen(Qt::NoPen);
  if (charging) {
    QPolygonF bolt;
    bolt << QPointF(16, 9) << QPointF(8, 25) << QPointF(13, 25) << QPointF(11, 38)
         << QPointF(19, 21) << QPointF(14, 21);
    p.setBrush(QColor(76, 175, 80));
    p.drawPolygon(bolt);
    return pm;
  }
  const double inner = body.height() - 6;
  const double level = inner * percent / 100.0;
  p.setBrush(percent < 20 ? QColor(211, 47, 47) : percent < 30 ? QColor(249, 168, 37)
                                                               : QColor(76, 175, 80));
  p.drawRect(QRectF(body.left() + 3, body.bottom() - 3 - level, body.width() - 6, level));
  return pm;
}

}  // namespace

QPixmap warningPicture(const QString& name) {
  if (name == "warning_fixed.png") return collisionSign(QColor(211, 47, 47));
  if (name == "careful.png") return collisionSign(QColor(245, 160, 0));
  if (name == "VLM_iph_off.road_alert_leftV2.png") return departureSign(true);
  if (name == "VLM_iph_off.road_alert_rightV2.png") return departureSign(false);
  if (name == "VLM_Battery_icon_charge.png") return batteryIcon(0, true);
  static const QRegularExpression battery("^VLM_Battery_icon_(\\d{1,3})%\\.png$");
  const QRegularExpressionMatch m = battery.match(name);
  if (m.hasMatch()) {
    const int percent = m.captured(1).toInt();
    if (percent <= 100 && percent % 10 == 0) return batteryIcon(percent, false);
  }
  return QPixmap();
}
