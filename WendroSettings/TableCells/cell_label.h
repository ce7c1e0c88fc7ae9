#ifndef VELMORA_WENDROSETTINGS_TABLECELLS_CELL_LABEL_H
#define VELMORA_WENDROSETTINGS_TABLECELLS_CELL_LABEL_H

// The title label of the settings cells: bold, 18 points, on a clear
// background, in one colour and another while its row is highlighted.

#include <QColor>
#include <QLabel>

class CellLabel : public QLabel {
  Q_OBJECT

 public:
  CellLabel(const QRect& frame, const QColor& text, const QColor& highlighted, QWidget* parent);

  bool isHighlighted() const { return mHighlighted; }
  void setHighlighted(bool highlighted);
  // The colour the text is drawn in now.
  QColor textColor() const { return mHighlighted ? mHighlightedColor : mColor; }
  // Places the title in a row whose content view has `bounds`: 8 points in,
  // 12 down, `width` wide, 25 high.
  void placeIn(const QRect& bounds, int width);

  // How far the cells keep their title and widget from the row's sides.
  static constexpr int kSide = 8;

 private:
  void applyColor();

  QColor mColor, mHighlightedColor;
  bool mHighlighted = false;
};

// Takes a widget a cell held out of the cell, unless another cell has taken
// it meanwhile: the settings renderer owns the widgets, not the cells.
void releaseCellWidget(QWidget* widget, const QWidget* contentView);

#endif
