#ifndef VELMORA_WENDROSETTINGS_TABLECELLS_DISPLAY_CELL_H
#define VELMORA_WENDROSETTINGS_TABLECELLS_DISPLAY_CELL_H

// A settings row with its title on the left and its widget (switch, slider,
// text field, colour swatch, label) on the right. The title spans the whole
// row, so a long one runs under the widget, which covers it. No selection
// is drawn.

#include <QPointer>

#include "platform/ui/table_view_cell.h"

class CellLabel;

class DisplayCell : public TableViewCell {
  Q_OBJECT

 public:
  explicit DisplayCell(const QRect& frame, const QString& reuseIdentifier = QString());
  ~DisplayCell() override;

  CellLabel* nameLabel() const { return mNameLabel; }
  QWidget* view() const { return mView; }
  // Holds the widget (taking out the one held before), adds it to the
  // content view and lays the row out at once.
  void setView(QWidget* widget);

  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;

 private:
  CellLabel* mNameLabel;
  QPointer<QWidget> mView;
};

#endif
