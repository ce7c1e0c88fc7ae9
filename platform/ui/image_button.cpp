#include "platform/ui/image_button.h"

#include <QPainter>

ImageButton::ImageButton(const QPixmap& normal, const QPixmap& highlighted, QWidget* parent)
    : QAbstractButton(parent), mNormal(normal), mHighlighted(highlighted) {
  setAttribute(Qt::WA_TranslucentBackground);
}

const QPixmap& ImageButton::shownImage() const {
  return isDown() && !mHighlighted.isNull() ? mHighlighted : mNormal;
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawPixmap(rect(), shownImage());
}
