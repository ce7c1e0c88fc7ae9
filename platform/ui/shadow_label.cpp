/*
 * Paints the text once in the shadow colour, shifted by the offset and using the label's font and
 * alignment, then lets QLabel draw the real text over it. setShadow stores the opacity as the
 * colour's alpha.
 */
#include "platform/ui/shadow_label.h"

#include <QPainter>

void ShadowLabel::setShadow(QColor colour, double opacity, QPointF offset) {
  colour.setAlphaF(static_cast<float>(opacity));
  mShadow = colour;
  mOffset = offset;
  update();
}

void ShadowLabel::paintEvent(QPaintEvent* event) {
  if (mShadow.alpha() > 0 && !text().isEmpty()) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(mShadow);
    p.drawText(QRectF(contentsRect()).translated(mOffset), static_cast<int>(alignment()), text());
  }
  QLabel::paintEvent(event);
}
