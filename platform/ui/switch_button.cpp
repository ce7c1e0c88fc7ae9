/*
 * Draws the whole switch by hand over a checkable QAbstractButton, whose checked state is the on
 * state. A user click toggles it and emits valueChanged; setOn changes it with signals blocked.
 */
#include "platform/ui/switch_button.h"

#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kOnTrack(0, 127, 234);
const QColor kOffText(127, 127, 127);
const QColor kBorder(150, 150, 150);

}  // namespace

SwitchButton::SwitchButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  // setChecked does not emit clicked, so only clicks reach valueChanged.
  connect(this, &QAbstractButton::clicked, this, [this] { emit valueChanged(); });
}

void SwitchButton::setOn(bool on) {
  const QSignalBlocker quiet(this);
  setChecked(on);
  update();
}

void SwitchButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  const double radius = track.height() / 2;
  QPainterPath path;
  path.addRoundedRect(track, radius, radius);
  p.fillPath(path, isOn() ? kOnTrack : QColor(Qt::white));
  p.setPen(kBorder);
  p.drawPath(path);

  // The knob is a circle as tall as the track, at the right end when on and the left end when off;
  // the text fills the rest of the track. Example: an 80x30 switch gives a 78x28 track, a 28-pixel
  // knob, a 50-wide text area and a 15-pixel font (28 * 0.55 = 15.4, truncated).
  const double knob = track.height();
  const QRectF knobRect(isOn() ? track.right() - knob : track.left(), track.top(), knob, knob);
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(static_cast<int>(track.height() * 0.55));
  p.setFont(f);
  p.setPen(isOn() ? QColor(Qt::white) : kOffText);
  const QRectF label = isOn() ? QRectF(track.left(), track.top(), track.width() - knob, knob)
                              : QRectF(track.left() + knob, track.top(), track.width() - knob, knob);
  p.drawText(label, Qt::AlignCenter, isOn() ? tr("ON") : tr("OFF"));

  QLinearGradient g(knobRect.topLeft(), knobRect.bottomLeft());
  g.setColorAt(0, QColor(250, 250, 250));
  g.setColorAt(1, QColor(210, 210, 210));
  p.setBrush(g);
  p.setPen(kBorder);
  p.drawEllipse(knobRect);
}
