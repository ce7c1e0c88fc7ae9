#include "WendroSettings/TableCells/display_cell.h"

#include <cmath>

#include "WendroSettings/TableCells/cell_label.h"

DisplayCell::DisplayCell(const QRect& frame, const QString&)
    : TableViewCell(frame),
      mNameLabel(new CellLabel(frame, Qt::black, Qt::black, contentView())) {
  setSelectionStyle(SelectionStyle::None);
}

DisplayCell::~DisplayCell() { releaseCellWidget(mView, contentView()); }

void DisplayCell::setView(QWidget* widget) {
  if (mView && mView != widget) releaseCellWidget(mView, contentView());
  mView = widget;
  if (widget) {
    widget->setParent(contentView());
    widget->show();
  }
  layoutSubviews();
}

void DisplayCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  mNameLabel->setHighlighted(selected);
}

void DisplayCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const QRect b = contentView()->rect();
  mNameLabel->placeIn(b, b.width());
  if (!mView) return;
  const QSize s = mView->size();
  // Centred top to bottom, to the nearest whole point, halves away from zero.
  const long top = std::lround((b.height() - s.height()) / 2.0);
  mView->move(b.width() - s.width() - CellLabel::kSide, static_cast<int>(top));
  mView->raise();
}
