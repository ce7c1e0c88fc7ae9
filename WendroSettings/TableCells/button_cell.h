#ifndef VELMORA_WENDROSETTINGS_TABLECELLS_BUTTON_CELL_H
#define VELMORA_WENDROSETTINGS_TABLECELLS_BUTTON_CELL_H

// A settings row that acts as a button (button and link rows): its title
// centred, dark gray, turning white on the blue selection while tapped.

#include "platform/ui/table_view_cell.h"

class CellLabel;

class ButtonCell : public TableViewCell {
  Q_OBJECT

 public:
  explicit ButtonCell(const QRect& frame, const QString& reuseIdentifier = QString());

  CellLabel* nameLabel() const { return mNameLabel; }

  void setSelected(bool selected, bool animated) override;
  void layoutSubviews() override;

 private:
  CellLabel* mNameLabel;
};

#endif
