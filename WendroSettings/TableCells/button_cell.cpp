#include "WendroSettings/TableCells/button_cell.h"

#include "WendroSettings/TableCells/cell_label.h"

ButtonCell::ButtonCell(const QRect& frame, const QString&)
    : TableViewCell(frame),
      mNameLabel(new CellLabel(frame, QColor(85, 85, 85), Qt::white, contentView())) {
  setSelectionStyle(SelectionStyle::Blue);
  mNameLabel->setAlignment(Qt::AlignCenter);
}

void ButtonCell::setSelected(bool selected, bool animated) {
  TableViewCell::setSelected(selected, animated);
  mNameLabel->setHighlighted(selected);
}

void ButtonCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const QRect b = contentView()->rect();
  mNameLabel->placeIn(b, b.width() - 2 * CellLabel::kSide);
}
