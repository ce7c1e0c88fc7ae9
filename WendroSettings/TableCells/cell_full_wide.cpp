#include "WendroSettings/TableCells/cell_full_wide.h"

#include "WendroSettings/TableCells/cell_label.h"

namespace {

constexpr int kEdge = 8;

}  // namespace

CellFullWide::CellFullWide(const QRect& frame, const QString&) : TableViewCell(frame) {
  setSelectionStyle(SelectionStyle::None);
}

CellFullWide::~CellFullWide() { releaseCellWidget(mView, contentView()); }

void CellFullWide::setView(QWidget* widget) {
  mView = widget;
  if (widget) {
    widget->setParent(contentView());
    widget->show();
  }
  layoutSubviews();
}

void CellFullWide::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const QRect b = contentView()->rect();
  // Too narrow a row to hold the widget inside its margins: leave it be.
  if (!mView || b.width() <= 2 * kEdge) return;
  mView->setGeometry(b.x() + kEdge, b.y() + kEdge, b.width() - 2 * kEdge,
                     b.height() - 2 * kEdge);
}
