/*
 * Paints its own background: a blue gradient when selected with the Blue style, white otherwise,
 * with a one-pixel separator along the bottom. layoutSubviews keeps the content view the size of
 * the cell on every resize. A tap is a left press followed by a left release inside the cell.
 */
#include "platform/ui/table_view_cell.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kSelectionTop(5, 140, 245);
const QColor kSelectionBottom(1, 93, 230);
const QColor kSeparator(171, 171, 171);

}  // namespace

TableViewCell::TableViewCell(const QRect& frame, QWidget* parent)
    : QWidget(parent), mContent(new QWidget(this)) {
  setGeometry(frame);
  mContent->setGeometry(rect());
}

void TableViewCell::setSelectionStyle(SelectionStyle style) {
  mStyle = style;
  update();
}

// The animated flag is ignored here, and the change shows on the next paint.
void TableViewCell::setSelected(bool selected, bool) {
  mSelected = selected;
  update();
}

void TableViewCell::layoutSubviews() { mContent->setGeometry(rect()); }

void TableViewCell::resizeEvent(QResizeEvent*) { layoutSubviews(); }

void TableViewCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (mSelected && mStyle == SelectionStyle::Blue) {
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, kSelectionTop);
    g.setColorAt(1, kSelectionBottom);
    p.fillRect(rect(), g);
  } else {
    p.fillRect(rect(), Qt::white);
  }
  p.setPen(kSeparator);
  p.drawLine(0, height() - 1, width(), height() - 1);
}

void TableViewCell::mousePressEvent(QMouseEvent* e) {
  mPressed = e->button() == Qt::LeftButton;
}

void TableViewCell::mouseReleaseEvent(QMouseEvent* e) {
  // A release outside the cell is not a tap. mPressed resets either way, so a release without a
  // press does nothing.
  const bool tap = mPressed && e->button() == Qt::LeftButton && rect().contains(e->pos());
  mPressed = false;
  if (tap) emit tapped();
}
