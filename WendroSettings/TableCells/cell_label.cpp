#include "WendroSettings/TableCells/cell_label.h"

namespace {

constexpr int kTitlePixels = 18;
constexpr int kTitleTop = 12;
constexpr int kTitleHeight = 25;

}  // namespace

CellLabel::CellLabel(const QRect& frame, const QColor& text, const QColor& highlighted,
                     QWidget* parent)
    : QLabel(parent), mColor(text), mHighlightedColor(highlighted) {
  setGeometry(frame);
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(kTitlePixels);
  setFont(f);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_TranslucentBackground);
  // Taps on the title belong to the row.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  applyColor();
}

void CellLabel::setHighlighted(bool highlighted) {
  mHighlighted = highlighted;
  applyColor();
}

void CellLabel::applyColor() {
  QPalette p = palette();
  p.setColor(QPalette::WindowText, textColor());
  setPalette(p);
}

void CellLabel::placeIn(const QRect& bounds, int width) {
  setGeometry(bounds.x() + kSide, kTitleTop, width, kTitleHeight);
}

void releaseCellWidget(QWidget* widget, const QWidget* contentView) {
  if (widget && widget->parentWidget() == contentView) {
    widget->hide();
    widget->setParent(nullptr);
  }
}
